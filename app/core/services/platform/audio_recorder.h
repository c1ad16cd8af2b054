#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vexo {

// How a voice note is encoded: AAC-LC in an MPEG-4 audio file.
struct RecordConfig {
  QString encoder = QStringLiteral("aacLc");
  int bitRate = 96000;
  int sampleRate = 44100;
  int numChannels = 1;
  bool autoGain = false;
  bool echoCancel = false;
  bool noiseSuppress = false;
  // Empty: the system's default input.
  QString device;
  // What an audio interruption does to a running recording.
  bool pauseOnInterruption = true;
};

// The microphone recorder the recorder screen drives. The product's one is
// reached through the audio recorder plug-in; tests give their own. Every
// operation may throw (PlatformException for the plug-in's refusals).
class AudioRecorder : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~AudioRecorder() override = default;

  // Whether the microphone may be used, asking the user where the system does.
  virtual QCoro::Task<bool> hasPermission() = 0;
  // Starts recording into `path` (the file is created or replaced).
  virtual QCoro::Task<void> start(RecordConfig config, QString path) = 0;
  virtual QCoro::Task<void> pause() = 0;
  virtual QCoro::Task<void> resume() = 0;
  // Finishes the file; its path, or nothing when no file was written.
  virtual QCoro::Task<std::optional<QString>> stop() = 0;
  // Ends a running or paused recording without keeping it.
  virtual QCoro::Task<void> cancel() = 0;

 signals:
  // The input level in dBFS (0 at full scale, negative below), every 200 ms
  // while recording.
  void amplitude(double dbfs);
  // The recording ended by itself (the microphone is gone, the disk is
  // full): `message` says why; `keptPath` is the finished file with what was
  // recorded, empty when nothing could be kept. The recorder is then idle.
  void failed(const QString& message, const QString& keptPath);
};

// Makes the recorder a screen uses; the product installs the plug-in's one at
// start, tests install fakes. Null until installed.
using AudioRecorderSource = std::function<AudioRecorder*()>;
AudioRecorderSource& audioRecorderSource();

}  // namespace vexo
