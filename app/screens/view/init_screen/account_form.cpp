/*
 * Builds the shared pieces of the account forms: the compact test, the two size sets, small
 * widgets (error banner, tick box, link button, logo tile, header row) and layout helpers that
 * give a screen its white row, centre a form column in a scroll view and lay out prompt rows. A
 * caller sets up a screen with makeScreenRow, builds a column with makeFormColumn, wraps it with
 * centreInScroll and adds the result to the row. An ErrorBanner is paired with a gap from
 * makeBannerGap, which the caller shows and hides along with it. The helpers keep no state; each
 * returns a new widget or layout with the parent it is given.
 */
#include "view/init_screen/account_form.h"

#include <ui_engine/ui_app.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/spinner.h"

namespace vexo::account_ui {

// Either dimension alone is enough: 600 wide by 700 high is compact because 700 < 760, while 520
// by 760 is regular.
bool isCompact(const QSize& size) { return size.width() < 520 || size.height() < 760; }

namespace fonts = text_styles::account;

// The values follow the field order of Metrics: title, subtitle, label and input fonts, then a
// field height of 52, a button height of 52, the button font and a 20 px gap between fields.
// Reordering the struct's members would silently shift these values.
Metrics Metrics::regular() {
  return {fonts::title(),
          fonts::subtitle(),
          fonts::fieldLabel(),
          fonts::fieldInput(),
          52,
          52,
          fonts::button(),
          20};
}
// Same order as regular(), with the compact font variants, 46 px fields and buttons and a 14 px
// gap.
Metrics Metrics::compact() {
  return {fonts::title(true),
          fonts::subtitle(true),
          fonts::fieldLabel(true),
          fonts::fieldInput(true),
          46,
          46,
          fonts::button(true),
          14};
}

// A null screen, or one without a navigator, counts as off the stack. Otherwise it is on the stack
// only if some route's widget is this very widget, so a popped or replaced screen that still
// exists returns false.
bool isOnStack(const QWidget* screen) {
  if (!screen) return false;
  ui::Navigator* navigator = ui::Navigator::of(screen);
  if (!navigator) return false;
  for (const ui::Route* route : navigator->routes())
    if (route->widget() == screen) return true;
  return false;
}

QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Plain text keeps strings such as a typed email from being read as rich-text markup.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  // The colour goes into the WindowText role of this label's own palette, so it affects this label
  // only.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// ---- ErrorBanner ----------------------------------------------------------------

ErrorBanner::ErrorBanner(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("errorBanner"));
  setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#errorBanner { background: @red50; border: 1px solid @red200;"
                     " border-radius: 12px; }")));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  // The icon is aligned to the top so it stays beside the first line when the text wraps.
  row->addWidget(new IconView(Icon::error, 20, kError, this), 0, Qt::AlignTop);
  text_ = makeText(QString(), text_styles::account::error(), palette::red700, this);
  text_->setObjectName(QStringLiteral("errorBannerText"));
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
  // The banner starts hidden; setText shows it once there is a message.
  hide();
}

void ErrorBanner::setText(const std::optional<QString>& text) {
  // An empty optional clears the label and hides the banner; any value, even an empty string,
  // shows it.
  text_->setText(text.value_or(QString()));
  setVisible(text.has_value());
}

std::optional<QString> ErrorBanner::text() const {
  // This reads the banner's own hidden flag, so the text is still reported while an ancestor is
  // hidden, and nullopt is returned after setText(nullopt).
  if (isHidden()) return std::nullopt;
  return text_->text();
}

// ---- TickBox ----------------------------------------------------------------

TickBox::TickBox(const QString& text, const QString& name, QWidget* parent)
    : QCheckBox(text, parent) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
  setFont(text_styles::account::tickLabel());
}

QSize TickBox::sizeHint() const {
  // The width is the 18 px box, a 10 px gap and the text's width, plus 2 px of slack. This matches
  // the text origin of 28 used in paintEvent.
  return {18 + 10 + QFontMetrics(font()).horizontalAdvance(text()) + 2, 24};
}

void TickBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A 1.5 px pen is centred on the path, so insetting the 18 px square by 0.75 on each side keeps
  // the stroke inside it. With a height of 24, the box's top is (24 − 18) / 2 + 0.75 = 3.75.
  const QRectF box(0.75, (height() - 18) / 2.0 + 0.75, 16.5, 16.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 5, 5);
  if (isChecked()) {
    p.fillPath(shape, palette::richBlack);
    icons::paint(p, box.adjusted(2, 2, -2, -2), Icon::check, palette::white);
  } else {
    p.fillPath(shape, palette::white);
    // When unchecked, the outline darkens while the box has focus.
    p.setPen(QPen(hasFocus() ? palette::richBlack : kHint, 1.5));
    p.drawPath(shape);
  }
  p.setPen(kLabel);
  p.setFont(font());
  // The text starts at x = 28, right after the 18 px box and the 10 px gap.
  p.drawText(QRect(28, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- LinkButton ----------------------------------------------------------------

namespace {
// The room the label's line takes, measured as the style measures a push
// button's text, so that a link sits where the text buttons sat.
QSize lineSize(const QFont& font, const QString& label) {
  // With Qt::TextShowMnemonic, an ampersand is measured as a mnemonic marker rather than as a
  // character.
  return QFontMetrics(font).size(Qt::TextShowMnemonic, label);
}
}  // namespace

// The button height is the label's line height plus 4, the same as sizeHint below.
LinkButton::LinkButton(const QString& label, const QString& name, const QFont& font,
                       QWidget* parent)
    : KitButton({.plain = {.ink = palette::richBlack},
                 .font = font,
                 .underlineHot = true,
                 .placement = ButtonLook::Placement::leading,
                 .height = lineSize(font, label).height() + 4},
                label, {}, nullptr, parent) {
  setObjectName(name);
}

QSize LinkButton::sizeHint() const {
  // The label's line and 2 pixels above and below it.
  return {lineSize(font(), text()).width(), lineSize(font(), text()).height() + 4};
}

// ---- Header and layout helpers ----------------------------------------------------

QWidget* makeLogoTile(int size, QWidget* parent) {
  // The corner radius and glyph scale with the tile: at size 40 the radius is 40 × 12 / 44 = 10
  // and the glyph is 40 × 24 / 44 = 21, using integer division.
  auto* tile = new QFrame(parent);
  tile->setObjectName(QStringLiteral("logoTile"));
  tile->setFixedSize(size, size);
  tile->setStyleSheet(palette::sheet(
      QStringLiteral("QFrame#logoTile { background: @richBlack; border-radius: %1px; }")
          .arg(size * 12 / 44)));
  auto* layout = new QHBoxLayout(tile);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new IconView(Icon::folder, size * 24 / 44, palette::white, tile), 0,
                    Qt::AlignCenter);
  return tile;
}

// back may be null when the caller needs no handle; the button is still created, only not handed
// out.
QWidget* makeHeaderRow(const QString& backName, QWidget* parent, QPushButton** back) {
  auto* header = new QWidget(parent);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* backButton = new QPushButton(header);
  backButton->setObjectName(backName);
  backButton->setCursor(Qt::PointingHandCursor);
  backButton->setFixedSize(40, 40);
  backButton->setIcon(icons::icon(Icon::arrowBack, kLabel));
  backButton->setIconSize(QSize(20, 20));
  backButton->setStyleSheet(
      palette::sheet(QStringLiteral("QPushButton { background: @white; border: 1px solid @1;"
                                    " border-radius: 10px; }"
                                    "QPushButton:hover { background: @2; }"),
                     {kBorder, kFieldFill}));
  row->addWidget(backButton);
  row->addSpacing(4);
  row->addWidget(makeLogoTile(40, header));
  row->addWidget(makeText(QStringLiteral("Vexo"), text_styles::account::headerBrand(),
                          palette::richBlack, header));
  row->addStretch(1);
  if (back) *back = backButton;
  return header;
}

// The holder is a vertical layout of stretch, content row and stretch, so spare height is split
// above and below. In the row, stretch factors of 1, 100 and 1 give the content almost all spare
// width up to maxWidth; beyond that, the side stretches share the rest evenly. Because the scroll
// area resizes its widget, the holder tracks the viewport. Once the content is taller than the
// viewport, the stretches collapse and the view scrolls vertically.
QScrollArea* centreInScroll(QWidget* content, int maxWidth, const QMargins& margins,
                            QWidget* pane) {
  auto* scroll = new QScrollArea(pane);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The holder has no parent here; setWidget below hands it to the scroll area.
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("scrollHolder"));
  auto* rows = new QVBoxLayout(holder);
  rows->setContentsMargins(margins);
  rows->addStretch(1);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  content->setMaximumWidth(maxWidth);
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  centre->addWidget(content, 100);
  centre->addStretch(1);
  rows->addLayout(centre);
  rows->addStretch(1);
  scroll->setWidget(holder);
  // White is set on the scroll area, its viewport and the holder, and the holder fills its
  // background, so no default window colour shows around the content.
  QPalette palette = scroll->palette();
  palette.setColor(QPalette::Window, palette::white);
  scroll->setPalette(palette);
  scroll->viewport()->setPalette(palette);
  holder->setPalette(palette);
  holder->setAutoFillBackground(true);
  return scroll;
}

void fillWhite(QWidget* widget) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, palette::white);
  widget->setPalette(palette);
}

QHBoxLayout* makeScreenRow(QWidget* screen) {
  // The row has no margins or spacing, so the widgets placed in it meet edge to edge.
  fillWhite(screen);
  auto* row = new QHBoxLayout(screen);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  return row;
}

QVBoxLayout* makeFormColumn(QWidget* content) {
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

QWidget* makeBannerGap(QWidget* parent) {
  auto* gap = new QWidget(parent);
  // The gap starts hidden; the form shows it together with the banner, so the 20 px space appears
  // only with an error.
  gap->setFixedHeight(20);
  gap->hide();
  return gap;
}

QHBoxLayout* makeLinkRow(const QString& prompt, QAbstractButton* link, QWidget* parent) {
  // Zero spacing puts the link right after the prompt, and the stretches at both ends centre the
  // pair.
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addStretch(1);
  row->addWidget(makeText(prompt, text_styles::account::prompt(), kBody, parent));
  row->addWidget(link);
  row->addStretch(1);
  return row;
}

}  // namespace vexo::account_ui
