#include "controls/no_page_found.h"

#include <QLabel>
#include <QVBoxLayout>

#include "controls/asset_picture.h"
#include "controls/look/palette.h"
#include "controls/responsive.h"
#include "controls/text_montserrat.h"

namespace vexo {

NoPageFound::NoPageFound(QString title, QString subTitle, QString image, QWidget* parent)
    : QScrollArea(parent), imagePath_(std::move(image)) {
  setObjectName(QStringLiteral("NoPageFound"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  content_ = new QWidget(this);
  content_->hide();
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  column->addStretch(1);
  image_ = new QLabel(content_);
  image_->setAlignment(Qt::AlignCenter);
  column->addWidget(image_, 0, Qt::AlignHCenter);
  title_ = new TextMontserrat(title, {}, content_);
  title_->setObjectName(QStringLiteral("noPageTitle"));
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  column->addSpacing(5);
  subtitle_ = new TextMontserrat(subTitle, {}, content_);
  subtitle_->setObjectName(QStringLiteral("noPageSubtitle"));
  column->addWidget(subtitle_);
  column->addStretch(1);
  viewport()->setAutoFillBackground(false);
  // The breakpoint (picture size and text styles) is applied as the block
  // shows, in its window: a block made before its page is placed would lay
  // its texts out, and ask for its picture, at a size it never shows. The
  // column joins the scroll area only then, for the same reason: the scroll
  // area measures what it is given at once.
}

void NoPageFound::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  applyBreakpoint();
}

void NoPageFound::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  applyBreakpoint();
}

void NoPageFound::setPictureFitsHeight(bool fits) {
  fitsHeight_ = fits;
  if (shownSide_ != 0) applyBreakpoint();
}

int NoPageFound::fittedSide(int side) const {
  if (!fitsHeight_) return side;
  constexpr int kSmallestSide = 120;
  const QMargins margins = content_->layout()->contentsMargins();
  const int width = qMax(1, viewport()->width() - margins.left() - margins.right());
  auto textHeight = [width](const QLabel* label) {
    return label->hasHeightForWidth() ? label->heightForWidth(width) : label->sizeHint().height();
  };
  const int room = viewport()->height() - margins.top() - margins.bottom() - textHeight(title_) -
                   5 - textHeight(subtitle_);
  // In steps of 20 pixels: a window dragged taller does not decode the
  // picture again at every pixel.
  return qBound(kSmallestSide, room - room % 20, side);
}

void NoPageFound::applyBreakpoint() {
  const bool mobile = Responsive::isMobile(this);
  const int breakpointSide = mobile ? 200 : 400;
  // The texts are styled, and so laid out again, only when the breakpoint
  // changes.
  if (breakpointSide != shownStyleSide_) {
    shownStyleSide_ = breakpointSide;
    QColor faded = palette::richBlack;
    faded.setAlphaF(0.5);
    TextMontserrat::Style titleStyle;
    titleStyle.fontSize = mobile ? 18 : 22;
    titleStyle.fontWeight = 600;
    titleStyle.color = palette::richBlack;
    titleStyle.textAlign = Qt::AlignCenter;
    title_->setStyle(titleStyle);
    TextMontserrat::Style subtitleStyle;
    subtitleStyle.fontSize = mobile ? 14 : 18;
    subtitleStyle.fontWeight = 500;
    subtitleStyle.color = faded;
    subtitleStyle.textAlign = Qt::AlignCenter;
    subtitleStyle.height = 2;
    subtitle_->setStyle(subtitleStyle);
  }
  const int side = fittedSide(breakpointSide);
  if (side != shownSide_) {
    shownSide_ = side;
    image_->setFixedSize(side, side);
    asset_picture::show(image_, imagePath_, QSize(side, side));
  }
  if (widget() != content_) {
    setWidget(content_);
    content_->show();
  }
}

}  // namespace vexo
