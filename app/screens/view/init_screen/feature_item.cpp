/*
 * Builds one feature row of the branding pane: a translucent rounded tile holding an icon, beside
 * a column with a title and a wrapping subtitle. setCompact resizes the tile, the icon and the
 * fonts. The constructor calls it once, so a new row starts at the regular sizes.
 */
#include "view/init_screen/feature_item.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringLiteral>
#include <QVBoxLayout>
#include <QWidget>

#include "controls/look/icons.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/init_screen/account_form.h"

namespace vexo {

namespace {

// White at alpha 153 of 255, used for the subtitle.
const QColor& kWhite60 = palette::withAlpha255(palette::white, 153);

}  // namespace

FeatureItem::FeatureItem(Icon icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  tile_ = new QFrame(this);
  tile_->setObjectName(QStringLiteral("featureTile"));
  tile_->setStyleSheet(
      palette::sheet(QStringLiteral("QFrame#featureTile { background: @white/0.10;"
                                    " border: 1px solid @white/0.12; border-radius: 12px; }")));
  auto* tileLayout = new QHBoxLayout(tile_);
  tileLayout->setContentsMargins(0, 0, 0, 0);
  icon_ = new IconView(icon, 24, palette::crystal, tile_);
  tileLayout->addWidget(icon_, 0, Qt::AlignCenter);
  row->addWidget(tile_, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  title_ = account_ui::makeText(title, text_styles::account::featureTitle(), palette::white, this);
  subtitle_ = account_ui::makeText(subtitle, text_styles::account::featureText(), kWhite60, this);
  subtitle_->setWordWrap(true);
  column->addWidget(title_);
  column->addWidget(subtitle_);
  // The text column takes the row's spare width while the tile keeps its fixed size.
  row->addLayout(column, 1);
  setCompact(false);
}

void FeatureItem::setCompact(bool compact) {
  // The tile is 40 px with a 20 px icon when compact, and 48 px with a 24 px icon otherwise.
  const int tile = compact ? 40 : 48;
  tile_->setFixedSize(tile, tile);
  icon_->setFixedSize(compact ? 20 : 24, compact ? 20 : 24);
  title_->setFont(text_styles::account::featureTitle(compact));
  subtitle_->setFont(text_styles::account::featureText(compact));
}

}  // namespace vexo
