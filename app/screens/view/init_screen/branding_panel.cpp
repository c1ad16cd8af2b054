/*
 * Paints the dark pane beside the account forms and fills it with a column of texts and three
 * feature rows chosen by variant. textsOf supplies the strings, and the constructor builds the
 * column inside a transparent scroll area and records its spacers. applyCompact then sets the
 * padding, fonts, spacer heights and feature sizes for regular or compact mode. Only the sign-in
 * variant switches modes on resize. The paint event draws a diagonal gradient and the grid behind
 * the transparent content.
 */
#include "view/init_screen/branding_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "view/init_screen/account_form.h"
#include "view/init_screen/grid_painter.h"

namespace vexo {
namespace {

// The icon, title and subtitle of one feature row.
struct Feature {
  Icon icon;
  const char* title;
  const char* subtitle;
};

struct Texts {
  const char* headline1;
  const char* headline2;
  const char* description;
  Feature features[3];
};

// Shared by the sign-in and sign-up variants.
const char* const kSharedDescription =
    "Vexo is a document management application for mobile (Android/iOS) and desktop "
    "(Windows/macOS) platforms. Organize files and folders across multiple use cases with cloud "
    "or local storage options.";

// The password-reset case breaks out of the switch to the final return, which also serves any
// value outside the three cases.
Texts textsOf(BrandingVariant variant) {
  switch (variant) {
    case BrandingVariant::signIn:
      return {"Organize your files",
              "across all devices",
              kSharedDescription,
              {{Icon::devices, "Cross-Platform", "Works on mobile and desktop"},
               {Icon::cloudSync, "Flexible Storage", "Cloud or local storage options"},
               {Icon::sync, "One-Way Sync", "Sync from mobile to desktop"}}};
    case BrandingVariant::signUp:
      return {"Everything you need",
              "to stay organized",
              kSharedDescription,
              {{Icon::folderSpecial, "Multiple Use Cases", "Patients, Events, Research & more"},
               {Icon::security, "Secure Storage", "Your data, your control"},
               {Icon::offlineBolt, "Offline Access", "Work without internet"}}};
    case BrandingVariant::passwordReset:
      break;
  }
  return {"Secure access",
          "to your data",
          "Don't worry, it happens to the best of us. We'll help you get back into your account "
          "in no time.",
          {{Icon::shield, "Secure Reset", "Encrypted password reset process"},
           {Icon::timer, "Quick Recovery", "Get back in within minutes"},
           {Icon::supportAgent, "24/7 Support", "We're here to help anytime"}}};
}

// White at alpha 178 of 255, used for the description text.
const QColor& kWhite70 = palette::withAlpha255(palette::white, 178);

}  // namespace

// ---- BrandingPanel ----------------------------------------------------------------

BrandingPanel::BrandingPanel(BrandingVariant variant, QWidget* parent)
    : QWidget(parent), variant_(variant) {
  setObjectName(QStringLiteral("BrandingPanel"));
  // Ignored size policies make the layout disregard this pane's size hint. With equal stretch
  // factors, the screen row then splits its width in half whatever the text needs.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  const Texts texts = textsOf(variant);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("brandingContent"));
  // The content is translucent and the scroll area transparent, so the gradient and grid painted
  // by paintEvent show through.
  content->setAttribute(Qt::WA_TranslucentBackground);
  column_ = new QVBoxLayout(content);
  column_->setSpacing(0);

  name_ = account_ui::makeText(QStringLiteral("Vexo"), text_styles::account::brandName(),
                               palette::white, content);
  badge_ = account_ui::makeText(QStringLiteral("Data Management Tool"),
                                text_styles::account::brandBadge(), palette::crystal, content);
  badge_->setObjectName(QStringLiteral("brandingBadge"));
  badge_->setStyleSheet(palette::sheet(QStringLiteral(
      "QLabel#brandingBadge { background: @crystal/0.12;"
      " border: 1px solid @crystal/0.35; border-radius: 14px; padding: 6px 14px; }")));
  headline_ = account_ui::makeText(
      QString::fromUtf8(texts.headline1) + QLatin1Char('\n') + QString::fromUtf8(texts.headline2),
      text_styles::account::brandHeadline(), palette::white, content);
  headline_->setObjectName(QStringLiteral("brandingHeadline"));
  headline_->setWordWrap(true);
  description_ = account_ui::makeText(QString::fromUtf8(texts.description),
                                      text_styles::account::brandDescription(), kWhite70, content);
  description_->setObjectName(QStringLiteral("brandingDescription"));
  description_->setWordWrap(true);
  description_->setMaximumWidth(540);

  // Each spacer starts at zero height and is appended to gaps_ in the order it is added;
  // applyCompact sizes the spacers by that index.
  const auto gap = [this] {
    auto* spacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column_->addSpacerItem(spacer);
    gaps_.append(spacer);
  };
  column_->addWidget(name_);
  gap();
  column_->addWidget(badge_, 0, Qt::AlignLeft);
  gap();
  column_->addWidget(headline_);
  gap();
  column_->addWidget(description_);
  gap();
  // Four gaps precede this loop, and only the first two features are followed by one, giving six
  // spacers. That matches the count of sizes in applyCompact.
  for (int i = 0; i < 3; ++i) {
    const Feature& f = texts.features[i];
    auto* item =
        new FeatureItem(f.icon, QString::fromUtf8(f.title), QString::fromUtf8(f.subtitle), content);
    features_.append(item);
    column_->addWidget(item);
    if (i < 2) gap();
  }

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("brandingScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The second selector reaches the content widget inside the viewport, so neither one paints an
  // opaque background.
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                     " { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  if (variant == BrandingVariant::signIn) {
    // Starts at the top and scrolls when taller than the pane.
    column_->addStretch(1);
  } else {
    // Centred vertically; taller than the pane, it is cut at the bottom.
    column_->insertStretch(0, 1);
    column_->addStretch(1);
    // With no vertical scroll bar, the centred column cannot be scrolled.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  scroll->setWidget(content);
  outer->addWidget(scroll);
  // This gives the spacers, fonts and feature rows their regular sizes; the spacers have zero
  // height until this call.
  applyCompact(false);
}

void BrandingPanel::applyCompact(bool compact) {
  compact_ = compact;
  // Padding is 32 px on each side in compact mode and 56 px otherwise.
  const int pad = compact ? 32 : 56;
  column_->setContentsMargins(pad, pad, pad, pad);
  name_->setFont(text_styles::account::brandName(compact));
  badge_->setFont(text_styles::account::brandBadge(compact));
  headline_->setFont(text_styles::account::brandHeadline(compact));
  description_->setFont(text_styles::account::brandDescription(compact));
  // Gaps after the name, the badge, the headline, the description, then between features.
  const int sizes[] = {compact ? 16 : 24, compact ? 18 : 28, compact ? 14 : 20,
                       compact ? 24 : 40, compact ? 14 : 20, compact ? 14 : 20};
  // sizes has six entries, one per spacer the constructor records, so a new gap in the column
  // needs a matching entry here.
  for (int i = 0; i < gaps_.size(); ++i)
    gaps_[i]->changeSize(0, sizes[i], QSizePolicy::Minimum, QSizePolicy::Fixed);
  for (FeatureItem* item : features_) item->setCompact(compact);
  // Changing a spacer's size does not reach the layout by itself, so the layout is invalidated to
  // recompute.
  column_->invalidate();
}

void BrandingPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Other variants keep their regular sizes at any size.
  if (variant_ != BrandingVariant::signIn) return;
  const bool compact = account_ui::isCompact(size());
  // Mode changes are applied only on a flip, so the column is not restyled on every resize;
  // shrinking from 600 to 500 wide switches to compact once.
  if (compact != compact_) applyCompact(compact);
}

void BrandingPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The gradient runs from the top-left to the bottom-right corner, with a darker middle stop 55 %
  // of the way along.
  QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
  gradient.setColorAt(0.0, palette::richBlack);
  gradient.setColorAt(0.55, palette::richBlack1.darker(130));
  gradient.setColorAt(1.0, palette::richBlackDeepest);
  p.fillRect(rect(), gradient);
  // The grid is drawn over the gradient and under the child widgets.
  GridPainter::paint(p, QSizeF(size()));
}

}  // namespace vexo
