// Voice recording from the microphone with Qt Multimedia's FFmpeg backend.
//
// Channel "vexo/audio_recorder":
//   create {}            -> id        a new recorder (several may exist at once)
//   hasPermission {}     -> bool      whether an audio input can be used
//   start {id, path, encoder, bitRate, sampleRate, numChannels, autoGain,
//          echoCancel, noiseSuppress, device, pauseOnInterruption} -> null
//       Records into `path` (an absolute file path in an existing folder; an
//       existing file there is replaced). encoder "aacLc" writes AAC-LC in an
//       MPEG-4 audio file; device empty: the system's default input, else an
//       input's id or description. Answers once the recording runs.
//   pause {id} / resume {id} -> null
//   stop {id}            -> path or null   answers once the file is finished
//   cancel {id}          -> null      ends a running or paused recording and
//                                     removes its file; nothing otherwise
//   dispose {id}         -> null      cancels, then forgets the recorder
// Failures answer a code and a message: "invalid-arguments",
// "unknown-recorder", "folder-not-found", "unsupported-encoder",
// "no-input-device", "busy", "not-recording", "record-failed".
//
// Event channel "vexo/audio_recorder/level": {id, dbfs} every 200 ms for each
// recorder that records (none while paused): the RMS level of those 200 ms
// of input, 0 dBFS for a full-scale square wave, -160 for silence. A
// recorder that fails while recording sends {id, error} once.
//
// Qt 6.4's FFmpeg recorder leaves the AAC configuration out of the file's
// index; stop adds it before it answers (mp4_audio_config.h). The same
// recorder encodes two channels whatever channel count it is given, so a
// "mono" recording holds the mono input on both channels.
//
// The recorders live on the UI thread (where calls arrive; the FFmpeg backend
// captures and encodes on threads of its own). The level is read beside the
// recorder by a second input stream on the plug-in's meter thread, so that a
// busy UI thread does not hold its reports up.
//
// Input settings Qt does not offer (automatic gain, echo cancellation, noise
// suppression) are not applied. Qt 6.4 reports no audio interruption on the
// desktop (no other program takes the input away from a running recording),
// so "pauseOnInterruption" has nothing to act on there.
#include <vexo_plugins/registrants.h>

#include <QAudioDevice>
#include <QAudioInput>
#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>

#include "level_meter.h"
#include "mp4_audio_config.h"
#include "plugin_channel.h"
#include "plugin_thread.h"

