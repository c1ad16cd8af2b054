// Voice recording from the microphone: Qt Multimedia's audio input captures,
// FFmpeg's AAC encoder and MPEG-4 audio writer make the file. This is the
// plug-in's work library, loaded at the first call (audio_recorder_registrant.cpp).
//
// Channel "vexo/audio_recorder":
//   create {}            -> id        a new recorder (several may exist at once)
//   hasPermission {}     -> bool      whether an audio input can be used
//   start {id, path, encoder, bitRate, sampleRate, numChannels, autoGain,
//          echoCancel, noiseSuppress, device, pauseOnInterruption} -> null
//       Records into `path` (an absolute file path in an existing folder; an
//       existing file there is replaced). encoder "aacLc" writes AAC-LC in an
//       MPEG-4 audio file with the given bit rate, sample rate and channel
//       count; device empty: the system's default input, else an input's id
//       or description. Answers once the first audio is in the file.
//   pause {id} / resume {id} -> null  the file leaves the pause out
//   stop {id}            -> path or null   answers once the file is finished;
//                                     after a failure (below), the path of
//                                     what was kept, else the error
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
// recorder that fails while recording or paused (the microphone is gone or
// stops delivering audio, the file cannot be written) finishes its file with
// what was recorded and sends {id, error, path} once; when even that fails,
// the file is removed and the event has no path. The recorder is then idle:
// the kept file is the caller's, and cancel no longer touches it.
//
// The input is asked for the recording's own format; where the device gives
// another one (rate, channels, sample type), it is converted, several
// channels mixed down by their average.
//
// Capture, level and encoding run on the plug-in's capture thread, so that a
// busy UI thread holds neither the level reports nor the input up. Calls
// arrive on the UI thread, which looks the input device up and hands each
// call on to the capture thread in order; that thread answers.
//
// Input settings Qt does not offer (automatic gain, echo cancellation, noise
// suppression) are not applied. Qt 6.4 reports no audio interruption on the
// desktop (no other program takes the input away from a running recording),
// so "pauseOnInterruption" has nothing to act on there.
#include <vexo_plugins/registrants.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCborMap>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMediaDevices>
#include <QMetaObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "aac_file_writer.h"
#include "input_converter.h"
#include "lazy_plugin.h"
#include "level_meter.h"
#include "plugin_channel.h"
#include "plugin_thread.h"

namespace {

using vexo::plugin::AacFileWriter;
using vexo::plugin::EventSink;
using vexo::plugin::InputConverter;
using vexo::plugin::LevelMeter;
using vexo::plugin::MethodResult;
using Result = std::shared_ptr<MethodResult>;

constexpr int kLevelIntervalMs = 200;
// How long the input may take to deliver its first audio.
constexpr int kStartTimeoutMs = 10'000;
// How long a running recording may go without any audio from its input
// before it counts as gone (an input pulled out is not always reported).
constexpr int kInputSilenceMs = 3'000;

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

// ---- Recorders (capture thread) -------------------------------------------------

struct Settings {
  QString path;
  int bitRate = 96000;
  int sampleRate = 44100;
  int channels = 1;
  QAudioDevice device;
};

// The path, encoder and input of a start call; false once `result` was
// answered with the reason.
bool parseStart(const QCborMap& args, const QAudioDevice& device, Settings& settings,
                const Result& result) {
  const QCborValue pathValue = args.value(QStringLiteral("path"));
  const QString path = pathValue.toString();
  if (!pathValue.isString() || path.isEmpty() || !QDir::isAbsolutePath(path)) {
    result->error(QStringLiteral("invalid-arguments"),
                  QStringLiteral("An absolute file path is required"));
    return false;
  }
  const QFileInfo file(path);
  if (!file.absoluteDir().exists()) {
    result->error(QStringLiteral("folder-not-found"),
                  QStringLiteral("The folder %1 does not exist")
                      .arg(QDir::toNativeSeparators(file.absolutePath())));
    return false;
  }
  if (file.isDir()) {
    result->error(QStringLiteral("invalid-arguments"), QStringLiteral("The path names a folder"));
    return false;
  }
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
  if (device.isNull()) {
    const QString wanted = args.value(QStringLiteral("device")).toString();
    result->error(QStringLiteral("no-input-device"),
                  wanted.isEmpty()
                      ? QStringLiteral("No microphone is available")
                      : QStringLiteral("The microphone %1 is not available").arg(wanted));
    return false;
  }
  settings.path = file.absoluteFilePath();
  settings.bitRate = int(bitRate);
  settings.sampleRate = int(sampleRate);
  settings.channels = int(channels);
  settings.device = device;
  return true;
}

// The format asked of the input: the recording's own where the device takes
// it, else the device's.
QAudioFormat inputFormat(const QAudioDevice& device, int sampleRate, int channels) {
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(channels);
  for (const auto sample : {QAudioFormat::Float, QAudioFormat::Int16}) {
    format.setSampleFormat(sample);
    if (device.isFormatSupported(format)) return format;
  }
  return device.preferredFormat();
}

class Recorder : public QObject {
 public:
  Recorder(qint64 id, QObject* parent) : QObject(parent), id_(id), levelTimer_(this) {
    levelTimer_.setTimerType(Qt::PreciseTimer);
    levelTimer_.setInterval(kLevelIntervalMs);
    connect(&levelTimer_, &QTimer::timeout, this, &Recorder::reportLevel);
  }

