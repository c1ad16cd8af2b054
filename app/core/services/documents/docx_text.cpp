#include "services/documents/docx_text.h"

#include <zip.h>

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <vector>

#include "utils/exception.h"
#include "utils/shown_text.h"

namespace vexo::docx_text {
namespace {

constexpr char kDocumentPart[] = "word/document.xml";
// The most a document part may expand to. A Word document of a few
// thousand pages stays far below it; a ZIP bomb does not.
constexpr qint64 kMaxDocumentBytes = qint64(64) * 1024 * 1024;
// The most text the paragraphs may give. Paragraphs nested in paragraphs
// (text boxes) repeat their text in each enclosing paragraph, so a small
// part could otherwise ask for an unbounded amount.
constexpr qsizetype kMaxTextChars = qsizetype(64) * 1024 * 1024;
constexpr qint64 kReadChunk = 64 * 1024;

// The most of a text file that is read: what a text view shows (see
// shown_text), at one byte a character or more.
constexpr qsizetype kMaxTxtBytes = shown_text::kMaxChars;

const QString kParsePrefix = QStringLiteral("Failed to parse Word document: ");

// How many bytes at the end of `bytes` begin a UTF-8 sequence that is not
// complete.
qsizetype incompleteTail(QByteArrayView bytes) {
  for (qsizetype back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const uchar byte = uchar(bytes.at(bytes.size() - back));
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// A reason why the document cannot be read, shown after kParsePrefix.
struct ParseFailure {
  QString why;
};

QString zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Feeds UTF-8 bytes that arrive in pieces to the XML reader, strictly: a
// malformed sequence anywhere, or one cut off by the end of the part, is a
// failure. A sequence split between two pieces is carried to the next one.
class StrictUtf8Feed {
 public:
  explicit StrictUtf8Feed(QXmlStreamReader* reader) : reader_(reader) {}

  void add(const QByteArray& piece) {
    QByteArray bytes = carry_ + piece;
    carry_.clear();
    const qsizetype cut = completeLength(bytes);
    carry_ = bytes.mid(cut);
    bytes.truncate(cut);
    decode(bytes);
  }
  void finish() {
    if (!carry_.isEmpty())
      throw ParseFailure{QStringLiteral("invalid UTF-8 at the end of the text")};
  }

 private:
  // The length of the leading part of `bytes` that ends on a whole
  // sequence. Only a lead byte in the last four bytes can start a sequence
  // that is still incomplete.
  static qsizetype completeLength(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
      qsizetype needed = 1;
      if ((byte & 0xE0) == 0xC0)
        needed = 2;
      else if ((byte & 0xF0) == 0xE0)
        needed = 3;
      else if ((byte & 0xF8) == 0xF0)
        needed = 4;
      return size - i < needed ? i : size;
    }
    return size;
  }
  void decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw ParseFailure{QStringLiteral("invalid UTF-8 in the text")};
    reader_->addData(text);
  }

  QXmlStreamReader* reader_;
  QByteArray carry_;
};

// Collects the text of the paragraphs while the XML streams past. Every
// text inside a w:t goes to one buffer in document order; a paragraph is
// the stretch of that buffer between its start and end tags, which holds
// exactly the text of the w:t elements below it, in order (w:t holds only
// text, so its stretches never overlap).
class ParagraphCollector {
 public:
  void startElement(QStringView name) {
    if (name == u"w:p") {
      paragraphs_.push_back({text_.size(), -1});
      open_.push_back(paragraphs_.size() - 1);
    } else if (name == u"w:t") {
      ++textDepth_;
    }
  }
  void endElement(QStringView name) {
    if (name == u"w:p" && !open_.empty()) {
      paragraphs_[open_.back()].end = text_.size();
      open_.pop_back();
    } else if (name == u"w:t" && textDepth_ > 0) {
      --textDepth_;
    }
  }
  void characters(QStringView text) {
    if (textDepth_ == 0 || open_.empty()) return;
    text_ += text;
  }
  QString result() const {
    QString out;
    for (const Paragraph& paragraph : paragraphs_) {
      const qsizetype length = paragraph.end - paragraph.start;
      if (length <= 0) continue;
      if (out.size() + length + 2 > kMaxTextChars)
        throw ParseFailure{
            QStringLiteral("the text is longer than %1 characters").arg(kMaxTextChars)};
      out += QStringView(text_).mid(paragraph.start, length);
      out += QStringLiteral("\n\n");
    }
    return out.trimmed();
  }

