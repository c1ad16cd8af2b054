// The input level of a recording, measured beside the recorder on a second
// stream from the same input device.
#ifndef VEXO_AUDIO_LEVEL_METER_H_
#define VEXO_AUDIO_LEVEL_METER_H_

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <QTimer>
#include <functional>

class QAudioSource;
class QIODevice;

namespace vexo::plugin {

// The level reported for a window without any signal (digital silence).
inline constexpr double kSilenceDbfs = -160.0;

// The RMS level in dBFS of `sumOfSquares` over `samples` normalised samples
// (-1..1): 0 for a full-scale square wave, about -3 for a full-scale sine,
// kSilenceDbfs for silence or no samples.
double rmsDbfs(double sumOfSquares, qint64 samples);

// Reads the input device and reports the RMS level of each window of
// `intervalMs` while active. Lives on the meter thread; not thread-safe.
class LevelMeter : public QObject {
 public:
  using Report = std::function<void(double dbfs)>;
  LevelMeter(const QAudioDevice& device, int intervalMs, Report report, QObject* parent);
  ~LevelMeter() override;

  // Opens the input; reporting starts with setActive(true).
  void open();
  // While inactive (paused) nothing is reported and what arrives is dropped.
  void setActive(bool active);

 private:
  void drain();
  void tick();

  QAudioDevice device_;
  Report report_;
  QAudioFormat format_;
  QAudioSource* source_ = nullptr;
  QIODevice* input_ = nullptr;
  QTimer timer_;
  bool active_ = false;
  double sumOfSquares_ = 0;
  qint64 samples_ = 0;
};

}  // namespace vexo::plugin

#endif  // VEXO_AUDIO_LEVEL_METER_H_
