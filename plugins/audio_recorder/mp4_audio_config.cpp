#include "mp4_audio_config.h"

#include <QFile>
#include <QtEndian>
#include <array>

namespace vexo::plugin {
namespace {

quint32 readU32(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData() + at));
}

void writeU32(QByteArray& data, qsizetype at, quint32 value) {
  qToBigEndian<quint32>(value, reinterpret_cast<uchar*>(data.data() + at));
}

// The child box `type` of the box at [begin, end) whose children start at
// `first`; -1 when absent or malformed.
qsizetype findChild(const QByteArray& data, qsizetype first, qsizetype end, const char* type) {
  qsizetype at = first;
  while (at + 8 <= end) {
    const quint32 size = readU32(data, at);
    if (size < 8 || at + qsizetype(size) > end) return -1;  // 64-bit sizes do not occur here
    if (data.mid(at + 4, 4) == QByteArray(type)) return at;
    at += size;
  }
  return -1;
}

// An MPEG-4 descriptor: tag, then its length in 7-bit groups.
struct Descriptor {
  int tag = -1;
  qsizetype body = 0;  // where its content starts
  qsizetype length = 0;
};

Descriptor readDescriptor(const QByteArray& data, qsizetype at, qsizetype end) {
  Descriptor d;
  if (at >= end) return d;
  d.tag = quint8(data[at++]);
  for (int i = 0; i < 4 && at < end; ++i) {
    const quint8 byte = quint8(data[at++]);
    d.length = (d.length << 7) | (byte & 0x7f);
    if (!(byte & 0x80)) {
      d.body = at;
      if (d.body + d.length > end) d.tag = -1;
      return d;
    }
  }
  d.tag = -1;
  return d;
}

QByteArray descriptor(int tag, const QByteArray& body) {
  QByteArray out;
  out.append(char(tag));
  // Four length bytes, as the muxer writes them.
  const qsizetype n = body.size();
  out.append(char(0x80 | ((n >> 21) & 0x7f)));
  out.append(char(0x80 | ((n >> 14) & 0x7f)));
  out.append(char(0x80 | ((n >> 7) & 0x7f)));
  out.append(char(n & 0x7f));
  return out + body;
}

int frequencyIndex(quint32 rate) {
  constexpr std::array<quint32, 13> rates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};
  for (size_t i = 0; i < rates.size(); ++i)
    if (rates[i] == rate) return int(i);
  return -1;
}

}  // namespace

QByteArray withAacDecoderConfig(const QByteArray& moov) {
  if (moov.size() < 8 || moov.mid(4, 4) != "moov" || readU32(moov, 0) != quint32(moov.size()))
    return {};
  // moov/trak/mdia/minf/stbl/stsd/mp4a/esds, remembering the boxes on the way.
  QList<qsizetype> path{0};
  qsizetype box = 0;
  for (const char* type : {"trak", "mdia", "minf", "stbl"}) {
    box = findChild(moov, box + 8, box + readU32(moov, box), type);
    if (box < 0) return {};
    path << box;
  }
  // stsd: a full box with an entry count before its entries.
  box = findChild(moov, box + 8, box + readU32(moov, box), "stsd");
  if (box < 0) return {};
  path << box;
  box = findChild(moov, box + 16, box + readU32(moov, box), "mp4a");
  if (box < 0) return {};
  path << box;
  const qsizetype mp4a = box;
  // A version 0 sound sample entry: 28 bytes of fields after the header.
  if (readU32(moov, mp4a) < 36 || qFromBigEndian<quint16>(moov.constData() + mp4a + 16) != 0)
    return {};
  const int channels = qFromBigEndian<quint16>(moov.constData() + mp4a + 24);
  const quint32 rate = readU32(moov, mp4a + 32) >> 16;
  const qsizetype esds = findChild(moov, mp4a + 36, mp4a + readU32(moov, mp4a), "esds");
  if (esds < 0) return {};
  const qsizetype esdsEnd = esds + readU32(moov, esds);

  const Descriptor es = readDescriptor(moov, esds + 12, esdsEnd);
  if (es.tag != 0x03 || es.length < 3) return {};
  const quint8 esFlags = quint8(moov[es.body + 2]);
  // No stream dependence, URL or OCR stream: the decoder config comes next.
  if (esFlags & 0xe0) return {};
  const Descriptor config = readDescriptor(moov, es.body + 3, es.body + es.length);
  if (config.tag != 0x04 || config.length < 13) return {};
  if (quint8(moov[config.body]) != 0x40) return {};  // not MPEG-4 audio
  const qsizetype configEnd = config.body + config.length;
  if (config.length > 13) {
    const Descriptor inner = readDescriptor(moov, config.body + 13, configEnd);
    if (inner.tag == 0x05) return {};  // configured already
  }
  const int index = frequencyIndex(rate);
  if (index < 0 || channels < 1 || channels > 7) return {};

  // AudioSpecificConfig: object type 2 (AAC LC), frequency index, channel
  // configuration, then three zero bits (1024-sample frames, no core coder,
  // no extension).
  const quint16 asc = quint16((2 << 11) | (index << 7) | (channels << 3));
  QByteArray ascBytes(2, 0);
  qToBigEndian<quint16>(asc, reinterpret_cast<uchar*>(ascBytes.data()));
  const QByteArray newConfig =
      descriptor(0x04, moov.mid(config.body, 13) + descriptor(0x05, ascBytes) +
                           moov.mid(config.body + 13, configEnd - config.body - 13));
  const QByteArray newEs =
      descriptor(0x03, moov.mid(es.body, 3) + newConfig +
                           moov.mid(configEnd, es.body + es.length - configEnd));
  const qsizetype esEnd = es.body + es.length;
  QByteArray newEsds = moov.mid(esds, 12) + newEs + moov.mid(esEnd, esdsEnd - esEnd);
  writeU32(newEsds, 0, quint32(newEsds.size()));
  const qsizetype delta = newEsds.size() - (esdsEnd - esds);

  QByteArray out = moov.left(esds) + newEsds + moov.mid(esdsEnd);
  for (qsizetype at : path) writeU32(out, at, readU32(out, at) + quint32(delta));
  return out;
}

bool addAacDecoderConfig(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) {
    *error = file.errorString();
    return false;
  }
  // The top-level boxes, to the last one.
  qint64 at = 0;
  qint64 moovAt = -1;
  quint32 moovSize = 0;
  const qint64 size = file.size();
  while (at + 8 <= size) {
    file.seek(at);
    const QByteArray head = file.read(8);
    if (head.size() != 8) break;
    qint64 boxSize = readU32(head, 0);
    if (boxSize == 1) {
      const QByteArray large = file.read(8);
      if (large.size() != 8) break;
      boxSize = qint64(qFromBigEndian<quint64>(large.constData()));
    } else if (boxSize == 0) {
      boxSize = size - at;
    }
    if (boxSize < 8 || at + boxSize > size) break;
    if (head.mid(4, 4) == "moov") {
      moovAt = at;
      moovSize = quint32(boxSize);
    }
    at += boxSize;
  }
  // Only an index at the end can grow without moving the samples.
  if (moovAt < 0 || moovAt + moovSize != size) return true;
  file.seek(moovAt);
  const QByteArray fixed = withAacDecoderConfig(file.read(moovSize));
  if (fixed.isEmpty()) return true;
  file.seek(moovAt);
  if (file.write(fixed) != fixed.size() || !file.flush()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace vexo::plugin
