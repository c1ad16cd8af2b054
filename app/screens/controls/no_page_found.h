#pragma once

#include <QScrollArea>

class QLabel;

namespace vexo {

class TextMontserrat;

// The empty-state block of a list: a scrollable, centred column with the
// image (200 x 200 on a narrow window, 400 x 400 otherwise), the title and
// the subtitle, sized as the block shows (and again when its window crosses
// the breakpoint). The image is decoded on a worker (asset_picture): the
// first block that shows it may draw a frame or two before it is there.
class NoPageFound : public QScrollArea {
  Q_OBJECT
 public:
  NoPageFound(QString title, QString subTitle, QString image, QWidget* parent = nullptr);
  QLabel* imageLabel() const { return image_; }
  // With this set, the picture is made smaller (down to 120 x 120) where the
  // block is too low for it, so that the title and subtitle are in view
  // without scrolling. Off by default: the picture keeps its breakpoint size.
  void setPictureFitsHeight(bool fits);
  // The column of the image and the texts (in the scroll area once the
  // block has shown).
  QWidget* content() const { return content_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applyBreakpoint();
  // The picture's side at the breakpoint `side`, made to fit the height when
  // asked.
  int fittedSide(int side) const;
  bool fitsHeight_ = false;
  int shownStyleSide_ = 0;
  QString imagePath_;
  QWidget* content_;
  QLabel* image_;
  TextMontserrat* title_;
  TextMontserrat* subtitle_;
  int shownSide_ = 0;
};

}  // namespace vexo
