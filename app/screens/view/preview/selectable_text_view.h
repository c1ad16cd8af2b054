#pragma once

#include <QList>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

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
  // kPieceChars characters (ending at a line break where there is one) per
  // turn of the event loop, so that a long text never holds up the UI: the
  // first piece shows at once, the rest follows within a few turns, and
  // filled() tells when the whole text is in. A selection made meanwhile
  // stays; one that reaches the end grows with the text.
  static constexpr qsizetype kPieceChars = 32 * 1024;
  void setPlain(const QString& text);
  // Pieces of the last plain text are still to go in.
  bool isFilling() const { return fillAt_ < fill_.size(); }
  // How many pieces the last plain text went in as (tests).
  int filledPieces() const { return filledPieces_; }
  void setMarkdownText(const QString& markdown);
  // The Markdown setMarkdownText() shows of `markdown`.
  static QString cappedMarkdown(const QString& markdown);

  // Addresses the text asked for and did not get (tests).
  const QList<QUrl>& refusedResources() const { return refused_; }

  QVariant loadResource(int type, const QUrl& name) override;

 signals:
  // The whole plain text is in the view.
  void filled();

 public:
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static QTextBlockFormat bodyFormat();
  void styleBlocks();
  void fitHeight();
  // Puts the next piece of the plain text in; the next turn puts the one
  // after it.
  void fillPiece();
  void stopFilling();

  Sizing sizing_;
  QString fill_;
  qsizetype fillAt_ = 0;
  int filledPieces_ = 0;
  QTimer* fillTimer_ = nullptr;
  QList<QUrl> refused_;
};

}  // namespace vexo
