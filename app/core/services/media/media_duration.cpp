/*
 * Reads an audio file's playing time from its headers alone. probe opens the file, checks its
 * first 12 bytes for a RIFF/WAVE header or an "ftyp" box, and hands the open file to the matching
 * reader. The WAV reader walks chunks for the byte rate and the data size. The MPEG-4 reader uses
 * findBox to go from "moov" to "mvhd". Every read goes through readAt, so any short read ends as
 * 0.
 */
#include "services/media/media_duration.h"

#include <QFile>
#include <QtEndian>
#include <optional>

namespace vexo::media_duration {
namespace {

// Succeeds only when exactly `size` bytes are there; a negative offset, a failed seek or a short
// read give none.
std::optional<QByteArray> readAt(QFile& file, qint64 offset, qint64 size) {
  if (offset < 0 || !file.seek(offset)) return std::nullopt;
  QByteArray bytes = file.read(size);
  if (bytes.size() != size) return std::nullopt;
  return bytes;
}

quint32 be32(const QByteArray& b, int at) { return qFromBigEndian<quint32>(b.constData() + at); }
quint64 be64(const QByteArray& b, int at) { return qFromBigEndian<quint64>(b.constData() + at); }
quint32 le32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }

qint64 wavDuration(QFile& file) {
  // Chunks start right after the 12-byte RIFF/WAVE header. At most 64 chunks are walked before
  // giving up with 0.
  qint64 at = 12;
  quint32 byteRate = 0;
  for (int chunks = 0; chunks < 64; ++chunks) {
    const std::optional<QByteArray> head = readAt(file, at, 8);
    if (!head) return 0;
    const QByteArray id = head->left(4);
    const quint32 size = le32(*head, 4);
    if (id == "fmt ") {
      const std::optional<QByteArray> format = readAt(file, at + 8, 16);
      if (!format) return 0;
      // The byte rate sits at offset 8 of the fmt content. It must come before the data chunk, or
      // the duration is 0.
      byteRate = le32(*format, 8);
    } else if (id == "data") {
      if (byteRate == 0) return 0;
      // A stream written without knowing its end says 0 or the largest size.
      qint64 bytes = size;
      if (size == 0 || size == 0xFFFFFFFFu || at + 8 + qint64(size) > file.size())
        bytes = file.size() - at - 8;
      // 44100 Hz stereo 16-bit gives a byte rate of 176400, so 1764000 data bytes give 1764000 *
      // 1000 / 176400 = 10000 ms.
      return bytes * 1000 / byteRate;
    }
    // An odd-sized chunk is followed by one pad byte, which the step skips.
    at += 8 + qint64(size) + (size & 1);
  }
  return 0;
}

// The boxes from `begin` to `end`: the offset of the first of `type` and the
// end of its content, or none.
std::optional<std::pair<qint64, qint64>> findBox(QFile& file, qint64 begin, qint64 end,
                                                 const char* type) {
  qint64 at = begin;
  while (at + 8 <= end) {
    const std::optional<QByteArray> head = readAt(file, at, 8);
    if (!head) return std::nullopt;
    qint64 size = be32(*head, 0);
    qint64 content = at + 8;
    if (size == 1) {
      const std::optional<QByteArray> large = readAt(file, at + 8, 8);
      if (!large) return std::nullopt;
      size = qint64(be64(*large, 0));
      content = at + 16;
    } else if (size == 0) {
      size = end - at;
    }
    // A box smaller than its own header, or one that runs past `end`, stops the search. This also
    // keeps `at` moving forward, since every size counted is at least 8.
    if (size < content - at || at + size > end) return std::nullopt;
    // Compares the four type bytes, so `type` must be a four-character box name.
    if (head->mid(4, 4) == type) return std::make_pair(content, at + size);
    at += size;
  }
  return std::nullopt;
}

qint64 mp4Duration(QFile& file) {
  const auto moov = findBox(file, 0, file.size(), "moov");
  if (!moov) return 0;
  const auto mvhd = findBox(file, moov->first, moov->second, "mvhd");
  if (!mvhd) return 0;
  const std::optional<QByteArray> header = readAt(file, mvhd->first, 32);
  if (!header) return 0;
  quint64 scale = 0;
  quint64 length = 0;
  // Version 1 headers hold a 32-bit scale at 20 and a 64-bit length at 24; version 0 holds 32-bit
  // values at 12 and 16.
  if (header->at(0) == 1) {
    scale = be32(*header, 20);
    length = be64(*header, 24);
  } else {
    scale = be32(*header, 12);
    length = be32(*header, 16);
  }
  // All ones: the duration is not known.
  if (scale == 0 || length == 0xFFFFFFFFu || length >= (quint64(1) << 50)) return 0;
  // A scale of 44100 with a length of 441000 gives 10000 ms. Since the length is below 2^50,
  // multiplying it by 1000 stays below 2^60 and cannot overflow.
  return qint64(length * 1000 / scale);
}

}  // namespace

qint64 probe(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const std::optional<QByteArray> start = readAt(file, 0, 12);
  if (!start) return 0;
  if (start->startsWith("RIFF") && start->mid(8, 4) == "WAVE") return wavDuration(file);
  // An MPEG-4 file starts with its "ftyp" box, whose type sits at offset 4.
  if (start->mid(4, 4) == "ftyp") return mp4Duration(file);
  return 0;
}

}  // namespace vexo::media_duration