namespace {

using vexo::plugin::EventSink;
using vexo::plugin::LevelMeter;
using vexo::plugin::MethodResult;
using Result = std::shared_ptr<MethodResult>;

constexpr int kLevelIntervalMs = 200;
// How long starting or finishing a file may take before the call fails.
constexpr int kStartTimeoutMs = 10'000;
constexpr int kFinishTimeoutMs = 20'000;

// ---- Level events -------------------------------------------------------------

struct LevelSink {
  std::mutex mutex;
  std::shared_ptr<EventSink> sink;
};

LevelSink& levelSink() {
  static LevelSink* state = new LevelSink;  // lives for the process
  return *state;
}

void sendEvent(const QCborMap& event) {
  std::shared_ptr<EventSink> sink;
  {
    std::lock_guard lock(levelSink().mutex);
    sink = levelSink().sink;
  }
  if (sink) sink->success(event);
}

// ---- The meter thread -----------------------------------------------------------

struct MeterThread {
  vexo::plugin::PluginThread worker{QStringLiteral("AudioLevel")};
  QHash<qint64, LevelMeter*> meters;  // touched on the meter thread only
};

MeterThread& meterThread() {
  static MeterThread state;
  return state;
}

void stopMeterThread() {
  meterThread().worker.stop();  // the meters go with its context
  meterThread().meters.clear();
}

// Runs `job` on the meter thread after what was queued before it.
void onMeterThread(std::function<void()> job) {
  QMetaObject::invokeMethod(meterThread().worker.context(stopMeterThread), std::move(job),
                            Qt::QueuedConnection);
}

void openMeter(qint64 id, const QAudioDevice& device) {
  onMeterThread([id, device] {
    MeterThread& state = meterThread();
    delete state.meters.take(id);
    auto* meter = new LevelMeter(
        device, kLevelIntervalMs,
        [id](double dbfs) {
          QCborMap event;
          event.insert(QStringLiteral("id"), id);
          event.insert(QStringLiteral("dbfs"), dbfs);
          sendEvent(event);
        },
        state.worker.current());
    meter->open();
    state.meters.insert(id, meter);
  });
}

// Starts or stops the reports of `id`; then runs `after` on the meter
// thread, so that an answer sent there follows the last report.
void setMeterActive(qint64 id, bool active, std::function<void()> after = {}) {
  onMeterThread([id, active, after = std::move(after)] {
    if (LevelMeter* meter = meterThread().meters.value(id)) meter->setActive(active);
    if (after) after();
  });
}

void closeMeter(qint64 id, std::function<void()> after = {}) {
  onMeterThread([id, after = std::move(after)] {
    delete meterThread().meters.take(id);
    if (after) after();
  });
}

// ---- Recorders ------------------------------------------------------------------

bool parseConfig(const QCborMap& args, QMediaFormat& format, QMediaRecorder& recorder,
                 QAudioDevice& device, const Result& result) {
  const QString encoder = args.value(QStringLiteral("encoder")).toString(QStringLiteral("aacLc"));
  if (encoder != QLatin1String("aacLc")) {
    result->error(QStringLiteral("unsupported-encoder"),
                  QStringLiteral("The encoder %1 is not supported").arg(encoder));
    return false;
  }
  const qint64 bitRate = args.value(QStringLiteral("bitRate")).toInteger(96000);
  const qint64 sampleRate = args.value(QStringLiteral("sampleRate")).toInteger(44100);
  const qint64 channels = args.value(QStringLiteral("numChannels")).toInteger(1);
  if (bitRate <= 0 || bitRate > 512'000 || sampleRate < 8000 || sampleRate > 96'000 ||
      channels < 1 || channels > 2) {
    result->error(QStringLiteral("invalid-arguments"),
                  QStringLiteral("The encoder settings are out of range"));
    return false;
  }
  const QString wanted = args.value(QStringLiteral("device")).toString();
  device = QMediaDevices::defaultAudioInput();
  if (!wanted.isEmpty()) {
    device = QAudioDevice();
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
      if (QString::fromUtf8(input.id()) == wanted || input.description() == wanted) {
        device = input;
        break;
      }
    }
  }
  if (device.isNull()) {
    result->error(QStringLiteral("no-input-device"),
                  wanted.isEmpty()
                      ? QStringLiteral("No microphone is available")
                      : QStringLiteral("The microphone %1 is not available").arg(wanted));
    return false;
  }
  format = QMediaFormat(QMediaFormat::Mpeg4Audio);
  format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
  recorder.setMediaFormat(format);
  recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
  recorder.setAudioBitRate(int(bitRate));
  recorder.setAudioSampleRate(int(sampleRate));
  recorder.setAudioChannelCount(int(channels));
  return true;
}

class Recorder : public QObject {
 public:
  explicit Recorder(qint64 id) : id_(id) {
    session_.setAudioInput(&input_);
    session_.setRecorder(&recorder_);
    connect(&recorder_, &QMediaRecorder::recorderStateChanged, this, &Recorder::stateChanged);
    connect(&recorder_, &QMediaRecorder::errorOccurred, this, &Recorder::failed);
    // The recorder reports "recording" before the input delivers: the start
    // is answered once the first audio was written, so that the caller's
    // clock and the file begin together.
    connect(&recorder_, &QMediaRecorder::durationChanged, this, [this](qint64 duration) {
      if (starting_ && duration > 0 && recorder_.recorderState() == QMediaRecorder::RecordingState)
        started();
    });
  }

