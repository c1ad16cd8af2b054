#include "view/home/shell/desktop_main_view.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>

#include "controller/audio_processing_manager.h"
#include "controller/drive_provider.h"
#include "controls/home_layout.h"
#include "controls/home_style.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/offline_widgets.h"
#include "utils/app_stores.h"
#include "view/audio/voice_note_notices.h"
#include "view/home/offline/offline_page_common.h"
#include "view/home/offline/task_indicator.h"
#include "view/home/shell/modern_header.h"
#include "view/home/shell/modern_sidebar.h"
#include "view/home/shell/upload_queue_card.h"
#include "view/home/tasks/files_tasks_panel.h"
#include "view/home/tasks/tasks_panel_dialog.h"
#include "view/routes.h"

namespace vexo {

// The white panel of the page area: it holds one page and clips it to its
// curved corners (the corners are painted over in the shell's colour).
class PageArea : public QWidget {
 public:
  static constexpr qreal kRadius = 24;

  explicit PageArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageArea"));
    corners_ = new Corners(this);
  }
  void setPage(QWidget* page) {
    page_ = page;
    if (page_) {
      page_->setParent(this);
      page_->setGeometry(rect());
      page_->show();
    }
    corners_->raise();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (page_) page_->setGeometry(rect());
    corners_->setGeometry(rect());
    corners_->raise();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette::shellBackground);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(shape, palette::white);
  }

 private:
  class Corners : public QWidget {
   public:
    explicit Corners(QWidget* parent) : QWidget(parent) {
      setAttribute(Qt::WA_TransparentForMouseEvents);
      setAttribute(Qt::WA_NoSystemBackground);
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath outside;
      outside.addRect(QRectF(rect()));
      QPainterPath inside;
      inside.addRoundedRect(QRectF(rect()), kRadius, kRadius);
      p.fillPath(outside.subtracted(inside), palette::shellBackground);
    }
  };
  QPointer<QWidget> page_;
  Corners* corners_;
};

namespace {

QCoro::Task<void> hydrateThenResumeNotes(QPointer<DriveProvider> drive) {
  co_await drive->hydrateDesktopMode();
  AppStores& stores = AppStores::instance();
  if (drive && stores.provided<AudioProcessingManager>())
    stores.get<AudioProcessingManager>().resumeNotes(*drive);
}

// The copies an earlier run of the app left unfinished (a crash, a kill, a
// power cut): one message per folder, until the doctor dismisses it, so that
// each can be run again.
void tellUnfinishedCopies(QWidget* context) {
  for (const UnfinishedCopy& copy : BackgroundTaskManager::takeUnfinishedCopies()) {
    const QString into = QDir::toNativeSeparators(QFileInfo(copy.destination).path());
    messages::statusSnackBar(
        context,
        QStringLiteral("The copy of \"%1\" into %2 did not finish. Run it again to copy what is "
                       "missing.")
            .arg(copy.name, into),
        messages::SnackKind::failure, messages::kUntilDismissed,
        QStringLiteral("unfinished-copy:") + copy.destination);
  }
}

}  // namespace

DesktopMainView::DesktopMainView(QWidget* parent)
    : QWidget(parent),
      drive_(AppStores::instance().get<DriveProvider>()),
      tasks_(AppStores::instance().get<BackgroundTaskManager>()) {
  setObjectName(QStringLiteral("DesktopMainView"));
  QPointer<DesktopMainView> self(this);
  sidebar_ = new ModernSidebar(
      [self] {
        if (self) self->toggleSidebar();
      },
      this);
  header_ = new ModernHeader(this);
  pageArea_ = new PageArea(this);
  uploadCard_ = new UploadQueueCard(this);
  connect(sidebar_, &ModernSidebar::currentWidthChanged, this, &DesktopMainView::relayout);
  connect(&drive_, &DriveProvider::changed, this, &DesktopMainView::rebuild);
  connect(&PageState::shared(), &PageState::changed, this, &DesktopMainView::rebuild);
  connect(&tasks_, &BackgroundTaskManager::changed, this, &DesktopMainView::refreshTasks);
  connect(header_->taskIndicator(), &TaskIndicator::clicked, this,
          &DesktopMainView::showTasksPanel);
  // Failures from before this view are not news.
  failuresTold_ = tasks_.failedTasks();
  voice_note_notices::follow(this);  // voice notes kept, and sent later
  rebuild();
}

DesktopMainView::~DesktopMainView() = default;

QWidget* DesktopMainView::currentPageWidget() const { return page_; }

bool DesktopMainView::isCompact() const { return home_layout::isCompactShell(width()); }

void DesktopMainView::toggleSidebar() {
  sidebarExpanded_ = !sidebarExpanded_;
  rebuild();
}

