/*
 * Implements AacFileWriter on FFmpeg. open sets up the ipod muxer, an AAC encoder for planar float
 * and one stream, writes the header and allocates an audio FIFO, a frame and a packet. write
 * queues samples in the FIFO, and encodeFrames cuts them into encoder-sized frames stamped with a
 * running sample count, which send encodes and muxes. finish flushes the remainder, drains the
 * encoder and writes the trailer, and abandon frees everything in any state and serves as the
 * common failure path.
 */
#include "aac_file_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <QDir>
#include <algorithm>

namespace vexo::plugin {

namespace {

// Formats an FFmpeg error code as "what: reason" with av_strerror's text.
QString avError(const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(text));
}

}  // namespace

AacFileWriter::~AacFileWriter() { abandon(); }

bool AacFileWriter::open(const QString& path, int sampleRate, int channels, int bitRate,
                         QString* error) {
  // Reopening drops whatever an earlier open left, without finishing it.
  abandon();
  // Every failure frees all that was allocated so far, so after a false return isOpen() is false.
  const auto fail = [&](const QString& text) {
    abandon();
    *error = text;
    return false;
  };
  const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
  if (!encoder) return fail(QStringLiteral("No AAC encoder is available"));
  const QByteArray file = QDir::toNativeSeparators(path).toUtf8();
  // The path is only recorded here; the file itself is opened later by avio_open.
  int rc = avformat_alloc_output_context2(&format_, nullptr, "ipod", file.constData());
  if (rc < 0 || !format_) return fail(avError("The MPEG-4 audio writer is not available", rc));

  codec_ = avcodec_alloc_context3(encoder);
  if (!codec_) return fail(QStringLiteral("Out of memory"));
  codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  codec_->sample_rate = sampleRate;
  // Default layout for the channel count: 1 gives mono, 2 gives stereo.
  av_channel_layout_default(&codec_->ch_layout, channels);
  codec_->bit_rate = bitRate;
  codec_->profile = FF_PROFILE_AAC_LOW;
  // One tick per sample, so a pts is a sample count: at 44100 Hz, pts 44100 is one second.
  codec_->time_base = AVRational{1, sampleRate};
  // The decoder's configuration goes into the file's index ("esds").
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  rc = avcodec_open2(codec_, encoder, nullptr);
  if (rc < 0) return fail(avError("The AAC encoder does not take these settings", rc));

  stream_ = avformat_new_stream(format_, nullptr);
  if (!stream_) return fail(QStringLiteral("Out of memory"));
  // The muxer may change the stream's time base in avformat_write_header, which is why send
  // rescales every packet.
  stream_->time_base = codec_->time_base;
  rc = avcodec_parameters_from_context(stream_->codecpar, codec_);
  if (rc < 0) return fail(avError("The audio track cannot be set up", rc));

  rc = avio_open(&format_->pb, file.constData(), AVIO_FLAG_WRITE);
  if (rc < 0) return fail(avError("The file cannot be written", rc));
  rc = avformat_write_header(format_, nullptr);
  if (rc < 0) return fail(avError("The file cannot be written", rc));

  // Room for four encoder frames to start (4096 samples per channel at AAC's 1024-sample frames);
  // the FIFO grows on write as needed.
  fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, codec_->frame_size * 4);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!fifo_ || !frame_ || !packet_) return fail(QStringLiteral("Out of memory"));
  nextPts_ = 0;
  return true;
}

bool AacFileWriter::write(const float* const* planes, int frames, QString* error) {
  if (!isOpen()) {
    *error = QStringLiteral("The file is not open");
    return false;
  }
  // A count of zero or less is accepted and writes nothing.
  if (frames <= 0) return true;
  // av_audio_fifo_write only reads the planes, though it takes them as void**.
  void** data = reinterpret_cast<void**>(const_cast<float**>(planes));
  // A short write means the FIFO could not grow to hold the samples.
  if (av_audio_fifo_write(fifo_, data, frames) < frames) {
    *error = QStringLiteral("Out of memory");
    return false;
  }
  return encodeFrames(false, error);
}

bool AacFileWriter::finish(QString* error) {
  if (!isOpen()) {
    *error = QStringLiteral("The file is not open");
    return false;
  }
  // The partial last frame goes first, then a null frame drains the encoder; the trailer is
  // written only if both succeed.
  bool ok = encodeFrames(true, error) && send(nullptr, error);
  if (ok) {
    const int rc = av_write_trailer(format_);
    if (rc < 0) {
      *error = avError("The file cannot be finished", rc);
      ok = false;
    }
  }
  if (ok) {
    // Closing the file here reports a failed final flush, which the close in abandon would not.
    const int rc = avio_closep(&format_->pb);
    if (rc < 0) {
      *error = avError("The file cannot be finished", rc);
      ok = false;
    }
  }
  // Frees everything whether or not finishing succeeded; after a failure the file stays
  // incomplete.
  abandon();
  return ok;
}

void AacFileWriter::abandon() {
  if (format_) {
    // The file is closed before the context is freed, since avformat_free_context does not close
    // pb.
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
  }
  stream_ = nullptr;
  avcodec_free_context(&codec_);
  if (fifo_) av_audio_fifo_free(fifo_);
  fifo_ = nullptr;
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

// Feeds whole encoder frames from the buffer; with `all` also the last,
// shorter one.
bool AacFileWriter::encodeFrames(bool all, QString* error) {
  const int frameSize = codec_->frame_size;
  // With a frame size of 1024, 2500 buffered samples give two full frames and leave 452; with
  // `all` set, a third frame of 452 follows.
  while (av_audio_fifo_size(fifo_) >= frameSize || (all && av_audio_fifo_size(fifo_) > 0)) {
    const int count = std::min(frameSize, av_audio_fifo_size(fifo_));
    // The frame gets fresh buffers on each pass because the encoder may still hold a reference to
    // the previous frame's data.
    av_frame_unref(frame_);
    frame_->nb_samples = count;
    frame_->format = codec_->sample_fmt;
    frame_->sample_rate = codec_->sample_rate;
    int rc = av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    if (rc >= 0) rc = av_frame_get_buffer(frame_, 0);
    if (rc < 0) {
      *error = avError("Out of memory", rc);
      return false;
    }
    if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), count) < count) {
      *error = QStringLiteral("The audio buffer failed");
      return false;
    }
    frame_->pts = nextPts_;
    // The pts advances by the samples actually sent, so timestamps run without gaps, e.g. 0, 1024,
    // 2048, then 2048 plus the last short frame.
    nextPts_ += count;
    if (!send(frame_, error)) return false;
  }
  return true;
}

// Gives the encoder one frame (null: the end) and writes what it returns.
bool AacFileWriter::send(AVFrame* frame, QString* error) {
  // A null frame starts draining: the encoder then returns its remaining packets and finally
  // AVERROR_EOF.
  int rc = avcodec_send_frame(codec_, frame);
  if (rc < 0) {
    *error = avError("The audio cannot be encoded", rc);
    return false;
  }
  for (;;) {
    rc = avcodec_receive_packet(codec_, packet_);
    // EAGAIN means more input is needed before the next packet, and EOF means the encoder is
    // drained; both end the loop successfully.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) {
      *error = avError("The audio cannot be encoded", rc);
      return false;
    }
    // Timestamps go from the codec's sample time base to whatever time base the muxer gave the
    // stream.
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    rc = av_interleaved_write_frame(format_, packet_);  // takes the packet's data
    if (rc < 0) {
      *error = avError("The file cannot be written", rc);
      return false;
    }
  }
}

}  // namespace vexo::plugin
