#pragma once

#include <QList>
#include <QTextBlockFormat>
#include <QTextBrowser>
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
  void setPlain(const QString& text);
  void setMarkdownText(const QString& markdown);
  // The Markdown setMarkdownText() shows of `markdown`.
  static QString cappedMarkdown(const QString& markdown);

  // Addresses the text asked for and did not get (tests).
  const QList<QUrl>& refusedResources() const { return refused_; }

  QVariant loadResource(int type, const QUrl& name) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static QTextBlockFormat bodyFormat();
  void styleBlocks();
  void fitHeight();

  Sizing sizing_;
  QList<QUrl> refused_;
};

}  // namespace vexo
