// The input level of a recording: the RMS of the samples of one report
// window, in dBFS.
#ifndef VEXO_AUDIO_LEVEL_METER_H_
#define VEXO_AUDIO_LEVEL_METER_H_

#include <QtGlobal>

namespace vexo::plugin {

// The level reported for a window without any signal (digital silence).
inline constexpr double kSilenceDbfs = -160.0;

// The RMS level in dBFS of `sumOfSquares` over `samples` normalised samples
// (-1..1): 0 for a full-scale square wave, about -3 for a full-scale sine,
// kSilenceDbfs for silence or no samples.
double rmsDbfs(double sumOfSquares, qint64 samples);

// Sums the samples of the current window; take() ends the window.
class LevelMeter {
 public:
  void add(const float* samples, int count);
  // The window's level; starts the next window.
  double take();
  void reset();

 private:
  double sumOfSquares_ = 0;
  qint64 samples_ = 0;
};

}  // namespace vexo::plugin

#endif  // VEXO_AUDIO_LEVEL_METER_H_
