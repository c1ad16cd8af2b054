/*
 * Builds and lays out the dark rounded sidebar: a painted brand mark and name, a collapse button,
 * three page items, and a logout item pinned to the bottom. setState is the single entry point for
 * expanded or collapsed changes: it updates every child, picks a target width from home_layout,
 * then either animates toward it or snaps, and reruns place(). The width animation only publishes
 * currentWidthChanged and never resizes the sidebar here; place() reruns from resizeEvent. Item
 * taps go to the shared PageState, and setPage maps page numbers back to highlights.
 */
#include "view/home/shell/modern_sidebar.h"

#include <ui_engine/ui_app.h>

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "controller/page_state.h"
#include "controller/session.h"
#include "controls/app_confirm_dialog.h"
#include "controls/home_layout.h"
#include "controls/home_style.h"
#include "controls/look/palette.h"
#include "controls/look/text_styles.h"
#include "utils/app_stores.h"

namespace vexo {
using home_style::easeInOut;

namespace {

constexpr int kWidthAnimationMs = 200;
// Side margin for the brand, the dividers and the items; items are w - 2*14 wide, e.g. 232 in a
// 260-wide sidebar.
constexpr int kInnerPadding = 14;

// The brand square with its folder glyph.
class BrandMark : public QWidget {
 public:
  explicit BrandMark(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The corner radius is 28% of the width and the glyph sits inside a 25% inset on every side,
    // so a 40-wide mark gets radius 11.2 and a 20x20 glyph.
    shape.addRoundedRect(QRectF(rect()), width() * 0.28, width() * 0.28);
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, palette::sky400);
    gradient.setColorAt(1, palette::blue600);
    p.fillPath(shape, gradient);
    const qreal inset = width() * 0.25;
    icons::paint(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), Icon::folderCached,
                 palette::white);
  }
};

// Returns a 1 px faint white rule with no position; place() later finds it by the object name set
// after creation and gives it its geometry.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(palette::sheet(QStringLiteral("background: @white/0.12; border: none;")));
  return line;
}

}  // namespace

// ---- Sidebar ------------------------------------------------------------------

ModernSidebar::ModernSidebar(std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), onToggle_(std::move(onToggle)) {
  setObjectName(QStringLiteral("ModernSidebar"));
  brand_ = new BrandMark(this);
  brandName_ =
      home_widgets::label(QStringLiteral("Vexo"), text_styles::headline(), palette::white, this);
  collapse_ = new QToolButton(this);
  collapse_->setObjectName(QStringLiteral("sidebarCollapse"));
  collapse_->setAutoRaise(true);
  collapse_->setCursor(Qt::PointingHandCursor);
  collapse_->setIconSize(QSize(20, 20));
  collapse_->setStyleSheet(palette::sheet(
      QStringLiteral("QToolButton { border: none; border-radius: 8px; background: @white/0.08; }"
                     "QToolButton:hover { background: @white/0.16; }")));
  // The button only reports the click; isExpanded_ does not change until setState is called back.
  connect(collapse_, &QToolButton::clicked, this, [this] {
    if (onToggle_) onToggle_();
  });

  auto* top = divider(this);
  top->setObjectName(QStringLiteral("sidebarTopDivider"));
  auto* bottom = divider(this);
  bottom->setObjectName(QStringLiteral("sidebarBottomDivider"));

  // goTo yields a tap handler bound to one page number; the numbers 1, 3 and 6 must stay in the
  // same order as the table in setPage.
  auto goTo = [](int page) { return [page] { PageState::shared().setPage(page); }; };
  items_.append(new SidebarItem(Icon::home, QStringLiteral("Home"), false, goTo(1), this));
  items_.append(
      new SidebarItem(Icon::cloudSyncCached, QStringLiteral("Cloud Sync"), false, goTo(3), this));
  items_.append(new SidebarItem(Icon::settings, QStringLiteral("Settings"), false, goTo(6), this));
  logout_ = new SidebarItem(
      Icon::logout, QStringLiteral("Logout"), true, [this] { _showLogoutDialog(this); }, this);

  // Created before the setState call below, which reads and may stop it.
  widthAnimation_ = new QVariantAnimation(this);
  widthAnimation_->setDuration(kWidthAnimationMs);
  widthAnimation_->setEasingCurve(easeInOut());
  // Each animation step only stores and publishes the width; nothing here resizes the sidebar.
  connect(widthAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    currentWidth_ = value.toInt();
    emit currentWidthChanged(currentWidth_);
  });
  // isExpanded_ already starts true, so this call never animates; when home_layout gives a target
  // other than 260 for the default 1280 window, setState snaps to it through finishAnimation.
  setState(true, windowWidth_);
  finishAnimation();
}