void DesktopMainView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (hydrated_) return;
  hydrated_ = true;
  // After the first frame: restore the online/offline mode, not waited for;
  // then send again the voice notes an earlier session left unstored. The
  // copies an earlier session left unfinished are told.
  QPointer<DriveProvider> drive(&drive_);
  QTimer::singleShot(0, this, [this, drive] {
    if (drive) hydrateThenResumeNotes(drive);
    tellUnfinishedCopies(this);
  });
}

void DesktopMainView::rebuild() {
  const int page = PageState::shared().number();
  sidebar_->setPage(page);
  header_->refresh();
  _jumpToPage(page);
  refreshTasks();
  _buildFloatingUploadQueueCard();
  relayout();
}

void DesktopMainView::_jumpToPage(int page) {
  const MainPage shown = main_page::fromNumber(page);
  // A page that lists a drive folder is made again when the backend changed
  // under it, so that it lists and opens from the new one.
  const bool listsDrive = shown == MainPage::recordFolders || shown == MainPage::folderFiles;
  const bool backendChanged = listsDrive && drive_.backend() != backendShown_;
  if (page_ && shown == currentPage_ && !backendChanged) return;
  backendShown_ = drive_.backend();
  if (page_) {
    page_->hide();
    page_->deleteLater();
  }
  currentPage_ = shown;
  page_ = routes::makePage(shown, PageState::shared().arguments());
  ++pagesCreated_;
  pageArea_->setPage(page_);
}

void DesktopMainView::_buildFloatingUploadQueueCard() {
  uploadCard_->refresh(drive_.uploadQueue());
}

void DesktopMainView::refreshTasks() {
  // The offline pages carry an indicator of their own.
  const bool pageShowsTasks =
      currentPage_ == MainPage::offlineSubFolders || currentPage_ == MainPage::offlineFolderFiles;
  if (pageShowsTasks)
    header_->taskIndicator()->setState(0, 0.0, 0);
  else
    offline_page::showTasks(header_->taskIndicator(), tasks_);

  // Tell each failure once, as it happens. A retried task that fails again
  // is news again.
  const QList<BackgroundTaskRef> failed = tasks_.failedTasks();
  QList<BackgroundTaskRef> fresh;
  for (const BackgroundTaskRef& task : failed)
    if (!failuresTold_.contains(task)) fresh.append(task);
  failuresTold_ = failed;
  if (fresh.isEmpty()) return;
  const BackgroundTaskRef& task = fresh.first();
  const QString reason = task->error.value_or(QString());
  const QString text =
      fresh.size() == 1
          ? QStringLiteral("Copy of %1 failed: %2").arg(task->name, reason)
          : QStringLiteral("%1 copies failed; %2: %3").arg(fresh.size()).arg(task->name, reason);
  QPointer<DesktopMainView> self(this);
  messages::snackBar(this, text, {QStringLiteral("View tasks"), [self] {
                                    if (self) self->showTasksPanel();
                                  }});
}

void DesktopMainView::showTasksPanel() {
  // The files page has a panel of its own; every other page uses the shared one.
  if (currentPage_ == MainPage::offlineFolderFiles && page_)
    FilesTasksPanel::show(page_, tasks_);
  else
    TasksPanelDialog::show(this, tasks_);
}

void DesktopMainView::relayout() {
  const int w = width();
  const int h = height();
  const bool compact = home_layout::isCompactShell(w);
  sidebar_->setState(!compact && sidebarExpanded_, w);
  // (Before the view is shown its width is not the window's yet.)
  if (compact && sidebarExpanded_ && !collapseScheduled_ && isVisible()) {
    // After this frame a compact shell forgets the wish to expand.
    collapseScheduled_ = true;
    QPointer<DesktopMainView> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      self->collapseScheduled_ = false;
      if (self->sidebarExpanded_ && self->isCompact()) {
        self->sidebarExpanded_ = false;
        self->rebuild();
      }
    });
  }
  const int margin = home_layout::sidebarMargin(w);
  const int sidebarWidth = sidebar_->currentWidth();
  sidebar_->setGeometry(margin, margin, sidebarWidth, qMax(0, h - 2 * margin));
  const int left = margin + sidebarWidth + margin;
  const int inset = home_layout::shellRightInset(w);
  const int areaWidth = qMax(0, w - left - inset);
  int y = home_layout::kShellTopInset;
  header_->setGeometry(left, y, areaWidth, ModernHeader::kHeight);
  y += ModernHeader::kHeight + home_layout::shellHeaderGap(w);
  const QRect area(left, y, areaWidth, qMax(0, h - inset - y));
  pageArea_->setGeometry(area);
  if (uploadCard_->isVisibleTo(this)) {
    uploadCard_->adjustSize();
    uploadCard_->move(area.right() + 1 - 24 - uploadCard_->width(),
                      area.bottom() + 1 - 24 - uploadCard_->height());
    uploadCard_->raise();
  }
}

void DesktopMainView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void DesktopMainView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette::shellBackground);
}

}  // namespace vexo
