// What a doctor sees of voice notes outside the recorder: the notices of
// notes kept on this computer and sent later (a notice goes when it is no
// longer true), the playback time of a recording whose length the player
// only estimated, and what the preview says of a transcript and summary
// that are not there.
#include <ui_engine/ui_app.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <condition_variable>
#include <mutex>

#include "controller/audio_processing_manager.h"
#include "controller/drive_provider.h"
#include "controls/floating_notice.h"
#include "controls/look/messages.h"
#include "support/test_notices.h"
#include "support/test_support.h"
#include "utils/app_stores.h"
#include "utils/on_worker.h"
#include "view/audio/voice_note_notices.h"
#include "view/preview/audio_insight_view.h"

using namespace vexo;
using Notice = AudioProcessingManager::Notice;

class VoiceNoteViewsTest : public QObject {
  Q_OBJECT

  ui::Navigator* nav_ = nullptr;

  QWidget* bar() const { return nav_->findChild<QWidget*>(QStringLiteral("SnackBar")); }
  FloatingNotice* notice() const { return dynamic_cast<FloatingNotice*>(bar()); }

 private slots:
  void initTestCase() { test::isolateUserFiles(); }

  void init() {
    AppStores::instance().provide<AudioProcessingManager>(
        [] { return new AudioProcessingManager; });
    nav_ = new ui::Navigator;
    nav_->resize(1000, 700);
    auto* view = new QWidget;
    nav_->push(view);
    nav_->show();
    voice_note_notices::follow(view);
  }
  void cleanup() {
    delete nav_;
    AppStores::instance().reset();
  }

