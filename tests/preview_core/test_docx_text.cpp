// The text of Word documents and plain text files, on archives the tests
// write with libzip.
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

#include "services/documents/docx_text.h"
#include "support/test_support.h"
#include "utils/shown_text.h"

using namespace vexo;

namespace {

// kHead ends with w:body still open, so document() gives a well-formed part for a well-formed
// body; the malformed-XML case uses kHead alone to leave it unclosed.
const QByteArray kHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
const QByteArray kTail = "</w:body></w:document>";

QByteArray document(const QByteArray& body) { return kHead + body + kTail; }

using Entries = QList<std::pair<QString, QByteArray>>;

// Writes a ZIP archive (deflated entries) and returns its path.
QString writeZip(const QString& path, const Entries& entries) {
  int error = 0;
  // Any failure to create or write the archive stops the whole test run through qFatal.
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) qFatal("cannot create %s", qPrintable(path));
  for (const auto& [name, bytes] : entries) {
    // The last argument 0 leaves each buffer owned by entries, so libzip neither copies nor frees
    // it.
    zip_source_t* source =
        zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const zip_int64_t index =
        zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE);
    // Deflate at level 1 keeps a part that is mostly padding small inside the archive, which the
    // oversize test relies on.
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
  }
  // The buffers are read here, while `entries` is alive.
  if (zip_close(archive) != 0) qFatal("cannot write %s", qPrintable(path));
  return path;
}

// A Word document: the content types, the package relationships and the
// document part.
Entries wordPackage(const QByteArray& documentXml) {
  // The content types part declares only an xml default and the relationships part is empty: just
  // enough package around word/document.xml.
  return {
      {QStringLiteral("[Content_Types].xml"),
       R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>)"},
      {QStringLiteral("_rels/.rels"),
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)"},
      {QStringLiteral("word/document.xml"), documentXml},
  };
}

// text goes in unescaped, so callers can pass entities, CDATA or markup straight into w:t.
QString run(const QString& text) { return QStringLiteral("<w:r><w:t>%1</w:t></w:r>").arg(text); }

// Every parse error begins with this prefix; the failure tests then look for a reason after it.
const QString kParseFailure = QStringLiteral("Failed to parse Word document: ");

}  // namespace

class DocxTextTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // counter gives each archive its own name in the one temporary directory, doc1.docx, doc2.docx
  // and so on, so no archive overwrites another.
  int counter = 0;

  QString docx(const Entries& entries) {
    return writeZip(dir.filePath(QStringLiteral("doc%1.docx").arg(++counter)), entries);
  }
  QString docxOf(const QByteArray& documentXml) { return docx(wordPackage(documentXml)); }

 private slots:
  void textOfParagraphs_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    const auto p = [](const QString& runs) { return QStringLiteral("<w:p>%1</w:p>").arg(runs); };
    // Runs join with no separator and paragraphs with a blank line: "Hel" + "lo wor" + "ld" gives
    // "Hello world".
    QTest::newRow("runs split inside a word")
        << (p(run("Hel") + run("lo wor") + run("ld")) + p(run("Second"))).toUtf8()
        << QStringLiteral("Hello world\n\nSecond");
    // The self-closed, empty and tab-only paragraphs add nothing; xml:space preserve keeps the
    // run's spaces, and trimming the whole removes only the two leading ones, so "padded " keeps
    // its trailing space.
    QTest::newRow("empty paragraphs add nothing, the whole is trimmed")
        << ("<w:p/>" + p(R"(<w:r><w:t xml:space="preserve">  padded </w:t></w:r>)") + p("") +
            p(run("end")) + "<w:p><w:r><w:tab/></w:r></w:p>")
               .toUtf8()
        << QStringLiteral("padded \n\nend");
    QTest::newRow("paragraphs without text give an empty text")
        << (p("<w:r><w:tab/></w:r>") + p("<w:r><w:br/></w:r>") + "<w:p/>").toUtf8() << QString();
    // The text box paragraph sits inside the outer one, so "Inner" appears within the outer
    // paragraph's text and again as a paragraph of its own.
    QTest::newRow("a paragraph in a text box counts in both paragraphs")
        << p(run("Outer ") + "<w:r><w:txbxContent>" + p(run("Inner")) + "</w:txbxContent></w:r>" +
             run(" tail"))
               .toUtf8()
        << QStringLiteral("Outer Inner tail\n\nInner");
    // instrText and delText are skipped; only w:t contributes, with &amp; and the CDATA section
    // resolved to their characters.
    QTest::newRow("only w:t text, entities and CDATA resolved")
        << p("<w:r><w:instrText>PAGE</w:instrText><w:t>A &amp; B </w:t><w:t><![CDATA[<c>]]></w:t>"
             "<w:delText>gone</w:delText></w:r>")
               .toUtf8()
        << QStringLiteral("A & B <c>");
    QTest::newRow("text in a table's paragraphs, in document order")
        << ("<w:tbl><w:tr><w:tc>" + p(run("cell 1")) + "</w:tc><w:tc>" + p(run("cell 2")) +
            "</w:tc></w:tr></w:tbl>")
               .toUtf8()
        << QStringLiteral("cell 1\n\ncell 2");
    QTest::newRow("text outside a paragraph is left out")
        << ("<w:sdt>" + run("loose") + "</w:sdt>" + p(run("kept"))).toUtf8()
        << QStringLiteral("kept");
    QTest::newRow("non-ASCII text")
        << p(run(QStringLiteral("Müller – 東京 😀"))).toUtf8() << QStringLiteral("Müller – 東京 😀");
  }
  void textOfParagraphs() {
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(docx_text::parseDocxText(docxOf(document(body))), expected);
  }

  // The part is read in pieces: a character whose bytes fall on both sides
  // of a piece boundary is still one character, whatever the boundary.
  void longDocumentWithCharactersAcrossPieceBoundaries() {
    // Shifting the lead-in by 0 to 3 bytes moves each multi-byte character against the piece
    // boundaries, so across the four passes boundaries fall at different offsets inside the 3-byte
    // and 4-byte sequences.
    for (int shift = 0; shift < 4; ++shift) {
      QByteArray body;
      QString expected;
      // Paragraphs of 3-byte and 4-byte characters with a varying lead-in,
      // past several 64 KiB pieces.
      const QString chars = QStringLiteral("€東😀");
      // Paragraphs are added until the body reaches 300 KiB, which crosses four 64 KiB piece
      // boundaries.
      for (int i = 0; body.size() < 300 * 1024; ++i) {
        // Each paragraph is 0 to 5 x characters followed by 40 copies of a 3+3+4-byte group, 400
        // bytes; for example, shift 1 and i 4 give 2 x characters.
        const QString text = QString(shift + i % 3, QLatin1Char('x')) + chars.repeated(40);
        body += "<w:p>" + run(text).toUtf8() + "</w:p>";
        expected += text + QStringLiteral("\n\n");
      }
      // expected ends with the blank line added after the last paragraph; trimmed drops it to
      // match the parser's trimmed result.
      QCOMPARE(docx_text::parseDocxText(docxOf(document(body))), expected.trimmed());
    }
  }

  void notAWordDocument() {
    // This is a valid zip that lacks word/document.xml, so the result is a message of its own
    // rather than the parse-failure prefix.
    const QString missing = docx({{QStringLiteral("word/other.xml"), document("")},
                                  {QStringLiteral("[Content_Types].xml"), "<Types/>"}});
    QCOMPARE(docx_text::parseDocxText(missing),
             QStringLiteral("Not a valid Word document (missing word/document.xml)"));
  }

  void failures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // a part of the text after the prefix
    QTest::newRow("not an archive")
        << QStringLiteral("text") << QStringLiteral("Not a zip archive");
    // An empty reason matches any text, so rows like this one check only the prefix and the two
    // no-expansion checks below.
    QTest::newRow("an archive cut short") << QStringLiteral("cut") << QStringLiteral("");
    QTest::newRow("no such file") << QStringLiteral("missing") << QStringLiteral("No such file");
    QTest::newRow("malformed XML")
        << QStringLiteral("xml") << QStringLiteral("Premature end of document");
    QTest::newRow("invalid UTF-8") << QStringLiteral("utf8") << QStringLiteral("invalid UTF-8");
    QTest::newRow("a sequence cut off at the end")
        << QStringLiteral("utf8-end") << QStringLiteral("invalid UTF-8");
    QTest::newRow("a billion laughs") << QStringLiteral("laughs") << QStringLiteral("DTD");
    QTest::newRow("an outside entity") << QStringLiteral("external") << QStringLiteral("DTD");
    QTest::newRow("an undeclared entity") << QStringLiteral("entity") << QStringLiteral("");
  }
  void failures() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QString path;
    // Each kind builds a file that fails in its own way; the missing kind only picks a path and
    // never creates the file.
    if (kind == QLatin1String("text")) {
      path = dir.filePath("plain.docx");
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("This is a text file, not a Word document.\n");
    } else if (kind == QLatin1String("cut")) {
      const QString whole = docxOf(document("<w:p>" + run("x").toUtf8() + "</w:p>"));
      QFile file(whole);
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray bytes = file.readAll();
      path = dir.filePath("cut.docx");
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      // Dropping the last 30 bytes cuts into the directory records at the end of the archive, so
      // it no longer opens as a whole zip.
      out.write(bytes.left(bytes.size() - 30));
    } else if (kind == QLatin1String("missing")) {
      path = dir.filePath("nothing-here.docx");
    } else if (kind == QLatin1String("xml")) {
      // The paragraph and w:body are left open, so the XML reader reaches the end of input too
      // early.
      path = docxOf(kHead + "<w:p><w:t>open");
    } else if (kind == QLatin1String("utf8")) {
      path = docxOf(document("<w:p><w:r><w:t>bad \xC3\x28 byte</w:t></w:r></w:p>"));
    } else if (kind == QLatin1String("utf8-end")) {
      // The truncated sequence is appended after the closing tag, making it the part's last bytes;
      // the reader must still reject it even though all the XML before it is well-formed.
      path = docxOf(document("<w:p>" + run("x").toUtf8() + "</w:p>") + "\xE2\x82");
    } else if (kind == QLatin1String("laughs")) {
      // Each entity l1 to l9 is ten references to the one before it, so l9 would expand to 10^9
      // copies of "ha"; the parser must refuse the DTD rather than expand it.
      QByteArray dtd = "<!DOCTYPE w:document [<!ENTITY l0 \"ha\">";
      for (int i = 1; i < 10; ++i)
        dtd += QStringLiteral("<!ENTITY l%1 \"%2\">")
                   .arg(i)
                   .arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10))
                   .toUtf8();
      dtd += "]>";
      path =
          docxOf(R"(<?xml version="1.0"?>)" + dtd +
                 "<w:document><w:body><w:p><w:r><w:t>&l9;</w:t></w:r></w:p></w:body></w:document>");
    } else if (kind == QLatin1String("external")) {
      // An external entity pointing at a local file; the DTD has to be refused before anything is
      // read from that file.
      path = docxOf(
          R"(<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY e SYSTEM "file:///etc/passwd">]>)"
          "<w:document><w:body><w:p><w:r><w:t>&e;</w:t></w:r></w:p></w:body></w:document>");
    } else if (kind == QLatin1String("entity")) {
      // secret is never declared and there is no DTD, so the reader fails on an unknown entity.
      path = docxOf(document("<w:p><w:r><w:t>&secret;</w:t></w:r></w:p>"));
    }
    const QString text = docx_text::parseDocxText(path);
    QVERIFY2(text.startsWith(kParseFailure), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    // These two checks run for every row, so no failure path may let expanded entity text or file
    // content into the message.
    QVERIFY2(!text.contains(QStringLiteral("hahaha")), "an entity was expanded");
    QVERIFY2(!text.contains(QStringLiteral("root:")), "an outside file was read");
  }

  // A document part that expands past 64 MiB is refused, whether its size
  // is told in the archive or only shows while it is read.
  void oversizedDocumentPart() {
    // Spaces between two paragraphs: well-formed, and deflated to ~65 KiB.
    const qsizetype size = qsizetype(64) * 1024 * 1024 + 1024;
    // big starts as a document with one paragraph; spaces inserted right after kHead, ahead of
    // that paragraph and inside w:body, pad it to 64 MiB plus 1 KiB while keeping the XML
    // well-formed.
    QByteArray big = document("<w:p>" + run("first").toUtf8() + "</w:p>");
    big.insert(kHead.size(), QByteArray(size - big.size(), ' '));
    const QString told = docxOf(big);
    QString text = docx_text::parseDocxText(told);
    // With the true size in the headers, the part is refused before inflating, and the message
    // names it.
    QCOMPARE(text, kParseFailure + QStringLiteral("word/document.xml expands past 64 MiB"));

    // The same archive claiming 1000 bytes in both headers of the entry.
    QFile file(told);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const QByteArray name = "word/document.xml";
    int patched = 0;
    // Both the local file header and the central directory header carry the entry's uncompressed
    // size, so both are patched and neither tells the truth.
    for (const QByteArray& signature : {QByteArray("PK\x03\x04"), QByteArray("PK\x01\x02")}) {
      for (qsizetype at = bytes.indexOf(signature); at >= 0;
           at = bytes.indexOf(signature, at + 4)) {
        const bool central = signature[2] == '\x01';
        // In the ZIP layout the file name follows a 30-byte local header or a 46-byte central
        // header; headers of any other entry are skipped.
        const qsizetype nameAt = at + (central ? 46 : 30);
        if (bytes.mid(nameAt, name.size()) != name) continue;
        // The uncompressed size field is at offset 22 in a local header and 24 in a central one,
        // and is stored low byte first, as the loop below writes it.
        const qsizetype sizeAt = at + (central ? 24 : 22);
        const quint32 small = 1000;
        for (int i = 0; i < 4; ++i) bytes[sizeAt + i] = char((small >> (8 * i)) & 0xFF);
        ++patched;
      }
    }
    // Exactly one local and one central header match, so a count of two shows both were found and
    // patched.
    QCOMPARE(patched, 2);
    const QString lying = dir.filePath("lying.docx");
    QFile out(lying);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    text = docx_text::parseDocxText(lying);
    QVERIFY2(text.startsWith(kParseFailure), qPrintable(text));
    // With the size understated, the limit has to trip while inflating, and the result must hold
    // no document text, not even "first".
    QVERIFY2(!text.contains(QStringLiteral("first")), qPrintable(text));
  }

  void sampleDocumentOfTheDemo() {
    const QString sample = qEnvironmentVariable("VEXO_SOURCE_DIR") +
                           QStringLiteral("/tools/demo_samples/referral_letter.docx");
    const QString text = docx_text::parseDocxText(sample);
    QVERIFY2(text.startsWith(
                 QStringLiteral("Referral letter\n\nDear colleague,\n\nI would be grateful")),
             qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("Kind regards,\n\nDr. Demo")));
  }

  void textFiles() {
    const QString path = dir.filePath("notes.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A valid two-byte sequence followed by a lone 0xFF byte: the valid one decodes to é, the bad
    // byte becomes a single U+FFFD, and reading carries on.
    file.write("caf\xC3\xA9 \xFF ok\n");
    file.close();
    QCOMPARE(docx_text::readTxtText(path), QStringLiteral("café \uFFFD ok\n"));
    // The background variant must return the same text as the direct read.
    QCOMPARE(test::await(docx_text::readTxtTextInBackground(path)),
             QStringLiteral("café \uFFFD ok\n"));
    const QString missing = docx_text::readTxtText(dir.filePath("gone.txt"));
    QVERIFY2(missing.startsWith(QStringLiteral("Failed to read text file: ")), qPrintable(missing));
    // The prefix is followed by a reason, so the message is longer than the prefix alone.
    QVERIFY(missing.size() > QStringLiteral("Failed to read text file: ").size());
  }

  // Of a text file longer than a view shows only that much is read: up to
  // its last line break, or without a character cut in half when it has
  // none, then the cut notice. A file of exactly that size is read whole.
  void longTextFilesAreReadAsFarAsShown_data() {
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("cut");
    QTest::newRow("11.5 MB of lines")
        << QByteArray("Blood pressure 120/80, pulse 64.\n") << qint64(11.5 * 1024 * 1024) << true;
    QTest::newRow("one line of three-byte characters")
        << QByteArray("\xE2\x82\xAC") << qint64(3 * 1024 * 1024) << true;
    QTest::newRow("exactly what is shown")
        << QByteArray("abcdefg\n") << qint64(shown_text::kMaxChars) << false;
  }
  void longTextFilesAreReadAsFarAsShown() {
    QFETCH(QByteArray, unit);
    QFETCH(qint64, size);
    QFETCH(bool, cut);
    QByteArray bytes;
    bytes.reserve(size + unit.size());
    while (bytes.size() + unit.size() <= size) bytes += unit;
    const QString path = dir.filePath("long.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const QString text = docx_text::readTxtText(path);
    if (!cut) {
      QCOMPARE(text, QString::fromUtf8(bytes));
      return;
    }
    QVERIFY(text.endsWith(QStringLiteral("\n\n") + shown_text::cutNotice()));
    // The notice follows a blank line; chopping off both leaves only the text taken from the file.
    const QString head = text.chopped(shown_text::cutNotice().size() + 2);
    QVERIFY(head.size() <= shown_text::kMaxChars);
    // Requiring more than a quarter of the limit rules out a cut that lands far before it.
    QVERIFY(head.size() > shown_text::kMaxChars / 4);
    QVERIFY(!head.contains(QChar::ReplacementCharacter));
    QVERIFY(QString::fromUtf8(bytes).startsWith(head));
    // Whole units only: a line, or a character.
    const qsizetype ends = unit.endsWith('\n') ? 1 : 0;
    // A cut after a line break drops that last break, so one is added back: 100 lines give 3299
    // characters, plus 1 makes 3300, a multiple of 33.
    QCOMPARE((head.size() + ends) % QString::fromUtf8(unit).size(), 0);
  }

  void backgroundParse() {
    const QString path = docxOf(document("<w:p>" + run("worker").toUtf8() + "</w:p>"));
    // The background parse must give the same result as the direct one.
    QCOMPARE(test::await(docx_text::parseDocxTextInBackground(path)), QStringLiteral("worker"));
  }
};

QTEST_GUILESS_MAIN(DocxTextTest)
#include "test_docx_text.moc"
