#include "view/preview/selectable_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "utils/shown_text.h"

namespace vexo {

SelectableTextView::SelectableTextView(Sizing sizing, QWidget* parent)
    : QTextBrowser(parent), sizing_(sizing) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  setUndoRedoEnabled(false);
  document()->setDefaultFont(text_styles::body().font());
  setStyleSheet(palette::sheet(QStringLiteral(
      "QTextBrowser { background: transparent; color: @slate700; selection-background-color: "
      "@indigo500/0.25; selection-color: @slate900; }")));
  viewport()->setAutoFillBackground(false);
  fillTimer_ = new QTimer(this);
  fillTimer_->setSingleShot(true);
  fillTimer_->setInterval(0);  // the next turn, once input and paints are handled
  connect(fillTimer_, &QTimer::timeout, this, &SelectableTextView::fillPiece);
  if (sizing_ == Sizing::fitsText) {
    document()->setDocumentMargin(0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    document()->setDocumentMargin(24);
  }
}

void SelectableTextView::setPlain(const QString& text) {
  stopFilling();
  QTextDocument* document = this->document();
  document->clear();
  // The paragraph format goes in before the text: every block the text
  // makes shares it, and no block is styled one by one afterwards.
  QTextCursor cursor(document);
  cursor.setBlockFormat(bodyFormat());
  text_ = shown_text::capped(text);
  if (text_.isEmpty()) {
    if (sizing_ == Sizing::fitsText) fitHeight();
    emit filled();
    return;
  }
  fillPiece();
  moveCursor(QTextCursor::Start);  // shown from its beginning
}

void SelectableTextView::fillPiece() {
  if (!isFilling()) return;
  // The first piece is a small one: the view lays it out while it is being
  // set up (or shown) anyway.
  qsizetype end = fillAt_ + (filledPieces_ == 0 ? kFirstPieceChars : kPieceChars);
  bool breakAfter = false;
  if (end >= text_.size()) {
    end = text_.size();
  } else {
    const QStringView piece = QStringView(text_).sliced(fillAt_, end - fillAt_);
    const qsizetype lineEnd = piece.lastIndexOf(QLatin1Char('\n'));
    if (lineEnd >= 0) {
      end = fillAt_ + lineEnd + 1;
    } else {
      // A line longer than a piece: a paragraph is laid out whole each
      // time it grows, so the line is shown as paragraphs of a piece each,
      // cut after a space where there is one in its second half (never
      // between the halves of a surrogate pair). Copying leaves these
      // breaks out.
      const qsizetype space = piece.lastIndexOf(QLatin1Char(' '));
      if (space >= piece.size() / 2)
        end = fillAt_ + space + 1;
      else if (text_.at(end - 1).isHighSurrogate())
        --end;
      breakAfter = true;
    }
  }
  // Appended at the end, in the last block's format; the reader's own
  // cursor and selection stay where they are.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(QStringView(text_).sliced(fillAt_, end - fillAt_).toString());
  if (breakAfter) {
    addedBreaks_.push_back(cursor.position());
    cursor.insertBlock();
  }
  fillAt_ = end;
  ++filledPieces_;
  if (sizing_ == Sizing::fitsText) fitHeight();
  if (isFilling()) {
    fillTimer_->start();
    return;
  }
  emit filled();
}

void SelectableTextView::stopFilling() {
  fillTimer_->stop();
  text_ = QString();
  fillAt_ = 0;
  filledPieces_ = 0;
  addedBreaks_.clear();
}

QString SelectableTextView::textBetween(int from, int to) const {
  // Each break the view added takes one position in the document.
  const auto before = [this](int position) {
    return qsizetype(std::lower_bound(addedBreaks_.begin(), addedBreaks_.end(), position) -
                     addedBreaks_.begin());
  };
  const qsizetype begin = from - before(from);
  const qsizetype end = to - before(to);
  return text_.sliced(begin, std::max<qsizetype>(end - begin, 0));
}

QMimeData* SelectableTextView::createMimeDataFromSelection() const {
  if (addedBreaks_.empty()) return QTextBrowser::createMimeDataFromSelection();
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
  return data;
}

void SelectableTextView::setMarkdownText(const QString& markdown) {
  stopFilling();
  document()->setMarkdown(cappedMarkdown(markdown),
                          QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                          QTextDocument::MarkdownNoHTML));
  styleBlocks();
}

QString SelectableTextView::cappedMarkdown(const QString& markdown) {
  const QString capped = shown_text::capped(markdown);
  // Reading list items costs more the longer the list: the lines are
  // capped too.
  qsizetype at = -1;
  for (int line = 0; line < kMaxMarkdownLines; ++line) {
    at = capped.indexOf(QLatin1Char('\n'), at + 1);
    if (at < 0) return capped;
  }
  return shown_text::withCutNotice(capped.left(at));
}

QTextBlockFormat SelectableTextView::bodyFormat() {
  QTextBlockFormat format;
  format.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
  return format;
}

QVariant SelectableTextView::loadResource(int, const QUrl& name) {
  // Bytes carried in the text itself are the document's to decode.
  if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) return {};
  refused_.append(name);
  // A value that is not null: the document then looks nowhere else (not on
  // disk either) and draws its empty-image mark.
  return QVariant::fromValue(QImage());
}

QSize SelectableTextView::sizeHint() const {
  if (sizing_ == Sizing::scrolls) return QTextBrowser::sizeHint();
  return {QTextBrowser::sizeHint().width(), height()};
}

QSize SelectableTextView::minimumSizeHint() const {
  if (sizing_ == Sizing::scrolls) return QTextBrowser::minimumSizeHint();
  return {0, height()};
}

void SelectableTextView::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  if (sizing_ == Sizing::fitsText) fitHeight();
}

void SelectableTextView::styleBlocks() {
  QTextCursor cursor(document());
  cursor.select(QTextCursor::Document);
  cursor.mergeBlockFormat(bodyFormat());
  // Headings a few steps above the body text rather than the document's
  // poster sizes.
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const int level = block.blockFormat().headingLevel();
    if (level <= 0) continue;
    const int pixels = level == 1 ? 22 : level == 2 ? 19 : 16;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      QTextCharFormat heading = fragment.charFormat();
      heading.clearProperty(QTextFormat::FontPointSize);
      heading.clearProperty(QTextFormat::FontSizeAdjustment);
      heading.setProperty(QTextFormat::FontPixelSize, pixels);
      QTextCursor span(document());
      span.setPosition(fragment.position());
      span.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      span.setCharFormat(heading);
    }
  }
  if (sizing_ == Sizing::fitsText) fitHeight();
}

void SelectableTextView::fitHeight() {
  const int width = viewport()->width();
  // The same width again would lay the whole text out anew.
  if (width > 0 && document()->textWidth() != width) document()->setTextWidth(width);
  const int textHeight = qCeil(document()->documentLayout()->documentSize().height());
  const int wanted = textHeight + 2 * frameWidth();
  if (wanted != height()) setFixedHeight(wanted);
}

}  // namespace vexo
