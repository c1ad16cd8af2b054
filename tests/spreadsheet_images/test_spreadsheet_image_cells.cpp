// The image cells of a spreadsheet: statuses that follow their cell, the
// background upload on a clock moved by hand, what the cell draws, the
// options, address and preview dialogs, picking, and an upload into a real
// device tree.
#include <ui_engine/ui_app.h>

#include <QAbstractButton>
#include <QCborArray>
#include <QCborMap>
#include <QCoro/QCoroSignal>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "controller/drive_provider.h"
#include "controls/image_viewer.h"
#include "controls/look/palette.h"
#include "drive/drive_fixture.h"
#include "services/media/grid_image_loader.h"
#include "support/test_files.h"
#include "support/test_support.h"
#include "utils/app_stores.h"
#include "utils/exception.h"
#include "utils/platform_exception.h"
#include "view/spreadsheet/cell_upload_status.h"
#include "view/spreadsheet/image_options_dialog.h"
#include "view/spreadsheet/image_preview_dialog.h"
#include "view/spreadsheet/image_upload_clock.h"
#include "view/spreadsheet/image_url_dialog.h"
#include "view/spreadsheet/spreadsheet_image_cells.h"

using namespace vexo;
using spreadsheet::ColumnConfig;
using spreadsheet::ColumnType;
using spreadsheet::SpreadsheetGrid;
using vexo::test::pngOf;

namespace {

constexpr int kWaitMs = 20000;
// Base of the fake wall clock in ms. Right after open() the clock reads exactly this, so the first
// upload's destination is img_<kEpoch>.jpg, as uploadTimeline expects.
constexpr qint64 kEpoch = 1'700'000'000'000;

// A clock that moves only when the test moves it.
class FakeClock : public ImageUploadClock {
 public:
  // Milliseconds the test has moved the clock. uploadTimeline reads it to stamp each progress
  // step.
  qint64 elapsed = 0;

  qint64 epochMs() const override { return kEpoch + elapsed; }
  // The first tick falls one interval after the current fake time. The ticker stays live only
  // while the returned handle exists, so deleting the handle or its owner stops it. liveTickers()
  // reads exactly that.
  QObject* every(QObject* owner, int intervalMs, std::function<void()> tick) override {
    auto* handle = new QObject(owner);
    tickers_.push_back({handle, intervalMs, elapsed + intervalMs, std::move(tick)});
    return handle;
  }
  // The action is kept with a guarded pointer to its owner. If the owner is destroyed before the
  // action is due, advance() drops the action unrun.
  void after(QObject* owner, int delayMs, std::function<void()> action) override {
    laters_.push_back({owner, elapsed + delayMs, std::move(action)});
  }
  // Counts the tickers whose handle still exists. A result of 0 shows that an upload deleted its
  // ticker, or that the ticker went with its owner.
  int liveTickers() const {
    int live = 0;
    for (const Ticker& t : tickers_) live += t.handle ? 1 : 0;
    return live;
  }
  // Runs every tick and delayed action due up to `ms` from now, in order.
  void advance(qint64 ms) {
    // Each pass of the loop jumps to the earliest moment at which something is due. It runs every
    // ticker and every delayed action due at that moment, then looks again. For example, with a
    // 100 ms ticker registered at 0, advance(100) ticks once at 100 and moves that ticker's next
    // tick to 200. The following pass then finds nothing at or before 100 and stops.
    const qint64 end = elapsed + ms;
    for (;;) {
      // end + 1 means nothing is due in this window. It survives the minimum only when no live
      // ticker or pending action falls at or before end.
      qint64 due = end + 1;
      for (const Ticker& t : tickers_)
        if (t.handle) due = qMin(due, t.next);
      for (const Later& l : laters_) due = qMin(due, l.due);
      if (due > end) break;
      // The clock is set to the due moment before any callback runs. Timers that a callback
      // registers are then scheduled from that moment, not from the start of the advance.
      elapsed = due;
      // The loop uses an index, not iterators, because a tick may call every() and push onto
      // tickers_, which can reallocate the vector.
      for (size_t i = 0; i < tickers_.size(); ++i)
        if (tickers_[i].handle && tickers_[i].next == due) {
          tickers_[i].next += tickers_[i].interval;
          // The tick is copied before it is called. A push_back inside it could otherwise destroy
          // the std::function while it is still running.
          auto tick = tickers_[i].tick;
          tick();
        }
      // The size is checked again on each step. A zero-delay after() issued by an action at this
      // moment is appended with the same due time, so it also runs in this pass.
      for (size_t i = 0; i < laters_.size();) {
        if (laters_[i].due != due) {
          ++i;
          continue;
        }
        // The action is copied and erased before it runs, so an action that schedules more work
        // never sees or reruns itself.
        Later later = laters_[i];
        laters_.erase(laters_.begin() + qsizetype(i));
        if (later.owner) later.action();
      }
    }
    // Whatever ran, the clock ends exactly ms later. Two advance(1000) calls therefore always add
    // up to 2000.
    elapsed = end;
  }

