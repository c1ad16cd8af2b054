// What a doctor sees of voice notes outside the recorder: the notices of
// notes kept on this computer and sent later, and the playback time of a
// recording whose length the player only estimated.
#include <ui_engine/ui_app.h>

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "controller/audio_processing_manager.h"
#include "controls/floating_notice.h"
#include "controls/look/messages.h"
#include "support/test_notices.h"
#include "support/test_support.h"
#include "utils/app_stores.h"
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
