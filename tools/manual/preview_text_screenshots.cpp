// Draws the file preview of a long text file (2 MiB) into PNG files for
// looking at it: while its text is still going into the view, once it is
// all in, and with a selection scrolled to the end. Into
// VEXO_SCREENSHOT_DIR, else ./preview-text-shots. Pictures, not checks; run
// by hand under a display (QT_QPA_PLATFORM=xcb with Xvfb) or offscreen:
// tools/run_manual.sh.
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "drive/drive_fixture.h"
#include "view/preview/file_preview.h"
#include "view/preview/selectable_text_view.h"

using namespace vexo;

namespace {

QString out() {
  return qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/preview-text-shots");
}

void save(QWidget& w, const QString& name) {
  const QRect frame(w.mapToGlobal(QPoint(0, 0)), w.size());
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(),
                                                              frame.width(), frame.height());
  if (shot.isNull() || qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
    shot = w.grab();
  shot.save(out() + "/" + name + ".png");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDir().mkpath(out());
  const QDir fonts(qEnvironmentVariable("VEXO_SOURCE_DIR") + "/asstes/fonts");
  for (const QString& f : fonts.entryList({"*.ttf", "*.otf"}))
    QFontDatabase::addApplicationFont(fonts.filePath(f));
  QApplication::setFont(QFont(QStringLiteral("Satoshi")));

  test::DriveFixture fx;
  QByteArray text;
  for (int line = 1; text.size() < 2 * 1024 * 1024 - 200; ++line)
    text += "Line " + QByteArray::number(line) +
            (line % 2 ? ": ward round 07:40, patient stable; review bloods tomorrow.\n"
                      : ": Überweisung an Kardiologie 血液检查 — bitte Befund.\n");
  QDir().mkpath(fx.root() + "/12/Ann");
  QFile file(fx.root() + "/12/Ann/long notes.txt");
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(text);
  file.close();
  std::unique_ptr<DriveProvider> drive = fx.makeDrive(StorageBackend::device);

  ui::Navigator nav;
  nav.resize(1280, 800);
  nav.move(0, 0);
  nav.push(new QWidget);
  nav.show();
  auto* preview = new FilePreView(*drive, QStringLiteral("12/Ann/long notes.txt"),
                                  QStringLiteral("long notes.txt"));
  nav.push(preview);
  SelectableTextView* view = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        view = preview->findChild<SelectableTextView*>(QStringLiteral("previewText"));
        return view != nullptr;
      },
      30000);
  if (!view) return 1;
  // Shown, a few pieces in, the rest still to come.
  (void)QTest::qWaitFor([&] { return view->isVisible() && view->filledPieces() >= 3; }, 30000);
  save(nav, view->isFilling() ? "1-filling" : "1-filled-already");
  (void)QTest::qWaitFor([&] { return !view->isFilling(); }, 30000);
  save(nav, "2-filled");
  view->selectAll();
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  QTest::qWait(300);  // a picture: the scroll and the repaint have no end signal
  save(nav, "3-selected-end");
  return 0;
}
