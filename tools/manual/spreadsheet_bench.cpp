// The spreadsheet's grid file at size, one measure per run of the program
// (so that the peak memory of each is its own):
//
//   spreadsheet_bench open-core   <grid.csv>           read (device drive) + parse
//   spreadsheet_bench open-editor <grid.csv>           the editor opened on the file:
//                                                      read, parse, grid shown
//   spreadsheet_bench save        <grid.csv> <out.csv> parse, then time toCsv + write
//   spreadsheet_bench scroll      <grid.csv> [frames]  the editor's grid scrolled a page
//                                                      at a time, each frame's paint timed
//
// Prints one line per measure and a last line of JSON for the script
// (tools/bench_spreadsheet.py). Peak memory growth is the process's high
// water mark (VmHWM) at the end less its resident size before the measure.
#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "controller/drive_provider.h"
#include "model/spreadsheet_grid.h"
#include "support/test_support.h"
#include "utils/app_stores.h"
#include "view/routes.h"

using namespace vexo;

namespace {

// A field of /proc/self/status in KiB.
qint64 statusKiB(const char* field) {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
  return -1;
}

double ms(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

void printJson(const QList<QPair<const char*, QString>>& fields) {
  QStringList parts;
  for (const auto& [key, value] : fields)
    parts.append(QStringLiteral("\"%1\": %2").arg(key, value));
  std::printf("{%s}\n", qPrintable(parts.join(QStringLiteral(", "))));
  std::fflush(stdout);
}

QString number(double value) { return QString::number(value, 'f', 3); }

// The grid file read through the device drive; exits on a failed read.
QByteArray readThroughDrive(DriveProvider& drive, const QString& path) {
  const DriveProvider::GridFileRead read = test::await(drive.readGridFile(path));
  if (read.outcome != DriveProvider::GridFileRead::Outcome::text) {
    std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(read.error));
    std::exit(2);
  }
  return read.bytes;
}

// The editor on `path`, shown; none when the route table has no editor yet.
QWidget* openEditor(const QString& path) {
  // The editor finds the drive among the app's stores: on the device, where
  // a full path needs no root.
  if (!AppStores::instance().provided<DriveProvider>())
    AppStores::instance().provide<DriveProvider>([] { return new DriveProvider; });
  AppStores::instance().get<DriveProvider>().setBackend(StorageBackend::device);
  routes::ExcelViewerArgs args;
  args.title = QStringLiteral("Bench");
  args.path = path;
  QWidget* editor = routes::makeExcelViewer(args);
  if (!editor || editor->metaObject()->indexOfSignal("loadFinished()") < 0) {
    delete editor;
    return nullptr;
  }
  return editor;
}

// Waits for the editor's opening read to end and its grid's next frame.
QAbstractItemView* waitUntilShown(QWidget* editor, QSignalSpy& loaded) {
  while (loaded.isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  auto* grid = editor->findChild<QAbstractItemView*>(QStringLiteral("spreadsheetGrid"));
  if (!grid) {
    std::fprintf(stderr, "the editor has no view named spreadsheetGrid\n");
    std::exit(2);
  }
  // The first frame with the grid in it: painted now, as the next frame would be.
  grid->viewport()->repaint();
  return grid;
}

// A plain table over the store, for scrolling while the editor is not built.
class StoreModel : public QAbstractTableModel {
 public:
  explicit StoreModel(const spreadsheet::SpreadsheetGrid* grid) : grid_(grid) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : grid_->rowCount();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : grid_->columnCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return grid_->text(index.row(), index.column());
  }

 private:
  const spreadsheet::SpreadsheetGrid* grid_;
};

int openCore(const QString& path) {
  DriveProvider drive;
  drive.setBackend(StorageBackend::device);
  const qint64 before = statusKiB("VmRSS");
  QElapsedTimer clock;
  clock.start();
  QByteArray bytes = readThroughDrive(drive, path);
  const double readMs = ms(clock);
  spreadsheet::SpreadsheetGrid grid;
  if (!grid.load(bytes)) return 2;
  const double totalMs = ms(clock);
  bytes.clear();
  const qint64 peak = statusKiB("VmHWM");
  std::printf("open (read + parse): %.1f ms (read %.1f ms), %d rows x %d columns\n", totalMs,
              readMs, grid.rowCount(), grid.columnCount());
  printJson({{"open_ms", number(totalMs)},
             {"read_ms", number(readMs)},
             {"rows", QString::number(grid.rowCount())},
             {"peak_growth_kib", QString::number(peak - before)}});
  return 0;
}

int openEditorMeasure(const QString& path) {
  const qint64 before = statusKiB("VmRSS");
  QElapsedTimer clock;
  clock.start();
  QWidget* editor = openEditor(path);
  if (!editor) {
    std::printf("editor: not built\n");
    printJson({{"editor", QStringLiteral("false")}});
    return 0;
  }
  QSignalSpy loaded(editor, SIGNAL(loadFinished()));
  editor->resize(1280, 720);
  editor->show();
  QAbstractItemView* grid = waitUntilShown(editor, loaded);
  const double totalMs = ms(clock);
  const qint64 peak = statusKiB("VmHWM");
  std::printf("open in the editor (read, parse, grid shown): %.1f ms, %d rows\n", totalMs,
              grid->model() ? grid->model()->rowCount() : -1);
  printJson({{"editor", QStringLiteral("true")},
             {"open_ms", number(totalMs)},
             {"peak_growth_kib", QString::number(peak - before)}});
  delete editor;
  return 0;
}

int save(const QString& path, const QString& out) {
  DriveProvider drive;
  drive.setBackend(StorageBackend::device);
  spreadsheet::SpreadsheetGrid grid;
  {
    const QByteArray bytes = readThroughDrive(drive, path);
    if (!grid.load(bytes)) return 2;
  }
  const qint64 before = statusKiB("VmRSS");
  QElapsedTimer clock;
  clock.start();
  QByteArray csv = grid.toCsv();
  const double generateMs = ms(clock);
  test::await(drive.writeGridFile(out, csv));
  const double totalMs = ms(clock);
  csv.clear();
  const qint64 peak = statusKiB("VmHWM");
  std::printf("save (generate + write): %.1f ms (generate %.1f ms)\n", totalMs, generateMs);
  printJson({{"save_ms", number(totalMs)},
             {"generate_ms", number(generateMs)},
             {"peak_growth_kib", QString::number(peak - before)}});
  return 0;
}

int scroll(const QString& path, int frames) {
  spreadsheet::SpreadsheetGrid grid;
  std::unique_ptr<StoreModel> model;
  std::unique_ptr<QWidget> owner;  // goes before the model it shows
  QAbstractItemView* view = nullptr;
  bool editorBuilt = true;
  QWidget* editor = openEditor(path);
  if (editor) {
    owner.reset(editor);
    QSignalSpy loaded(editor, SIGNAL(loadFinished()));
    editor->resize(1280, 720);
    editor->show();
    view = waitUntilShown(editor, loaded);
  } else {
    editorBuilt = false;
    DriveProvider drive;
    drive.setBackend(StorageBackend::device);
    if (!grid.load(readThroughDrive(drive, path))) return 2;
    model = std::make_unique<StoreModel>(&grid);
    auto* table = new QTableView;
    table->setModel(model.get());
    table->verticalHeader()->setDefaultSectionSize(60);
    table->horizontalHeader()->setDefaultSectionSize(180);
    table->resize(1280, 720);
    table->show();
    owner.reset(table);
    view = table;
  }
  QCoreApplication::processEvents();
  QScrollBar* bar = view->verticalScrollBar();
  std::vector<double> times;
  const int step = std::max(1, bar->pageStep());
  for (int i = 0; i < frames; ++i) {
    int next = bar->value() + step;
    if (next > bar->maximum()) next = bar->minimum() + (next - bar->maximum()) % step;
    bar->setValue(next);
    QElapsedTimer clock;
    clock.start();
    view->viewport()->repaint();
    times.push_back(ms(clock));
    QCoreApplication::processEvents();
  }
  std::sort(times.begin(), times.end());
  const double worst = times.back();
  const double p99 = times[std::min(times.size() - 1, size_t(0.99 * double(times.size())))];
  const double median = times[times.size() / 2];
  std::printf("scroll %s: %zu frames, median %.2f ms, p99 %.2f ms, worst %.2f ms\n",
              editorBuilt ? "the editor's grid" : "a table over the store (editor: not built)",
              times.size(), median, p99, worst);
  printJson({{"editor", editorBuilt ? QStringLiteral("true") : QStringLiteral("false")},
             {"frames", QString::number(times.size())},
             {"median_ms", number(median)},
             {"p99_ms", number(p99)},
             {"worst_ms", number(worst)}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: spreadsheet_bench open-core|open-editor|save|scroll <csv> ...\n");
    return 2;
  }
  test::isolateUserFiles();
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString path = QString::fromLocal8Bit(argv[2]);
  if (mode == QLatin1String("open-core")) return openCore(path);
  if (mode == QLatin1String("open-editor")) return openEditorMeasure(path);
  if (mode == QLatin1String("save") && argc > 3) return save(path, QString::fromLocal8Bit(argv[3]));
  if (mode == QLatin1String("scroll")) return scroll(path, argc > 3 ? std::atoi(argv[3]) : 400);
  std::fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}