 private:
  struct Ticker {
    QPointer<QObject> handle;
    int interval;
    qint64 next;
    std::function<void()> tick;
  };
  struct Later {
    QPointer<QObject> owner;
    qint64 due;
    std::function<void()> action;
  };
  std::vector<Ticker> tickers_;
  std::vector<Later> laters_;
};

// The drive's answer, given when the test opens the gate.
class Gate : public QObject {
  Q_OBJECT
 public:
  // The result of every upload the gate releases. When it is empty, the upload gives nothing,
  // which the cells treat as a failed upload. open() resets it.
  std::optional<QString> answer;
  // When set, a released upload throws instead of returning the answer.
  bool fail = false;
  // The arguments of each gatedUpload call, in call order. They are recorded before the upload
  // suspends, so a test can check them right after starting it.
  QStringList destinations;
  QStringList localPaths;
  // Releases every gatedUpload that is waiting at that moment. An upload that starts later waits
  // for the next open().
  void open() { emit opened(); }
 signals:
  void opened();
};

// Records its arguments, then suspends until the gate's next opened signal. Once released, it
// throws when fail is set and otherwise returns the current answer.
QCoro::Task<std::optional<QString>> gatedUpload(QPointer<Gate> gate, QString destination,
                                                QString localPath) {
  gate->destinations << destination;
  gate->localPaths << localPath;
  co_await qCoro(gate.data(), &Gate::opened);
  if (gate->fail) throw Exception(QStringLiteral("disk full"));
  co_return gate->answer;
}

// The buttons' texts, in the order they are given.
QStringList labels(const QList<QAbstractButton*>& buttons) {
  QStringList out;
  for (const QAbstractButton* b : buttons) out << b->text();
  return out;
}

}  // namespace

