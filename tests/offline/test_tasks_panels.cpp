// The tasks panel and the offline files page's own task panel, following a
// real task store.
#include <ui_engine/ui_app.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <condition_variable>
#include <mutex>

#include "controller/background_task_manager.h"
#include "view/home/tasks/files_tasks_panel.h"
#include "view/home/tasks/tasks_panel_dialog.h"

using namespace vexo;

namespace {

void writeFile(const QString& path, qint64 size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QVERIFY(f.resize(size));
}

// Holds every copy before its chunk number `at` until opened.
class Hold {
 public:
  explicit Hold(int at) : at_(at) {}
  BackgroundTaskManager::ChunkGate gate() {
    return [this](const QString& source) {
      std::unique_lock lock(m_);
      if (++calls_[source] < at_) return;
      cv_.wait(lock, [this] { return open_; });
    };
  }
  void release() {
    {
      std::lock_guard lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  ~Hold() { release(); }

 private:
  int at_;
  std::mutex m_;
  std::condition_variable cv_;
  std::map<QString, int> calls_;
  bool open_ = false;
};

}  // namespace

class TasksPanelsTest : public QObject {
  Q_OBJECT

 private slots:
  void emptyPanel() {
    BackgroundTaskManager m;
    TasksPanelDialog panel(m);
    QVERIFY(!panel.summaryShown());
    QVERIFY(panel.emptyShown());
    QCOMPARE(panel.totalText(), QStringLiteral("0 total tasks"));
    QVERIFY(!panel.clearShown());
    QCOMPARE(panel.sizeHint().width(), 520);
    QVERIFY(panel.sizeHint().height() <= 550);

    FilesTasksPanel own(m);
    QVERIFY(own.emptyShown());
    QCOMPARE(own.sizeHint().width(), 500);
  }

  // Tasks waiting for their first chunk: 0 % and all of them active.
  void waitingTasks() {
    QTemporaryDir dir;
    for (const char* n : {"a", "b", "c", "d"}) writeFile(dir.filePath(n), 10);
    Hold hold(1);
    BackgroundTaskManager m;
    m.setChunkGate(hold.gate());
    TasksPanelDialog panel(m);
    FilesTasksPanel own(m);
    m.addUploadTasks(dir.filePath("out"),
                     {dir.filePath("a"), dir.filePath("b"), dir.filePath("c"), dir.filePath("d")});
    QVERIFY(panel.summaryShown());
    QCOMPARE(panel.summaryText(), QStringLiteral("0% complete"));
    QCOMPARE(panel.badgeCounts(), QList<int>({4, 0, 0}));
    QCOMPARE(panel.totalText(), QStringLiteral("4 total tasks"));
    QVERIFY(!panel.clearShown());
    QCOMPARE(panel.rows().size(), 4);
    QCOMPARE(panel.rows()[0]->task()->name, QStringLiteral("d"));
    QCOMPARE(panel.rows()[0]->statusText(), QStringLiteral("Transferring..."));
    QCOMPARE(panel.rows()[3]->statusText(), QStringLiteral("Waiting..."));
    QCOMPARE(panel.rows()[3]->percentText(), QString());

    const auto rows = own.rowViews();
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].statusGlyph, QStringLiteral("sync"));
    QCOMPARE(rows[0].caption, QStringLiteral("0%"));
    QCOMPARE(rows[3].statusGlyph, QStringLiteral("clock"));
    QCOMPARE(rows[3].color.name(), QStringLiteral("#9ca3af"));
    hold.release();
    QTRY_COMPARE(m.activeCount(), 0);
  }

