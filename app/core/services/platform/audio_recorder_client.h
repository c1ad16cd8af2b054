#pragma once

#include <ui_engine/ui_channels.h>

#include <QObject>
#include <memory>

#include "services/platform/audio_recorder.h"

namespace vexo {

// The level events of every recorder ("vexo/audio_recorder/level"),
// listened to from the first use on, for the process.
class AudioRecorderEvents : public QObject {
  Q_OBJECT
 public:
  static AudioRecorderEvents* instance();

 signals:
  void level(qint64 recorderId, double dbfs);
  // A recording that failed while it ran, and the file it kept (empty:
  // none).
  void failed(qint64 recorderId, const QString& message, const QString& keptPath);

 private:
  AudioRecorderEvents();
  ui::EventChannel channel_;
};

// Tells the calls waiting for a recorder of the plug-in that it was made or
// could not be.
class AudioRecorderCreation : public QObject {
  Q_OBJECT
 signals:
  void settled();
};

// The microphone recorder of the audio recorder plug-in (channel
// "vexo/audio_recorder"): one recorder of the plug-in per object, made on
// first use and disposed with the object (which cancels a recording still
// running or paused). Failures throw PlatformException with the plug-in's
// code ("folder-not-found", "no-input-device", "record-failed", "busy", ...).
class PluginAudioRecorder : public AudioRecorder {
  Q_OBJECT
 public:
  explicit PluginAudioRecorder(QObject* parent = nullptr);
  ~PluginAudioRecorder() override;

  QCoro::Task<bool> hasPermission() override;
  QCoro::Task<void> start(RecordConfig config, QString path) override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> resume() override;
  QCoro::Task<std::optional<QString>> stop() override;
  QCoro::Task<void> cancel() override;

  // What the plug-in calls the recorder (0 until it was made).
  qint64 recorderId() const;

  struct State;

 private:
  // Shared with calls still under way when the object goes.
  std::shared_ptr<State> state_;
};

}  // namespace vexo
