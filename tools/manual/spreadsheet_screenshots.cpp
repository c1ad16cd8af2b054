// Pictures of the spreadsheet editor for a look, not a check: a grid with
// text and image columns, a cell being edited, the row and column menus,
// the column, duplicate and leave dialogs, into VEXO_SCREENSHOT_DIR, else
// ./spreadsheet-shots. The whole screen is grabbed so that the menus (windows
// of their own) show: run it under a display (QT_QPA_PLATFORM=xcb with Xvfb).
// The waits let animations and pictures end; they have no signal to wait
// for. Run by hand: tools/run_manual.sh.
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "drive/drive_fixture.h"
#include "utils/app_stores.h"
#include "utils/assets.h"
#include "utils/bundled_fonts.h"
#include "view/spreadsheet/cell_upload_status.h"
#include "view/spreadsheet/desktop_excel_viewer.h"
#include "view/spreadsheet/duplicate_spreadsheet_dialog.h"
#include "view/spreadsheet/spreadsheet_column_dialog.h"
#include "view/spreadsheet/spreadsheet_grid_view.h"
#include "view/spreadsheet/spreadsheet_header_view.h"
#include "view/spreadsheet/spreadsheet_image_cells.h"

using namespace vexo;

// Takes a series of pictures in one slot, each step building on the editor state the previous one
// left behind. cleanupTestCase drops the navigator first, then the stores, then the fixture whose
// drive the stores hand out.
class SpreadsheetScreenshots : public QObject {
  Q_OBJECT

  std::unique_ptr<test::DriveFixture> fx;
  std::unique_ptr<ui::Navigator> nav;
  QString dir;

  // The navigator's rectangle is grabbed from the whole screen so that context menus, which are
  // windows of their own, appear in the picture.
  void shoot(const QString& name) {
    QTest::qWait(600);  // a picture: animations and image loads have no end signal to wait for
    const QRect frame(nav->mapToGlobal(QPoint(0, 0)), nav->size());
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(),
                                                                frame.width(), frame.height());
    // An empty screen grab, or the offscreen platform, falls back to grabbing the navigator alone;
    // menus are then missing from the picture.
    if (shot.isNull() || qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
      shot = nav->grab();
    shot.save(dir + "/" + name + ".png");
  }
  // Closes the top dialog, then waits briefly so the next picture does not catch it still closing.
  void dismiss() {
    nav->dismissTop();
    QTest::qWait(200);
  }

 private slots:
  void initTestCase() {
    // Registers the bundled fonts before Satoshi is set application-wide, so every picture uses
    // that font.
    bundled_fonts::registerAll(assets::path(QStringLiteral("asstes/fonts")));
    QApplication::setFont(QFont(QStringLiteral("Satoshi")));
    fx = std::make_unique<test::DriveFixture>();
    // The drive is released from its owner and handed to the store's factory as a raw pointer; the
    // factory returns that same pointer on each call.
    DriveProvider* drive = fx->makeDrive(StorageBackend::device).release();
    AppStores::instance().provide<DriveProvider>([drive] { return drive; });
    AppStores::instance().get<DriveProvider>();
    dir = qEnvironmentVariable("VEXO_SCREENSHOT_DIR", QDir::currentPath() + "/spreadsheet-shots");
    QDir().mkpath(dir);
  }
  void cleanupTestCase() {
    nav.reset();
    AppStores::instance().reset();
    fx.reset();
  }

  void screenshots() {
    // A record folder with a grid file and two pictures.
    const QString folder = fx->root() + "/12/Ward rounds";
    QDir().mkpath(folder + "/images");
    const QStringList pictures = {folder + "/images/img_1.jpg", folder + "/images/img_2.jpg"};
    for (int i = 0; i < pictures.size(); ++i) {
      QImage image(360, 240, QImage::Format_RGB32);
      image.fill(i == 0 ? QColor(70, 130, 180) : QColor(200, 120, 60));
      QPainter p(&image);
      p.setPen(Qt::white);
      p.setFont(QFont(QStringLiteral("Satoshi"), 40, 700));
      p.drawText(image.rect(), Qt::AlignCenter, i == 0 ? "X-ray" : "Scan");
      p.end();
      image.save(pictures[i], "JPG");
    }
    QFile csv(folder + "/data.csv");
    csv.open(QIODevice::WriteOnly);
    // Each header cell is name|type, so index 3 is the only image column, which is why later
    // uploads target column 3. The quoted Notes value keeps its comma, and the third row leaves
    // its picture empty.
    csv.write(QStringLiteral("Patient|text,Ward|text,Diagnosis with a rather long column name|text,"
                             "X-ray|image,Notes|text\n"
                             "Ann Lee,3B,Pneumonia,file://%1,\"Stable, eating well\"\n"
                             "Bo Chen,2A,Fracture,file://%2,Cast on\n"
                             "Cy Diaz,3B,Asthma,,\n")
                  .arg(pictures[0], pictures[1])
                  .toUtf8());
    csv.close();

    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 720);
    // The window is placed at the screen's origin so the rectangle that shoot grabs covers it.
    nav->move(0, 0);
    nav->push(new QWidget);
    nav->show();
    auto* editor = new DesktopExcelViewer({"Ward rounds", "12/Ward rounds", {}});
    nav->push(editor);
    // The editor loads its file asynchronously; the picture waits up to 20 s for it to finish, and
    // the test fails if it does not.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->isBusy(), 20000);
    shoot("1-editor");

