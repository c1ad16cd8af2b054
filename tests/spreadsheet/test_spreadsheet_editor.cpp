// The spreadsheet editor as the user drives it: opening columns, the grid
// file's road to and from the storage stand-in or a device tree, rows and
// columns with their menus and dialogs, typing, saving, leaving, and the
// duplicate dialog.
#include <ui_engine/ui_app.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>

#include "controller/drive_provider.h"
#include "controls/app_confirm_dialog.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "drive/drive_fixture.h"
#include "main/window_close_guard.h"
#include "support/loop_lateness.h"
#include "support/test_notices.h"
#include "support/test_support.h"
#include "utils/app_stores.h"
#include "utils/on_worker.h"
#include "utils/pending_work.h"
#include "view/routes.h"
#include "view/spreadsheet/cell_upload_status.h"
#include "view/spreadsheet/desktop_excel_viewer.h"
#include "view/spreadsheet/duplicate_spreadsheet_dialog.h"
#include "view/spreadsheet/spreadsheet_choice_tile.h"
#include "view/spreadsheet/spreadsheet_column_dialog.h"
#include "view/spreadsheet/spreadsheet_grid_view.h"
#include "view/spreadsheet/spreadsheet_header_view.h"
#include "view/spreadsheet/spreadsheet_image_cells.h"
#include "view/spreadsheet/spreadsheet_table_model.h"

using namespace vexo;
using spreadsheet::ColumnConfig;
using spreadsheet::ColumnType;

Q_DECLARE_METATYPE(QList<routes::GridColumn>)
Q_DECLARE_METATYPE(QList<ColumnConfig>)

namespace {

using Storage = test::StorageStandIn;

// The doctor's drive (cloud: the storage stand-in; device: a temporary
// tree) as the app's store, and a navigator with a page under the editor.
struct World {
  test::DriveFixture fx;
  std::unique_ptr<ui::Navigator> nav;

  explicit World(StorageBackend backend) {
    AppStores::instance().reset();
    // Made here (a device drive waits for its switch); the store owns it.
    DriveProvider* drive = fx.makeDrive(backend).release();
    AppStores::instance().provide<DriveProvider>([drive] { return drive; });
    AppStores::instance().get<DriveProvider>();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1280, 800);
    nav->push(new QWidget);
    nav->show();
  }
  ~World() {
    nav.reset();
    AppStores::instance().reset();
    test::DriveFixture::dropConnections();
  }

  DesktopExcelViewer* open(const QString& title, const QString& path,
                           const QList<routes::GridColumn>& columns = {}) {
    routes::ExcelViewerArgs args{title, path, columns};
    auto* editor = qobject_cast<DesktopExcelViewer*>(routes::makeExcelViewer(args));
    nav->push(editor);
    return editor;
  }
  // Opens and waits for the opening read.
  DesktopExcelViewer* openLoaded(const QString& title, const QString& path,
                                 const QList<routes::GridColumn>& columns = {}) {
    DesktopExcelViewer* editor = open(title, path, columns);
    QSignalSpy loaded(editor, &DesktopExcelViewer::loadFinished);
    if (editor->isBusy()) [&] { QVERIFY(loaded.wait(20000)); }();
    return editor;
  }
  bool isOpen(QWidget* editor) const { return editor && nav->routeOf(editor); }
  template <class T>
  T* topDialog() const {
    return qobject_cast<T*>(nav->top());
  }
  int uploads() const { return fx.storage.requestCount(Storage::kUpload); }
};

QString headerOf(const DesktopExcelViewer* editor) {
  QStringList names;
  for (const ColumnConfig& c : editor->grid().columns())
    names << c.name + (c.type == ColumnType::image ? "|image" : "|text");
  return names.join(',');
}

void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QPushButton* menuItem(QMenu* menu, const QString& label) {
  for (auto* b : menu->findChildren<QPushButton*>())
    if (b->text() == label) return b;
  return nullptr;
}

QStringList menuLabels(QMenu* menu) {
  QStringList labels;
  for (QAction* a : menu->actions()) labels << a->text();
  return labels;
}

QMenu* shownMenu(QWidget* editor, const QString& name) {
  for (auto* m : editor->findChildren<QMenu*>(name))
    if (m->isVisible()) return m;
  return nullptr;
}

// Types `text` into a cell as the cell's editor commits it.
void edit(DesktopExcelViewer* editor, int row, int column, const QString& text) {
  SpreadsheetTableModel* model = editor->tableModel();
  model->setData(model->index(row, SpreadsheetTableModel::modelColumn(column)), text, Qt::EditRole);
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile out(path);
  QVERIFY(out.open(QIODevice::WriteOnly));
  out.write(bytes);
}

// Holds every worker job of the drive and the editor at its start until the
// test lets it go, so that the test can act while that step runs.
class WorkerSteps {
 public:
  WorkerSteps() : state_(std::make_shared<State>()) {
    setWorkerHook([state = state_] {
      ++state->entered;
      // A job nobody lets go of gives up rather than hang the test.
      if (!state->open) state->pass.tryAcquire(1, 60000);
    });
  }
  ~WorkerSteps() {
    openAll();
    setWorkerHook({});
    QThreadPool::globalInstance()->waitForDone(60000);
  }
  // A job is held now.
  bool holding() const { return state_->entered > released_ && !state_->open; }
  void letOneGo() {
    ++released_;
    state_->pass.release();
  }
  // Every job held and to come runs freely.
  void openAll() {
    state_->open = true;
    state_->pass.release(1000);
  }

 private:
  struct State {
    std::atomic<int> entered{0};
    std::atomic<bool> open{false};
    QSemaphore pass;
  };
  std::shared_ptr<State> state_;
  int released_ = 0;
};

