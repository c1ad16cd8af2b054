// The media libraries and the start: nothing of Qt Multimedia is mapped until
// the audio player's first load brings its module (loaded on a worker), and
// the media back end is chosen only when the player or the recorder is first
// used. A process of its own that links no Qt Multimedia itself.
#include <QTest>
#include <cstdlib>
#include <memory>

#include "services/media/audio_player.h"
#include "services/platform/audio_recorder_client.h"
#include "support/test_support.h"
#include "utils/exception.h"

using namespace vexo;

namespace {

QString sourceFile(const QString& relative) {
  return qEnvironmentVariable("VEXO_SOURCE_DIR") + QLatin1Char('/') + relative;
}

QString failureOf(QCoro::Task<void>&& task) {
  try {
    test::await(std::move(task));
  } catch (const Exception& e) {
    return e.message();
  }
  return QString();
}

}  // namespace

class MediaStartTest : public QObject {
  Q_OBJECT

 private slots:
  // As a start without a back end named.
  void initTestCase() { qunsetenv("QT_MEDIA_BACKEND"); }

  // Runs first: nothing has chosen yet. The recorder's plug-in finds the
  // choice made when its first call arrives.
  void recorderChoosesTheBackendBeforeItsFirstCall() {
    QVERIFY(qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"));
    QByteArray seen;
    test::fakeChannel(QStringLiteral("vexo/audio_recorder"),
                      [&seen](const QString&, const QCborValue&) -> QCborValue {
                        seen = qgetenv("QT_MEDIA_BACKEND");
                        return true;
                      });
    PluginAudioRecorder recorder;
    QVERIFY(test::await(recorder.hasPermission()));
    QCOMPARE(seen, QByteArray("ffmpeg"));
    test::removeFakeChannel(QStringLiteral("vexo/audio_recorder"));
  }

  // Making players maps nothing; the first load maps the module with Qt
  // Multimedia and the sound server's client. Loads that begin while it
  // loads end as any load does: one replaced by the next, one whose player
  // goes; the last one plays.
  void playerMapsQtMultimediaAtItsFirstLoad() {
    QVERIFY(!test::isMapped(QStringLiteral("libQt6Multimedia.so")));
    auto player = std::make_unique<AudioPlayer>();
    auto doomed = std::make_unique<AudioPlayer>();
    QVERIFY(!test::isMapped(QStringLiteral("libQt6Multimedia.so")));
    QVERIFY(!test::isMapped(QStringLiteral("libpulse")));

    const QString tone = sourceFile(QStringLiteral("tests/preview_core/fixtures/tone.mp3"));
    const QString note = sourceFile(QStringLiteral("tools/demo_samples/visit_note.m4a"));
    QCoro::Task<void> replaced = player->load(tone);
    QCoro::Task<void> closed = doomed->load(tone);
    QCoro::Task<void> last = player->load(note);
    doomed.reset();
    QCOMPARE(failureOf(std::move(closed)), QStringLiteral("The audio player was closed"));
    QCOMPARE(failureOf(std::move(replaced)),
             QStringLiteral("Loading was replaced by another file"));
    QCOMPARE(failureOf(std::move(last)), QString());
    QVERIFY2(std::abs(player->duration() - 6000) <= 150,
             qPrintable(QString::number(player->duration())));
    QVERIFY(test::isMapped(QStringLiteral("audio_playback.so")));
    QVERIFY(test::isMapped(QStringLiteral("libQt6Multimedia.so")));
  }
};

QTEST_MAIN(MediaStartTest)
#include "test_media_start.moc"