  ~Recorder() override {
    if (metered_) closeMeter(id_);
    // A recorder dropped while still writing (the app ends) keeps nothing.
    if (recorder_.recorderState() != QMediaRecorder::StoppedState) {
      discard_ = true;
      recorder_.stop();
    }
    removeDiscarded();
  }

  void start(const QCborMap& args, const Result& result) {
    if (recorder_.recorderState() != QMediaRecorder::StoppedState || starting_ ||
        !waiters_.isEmpty())
      return result->error(QStringLiteral("busy"), QStringLiteral("The recorder is recording"));
    const QCborValue pathValue = args.value(QStringLiteral("path"));
    const QString path = pathValue.toString();
    if (!pathValue.isString() || path.isEmpty() || !QDir::isAbsolutePath(path))
      return result->error(QStringLiteral("invalid-arguments"),
                           QStringLiteral("An absolute file path is required"));
    const QFileInfo file(path);
    if (!file.absoluteDir().exists())
      return result->error(QStringLiteral("folder-not-found"),
                           QStringLiteral("The folder %1 does not exist")
                               .arg(QDir::toNativeSeparators(file.absolutePath())));
    if (file.isDir())
      return result->error(QStringLiteral("invalid-arguments"),
                           QStringLiteral("The path names a folder"));
    QMediaFormat format;
    QAudioDevice device;
    if (!parseConfig(args, format, recorder_, device, result)) return;
    if (file.exists() && !QFile::remove(path))
      return result->error(
          QStringLiteral("record-failed"),
          QStringLiteral("The file %1 cannot be replaced").arg(QDir::toNativeSeparators(path)));
    input_.setDevice(device);
    path_ = file.absoluteFilePath();
    discard_ = false;
    error_.clear();
    recorder_.setOutputLocation(QUrl::fromLocalFile(path_));
    openMeter(id_, device);
    metered_ = true;
    starting_ = result;
    QTimer::singleShot(kStartTimeoutMs, this, [this, result] {
      if (starting_ != result) return;
      failStart(QStringLiteral("The recording did not start"));
    });
    recorder_.record();
  }

  void pause(const Result& result) {
    if (!checkActive(result)) return;
    if (recorder_.recorderState() == QMediaRecorder::RecordingState) recorder_.pause();
    if (!error_.isEmpty() || recorder_.recorderState() != QMediaRecorder::PausedState)
      return result->error(
          QStringLiteral("record-failed"),
          error_.isEmpty() ? QStringLiteral("The recording cannot be paused") : error_);
    // Answered from the meter thread once it reports no more.
    setMeterActive(id_, false, [result] { result->success(QCborValue(QCborValue::Null)); });
  }

  void resume(const Result& result) {
    if (!checkActive(result)) return;
    if (recorder_.recorderState() == QMediaRecorder::PausedState) recorder_.record();
    if (!error_.isEmpty() || recorder_.recorderState() != QMediaRecorder::RecordingState)
      return result->error(
          QStringLiteral("record-failed"),
          error_.isEmpty() ? QStringLiteral("The recording cannot be resumed") : error_);
    setMeterActive(id_, true);
    result->success(QCborValue(QCborValue::Null));
  }

  // Finishes the file and answers with its path; null when nothing was
  // recording.
  void stop(const Result& result) {
    if (starting_)
      return result->error(QStringLiteral("busy"), QStringLiteral("The recording is starting"));
    if (recorder_.recorderState() == QMediaRecorder::StoppedState && waiters_.isEmpty()) {
      if (!error_.isEmpty()) return result->error(QStringLiteral("record-failed"), error_);
      return result->success(QCborValue(QCborValue::Null));
    }
    finish(false, [this, result](const QString& error) {
      if (!error.isEmpty()) return result->error(QStringLiteral("record-failed"), error);
      const QString written = writtenPath();
      if (written.isEmpty() || !QFileInfo(written).isFile())
        return result->success(QCborValue(QCborValue::Null));
      QString fixError;
      if (!vexo::plugin::addAacDecoderConfig(written, &fixError))
        return result->error(QStringLiteral("record-failed"), fixError);
      result->success(written);
    });
  }

