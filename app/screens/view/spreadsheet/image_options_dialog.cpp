/*
 * Builds the image options list. It has a custom-painted button type for each line, a title row
 * with an icon, and the lines in a fixed order, where "View" and "Remove" appear only when
 * hasPicture is true. Cancel sits below the lines. Each line emits chosen with its own Choice, and
 * Cancel emits cancelled. Nothing here closes the dialog or acts on the choice.
 */
#include "view/spreadsheet/image_options_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {
namespace {

// One line of the dialog: the icon on a tinted tile, the label, a tint under
// the pointer; a destructive line is red.
class OptionLine : public QAbstractButton {
 public:
  OptionLine(Icon icon, const QString& label, bool destructive, QWidget* parent)
      : QAbstractButton(parent), icon_(icon), destructive_(destructive) {
    setText(label);
    setObjectName(QStringLiteral("imageOption"));
    setCursor(Qt::PointingHandCursor);
    // WA_Hover makes the widget get hover events. Together with the enter and leave overrides,
    // this keeps the hover tint in step with the pointer.
    setAttribute(Qt::WA_Hover);
    // The fixed 52 px height leaves the 36 px icon tile 8 px above and below.
    setFixedHeight(52);
    setFont(text_styles::largeLabel());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = destructive_ ? palette::danger : palette::richBlack;
    // Only while the pointer is over the line is a rounded background drawn: red50 for a
    // destructive line, slate100 otherwise.
    if (underMouse()) {
      QPainterPath back;
      back.addRoundedRect(QRectF(rect()), 10, 10);
      p.fillPath(back, destructive_ ? palette::red50 : palette::slate100);
    }
    // The tile is 36 x 36, 10 px from the left edge and centred vertically, e.g. top at 8 for a 52
    // px line.
    const QRectF tile(10, (height() - 36) / 2.0, 36, 36);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    // The tile is filled with the accent color at 10 % alpha, so it is red-tinted for a
    // destructive line.
    p.fillPath(tilePath, palette::withAlpha(accent, 0.1));
    // The icon is inset 8 px on each side, so it is drawn at 20 x 20.
    icons::paint(p, tile.adjusted(8, 8, -8, -8), icon_, accent);
    p.setFont(font());
    p.setPen(destructive_ ? palette::danger : palette::textStrong);
    // The text starts 14 px right of the tile (x 60) and ends 10 px before the right edge: width -
    // 46 - 24 wide.
    p.drawText(QRectF(tile.right() + 14, 0, width() - tile.right() - 24, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
  }
  // A repaint on enter shows the hover tint straight away.
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  // A repaint on leave removes the hover tint.
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }

 private:
  Icon icon_;
  bool destructive_;
};

}  // namespace

ImageOptionsDialog::ImageOptionsDialog(bool hasPicture, QWidget* parent)
    : DialogPanel(kWidth, 16, parent) {
  setObjectName(QStringLiteral("ImageOptionsDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(4);

  auto* title = new QHBoxLayout;
  title->setSpacing(10);
  title->addWidget(new IconView(Icon::imageCached, 24, palette::richBlack, this));
  title->addWidget(home_widgets::label(QStringLiteral("Image Options"), text_styles::cardTitle(),
                                       palette::richBlack, this));
  title->addStretch(1);
  column->addLayout(title);
  column->addSpacing(12);

  // The order of these calls fixes the order of both options_ and the layout.
  if (hasPicture) addOption(Icon::zoomIn, QStringLiteral("View Image"), Choice::view, false);
  addOption(Icon::upload, QStringLiteral("Choose from Computer"), Choice::choose, false);
  addOption(Icon::link, QStringLiteral("Enter Image URL"), Choice::enterUrl, false);
  if (hasPicture)
    addOption(Icon::deleteOutline, QStringLiteral("Remove Image"), Choice::remove, true);

  column->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = home_widgets::textButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("imageOptionsCancel"));
  connect(cancel_, &QPushButton::clicked, this, &ImageOptionsDialog::cancelled);
  buttons->addWidget(cancel_);
  column->addLayout(buttons);
}

void ImageOptionsDialog::addOption(Icon icon, const QString& label, Choice choice,
                                   bool destructive) {
  auto* line = new OptionLine(icon, label, destructive, this);
  options_.append(line);
  // layout() is the column set up in the constructor, which exists before any addOption call.
  layout()->addWidget(line);
  // Each line captures its own Choice by value.
  connect(line, &QAbstractButton::clicked, this, [this, choice] { emit chosen(choice); });
}

}  // namespace vexo
