// The audio recorder plug-in through the app's PluginAudioRecorder, against a
// private PulseAudio server whose default input is the monitor of a null sink
// (with_pulseaudio.sh): a tone played into the sink with paplay is what the
// recorder hears. The files are checked with ffprobe.
#include <ui_engine/ui_app.h>
#include <vexo_plugins/registrants.h>

#include <QCborMap>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "services/platform/audio_recorder_client.h"
#include "support/test_support.h"
#include "utils/channel_call.h"
#include "utils/platform_exception.h"

using vexo::PluginAudioRecorder;
using vexo::RecordConfig;
using vexo::test::await;

namespace {

// A mono 16-bit PCM WAV file of a sine at `hz` whose peak is `peakDbfs`.
bool writeTone(const QString& path, double hz, double peakDbfs, double seconds) {
  constexpr int kRate = 44100;
  const qint64 frames = qint64(seconds * kRate);
  const double amplitude = 32767.0 * std::pow(10.0, peakDbfs / 20.0);
  QByteArray pcm;
  pcm.reserve(frames * 2);
  for (qint64 i = 0; i < frames; ++i) {
    const qint16 sample =
        qint16(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / kRate)));
    const qint16 le = qToLittleEndian(sample);
    pcm.append(reinterpret_cast<const char*>(&le), 2);
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QDataStream out(&file);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + pcm.size());
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2)
      << quint16(2) << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(pcm.size());
  out.writeRawData(pcm.constData(), int(pcm.size()));
  return out.status() == QDataStream::Ok;
}

// What ffprobe says of the file's first stream and of the file.
struct Probe {
  QJsonObject stream;
  QJsonObject format;
  double duration() const { return format.value(QStringLiteral("duration")).toString().toDouble(); }
};

Probe probe(const QString& path) {
  QProcess ffprobe;
  const QStringList args{QStringLiteral("-v"),
                         QStringLiteral("error"),
                         QStringLiteral("-print_format"),
                         QStringLiteral("json"),
                         QStringLiteral("-show_streams"),
                         QStringLiteral("-show_format"),
                         path};
  ffprobe.start(QStringLiteral("ffprobe"), args);
  ffprobe.waitForFinished(30'000);
  const QJsonObject all = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
  Probe p;
  p.stream = all.value(QStringLiteral("streams")).toArray().first().toObject();
  p.format = all.value(QStringLiteral("format")).toObject();
  return p;
}

const ui::MethodChannel& channel() {
  static const ui::MethodChannel c(QStringLiteral("vexo/audio_recorder"));
  return c;
}

QString errorCode(QCoro::Task<QCborValue>&& call) {
  try {
    await(std::move(call));
  } catch (const vexo::PlatformException& e) {
    return e.code();
  }
  return QString();
}

// A recorder and the levels it reported, in order.
struct Recording {
  std::unique_ptr<PluginAudioRecorder> recorder = std::make_unique<PluginAudioRecorder>();
  QList<double> levels;
  Recording() {
    QObject::connect(recorder.get(), &vexo::AudioRecorder::amplitude, recorder.get(),
                     [this](double dbfs) { levels << dbfs; });
  }
};

}  // namespace

