#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "controls/home_widgets.h"
#include "controls/look/icons.h"
#include "view/home/shell/sidebar_item.h"

class QLabel;
class QToolButton;
class QVariantAnimation;
class QPushButton;

namespace vexo {

// The main view's sidebar (`_ModernSidebar`): the brand, the collapse button,
// "Home", "Cloud Sync" and "Settings", and "Logout" at the bottom. It is 260
// wide expanded and 76 or 88 collapsed; width changes animate over 200 ms.
class ModernSidebar : public QWidget {
  Q_OBJECT
 public:
  explicit ModernSidebar(std::function<void()> onToggle, QWidget* parent = nullptr);

  // The shell's choice and the window's width (for the sizes).
  void setState(bool isExpanded, qreal windowWidth);
  // The highlight follows the page number: 1 Home, 3 Cloud Sync, 6 Settings.
  void setPage(int page);
  bool isExpanded() const { return isExpanded_; }
  // The width now (moves during the animation) and the width aimed at.
  int currentWidth() const { return currentWidth_; }
  int targetWidth() const { return targetWidth_; }
  void finishAnimation();

  QList<SidebarItem*> items() const { return items_; }
  SidebarItem* logoutItem() const { return logout_; }
  QToolButton* collapseButton() const { return collapse_; }

  // Opens the logout dialog over the navigator that holds `context`.
  static void _showLogoutDialog(QWidget* context);
  // "Logout": the session ends it (Session::logout) and the root shows the
  // splash screen in place of the main view.
  static QCoro::Task<void> logout();

 signals:
  void currentWidthChanged(int width);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  std::function<void()> onToggle_;
  bool isExpanded_ = true;
  qreal windowWidth_ = 1280;
  int currentWidth_ = 260;
  int targetWidth_ = 260;
  QVariantAnimation* widthAnimation_;
  QWidget* brand_;
  QLabel* brandName_;
  QToolButton* collapse_;
  QList<SidebarItem*> items_;
  SidebarItem* logout_;
};

}  // namespace vexo
