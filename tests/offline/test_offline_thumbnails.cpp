// Thumbnails of the offline files page look like the picture, whatever the
// PNG colour type and bit depth. The PNGs are written byte by byte so that
// each case has exactly the colour type and depth it names.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <array>

#include "services/storage/offline_thumbnails.h"

using namespace vexo;

namespace {

// Computes the CRC that ends every PNG chunk, over the chunk type and data. The 256-entry table is
// built once, on the first call, with eight shift-and-xor steps for each byte value.
quint32 crc32(const QByteArray& bytes) {
  static const auto table = [] {
    std::array<quint32, 256> t{};
    for (quint32 n = 0; n < 256; ++n) {
      quint32 c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The register starts as all ones and is inverted again at the end, as the PNG chunk CRC
  // requires. Each input byte, xored with the register's low byte, picks a table entry.
  quint32 c = 0xFFFFFFFFu;
  for (char b : bytes) c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// PNG stores lengths, widths, heights and CRCs as four big-endian bytes, so 256 becomes 00 00 01
// 00.
QByteArray be32(quint32 v) {
  QByteArray out(4, '\0');
  qToBigEndian(v, out.data());
  return out;
}

// The length counts only the data, while the CRC covers the type plus the data. An empty IEND
// chunk therefore gets length 0 and a CRC over its four type letters alone.
QByteArray chunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type) + data;
  return be32(quint32(data.size())) + body + be32(crc32(body));
}

// A PNG of `width` x `height` whose left half holds the samples `left` and
// the right half `right` (one value per channel, each at `depth` bits).
QByteArray png(int width, int height, int depth, int colorType, const QList<int>& left,
               const QList<int>& right, const QList<QRgb>& palette = {},
               const QByteArray& transparency = {}) {
  // Holds the raw scanlines before compression: each row is one filter byte followed by its packed
  // samples.
  QByteArray raw;
  for (int y = 0; y < height; ++y) {
    raw.append('\0');  // no filter
    quint32 bits = 0;
    int pending = 0;
    for (int x = 0; x < width; ++x) {
      // Pixels with x below width / 2 take the left samples and the rest take the right ones. For
      // width 256 that is columns 0 to 127 and 128 to 255.
      for (int sample : (x < width / 2 ? left : right)) {
        // Sixteen-bit samples go out high byte first, so 60 * 257 = 15420 gives the bytes 60 and
        // 60.
        if (depth == 16) {
          raw.append(char(sample >> 8));
          raw.append(char(sample & 0xFF));
          continue;
        }
        // Samples under eight bits are packed most significant first. At depth 2 the samples 2, 2,
        // 3, 3 fill one byte as 10 10 11 11, and at depth 8 every sample flushes at once.
        bits = (bits << depth) | quint32(sample);
        pending += depth;
        if (pending == 8) {
          raw.append(char(bits));
          bits = 0;
          pending = 0;
        }
      }
    }
    // A row whose bits do not fill its last byte is padded with zero bits on the right. Width 3 at
    // depth 4 leaves 4 bits pending, which are shifted up by 4. Every case in the table fills
    // whole bytes.
    if (pending) raw.append(char(bits << (8 - pending)));
  }
  QByteArray header = be32(quint32(width)) + be32(quint32(height));
  header.append(char(depth));
  header.append(char(colorType));
  // Compression, filter and interlace methods, all zero, so the rows are stored plainly from top
  // to bottom.
  header.append(QByteArray(3, '\0'));
  // The eight-byte PNG signature that must open the file.
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  out += chunk("IHDR", header);
  // PLTE is written only when entries are given, three bytes per entry, with the alpha of each
  // QRgb dropped. Palette transparency goes separately into tRNS.
  if (!palette.isEmpty()) {
    QByteArray entries;
    for (QRgb c : palette) {
      entries.append(char(qRed(c)));
      entries.append(char(qGreen(c)));
      entries.append(char(qBlue(c)));
    }
    out += chunk("PLTE", entries);
  }
  if (!transparency.isEmpty()) out += chunk("tRNS", transparency);
  // qCompress puts a four-byte uncompressed length in front of the zlib stream; mid(4) strips it,
  // so IDAT holds only the stream.
  out += chunk("IDAT", qCompress(raw, 9).mid(4));  // the zlib stream without Qt's length
  out += chunk("IEND", {});
  return out;
}

// A palette of `size` grey steps with two picked entries in colour.
QList<QRgb> palette(int size, int a, QRgb colourA, int b, QRgb colourB) {
  QList<QRgb> out;
  // Entries ramp the red channel from 0 to 255, with green and blue at 0; for size 4 that is 0,
  // 85, 170 and 255. qMax keeps size 1 from dividing by zero. The indices a and b must be below
  // size.
  for (int i = 0; i < size; ++i) out.append(qRgb(i * 255 / qMax(1, size - 1), 0, 0));
  out[a] = colourA;
  out[b] = colourB;
  return out;
}

const QRgb kRed = qRgb(200, 30, 40);
const QRgb kBlue = qRgb(30, 60, 200);
const QRgb kWhite = qRgb(255, 255, 255);

// Each channel may differ by up to 24. That leaves room for JPEG loss and resampling while still
// telling red, blue, white and the greys apart.
bool near(QRgb a, QRgb b) {
  return qAbs(qRed(a) - qRed(b)) <= 24 && qAbs(qGreen(a) - qGreen(b)) <= 24 &&
         qAbs(qBlue(a) - qBlue(b)) <= 24;
}

// Gives the colour as #rrggbb for failure messages.
QString text(QRgb c) { return QColor(c).name(); }

}  // namespace

class OfflineThumbnailsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a PNG with the colours expected on its left and right halves. Transparent
  // samples are expected to come out white in the thumbnail.
  void pngColourTypes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("left");
    QTest::addColumn<uint>("right");
    // Large enough that the decoder is asked for a smaller picture.
    const int w = 256, h = 128;
    // Colour type 3 is palette-indexed: index 0 maps to kRed and index 1 to kBlue.
    QTest::newRow("palette 1-bit")
        << png(w, h, 1, 3, {0}, {1}, {kRed, kBlue}) << uint(kRed) << uint(kBlue);
    // 1024 x 512 pixels, sixteen times the thumbnail in each direction.
    QTest::newRow("palette 1-bit, large")
        << png(4 * w, 4 * h, 1, 3, {0}, {1}, {kRed, kBlue}) << uint(kRed) << uint(kBlue);
    // tRNS holds one alpha per palette entry: entry 0 is opaque and entry 1 is fully transparent,
    // so the right half is expected white.
    QTest::newRow("palette 1-bit, one transparent")
        << png(w, h, 1, 3, {0}, {1}, {kRed, kBlue}, QByteArray("\xff\x00", 2)) << uint(kRed)
        << uint(kWhite);
    QTest::newRow("palette 2-bit")
        << png(w, h, 2, 3, {2}, {3}, palette(4, 2, kRed, 3, kBlue)) << uint(kRed) << uint(kBlue);
    QTest::newRow("palette 4-bit")
        << png(w, h, 4, 3, {9}, {14}, palette(16, 9, kRed, 14, kBlue)) << uint(kRed) << uint(kBlue);
    QTest::newRow("palette 8-bit")
        << png(w, h, 8, 3, {200}, {77}, palette(256, 200, kRed, 77, kBlue)) << uint(kRed)
        << uint(kBlue);
    QTest::newRow("grey 1-bit") << png(w, h, 1, 0, {0}, {1}) << uint(qRgb(0, 0, 0)) << uint(kWhite);
    // Grey samples scale up to 8 bits. At 2 bits, 1 × 255 / 3 = 85 and 2 gives 170; at 4 bits, 3 ×
    // 17 = 51 and 12 × 17 = 204.
    QTest::newRow("grey 2-bit") << png(w, h, 2, 0, {1}, {2}) << uint(qRgb(85, 85, 85))
                                << uint(qRgb(170, 170, 170));
    QTest::newRow("grey 4-bit") << png(w, h, 4, 0, {3}, {12}) << uint(qRgb(51, 51, 51))
                                << uint(qRgb(204, 204, 204));
    QTest::newRow("grey 8-bit") << png(w, h, 8, 0, {60}, {190}) << uint(qRgb(60, 60, 60))
                                << uint(qRgb(190, 190, 190));
    // Sixteen-bit samples are the 8-bit value times 257, so 60 × 257 reduces back to 60.
    QTest::newRow("grey 16-bit") << png(w, h, 16, 0, {60 * 257}, {190 * 257})
                                 << uint(qRgb(60, 60, 60)) << uint(qRgb(190, 190, 190));
    // Colour type 4 carries grey plus alpha. An alpha of 0 on the right makes that half
    // transparent, which is expected as white.
    QTest::newRow("grey with alpha")
        << png(w, h, 8, 4, {90, 255}, {90, 0}) << uint(qRgb(90, 90, 90)) << uint(kWhite);
    QTest::newRow("grey with alpha 16-bit") << png(w, h, 16, 4, {90 * 257, 65535}, {90 * 257, 0})
                                            << uint(qRgb(90, 90, 90)) << uint(kWhite);
    // Colour type 2 is RGB and type 6 is RGBA; the samples match kRed and kBlue exactly.
    QTest::newRow("RGB") << png(w, h, 8, 2, {200, 30, 40}, {30, 60, 200}) << uint(kRed)
                         << uint(kBlue);
    QTest::newRow("RGB 16-bit") << png(w, h, 16, 2, {200 * 257, 30 * 257, 40 * 257},
                                       {30 * 257, 60 * 257, 200 * 257})
                                << uint(kRed) << uint(kBlue);
    QTest::newRow("RGBA") << png(w, h, 8, 6, {200, 30, 40, 255}, {30, 60, 200, 0}) << uint(kRed)
                          << uint(kWhite);
    QTest::newRow("RGBA 16-bit") << png(w, h, 16, 6, {200 * 257, 30 * 257, 40 * 257, 65535},
                                        {30 * 257, 60 * 257, 200 * 257, 0})
                                 << uint(kRed) << uint(kWhite);
  }
  void pngColourTypes() {
    QFETCH(QByteArray, bytes);
    QFETCH(uint, left);
    QFETCH(uint, right);
    // The bytes go to a temporary file because makeThumbnail takes a path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    // The picture itself decodes as meant (the case is written right).
    const QImage original(path);
    QVERIFY(!original.isNull());
    QVERIFY2(near(QColor(original.pixelColor(10, 10)).rgb(), left) ||
                 original.pixelColor(10, 10).alpha() < 255,
             qPrintable(text(original.pixel(10, 10))));

    // 64 x 32 keeps the 2:1 shape of every case. The result must be JPEG bytes that decode to
    // exactly this size.
    const QSize size(64, 32);
    const std::optional<QByteArray> thumb = offline_thumbnails::makeThumbnail(path, size);
    QVERIFY(thumb.has_value());
    const QImage image = QImage::fromData(*thumb, "JPEG");
    QCOMPARE(image.size(), size);
    // Every sampled point of each half shows the half's colour: a dot
    // pattern or a wrong palette misses some of them.
    for (int y = 4; y < size.height() - 4; y += 3) {
      for (int x = 4; x < size.width() / 2 - 4; x += 3)
        QVERIFY2(near(image.pixel(x, y), left),
                 qPrintable(QStringLiteral("(%1,%2) %3, want %4")
                                .arg(x)
                                .arg(y)
                                .arg(text(image.pixel(x, y)), text(left))));
      for (int x = size.width() / 2 + 4; x < size.width() - 4; x += 3)
        QVERIFY2(near(image.pixel(x, y), right),
                 qPrintable(QStringLiteral("(%1,%2) %3, want %4")
                                .arg(x)
                                .arg(y)
                                .arg(text(image.pixel(x, y)), text(right))));
    }
  }
};

QTEST_MAIN(OfflineThumbnailsTest)
#include "test_offline_thumbnails.moc"
