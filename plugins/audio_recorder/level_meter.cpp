#include "level_meter.h"

#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <cmath>

namespace vexo::plugin {

double rmsDbfs(double sumOfSquares, qint64 samples) {
  if (samples <= 0 || sumOfSquares <= 0) return kSilenceDbfs;
  const double meanSquare = sumOfSquares / double(samples);
  return std::max(kSilenceDbfs, 10.0 * std::log10(meanSquare));
}

LevelMeter::LevelMeter(const QAudioDevice& device, int intervalMs, Report report, QObject* parent)
    : QObject(parent), device_(device), report_(std::move(report)), timer_(this) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(intervalMs);
  connect(&timer_, &QTimer::timeout, this, &LevelMeter::tick);
}

LevelMeter::~LevelMeter() {
  if (source_) source_->stop();
}

void LevelMeter::open() {
  // Mono 16-bit at the recording's rate where the device takes it, else the
  // device's own format: every sample format is read through the format.
  QAudioFormat format;
  format.setSampleRate(44100);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device_.isFormatSupported(format)) format = device_.preferredFormat();
  format_ = format;
  source_ = new QAudioSource(device_, format_, this);
  // A small buffer: the level follows the input closely.
  source_->setBufferSize(format_.bytesForDuration(50'000));
  input_ = source_->start();
  if (input_) connect(input_, &QIODevice::readyRead, this, &LevelMeter::drain);
}

void LevelMeter::setActive(bool active) {
  drain();
  active_ = active;
  sumOfSquares_ = 0;
  samples_ = 0;
  if (active)
    timer_.start();
  else
    timer_.stop();
}

void LevelMeter::drain() {
  if (!input_) return;
  const QByteArray data = input_->readAll();
  if (!active_ || data.isEmpty()) return;
  const int frameBytes = format_.bytesPerFrame();
  const int sampleBytes = format_.bytesPerSample();
  if (frameBytes <= 0 || sampleBytes <= 0) return;
  const char* bytes = data.constData();
  const qsizetype frames = data.size() / frameBytes;
  // The first channel of each frame (the recording is mono).
  for (qsizetype i = 0; i < frames; ++i) {
    const double value = format_.normalizedSampleValue(bytes + i * frameBytes);
    sumOfSquares_ += value * value;
  }
  samples_ += frames;
}

void LevelMeter::tick() {
  drain();
  const double dbfs = rmsDbfs(sumOfSquares_, samples_);
  sumOfSquares_ = 0;
  samples_ = 0;
  report_(dbfs);
}

}  // namespace vexo::plugin
