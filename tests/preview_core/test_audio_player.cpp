// The audio player on the FFmpeg media backend: a tone written by the test,
// the demo's AAC-LC voice note, small mp3 and aac fixtures, and files that
// are not audio. This machine may have no sound device; the player must
// behave the same either way.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <memory>

#include "services/media/audio_player.h"
#include "support/test_support.h"
#include "utils/exception.h"

using namespace vexo;

namespace {

// A mono 16-bit PCM WAV file holding a sine tone.
QString writeTone(const QString& path, int milliseconds, int rate = 8000) {
  const qint32 samples = qint32(qint64(rate) * milliseconds / 1000);
  QByteArray data(samples * 2, Qt::Uninitialized);
  for (qint32 i = 0; i < samples; ++i)
    qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)),
                            data.data() + 2 * i);
  QByteArray wav;
  auto u32 = [&wav](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    wav.append(b, 4);
  };
  auto u16 = [&wav](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    wav.append(b, 2);
  };
  wav += "RIFF";
  u32(quint32(36 + data.size()));
  wav += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(quint32(rate));
  u32(quint32(rate * 2));
  u16(2);
  u16(16);
  wav += "data";
  u32(quint32(data.size()));
  wav += data;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(wav);
  return path;
}

QString failureOf(QCoro::Task<void>&& task) {
  try {
    test::await(std::move(task));
  } catch (const Exception& e) {
    return e.message();
  }
  return QString();
}

QString sourceFile(const QString& relative) {
  return qEnvironmentVariable("VEXO_SOURCE_DIR") + QLatin1Char('/') + relative;
}

qint64 lastValue(const QSignalSpy& spy) {
  return spy.isEmpty() ? -1 : spy.last().at(0).toLongLong();
}

}  // namespace

class AudioPlayerTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

 private slots:
  void initTestCase() { QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg")); }

  // The files the preview plays: their durations are known once loaded,
  // and told through durationChanged.
  void loadsEveryKindWithItsDuration_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("wav tone") << writeTone(dir.filePath(QStringLiteral("tone.wav")), 3000)
                              << qint64(3000);
    QTest::newRow("m4a voice note (AAC-LC)")
        << sourceFile(QStringLiteral("tools/demo_samples/visit_note.m4a")) << qint64(6000);
    QTest::newRow("mp3") << sourceFile(QStringLiteral("tests/preview_core/fixtures/tone.mp3"))
                         << qint64(1000);
    QTest::newRow("aac") << sourceFile(QStringLiteral("tests/preview_core/fixtures/tone.aac"))
                         << qint64(1000);
  }
  void loadsEveryKindWithItsDuration() {
    QFETCH(QString, path);
    QFETCH(qint64, duration);
    AudioPlayer player;
    QSignalSpy durations(&player, &AudioPlayer::durationChanged);
    test::await(player.load(path));
    // Encoders pad a little; bitrate estimates (raw aac) are rougher.
    QVERIFY2(std::abs(player.duration() - duration) <= 150,
             qPrintable(QString::number(player.duration())));
    QTRY_VERIFY(!durations.isEmpty());
    for (const auto& told : durations) QVERIFY(told.at(0).toLongLong() > 0);
    QCOMPARE(lastValue(durations), player.duration());
    QCOMPARE(player.position(), qint64(0));
    QVERIFY(!player.isPlaying());
  }

  // Playing moves the position forward, told again and again; pause holds
  // it; seek moves it; playback stops by itself at the end.
  void playPauseSeekAndEnd() {
    const QString tone = writeTone(dir.filePath(QStringLiteral("play.wav")), 1500);
    AudioPlayer player;
    test::await(player.load(tone));
    QSignalSpy positions(&player, &AudioPlayer::positionChanged);
    QSignalSpy playing(&player, &AudioPlayer::playingChanged);

    player.play();
    QVERIFY(player.isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(lastValue(positions) >= 300, 20000);
    QCOMPARE(playing.first().at(0).toBool(), true);
    qint64 previous = -1;
    for (const auto& told : positions) {
      QVERIFY(told.at(0).toLongLong() >= previous);
      previous = told.at(0).toLongLong();
    }

    player.pause();
    QTRY_VERIFY(!player.isPlaying());
    QCOMPARE(playing.last().at(0).toBool(), false);
    const qint64 held = player.position();
    QVERIFY(held >= 300);

    player.seek(200);
    QTRY_VERIFY(std::abs(player.position() - 200) <= 50);
    QTRY_VERIFY(std::abs(lastValue(positions) - 200) <= 50);
    // Past the end is the end; before the start the start.
    player.seek(999999);
    QTRY_VERIFY(std::abs(player.position() - 1500) <= 50);
    player.seek(-5);
    QTRY_VERIFY(player.position() <= 50);

    // To the end: the player stops there by itself.
    player.seek(1200);
    positions.clear();
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 20000);
    QCOMPARE(playing.last().at(0).toBool(), false);
    QVERIFY(lastValue(positions) >= 1400);
    // And plays again from the start.
    positions.clear();
    player.play();
    QVERIFY(player.isPlaying());
    QTRY_VERIFY(!positions.isEmpty());
    QVERIFY(positions.first().at(0).toLongLong() < 500);
  }

  void filesThatAreNotAudioFail_data() {
    QTest::addColumn<QString>("content");  // "text", "noise", "image", "missing"
    QTest::addColumn<QString>("reason");
    QTest::newRow("text") << QStringLiteral("text") << QStringLiteral("Could not open file");
    QTest::newRow("random bytes named .m4a")
        << QStringLiteral("noise") << QStringLiteral("Could not open file");
    QTest::newRow("a picture named .m4a")
        << QStringLiteral("image") << QStringLiteral("The file holds no audio");
    QTest::newRow("no such file") << QStringLiteral("missing")
                                  << QStringLiteral("Could not open file");
  }
  void filesThatAreNotAudioFail() {
    QFETCH(QString, content);
    QFETCH(QString, reason);
    QString path = dir.filePath(content + QStringLiteral(".m4a"));
    if (content == QLatin1String("text") || content == QLatin1String("noise")) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      if (content == QLatin1String("text")) {
        file.write("Not audio at all.\n");
      } else {
        for (int i = 0; i < 5000; ++i) file.putChar(char((i * 7919 + 13) % 251));
      }
    } else if (content == QLatin1String("image")) {
      path = dir.filePath(QStringLiteral("picture.m4a"));
      QVERIFY(QFile::copy(sourceFile(QStringLiteral("tools/demo_samples/chest_xray_preview.png")),
                          path));
    }
    AudioPlayer player;
    QCOMPARE(failureOf(player.load(path)), reason);
    QCOMPARE(player.duration(), qint64(0));
    // Nothing to play.
    player.play();
    QVERIFY(!player.isPlaying());
  }

  // Every load ends: a second load ends the first, the same file loads
  // again, and a player destroyed while a load waits ends it too.
  void everyLoadEnds() {
    const QString tone = writeTone(dir.filePath(QStringLiteral("a.wav")), 1000);
    const QString other = writeTone(dir.filePath(QStringLiteral("b.wav")), 2000);
    AudioPlayer player;
    QCoro::Task<void> first = player.load(tone);
    QCoro::Task<void> second = player.load(other);
    QCOMPARE(failureOf(std::move(first)), QStringLiteral("Loading was replaced by another file"));
    test::await(std::move(second));
    QVERIFY(std::abs(player.duration() - 2000) <= 50);

    // The same file again (a retry) loads again.
    test::await(player.load(other));
    QVERIFY(std::abs(player.duration() - 2000) <= 50);
    QFile::remove(other);
    QCOMPARE(failureOf(player.load(other)), QStringLiteral("Could not open file"));
    writeTone(other, 1000);
    test::await(player.load(other));
    QVERIFY(std::abs(player.duration() - 1000) <= 50);

    auto doomed = std::make_unique<AudioPlayer>();
    QCoro::Task<void> waiting = doomed->load(tone);
    doomed.reset();
    QCOMPARE(failureOf(std::move(waiting)), QStringLiteral("The audio player was closed"));
  }

  // Destroying a playing player stops it; nothing is told afterwards.
  void destroyedWhilePlaying() {
    const QString tone = writeTone(dir.filePath(QStringLiteral("c.wav")), 3000);
    auto player = std::make_unique<AudioPlayer>();
    test::await(player->load(tone));
    QSignalSpy positions(player.get(), &AudioPlayer::positionChanged);
    player->play();
    QTRY_VERIFY(!positions.isEmpty());
    player.reset();
  }
};

QTEST_MAIN(AudioPlayerTest)
#include "test_audio_player.moc"
