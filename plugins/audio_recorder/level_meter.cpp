/*
 * Sums squared samples over a window and turns their mean into decibels relative to full scale.
 */
#include "level_meter.h"

#include <algorithm>
#include <cmath>

namespace vexo::plugin {

double rmsDbfs(double sumOfSquares, qint64 samples) {
  if (samples <= 0 || sumOfSquares <= 0) return kSilenceDbfs;
  const double meanSquare = sumOfSquares / double(samples);
  // A full-scale square wave has a mean square of 1, so 10·log10(1) gives 0. Quieter results stop
  // at kSilenceDbfs.
  return std::max(kSilenceDbfs, 10.0 * std::log10(meanSquare));
}

void LevelMeter::add(const float* samples, int count) {
  for (int i = 0; i < count; ++i) {
    const double value = std::clamp(double(samples[i]), -1.0, 1.0);
    sumOfSquares_ += value * value;
  }
  samples_ += std::max(count, 0);
}

double LevelMeter::take() {
  const double dbfs = rmsDbfs(sumOfSquares_, samples_);
  reset();
  return dbfs;
}

void LevelMeter::reset() {
  sumOfSquares_ = 0;
  samples_ = 0;
}

}  // namespace vexo::plugin
