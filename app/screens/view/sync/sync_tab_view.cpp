/*
 * Shows the sync centre's two tabs, and only the one on view exists: index 0 is the cloud tab and
 * index 1 is the phone tab. setIndex deletes the shown tab, builds the other one and slides it in
 * with a single reused pos animation. resizeEvent ends any running slide and fits the tab to the
 * view.
 */
#include "view/sync/sync_tab_view.h"

#include <QPropertyAnimation>

#include "controller/wifi_sync_session.h"
#include "utils/app_stores.h"
#include "view/sync/cloud_sync_tab.h"
#include "view/sync/wifi_sync_tab.h"

namespace vexo {

namespace {
constexpr int kSlideMs = 300;

// A phone sync left running when its page was left is shown again at once:
// the centre opens on its tab.
int firstIndex() {
  AppStores& stores = AppStores::instance();
  // isSyncing is asked only of a session that already exists; when there is none, the centre opens
  // on index 0.
  return stores.created<WifiSyncSession>() && stores.get<WifiSyncSession>().isSyncing() ? 1 : 0;
}
}  // namespace

SyncTabView::SyncTabView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("syncTabView"));
  slide_ = new QPropertyAnimation(this);
  slide_->setPropertyName("pos");
  slide_->setDuration(kSlideMs);
  slide_->setEasingCurve(QEasingCurve::OutCubic);
  index_ = firstIndex();
  current_ = makeTab(index_);
  current_->setGeometry(rect());
}

QWidget* SyncTabView::makeTab(int index) {
  QWidget* tab = index == 0 ? static_cast<QWidget*>(new CloudSyncTab(this))
                            : static_cast<QWidget*>(new WifiSyncTab(this));
  tab->show();
  return tab;
}

void SyncTabView::setIndex(int index) {
  if (index == index_ || index < 0 || index > 1) return;
  const int from = index_;
  index_ = index;
  // The slide is stopped before its target is deleted.
  slide_->stop();
  delete current_.data();
  current_ = makeTab(index);
  current_->resize(size());
  // For example, at 800 px wide, going from 0 to 1 starts the new tab at x = 800 and slides it
  // left to 0; going from 1 to 0 starts it at -800.
  const int start = index > from ? width() : -width();
  current_->move(start, 0);
  slide_->setTargetObject(current_);
  slide_->setStartValue(QPoint(start, 0));
  slide_->setEndValue(QPoint(0, 0));
  slide_->start();
}

void SyncTabView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A running slide is jumped to its end so that it stops moving the tab away from the new
  // geometry.
  if (slide_->state() == QAbstractAnimation::Running) slide_->setCurrentTime(slide_->duration());
  if (current_) current_->setGeometry(rect());
}

}  // namespace vexo