 private:
  struct Paragraph {
    qsizetype start;
    qsizetype end;
  };
  QString text_;
  std::vector<Paragraph> paragraphs_;
  std::vector<size_t> open_;
  int textDepth_ = 0;
};

// Takes every token the reader has so far; false when it needs more data.
bool drain(QXmlStreamReader& reader, ParagraphCollector& collector) {
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::DTD:
        // Entity declarations could expand a few bytes into gigabytes, or
        // point at outside files: a Word document never carries a DTD.
        throw ParseFailure{QStringLiteral("a document type declaration (DTD) is not allowed")};
      case QXmlStreamReader::EntityReference:
        throw ParseFailure{QStringLiteral("the entity reference &%1; is not allowed")
                               .arg(reader.name().toString())};
      case QXmlStreamReader::StartElement:
        collector.startElement(reader.qualifiedName());
        break;
      case QXmlStreamReader::EndElement:
        collector.endElement(reader.qualifiedName());
        break;
      case QXmlStreamReader::Characters:
        collector.characters(reader.text());
        break;
      default:
        break;
    }
  }
  if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) return false;
  if (reader.hasError())
    throw ParseFailure{QStringLiteral("%1 (line %2, column %3)")
                           .arg(reader.errorString())
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber())};
  return true;
}

// The text of the archive's document part; nothing when it has none.
std::optional<QString> documentText(const QString& path) {
  int code = 0;
  const QByteArray name = QFile::encodeName(path);
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(name.constData(), ZIP_RDONLY, &code));
  if (!archive) throw ParseFailure{zipErrorText(code)};

  const zip_int64_t index = zip_name_locate(archive.get(), kDocumentPart, 0);
  if (index < 0) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) != 0)
    throw ParseFailure{QString::fromUtf8(zip_strerror(archive.get()))};
  const QString tooLarge = QStringLiteral("%1 expands past %2 MiB")
                               .arg(QString::fromLatin1(kDocumentPart))
                               .arg(kMaxDocumentBytes / (1024 * 1024));
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(kMaxDocumentBytes))
    throw ParseFailure{tooLarge};

  std::unique_ptr<zip_file_t, EntryCloser> entry(
      zip_fopen_index(archive.get(), zip_uint64_t(index), 0));
  if (!entry) throw ParseFailure{QString::fromUtf8(zip_strerror(archive.get()))};

  QXmlStreamReader reader;
  // Names are matched as written ("w:p"), whatever namespace they are in.
  reader.setNamespaceProcessing(false);
  StrictUtf8Feed feed(&reader);
  ParagraphCollector collector;
  QByteArray buffer(kReadChunk, Qt::Uninitialized);
  qint64 total = 0;
  bool done = false;
  for (;;) {
    const zip_int64_t got = zip_fread(entry.get(), buffer.data(), zip_uint64_t(buffer.size()));
    if (got < 0) throw ParseFailure{QString::fromUtf8(zip_file_strerror(entry.get()))};
    if (got == 0) break;
    // The stored size may lie: the bytes that come out count.
    total += got;
    if (total > kMaxDocumentBytes) throw ParseFailure{tooLarge};
    feed.add(QByteArray(buffer.constData(), qsizetype(got)));
    if (!done) done = drain(reader, collector);
  }
  feed.finish();
  if (!done && !drain(reader, collector))
    throw ParseFailure{QStringLiteral("%1 (line %2, column %3)")
                           .arg(reader.errorString())
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber())};
  return collector.result();
}

}  // namespace

QString parseDocxText(const QString& path) {
  try {
    const std::optional<QString> text = documentText(path);
    if (!text) return QStringLiteral("Not a valid Word document (missing word/document.xml)");
    return *text;
  } catch (const ParseFailure& failure) {
    return kParsePrefix + failure.why;
  } catch (const std::bad_alloc&) {
    return kParsePrefix + QStringLiteral("out of memory");
  }
}

QCoro::Task<QString> parseDocxTextInBackground(QString path) {
  QFuture<QString> running = QtConcurrent::run(parseDocxText, path);
  co_return co_await running;
}

QString readTxtText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("Failed to read text file: ") + file.errorString();
  // One byte past what is shown tells whether there is more.
  const QByteArray bytes = file.read(kMaxTxtBytes + 1);
  if (file.error() != QFileDevice::NoError)
    return QStringLiteral("Failed to read text file: ") + file.errorString();
  if (bytes.size() <= kMaxTxtBytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
  }
  // The beginning up to its last line break; a character cut in half at the
  // end is left out.
  QByteArrayView head(bytes.constData(), kMaxTxtBytes);
  const qsizetype lineEnd = head.lastIndexOf('\n');
  if (lineEnd > 0)
    head = head.first(lineEnd);
  else
    head = head.first(head.size() - incompleteTail(head));
  QStringDecoder decoder(QStringDecoder::Utf8);
  return shown_text::withCutNotice(decoder.decode(head));
}

QCoro::Task<QString> readTxtTextInBackground(QString path) {
  QFuture<QString> running = QtConcurrent::run(readTxtText, path);
  co_return co_await running;
}

}  // namespace vexo::docx_text