void ModernSidebar::setState(bool isExpanded, qreal windowWidth) {
  // Computed before the assignment, because only a real flip of the expanded flag may animate.
  const bool expandedChanged = isExpanded != isExpanded_;
  isExpanded_ = isExpanded;
  windowWidth_ = windowWidth;
  for (SidebarItem* item : items_) item->setExpanded(isExpanded);
  logout_->setExpanded(isExpanded);
  collapse_->setIcon(
      icons::icon(isExpanded ? Icon::chevronLeft : Icon::chevronRight, palette::white, 20));
  collapse_->setToolTip(isExpanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
  brandName_->setVisible(isExpanded);
  const int target = home_layout::sidebarWidth(isExpanded, windowWidth);
  // An unchanged target leaves any running animation alone.
  if (target != targetWidth_) {
    targetWidth_ = target;
    // A hidden sidebar, or a change of window width alone, jumps straight to the target.
    if (isVisible() && expandedChanged) {
      // Stopping first and starting from currentWidth_ lets a reversal in mid-animation continue
      // from the in-between width instead of jumping.
      widthAnimation_->stop();
      widthAnimation_->setStartValue(currentWidth_);
      widthAnimation_->setEndValue(target);
      widthAnimation_->start();
    } else {
      finishAnimation();
    }
  }
  // Children are repositioned on every call, even when the width is unchanged, since brand size
  // and label visibility may have changed.
  place();
}

void ModernSidebar::finishAnimation() {
  widthAnimation_->stop();
  // Emits only when the width actually moves, so repeated calls send no duplicate signals.
  if (currentWidth_ != targetWidth_) {
    currentWidth_ = targetWidth_;
    emit currentWidthChanged(currentWidth_);
  }
}

void ModernSidebar::setPage(int page) {
  // Index i of this table belongs to items_[i]; any other page number, e.g. 2, clears every
  // highlight. Logout is never selected.
  static const int pages[] = {1, 3, 6};
  for (int i = 0; i < items_.size(); ++i) items_[i]->setSelected(page == pages[i]);
}

void ModernSidebar::resizeEvent(QResizeEvent*) { place(); }

void ModernSidebar::place() {
  // Lays out by absolute geometry from the current width(). If brandSize gives 40 in a 260-wide
  // expanded sidebar, the brand sits at (18,20), collapse at (214,24), the top divider at y 76,
  // and items at y 93, 147 and 201.
  const int w = width();
  const int brand = home_layout::brandSize(windowWidth_);
  int y = 20;
  if (isExpanded_) {
    brand_->setGeometry(kInnerPadding + 4, y, brand, brand);
    // The name starts 12 after the brand and is clipped to w - brand - 100 wide, never below 0.
    brandName_->setGeometry(brand_->geometry().right() + 12, y, qMax(0, w - brand - 100), brand);
    collapse_->setGeometry(w - kInnerPadding - 32, y + (brand - 32) / 2, 32, 32);
    y += brand + 16;
  } else {
    // When collapsed, the brand and button are centred and stacked, with the button 12 below the
    // brand.
    brand_->setGeometry((w - brand) / 2, y, brand, brand);
    y += brand + 12;
    collapse_->setGeometry((w - 32) / 2, y, 32, 32);
    y += 32 + 12;
  }
  const int itemWidth = qMax(0, w - 2 * kInnerPadding);
  auto* top = findChild<QFrame*>(QStringLiteral("sidebarTopDivider"));
  top->setGeometry(kInnerPadding, y, itemWidth, 1);
  y += 1 + 16;
  for (SidebarItem* item : items_) {
    item->setGeometry(kInnerPadding, y, itemWidth, SidebarItem::kHeight);
    y += SidebarItem::kHeight + 6;
  }
  // Logout is anchored 20 above the bottom edge however far the items reach, and the bottom
  // divider sits 16 above it.
  const int logoutTop = height() - 20 - SidebarItem::kHeight;
  logout_->setGeometry(kInnerPadding, logoutTop, itemWidth, SidebarItem::kHeight);
  auto* bottom = findChild<QFrame*>(QStringLiteral("sidebarBottomDivider"));
  bottom->setGeometry(kInnerPadding, logoutTop - 16 - 1, itemWidth, 1);
}

void ModernSidebar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 24, 24);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, palette::richBlack);
  gradient.setColorAt(1, palette::richBlackDeep);
  p.fillPath(shape, gradient);
}

void ModernSidebar::_showLogoutDialog(QWidget* context) {
  // Without a navigator above context, nothing opens.
  ui::Navigator* navigator = ui::Navigator::of(context);
  if (!navigator) return;
  auto* dialog = new AppConfirmDialog({QStringLiteral("Logout"),
                                       QStringLiteral("Are you sure you want to logout?"),
                                       {},
                                       QStringLiteral("Logout")},
                                      Icon::logout, {}, {ConfirmLook::centered, true, 400});
  dialog->setObjectName(QStringLiteral("LogoutDialog"));
  // The confirmation callback is what starts logout().
  AppConfirmDialog::openThen(context, dialog, [] { logout(); });
}

QCoro::Task<void> ModernSidebar::logout() {
  // Waits on the Session held in the app stores; the sidebar itself changes no state here.
  co_await AppStores::instance().get<Session>().logout();
}

}  // namespace vexo