// A grid file of `rows` rows and `columns` columns in the layout the editor
// writes (every field trimmed), with quoted commas, doubled quotes, line
// feeds and text beyond ASCII among its fields.
QByteArray bigGridFile(int rows, int columns) {
  QByteArray bytes;
  for (int c = 0; c < columns; ++c)
    bytes += (c > 0 ? "," : "") + QByteArray("Col ") + QByteArray::number(c) +
             (c == columns - 1 ? "|image" : "|text");
  bytes += '\n';
  for (int r = 0; r < rows; ++r) {
    // Up to the row's last filled cell, as the editor writes it.
    const int last = (r + columns - 1) % 6 == 5 ? columns - 1 : columns;
    for (int c = 0; c < last; ++c) {
      if (c > 0) bytes += ',';
      switch ((r + c) % 6) {
        case 0:
          bytes += "r" + QByteArray::number(r) + " c" + QByteArray::number(c);
          break;
        case 1:
          bytes += "\"a, b " + QByteArray::number(r) + "\"";
          break;
        case 2:
          bytes += "\"said \"\"hi\"\"\"";
          break;
        case 3:
          bytes += "\"two\nlines\"";
          break;
        case 4:
          bytes += "Überweisung 血液";
          break;
        default:
          break;  // empty
      }
    }
    bytes += '\n';
  }
  return bytes;
}

QString textOf(QWidget* editor, const char* name) {
  auto* label = editor->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QString();
}

}  // namespace

class SpreadsheetEditorTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    messages::toastDurationMs() = 60000;
    messages::snackBarDurationMs() = 60000;
  }
  void cleanup() { routes::setExcelViewerFactory({}); }

  // ---- Opening ----------------------------------------------------------------------

  void openingColumns_data() {
    QTest::addColumn<QList<routes::GridColumn>>("given");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("counts");
    using C = routes::GridColumn;
    QTest::newRow("none") << QList<C>{} << "Column 1|text"
                          << "1 column • 10 rows";
    QTest::newRow("kinds and names") << QList<C>{C{0, "Name", ""}, C{1, "", "image"},
                                                 C{2, "Scan", "Image"}, C{3, " Age ", "text"}}
                                     << "Name|text,Column|image,Scan|text, Age |text"
                                     << "4 columns • 10 rows";
  }
  void openingColumns() {
    QFETCH(QList<routes::GridColumn>, given);
    QFETCH(QString, header);
    QFETCH(QString, counts);
    World world(StorageBackend::cloud);
    DesktopExcelViewer* editor = world.openLoaded("Sheet", "12/Sheet", given);
    QCOMPARE(editor->loadState(), DesktopExcelViewer::LoadState::missing);
    QCOMPARE(headerOf(editor), header);
    QCOMPARE(editor->countsText(), counts);
    QCOMPARE(textOf(editor, "titleText"), QStringLiteral("Sheet"));
    QCOMPARE(textOf(editor, "bannerText"),
             QStringLiteral("Right-click on row indices (#) or column headers for options. "
                            "Clicking an image cell allows local uploading or linking a URL."));
    // One view over a model: the index, the columns and the bin.
    auto* grid = editor->findChild<QAbstractItemView*>(QStringLiteral("spreadsheetGrid"));
    QVERIFY(grid);
    QCOMPARE(grid->model()->columnCount(), editor->grid().columnCount() + 2);
    QCOMPARE(grid->model()->rowCount(), 10);
    QCOMPARE(grid->model()->index(0, 0).data().toInt(), 1);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("#"));
    QCOMPARE(grid->model()->index(0, grid->model()->columnCount() - 1).data(Qt::ToolTipRole),
             QVariant(QStringLiteral("Delete row")));
  }

  // The grid file comes from the path: a folder's "data.csv", or the file
  // itself (any case of ".csv", ".xlsx", ".xls"), on either backend.
  void opensTheGridFileOfItsPath() {
    {
      World world(StorageBackend::cloud);
      world.fx.storage.putObject("12/Rec/data.csv",
                                 "Name|text,Photo|image\nAnn,\"a,b\"\nBo,x\n\"Cy\"\n");
      world.fx.storage.putObject("12/Book.XLSX", "Only|text\nv\n");
      DesktopExcelViewer* editor = world.openLoaded("Rec", "12/Rec", {{0, "Ignored", ""}});
      QCOMPARE(editor->loadState(), DesktopExcelViewer::LoadState::loaded);
      QCOMPARE(headerOf(editor), QStringLiteral("Name|text,Photo|image"));
      QCOMPARE(editor->countsText(), QStringLiteral("2 columns • 10 rows"));
      QCOMPARE(editor->grid().text(0, 1), QStringLiteral("a,b"));
      QCOMPARE(editor->grid().text(2, 0), QStringLiteral("Cy"));
      QCOMPARE(world.openLoaded("Book", "12/Book.XLSX")->grid().text(0, 0), QStringLiteral("v"));
    }
    {
      World world(StorageBackend::device);
      const QString file = world.fx.root() + "/Case/Sheet.CSV";
      QDir().mkpath(world.fx.root() + "/Case");
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("Weight,Height\r\n70,180\r\n");
      out.close();
      DesktopExcelViewer* editor = world.openLoaded("Sheet.CSV", file);
      QCOMPARE(headerOf(editor), QStringLiteral("Weight|text,Height|text"));
      QCOMPARE(editor->grid().text(0, 1), QStringLiteral("180"));
    }
  }

  // A big file is taken in while the UI goes on: during every step of the
  // open that runs on a worker, the UI turns and shows the spinner over the
  // starting grid, which then gives way to the file's cells in one step.
  void bigFileOpensWithItsCellsWhileTheUiTurns() {
    World world(StorageBackend::device);
    const QByteArray bytes = bigGridFile(20000, 10);
    writeFile(world.fx.root() + "/12/Big/data.csv", bytes);
    WorkerSteps steps;
    DesktopExcelViewer* editor = world.open("Big", world.fx.root() + "/12/Big");
    QSignalSpy loaded(editor, &DesktopExcelViewer::loadFinished);
    auto* spinner = editor->findChild<QWidget*>(QStringLiteral("gridSpinner"));
    QVERIFY(spinner);
    int held = 0;
    while (true) {
      QTRY_VERIFY_WITH_TIMEOUT(steps.holding() || !loaded.isEmpty(), 30000);
      if (!loaded.isEmpty()) break;
      ++held;
      QVERIFY(editor->isBusy());
      QVERIFY(spinner->isVisible());
      QCOMPARE(editor->tableModel()->rowCount(), 10);
      bool turned = false;
      QTimer::singleShot(0, editor, [&turned] { turned = true; });
      QTRY_VERIFY(turned);
      steps.letOneGo();
    }
    QVERIFY(held > 0);
    QCOMPARE(editor->loadState(), DesktopExcelViewer::LoadState::loaded);
    QVERIFY(!spinner->isVisible());
    QCOMPARE(editor->countsText(), QStringLiteral("10 columns • 20000 rows"));
    QCOMPARE(editor->tableModel()->rowCount(), 20000);
    QCOMPARE(editor->grid().text(0, 1), QStringLiteral("a, b 0"));
    QCOMPARE(editor->grid().text(0, 2), QStringLiteral("said \"hi\""));
    QCOMPARE(editor->grid().text(19999, 0), QStringLiteral("a, b 19999"));
    QCOMPARE(editor->grid().text(19999, 2), QStringLiteral("two\nlines"));
    QCOMPARE(editor->grid().text(19999, 3), QStringLiteral("Überweisung 血液"));
    QCOMPARE(editor->grid().text(19999, 4), QString());
    QCOMPARE(editor->grid().column(9).type, ColumnType::image);
    // Every cell as the file holds it: written out, the same bytes.
    QCOMPARE(editor->grid().toCsv(), bytes);
    QVERIFY(!editor->hasUnsavedChanges());
  }

  // Leaving while the file is still being taken in, at any of its steps,
  // closes the editor and leaves the file as it was; the step that was
  // running ends without touching the gone editor.
  void leavingWhileTheFileIsTakenInDoesNoHarm() {
    const QByteArray bytes = bigGridFile(5000, 4);
    for (int step = 1;; ++step) {
      World world(StorageBackend::device);
      const QString file = world.fx.root() + "/12/Big/data.csv";
      writeFile(file, bytes);
      WorkerSteps steps;
      DesktopExcelViewer* editor = world.open("Big", world.fx.root() + "/12/Big");
      QPointer<DesktopExcelViewer> guard(editor);
      QSignalSpy loaded(editor, &DesktopExcelViewer::loadFinished);
      for (int before = 1; before < step; ++before) {
        QTRY_VERIFY_WITH_TIMEOUT(steps.holding() || !loaded.isEmpty(), 30000);
        if (!loaded.isEmpty()) break;
        steps.letOneGo();
      }
      QTRY_VERIFY_WITH_TIMEOUT(steps.holding() || !loaded.isEmpty(), 30000);
      if (!loaded.isEmpty()) {
        // Every step of the open was tried.
        QVERIFY(step > 2);
        break;
      }
      click(editor->backButton());
      QTRY_VERIFY(world.topDialog<AppConfirmDialog>());
      auto* ask = world.topDialog<AppConfirmDialog>();
      QCOMPARE(ask->objectName(), QStringLiteral("leaveWithoutSavingDialog"));
      click(ask->confirmButton());
      QTRY_VERIFY(!guard);
      steps.openAll();
      // The running step, and any the drive starts after it, end.
      QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
      QCoreApplication::sendPostedEvents();
      QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
      QCoreApplication::sendPostedEvents();
      QCOMPARE(fileBytes(file), bytes);
      QCOMPARE(QDir(world.fx.root() + "/12/Big").entryList(QDir::Files | QDir::Hidden),
               QStringList{QStringLiteral("data.csv")});
      QCOMPARE(test::toastText(*world.nav), QString());
    }
  }

  // A cell of 20 MB (a quoted field with commas): the grid shows its
  // beginning, so every paint costs what a short cell costs; a click on it
  // opens no input (which could not hold it whole) and says why; leaving
  // leaves the file as it was, and a save after another cell changed
  // writes the long cell back byte for byte. No step holds the UI.
  void hugeCellIsShownFromItsBeginningAndKeptWhole() {
    World world(StorageBackend::device);
    const QString file = world.fx.root() + "/12/Big/data.csv";
    QByteArray cell;
    const QByteArray line = "Hb 13.5, WBC 6.1; Überweisung 血液 ";
    cell.reserve(20 * 1024 * 1024 + line.size());
    while (cell.size() < 20 * 1024 * 1024) cell += line;
    cell += "end";
    const QByteArray head = "Note|text,Other|text\n\"" + cell + "\",small\n";
    writeFile(file, head + "next,row\n");

    DesktopExcelViewer* editor = world.openLoaded("Big", world.fx.root() + "/12/Big");
    QPointer<DesktopExcelViewer> guard(editor);
    QCOMPARE(editor->loadState(), DesktopExcelViewer::LoadState::loaded);
    QCOMPARE(editor->grid().textBytes(0, 0), cell.size());
    SpreadsheetTableModel* model = editor->tableModel();
    const QModelIndex big = model->index(0, SpreadsheetTableModel::modelColumn(0));
    const QString shown = big.data(Qt::DisplayRole).toString();
    QVERIFY2(shown.size() <= SpreadsheetTableModel::kShownBytes + 1,
             qPrintable(QString::number(shown.size())));
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(cell.startsWith(shown.chopped(1).toUtf8()));
    QVERIFY(!(model->flags(big) & Qt::ItemIsEditable));

    SpreadsheetGridView* view = editor->gridView();
    test::LoopLateness lateness;
    lateness.start();
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer paint;
      paint.start();
      view->viewport()->repaint();
      QVERIFY2(paint.elapsed() < 1000, qPrintable(QString::number(paint.elapsed())));
    }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(0, 0).center());
    QVERIFY(!view->findChild<QLineEdit*>(QStringLiteral("cellEditor")));
    QCOMPARE(test::snackText(*world.nav),
             QStringLiteral("This cell's text is too long to edit in the grid"));
    click(editor->backButton());
    QTRY_VERIFY(!guard);
    lateness.stop();
    QVERIFY2(lateness.longestMs() < 1500, qPrintable(QString::number(lateness.longestMs())));
    QCOMPARE(fileBytes(file), head + "next,row\n");

    editor = world.openLoaded("Big", world.fx.root() + "/12/Big");
    guard = editor;
    view = editor->gridView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(1, 1).center());
    auto* input = view->findChild<QLineEdit*>(QStringLiteral("cellEditor"));
    QVERIFY(input);
    QTRY_VERIFY(input->hasFocus());
    QTest::keyClicks(input, "s");  // in place of the selected "row"
    lateness.start();
    click(editor->backButton());
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 60000);
    lateness.stop();
    QVERIFY2(lateness.longestMs() < 1500, qPrintable(QString::number(lateness.longestMs())));
    const QByteArray saved = fileBytes(file);
    QVERIFY2(saved == head + "next,s\n" + QByteArray(",\n").repeated(8),
             saved.right(200).constData());
  }

  // ---- Rows and columns ----------------------------------------------------------------

  void rowMenuAndRowOperations() {
    World world(StorageBackend::cloud);
    DesktopExcelViewer* editor = world.openLoaded("S", "12/S", {{0, "A", ""}, {1, "B", ""}});
    SpreadsheetGridView* view = editor->gridView();
    auto* model = view->model();
    model->setData(model->index(0, 1), "first");

    // A right click on the first index cell: the row menu at the pointer.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->indexCellRect(0).center());
    QMenu* menu = shownMenu(editor, "rowMenu");
    QVERIFY(menu);
    QCOMPARE(menuLabels(menu), (QStringList{"Insert Row Above", "Insert Row Below", "Delete Row"}));
    QVERIFY(menuItem(menu, "Delete Row")->styleSheet().contains(palette::css(palette::red600)));
    click(menuItem(menu, "Insert Row Above"));
    QVERIFY(!shownMenu(editor, "rowMenu"));
    QTRY_COMPARE(editor->countsText(), QStringLiteral("2 columns • 11 rows"));
    QCOMPARE(editor->grid().text(0, 0), QString());
    QCOMPARE(editor->grid().text(1, 0), QStringLiteral("first"));
    QCOMPARE(model->index(1, 0).data().toInt(), 2);  // the rows below are numbered one higher

    editor->_showRowContextMenu(1, QPoint(200, 200));
    click(menuItem(shownMenu(editor, "rowMenu"), "Insert Row Below"));
    QTRY_COMPARE(editor->grid().rowCount(), 12);
    QCOMPARE(editor->grid().text(1, 0), QStringLiteral("first"));

    // "Add Row" appends; a bin deletes its own row.
    click(editor->addRowButton());
    QCOMPARE(editor->grid().rowCount(), 13);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->binRect(1).center());
    QCOMPARE(editor->grid().rowCount(), 12);
    QCOMPARE(editor->grid().text(1, 0), QString());
    QCOMPARE(editor->grid().text(0, 0), QString());

    // Down to one row: the last one stays, with a snack bar.
    while (editor->grid().rowCount() > 1) editor->_removeRow(0);
    editor->_showRowContextMenu(0, QPoint(10, 10));
    click(menuItem(shownMenu(editor, "rowMenu"), "Delete Row"));
    QTRY_COMPARE(test::snackText(*world.nav), QStringLiteral("At least one row is required"));
    QCOMPARE(editor->grid().rowCount(), 1);
    QCOMPARE(editor->countsText(), QStringLiteral("2 columns • 1 row"));
  }

  void columnMenuAndColumnOperations() {
    World world(StorageBackend::cloud);
    DesktopExcelViewer* editor = world.openLoaded("S", "12/S", {{0, "A", ""}, {1, "B", ""}});
    SpreadsheetHeaderView* header = editor->gridView()->header();
    const QPoint onB(header->sectionViewportPosition(2) + 90, 25);

    QTest::mouseClick(header->viewport(), Qt::RightButton, {}, onB);
    QMenu* menu = shownMenu(editor, "columnMenu");
    QVERIFY(menu);
    QCOMPARE(menuLabels(menu), (QStringList{"Edit Column", "Insert Column Left",
                                            "Insert Column Right", "Delete Column"}));
    // "Insert Column Left" of B, answered with a blank name: "New Column".
    click(menuItem(menu, "Insert Column Left"));
    QTRY_VERIFY(world.topDialog<SpreadsheetColumnDialog>());
    auto* add = world.topDialog<SpreadsheetColumnDialog>();
    QCOMPARE(add->objectName(), QStringLiteral("addColumnDialog"));
    QCOMPARE(add->confirmButton()->text(), QStringLiteral("Add Column"));
    QCOMPARE(add->nameInput()->placeholderText(), QStringLiteral("Enter column name"));
    // The offscreen platform gives no window back its activation when a
    // pop-up closes (a desktop does): the test does it.
    world.nav->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(world.nav.get()));
    QTRY_VERIFY(add->nameInput()->hasFocus());
    QVERIFY(add->typeOption(ColumnType::text)->isChecked());
    add->nameInput()->setText("   ");
    click(add->typeOption(ColumnType::image));
    click(add->confirmButton());
    QTRY_COMPARE(headerOf(editor), QStringLiteral("A|text,New Column|image,B|text"));
    QCOMPARE(editor->countsText(), QStringLiteral("3 columns • 10 rows"));

    // Cancel, and a click outside, change nothing.
    editor->_insertColumnAt(0);
    QTRY_VERIFY(world.topDialog<SpreadsheetColumnDialog>());
    click(world.topDialog<SpreadsheetColumnDialog>()->cancelButton());
    QTRY_VERIFY(!world.topDialog<SpreadsheetColumnDialog>());
    editor->_insertColumnAt(0);
    QTRY_VERIFY(world.topDialog<SpreadsheetColumnDialog>());
    world.nav->dismissTop();
    QTRY_VERIFY(!world.topDialog<SpreadsheetColumnDialog>());
    QCOMPARE(editor->grid().columnCount(), 3);

    QTest::mouseClick(header->viewport(), Qt::RightButton, {}, onB);
    click(menuItem(shownMenu(editor, "columnMenu"), "Delete Column"));
    QTRY_COMPARE(headerOf(editor), QStringLiteral("A|text,B|text"));
    editor->_removeColumn(0);
    editor->_removeColumn(0);
    QCOMPARE(headerOf(editor), QStringLiteral("B|text"));
    QCOMPARE(test::snackText(*world.nav), QStringLiteral("At least one column is required"));
  }

  // A click on a column's header edits it: an emptied name keeps the former
  // one but takes the new kind; the cells keep their texts.
  void editColumnKeepsNameAndCells() {
    World world(StorageBackend::cloud);
    DesktopExcelViewer* editor = world.openLoaded("S", "12/S", {{0, "Photo", ""}});
    editor->gridView()->model()->setData(editor->gridView()->model()->index(2, 1),
                                         "https://x/y.jpg");
    SpreadsheetHeaderView* header = editor->gridView()->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 60, 25));
    QTRY_VERIFY(world.topDialog<SpreadsheetColumnDialog>());
    auto* edit = world.topDialog<SpreadsheetColumnDialog>();
    QCOMPARE(edit->objectName(), QStringLiteral("editColumnDialog"));
    QCOMPARE(edit->nameInput()->text(), QStringLiteral("Photo"));
    QCOMPARE(edit->confirmButton()->text(), QStringLiteral("Save"));
    edit->nameInput()->clear();
    click(edit->typeOption(ColumnType::image));
    click(edit->confirmButton());
    QTRY_COMPARE(headerOf(editor), QStringLiteral("Photo|image"));
    QCOMPARE(editor->grid().text(2, 0), QStringLiteral("https://x/y.jpg"));
  }

  // "|" separates a header's name from its kind: a name holding it would
  // come back as another column, so both dialogs refuse it.
  void columnDialogsRefusePipe_data() {
    QTest::addColumn<bool>("editing");
    QTest::newRow("add") << false;
    QTest::newRow("edit") << true;
  }
  void columnDialogsRefusePipe() {
    QFETCH(bool, editing);
    World world(StorageBackend::cloud);
    DesktopExcelViewer* editor = world.openLoaded("S", "12/S", {{0, "A", ""}});
    if (editing)
      editor->_renameColumn(0);
    else
      editor->_insertColumnAt(1);
    QTRY_VERIFY(world.topDialog<SpreadsheetColumnDialog>());
    auto* dialog = world.topDialog<SpreadsheetColumnDialog>();
    dialog->nameInput()->setText("Scan|image");
    click(dialog->confirmButton());
    QCOMPARE(dialog->errorText(), QStringLiteral("A column name cannot contain \"|\""));
    QCOMPARE(world.topDialog<SpreadsheetColumnDialog>(), dialog);  // it stays open
    QTest::keyClicks(dialog->nameInput(), "x");
    QCOMPARE(dialog->errorText(), QString());  // typing clears it
    dialog->nameInput()->setText("Scan");
    click(dialog->confirmButton());
    QTRY_COMPARE(headerOf(editor),
                 editing ? QStringLiteral("Scan|text") : QStringLiteral("A|text,Scan|text"));
  }

  // ---- Typing and saving ------------------------------------------------------------

  void typingThenSaveWritesTheCell() {
    World world(StorageBackend::cloud);
    DesktopExcelViewer* editor = world.openLoaded("S", "12/S", {{0, "Name", ""}, {1, "Note", ""}});
    SpreadsheetGridView* view = editor->gridView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(1, 1).center());
    auto* input = view->findChild<QLineEdit*>(QStringLiteral("cellEditor"));
    QVERIFY(input);
    QTRY_VERIFY(input->hasFocus());
    QTest::keyClicks(input, "He said \"hi\", twice");
    // The grid has it as typed, before any save.
    QCOMPARE(editor->grid().text(1, 1), QStringLiteral("He said \"hi\", twice"));
    QCOMPARE(view->findChildren<QLineEdit*>(QStringLiteral("cellEditor")).size(), 1);

    QSignalSpy saved(editor, &DesktopExcelViewer::saveFinished);
    click(editor->saveButton());
    QVERIFY(editor->isBusy());
    QVERIFY(!editor->saveButton()->isEnabled());
    QVERIFY(saved.wait(20000));
    QCOMPARE(saved.first().first().toBool(), true);
    QCOMPARE(test::toastText(*world.nav), QStringLiteral("Data saved successfully"));
    QByteArray expected = "Name|text,Note|text\n,\n,\"He said \"\"hi\"\", twice\"\n";
    for (int i = 2; i < 10; ++i) expected += ",\n";
    QCOMPARE(world.fx.storage.objectBytes("12/S/data.csv"), expected);
    QVERIFY(world.isOpen(editor));
  }

  // Back writes only a grid that was changed: a record without a grid file
  // gets none until something is typed; once a cell changed, back writes
  // the starting columns and every row, then closes.
  void backSavesOnlyAChangedGrid() {
    World world(StorageBackend::device);
    const QString file = world.fx.root() + "/12/Rec/data.csv";
    DesktopExcelViewer* editor =
        world.openLoaded("Rec", "12/Rec", {{0, "A", ""}, {1, "P", "image"}});
    QPointer<DesktopExcelViewer> guard(editor);
    QVERIFY(!editor->hasUnsavedChanges());
    click(editor->backButton());
    QTRY_VERIFY(!world.isOpen(guard));
    QVERIFY(!QFile::exists(file));

    editor = world.openLoaded("Rec", "12/Rec", {{0, "A", ""}, {1, "P", "image"}});
    guard = editor;
    edit(editor, 0, 0, "x");
    edit(editor, 0, 0, "");  // typed and taken back still counts as an edit
    QVERIFY(editor->hasUnsavedChanges());
    click(editor->backButton());
    QTRY_VERIFY(!world.isOpen(guard));
    QCOMPARE(fileBytes(file), QByteArray("A|text,P|image\n") + QByteArray(",\n").repeated(10));
    QCOMPARE(test::toastText(*world.nav), QStringLiteral("Data saved successfully"));
  }

  // Viewing a file made by another program, saving it unchanged and going
  // back leave it byte for byte as it was (byte-order mark, CRLF, headers
  // without kinds, a line feed inside a quoted cell), on either backend; a
  // rename of a column is a change and is written.
  void viewingLeavesAForeignFileAsItWas_data() {
    QTest::addColumn<bool>("cloud");
    QTest::newRow("device") << false;
    QTest::newRow("cloud") << true;
  }
  void viewingLeavesAForeignFileAsItWas() {
    QFETCH(bool, cloud);
    const QByteArray foreign =
        fileBytes(QStringLiteral(VEXO_SOURCE_ASSETS "/tools/demo_samples/ward_rounds_export.csv"));
    QVERIFY(foreign.startsWith("\xEF\xBB\xBF") && foreign.contains("\r\n"));
    World world(cloud ? StorageBackend::cloud : StorageBackend::device);
    const QString path = cloud ? QStringLiteral("12/Ward Rounds/ward_rounds_export.csv")
                               : world.fx.root() + "/Ward Rounds/ward_rounds_export.csv";
    if (cloud)
      world.fx.storage.putObject(path, foreign);
    else
      writeFile(path, foreign);
    const auto stored = [&] {
      return cloud ? world.fx.storage.objectBytes(path) : fileBytes(path);
    };

    DesktopExcelViewer* editor = world.openLoaded("ward_rounds_export.csv", path);
    QPointer<DesktopExcelViewer> guard(editor);
    QCOMPARE(editor->loadState(), DesktopExcelViewer::LoadState::loaded);
    QVERIFY(editor->grid().columnCount() > 1);
    QVERIFY(!editor->hasUnsavedChanges());
    // "Save" with nothing changed: the file already holds this grid.
    QSignalSpy saved(editor, &DesktopExcelViewer::saveFinished);
    click(editor->saveButton());
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toBool(), true);
    QCOMPARE(test::toastText(*world.nav), QStringLiteral("Data saved successfully"));
    click(editor->backButton());
    QTRY_VERIFY(!guard);
    QCOMPARE(stored(), foreign);
    QCOMPARE(world.uploads(), 0);

    editor = world.openLoaded("ward_rounds_export.csv", path);
    guard = editor;
    editor->tableModel()->setGridColumn(0, {QStringLiteral("Patient name"), ColumnType::text});
    click(editor->backButton());
    QTRY_VERIFY(!guard);
    QVERIFY(stored().startsWith("Patient name|text,"));
  }

  // Back while a save runs waits for it and writes nothing more when that
  // save holds the grid; a change made meanwhile is written after it.
  void backWaitsForARunningSave() {
    World world(StorageBackend::cloud);
    world.fx.storage.putObject("12/Rec/data.csv", "A|text\nv\n");
    DesktopExcelViewer* editor = world.openLoaded("Rec", "12/Rec");
    QPointer<DesktopExcelViewer> guard(editor);
    edit(editor, 0, 0, "saved by hand");
    QSignalSpy saved(editor, &DesktopExcelViewer::saveFinished);
    click(editor->saveButton());
    click(editor->backButton());
    QTRY_VERIFY(!guard);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(world.uploads(), 1);
    QVERIFY(world.fx.storage.objectBytes("12/Rec/data.csv").startsWith("A|text\nsaved by hand\n"));

    editor = world.openLoaded("Rec", "12/Rec");
    guard = editor;
    edit(editor, 0, 0, "first");
    click(editor->saveButton());
    edit(editor, 0, 0, "second");
    click(editor->backButton());
    QTRY_VERIFY(!guard);
    QCOMPARE(world.uploads(), 3);
    QVERIFY(world.fx.storage.objectBytes("12/Rec/data.csv").startsWith("A|text\nsecond\n"));
  }

  // Closing the window with unsaved changes saves them first, then the
  // window closes; a save that fails keeps the window open with its error.
  // A failed read is never written back on closing.
  void closingTheWindowSavesChangesFirst() {
    World world(StorageBackend::cloud);
    WindowCloseGuard* closeGuard = WindowCloseGuard::install(world.nav.get());
    world.fx.storage.putObject("12/Rec/data.csv", "A|text\nv\n");
    DesktopExcelViewer* editor = world.openLoaded("Rec", "12/Rec");
    edit(editor, 1, 0, "typed");
    QVERIFY(PendingWork::any());

    Storage::Failure failure;
    failure.operation = Storage::kUpload;
    failure.status = 403;
    failure.body = R"({"error":{"code":403,"message":"Permission denied"}})";
    world.fx.storage.addFailure(failure);
    QSignalSpy finished(closeGuard, &WindowCloseGuard::finished);
    world.nav->close();
    QVERIFY(world.nav->isVisible());
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.takeFirst().first().toBool(), false);
    QVERIFY(world.nav->isVisible());
    QVERIFY(test::toastText(*world.nav).startsWith("Error saving data: "));
    QCOMPARE(world.fx.storage.objectBytes("12/Rec/data.csv"), QByteArray("A|text\nv\n"));

    world.fx.storage.clearFailures();
    world.nav->close();
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.takeFirst().first().toBool(), true);
    QVERIFY(!world.nav->isVisible());
    QVERIFY(world.fx.storage.objectBytes("12/Rec/data.csv").startsWith("A|text\nv\ntyped\n"));
    QVERIFY(!PendingWork::any());
  }

  // The app's window takes its navigator, and the guard with it, when it
  // really closes (the host ends the engine): the close that follows the
  // save touches nothing that went.
  void closingTheWindowTakesTheNavigator() {
    World world(StorageBackend::cloud);
    struct HostWindow : QWidget {
      QPointer<ui::Navigator> content;
      void closeEvent(QCloseEvent* event) override {
        delete content.data();
        event->accept();
      }
    };
    HostWindow window;
    auto* nav = new ui::Navigator(&window);
    window.content = nav;
    window.resize(1280, 800);
    nav->resize(1280, 800);
    nav->push(new QWidget);
    window.show();
    WindowCloseGuard::install(nav);
    routes::ExcelViewerArgs args{"Rec", "12/Rec", {}};
    auto* editor = qobject_cast<DesktopExcelViewer*>(routes::makeExcelViewer(args));
    QSignalSpy loaded(editor, &DesktopExcelViewer::loadFinished);
    nav->push(editor);
    QVERIFY(loaded.wait(20000));
    edit(editor, 0, 0, "kept");
    window.close();
    QVERIFY(window.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
    QVERIFY(!window.content);
    QVERIFY(world.fx.storage.objectBytes("12/Rec/data.csv").startsWith("Column 1|text\nkept\n"));
  }

  // A file that could not be read, or is still being read, is never
  // replaced by the starting grid: back asks, and only "Leave without
  // saving" closes; nothing is written either way.
  void backNeverOverwritesAnUnreadFile_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("cloud refuses the read") << 0;
    QTest::newRow("device file not UTF-8") << 1;
    QTest::newRow("read still running") << 2;
  }
  void backNeverOverwritesAnUnreadFile() {
    QFETCH(int, how);
    World world(how == 1 ? StorageBackend::device : StorageBackend::cloud);
    const QByteArray stored =
        how == 1 ? QByteArray("A|text\n\xff\xfe\n") : QByteArray("A|text\nkeep\n");
    if (how == 1) {
      QDir().mkpath(world.fx.root() + "/12/Rec");
      QFile out(world.fx.root() + "/12/Rec/data.csv");
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(stored);
    } else {
      world.fx.storage.putObject("12/Rec/data.csv", stored);
      Storage::Failure failure;
      failure.operation = Storage::kDownload;
      failure.name = "12/Rec/data.csv";
      if (how == 2) failure.stall = true;  // answered only when the stand-in stops
      world.fx.storage.addFailure(failure);
    }
    DesktopExcelViewer* editor = world.open("Rec", "12/Rec", {{0, "Start", ""}});
    QPointer<DesktopExcelViewer> guard(editor);
    if (how == 2) {
      QTRY_COMPARE(world.fx.storage.requestCount(Storage::kDownload), 1);
      QVERIFY(editor->isBusy());
    } else {
      QSignalSpy loaded(editor, &DesktopExcelViewer::loadFinished);
      QVERIFY(loaded.wait(20000));
      QCOMPARE(editor->loadState(), DesktopExcelViewer::LoadState::failed);
      QCOMPARE(headerOf(editor), QStringLiteral("Start|text"));
    }

    click(editor->backButton());
    QTRY_VERIFY(world.topDialog<AppConfirmDialog>());
    auto* ask = world.topDialog<AppConfirmDialog>();
    QCOMPARE(ask->objectName(), QStringLiteral("leaveWithoutSavingDialog"));
    QCOMPARE(ask->cancelButton()->text(), QStringLiteral("Stay"));
    QCOMPARE(ask->confirmButton()->text(), QStringLiteral("Leave without saving"));
    click(ask->cancelButton());
    QTRY_VERIFY(!world.topDialog<AppConfirmDialog>());
    QVERIFY(world.isOpen(editor));

    click(editor->backButton());
    QTRY_VERIFY(world.topDialog<AppConfirmDialog>());
    click(world.topDialog<AppConfirmDialog>()->confirmButton());
    QTRY_VERIFY(!guard);
    QCOMPARE(world.uploads(), 0);
    if (how == 1) {
      QFile in(world.fx.root() + "/12/Rec/data.csv");
      QVERIFY(in.open(QIODevice::ReadOnly));
      QCOMPARE(in.readAll(), stored);
    } else {
      QCOMPARE(world.fx.storage.objectBytes("12/Rec/data.csv"), stored);
    }
  }

  // After a read that failed, the user is told, and "Save" replaces the file
  // only when asked to; once it did, back saves as usual.
  void saveByHandAfterAFailedRead() {
    World world(StorageBackend::cloud);
    const QByteArray stored("A|text\nkeep\n");
    world.fx.storage.putObject("12/Rec/data.csv", stored);
    Storage::Failure failure;
    failure.operation = Storage::kDownload;
    failure.name = "12/Rec/data.csv";
    world.fx.storage.addFailure(failure);
    DesktopExcelViewer* editor = world.open("Rec", "12/Rec", {{0, "Start", ""}});
    QPointer<DesktopExcelViewer> guard(editor);
    QSignalSpy loaded(editor, &DesktopExcelViewer::loadFinished);
    QVERIFY(loaded.wait(20000));
    QVERIFY(test::toastText(*world.nav).startsWith("The spreadsheet's file could not be read: "));

    click(editor->saveButton());
    QTRY_VERIFY(world.topDialog<AppConfirmDialog>());
    auto* ask = world.topDialog<AppConfirmDialog>();
    QCOMPARE(ask->objectName(), QStringLiteral("replaceUnreadFileDialog"));
    click(ask->cancelButton());
    QTRY_VERIFY(!world.topDialog<AppConfirmDialog>());
    QCOMPARE(world.uploads(), 0);
    QCOMPARE(world.fx.storage.objectBytes("12/Rec/data.csv"), stored);

    QSignalSpy saved(editor, &DesktopExcelViewer::saveFinished);
    click(editor->saveButton());
    QTRY_VERIFY(world.topDialog<AppConfirmDialog>());
    click(world.topDialog<AppConfirmDialog>()->confirmButton());
    QVERIFY(saved.wait(20000));
    QCOMPARE(saved.first().first().toBool(), true);
    QVERIFY(world.fx.storage.objectBytes("12/Rec/data.csv").startsWith("Start|text\n"));

    click(editor->backButton());
    QTRY_VERIFY(!guard);
  }

  // A save that fails on back shows its error and keeps the editor open,
  // offering to leave without saving; once the storage answers, back saves
  // and closes.
  void failedSaveOnBackKeepsTheEditor() {
    World world(StorageBackend::cloud);
    DesktopExcelViewer* editor = world.openLoaded("Rec", "12/Rec");
    QPointer<DesktopExcelViewer> guard(editor);
    edit(editor, 0, 0, "x");
    Storage::Failure failure;
    failure.operation = Storage::kUpload;
    world.fx.storage.addFailure(failure);
    QSignalSpy saved(editor, &DesktopExcelViewer::saveFinished);
    click(editor->backButton());
    QVERIFY(saved.wait(60000));
    QCOMPARE(saved.first().first().toBool(), false);
    QVERIFY(test::toastText(*world.nav).startsWith("Error saving data: "));
    QTRY_VERIFY(world.topDialog<AppConfirmDialog>());
    auto* ask = world.topDialog<AppConfirmDialog>();
    QCOMPARE(ask->objectName(), QStringLiteral("saveFailedDialog"));
    QVERIFY(ask->findChild<QLabel*>("questionText")->text().startsWith("Error saving data: "));
    click(ask->cancelButton());
    QTRY_VERIFY(!world.topDialog<AppConfirmDialog>());
    QVERIFY(world.isOpen(editor));
    QVERIFY(!editor->isBusy());

    world.fx.storage.clearFailures();
    click(editor->backButton());
    QTRY_VERIFY(!guard);
    QCOMPARE(world.fx.storage.objectBytes("12/Rec/data.csv"),
             QByteArray("Column 1|text\nx\n") + QByteArray("\n").repeated(9));
  }

  // Images still uploading: back asks first and "Cancel" stays without
  // writing; "Duplicate" is refused with a snack bar and no dialog.
  void uploadsRunningAreAskedAbout() {
    World world(StorageBackend::cloud);
    DesktopExcelViewer* editor = world.openLoaded("Rec", "12/Rec", {{0, "P", "image"}});
    edit(editor, 0, 0, "https://x/y.jpg");  // a change that back would save
    editor->imageCells()->uploadStatus(3, 0)->setStatus(QStringLiteral("uploading"));

    click(editor->duplicateButton());
    QCOMPARE(test::snackText(*world.nav),
             QStringLiteral("Please wait for image uploads to finish before duplicating"));
    QVERIFY(!world.topDialog<DuplicateSpreadsheetDialog>());

    click(editor->backButton());
    QTRY_VERIFY(world.topDialog<AppConfirmDialog>());
    auto* ask = world.topDialog<AppConfirmDialog>();
    QCOMPARE(ask->objectName(), QStringLiteral("uploadInProgressDialog"));
    QCOMPARE(ask->findChild<QLabel*>("questionTitle")->text(),
             QStringLiteral("Upload in Progress"));
    QCOMPARE(
        ask->findChild<QLabel*>("questionText")->text(),
        QStringLiteral("Some images are still uploading. Do you want to save and exit anyway?"));
    QCOMPARE(ask->cancelButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(ask->confirmButton()->text(), QStringLiteral("Save & Exit"));
    click(ask->cancelButton());
    QTRY_VERIFY(!world.topDialog<AppConfirmDialog>());
    // A click outside is no answer either.
    click(editor->backButton());
    QTRY_VERIFY(world.topDialog<AppConfirmDialog>());
    world.nav->dismissTop();
    QTRY_VERIFY(!world.topDialog<AppConfirmDialog>());
    QVERIFY(world.isOpen(editor));
    QVERIFY(!editor->isBusy());
    QCOMPARE(world.uploads(), 0);

    QPointer<DesktopExcelViewer> guard(editor);
    click(editor->backButton());
    QTRY_VERIFY(world.topDialog<AppConfirmDialog>());
    click(world.topDialog<AppConfirmDialog>()->confirmButton());
    QTRY_VERIFY(!guard);
    QCOMPARE(world.uploads(), 1);
  }

  // ---- Duplicate ---------------------------------------------------------------------

  void duplicateDialogChecksTheTitle() {
    World world(StorageBackend::cloud);
    DesktopExcelViewer* editor = world.openLoaded("Sheet", "12/Sheet");
    QSignalSpy ended(editor, &DesktopExcelViewer::duplicateFinished);
    click(editor->duplicateButton());
    QTRY_VERIFY(world.topDialog<DuplicateSpreadsheetDialog>());
    auto* dialog = world.topDialog<DuplicateSpreadsheetDialog>();
    QCOMPARE(dialog->titleInput()->text(), QStringLiteral("Sheet Copy"));
    QTRY_VERIFY(dialog->titleInput()->hasFocus());
    QVERIFY(dialog->modeTile(spreadsheet_duplicate::Mode::structureOnly)->isChecked());
    QVERIFY(!dialog->modeTile(spreadsheet_duplicate::Mode::structureAndData)->isChecked());

    const struct {
      const char* typed;
      const char* error;
    } cases[] = {{"", "Please enter a spreadsheet title"},
                 {"   ", "Please enter a spreadsheet title"},
                 {" Sheet ", "Please choose a different title"}};
    for (const auto& c : cases) {
      dialog->titleInput()->setText(QString::fromUtf8(c.typed));
      click(dialog->createButton());
      QCOMPARE(dialog->errorText(), QString::fromUtf8(c.error));
      QCOMPARE(world.topDialog<DuplicateSpreadsheetDialog>(), dialog);
    }
    QTest::keyClicks(dialog->titleInput(), "x");
    QCOMPARE(dialog->errorText(), QString());

    click(dialog->modeTile(spreadsheet_duplicate::Mode::structureAndData));
    QCOMPARE(dialog->mode(), spreadsheet_duplicate::Mode::structureAndData);
    QVERIFY(!dialog->modeTile(spreadsheet_duplicate::Mode::structureOnly)->isChecked());
    click(dialog->cancelButton());
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(!editor->isBusy());
    QCOMPARE(test::toastText(*world.nav), QString());
    QCOMPARE(world.uploads(), 0);
  }

  // The route table builds the editor; its factory stays the tests' seam.
  void routeTableBuildsTheEditor() {
    World world(StorageBackend::cloud);
    QWidget* screen = routes::makeExcelViewer({"T", "12/T", {}});
    QVERIFY(qobject_cast<DesktopExcelViewer*>(screen));
    QCOMPARE(screen->objectName(), QStringLiteral("DesktopExcelViewer"));
    delete screen;
    routes::setExcelViewerFactory([](const routes::ExcelViewerArgs&) { return new QWidget; });
    screen = routes::makeExcelViewer({"T", "12/T", {}});
    QVERIFY(!qobject_cast<DesktopExcelViewer*>(screen));
    delete screen;
  }
};

QTEST_MAIN(SpreadsheetEditorTest)
#include "test_spreadsheet_editor.moc"
