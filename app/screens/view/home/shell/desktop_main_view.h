#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "controller/background_task_manager.h"
#include "controller/main_page.h"
#include "model/storage_backend.h"

namespace vexo {

class BackgroundTaskManager;
class DriveProvider;
class ModernSidebar;
class ModernHeader;
class UploadQueueCard;
class PageArea;

// The screen of a signed-in doctor: the sidebar on the left, the header above
// the page area on the right, and the floating upload card over the page
// area's lower right corner. The page area shows the page of the page number
// that the page state holds; the shell only listens to the store, and every
// move between pages is a change of that number.
//
// A page is created (by the route table, with its arguments) when the page
// its number maps to changes, and discarded when another page is shown;
// numbers that map to the same page keep it.
// Below a window width of 1280 the sidebar is always collapsed.
//
// The shell follows the background copy tasks too: a task that fails shows a
// snack bar with its reason and a way to the tasks panel, and the header's
// task indicator leads to the panel from every page while tasks run or
// failed ones wait there (the offline pages show their own indicator).
class DesktopMainView : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopMainView(QWidget* parent = nullptr);
  ~DesktopMainView() override;

  bool sidebarExpanded() const { return sidebarExpanded_; }
  // The shell's toggle, as the sidebar's collapse button runs it.
  void toggleSidebar();
  bool isCompact() const;

  MainPage currentPage() const { return currentPage_; }
  QWidget* currentPageWidget() const;
  // How many pages were created so far.
  int pagesCreated() const { return pagesCreated_; }

  ModernSidebar* sidebar() const { return sidebar_; }
  ModernHeader* header() const { return header_; }
  UploadQueueCard* uploadCard() const { return uploadCard_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Everything that follows the store: sidebar, header, page, upload card.
  void rebuild();
  void relayout();
  void _jumpToPage(int page);
  void _buildFloatingUploadQueueCard();
  // Follows the copy tasks: the header's indicator and news of failures.
  void refreshTasks();
  void showTasksPanel();

  DriveProvider& drive_;
  BackgroundTaskManager& tasks_;
  QList<BackgroundTaskRef> failuresTold_;
  bool sidebarExpanded_ = true;
  bool hydrated_ = false;
  bool collapseScheduled_ = false;
  ModernSidebar* sidebar_;
  ModernHeader* header_;
  PageArea* pageArea_;
  UploadQueueCard* uploadCard_;
  MainPage currentPage_ = MainPage::home;
  // The backend the shown page was made for.
  StorageBackend backendShown_ = StorageBackend::cloud;
  QPointer<QWidget> page_;
  int pagesCreated_ = 0;
};

}  // namespace vexo
