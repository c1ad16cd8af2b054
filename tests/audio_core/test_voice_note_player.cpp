// The audio player with a sound device (a private sound server whose
// speaker is a null sink), on a raw AAC voice note whose length the media
// back end can only estimate, and estimates short: the length told is never
// less than the position, and is the real length once playback ends.
#include <QAudioDevice>
#include <QDir>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "services/media/audio_player.h"
#include "services/media/media_backend.h"
#include "support/test_support.h"

using namespace vexo;

class VoiceNotePlayerTest : public QObject {
  Q_OBJECT

  QTemporaryDir pulseDir_;
  QProcess pulse_;

 private slots:
  void initTestCase() {
    const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (server.isEmpty()) QSKIP("No sound server program on this machine");
    // A sound server of the test's own: nothing of the machine's is used.
    const QString socket = pulseDir_.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
      env.insert(QString::fromLatin1(name), pulseDir_.path());
    pulse_.setProcessEnvironment(env);
    pulse_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pulse_.setStandardOutputFile(QProcess::nullDevice());
    pulse_.start(server, {QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                          QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                          QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=0"),
                          QStringLiteral("--load=module-null-sink sink_name=speaker"),
                          QStringLiteral("--load=module-native-protocol-unix socket=") + socket +
                              QStringLiteral(" auth-anonymous=1")});
    QVERIFY(pulse_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 20000);
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    QVERIFY(media_backend::ensureChosen());
    if (QMediaDevices::defaultAudioOutput().isNull())
      QSKIP("The media back end finds no sound device on the test's server");
  }
  void cleanupTestCase() {
    if (pulse_.state() == QProcess::NotRunning) return;
    pulse_.terminate();
    if (!pulse_.waitForFinished(10000)) pulse_.kill();
  }

  // Raw AAC notes of 4 s whose estimated length is far too short or far too
  // long: while playing, the length told is never less than the position;
  // once playback has ended it is where playback ended.
  void lengthIsWherePlaybackEnds_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("estimateAtMost");
    QTest::addColumn<qint64>("estimateAtLeast");
    QTest::newRow("estimated short") << "loud_then_quiet.aac" << qint64(2500) << qint64(1);
    QTest::newRow("estimated long") << "quiet_then_loud.aac" << qint64(1000000) << qint64(20000);
  }
  void lengthIsWherePlaybackEnds() {
    QFETCH(QString, file);
    QFETCH(qint64, estimateAtMost);
    QFETCH(qint64, estimateAtLeast);
    const QString path = qEnvironmentVariable("VEXO_SOURCE_DIR") +
                         QStringLiteral("/tests/audio_core/fixtures/") + file;
    AudioPlayer player;
    test::await(player.load(path));
    const qint64 estimate = player.duration();
    QVERIFY2(estimate >= estimateAtLeast && estimate <= estimateAtMost,
             qPrintable(QString::number(estimate)));

    // What a screen that listens sees: never a position past the length.
    qint64 told = estimate;
    qint64 furthest = 0;
    QStringList beyond;
    connect(&player, &AudioPlayer::durationChanged, this, [&](qint64 ms) { told = ms; });
    connect(&player, &AudioPlayer::positionChanged, this, [&](qint64 at) {
      furthest = std::max(furthest, at);
      if (at > told) beyond << QStringLiteral("%1 > %2").arg(at).arg(told);
    });
    QSignalSpy playing(&player, &AudioPlayer::playingChanged);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(!playing.isEmpty() && playing.last().at(0).toBool(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 30000);
    QVERIFY2(beyond.isEmpty(), qPrintable(beyond.join(QStringLiteral(", "))));
    // It played the whole four seconds, and the length is now where it
    // ended (its last position comes a tick short of the end at most).
    QVERIFY2(furthest >= 3700 && furthest <= 4300, qPrintable(QString::number(furthest)));
    QCOMPARE(player.duration(), furthest);
    QCOMPARE(told, furthest);
    // A seek goes no further than that.
    player.seek(60000);
    QTRY_VERIFY(player.position() <= furthest);
  }
};

QTEST_MAIN(VoiceNotePlayerTest)
#include "test_voice_note_player.moc"
