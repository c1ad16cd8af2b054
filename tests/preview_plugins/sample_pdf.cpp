/*
 * Writes PDF fixtures for the preview plug-in tests. writeSamplePdf draws ordinary text-and-shape
 * pages through QPdfWriter. writeHostilePdf and writeStandardFontPdf build raw PDF objects by
 * hand, and pdfFile numbers those objects from 1 and adds a cross-reference table. deflatedRepeats
 * makes content streams that are small on disk but inflate to a set size, for the page-tree and
 * content-stream kinds. Every writer returns false when the file cannot be made.
 */
#include "sample_pdf.h"

#include <zlib.h>

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace vexo::test {
namespace {

// The fixture's own colours: test drawing, not the app's look.
const QColor kInk(20, 24, 40);
const QColor kBlock(40, 110, 200);
const QColor kRing(200, 60, 50);

// With mixedSizes, the odd indices (pages 2, 4, …) are A5 landscape and the rest A4 portrait. Zero
// margins make the paint rect the whole page.
QPageLayout layoutFor(int page, bool mixedSizes) {
  if (mixedSizes && page % 2 == 1)
    return QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF());
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

}  // namespace

bool writeSamplePdf(const QString& path, int pages, bool mixedSizes) {
  QPdfWriter writer(path);
  // At 72 dpi one device unit is one point, so the fixed coordinates below match paintRectPoints.
  writer.setResolution(72);
  writer.setCreator(QStringLiteral("Vexo tests"));
  // The first page's layout must be set before begin(), which opens that page. Later pages set
  // theirs before newPage() so it applies to the new page.
  writer.setPageLayout(layoutFor(0, mixedSizes));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  for (int page = 0; page < pages; ++page) {
    if (page > 0) {
      writer.setPageLayout(layoutFor(page, mixedSizes));
      if (!writer.newPage()) return false;
    }
    const QRectF area = writer.pageLayout().paintRectPoints();
    painter.setPen(kInk);
    QFont heading = painter.font();
    heading.setPointSize(28);
    painter.setFont(heading);
    painter.drawText(QRectF(36, 30, area.width() - 72, 50), Qt::AlignLeft,
                     QStringLiteral("Page %1").arg(page + 1));
    QFont body = heading;
    body.setPointSize(11);
    painter.setFont(body);
    for (int line = 0; line < 8; ++line)
      painter.drawText(
          QPointF(36, 110 + line * 18),
          QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog")
              .arg(line + 1)
              .arg(page + 1));
    // The block's width depends on the page, from 120 points on page 1 up to 200 on page 5, so
    // pages render differently.
    painter.fillRect(QRectF(36, 270, 120 + (page % 5) * 20, 60), kBlock);
    painter.setPen(QPen(kRing, 4));
    painter.drawEllipse(QRectF(area.width() - 180, 260, 120, 120));
    painter.setPen(QPen(kInk, 2));
    painter.drawLine(QPointF(36, area.height() - 60),
                     QPointF(area.width() - 36, area.height() - 60));
  }
  // end() completes the file. The existence check confirms that something was written.
  return painter.end() && QFile::exists(path);
}

}  // namespace vexo::test

namespace vexo::test {
namespace {

// A PDF file of `objects` (numbered from 1; the first is the catalog) with
// a correct cross-reference table.
QByteArray pdfFile(const QList<QByteArray>& objects) {
  // A header comment line of high bytes follows the version line, as the PDF format suggests, to
  // mark the file as binary.
  QByteArray out("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    // Each offset is the byte position of "N 0 obj" from the start of the file, which is what the
    // xref entries record.
    offsets.append(out.size());
    out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  // Entry 0 is the free-list head with generation 65535, so the count is objects + 1. For 3
  // objects the subsection header is "0 4".
  out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const qsizetype offset : offsets)
    out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

// A zlib stream of `total` bytes of `pattern` over and over, made a slice at
// a time.
QByteArray deflatedRepeats(qint64 total, const QByteArray& pattern) {
  // The stream is fed one 1 MiB slice of repeats again and again instead of building `total` bytes
  // in memory.
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  QByteArray slice;
  while (slice.size() < 1024 * 1024) slice += pattern;
  // The slice is cut to whole patterns so the repeats line up across slices. For a 20-byte pattern
  // that is 52428 copies, or 1048560 bytes.
  slice.truncate(1024 * 1024 / pattern.size() * pattern.size());
  QByteArray out;
  QByteArray chunk(256 * 1024, Qt::Uninitialized);
  for (qint64 done = 0; done < total || stream.avail_in > 0;) {
    if (stream.avail_in == 0) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(slice.constData()));
      // The last slice is only what remains of `total`.
      stream.avail_in = uInt(std::min<qint64>(slice.size(), total - done));
      done += stream.avail_in;
    }
    // Z_FINISH is passed only once the final input has been handed over.
    const int flush = done >= total ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
      stream.avail_out = uInt(chunk.size());
      deflate(&stream, flush);
      out.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&stream);
  return out;
}

}  // namespace

bool writeHostilePdf(const QString& path, HostilePdf kind, bool thenAFinePage) {
  QList<QByteArray> objects;
  switch (kind) {
    // Object 3 is a Pages node whose only kid is object 2, its own parent, so walking the tree
    // never reaches a page.
    case HostilePdf::loopingPageTree:
      objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"};
      break;
    case HostilePdf::deepPageTree: {
      // Nodes at levels 0–49999 are objects 2–50001, each the only kid of the one before. The page
      // is object 50002, and its parent is kDepth + 1 = 50001.
      constexpr int kDepth = 50000;
      objects.append("<< /Type /Catalog /Pages 2 0 R >>");
      for (int level = 0; level < kDepth; ++level) {
        const int self = 2 + level;
        QByteArray node =
            "<< /Type /Pages /Kids [" + QByteArray::number(self + 1) + " 0 R] /Count 1";
        if (level > 0) node += " /Parent " + QByteArray::number(self - 1) + " 0 R";
        objects.append(node + " >>");
      }
      objects.append("<< /Type /Page /Parent " + QByteArray::number(kDepth + 1) +
                     " 0 R /MediaBox [0 0 595 842] >>");
      break;
    }
    case HostilePdf::swellingContent:
    case HostilePdf::endlessStrokes: {
      // endlessStrokes inflates to 128 MiB of 20-byte line strokes, about 6.7 million of them.
      // swellingContent inflates to 1 GiB of spaces.
      const QByteArray content = kind == HostilePdf::endlessStrokes
                                     ? deflatedRepeats(qint64(128) << 20, "10 10 m 580 830 l S\n")
                                     : deflatedRepeats(qint64(1) << 30, " ");
      const bool second = thenAFinePage;
      objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                 second ? "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"
                        : "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                 "<< /Length " + QByteArray::number(content.size()) +
                     " /Filter /FlateDecode >>\nstream\n" + content + "\nendstream"};
      if (second) {
        const QByteArray square = "0 0 0 rg 100 300 400 400 re f";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R >>");
        objects.append("<< /Length " + QByteArray::number(square.size()) + " >>\nstream\n" +
                       square + "\nendstream");
      }
      break;
    }
  }
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(pdfFile(objects)) >= 0 && file.flush();
}

// Helvetica is named as a Type 1 base font and not embedded, so the renderer has to find or supply
// it.
bool writeStandardFontPdf(const QString& path) {
  const QByteArray content =
      "BT /F1 36 Tf 60 700 Td (Standard fonts) Tj 0 -60 Td (are found or brought along) Tj ET";
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 4 0 R >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
          "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(pdfFile(objects)) >= 0 && file.flush();
}

}  // namespace vexo::test
