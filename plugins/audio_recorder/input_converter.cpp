/*
 * Wraps a libswresample context that turns packed Qt input samples into planar float at a chosen
 * rate and one or two channels. open() must succeed first; each convert() or flush() then refills
 * the per-channel buffers in planes_ and sets frames_, which channel() and channelPointers()
 * expose until the next call.
 */
#include "input_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace vexo::plugin {

namespace {

AVSampleFormat sampleFormat(QAudioFormat::SampleFormat format) {
  switch (format) {
    case QAudioFormat::UInt8:
      return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
      return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
      return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
      return AV_SAMPLE_FMT_FLT;
    default:
      return AV_SAMPLE_FMT_NONE;
  }
}

}  // namespace

InputConverter::~InputConverter() { swr_free(&swr_); }

bool InputConverter::open(const QAudioFormat& input, int sampleRate, int channels, QString* error) {
  swr_free(&swr_);
  partial_.clear();
  frames_ = 0;
  const AVSampleFormat inFormat = sampleFormat(input.sampleFormat());
  const int inChannels = input.channelCount();
  if (inFormat == AV_SAMPLE_FMT_NONE || inChannels < 1 || input.sampleRate() <= 0 || channels < 1 ||
      channels > 2) {
    *error = QStringLiteral("The input's audio format cannot be read");
    return false;
  }
  AVChannelLayout inLayout;
  AVChannelLayout outLayout;
  av_channel_layout_default(&inLayout, inChannels);
  av_channel_layout_default(&outLayout, channels);
  // Output is planar float, so each channel gets its own buffer in planes_, while the packed input
  // formats need only one input pointer.
  int rc = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_FLTP, sampleRate, &inLayout,
                               inFormat, input.sampleRate(), 0, nullptr);
  // The mix is set here, not left to the library's surround rules (which
  // raise a mono mix of two equal channels by 3 dB).
  std::vector<double> matrix(size_t(channels * inChannels), 0.0);
  // Rows are outputs and columns inputs, with a stride of inChannels. A mono output averages, so a
  // stereo input gets 0.5 and 0.5. A stereo output copies input `out`, or the last input, so a
  // mono input feeds both sides.
  for (int out = 0; out < channels; ++out) {
    double* row = matrix.data() + out * inChannels;
    if (channels == 1)
      std::fill(row, row + inChannels, 1.0 / inChannels);
    else
      row[std::min(out, inChannels - 1)] = 1.0;
  }
  if (rc >= 0) rc = swr_set_matrix(swr_, matrix.data(), inChannels);
  if (rc >= 0) rc = swr_init(swr_);
  // These are released before the error check, so both paths free them.
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (rc < 0) {
    swr_free(&swr_);
    *error = QStringLiteral("The input's audio cannot be converted");
    return false;
  }
  frameBytes_ = input.bytesPerFrame();
  planes_.assign(size_t(channels), {});
  return true;
}

void InputConverter::convert(const QByteArray& bytes) {
  frames_ = 0;
  if (!swr_ || frameBytes_ <= 0) return;
  partial_.append(bytes);
  // Only whole frames go through: with 4-byte frames, 10 buffered bytes give 2 frames and leave 2
  // bytes in partial_.
  const int inputFrames = int(partial_.size() / frameBytes_);
  if (inputFrames == 0) return;
  const quint8* data = reinterpret_cast<const quint8*>(partial_.constData());
  run(&data, inputFrames);
  partial_.remove(0, qsizetype(inputFrames) * frameBytes_);
}

void InputConverter::flush() {
  frames_ = 0;
  if (swr_) run(nullptr, 0);
}

void InputConverter::run(const quint8** input, int inputFrames) {
  // The bound also counts samples still held in the resampler, so planes sized to it fit all
  // output. An error from swr_convert becomes zero frames.
  const int capacity = swr_get_out_samples(swr_, inputFrames);
  if (capacity <= 0) return;
  std::vector<quint8*> out;
  for (auto& plane : planes_) {
    plane.resize(size_t(capacity));
    out.push_back(reinterpret_cast<quint8*>(plane.data()));
  }
  const int done = swr_convert(swr_, out.data(), capacity, input, inputFrames);
  frames_ = std::max(done, 0);
}

std::vector<const float*> InputConverter::channelPointers() const {
  std::vector<const float*> pointers;
  for (const auto& plane : planes_) pointers.push_back(plane.data());
  return pointers;
}

}  // namespace vexo::plugin