  // A 10 MiB file halfway: 50 % and 5.0 MB / 10.0 MB.
  void halfwayFile() {
    QTemporaryDir dir;
    writeFile(dir.filePath("scan.tif"), 10485760);
    Hold hold(6);  // five chunks of 1 MiB written, then held
    BackgroundTaskManager m;
    m.setChunkSize(1048576);
    m.setChunkGate(hold.gate());
    TasksPanelDialog panel(m);
    FilesTasksPanel own(m);
    m.addDownloadTasks(dir.filePath("out"), {dir.filePath("scan.tif")});
    QTRY_COMPARE(panel.rows().value(0)->percentText(), QStringLiteral("50%"));
    QCOMPARE(panel.rows()[0]->bytesText(), QStringLiteral("5.0 MB / 10.0 MB"));
    QCOMPARE(panel.summaryText(), QStringLiteral("50% complete"));
    QCOMPARE(panel.totalText(), QStringLiteral("1 total task"));
    QCOMPARE(own.rowViews()[0].caption, QStringLiteral("50%"));
    hold.release();
    // All bytes are across before the file is committed to the disk: the task
    // is complete only when its row says so.
    QTRY_COMPARE(panel.rows()[0]->statusText(), QStringLiteral("Completed"));
    QCOMPARE(panel.summaryText(), QStringLiteral("100% complete"));
    QCOMPARE(panel.rows()[0]->percentText(), QString());
  }

  // Finished tasks, one failed: not "100% complete"; "Clear Completed" empties the list; a failed
  // folder task shows its error and a retry, never bytes.
  void finishedAndFailed() {
    QTemporaryDir dir;
    writeFile(dir.filePath("ok.txt"), 5);
    writeFile(dir.filePath("album/p.jpg"), 5);
    writeFile(dir.filePath("out/album"), 1);  // a file where the folder would go
    BackgroundTaskManager m;
    TasksPanelDialog panel(m);
    FilesTasksPanel own(m);
    m.addDownloadTasks(dir.filePath("out"), {dir.filePath("ok.txt"), dir.filePath("album")});
    QTRY_COMPARE(m.activeCount(), 0);
    // One of two failed: not all complete.
    QCOMPARE(panel.summaryText(), QStringLiteral("50% complete"));
    QCOMPARE(panel.badgeCounts(), QList<int>({0, 1, 1}));
    QVERIFY(panel.clearShown());
    TaskItemWidget* failed = panel.rows()[0];
    QCOMPARE(failed->task()->name, QStringLiteral("album"));
    QCOMPARE(failed->statusText(), QStringLiteral("Failed"));
    QVERIFY(failed->retryShown());
    QVERIFY(failed->errorText().startsWith(QStringLiteral("Exception: ")));
    QCOMPARE(failed->bytesText(), QString());
    QVERIFY(!panel.rows()[1]->retryShown());

    const auto rows = own.rowViews();
    QCOMPARE(rows[0].caption, QStringLiteral("Failed"));
    QVERIFY(rows[0].retry);
    QCOMPARE(rows[0].color.name(), QStringLiteral("#ef4444"));
    QCOMPARE(rows[1].caption, QStringLiteral("100%"));
    QCOMPARE(rows[1].statusGlyph, QStringLiteral("check"));

    // Retry from the row: the folder is free now, so the copy goes through.
    QFile::remove(dir.filePath("out/album"));
    failed->findChild<QToolButton*>(QStringLiteral("taskRetry"))->click();
    QTRY_COMPARE(m.completedTasks().size(), 2);
    QCOMPARE(panel.rows()[0]->statusText(), QStringLiteral("Completed"));

    own.clearButton()->click();
    QVERIFY(own.emptyShown());
    QVERIFY(!panel.summaryShown());
    QVERIFY(panel.emptyShown());
    QVERIFY(!panel.clearShown());
    QCOMPARE(panel.totalText(), QStringLiteral("0 total tasks"));
  }

  void panelCloses() {
    BackgroundTaskManager m;
    ui::Navigator nav;
    nav.resize(1000, 700);
    nav.show();
    nav.push(new QWidget);
    TasksPanelDialog::show(&nav, m);
    auto* panel = nav.findChild<TasksPanelDialog*>();
    QVERIFY(panel);
    panel->closeButton()->click();
    QTRY_VERIFY(!nav.findChild<TasksPanelDialog*>());
    FilesTasksPanel::show(&nav, m);
    QVERIFY(nav.findChild<FilesTasksPanel*>());
    QVERIFY(nav.pop());  // the Escape key or a click outside
    QTRY_VERIFY(!nav.findChild<FilesTasksPanel*>());
  }
};

QTEST_MAIN(TasksPanelsTest)
#include "test_tasks_panels.moc"
