#pragma once

#include <QWidget>

namespace vexo {

// A text of at most `maxLines` lines, the last cut with an ellipsis. Lines
// break between words, or anywhere when `breakAnywhere` (a path, a name
// without spaces).
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  ElidedLabel(const QString& text, int maxLines, const QFont& font, const QColor& color,
              QWidget* parent = nullptr, bool breakAnywhere = false);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setColor(const QColor& color);
  // Where the lines stand across the label (left unless set).
  void setAlignment(Qt::Alignment alignment);
  // The lines as drawn at the current width.
  QStringList shownLines() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList layoutLines(int width) const;
  QString text_;
  int maxLines_;
  QColor color_;
  bool breakAnywhere_ = false;
  Qt::Alignment alignment_ = Qt::AlignLeft;
};

}  // namespace vexo
