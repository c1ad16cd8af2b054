/*
 * Builds the home page's header: a welcome title over the user's name, a filter button with a red
 * dot while a kind filter is set, a search field and an "Add New" button. HomeHeader re-emits the
 * children's clicks and search text as its own signals. place() lays the children out on every
 * resize, in one row when home_layout::isSingleRowHeader accepts the width, else with the controls
 * on a second row under the title. HomeSearchField watches its line edit's focus through an event
 * filter so its border repaints, and shows the clear button only while there is text.
 */
#include "view/home/home/home_header.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include "view/home/home/home_layout.h"
#include "view/home/home/home_style.h"
#include "view/home/home/home_widgets.h"
#include "view/look/palette.h"
#include "view/look/text_styles.h"

namespace vexo {
namespace {

// Height of the filter button, the search field and Add New alike; with the title band and gap it
// sets the two-row height, 56 + 12 + 44 = 112.
constexpr int kControlHeight = 44;
constexpr int kTitleHeight = 56;
constexpr int kNameMaxWidth = 240;
constexpr int kSearchWidth = 250;
constexpr int kGap = 12;

}  // namespace

FilterButton::FilterButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(44, 44);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Filter"));
}

void FilterButton::setMarked(bool marked) {
  // An unchanged mark skips the repaint.
  if (marked == marked_) return;
  marked_ = marked;
  update();
}

void FilterButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FilterButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void FilterButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half-pixel inset keeps the 1-pixel border stroke inside the widget, so its outer edge is
  // not clipped.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(shape, hovered_ ? palette::slate50 : palette::white);
  p.setPen(QPen(palette::borderLight, 1));
  p.drawPath(shape);
  // A 20-pixel glyph at offset 12 sits centred in the 44-pixel square: (44 - 20) / 2 = 12.
  home_icons::paint(p, QRectF(12, 12, 20, 20), HomeIcon::filter, palette::richBlack);
  if (marked_) {
    p.setPen(QPen(palette::white, 1.5));
    p.setBrush(palette::danger);
    // With a width of 44 the dot spans x = 31 to 40, 4 pixels in from the right and top edges; the
    // white outline parts it from the border.
    p.drawEllipse(QRectF(width() - 13, 4, 9, 9));
  }
}

HomeSearchField::HomeSearchField(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kControlHeight);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("homeSearch"));
  edit_->setFrame(false);
  edit_->setFont(text_styles::satoshi(14, 500));
  edit_->setStyleSheet(palette::sheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; color: @gray800; }")));
  clear_ = new QToolButton(this);
  clear_->setObjectName(QStringLiteral("homeSearchClear"));
  clear_->setIcon(home_icons::icon(HomeIcon::close, palette::textSecondary, 18));
  clear_->setIconSize(QSize(18, 18));
  clear_->setAutoRaise(true);
  clear_->setCursor(Qt::PointingHandCursor);
  clear_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  // Starts hidden; the textChanged handler below shows it once the field holds text.
  clear_->hide();
  // QLineEdit::textChanged also fires for programmatic changes, so a tap on clear_ hides the
  // button again and listeners receive the empty text.
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clear_->setVisible(!text.isEmpty());
    emit textChanged(text);
  });
  connect(clear_, &QToolButton::clicked, this, [this] { edit_->clear(); });
  // The line edit's focus changes do not repaint this parent on their own, so they are routed
  // through eventFilter.
  edit_->installEventFilter(this);
}

bool HomeSearchField::eventFilter(QObject* watched, QEvent* event) {
  // The border follows the keyboard focus.
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    update();
  // The filter only triggers a repaint and passes every event on without consuming it.
  return QWidget::eventFilter(watched, event);
}

void HomeSearchField::setHint(const QString& hint) { edit_->setPlaceholderText(hint); }

void HomeSearchField::resizeEvent(QResizeEvent*) {
  // The edit starts at 44 = 14 margin + 20 icon + 10 gap and leaves 38 at the right for the clear
  // button; at width 250 it spans x = 44 to 212.
  edit_->setGeometry(14 + 20 + 10, 0, width() - 44 - 38, height());
  // A 28-pixel square 8 from the right edge, centred in the 44 height: (44 - 28) / 2 = 8.
  clear_->setGeometry(width() - 36, (height() - 28) / 2, 28, 28);
}