class TestAudioRecorderPlugin : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString tone_;
  QString path(const QString& name) const { return dir_.filePath(name); }

  // Runs pactl against the test's sound server; its exit code.
  static int pactl(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral("pactl"), args);
    if (!process.waitForFinished(30'000)) return -1;
    return process.exitCode();
  }

  // Plays the tone into the null sink, the recorders' input.
  std::unique_ptr<QProcess> play() {
    auto player = std::make_unique<QProcess>();
    const QStringList args{QStringLiteral("--device=vexo_sink"), tone_};
    player->start(QStringLiteral("paplay"), args);
    return player;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"),
             "run through tests/plugins/with_pulseaudio.sh");
    AudioRecorderPluginRegisterWithRegistrar(ui::testing::pluginRegistrar("AudioRecorderPlugin"));
    QVERIFY(dir_.isValid());
    tone_ = path(QStringLiteral("tone.wav"));
    QVERIFY(writeTone(tone_, 440, -6, 8));
  }

  // The program registers the recorder as it starts; Qt Multimedia and
  // FFmpeg come with its first call.
  void librariesLoadAtTheFirstCall() {
    QVERIFY(!vexo::test::isMapped(QStringLiteral("libaudio_recorder_plugin_work.so")));
    QVERIFY(!vexo::test::isMapped(QStringLiteral("libavcodec.so")));
    PluginAudioRecorder recorder;
    QVERIFY(await(recorder.hasPermission()));
    QVERIFY(vexo::test::isMapped(QStringLiteral("libaudio_recorder_plugin_work.so")));
    QVERIFY(vexo::test::isMapped(QStringLiteral("libavcodec.so")));
  }

  void recordsToneAsAacLcWithItsLevel() {
    Recording r;
    QVERIFY(await(r.recorder->hasPermission()));
    const QString file = path(QStringLiteral("voice_note_1.m4a"));
    await(r.recorder->start(RecordConfig(), file));
    auto player = play();
    QVERIFY(player->waitForStarted());
    // Three seconds of recording: fifteen level reports.
    QTRY_VERIFY_WITH_TIMEOUT(r.levels.size() >= 15, 20'000);
    QCOMPARE(await(r.recorder->stop()), std::optional<QString>(file));
    const qsizetype reported = r.levels.size();

    const Probe p = probe(file);
    QCOMPARE(p.stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    QCOMPARE(p.stream.value(QStringLiteral("profile")).toString(), QStringLiteral("LC"));
    QCOMPARE(p.stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
    QCOMPARE(p.stream.value(QStringLiteral("channels")).toInt(), 1);
    const double bitRate = p.stream.value(QStringLiteral("bit_rate")).toString().toDouble();
    QVERIFY2(bitRate > 80'000 && bitRate < 112'000, qPrintable(QString::number(bitRate)));
    QVERIFY2(p.duration() > 2.5 && p.duration() < 5.0, qPrintable(QString::number(p.duration())));
    QVERIFY(
        p.format.value(QStringLiteral("format_name")).toString().contains(QLatin1String("mp4")));

    // The tone peaks at -6 dBFS: its RMS level is about -9 dBFS; silence
    // reads far below.
    const double loudest = *std::max_element(r.levels.cbegin(), r.levels.cend());
    QVERIFY2(loudest > -13 && loudest < -6, qPrintable(QString::number(loudest)));
    QVERIFY(std::count_if(r.levels.cbegin(), r.levels.cend(), [](double l) { return l > -13; }) >=
            5);
    QVERIFY(std::all_of(r.levels.cbegin(), r.levels.cend(),
                        [](double l) { return l >= -160 && l <= 0; }));
    // Nothing is reported once stopped: a later recorder's reports arrive
    // while this one's count stands still.
    Recording later;
    await(later.recorder->start(RecordConfig(), path(QStringLiteral("later.m4a"))));
    QTRY_VERIFY_WITH_TIMEOUT(later.levels.size() >= 3, 10'000);
    QCOMPARE(r.levels.size(), reported);
    await(later.recorder->cancel());
    player->kill();
    player->waitForFinished();
  }

  // A longer recording decodes from end to end without a complaint: every
  // AAC frame is whole and the index matches the data.
  void tenSecondsDecodeWithoutErrors() {
    Recording r;
    const QString file = path(QStringLiteral("ten_seconds.m4a"));
    await(r.recorder->start(RecordConfig(), file));
    auto player = play();
    QVERIFY(player->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(r.levels.size() >= 50, 60'000);
    QCOMPARE(await(r.recorder->stop()), std::optional<QString>(file));
    player->kill();
    player->waitForFinished();

    QProcess ffprobe;
    const QStringList args{QStringLiteral("-v"),
                           QStringLiteral("error"),
                           QStringLiteral("-count_frames"),
                           QStringLiteral("-show_entries"),
                           QStringLiteral("stream=nb_read_frames,channels"),
                           QStringLiteral("-of"),
                           QStringLiteral("json"),
                           file};
    ffprobe.start(QStringLiteral("ffprobe"), args);
    QVERIFY(ffprobe.waitForFinished(60'000));
    QCOMPARE(ffprobe.exitCode(), 0);
    const QByteArray complaints = ffprobe.readAllStandardError();
    QVERIFY2(complaints.isEmpty(), complaints.constData());
    const QJsonObject stream = QJsonDocument::fromJson(ffprobe.readAllStandardOutput())
                                   .object()
                                   .value(QStringLiteral("streams"))
                                   .toArray()
                                   .first()
                                   .toObject();
    QCOMPARE(stream.value(QStringLiteral("channels")).toInt(), 1);
    // 1024 samples a frame at 44.1 kHz: about 43 frames a second.
    const int frames = stream.value(QStringLiteral("nb_read_frames")).toString().toInt();
    QVERIFY2(frames > 9.5 * 43 && frames < 15 * 43, qPrintable(QString::number(frames)));
  }

  // A second recorder records all along and serves as the clock for the
  // first one's pause; neither hears the other.
  void pauseIsLeftOutOfTheFileAndTheLevels() {
    Recording paused;
    Recording clock;
    const QString pausedFile = path(QStringLiteral("paused.m4a"));
    const QString clockFile = path(QStringLiteral("clock.m4a"));
    await(clock.recorder->start(RecordConfig(), clockFile));
    await(paused.recorder->start(RecordConfig(), pausedFile));
    QTRY_VERIFY_WITH_TIMEOUT(paused.levels.size() >= 5, 10'000);
    await(paused.recorder->pause());
    const qsizetype before = paused.levels.size();
    const qsizetype clockAtPause = clock.levels.size();
    // Two seconds of pause.
    QTRY_VERIFY_WITH_TIMEOUT(clock.levels.size() >= clockAtPause + 10, 10'000);
    QCOMPARE(paused.levels.size(), before);
    await(paused.recorder->resume());
    QTRY_VERIFY_WITH_TIMEOUT(paused.levels.size() >= before + 5, 10'000);
    QVERIFY(await(paused.recorder->stop()).has_value());
    QVERIFY(await(clock.recorder->stop()).has_value());

    const double pausedSeconds = probe(pausedFile).duration();
    const double clockSeconds = probe(clockFile).duration();
    QVERIFY2(pausedSeconds > 1.5, qPrintable(QString::number(pausedSeconds)));
    QVERIFY2(clockSeconds - pausedSeconds > 1.5,
             qPrintable(QStringLiteral("%1 vs %2").arg(pausedSeconds).arg(clockSeconds)));
  }

  void cancelLeavesNoFile() {
    Recording r;
    const QString file = path(QStringLiteral("cancelled.m4a"));
    await(r.recorder->start(RecordConfig(), file));
    QTRY_VERIFY_WITH_TIMEOUT(r.levels.size() >= 2, 10'000);
    await(r.recorder->pause());
    await(r.recorder->cancel());
    QVERIFY(!QFile::exists(file));
    // Nothing left to stop; the recorder can record again.
    QCOMPARE(await(r.recorder->stop()), std::nullopt);
    await(r.recorder->start(RecordConfig(), file));
    QVERIFY(await(r.recorder->stop()).has_value());
    QVERIFY(QFile::exists(file));
  }

  // The client going away ends its recording and frees the plug-in's
  // recorder; later calls for that id fail cleanly.
  void droppedClientCancelsAndDisposes() {
    auto r = std::make_unique<Recording>();
    const QString file = path(QStringLiteral("dropped.m4a"));
    await(r->recorder->start(RecordConfig(), file));
    QTRY_VERIFY_WITH_TIMEOUT(r->levels.size() >= 1, 10'000);
    const qint64 id = r->recorder->recorderId();
    QVERIFY(id > 0);
    r.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 20'000);
    QCborMap args;
    args.insert(QStringLiteral("id"), id);
    QCOMPARE(errorCode(vexo::callPlatform(channel(), QStringLiteral("stop"), args)),
             QStringLiteral("unknown-recorder"));
  }

  // Several clients dropped in one turn queue their cancel and dispose calls
  // back to back; each recording ends and the plug-in records again after.
  void clientsDroppedTogether() {
    for (int round = 0; round < 3; ++round) {
      std::vector<std::unique_ptr<Recording>> recordings;
      QStringList files;
      for (int i = 0; i < 4; ++i) {
        recordings.push_back(std::make_unique<Recording>());
        files << path(QStringLiteral("together_%1_%2.m4a").arg(round).arg(i));
        await(recordings.back()->recorder->start(RecordConfig(), files.back()));
      }
      QTRY_VERIFY_WITH_TIMEOUT(recordings.back()->levels.size() >= 1, 10'000);
      recordings.clear();
      for (const QString& file : std::as_const(files))
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 20'000);
    }
    Recording after;
    const QString file = path(QStringLiteral("after_drops.m4a"));
    await(after.recorder->start(RecordConfig(), file));
    QCOMPARE(await(after.recorder->stop()), std::optional<QString>(file));
  }

  void refusals_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QCborMap>("args");
    QTest::addColumn<QString>("code");
    const auto withId = [](qint64 id) {
      QCborMap m;
      m.insert(QStringLiteral("id"), id);
      return m;
    };
    for (const char* method : {"start", "pause", "resume", "stop", "cancel", "dispose"})
      QTest::addRow("%s unknown id", method)
          << QString::fromLatin1(method) << withId(987654) << QStringLiteral("unknown-recorder");
    QTest::newRow("no id") << QStringLiteral("stop") << QCborMap()
                           << QStringLiteral("invalid-arguments");
  }
  void refusals() {
    QFETCH(QString, method);
    QFETCH(QCborMap, args);
    QFETCH(QString, code);
    QCOMPARE(errorCode(vexo::callPlatform(channel(), method, args)), code);
  }

  void startRefusals_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("code");
    QTest::newRow("missing folder")
        << QStringLiteral("missing/voice.m4a") << QStringLiteral("aacLc")
        << QStringLiteral("folder-not-found");
    QTest::newRow("relative path") << QStringLiteral("relative") << QStringLiteral("aacLc")
                                   << QStringLiteral("invalid-arguments");
    QTest::newRow("other encoder") << QStringLiteral("opus.m4a") << QStringLiteral("opus")
                                   << QStringLiteral("unsupported-encoder");
  }
  void startRefusals() {
    QFETCH(QString, file);
    QFETCH(QString, encoder);
    QFETCH(QString, code);
    Recording r;
    RecordConfig config;
    config.encoder = encoder;
    const QString target =
        file == QLatin1String("relative") ? QStringLiteral("voice.m4a") : path(file);
    try {
      await(r.recorder->start(config, target));
      QFAIL("the start was accepted");
    } catch (const vexo::PlatformException& e) {
      QCOMPARE(e.code(), code);
    }
    // Refused before anything was recorded: no file, nothing to stop.
    QVERIFY(!QFile::exists(target));
    QCOMPARE(await(r.recorder->stop()), std::nullopt);
  }

  // The microphone goes away in the middle of a recording: the recorder
  // finishes the file with what it recorded, says why with that file, and
  // its stop answers the file; cancelling then leaves it alone.
  void microphoneGoneKeepsWhatWasRecorded() {
    Recording r;
    QString message;
    QString kept;
    bool failed = false;
    QObject::connect(r.recorder.get(), &vexo::AudioRecorder::failed, r.recorder.get(),
                     [&](const QString& why, const QString& path) {
                       failed = true;
                       message = why;
                       kept = path;
                     });
    const QString file = path(QStringLiteral("cut.m4a"));
    await(r.recorder->start(RecordConfig(), file));
    auto player = play();
    QVERIFY(player->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(r.levels.size() >= 10, 20'000);
    player->kill();
    player->waitForFinished();
    // Every input of the server goes (with only the microphone gone, the
    // server would move the recording to the sink's monitor).
    QCOMPARE(pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}), 0);
    QCOMPARE(pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(failed, 20'000);
    QVERIFY2(!message.isEmpty(), "the failure says why");
    QCOMPARE(kept, file);
    const double seconds = probe(file).duration();
    QVERIFY2(seconds > 1.5, qPrintable(QString::number(seconds)));
    QCOMPARE(await(r.recorder->stop()), std::optional<QString>(file));
    await(r.recorder->cancel());
    QVERIFY(QFile::exists(file));
    // The devices back for the tests after this one.
    QCOMPARE(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=vexo_sink"), QStringLiteral("rate=44100"),
                    QStringLiteral("channels=1")}),
             0);
    QCOMPARE(
        pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
               QStringLiteral("master=vexo_sink.monitor"), QStringLiteral("source_name=vexo_mic"),
               QStringLiteral("rate=44100"), QStringLiteral("channels=1")}),
        0);
    QCOMPARE(pactl({QStringLiteral("set-default-source"), QStringLiteral("vexo_mic")}), 0);
  }
};

QTEST_MAIN(TestAudioRecorderPlugin)
#include "test_audio_recorder_plugin.moc"
