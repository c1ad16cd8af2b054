#include "services/platform/audio_recorder_client.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>

#include "services/media/media_backend.h"
#include "utils/channel_call.h"
#include "utils/platform_exception.h"

namespace vexo {
namespace {

// The plug-in's Qt Multimedia starts on the media back end chosen for the
// process: the choice is made before the first call reaches it.
void chooseMediaBackend() { (void)media_backend::ensureChosen(); }

const ui::MethodChannel& recorderChannel() {
  chooseMediaBackend();
  static const ui::MethodChannel c(QStringLiteral("vexo/audio_recorder"));
  return c;
}

QCborMap idArgs(qint64 id) {
  QCborMap args;
  args.insert(QStringLiteral("id"), id);
  return args;
}

// Sends `method` for `id` without waiting for the answer.
void post(const QString& method, qint64 id) {
  ui::PendingCall* call = recorderChannel().invoke(method, idArgs(id));
  if (call->isFinished()) {
    delete call;
    return;
  }
  // Freed with its answer, or with the application when none comes before
  // it ends.
  call->setParent(QCoreApplication::instance());
  QObject::connect(call, &ui::PendingCall::finished, call, &QObject::deleteLater);
}

}  // namespace

struct PluginAudioRecorder::State {
  qint64 id = 0;
  bool creating = false;  // the plug-in is making the recorder
  AudioRecorderCreation creation;
  bool gone = false;    // the object was destroyed
  bool active = false;  // recording or paused
};

AudioRecorderEvents::AudioRecorderEvents() : channel_(QStringLiteral("vexo/audio_recorder/level")) {
  chooseMediaBackend();
  connect(&channel_, &ui::EventChannel::event, this, [this](const QCborValue& value) {
    const QCborMap event = value.toMap();
    const qint64 id = event.value(QStringLiteral("id")).toInteger();
    const QCborValue error = event.value(QStringLiteral("error"));
    if (error.isString()) {
      Q_EMIT failed(id, error.toString(), event.value(QStringLiteral("path")).toString());
      return;
    }
    const QCborValue dbfs = event.value(QStringLiteral("dbfs"));
    if (dbfs.isDouble() || dbfs.isInteger()) Q_EMIT level(id, dbfs.toDouble());
  });
  channel_.listen();
}

AudioRecorderEvents* AudioRecorderEvents::instance() {
  static AudioRecorderEvents* events = new AudioRecorderEvents;  // lives for the process
  return events;
}

namespace {

// The plug-in's id of the recorder, made on first use; calls that come while
// it is being made wait for it.
QCoro::Task<qint64> ensureRecorder(std::shared_ptr<PluginAudioRecorder::State> state) {
  while (state->id <= 0) {
    if (state->creating) {
      co_await qCoro(&state->creation, &AudioRecorderCreation::settled);
      if (state->id <= 0 && !state->creating)
        throw PlatformException(QStringLiteral("record-failed"),
                                QStringLiteral("The recorder could not be made"));
      continue;
    }
    state->creating = true;
    QCborValue id;
    try {
      id = co_await callPlatform(recorderChannel(), QStringLiteral("create"));
    } catch (...) {
      state->creating = false;
      Q_EMIT state->creation.settled();
      throw;
    }
    state->creating = false;
    state->id = id.toInteger();
    // Made for an object that has gone: given back at once.
    if (state->gone && state->id > 0) post(QStringLiteral("dispose"), state->id);
    Q_EMIT state->creation.settled();
    if (state->id <= 0)
      throw PlatformException(QStringLiteral("record-failed"),
                              QStringLiteral("The recorder could not be made"));
  }
  co_return state->id;
}

}  // namespace

PluginAudioRecorder::PluginAudioRecorder(QObject* parent)
    : AudioRecorder(parent), state_(std::make_shared<State>()) {
  // Listening before anything records, so that the first level is seen.
  AudioRecorderEvents* events = AudioRecorderEvents::instance();
  connect(events, &AudioRecorderEvents::level, this, [this](qint64 id, double dbfs) {
    if (id > 0 && id == state_->id) Q_EMIT amplitude(dbfs);
  });
  connect(events, &AudioRecorderEvents::failed, this,
          [this](qint64 id, const QString& message, const QString& keptPath) {
            if (id <= 0 || id != state_->id) return;
            state_->active = false;
            Q_EMIT failed(message, keptPath);
          });
}

PluginAudioRecorder::~PluginAudioRecorder() {
  state_->gone = true;
  if (state_->id <= 0) return;  // a "create" still under way disposes of its recorder
  if (state_->active) post(QStringLiteral("cancel"), state_->id);
  post(QStringLiteral("dispose"), state_->id);
}

qint64 PluginAudioRecorder::recorderId() const { return state_->id; }

QCoro::Task<bool> PluginAudioRecorder::hasPermission() {
  const QCborValue granted =
      co_await callPlatform(recorderChannel(), QStringLiteral("hasPermission"));
  co_return granted.toBool();
}

QCoro::Task<void> PluginAudioRecorder::start(RecordConfig config, QString path) {
  const std::shared_ptr<State> state = state_;
  const qint64 id = co_await ensureRecorder(state);
  QCborMap args = idArgs(id);
  args.insert(QStringLiteral("path"), path);
  args.insert(QStringLiteral("encoder"), config.encoder);
  args.insert(QStringLiteral("bitRate"), config.bitRate);
  args.insert(QStringLiteral("sampleRate"), config.sampleRate);
  args.insert(QStringLiteral("numChannels"), config.numChannels);
  args.insert(QStringLiteral("autoGain"), config.autoGain);
  args.insert(QStringLiteral("echoCancel"), config.echoCancel);
  args.insert(QStringLiteral("noiseSuppress"), config.noiseSuppress);
  args.insert(QStringLiteral("device"), config.device);
  args.insert(QStringLiteral("pauseOnInterruption"), config.pauseOnInterruption);
  co_await callPlatform(recorderChannel(), QStringLiteral("start"), args);
  // Gone meanwhile: the dispose sent by the destructor ends the recording.
  state->active = true;
}

QCoro::Task<void> PluginAudioRecorder::pause() {
  const qint64 id = co_await ensureRecorder(state_);
  co_await callPlatform(recorderChannel(), QStringLiteral("pause"), idArgs(id));
}

QCoro::Task<void> PluginAudioRecorder::resume() {
  const qint64 id = co_await ensureRecorder(state_);
  co_await callPlatform(recorderChannel(), QStringLiteral("resume"), idArgs(id));
}

QCoro::Task<std::optional<QString>> PluginAudioRecorder::stop() {
  const std::shared_ptr<State> state = state_;
  const qint64 id = co_await ensureRecorder(state);
  const QCborValue path =
      co_await callPlatform(recorderChannel(), QStringLiteral("stop"), idArgs(id));
  state->active = false;
  if (path.isString() && !path.toString().isEmpty()) co_return path.toString();
  co_return std::nullopt;
}

QCoro::Task<void> PluginAudioRecorder::cancel() {
  const std::shared_ptr<State> state = state_;
  const qint64 id = co_await ensureRecorder(state);
  co_await callPlatform(recorderChannel(), QStringLiteral("cancel"), idArgs(id));
  state->active = false;
}

}  // namespace vexo
