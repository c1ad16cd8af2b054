#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vexo {

class IconView;
class SyncTabView;

// The sync centre (page 3): cloud copy and local-network sync, one tab each.
// At 1100 px and wider a 280 px sidebar lists the two methods beside the
// header; narrower, a compact header sits above two tab buttons. The back
// button returns the main view to the page shown before.
class DesktopSyncScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopSyncScreen(QWidget* parent = nullptr);

  static constexpr int kWideFrom = 1100;

  int currentIndex() const;
  bool isWide() const { return wide_; }
  SyncTabView* tabView() const { return tabView_; }
  // Moves to tab `index` (the sidebar items and the tab buttons do this).
  void animateTo(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildSidebar();
  QWidget* _buildSidebarItem(int index);
  QWidget* _buildHeader(bool compact);
  QWidget* _buildCompactTabSelector();
  QPushButton* _buildCompactTabButton(int index);
  void applyWidth();
  void rebuild();

  bool wide_ = true;
  QWidget* sidebar_;
  QWidget* wideHeader_;
  QWidget* compactHeader_;
  QWidget* compactTabs_;
  SyncTabView* tabView_;
  QList<QWidget*> sidebarItems_;
  QList<QPushButton*> tabButtons_;
  QList<QLabel*> titles_;
  QList<QLabel*> subtitles_;
  IconView* headerIcon_ = nullptr;
};

}  // namespace vexo