  // Ends a running or paused recording without keeping its file.
  void cancel(std::function<void()> done) {
    if (starting_) failStart(QStringLiteral("The recording was cancelled"));
    if (recorder_.recorderState() == QMediaRecorder::StoppedState && waiters_.isEmpty()) {
      if (discard_) removeDiscarded();
      return done();
    }
    finish(true, [done = std::move(done)](const QString&) { done(); });
  }

 private:
  bool checkActive(const Result& result) {
    if (starting_ || !waiters_.isEmpty()) {
      result->error(QStringLiteral("busy"), QStringLiteral("The recorder is busy"));
      return false;
    }
    if (recorder_.recorderState() == QMediaRecorder::StoppedState) {
      result->error(QStringLiteral("not-recording"),
                    error_.isEmpty() ? QStringLiteral("Nothing is recording") : error_);
      return false;
    }
    return true;
  }

  QString writtenPath() const {
    const QUrl actual = recorder_.actualLocation();
    return actual.isLocalFile() ? actual.toLocalFile() : path_;
  }

  // Stops the recorder and runs `then` once the file is finished (with an
  // error text when it failed or took too long).
  void finish(bool discard, std::function<void(const QString&)> then) {
    discard_ = discard_ || discard;
    waiters_.append(std::move(then));
    if (waiters_.size() > 1) return;  // a stop is under way already
    setMeterActive(id_, false);
    QTimer::singleShot(kFinishTimeoutMs, this, [this, generation = ++finishGeneration_] {
      if (generation == finishGeneration_ && !waiters_.isEmpty())
        finished(QStringLiteral("The recording could not be finished"));
    });
    recorder_.stop();
    if (recorder_.recorderState() == QMediaRecorder::StoppedState && !waiters_.isEmpty())
      finished(error_);
  }

  void finished(const QString& error) {
    ++finishGeneration_;
    if (discard_) removeDiscarded();
    const auto waiters = std::exchange(waiters_, {});
    for (const auto& then : waiters) then(error);
  }

  void removeDiscarded() {
    if (path_.isEmpty()) return;
    QFile::remove(path_);
    const QString written = writtenPath();
    if (written != path_) QFile::remove(written);
  }

  void started() {
    const Result result = std::exchange(starting_, nullptr);
    setMeterActive(id_, true);
    result->success(QCborValue(QCborValue::Null));
  }

  void failStart(const QString& error) {
    const Result result = std::exchange(starting_, nullptr);
    discard_ = true;
    if (recorder_.recorderState() != QMediaRecorder::StoppedState) recorder_.stop();
    setMeterActive(id_, false);
    removeDiscarded();
    if (result) result->error(QStringLiteral("record-failed"), error);
  }

  void stateChanged(QMediaRecorder::RecorderState state) {
    if (state != QMediaRecorder::StoppedState) return;
    if (starting_)
      return failStart(error_.isEmpty() ? QStringLiteral("The recording stopped") : error_);
    if (!waiters_.isEmpty()) return finished(error_);
    // Stopped by itself: the input or the encoder failed.
    setMeterActive(id_, false);
  }

  void failed(QMediaRecorder::Error, const QString& text) {
    error_ = text.isEmpty() ? QStringLiteral("The recording failed") : text;
    if (starting_) return failStart(error_);
    if (!waiters_.isEmpty()) {
      if (recorder_.recorderState() == QMediaRecorder::StoppedState) finished(error_);
      return;
    }
    setMeterActive(id_, false);
    QCborMap event;
    event.insert(QStringLiteral("id"), id_);
    event.insert(QStringLiteral("error"), error_);
    sendEvent(event);
  }

