#pragma once

#include <QList>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <vector>

namespace vexo {

// Read-only, selectable running text of the file preview: size 14 with a
// line height of 1.6, as plain text or as Markdown.
//
// Markdown is read without raw HTML (a tag shows as the text it is), and the
// view loads no resource from anywhere but the text itself: an image or a
// style sheet that the text points to (a web address, a file, a relative
// name) is never fetched or read. Only "data:" addresses, which carry their
// bytes in the text, are decoded. Links are neither followed nor opened.
//
// `scrolls`: the view scrolls its own text (a document viewer);
// `fitsText`: the view is as tall as its text at its width, for sections in
// an outer scrolling area.
class SelectableTextView : public QTextBrowser {
  Q_OBJECT
 public:
  enum class Sizing { scrolls, fitsText };
  explicit SelectableTextView(Sizing sizing, QWidget* parent = nullptr);

  // At most shown_text::kMaxChars characters of the text are shown, and
  // of Markdown at most kMaxMarkdownLines lines; a longer text is cut at a
  // line end and ends with shown_text's cut notice.
  static constexpr int kMaxMarkdownLines = 1000;
  // Plain text goes into the view a piece at a time, one piece of at most
  // kPieceChars characters (the first kFirstPieceChars; ending at a line
  // break where there is one) per turn of the event loop, so that a long
  // text never holds up the UI: each piece is laid out as it goes in. The
  // first piece shows at once, the rest follows turn after turn, and
  // filled() tells when the whole text is in. A selection made meanwhile
  // stays (one that reaches the end grows with the text). A line longer than a piece is shown in
  // paragraphs of about a piece each; copying and dragging give the text as it is.
  static constexpr qsizetype kPieceChars = 8 * 1024;
  static constexpr qsizetype kFirstPieceChars = 4 * 1024;
  void setPlain(const QString& text);
  // Pieces of the last plain text are still to go in.
  bool isFilling() const { return fillAt_ < text_.size(); }
  // How many pieces the last plain text went in as (tests).
  int filledPieces() const { return filledPieces_; }
  void setMarkdownText(const QString& markdown);
  // The Markdown setMarkdownText() shows of `markdown`.
  static QString cappedMarkdown(const QString& markdown);

  // Addresses the text asked for and did not get (tests).
  const QList<QUrl>& refusedResources() const { return refused_; }

  QVariant loadResource(int type, const QUrl& name) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The whole plain text is in the view.
  void filled();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  static QTextBlockFormat bodyFormat();
  void styleBlocks();
  void fitHeight();
  // Puts the next piece of the plain text in; the next turn puts the one
  // after it.
  void fillPiece();
  void stopFilling();
  // The plain text between two positions of the document, without the
  // breaks the view added.
  QString textBetween(int from, int to) const;

  Sizing sizing_;
  QString text_;  // the plain text shown
  qsizetype fillAt_ = 0;
  std::vector<int> addedBreaks_;  // positions of the breaks added to long lines
  int filledPieces_ = 0;
  QTimer* fillTimer_ = nullptr;
  QList<QUrl> refused_;
};

}  // namespace vexo
