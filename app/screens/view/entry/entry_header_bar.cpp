/*
 * Lays out the header bar. The title label takes all spare width, so the close button sits at the
 * right edge, and the button's click is passed on as closeRequested. paintEvent fills the whole
 * bar grey beneath the children.
 */
#include "view/entry/entry_header_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"

namespace vexo {

EntryHeaderBar::EntryHeaderBar(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("entryHeaderBar"));
  setFixedHeight(46);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 8, 0);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("entryTitle"));
  title_->setFont(text_styles::subheading());
  title_->setStyleSheet(palette::sheet(QStringLiteral("color: @1;"), {palette::textStrong}));
  row->addWidget(title_, 1);
  close_ = new QToolButton(this);
  close_->setObjectName(QStringLiteral("entryClose"));
  close_->setAutoRaise(true);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setIcon(icons::icon(Icon::close, palette::gray700, 20));
  close_->setIconSize(QSize(20, 20));
  close_->setFixedSize(32, 32);
  close_->setToolTip(QStringLiteral("Close"));
  // The bar closes nothing itself; ShortEntryForm connects this signal to closeByIcon, which
  // ignores it while a save runs.
  connect(close_, &QToolButton::clicked, this, &EntryHeaderBar::closeRequested);
  row->addWidget(close_);
}

void EntryHeaderBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette::gray100);
}

}  // namespace vexo