  // A recorder dropped while still recording (the app ends) keeps nothing.
  ~Recorder() override { cancel(); }

  void start(const QCborMap& args, const QAudioDevice& device, const Result& result) {
    if (state_ != State::Idle)
      return result->error(QStringLiteral("busy"), QStringLiteral("The recorder is recording"));
    Settings settings;
    if (!parseStart(args, device, settings, result)) return;
    if (QFileInfo::exists(settings.path) && !QFile::remove(settings.path))
      return result->error(QStringLiteral("record-failed"),
                           QStringLiteral("The file %1 cannot be replaced")
                               .arg(QDir::toNativeSeparators(settings.path)));
    error_.clear();
    keptPath_.clear();
    path_ = settings.path;
    ownsFile_ = true;
    const QAudioFormat format =
        inputFormat(settings.device, settings.sampleRate, settings.channels);
    QString error;
    if (!converter_.open(format, settings.sampleRate, settings.channels, &error) ||
        !writer_.open(path_, settings.sampleRate, settings.channels, settings.bitRate, &error)) {
      discard();
      return result->error(QStringLiteral("record-failed"), error);
    }
    // No parent: Qt 6.4 gives the input's backend object the parent passed
    // here rather than the QAudioSource, so a parent would delete the
    // backend a second time. closeInput() owns it.
    source_ = new QAudioSource(settings.device, format);
    // Small input buffers: the level follows the input closely.
    source_->setBufferSize(format.bytesForDuration(50'000));
    connect(source_, &QAudioSource::stateChanged, this, &Recorder::inputStateChanged);
    input_ = source_->start();
    if (!input_) {
      discard();
      return result->error(QStringLiteral("record-failed"),
                           QStringLiteral("The microphone cannot be opened"));
    }
    connect(input_, &QIODevice::readyRead, this, &Recorder::readInput);
    state_ = State::Starting;
    starting_ = result;
    QTimer::singleShot(kStartTimeoutMs, this, [this, result] {
      if (starting_ == result) failStart(QStringLiteral("The recording did not start"));
    });
  }

  void pause(const Result& result) {
    if (!checkActive(result)) return;
    if (state_ == State::Recording) {
      readInput();  // what came before the pause belongs in the file
      if (!checkActive(result)) return;
      state_ = State::Paused;
      levelTimer_.stop();
      meter_.reset();
    }
    result->success(QCborValue(QCborValue::Null));
  }

  void resume(const Result& result) {
    if (!checkActive(result)) return;
    if (state_ == State::Paused) {
      if (input_) input_->readAll();  // the pause is left out
      state_ = State::Recording;
      meter_.reset();
      lastInput_.start();
      levelTimer_.start();
    }
    result->success(QCborValue(QCborValue::Null));
  }

  // Finishes the file and answers with its path; null when nothing was
  // recording.
  void stop(const Result& result) {
    if (state_ == State::Starting)
      return result->error(QStringLiteral("busy"), QStringLiteral("The recording is starting"));
    if (state_ == State::Recording) readInput();
    if (state_ == State::Idle) {
      // A recording that failed answers with what it kept.
      if (!keptPath_.isEmpty()) return result->success(std::exchange(keptPath_, QString()));
      if (!error_.isEmpty()) return result->error(QStringLiteral("record-failed"), error_);
      return result->success(QCborValue(QCborValue::Null));
    }
    closeInput();
    QString error;
    converter_.flush();
    bool ok = write(error);
    ok = ok && writer_.finish(&error);
    if (!ok) {
      discard();
      return result->error(QStringLiteral("record-failed"), error);
    }
    state_ = State::Idle;
    ownsFile_ = false;  // the caller's now
    result->success(path_);
  }

  // Ends a running or paused recording without keeping its file.
  void cancel() {
    if (state_ == State::Starting) return failStart(QStringLiteral("The recording was cancelled"));
    if (state_ != State::Idle) discard();
  }

 private:
  enum class State { Idle, Starting, Recording, Paused };

  bool checkActive(const Result& result) {
    if (state_ == State::Starting) {
      result->error(QStringLiteral("busy"), QStringLiteral("The recorder is busy"));
      return false;
    }
    if (state_ == State::Idle) {
      result->error(QStringLiteral("not-recording"),
                    error_.isEmpty() ? QStringLiteral("Nothing is recording") : error_);
      return false;
    }
    return true;
  }

  void readInput() {
    if (!input_) return;
    const QByteArray bytes = input_->readAll();
    if (!bytes.isEmpty()) lastInput_.start();
    if (bytes.isEmpty() || state_ == State::Paused) return;
    converter_.convert(bytes);
    if (converter_.frames() == 0) return;
    meter_.add(converter_.channel(0), converter_.frames());
    QString error;
    if (!write(error)) return fail(error);
    if (state_ == State::Starting) started();
  }

  bool write(QString& error) {
    const std::vector<const float*> planes = converter_.channelPointers();
    return writer_.write(planes.data(), converter_.frames(), &error);
  }

  void reportLevel() {
    readInput();
    if (state_ != State::Recording) return;
    if (lastInput_.isValid() && lastInput_.elapsed() > kInputSilenceMs)
      return fail(QStringLiteral("The microphone stopped delivering audio"));
    QCborMap event;
    event.insert(QStringLiteral("id"), id_);
    event.insert(QStringLiteral("dbfs"), meter_.take());
    sendEvent(event);
  }

  void started() {
    state_ = State::Recording;
    meter_.reset();
    lastInput_.start();
    levelTimer_.start();
    std::exchange(starting_, nullptr)->success(QCborValue(QCborValue::Null));
  }

  void failStart(const QString& error) {
    const Result result = std::exchange(starting_, nullptr);
    discard();
    if (result) result->error(QStringLiteral("record-failed"), error);
  }

  // The input or the file failed while recording or paused: what was
  // recorded is finished into the file and kept, when the file takes it.
  void fail(const QString& error) {
    if (state_ == State::Starting) return failStart(error);
    if (state_ == State::Idle) return;
    error_ = error;
    closeInput();
    // What the input delivered is in the writer already (a piece whose
    // write failed is not tried again).
    QString finishError;
    const bool kept = writer_.finish(&finishError);
    QCborMap event;
    event.insert(QStringLiteral("id"), id_);
    event.insert(QStringLiteral("error"), error_);
    if (kept) {
      state_ = State::Idle;
      ownsFile_ = false;  // the caller's now
      keptPath_ = path_;
      event.insert(QStringLiteral("path"), path_);
    } else {
      discard();
    }
    sendEvent(event);
  }

  void inputStateChanged(QAudio::State state) {
    if (state != QAudio::StoppedState || !source_ || source_->error() == QAudio::NoError) return;
    if (state_ != State::Idle) fail(QStringLiteral("The microphone stopped delivering audio"));
  }

  void closeInput() {
    levelTimer_.stop();
    input_ = nullptr;
    if (QAudioSource* source = std::exchange(source_, nullptr)) {
      source->disconnect(this);
      source->stop();
      // Qt's PulseAudio input runs the thread's pending events in its
      // destructor: deleted here, it could run the next call (a dispose
      // deleting this recorder) in the middle of this one. It goes once the
      // current call has returned.
      source->deleteLater();
    }
  }

  void discard() {
    closeInput();
    writer_.abandon();
    if (std::exchange(ownsFile_, false)) QFile::remove(path_);
    state_ = State::Idle;
  }

  const qint64 id_;
  State state_ = State::Idle;
  QAudioSource* source_ = nullptr;
  QIODevice* input_ = nullptr;  // owned by source_
  InputConverter converter_;
  AacFileWriter writer_;
  LevelMeter meter_;
  QTimer levelTimer_;
  Result starting_;
  QString path_;
  QString error_;            // why the last recording failed
  QString keptPath_;         // what a failed recording kept, until a stop takes it
  QElapsedTimer lastInput_;  // since the input last delivered audio
  bool ownsFile_ = false;    // path_ is this recording's unfinished file
};

// ---- The capture thread -----------------------------------------------------------

struct CaptureThread {
  vexo::plugin::PluginThread worker{QStringLiteral("AudioCapture")};
  QHash<qint64, Recorder*> recorders;  // touched on the capture thread only
};

CaptureThread& captureThread() {
  static CaptureThread* state = new CaptureThread;  // lives for the process
  return *state;
}

// As the application ends, recordings still open are dropped (with the
// thread's context, their parent).
void stopCaptureThread() {
  captureThread().worker.stop();
  captureThread().recorders.clear();
}

// Runs `job` on the capture thread after what was queued before it.
void onCaptureThread(std::function<void()> job) {
  QMetaObject::invokeMethod(captureThread().worker.context(stopCaptureThread), std::move(job),
                            Qt::QueuedConnection);
}

void handleOnCaptureThread(const QString& method, qint64 id, const QCborMap& args,
                           const QAudioDevice& device, const Result& result) {
  CaptureThread& state = captureThread();
  if (method == QLatin1String("create")) {
    state.recorders.insert(id, new Recorder(id, state.worker.current()));
    return result->success(id);
  }
  Recorder* recorder = state.recorders.value(id);
  if (!recorder)
    return result->error(QStringLiteral("unknown-recorder"), QStringLiteral("No such recorder"));
  if (method == QLatin1String("start")) return recorder->start(args, device, result);
  if (method == QLatin1String("pause")) return recorder->pause(result);
  if (method == QLatin1String("resume")) return recorder->resume(result);
  if (method == QLatin1String("stop")) return recorder->stop(result);
  if (method == QLatin1String("cancel")) {
    recorder->cancel();
    return result->success(QCborValue(QCborValue::Null));
  }
  if (method == QLatin1String("dispose")) {
    state.recorders.remove(id);
    recorder->cancel();
    delete recorder;
    return result->success(QCborValue(QCborValue::Null));
  }
  result->notImplemented();
}

// The input a start call names: the system's default when none is named;
// null when there is none.
QAudioDevice chosenInput(const QCborMap& args) {
  const QString wanted = args.value(QStringLiteral("device")).toString();
  if (wanted.isEmpty()) return QMediaDevices::defaultAudioInput();
  for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
    if (QString::fromUtf8(input.id()) == wanted || input.description() == wanted) return input;
  }
  return QAudioDevice();
}

qint64 lastId = 0;  // UI thread only

void handle(const QString& method, const QCborValue& args, Result result) {
  const QCborMap map = args.toMap();
  if (method == QLatin1String("hasPermission")) {
    // Qt 6.4 has no microphone permission API, and a desktop program may use
    // any input the system offers: the microphone is usable when there is a
    // default input.
    return result->success(!QMediaDevices::defaultAudioInput().isNull());
  }
  qint64 id = 0;
  if (method == QLatin1String("create")) {
    id = ++lastId;
  } else {
    const QCborValue idValue = map.value(QStringLiteral("id"));
    if (!idValue.isInteger())
      return result->error(QStringLiteral("invalid-arguments"),
                           QStringLiteral("A recorder id is required"));
    id = idValue.toInteger();
  }
  // The device list belongs to the UI thread.
  const QAudioDevice device = method == QLatin1String("start") ? chosenInput(map) : QAudioDevice();
  onCaptureThread([method, id, map, device, result] {
    handleOnCaptureThread(method, id, map, device, result);
  });
}

void registerHandlers(UiPluginRegistrarRef registrar) {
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

}  // namespace

VEXO_LAZY_PLUGIN_ENTRY(AudioRecorderPluginWork, registerHandlers)
