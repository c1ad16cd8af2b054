// Text in the 14 standard PDF fonts, not embedded, is drawn from the
// substitutes in data/pdf_fonts beside the program when the system offers no
// font for them (this suite's fontconfig shows none, as a Windows without
// Arial, Times New Roman and Courier New): each font on a page of its own,
// and the demo's lab report (Helvetica), whose pages were white before.
#include <poppler-qt6.h>

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "pdf_document.h"

namespace {

// A one-page PDF (400 x 200 pt) with "Hamburg" in `baseFont`, not embedded.
QByteArray onePage(const QByteArray& baseFont) {
  const QByteArray content = "BT /F1 72 Tf 20 60 Td (Hamburg) Tj ET";
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] "
      "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
          "\nendstream",
  };
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < objects.size(); ++i) {
    offsets << pdf.size();
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const qsizetype offset : offsets)
    pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// Dark, opaque pixels: drawn text.
int inked(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128) ++count;
  return count;
}

const QString kReport = QStringLiteral(VEXO_DEMO_SAMPLES "/lab_report.pdf");

}  // namespace

class TestPdfFontSubstitutes : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Without this the suite proves nothing: the system must offer no font for
  // the report's Helvetica.
  void theSystemOffersNoStandardFont() {
    const std::unique_ptr<Poppler::Document> report = Poppler::Document::load(kReport);
    QVERIFY(report);
    const QList<Poppler::FontInfo> fonts = report->fonts();
    QCOMPARE(fonts.size(), 1);
    QCOMPARE(fonts.first().name(), QStringLiteral("Helvetica"));
    QVERIFY(!fonts.first().isEmbedded());
    QVERIFY2(fonts.first().file().isEmpty(), qPrintable(fonts.first().file()));
  }

  void eachStandardFontIsDrawn_data() {
    QTest::addColumn<QByteArray>("font");
    for (const char* name :
         {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
          "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Courier",
          "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Symbol", "ZapfDingbats",
          // Names that PDF writers use for the same fonts.
          "Arial", "Arial,Bold", "TimesNewRoman,Italic", "CourierNew"})
      QTest::newRow(name) << QByteArray(name);
  }
  void eachStandardFontIsDrawn() {
    QFETCH(QByteArray, font);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("page.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(onePage(font));
    file.close();
    QObject owner;
    vexo::pdf::OpenError error = vexo::pdf::OpenError::None;
    vexo::pdf::Document* document = vexo::pdf::openDocument(file.fileName(), &owner, error);
    QVERIFY(document);
    const QImage page = document->render(0, QSize(400, 200));
    QVERIFY(!page.isNull());
    QVERIFY2(inked(page) > 500, qPrintable(QString::number(inked(page))));
    // Drawn from a substitute: the view does not tell it as missing.
    QVERIFY(!document->textNotDrawn(0));
  }

  // The report's first and third pages: their text, not white sheets.
  void reportPagesAreDrawn_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("page 1") << 0;
    QTest::newRow("page 3") << 2;
  }
  void reportPagesAreDrawn() {
    QFETCH(int, page);
    QObject owner;
    vexo::pdf::OpenError error = vexo::pdf::OpenError::None;
    vexo::pdf::Document* document = vexo::pdf::openDocument(kReport, &owner, error);
    QVERIFY(document);
    QCOMPARE(document->pageCount(), 6);
    const QImage image = document->render(page, QSize(566, 800));
    QVERIFY(!image.isNull());
    QVERIFY2(inked(image) > 400, qPrintable(QString::number(inked(image))));
    QVERIFY(!document->textNotDrawn(page));
  }
};

QTEST_GUILESS_MAIN(TestPdfFontSubstitutes)
#include "test_pdf_font_substitutes.moc"
