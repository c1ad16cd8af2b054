#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "view/home/home/home_icons.h"
#include "view/home/home/home_widgets.h"

class QLabel;
class QToolButton;
class QVariantAnimation;
class QPushButton;

namespace vexo {

// One entry of the sidebar (`_SidebarItem`): lit while selected or under the
// pointer; the label only while expanded.
class SidebarItem : public QWidget {
  Q_OBJECT
 public:
  SidebarItem(HomeIcon icon, QString label, bool isLogout, std::function<void()> onTap,
              QWidget* parent = nullptr);
  void setSelected(bool selected);
  void setExpanded(bool expanded);
  bool isSelected() const { return isSelected_; }
  bool isExpanded() const { return isExpanded_; }
  bool isHovered() const { return isHovered_; }
  bool isLit() const { return isSelected_ || isHovered_; }
  bool isLogout() const { return isLogout_; }
  const QString& label() const { return label_; }
  QColor iconColor() const;
  bool showsLabel() const { return isExpanded_; }
  static constexpr int kHeight = 48;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void animateBackground();
  HomeIcon icon_;
  QString label_;
  bool isSelected_ = false;
  bool isExpanded_ = true;
  bool isLogout_;
  bool isHovered_ = false;
  std::function<void()> onTap_;
  qreal background_ = 0;  // 0 none, 0.08 hovered, 0.16 selected (white)
  QVariantAnimation* backgroundAnimation_;
};

// "Logout": "Are you sure you want to logout?", "Cancel" and "Logout" (red).
class LogoutDialog : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  explicit LogoutDialog(QWidget* parent = nullptr);
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* logoutButton() const { return logout_; }

 private:
  QPushButton* cancel_;
  QPushButton* logout_;
};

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