    SpreadsheetGridView* view = editor->gridView();
    // Row 2, column 4 is the third patient's Notes cell. The click opens the line editor named
    // cellEditor, which then receives the typed text.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(2, 4).center());
    QTest::keyClicks(view->findChild<QLineEdit*>(QStringLiteral("cellEditor")),
                     "Wheezing at night");
    shoot("2-editing");
    view->setFocus();

    // Row 2, column 3 is the third patient's empty picture cell; a progress of 0.45 shows a partly
    // filled upload.
    editor->imageCells()->uploadStatus(2, 3)->setStatus(QStringLiteral("uploading"));
    editor->imageCells()->uploadStatus(2, 3)->setProgress(0.45);
    shoot("3-uploading");
    editor->imageCells()->uploadStatus(2, 3)->setStatus(QStringLiteral("idle"));

    editor->_showRowContextMenu(1, view->viewport()->mapToGlobal(view->indexCellRect(1).center()));
    shoot("4-row-menu");
    // Menus stay open after a picture, so each one is closed before the next step.
    for (QMenu* m : editor->findChildren<QMenu*>()) m->close();
    const QPoint onHeader(view->header()->sectionViewportPosition(3) + 90, 25);
    editor->_showColumnContextMenu(2, view->header()->viewport()->mapToGlobal(onHeader));
    shoot("5-column-menu");
    for (QMenu* m : editor->findChildren<QMenu*>()) m->close();

    // Adds a column at index 5, after Notes. The qobject_cast skips the typing if the top page is
    // not the column dialog.
    editor->_insertColumnAt(5);
    QTest::qWait(200);
    if (auto* add = qobject_cast<SpreadsheetColumnDialog*>(nav->top())) {
      add->nameInput()->setText("Scan|image");
      QTest::mouseClick(add->confirmButton(), Qt::LeftButton);
    }
    shoot("6-add-column-refused");
    dismiss();
    // Opens the column dialog for the existing picture column.
    editor->_renameColumn(3);
    shoot("7-edit-column");
    dismiss();

    editor->_duplicateSpreadsheet();
    QTest::qWait(200);
    shoot("8-duplicate");
    if (auto* dup = qobject_cast<DuplicateSpreadsheetDialog*>(nav->top())) {
      // Spaces around the current title are entered here; the picture that follows is named as a
      // refused duplicate.
      dup->titleInput()->setText(" Ward rounds ");
      QTest::mouseClick(dup->createButton(), Qt::LeftButton);
    }
    shoot("9-duplicate-refused");
    dismiss();

    // An upload is marked running before back is pressed, so leaving shows the upload-in-progress
    // dialog; it is reset to idle afterwards so later steps are not held up.
    editor->imageCells()->uploadStatus(2, 3)->setStatus(QStringLiteral("uploading"));
    editor->_onBackPressed();
    shoot("10-upload-in-progress");
    dismiss();
    editor->imageCells()->uploadStatus(2, 3)->setStatus(QStringLiteral("idle"));

    // A grid file that cannot be read: back asks before leaving.
    QFile broken(fx->root() + "/12/Broken/data.csv");
    QDir().mkpath(fx->root() + "/12/Broken");
    broken.open(QIODevice::WriteOnly);
    // The second line is not valid UTF-8, so this file cannot be read.
    broken.write("A|text\n\xff\xfe\n");
    broken.close();
    auto* unread = new DesktopExcelViewer({"Broken", "12/Broken", {}});
    nav->push(unread);
    QTRY_VERIFY_WITH_TIMEOUT(!unread->isBusy(), 20000);
    unread->_onBackPressed();
    shoot("11-leave-without-saving");
    dismiss();
    // Removes the broken editor, so the first editor is on top again.
    nav->pop();

    // A cell of 20 MB: shown from its beginning, and a click on it says why
    // it opens no input.
    QByteArray cell;
    while (cell.size() < 20 * 1024 * 1024) cell += "Hb 13.5, WBC 6.1; Überweisung 血液 ";
    QFile huge(fx->root() + "/12/Huge/data.csv");
    QDir().mkpath(fx->root() + "/12/Huge");
    huge.open(QIODevice::WriteOnly);
    huge.write("Note|text,Other|text\n\"" + cell + "\",small\nnext,row\n");
    huge.close();
    auto* big = new DesktopExcelViewer({"Huge cell", "12/Huge", {}});
    nav->push(big);
    // The limit is raised to 60 s because parsing the 20 MB cell takes longer than a normal load.
    QTRY_VERIFY_WITH_TIMEOUT(!big->isBusy(), 60000);
    shoot("12-huge-cell");
    SpreadsheetGridView* bigView = big->gridView();
    // Clicks cell (0, 0), the huge one, which opens no editor.
    QTest::mouseClick(bigView->viewport(), Qt::LeftButton, {}, bigView->cellRect(0, 0).center());
    shoot("13-huge-cell-clicked");
  }
};

QTEST_MAIN(SpreadsheetScreenshots)
#include "spreadsheet_screenshots.moc"