void HomeSearchField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(shape, palette::white);
  // While the edit has focus the border turns primary and thickens to 1.5.
  p.setPen(QPen(edit_->hasFocus() ? palette::primary : palette::borderLight,
                edit_->hasFocus() ? 1.5 : 1));
  p.drawPath(shape);
  // The search glyph is centred vertically: (44 - 20) / 2 = 12.
  home_icons::paint(p, QRectF(14, (height() - 20) / 2.0, 20, 20), HomeIcon::search,
                    palette::textSecondary);
}

HomeHeader::HomeHeader(QWidget* parent) : QWidget(parent) {
  welcome_ =
      home_widgets::label(QStringLiteral("Welcome back!"), 26, 700, palette::richBlack, this);
  welcome_->setObjectName(QStringLiteral("welcomeTitle"));
  name_ = home_widgets::label(QStringLiteral("User"), 15, 500, palette::textSecondary, this);
  name_->setObjectName(QStringLiteral("welcomeName"));
  filter_ = new FilterButton(this);
  filter_->setObjectName(QStringLiteral("filterButton"));
  search_ = new HomeSearchField(this);
  add_ =
      home_widgets::filledButton(QStringLiteral("Add New"), palette::primary, this, kControlHeight);
  add_->setObjectName(QStringLiteral("addNewButton"));
  add_->setIcon(home_icons::icon(HomeIcon::add, palette::white, 20));
  add_->setIconSize(QSize(20, 20));
  add_->setFixedWidth(140);
  // These calls put the dot, the search hint and the name label into their unset state before any
  // caller sets them.
  setKindFilter(std::nullopt);
  setUserName(QString());
  connect(filter_, &QAbstractButton::clicked, this, &HomeHeader::filterRequested);
  connect(add_, &QPushButton::clicked, this, &HomeHeader::addRequested);
  connect(search_, &HomeSearchField::textChanged, this, &HomeHeader::searchChanged);
}

void HomeHeader::setUserName(const QString& name) {
  // Empty or whitespace-only names fall back to "User"; any other name is kept untrimmed.
  userName_ = name.trimmed().isEmpty() ? QStringLiteral("User") : name;
  // Long names are cut with an ellipsis to 240 pixels in the label's own font.
  name_->setText(name_->fontMetrics().elidedText(userName_, Qt::ElideRight, kNameMaxWidth));
}

void HomeHeader::setKindFilter(home_records::KindFilter filter) {
  // Any set filter shows the dot and nullopt clears it; the hint text comes from
  // home_records::searchHint for the same filter.
  filter_->setMarked(filter.has_value());
  search_->setHint(home_records::searchHint(filter));
}

int HomeHeader::heightFor(int width) const {
  // One row needs only the 56-pixel title band; two rows need 112.
  return home_layout::isSingleRowHeader(width) ? kTitleHeight
                                               : kTitleHeight + kGap + kControlHeight;
}

void HomeHeader::resizeEvent(QResizeEvent*) { place(); }

void HomeHeader::place() {
  const int w = width();
  // Recomputed on each placement, so isSingleRow reports the layout last applied.
  singleRow_ = home_layout::isSingleRowHeader(w);
  welcome_->setGeometry(0, 0, qMin(w, 360), 34);
  name_->setGeometry(0, 34, qMin(w, kNameMaxWidth), 22);
  // In one row the controls are centred in the title band, (56 - 44) / 2 = 6; in two rows they
  // start below it at 56 + 12 = 68.
  const int rowTop = singleRow_ ? (kTitleHeight - kControlHeight) / 2 : kTitleHeight + kGap;
  // Both branches give y = 6, so Add New always sits at the right end of the title band.
  add_->setGeometry(w - add_->width(), singleRow_ ? rowTop : (kTitleHeight - kControlHeight) / 2,
                    add_->width(), kControlHeight);
  if (singleRow_) {
    // Laid out right to left: Add New, a 12 gap, the 250-wide search, a 12 gap, the filter. At
    // width 1000: Add New at 860, search at 598, filter at 542.
    const int searchLeft = add_->x() - kGap - kSearchWidth;
    search_->setGeometry(searchLeft, rowTop, kSearchWidth, kControlHeight);
    filter_->move(searchLeft - kGap - filter_->width(), rowTop);
  } else {
    // In two rows the filter sits at the left and the search fills the rest; qMax keeps that width
    // from going negative on a very narrow header.
    filter_->move(0, rowTop);
    const int searchLeft = filter_->width() + kGap;
    search_->setGeometry(searchLeft, rowTop, qMax(0, w - searchLeft), kControlHeight);
  }
}

}  // namespace vexo
