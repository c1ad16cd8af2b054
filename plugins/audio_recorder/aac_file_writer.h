// Encodes planar float samples as AAC-LC and writes them into an MPEG-4
// audio file (".m4a"), with FFmpeg's own AAC encoder and its "ipod" muxer.
#ifndef VEXO_AAC_FILE_WRITER_H_
#define VEXO_AAC_FILE_WRITER_H_

#include <QString>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace vexo::plugin {

class AacFileWriter {
 public:
  AacFileWriter() = default;
  // Closes an open file without finishing it.
  ~AacFileWriter();
  AacFileWriter(const AacFileWriter&) = delete;
  AacFileWriter& operator=(const AacFileWriter&) = delete;

  // Creates (or replaces) the file at `path` and writes its header. False
  // with `error` set when the encoder does not take the settings or the file
  // cannot be written; nothing stays open then.
  bool open(const QString& path, int sampleRate, int channels, int bitRate, QString* error);
  bool isOpen() const { return format_ != nullptr; }

  // Appends `frames` samples of each of the open channel count's planes.
  // The file's time is the count of samples written: what is not written
  // (a pause) is not in it.
  bool write(const float* const* planes, int frames, QString* error);

  // Encodes what is buffered, drains the encoder, writes the file's index
  // and closes it.
  bool finish(QString* error);

  // Closes the file as it is (unplayable); the caller removes it.
  void abandon();

 private:
  bool encodeFrames(bool all, QString* error);
  bool send(AVFrame* frame, QString* error);

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  qint64 nextPts_ = 0;
};

}  // namespace vexo::plugin

#endif  // VEXO_AAC_FILE_WRITER_H_