  // A kept note is told on a red bar that stays until the doctor closes it;
  // the note sent later is told on a green one that goes by itself.
  void keptStaysUntilDismissedSentGoesByItself() {
    AudioProcessingManager& store = AppStores::instance().get<AudioProcessingManager>();
    const QString kept = QStringLiteral("The voice note for \"Ann\" could not be sent.");
    emit store.notice(Notice::kept, kept);
    QTRY_VERIFY(bar() && bar()->isVisible());
    QCOMPARE(test::snackText(*nav_), kept);
    QCOMPARE(bar()->property("snackKind").toString(), QStringLiteral("failure"));
    // Nothing takes it away by itself.
    QVERIFY(!notice()->closesByItself());
    // It stays in sight when the window changes its size.
    nav_->resize(1400, 900);
    QTRY_VERIFY(bar()->isAncestorOf(nav_->childAt(bar()->geometry().center())));
    QCOMPARE(bar()->geometry().bottom(), nav_->height() - 1 - 24);
    // What comes meanwhile waits behind it.
    emit store.notice(Notice::sent, QStringLiteral("The voice note for \"Ann\" has been sent."));
    QCOMPARE(test::snackText(*nav_), kept);

    auto* close = bar()->findChild<QToolButton*>(QStringLiteral("snackClose"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_COMPARE(test::snackText(*nav_),
                 QStringLiteral("The voice note for \"Ann\" has been sent."));
    QCOMPARE(bar()->property("snackKind").toString(), QStringLiteral("success"));
    QVERIFY(!bar()->findChild<QToolButton*>(QStringLiteral("snackClose")));
    QVERIFY(notice()->closesByItself());
    QCOMPARE(notice()->durationMs(), voice_note_notices::kSentMs);
  }

  // A notice that is no longer true goes: the red "kept" of a note gives
  // its place at once to the green "has been sent" of the same note, and a
  // notice withdrawn goes whether shown or waiting. Notices of other notes
  // wait their turn as before.
  void noticeGoesWhenNoLongerTrue() {
    AudioProcessingManager& store = AppStores::instance().get<AudioProcessingManager>();
    const QString key = QStringLiteral("voice-note:/notes/12/a.m4a");
    const QString kept = QStringLiteral("The voice note for \"Ann\" could not be sent.");
    const QString sent = QStringLiteral(
        "The voice note for \"Ann\" that was kept on this "
        "computer has been sent.");
    emit store.notice(Notice::kept, kept, key);
    emit store.notice(Notice::kept, QStringLiteral("The voice note for \"Bob\" could not be sent."),
                      QStringLiteral("voice-note:/notes/12/b.m4a"));
    QTRY_COMPARE(test::snackText(*nav_), kept);
    emit store.notice(Notice::sent, sent, key);
    QTRY_COMPARE(test::snackText(*nav_), sent);
    QCOMPARE(bar()->property("snackKind").toString(), QStringLiteral("success"));
    // The other note's notice still waits; withdrawn while waiting, it never
    // shows.
    emit store.noticeWithdrawn(QStringLiteral("voice-note:/notes/12/b.m4a"));
    notice()->dismiss();
    QTRY_VERIFY(!bar());
    // Withdrawn while shown, it goes.
    emit store.notice(Notice::kept,
                      QStringLiteral("1 voice note for your desktop sync folder is "
                                     "kept on this computer."),
                      QStringLiteral("voice-notes:waiting"));
    QTRY_VERIFY(bar() && bar()->isVisible());
    emit store.noticeWithdrawn(QStringLiteral("voice-notes:waiting"));
    QTRY_VERIFY(!bar());
  }

  // What stands where a note is missing: "being generated" only while a job
  // of this session makes it; an uploaded recording (no job) has none, and
  // a note file holding only white space is told as empty.
  void missingNotesSayWhatHolds_data() {
    QTest::addColumn<bool>("jobRuns");
    QTest::addColumn<QString>("transcript");  // "<none>": no transcript file
    QTest::addColumn<QString>("summaryShown");
    QTest::addColumn<QString>("transcriptShown");
    QTest::newRow("an uploaded recording") << false << "<none>"
                                           << "No summary for this recording."
                                           << "No transcript for this recording.";
    QTest::newRow("a transcript of white space") << false << " \n\t "
                                                 << "No summary for this recording."
                                                 << "The transcript of this recording is empty.";
    QTest::newRow("a job makes them") << true << "<none>"
                                      << "Summary is still being generated by AI."
                                      << "Transcript is still being generated.";
  }
  void missingNotesSayWhatHolds() {
    QFETCH(bool, jobRuns);
    QFETCH(QString, transcript);
    QFETCH(QString, summaryShown);
    QFETCH(QString, transcriptShown);
    QTemporaryDir dir;
    DriveProvider drive;
    // The job stays at its first step (its note file's write) while the
    // view is made.
    struct Held {
      std::mutex mutex;
      std::condition_variable opened;
      bool open = false;
    };
    auto held = std::make_shared<Held>();
    if (jobRuns) {
      setWorkerHook([held] {
        std::unique_lock lock(held->mutex);
        held->opened.wait_for(lock, std::chrono::seconds(30), [&] { return held->open; });
      });
      QFile recording(dir.filePath(QStringLiteral("n.m4a")));
      QVERIFY(recording.open(QIODevice::WriteOnly));
      recording.write("AAC bytes");
      recording.close();
      AppStores::instance().get<AudioProcessingManager>().startProcessing(
          QStringLiteral("n.m4a"), recording.fileName(), drive, QStringLiteral("12/Ann"));
    }
    AudioInsightView::Notes notes{
        QStringLiteral("12/Ann/n.m4a"), QStringLiteral("n.m4a"), {}, {}, {}, {}};
    if (transcript != QLatin1String("<none>")) {
      notes.transcriptText = transcript;
      notes.transcriptPath = QStringLiteral("12/Ann/n.m4a.transcript.txt");
    }
    AudioInsightView view(notes);
    if (jobRuns) {
      // The session ends: the job stops quietly once its write is let go.
      AppStores::instance().get<AudioProcessingManager>().endSession();
      {
        std::lock_guard lock(held->mutex);
        held->open = true;
      }
      held->opened.notify_all();
      setWorkerHook({});
    }
    const auto shown = [&view](const char* name) {
      auto* label = view.findChild<QLabel*>(QString::fromLatin1(name));
      return label ? label->text() : QStringLiteral("<none>");
    };
    QCOMPARE(shown("summaryPlaceholder"), summaryShown);
    QCOMPARE(shown("transcriptPlaceholder"), transcriptShown);
    QCOMPARE(view.findChildren<QPushButton*>(QStringLiteral("Download Transcript")).size(),
             transcript == QLatin1String("<none>") ? 0 : 1);
  }

  // The length shown is never less than the position: an estimate that the
  // playback runs past shows the position as the length (the slider stands
  // at the end of the length it has), a length not passed stands as it is.
  void lengthNeverShortOfThePosition_data() {
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("sliderMaximum");
    QTest::newRow("played past the estimate")
        << qint64(5900) << qint64(6100) << "00:06 / 00:06" << 5900;
    QTest::newRow("within the length") << qint64(6000) << qint64(2500) << "00:02 / 00:06" << 6000;
    QTest::newRow("at the end") << qint64(6000) << qint64(6000) << "00:06 / 00:06" << 6000;
    QTest::newRow("length unknown") << qint64(0) << qint64(3200) << "00:03 / 00:03" << 1;
    QTest::newRow("past the hour")
        << qint64(3599000) << qint64(3601000) << "1:00:01 / 1:00:01" << 3599000;
  }
  void lengthNeverShortOfThePosition() {
    QFETCH(qint64, duration);
    QFETCH(qint64, position);
    QFETCH(QString, shown);
    QFETCH(int, sliderMaximum);
    AudioInsightView view({QStringLiteral("/tmp/n.aac"), QStringLiteral("n.aac"), {}, {}, {}, {}});
    view.showPlayback({true, true, duration, position});
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("playbackTime"))->text(), shown);
    QCOMPARE(view.slider()->maximum(), sliderMaximum);
    QCOMPARE(view.slider()->value(),
             sliderMaximum == 1 ? 0 : int(std::min<qint64>(position, sliderMaximum)));
  }
};

QTEST_MAIN(VoiceNoteViewsTest)
#include "test_voice_note_views.moc"
