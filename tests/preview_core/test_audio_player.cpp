// The audio player on the FFmpeg media backend: a tone written by the test,
// the demo's AAC-LC voice note, small mp3 and aac fixtures, and files that
// are not audio. This machine may have no sound device; the player must
// behave the same either way.
#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <memory>

#include "services/media/audio_player.h"
#include "services/media/media_backend.h"
#include "services/media/media_duration.h"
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

const auto failureOf = test::failureMessage;

qint64 lastValue(const QSignalSpy& spy) {
  return spy.isEmpty() ? -1 : spy.last().at(0).toLongLong();
}

}  // namespace

class AudioPlayerTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

 private slots:
  void initTestCase() {
    QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
    QCOMPARE(media_backend::ensureChosen().value_or(QString()), QStringLiteral("ffmpeg"));
  }

  // The files the preview plays: their durations are known once loaded,
  // and told through durationChanged.
  void loadsEveryKindWithItsDuration_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("wav tone") << writeTone(dir.filePath(QStringLiteral("tone.wav")), 3000)
                              << qint64(3000);
    QTest::newRow("m4a voice note (AAC-LC)")
        << test::sourceFile(QStringLiteral("tools/demo_samples/visit_note.m4a")) << qint64(6000);
    QTest::newRow("mp3") << test::sourceFile(QStringLiteral("tests/preview_core/fixtures/tone.mp3"))
                         << qint64(1000);
    QTest::newRow("aac") << test::sourceFile(QStringLiteral("tests/preview_core/fixtures/tone.aac"))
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
      QVERIFY(QFile::copy(
          test::sourceFile(QStringLiteral("tools/demo_samples/chest_xray_preview.png")), path));
    }
    AudioPlayer player;
    QCOMPARE(failureOf(player.load(path)), reason);
    QCOMPARE(player.duration(), qint64(0));
    // Nothing to play, and nothing of the media back end stays behind the
    // failure.
    player.play();
    QVERIFY(!player.isPlaying());
    QTRY_VERIFY(player.findChildren<QMediaPlayer*>().isEmpty());
    QVERIFY(player.findChildren<QAudioOutput*>().isEmpty());
    // A file that plays loads on the same player afterwards.
    test::await(player.load(writeTone(dir.filePath(QStringLiteral("after.wav")), 1000)));
    QVERIFY(std::abs(player.duration() - 1000) <= 50);
    QCOMPARE(player.findChildren<QMediaPlayer*>().size(), 1);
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

  // The back end is one whose plug-in is installed: the one asked for when
  // it is there, else FFmpeg, else the system's own; none when nothing is.
  void backendIsOneThatIsInstalled_data() {
    QTest::addColumn<QStringList>("plugins");  // Qt's plug-ins copied into the folder
    QTest::addColumn<QStringList>("others");   // other files in the folder
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("chosen");  // "" for none
    const QStringList both = {"libffmpegmediaplugin.so", "libgstreamermediaplugin.so"};
    QTest::newRow("both, none asked for") << both << QStringList() << ""
                                          << "ffmpeg";
    QTest::newRow("both, GStreamer asked for") << both << QStringList() << "gstreamer"
                                               << "gstreamer";
    QTest::newRow("FFmpeg asked for but missing")
        << QStringList{"libgstreamermediaplugin.so"} << QStringList() << "ffmpeg"
        << "gstreamer";
    QTest::newRow("nothing installed") << QStringList() << QStringList() << "ffmpeg"
                                       << "";
    QTest::newRow("named like a plug-in but empty")
        << QStringList() << QStringList{"libffmpegmediaplugin.so", "readme.txt"} << ""
        << "";
  }
  void backendIsOneThatIsInstalled() {
    QFETCH(QStringList, plugins);
    QFETCH(QStringList, others);
    QFETCH(QString, requested);
    QFETCH(QString, chosen);
    QTemporaryDir folder;
    const QString installed =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/multimedia/");
    for (const QString& name : plugins)
      QVERIFY(QFile::copy(installed + name, folder.filePath(name)));
    for (const QString& name : others) {
      QFile file(folder.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const auto choice =
        media_backend::choose(media_backend::availableIn({folder.path()}), requested);
    QCOMPARE(choice.value_or(QString()), chosen);
  }

  void backendChoiceOnWindows() {
    // The Windows package ships the FFmpeg back end beside the system's own
    // and plays through FFmpeg; with only the system's own, that one.
    QCOMPARE(media_backend::choose({"windows"}, "ffmpeg").value_or(QString()),
             QStringLiteral("windows"));
    QCOMPARE(media_backend::choose({"windows", "ffmpeg"}, "").value_or(QString()),
             QStringLiteral("ffmpeg"));
  }

  // A program started with QT_MEDIA_BACKEND=ffmpeg where no media plug-in
  // is installed still runs: its player fails to load and says why; where
  // one is, a name that is not installed gives way to it. So does a player
  // whose module (Qt Multimedia's half) is missing.
  void aMissingBackendDoesNotEndTheProgram_data() {
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("module");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("output");
    QTest::newRow("no plug-ins") << false << true << "ffmpeg"
                                 << "none\nNo media player is installed on this system\n";
    QTest::newRow("an unknown name") << true << true << "nosuchbackend"
                                     << "ffmpeg\nloaded\n";
    QTest::newRow("no player module") << true << false << "ffmpeg"
                                      << "ffmpeg\nNo media player is installed on this system\n";
  }
  void aMissingBackendDoesNotEndTheProgram() {
    QFETCH(bool, installed);
    QFETCH(bool, module);
    QFETCH(QString, requested);
    QFETCH(QString, output);
    QTemporaryDir empty;
    const QString plugins =
        installed ? QLibraryInfo::path(QLibraryInfo::PluginsPath) : empty.path();
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_MEDIA_BACKEND"), requested);
    // The module is looked for in the bundle's data folder.
    if (!module) environment.insert(QStringLiteral("VEXO_BUNDLE_DIR"), empty.path());
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(VEXO_MEDIA_PROBE),
                {plugins, writeTone(dir.filePath(QStringLiteral("probe.wav")), 500)});
    QVERIFY(probe.waitForFinished(120000));
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
             probe.readAllStandardError().constData());
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n');
    QCOMPARE(lines.mid(lines.size() - 3).join('\n'), output);
  }

  // The duration is read from the file's headers before any playback.
  void durationFromTheHeaders_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("wav") << writeTone(dir.filePath(QStringLiteral("hour.wav")), 2500)
                         << qint64(2500);
    QTest::newRow("m4a") << test::sourceFile(QStringLiteral("tools/demo_samples/visit_note.m4a"))
                         << qint64(6000);
    QTest::newRow("mp3 (not read)")
        << test::sourceFile(QStringLiteral("tests/preview_core/fixtures/tone.mp3")) << qint64(0);
    QTest::newRow("missing") << dir.filePath(QStringLiteral("none.wav")) << qint64(0);
  }
  void durationFromTheHeaders() {
    QFETCH(QString, path);
    QFETCH(qint64, duration);
    const qint64 read = media_duration::probe(path);
    QVERIFY2(std::abs(read - duration) <= 150, qPrintable(QString::number(read)));
  }

  // A WAV file cut short (its header still claims an hour) gives the length
  // of what it holds.
  void cutWavGivesWhatItHolds() {
    const QString tone = writeTone(dir.filePath(QStringLiteral("short.wav")), 1000);
    QFile file(tone);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Data chunk of one hour of 8 kHz 16-bit mono, the file itself cut short.
    qToLittleEndian<quint32>(quint32(3600 * 16000), bytes.data() + 40);
    file.seek(0);
    file.write(bytes);
    file.close();
    QCOMPARE(media_duration::probe(tone), qint64(1000));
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
