#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace vexo {

// The clickable column title of the category and field lists: the title in
// Montserrat 20, normal weight, centred, in black at 70 %; a click anywhere
// on the cell runs `onTap`, with the ink feedback of a click.
class TableHeader : public QWidget {
  Q_OBJECT
 public:
  TableHeader(QString title, std::function<void()> onTap, QWidget* parent = nullptr);
  const QString& title() const { return title_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // A title wider than its cell wraps onto more lines, between words.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // Whether the ink of a click is drawn now.
  bool inkVisible() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString title_;
  std::function<void()> onTap_;
  bool pressed_ = false;
  QPointF inkCentre_;
  QVariantAnimation* spread_;  // the ink growing from the press point
  QVariantAnimation* fade_;    // and fading once the button is up
};

}  // namespace vexo