  const qint64 id_;
  QAudioInput input_;
  QMediaRecorder recorder_;
  QMediaCaptureSession session_;
  QString path_;
  QString error_;  // the last failure of the recorder
  Result starting_;
  QList<std::function<void(const QString&)>> waiters_;
  int finishGeneration_ = 0;
  bool discard_ = false;
  bool metered_ = false;
};

struct Recorders {
  QHash<qint64, Recorder*> byId;       // UI thread only
  QList<QPointer<Recorder>> disposed;  // to be deleted, also if the app ends first
  qint64 lastId = 0;
};

Recorders& recorders() {
  static Recorders* state = new Recorders;  // lives for the process
  return *state;
}

// As the application ends, recordings still open are dropped.
void dropRecorders() {
  const auto all = std::exchange(recorders().byId, {});
  for (Recorder* recorder : all) delete recorder;
  const auto disposed = std::exchange(recorders().disposed, {});
  for (const QPointer<Recorder>& recorder : disposed) delete recorder.data();
}

void handle(const QString& method, const QCborValue& args, Result result) {
  const QCborMap map = args.toMap();
  Recorders& state = recorders();
  if (method == QLatin1String("create")) {
    if (state.lastId == 0) qAddPostRoutine(dropRecorders);
    const qint64 id = ++state.lastId;
    state.byId.insert(id, new Recorder(id));
    return result->success(id);
  }
  if (method == QLatin1String("hasPermission")) {
    // Qt 6.4 has no microphone permission API, and a desktop program may use
    // any input the system offers: the microphone is usable when there is a
    // default input.
    return result->success(!QMediaDevices::defaultAudioInput().isNull());
  }
  const QCborValue idValue = map.value(QStringLiteral("id"));
  if (!idValue.isInteger())
    return result->error(QStringLiteral("invalid-arguments"),
                         QStringLiteral("A recorder id is required"));
  const qint64 id = idValue.toInteger();
  Recorder* recorder = state.byId.value(id);
  if (!recorder)
    return result->error(QStringLiteral("unknown-recorder"), QStringLiteral("No such recorder"));
  if (method == QLatin1String("start")) return recorder->start(map, result);
  if (method == QLatin1String("pause")) return recorder->pause(result);
  if (method == QLatin1String("resume")) return recorder->resume(result);
  if (method == QLatin1String("stop")) return recorder->stop(result);
  if (method == QLatin1String("cancel"))
    return recorder->cancel([result] { result->success(QCborValue(QCborValue::Null)); });
  if (method == QLatin1String("dispose")) {
    state.byId.remove(id);
    QPointer<Recorder> guard(recorder);
    state.disposed.removeAll(nullptr);
    state.disposed.append(guard);
    return recorder->cancel([guard, result] {
      if (guard) guard->deleteLater();
      result->success(QCborValue(QCborValue::Null));
    });
  }
  result->notImplemented();
}

}  // namespace

void AudioRecorderPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  // Qt 6.4's other backend on Linux (GStreamer) has no AAC encoder here: the
  // FFmpeg one is chosen unless the user set one. Qt Multimedia reads this
  // when it is first used, which is after the plug-ins are registered.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
    qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("ffmpeg"));
  vexo::plugin::setMethodHandler(registrar, "vexo/audio_recorder", &handle);
  vexo::plugin::StreamHandler levels;
  levels.onListen = [](const QCborValue&, std::shared_ptr<EventSink> sink) {
    std::lock_guard lock(levelSink().mutex);
    levelSink().sink = std::move(sink);
  };
  levels.onCancel = [] {
    std::lock_guard lock(levelSink().mutex);
    levelSink().sink.reset();
  };
  vexo::plugin::setStreamHandler(registrar, "vexo/audio_recorder/level", std::move(levels));
}