// One fixture serves every test. open() gives each test a fresh 10-row grid, a new screen and
// cells, a reset fake clock and a cleared gate. cleanup() closes it all again.
class SpreadsheetImageCellsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ui::Navigator> nav;
  // A guarded pointer, so close() can delete the screen only when the navigator has not already
  // destroyed it.
  QPointer<QWidget> screen;
  // The grid is owned here, not by the screen. It outlives the cells, so closingMidUpload can read
  // it after the editor is gone.
  std::unique_ptr<SpreadsheetGrid> grid;
  // Goes null when the cells object is destroyed. closingMidUpload waits for that after popping
  // the screen.
  QPointer<SpreadsheetImageCells> cells;
  // Assigned afresh in each open(), which drops every ticker and delayed action left from the
  // previous test. Its address does not change, so setClock() can keep pointing at it.
  FakeClock clock;
  Gate gate;
  // Counts calls of the rebuild hook. Tests compare it before and after an action to see exactly
  // how many rebuilds the action asked for.
  int rebuilds = 0;
  QStringList snackBars;

  // A grid of 10 rows: "Name" (text) and "Photo" (image), on a screen shown
  // in a navigator, with `path` as the editor's path.
  void open(const QString& path = QStringLiteral("12/Rec"), bool fakeUploads = true) {
    // The previous screen and its cells are closed before the grid they point at is replaced.
    close();
    // Column 1 is the image column, so every (row, 1) used in the tests is an image cell.
    grid = std::make_unique<SpreadsheetGrid>(
        QList<ColumnConfig>{{QStringLiteral("Name"), ColumnType::text},
                            {QStringLiteral("Photo"), ColumnType::image}},
        10);
    screen = new QWidget;
    // The navigator already holds the base widget from initTestCase. An open screen therefore sits
    // at depth 2, and a dialog on it at depth 3.
    nav->push(screen);
    rebuilds = 0;
    snackBars.clear();
    SpreadsheetImageCells::Hooks hooks;
    hooks.rebuild = [this] { ++rebuilds; };
    hooks.snackBar = [this](const QString& text) { snackBars << text; };
    cells = new SpreadsheetImageCells(screen, grid.get(), path, hooks);
    // A fresh clock has elapsed 0, so epochMs() reads kEpoch again.
    clock = FakeClock();
    cells->setClock(&clock);
    gate.answer.reset();
    gate.fail = false;
    gate.destinations.clear();
    gate.localPaths.clear();
    // deviceUpload passes false. The cells then keep their own uploader instead of the gate.
    if (fakeUploads) {
      QPointer<Gate> g(&gate);
      cells->setUploader([g](QString destination, QString localPath) {
        return gatedUpload(g, std::move(destination), std::move(localPath));
      });
    }
  }
  void close() {
    while (nav && nav->depth() > 1) nav->pop();
    delete screen.data();
  }
  QString statusAt(int row, int column) { return cells->uploadStatus(row, column)->status(); }
  template <class T>
  T* dialog() {
    return qobject_cast<T*>(nav->top());
  }
  QImage drawn(int row, int column) {
    // The cell is painted alone into a transparent image of the cell's size, so every coloured
    // pixel counted afterwards comes from paintCell.
    QImage image(SpreadsheetImageCells::kCellWidth, SpreadsheetImageCells::kCellHeight,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cells->paintCell(painter, image.rect(), row, column);
    return image;
  }
  static int countPixels(const QImage& image, const std::function<bool(QColor)>& match) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  }

 private slots:
  // The base widget keeps the stack from ever being empty, which close() relies on when it pops
  // down to depth 1.
  void initTestCase() {
    test::isolateUserFiles();
    nav = std::make_unique<ui::Navigator>();
    nav->resize(1000, 700);
    nav->push(new QWidget);
    nav->show();
  }
  void cleanup() { close(); }
  void cleanupTestCase() {
    close();
    nav.reset();
    // Drops the providers that deviceUpload registers.
    AppStores::instance().reset();
  }

  // ---- Names and places --------------------------------------------------------------

  void placesOfPictures_data() {
    // The image with id 42 goes to images/img_42.jpg, joined with '/'. The folder is the editor's
    // path when that path is not a grid file. When it is a .csv, .xlsx or .xls file in any case,
    // the folder is the directory that holds it, cut at its last separator of either kind.
    // "Rec.csv.bak" ends in .bak, so it counts as a folder.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("destination");
    QTest::newRow("record folder") << "12/Rec"
                                   << "12/Rec/images/img_42.jpg";
    QTest::newRow("grid file, any case") << R"(C:\sync\Rec\sheet.CSV)"
                                         << R"(C:\sync\Rec/images/img_42.jpg)";
    QTest::newRow("device grid file") << "/home/u/Sync/Rec/data.xlsx"
                                      << "/home/u/Sync/Rec/images/img_42.jpg";
    QTest::newRow("old workbook") << "12/Rec/Old.XLS"
                                  << "12/Rec/images/img_42.jpg";
    QTest::newRow("not a grid file") << "12/Rec.csv.bak"
                                     << "12/Rec.csv.bak/images/img_42.jpg";
    QTest::newRow("mixed separators") << R"(D:\a/b\c.csv)"
                                      << R"(D:\a/b/images/img_42.jpg)";
  }
  void placesOfPictures() {
    QFETCH(QString, path);
    QFETCH(QString, destination);
    QCOMPARE(SpreadsheetImageCells::imageDestination(path, 42), destination);
    // A cell key is "<row>-<column>".
    QCOMPARE(SpreadsheetImageCells::cellKey(3, 1), QStringLiteral("3-1"));
  }

  // ---- Statuses and uploads --------------------------------------------------------------

  // The bar rises 5 % a tick to 90 % and waits there for the drive; the
  // picture then fills the cell, which is idle again 2 s later.
  void uploadTimeline() {
    // There are 50 ticks of 100 ms, and the drive answers only after the 5 s. Progress rises 0.05
    // per tick: 18 ticks bring it to 0.9 at 1800 ms. The later ticks change nothing, which is why
    // only 18 steps are recorded. That leaves 5000 − 1800 = 3200 ms spent at 90 %.
    open();
    QList<QPair<qint64, double>> steps;
    CellUploadStatus* status = cells->uploadStatus(3, 1);
    QCOMPARE(status->status(), QStringLiteral("idle"));
    connect(status, &CellUploadStatus::progressChanged, this, [&](double p) {
      steps.append({clock.elapsed, p});
    });
    // The destination name takes the clock's epochMs at the start, which is kEpoch + 0 here.
    cells->uploadImageInBackground(3, 1, QStringLiteral("/tmp/pick.png"));
    QCOMPARE(status->status(), QStringLiteral("uploading"));
    QVERIFY(cells->anyUploading());
    QCOMPARE(gate.destinations,
             QStringList{QStringLiteral("12/Rec/images/img_%1.jpg").arg(kEpoch)});
    QCOMPARE(gate.localPaths, QStringList{QStringLiteral("/tmp/pick.png")});
    for (int i = 0; i < 50; ++i) clock.advance(100);  // the drive answers after 5 s
    QCOMPARE(steps.size(), 18);
    for (int i = 0; i < 18; ++i) {
      QCOMPARE(steps[i].first, qint64(100 * (i + 1)));
      QVERIFY(qFuzzyCompare(steps[i].second, 0.05 * (i + 1)));
    }
    QCOMPARE(5000 - steps.last().first, qint64(3200));  // 90 % for the last 3.2 s
    // While the upload runs, the bar draws in richBlack.
    QCOMPARE(countPixels(drawn(3, 1), [](QColor c) { return c == palette::richBlack; }) > 0, true);

    gate.answer = QStringLiteral("https://cdn.example/img.jpg");
    gate.open();
    // Once the gate opens, the coroutine resumes on the real event loop, so the test waits for it
    // with a timed retry.
    QTRY_COMPARE_WITH_TIMEOUT(status->status(), QStringLiteral("completed"), kWaitMs);
    QCOMPARE(status->progress(), 1.0);
    QCOMPARE(grid->text(3, 1), QStringLiteral("https://cdn.example/img.jpg"));
    QVERIFY(rebuilds >= 2);
    // The progress ticker has been deleted by the time the upload completes.
    QCOMPARE(clock.liveTickers(), 0);
    QVERIFY(!cells->anyUploading());
    // Completion came at fake time 5000, so the return to idle is due at 7000. It has not happened
    // at 6999 and has happened at 7000, and the progress stays at 1.0 even when idle.
    clock.advance(1999);
    QCOMPARE(status->status(), QStringLiteral("completed"));
    clock.advance(1);
    QCOMPARE(status->status(), QStringLiteral("idle"));
    QCOMPARE(status->progress(), 1.0);
    QVERIFY(snackBars.isEmpty());
  }

  // A second upload of the cell within the 2 s of "completed" keeps its
  // "uploading": the first upload's return to idle does not end it.
  void completedThenUploadingAgain() {
    // The first upload completes at fake time 0, so its return to idle falls due at 2000.
    open();
    gate.answer = QStringLiteral("https://cdn.example/1.jpg");
    cells->uploadImageInBackground(3, 1, QStringLiteral("/tmp/a.png"));
    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(statusAt(3, 1), QStringLiteral("completed"), kWaitMs);
    clock.advance(1000);
    // The second upload starts at 1000. Advancing 1500 more passes 2000, where the first upload's
    // delayed idle fires, and the cell must still read "uploading".
    cells->uploadImageInBackground(3, 1, QStringLiteral("/tmp/b.png"));
    clock.advance(1500);
    QCOMPARE(statusAt(3, 1), QStringLiteral("uploading"));
    QVERIFY(cells->anyUploading());
    // Only the second upload is still waiting on the gate, and it gets the answer left from the
    // first.
    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(statusAt(3, 1), QStringLiteral("completed"), kWaitMs);
  }

  // The drive gives nothing or fails: "failed" with the snack bar, and the
  // cell keeps its text.
  void failedUploads_data() {
    // "nothing" leaves the answer empty: a snack bar appears with no log line to check. "error"
    // makes the upload throw, and the exception's text is logged.
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("snackBar");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("nothing") << false << "Failed to upload image" << QString();
    QTest::newRow("error") << true << "Error uploading image"
                           << "Error uploading image: Exception: disk full";
  }
  void failedUploads() {
    QFETCH(bool, throws);
    QFETCH(QString, snackBar);
    QFETCH(QString, logLine);
    open();
    // Logs are captured from here on, so the line written on failure is caught.
    test::LogCapture log;
    grid->setText(3, 1, QStringLiteral("https://cdn.example/old.jpg"));
    gate.fail = throws;
    cells->uploadImageInBackground(3, 1, QStringLiteral("/tmp/pick.png"));
    // 700 ms is 7 ticks, which puts the bar at 0.35. A failure leaves the bar where it was.
    clock.advance(700);
    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(statusAt(3, 1), QStringLiteral("failed"), kWaitMs);
    QCOMPARE(snackBars, QStringList{snackBar});
    QCOMPARE(grid->text(3, 1), QStringLiteral("https://cdn.example/old.jpg"));
    QVERIFY(qFuzzyCompare(cells->uploadStatus(3, 1)->progress(), 0.35));  // where the bar was
    if (!logLine.isEmpty()) QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
    // A failure does not go back to idle on its own, however long the clock runs.
    clock.advance(5000);
    QCOMPARE(statusAt(3, 1), QStringLiteral("failed"));
  }

  // Rows and columns change while the picture goes up: it lands in the
  // cell it was chosen for, wherever that stands now, or nowhere once that
  // cell is gone; the status moves with the cell.
  void uploadFollowsItsCell_data() {
    // The last character of the change is its index, so only single-digit indices work. The upload
    // is always made on (3, 1). An insert at or above the row or column pushes the cell one
    // further; a removal above or before pulls it one back. An insert below or after leaves it
    // where it is, and removing its own row or column loses it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("row");  // where the cell stands after; -1: gone
    QTest::addColumn<int>("column");
    QTest::newRow("row inserted above") << "insertRow0" << 4 << 1;
    QTest::newRow("row inserted below") << "insertRow5" << 3 << 1;
    QTest::newRow("column 0 removed") << "removeColumn0" << 3 << 0;
    QTest::newRow("column inserted before") << "insertColumn0" << 3 << 2;
    QTest::newRow("row removed above") << "removeRow0" << 2 << 1;
    QTest::newRow("its row removed") << "removeRow3" << -1 << -1;
    QTest::newRow("its column removed") << "removeColumn1" << -1 << -1;
  }
  void uploadFollowsItsCell() {
    QFETCH(QString, change);
    QFETCH(int, row);
    QFETCH(int, column);
    open();
    cells->uploadImageInBackground(3, 1, QStringLiteral("/tmp/pick.png"));
    const int at = change.right(1).toInt();
    if (change.startsWith("insertRow")) grid->insertRow(at);
    if (change.startsWith("removeRow")) QVERIFY(grid->removeRow(at));
    if (change.startsWith("insertColumn"))
      grid->insertColumn(at, ColumnConfig{QStringLiteral("New"), ColumnType::image});
    if (change.startsWith("removeColumn")) QVERIFY(grid->removeColumn(at));
    if (row >= 0) QCOMPARE(statusAt(row, column), QStringLiteral("uploading"));
    // The cell now at the old place is another one.
    if (3 < grid->rowCount() && 1 < grid->columnCount() && !(row == 3 && column == 1))
      QCOMPARE(statusAt(3, 1), QStringLiteral("idle"));
    gate.answer = QStringLiteral("https://cdn.example/img.jpg");
    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(!cells->anyUploading(), kWaitMs);
    // The grid starts with all text empty, so after landing exactly the followed cell holds text.
    // When that cell was removed, no cell holds any.
    QStringList holders;
    for (int r = 0; r < grid->rowCount(); ++r)
      for (int c = 0; c < grid->columnCount(); ++c)
        if (!grid->text(r, c).isEmpty()) holders << SpreadsheetImageCells::cellKey(r, c);
    QCOMPARE(holders,
             row >= 0 ? QStringList{SpreadsheetImageCells::cellKey(row, column)} : QStringList());
    if (row >= 0) QCOMPARE(statusAt(row, column), QStringLiteral("completed"));
  }

  // The editor closes while a picture goes up: nothing is touched after,
  // nothing is shown, the ticks stop.
  void closingMidUpload() {
    // The upload is started and runs 3 ticks before the screen is popped.
    open();
    cells->uploadImageInBackground(3, 1, QStringLiteral("/tmp/pick.png"));
    clock.advance(300);
    QPointer<SpreadsheetImageCells> watched = cells;
    nav->pop();  // the editor leaves the stack and goes
    QTRY_VERIFY_WITH_TIMEOUT(!watched, kWaitMs);
    // The clock runs on after destruction. A ticker whose handle had survived would tick here.
    clock.advance(1000);
    gate.answer = QStringLiteral("https://cdn.example/img.jpg");
    gate.open();
    // Lets the upload resume. It must then leave the grid and the snack bar alone.
    QCoreApplication::processEvents();
    // 3000 ms covers any delayed return to idle. That action's owner is gone, so FakeClock skips
    // it.
    clock.advance(3000);
    QVERIFY(snackBars.isEmpty());
    QCOMPARE(grid->text(3, 1), QString());
    QCOMPARE(clock.liveTickers(), 0);
  }

  // ---- Drawing -----------------------------------------------------------------------------

  void cellDrawing() {
    // The editor's path is the temporary folder, which is also where the picture files below are
    // written.
    open(dir()->path());
    // Add Image: grey only, nothing red or dark.
    const QImage empty = drawn(0, 1);
    QVERIFY(countPixels(empty, [](QColor c) { return c == palette::gray500; }) > 0);
    QCOMPARE(countPixels(empty, [](QColor c) { return c == palette::danger; }), 0);

    // Uploading at 50 %: the left half filled, the right half not.
    CellUploadStatus* status = cells->uploadStatus(1, 1);
    status->setStatus(QStringLiteral("uploading"));
    status->setProgress(0.5);
    const QImage half = drawn(1, 1);
    // The bar runs along the top rows. x = 20 lies in the filled half of the cell's width, and x =
    // 160 lies in the unfilled half.
    QCOMPARE(half.pixelColor(20, 8), palette::richBlack);
    QCOMPARE(half.pixelColor(160, 8), palette::slate200);

    // Failed: red, with "Retry" where tap() looks for it.
    status->setStatus(QStringLiteral("failed"));
    const QImage failed = drawn(1, 1);
    QVERIFY(countPixels(failed, [](QColor c) { return c == palette::danger; }) > 10);
    // retryRect depends only on the cell's size. The test inspects the drawn pixels in the same
    // rectangle that tap() checks.
    const QRect retry = SpreadsheetImageCells::retryRect(
        {SpreadsheetImageCells::kCellWidth, SpreadsheetImageCells::kCellHeight});
    QVERIFY(retry.top() > 30 && retry.width() > 10);
    const QImage retryArea = failed.copy(retry);
    // Opaque dark pixels inside that rectangle show that the Retry text is drawn there.
    QVERIFY(countPixels(retryArea, [](QColor c) { return c.alpha() > 0 && c.lightness() < 100; }) >
            5);

    // A picture covers the content area; hovered, a 35 % black veil.
    const QString picture = dir()->filePath(QStringLiteral("images/img_1.jpg"));
    QDir().mkpath(QFileInfo(picture).path());
    QImage magenta(60, 60, QImage::Format_RGB32);
    magenta.fill(Qt::magenta);
    // The file has a .jpg name but holds PNG bytes.
    QVERIFY(magenta.save(picture, "PNG"));
    grid->setText(2, 1, QStringLiteral("file://") + picture);
    drawn(2, 1);  // starts the load
    QSignalSpy changed(cells.data(), &SpreadsheetImageCells::cellChanged);
    // cellChanged carries the row and column of the cell whose picture has loaded. The retry also
    // needs the redrawn cell to show the picture.
    QTRY_VERIFY_WITH_TIMEOUT(changed.contains(QVariantList{2, 1}) &&
                                 drawn(2, 1).pixelColor(90, 30) == QColor(Qt::magenta),
                             kWaitMs);
    // A pixel near the corner is magenta too, so the picture covers the whole content area.
    QCOMPARE(drawn(2, 1).pixelColor(6, 6), QColor(Qt::magenta));
    cells->hoverCell(grid->cellId(2, 1));
    const QColor veiled = drawn(2, 1).pixelColor(6, 6);
    // A 35 % black veil over magenta (255, 0, 255) leaves 0.65 × 255 ≈ 166 red, and green stays 0.
    QVERIFY2(qAbs(veiled.red() - 166) <= 2, qPrintable(veiled.name()));  // 65 % of 255
    QCOMPARE(veiled.green(), 0);
    // The hover highlight fades in over real time until it reaches 1.0. Clearing the hover fades
    // it back to 0.
    QTRY_COMPARE_WITH_TIMEOUT(cells->highlightOf(2, 1), 1.0, kWaitMs);  // the 150 ms fade
    cells->hoverCell(std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(cells->highlightOf(2, 1), 0.0, kWaitMs);

    // A reference that is refused draws the broken picture, not the file.
    grid->setText(4, 1, QStringLiteral("file:////127.0.0.1/share/x.png"));
    QCOMPARE(countPixels(drawn(4, 1), [](QColor c) { return c == QColor(Qt::magenta); }), 0);
    QVERIFY(countPixels(drawn(4, 1), [](QColor c) { return c == palette::gray400; }) > 0);
  }

  // ---- Clicks and dialogs ---------------------------------------------------------------------

  void clicksAndOptions() {
    open();
    // An empty cell: the options with two lines and Cancel.
    cells->tap(0, 1, {90, 30});
    auto* options = dialog<ImageOptionsDialog>();
    QVERIFY(options);
    QCOMPARE(labels(options->options()), (QStringList{QStringLiteral("Choose from Computer"),
                                                      QStringLiteral("Enter Image URL")}));
    options->cancelButton()->click();
    // Cancelling pops the dialog, leaving the screen on top at depth 2.
    QTRY_COMPARE_WITH_TIMEOUT(nav->depth(), 2, kWaitMs);

    // A cell with a picture: four lines; a tap opens the preview.
    grid->setText(2, 1, QStringLiteral("https://cdn.example/a.jpg"));
    cells->secondaryTap(2, 1);
    options = dialog<ImageOptionsDialog>();
    QVERIFY(options);
    QCOMPARE(labels(options->options()),
             (QStringList{QStringLiteral("View Image"), QStringLiteral("Choose from Computer"),
                          QStringLiteral("Enter Image URL"), QStringLiteral("Remove Image")}));
    // Remove: the text goes, the status stays.
    cells->uploadStatus(2, 1)->setStatus(QStringLiteral("failed"));
    const int before = rebuilds;
    options->options().last()->click();
    QTRY_COMPARE_WITH_TIMEOUT(nav->depth(), 2, kWaitMs);
    QCOMPARE(grid->text(2, 1), QString());
    QCOMPARE(rebuilds, before + 1);
    QCOMPARE(statusAt(2, 1), QStringLiteral("failed"));

    // Failed: "Retry" opens the options; elsewhere the tap does what it does.
    const QRect retry = SpreadsheetImageCells::retryRect({180, 60});
    // The cell is failed and now empty. A tap on the centre of the Retry rectangle opens the
    // options dialog.
    cells->tap(2, 1, retry.center());
    QVERIFY(dialog<ImageOptionsDialog>());
    nav->dismissTop();
    QTRY_COMPARE_WITH_TIMEOUT(nav->depth(), 2, kWaitMs);

    // Uploading: taps and right clicks do nothing.
    cells->uploadImageInBackground(5, 1, QStringLiteral("/tmp/x.png"));
    cells->tap(5, 1, {90, 30});
    cells->secondaryTap(5, 1);
    QCOMPARE(nav->depth(), 2);
    // open() reset the answer, so this upload gives nothing and ends "failed".
    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(!cells->anyUploading(), kWaitMs);

    // "Enter Image URL" leads to the address dialog.
    cells->tap(0, 1, {90, 30});
    // An empty cell has two options, so the last one is "Enter Image URL".
    dialog<ImageOptionsDialog>()->options().last()->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog<ImageUrlDialog>(), kWaitMs);
  }

  void addressDialog() {
    open();
    cells->uploadStatus(3, 1)->setStatus(QStringLiteral("failed"));
    grid->setText(3, 1, QStringLiteral("https://old.example/a.jpg"));
    cells->showImageUrlDialog(3, 1);
    auto* url = dialog<ImageUrlDialog>();
    QVERIFY(url);
    // The field starts with the cell's current text.
    QCOMPARE(url->field()->text(), QStringLiteral("https://old.example/a.jpg"));
    QCOMPARE(url->field()->width(), 400);
    QVERIFY(url->field()->placeholderText().endsWith(QStringLiteral("/image.jpg")));
    // Focus moves to the field only after the dialog is shown, hence the timed wait.
    QTRY_COMPARE_WITH_TIMEOUT(url->window()->focusWidget(), static_cast<QWidget*>(url->field()),
                              kWaitMs);
    // Cancel changes nothing.
    url->field()->setText(QStringLiteral("https://new.example/b.jpg"));
    url->cancelButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(nav->depth(), 2, kWaitMs);
    QCOMPARE(grid->text(3, 1), QStringLiteral("https://old.example/a.jpg"));

    struct Case {
      QString typed;
      QString stored;
    };
    // Save trims whitespace and stores any other text as it stands. A blank entry clears the cell.
    for (const Case& c : {Case{QStringLiteral("   https://new.example/b.jpg  "),
                               QStringLiteral("https://new.example/b.jpg")},
                          Case{QStringLiteral("not an address"), QStringLiteral("not an address")},
                          Case{QStringLiteral("   "), QString()}}) {
      cells->showImageUrlDialog(3, 1);
      url = dialog<ImageUrlDialog>();
      url->field()->setText(c.typed);
      url->saveButton()->click();
      QTRY_COMPARE_WITH_TIMEOUT(nav->depth(), 2, kWaitMs);
      QCOMPARE(grid->text(3, 1), c.stored);
      QCOMPARE(statusAt(3, 1), QStringLiteral("failed"));  // only an upload changes it
    }
  }

  void previewDialog() {
    open(dir()->path());
    const QString picture = dir()->filePath(QStringLiteral("images/big.png"));
    QDir().mkpath(QFileInfo(picture).path());
    // The picture is 1600 × 800 in a 1000 × 700 navigator. 70 % of the window is 700 × 490.
    // Keeping the 2:1 shape, width is the binding limit, so the picture fits at 700 × 350.
    QImage wide(1600, 800, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    QVERIFY(wide.save(picture, "PNG"));
    grid->setText(2, 1, QStringLiteral("file://") + picture);

    cells->tap(2, 1, {90, 30});
    auto* preview = dialog<ImagePreviewDialog>();
    QVERIFY(preview);
    // The caption is the column name followed by the row index counted from 1.
    QCOMPARE(preview->caption(), QStringLiteral("Photo - Row 3"));
    QTRY_COMPARE_WITH_TIMEOUT(preview->state(), ImagePreviewDialog::State::shown, kWaitMs);
    // Fitted whole within 70 % of the window, 40 from its edges at least.
    const QRect panel = preview->panel()->geometry();
    QVERIFY(preview->viewer()->width() <= 700 && preview->viewer()->height() <= 490);
    QCOMPARE(preview->viewer()->width(), 2 * preview->viewer()->height());
    QVERIFY(panel.left() >= 40 && panel.top() >= 40);
    preview->changeButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog<ImageOptionsDialog>(), kWaitMs);
    // The options dialog opens on top of the preview rather than replacing it.
    QCOMPARE(nav->depth(), 3);
    nav->dismissTop();

    // Remove clears the cell; the file stays.
    cells->showImagePreview(grid->text(2, 1), 2, 1);
    dialog<ImagePreviewDialog>()->removeButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(nav->depth(), 2, kWaitMs);
    QCOMPARE(grid->text(2, 1), QString());
    // Removing an image clears only the cell's text. The file stays on disk.
    QVERIFY(QFileInfo::exists(picture));

    // A picture that cannot be had: the failure box; close closes.
    cells->showImagePreview(QStringLiteral("file://") + dir()->filePath("missing.png"), 0, 1);
    preview = dialog<ImagePreviewDialog>();
    QTRY_COMPARE_WITH_TIMEOUT(preview->state(), ImagePreviewDialog::State::failed, kWaitMs);
    // The failure box and its label are found by object name.
    auto* failure = preview->findChild<QWidget*>(QStringLiteral("imagePreviewFailure"));
    QVERIFY(failure && failure->isVisible());
    QCOMPARE(failure->size(), QSize(300, 200));
    QCOMPARE(preview->findChild<QLabel*>(QStringLiteral("imagePreviewFailureText"))->text(),
             QStringLiteral("Failed to load"));
    preview->closeButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(nav->depth(), 2, kWaitMs);
  }

  // ---- Picking ---------------------------------------------------------------------------------

  void picking() {
    open();
    QCborValue askedFor;
    QString answer = QStringLiteral("/tmp/picked.png");
    bool broken = false;
    // A fake platform channel stands in for the file dialog. It records the arguments and answers
    // with the list of picked paths. An empty list means cancelled, and when broken is set it
    // throws a PlatformException.
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [&](const QString&, const QCborValue& args) -> QCborValue {
                        askedFor = args;
                        if (broken) throw PlatformException("dialog_error", "no portal");
                        return answer.isEmpty() ? QCborArray()
                                                : QCborArray::fromStringList({answer});
                      });
    // pickImage finishes once the upload has started, not when it has finished: the gate already
    // holds the path and the cell reads "uploading".
    test::await(cells->pickImage(3, 1));
    const QCborMap group =
        askedFor.toMap().value(QStringLiteral("acceptedTypeGroups")).toArray().at(0).toMap();
    QCOMPARE(group.value(QStringLiteral("extensions")).toArray().toVariantList(),
             (QVariantList{"bmp", "gif", "jpeg", "jpg", "png", "webp"}));
    QCOMPARE(askedFor.toMap().value(QStringLiteral("multiple")).toBool(), false);
    QCOMPARE(gate.localPaths, QStringList{answer});
    QCOMPARE(statusAt(3, 1), QStringLiteral("uploading"));
    gate.open();
    // The answer is empty, so the upload fails. The test only waits for it to end.
    QTRY_VERIFY_WITH_TIMEOUT(!cells->anyUploading(), kWaitMs);

    answer.clear();  // cancelled
    test::await(cells->pickImage(4, 1));
    // A cancelled pick starts no upload, so there is still just the one local path.
    QCOMPARE(gate.localPaths.size(), 1);
    QCOMPARE(statusAt(4, 1), QStringLiteral("idle"));

    broken = true;
    test::LogCapture log;
    snackBars.clear();
    test::await(cells->pickImage(4, 1));
    QCOMPARE(snackBars, QStringList{QStringLiteral("Error selecting image")});
    // The logged line carries the error after "Error picking image: ". It is matched either way
    // that LogCapture may report it.
    QVERIFY(log.contains(QStringLiteral("Error picking image: ")) ||
            std::any_of(log.lines().begin(), log.lines().end(),
                        [](const QString& l) { return l.startsWith("Error picking image: "); }));
    QCOMPARE(statusAt(4, 1), QStringLiteral("idle"));
    test::removeFakeChannel(QStringLiteral("vexo/file_dialogs"));
  }

  // The picked PNG is copied into the record's "images" folder of the
  // device tree, byte for byte, and the cell shows the copy.
  void deviceUpload() {
    // A real drive from the fixture is registered in AppStores. open() is then given false, so no
    // gate uploader is set and the upload goes through that DriveProvider.
    auto fx = std::make_unique<test::DriveFixture>();
    std::unique_ptr<DriveProvider> made = fx->makeDrive(StorageBackend::device);
    DriveProvider* drive = made.release();
    AppStores::instance().reset();
    AppStores::instance().provide<DriveProvider>([drive] { return drive; });
    open(QStringLiteral("12/Rec"), false);
    // With the system clock and real timers, the return to idle 2 s after completing happens in
    // real time, well within kWaitMs.
    cells->setClock(nullptr);  // the system clock and timers
    QImage photo(90, 60, QImage::Format_RGB32);
    photo.fill(Qt::darkMagenta);
    const QByteArray bytes = pngOf(photo);
    const QString picked = fx->localFile(QStringLiteral("holiday.png"), bytes);
    test::fakeChannel(QStringLiteral("vexo/file_dialogs"),
                      [&](const QString&, const QCborValue&) -> QCborValue {
                        return QCborArray::fromStringList({picked});
                      });
    test::await(cells->pickImage(1, 1));
    QTRY_COMPARE_WITH_TIMEOUT(statusAt(1, 1), QStringLiteral("completed"), kWaitMs);
    QStringList copies;
    // The copy lands in the record's images folder under the fixture's root, named by
    // imageDestination.
    QDirIterator it(fx->root() + QStringLiteral("/12/Rec/images"), QDir::Files);
    while (it.hasNext()) copies << it.next();
    QCOMPARE(copies.size(), 1);
    QVERIFY(QFileInfo(copies.first()).fileName().startsWith(QStringLiteral("img_")));
    QVERIFY(copies.first().endsWith(QStringLiteral(".jpg")));
    QFile copy(copies.first());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);
    QCOMPARE(grid->text(1, 1), QStringLiteral("file://") + QDir::cleanPath(copies.first()));
    // The cell draws the copy.
    drawn(1, 1);
    QTRY_COMPARE_WITH_TIMEOUT(drawn(1, 1).pixelColor(90, 30), QColor(Qt::darkMagenta), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(statusAt(1, 1), QStringLiteral("idle"), kWaitMs);
    test::removeFakeChannel(QStringLiteral("vexo/file_dialogs"));
    // The cells are closed before the stores are reset and the fixture goes, so nothing is left
    // pointing at the drive or its files.
    close();
    AppStores::instance().reset();
    fx.reset();
  }

 private:
  QTemporaryDir* dir() {
    // One temporary folder serves every test in the run and is removed at exit.
    static QTemporaryDir folder;
    return &folder;
  }
};

QTEST_MAIN(SpreadsheetImageCellsTest)
#include "test_spreadsheet_image_cells.moc"
