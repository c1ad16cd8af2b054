// Shows the file preview of PDFs in a window, one state after another, for
// looking at it on a screen (run under Xvfb and take the screen, or let the
// program save each window to $VEXO_SCREENSHOT_DIR, else ./pdf-shots):
//   page      a sample PDF on its first page, then turned to the second
//   stopped   a PDF whose first page asks for more memory than a page may
//             take: the page says its renderer stopped on it
//   lab-report  the demo's lab report (Helvetica, not embedded) with the
//             system's fonts: no band, as the renderer finds a font for it
//   no-text   a page set in a standard PDF font that the renderer finds no
//             font for (Poppler, run with a font configuration without
//             fonts): the band over its foot says so
// Each state waits for what it shows, or gives up after a minute. Pictures,
// not checks; run by hand: tools/run_manual.sh.
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QApplication>
#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>

#include "controller/drive_provider.h"
#include "drive/drive_fixture.h"
#include "sample_pdf.h"
#include "support/test_support.h"
#include "utils/channel_call.h"
#include "view/preview/file_preview.h"
#include "view/preview/pdf_page_view.h"

using namespace vexo;

namespace {

QString out() {
  return qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/pdf-shots");
}

bool waitFor(const std::function<bool()>& shown) { return QTest::qWaitFor(shown, 60000); }

void save(QWidget& window, const QString& name) {
  // A picture: the slide and the repaint after the last change have no end
  // signal to wait for.
  QTest::qWait(400);  // UNAVOIDABLE: see above
  window.grab().save(out() + "/" + name + ".png");
  std::printf("%s/%s.png\n", qPrintable(out()), qPrintable(name));
  std::fflush(stdout);
}

void setLimits(qint64 callMs, qint64 memoryBytes) {
  QCborMap args;
  args.insert(QStringLiteral("callMs"), callMs);
  args.insert(QStringLiteral("memoryBytes"), memoryBytes);
  test::await(callPlatform(ui::MethodChannel(QStringLiteral("vexo/pdf_render")),
                           QStringLiteral("limits"), args));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDir().mkpath(out());
  const QDir fonts(qEnvironmentVariable("VEXO_SOURCE_DIR") + "/asstes/fonts");
  for (const QString& f : fonts.entryList({"*.ttf", "*.otf"}))
    QFontDatabase::addApplicationFont(fonts.filePath(f));
  QApplication::setFont(QFont(QStringLiteral("Satoshi")));
  PdfRenderPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("PdfRenderPlugin"));

  test::DriveFixture fx;
  const QString folder = fx.root() + "/12/Jane Doe/Lab Results/";
  QDir().mkpath(folder);
  test::writeSamplePdf(folder + "blood-test.pdf", 4);
  test::writeHostilePdf(folder + "swelling.pdf", test::HostilePdf::swellingContent, true);
  test::writeStandardFontPdf(folder + "letter.pdf");
  QFile::copy(qEnvironmentVariable("VEXO_SOURCE_DIR") + "/tools/demo_samples/lab_report.pdf",
              folder + "lab_report.pdf");
  std::unique_ptr<DriveProvider> drive = fx.makeDrive(StorageBackend::device);

  ui::Navigator navigator;
  navigator.resize(1100, 760);
  navigator.show();
  const auto preview = [&](const QString& name) {
    auto* shown = new FilePreView(*drive, "12/Jane Doe/Lab Results/" + name, name);
    navigator.push(shown);
    return shown;
  };
  const auto pageView = [&](FilePreView* shown) {
    PdfPageView* view = nullptr;
    waitFor([&] { return (view = shown->findChild<PdfPageView*>()) != nullptr; });
    return view;
  };

  FilePreView* first = preview(QStringLiteral("blood-test.pdf"));
  PdfPageView* view = pageView(first);
  waitFor([&] { return view && view->keptPages().contains(1); });
  save(navigator, QStringLiteral("page"));
  view->goToPage(2);
  waitFor([&] { return view->currentPage() == 2; });
  save(navigator, QStringLiteral("page-2"));
  navigator.pop();

  setLimits(4000, 512LL * 1024 * 1024);
  FilePreView* stopped = preview(QStringLiteral("swelling.pdf"));
  view = pageView(stopped);
  waitFor([&] { return view && !view->pageMessage(1).isEmpty(); });
  save(navigator, QStringLiteral("stopped"));
  navigator.pop();
  setLimits(20000, 1536LL * 1024 * 1024);

  FilePreView* report = preview(QStringLiteral("lab_report.pdf"));
  view = pageView(report);
  waitFor([&] { return view && view->keptPages().contains(1); });
  save(navigator, QStringLiteral("lab-report"));
  std::printf("lab-report: page 1 says \"%s\"\n", qPrintable(view->pageMessage(1)));
  navigator.pop();

  // The next worker starts without fonts (Poppler looks for the standard
  // fonts on the system; Qt's PDF module brings its own).
  QTemporaryDir fontless;
  QFile conf(fontless.filePath(QStringLiteral("fonts.conf")));
  if (conf.open(QIODevice::WriteOnly))
    conf.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + fontless.path().toUtf8() +
               "</cachedir></fontconfig>\n");
  conf.close();
  qputenv("FONTCONFIG_FILE", conf.fileName().toUtf8());
  setLimits(20000, 1536LL * 1024 * 1024);  // no worker started ahead with the fonts
  FilePreView* letter = preview(QStringLiteral("letter.pdf"));
  view = pageView(letter);
  waitFor([&] { return view && view->keptPages().contains(1); });
  save(navigator, QStringLiteral("no-text"));
  std::printf("no-text: page 1 says \"%s\"\n", qPrintable(view->pageMessage(1)));
  navigator.pop();
  return 0;
}
