// Checks the PDF plug-in's Windows renderer (Poppler) on Windows, or under
// Wine: opens sample documents through the plug-in's own document code and
// writes the rendered pages as PNG files. No GUI application and no platform
// plug-in: rendering needs neither.
//   check_pdf_render <output folder> <fixtures folder> <mixed.pdf> <report.pdf>
// mixed.pdf: three pages (A4, A5 landscape, A4) of text in an embedded font,
// shapes and lines, as the tests' sample writer makes them. report.pdf: six
// pages of text in Helvetica, not embedded (the demo's lab report), which
// must draw from the standard font substitutes in data/pdf_fonts beside the
// program.
// Prints one line per check and exits non-zero when one fails.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <cstdlib>

#include "pdf_document.h"

using vexo::pdf::OpenError;

namespace {

QTextStream out(stdout);
int failures = 0;

void check(bool ok, const QString& what) {
  out << (ok ? "ok    " : "FAIL  ") << what << Qt::endl;
  if (!ok) ++failures;
}

// The page fitted into `box`, as the plug-in's channel fits it.
QSize fitted(QSize box, QSizeF page) {
  const qreal scale = std::min(box.width() / page.width(), box.height() / page.height());
  return QSize(qRound(page.width() * scale), qRound(page.height() * scale));
}

// Renders `page` fitted into `box` and saves it on white paper as `png`.
QImage renderTo(vexo::pdf::Document& document, int page, QSize box, const QString& png) {
  const QSize size = fitted(box, document.pagePointSize(page));
  const QImage image = document.render(page, size);
  if (image.isNull()) return image;
  QImage paper(image.size(), QImage::Format_RGB32);
  paper.fill(Qt::white);
  QPainter painter(&paper);
  painter.drawImage(0, 0, image);
  painter.end();
  paper.save(png);
  return image;
}

int inked(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128) ++count;
  return count;
}

bool near(QRgb pixel, QRgb expected) {
  return std::abs(qRed(pixel) - qRed(expected)) <= 16 &&
         std::abs(qGreen(pixel) - qGreen(expected)) <= 16 &&
         std::abs(qBlue(pixel) - qBlue(expected)) <= 16 && qAlpha(pixel) == 255;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 5) {
    out << "usage: check_pdf_render <output folder> <fixtures folder> <mixed.pdf> <report.pdf>"
        << Qt::endl;
    return 2;
  }
  const QDir output(QString::fromLocal8Bit(argv[1]));
  const QDir fixtures(QString::fromLocal8Bit(argv[2]));
  QObject owner;
  OpenError error = OpenError::None;

  const QString mixed = QString::fromLocal8Bit(argv[3]);
  vexo::pdf::Document* document = vexo::pdf::openDocument(mixed, &owner, error);
  check(document && error == OpenError::None, QStringLiteral("sample opened"));
  if (document) {
    check(document->pageCount() == 3, QStringLiteral("three pages"));
    check(document->pagePointSize(0).toSize() == QSize(595, 842), QStringLiteral("A4 portrait"));
    check(document->pagePointSize(1).toSize() == QSize(595, 420), QStringLiteral("A5 landscape"));
    const QImage a4 = renderTo(*document, 0, QSize(400, 400), output.filePath("mixed-1.png"));
    check(a4.size() == QSize(283, 400) && a4.format() == QImage::Format_ARGB32_Premultiplied,
          QStringLiteral("page 1 fitted, premultiplied ARGB32"));
    check(inked(a4) > 500, QStringLiteral("page 1 has text and shapes"));
    const QImage a5 = renderTo(*document, 1, QSize(800, 800), output.filePath("mixed-2.png"));
    check(a5.size() == QSize(800, 565), QStringLiteral("page 2 fitted"));
    check(qAlpha(a5.pixel(a5.width() / 2, a5.height() - 5)) == 0,
          QStringLiteral("blank areas are transparent"));
  }

  // Text in a standard font that the file does not embed.
  document = vexo::pdf::openDocument(QString::fromLocal8Bit(argv[4]), &owner, error);
  check(document && document->pageCount() == 6, QStringLiteral("report opened, six pages"));
  if (document) {
    for (const int page : {0, 2}) {
      const QImage image = renderTo(*document, page, QSize(800, 800),
                                    output.filePath(QStringLiteral("report-%1.png").arg(page + 1)));
      const int ink = inked(image);
      check(ink > 400, QStringLiteral("report page %1: its Helvetica text drawn (%2 dark pixels)")
                           .arg(page + 1)
                           .arg(ink));
    }
  }

  document = vexo::pdf::openDocument(fixtures.filePath("images.pdf"), &owner, error);
  check(document != nullptr, QStringLiteral("images.pdf opened"));
  if (document) {
    const QImage page = renderTo(*document, 0, QSize(595, 842), output.filePath("images-1.png"));
    check(!page.isNull() && near(page.pixel(172, 167), qRgb(0x20, 0x60, 0xc0)),
          QStringLiteral("JPEG image drawn"));
    check(!page.isNull() && near(page.pixel(423, 167), qRgb(0xd0, 0x70, 0x20)),
          QStringLiteral("JPEG 2000 image drawn"));
    check(document->pagePointSize(1).toSize() == QSize(842, 595),
          QStringLiteral("turned page: its size as shown"));
    const QImage turned = renderTo(*document, 1, QSize(842, 595), output.filePath("images-2.png"));
    check(!turned.isNull() && near(turned.pixel(675, 172), qRgb(0x20, 0x60, 0xc0)) &&
              near(turned.pixel(675, 423), qRgb(0xd0, 0x70, 0x20)),
          QStringLiteral("turned page: images drawn turned"));
  }

  document = vexo::pdf::openDocument(fixtures.filePath("locked.pdf"), &owner, error);
  check(!document && error == OpenError::PasswordRequired, QStringLiteral("locked.pdf: password"));
  const QString notes = output.filePath(QStringLiteral("notes.pdf"));
  QFile text(notes);
  if (text.open(QIODevice::WriteOnly)) text.write("These are plain notes, not a PDF.\n");
  text.close();
  document = vexo::pdf::openDocument(notes, &owner, error);
  check(!document && error == OpenError::NotAPdf, QStringLiteral("notes.pdf: not a PDF"));

  out << (failures ? "FAILED" : "PASSED") << Qt::endl;
  return failures ? 1 : 0;
}
