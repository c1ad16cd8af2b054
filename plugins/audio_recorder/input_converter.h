// Turns what an audio input delivers, in whatever format the device gave,
// into planar float samples at the recording's rate and channel count.
#ifndef VEXO_AUDIO_INPUT_CONVERTER_H_
#define VEXO_AUDIO_INPUT_CONVERTER_H_

#include <QAudioFormat>
#include <QByteArray>
#include <QString>
#include <vector>

struct SwrContext;

namespace vexo::plugin {

class InputConverter {
 public:
  InputConverter() = default;
  ~InputConverter();
  InputConverter(const InputConverter&) = delete;
  InputConverter& operator=(const InputConverter&) = delete;

  // Converts from `input` to `channels` channels (1 or 2) at `sampleRate`.
  // Several input channels are mixed down by their average; one input
  // channel fills both of a stereo output. False with `error` set when the
  // input format cannot be read.
  bool open(const QAudioFormat& input, int sampleRate, int channels, QString* error);

  // Converts the whole frames of `bytes` (a partial frame waits for the
  // next call); the result is in channel(0..channels-1), frames() long, until
  // the next call.
  void convert(const QByteArray& bytes);
  // What the resampler still holds, into the same buffers.
  void flush();

  int frames() const { return frames_; }
  int channels() const { return int(planes_.size()); }
  const float* channel(int i) const { return planes_[size_t(i)].data(); }
  std::vector<const float*> channelPointers() const;

 private:
  void run(const quint8** input, int inputFrames);

  SwrContext* swr_ = nullptr;
  int frameBytes_ = 0;
  QByteArray partial_;
  std::vector<std::vector<float>> planes_;
  int frames_ = 0;
};

}  // namespace vexo::plugin

#endif  // VEXO_AUDIO_INPUT_CONVERTER_H_
