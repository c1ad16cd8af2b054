/*
 * Wraps a frameless QLineEdit in a painted rounded box with a search icon, and re-emits the edit's
 * text changes as textChanged. The clear button is created on the first non-empty text and shown
 * only while there is text. Clicking it clears the edit, and the same handler then hides it. An
 * event filter on the edit repaints on focus changes, so the border colour and width follow focus.
 * resizeEvent places the edit and the clear button.
 */
#include "view/home/home/home_search_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QStringLiteral>
#include <QToolButton>
#include <QWidget>

#include "controls/home_style.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/rounded_panel.h"
#include "view/home/home/home_records.h"

namespace vexo {

namespace {

constexpr int kControlHeight = 44;

}  // namespace

HomeSearchField::HomeSearchField(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kControlHeight);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("homeSearch"));
  edit_->setFrame(false);
  edit_->setFont(text_styles::fieldText());
  edit_->setStyleSheet(palette::sheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; color: @gray800; }")));
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The clear icon is made the first time it shows.
    if (!text.isEmpty() && !clear_) makeClearButton();
    if (clear_) clear_->setVisible(!text.isEmpty());
    emit textChanged(text);
  });
  edit_->installEventFilter(this);
}

void HomeSearchField::makeClearButton() {
  clear_ = new QToolButton(this);
  clear_->setObjectName(QStringLiteral("homeSearchClear"));
  clear_->setIcon(icons::icon(Icon::closeSmall, palette::textSecondary, 18));
  clear_->setIconSize(QSize(18, 18));
  clear_->setAutoRaise(true);
  clear_->setCursor(Qt::PointingHandCursor);
  clear_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  // Clearing fires the edit's textChanged with an empty text. That hides this button and passes
  // the empty search on.
  connect(clear_, &QToolButton::clicked, this, [this] { edit_->clear(); });
  placeClearButton();
}

void HomeSearchField::placeClearButton() {
  // A 28-pixel square ending 8 from the right edge and vertically centred. At height 44 its top is
  // 8.
  if (clear_) clear_->setGeometry(width() - 36, (height() - 28) / 2, 28, 28);
}

bool HomeSearchField::eventFilter(QObject* watched, QEvent* event) {
  // The border follows the keyboard focus.
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    update();
  return QWidget::eventFilter(watched, event);
}

void HomeSearchField::setHint(const QString& hint) { edit_->setPlaceholderText(hint); }

void HomeSearchField::resizeEvent(QResizeEvent*) {
  // The edit starts at 44, after the 14 margin, 20-pixel icon and 10 gap. It is 82 narrower than
  // the field, so it ends 38 from the right, just before the clear button at width minus 36.
  edit_->setGeometry(14 + 20 + 10, 0, width() - 44 - 38, height());
  placeClearButton();
}

void HomeSearchField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedBox(p, rect(), 12, palette::white,
                  edit_->hasFocus() ? palette::primary : palette::borderLight,
                  edit_->hasFocus() ? 1.5 : 1);
  icons::paint(p, QRectF(14, (height() - 20) / 2.0, 20, 20), Icon::search, palette::textSecondary);
}

}  // namespace vexo
