/*
 * Builds a search box as a row holding a search glyph, a frameless line edit and a clear cross,
 * and paints its rounded outline itself rather than through a style sheet.
 */
#include "view/home/offline/offline_search_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStringLiteral>
#include <QToolButton>
#include <QWidget>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "controls/offline_widgets.h"
#include "controls/rounded_panel.h"

namespace vexo {

OfflineSearchField::OfflineSearchField(const QString& hint, int height, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("searchField"));
  setFixedHeight(height);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 8, 0);
  row->setSpacing(10);
  row->addWidget(new IconView(Icon::searchThin, 20, palette::textFaint, this));
  input_ = new QLineEdit(this);
  input_->setPlaceholderText(hint);
  input_->setFrame(false);
  input_->setFont(text_styles::plain(text_styles::body().font()));
  input_->setStyleSheet(palette::sheet(
      QStringLiteral("QLineEdit { background: transparent; color: @1; }"), {palette::textTitle}));
  row->addWidget(input_, 1);
  auto* clear = new QToolButton(this);
  clear->setObjectName(QStringLiteral("searchClear"));
  clear->setIcon(icons::icon(Icon::closeThin, palette::textMuted, 18));
  clear->setIconSize(QSize(18, 18));
  clear->setCursor(Qt::PointingHandCursor);
  clear->setAutoRaise(true);
  clear->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
  // The cross starts hidden because the input starts empty. The textChanged handler shows it once
  // text appears.
  clear->hide();
  clear_ = clear;
  row->addWidget(clear);
  // The line edit's change is passed on after the cross is updated. A click on the cross clears
  // the input, so listeners also see the cleared text through this same signal.
  connect(input_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clear_->setVisible(!text.isEmpty());
    emit textChanged(text);
  });
  connect(clear, &QToolButton::clicked, input_, &QLineEdit::clear);
}

// The outline turns to the accent colour and 1.5 wide while the input has keyboard focus, and is
// the 1-wide border colour otherwise.
void OfflineSearchField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintRoundedBox(p, rect(), 12, palette::surface,
                  input_->hasFocus() ? palette::accent : palette::border,
                  input_->hasFocus() ? 1.5 : 1);
}

}  // namespace vexo
