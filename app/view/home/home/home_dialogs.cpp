/*
 * Builds the home screen's two picker dialogs and their custom-painted option tiles.
 * HomeFilterDialog lists one FilterOptionTile for each filter option and marks the current one; a
 * click reports the kind through onPick and closes the dialog. CreateNewDialog lays
 * CreateOptionTile widgets out in a two-column grid, and a click closes the dialog and then
 * reports the use case. Each tile tracks hovering itself and paints its own box, icon and label
 * from the option's colour.
 */
#include "view/home/home/home_dialogs.h"

#include <ui_engine/ui_app.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "view/home/home/home_style.h"
#include "view/look/palette.h"
#include "view/look/text_styles.h"

namespace vexo {
namespace {

// Pops the route that holds the dialog; this does nothing when no navigator holds it.
void closeDialog(QWidget* content) {
  if (ui::Navigator* navigator = ui::Navigator::of(content)) navigator->popRoute(content);
}

}  // namespace

FilterOptionTile::FilterOptionTile(const home_records::KindOption& option, bool selected,
                                   QWidget* parent)
    : QAbstractButton(parent), option_(option), selected_(selected) {
  setText(option.label);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(56);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FilterOptionTile::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FilterOptionTile::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void FilterOptionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal border = selected_ ? 2 : 1;
  // The box is inset by half the pen width, so the whole stroke stays inside the widget: a
  // selected tile with a 2-pixel border is inset by 1.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);
  const QColor fill = selected_ ? palette::withAlpha(option_.color, 0.10)
                                : (hovered_ ? palette::gray100 : palette::gray50);
  p.fillPath(shape, fill);
  p.setPen(QPen(selected_ ? option_.color : palette::gray200, border));
  p.drawPath(shape);

  // A 36-pixel square 12 pixels from the left, centred vertically: at the fixed height of 56 it
  // spans y 10 to 46.
  const QRectF square(12, (height() - 36) / 2.0, 36, 36);
  QPainterPath squareShape;
  squareShape.addRoundedRect(square, 10, 10);
  p.fillPath(squareShape, palette::withAlpha(option_.color, selected_ ? 0.18 : 0.12));
  home_icons::paint(p, square.adjusted(8, 8, -8, -8), option_.icon, option_.color);

  p.setFont(text_styles::satoshi(15, selected_ ? 700 : 600));
  p.setPen(selected_ ? option_.color : palette::textStrong);
  // The label starts 14 pixels after the square, at x 62, and leaves the last 60 pixels for the
  // round mark drawn next.
  p.drawText(QRectF(square.right() + 14, 0, width() - square.right() - 60, height()),
             Qt::AlignLeft | Qt::AlignVCenter, option_.label);
  // The mark is 22 pixels wide with 14 pixels of margin on the right, so it fits inside the
  // 60-pixel space left by the label.
  const QRectF mark(width() - 14 - 22, (height() - 22) / 2.0, 22, 22);
  if (selected_)
    home_icons::paint(p, mark, HomeIcon::checkCircleFilled, option_.color);
  else
    home_icons::paint(p, mark, HomeIcon::circle, palette::gray350);
}

HomeFilterDialog::HomeFilterDialog(home_records::KindFilter current,
                                   std::function<void(home_records::KindFilter)> onPick,
                                   QWidget* parent)
    : DialogPanel(400, 20, parent) {
  setObjectName(QStringLiteral("HomeFilterDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(10);
  auto* title =
      home_widgets::label(QStringLiteral("Filter by Type"), 20, 700, palette::richBlack, this);
  column->addWidget(title);
  column->addSpacing(8);
  for (const home_records::KindOption& option : home_records::filterOptions()) {
    // A tile is drawn as selected only when its kind equals the current filter, so at most one
    // tile is selected if the kinds differ.
    auto* tile = new FilterOptionTile(option, option.kind == current, this);
    tiles_.append(tile);
    column->addWidget(tile);
    const home_records::KindFilter kind = option.kind;
    connect(tile, &QAbstractButton::clicked, this, [this, onPick, kind] {
      // onPick can destroy the dialog; the guard then skips closing, which would otherwise use a
      // deleted widget.
      QPointer<HomeFilterDialog> self(this);
      onPick(kind);
      if (self) closeDialog(self);
    });
  }
}

CreateOptionTile::CreateOptionTile(const home_records::CreateOption& option, QWidget* parent)
    : QAbstractButton(parent), option_(option) {
  setText(option.label);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CreateOptionTile::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CreateOptionTile::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CreateOptionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of 0.75 is half the 1.5-pixel pen, so the border is not clipped at the widget's
  // edge.
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  QPainterPath shape;
  shape.addRoundedRect(box, 16, 16);
  p.fillPath(shape, palette::withAlpha(option_.color, hovered_ ? 0.14 : 0.07));
  p.setPen(QPen(palette::withAlpha(option_.color, hovered_ ? 0.8 : 0.35), 1.5));
  p.drawPath(shape);
  // The icon square is 52 pixels wide, centred horizontally, and starts 20 pixels down. The label
  // box runs from y 80 to 104, inside the tile's minimum height of 120.
  const QRectF square((width() - 52) / 2.0, 20, 52, 52);
  QPainterPath squareShape;
  squareShape.addRoundedRect(square, 14, 14);
  p.fillPath(squareShape, palette::withAlpha(option_.color, 0.16));
  home_icons::paint(p, square.adjusted(13, 13, -13, -13), option_.icon, option_.color);
  p.setFont(text_styles::satoshi(15, 700));
  p.setPen(option_.color);
  p.drawText(QRectF(0, square.bottom() + 8, width(), 24), Qt::AlignCenter, option_.label);
}

CreateNewDialog::CreateNewDialog(std::function<void(UseCaseType)> onPick, QWidget* parent)
    : DialogPanel(500, 20, parent) {
  setObjectName(QStringLiteral("CreateNewDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 24);
  column->setSpacing(0);
  column->addWidget(
      home_widgets::label(QStringLiteral("Create New"), 22, 700, palette::richBlack, this));
  column->addSpacing(6);
  column->addWidget(home_widgets::label(QStringLiteral("Choose what you want to create"), 14, 500,
                                        palette::textSecondary, this));
  column->addSpacing(22);
  auto* grid = new QGridLayout;
  grid->setSpacing(16);
  int i = 0;
  for (const home_records::CreateOption& option : home_records::createOptions()) {
    auto* tile = new CreateOptionTile(option, this);
    tiles_.append(tile);
    // Two tiles per row: the third option (i is 2) goes to row 1, column 0.
    grid->addWidget(tile, i / 2, i % 2);
    ++i;
    const UseCaseType kind = option.kind;
    connect(tile, &QAbstractButton::clicked, this, [this, onPick, kind] {
      // The dialog closes first, then the form opens.
      closeDialog(this);
      onPick(kind);
    });
  }
  column->addLayout(grid);
  column->addSpacing(20);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  cancel_ = home_widgets::textButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("createCancel"));
  // Cancel only closes the dialog; onPick is not called.
  connect(cancel_, &QPushButton::clicked, this, [this] { closeDialog(this); });
  row->addWidget(cancel_);
  column->addLayout(row);
}

}  // namespace vexo
