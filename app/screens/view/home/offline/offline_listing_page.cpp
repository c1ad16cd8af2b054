/*
 * Shared base of the offline listing pages. It holds the drive and the background task manager,
 * the search text, the selected paths and the selection mode. It builds a column of header, search
 * field, selection bar and a stacked content area whose lazy grid asks the subclass's bindCard to
 * fill each card. Every search or selection change goes through refreshContent, which takes the
 * visible count from the subclass's refreshShown and chooses the loading, empty or grid view.
 * Deleting runs on a worker thread, downloading only queues tasks, and both check a QPointer after
 * each await so a page closed meanwhile is not touched.
 */
#include "view/home/offline/offline_listing_page.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "controller/background_task_manager.h"
#include "controls/app_confirm_dialog.h"
#include "controls/ask.h"
#include "controls/lazy_grid.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "controls/offline_widgets.h"
#include "services/platform/file_dialogs.h"
#include "services/storage/device_tree.h"
#include "utils/count_text.h"
#include "utils/exception.h"
#include "view/home/offline/offline_search_field.h"
#include "view/home/offline/selection_bar.h"
#include "view/home/offline/task_indicator.h"

namespace vexo {

OfflineListingPage::OfflineListingPage(DriveProvider& drive, BackgroundTaskManager& tasks,
                                       QWidget* parent)
    : QWidget(parent), drive_(drive), tasks_(tasks) {}

OfflineListingPage::~OfflineListingPage() = default;

// Must run before refreshContent or the selection helpers, since it creates search_,
// selectionBar_, content_ and grid_, which they use without checks.
void OfflineListingPage::buildListing(QWidget* header, const ListingLook& look) {
  emptyHint_ = look.emptyHint;
  column_ = new QVBoxLayout(this);
  column_->setSpacing(0);
  column_->addWidget(header);
  column_->addSpacing(16);

  search_ = new OfflineSearchField(look.searchHint, 48, this);
  // Each keystroke re-filters; searchQuery_ also tells the empty view whether it is showing "no
  // matches" rather than an empty folder.
  connect(search_, &OfflineSearchField::textChanged, this, [this](const QString& text) {
    searchQuery_ = text;
    refreshContent();
  });
  column_->addWidget(search_);

  selectionBar_ = new SelectionBar(this);
  offline_page::bindSelectionBar(selectionBar_, this);
  column_->addWidget(selectionBar_);
  column_->addSpacing(16);

  content_ =
      offline_page::buildContentStack(this, look.loadingText, look.emptyIcon, look.emptyTitle);
  content_.emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
  content_.emptySubtitle->setObjectName(QStringLiteral("emptySubtitle"));
  // The grid creates cards through look.createCard and binds each index through the virtual
  // bindCard, so the subclass decides what every card shows.
  grid_ = new LazyGrid(
      look.columns, look.rowHeight, look.spacing, look.createCard,
      [this](QWidget* card, int index) { bindCard(card, index); }, content_.stack);
  content_.stack->addWidget(grid_);
  column_->addWidget(content_.stack, 1);
}

void OfflineListingPage::addTaskIndicator(QHBoxLayout* row, QWidget* header) {
  taskIndicator_ = new TaskIndicator(header);
  connect(taskIndicator_, &TaskIndicator::clicked, this, [this] { _showTasksPanel(); });
  row->addWidget(taskIndicator_);
}

void OfflineListingPage::refreshContent() {
  // refreshShown runs first because its count drives both the empty-state choice and the grid's
  // size.
  const int count = refreshShown();
  offline_page::showContent(content_, isLoading_, count == 0, !searchQuery_.isEmpty(), emptyHint_);
  grid_->setCount(count);
  offline_page::showSelection(selectionBar_, int(selectedPaths_.size()), isSelectionMode_);
}

void OfflineListingPage::refreshTasks() {
  offline_page::showTasks(taskIndicator_, tasks_);
  // When copies into the listed folder have completed since the last check, the listing is
  // reloaded; the reload is started without waiting for it.
  if (copiesIn_.completedSince(tasks_, listedFolder())) reload();
}

void OfflineListingPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette::pageBackground);
}

QString OfflineListingPage::contentState() const {
  return offline_page::contentState(content_.stack);
}

QString OfflineListingPage::emptyTitle() const { return content_.emptyTitle->text(); }

QString OfflineListingPage::emptySubtitle() const { return content_.emptySubtitle->text(); }

void OfflineListingPage::setSearchText(const QString& text) { search_->input()->setText(text); }

void OfflineListingPage::toggleSelectionOf(const QString& path) {
  // Every toggle repaints through refreshContent so the cards and the selection bar's count stay
  // in step with selectedPaths_.
  offline_page::toggleSelection(selectedPaths_, isSelectionMode_, path);
  refreshContent();
}

void OfflineListingPage::selectAllOf(const QStringList& paths) {
  offline_page::selectAll(selectedPaths_, isSelectionMode_, paths);
  refreshContent();
}

void OfflineListingPage::_clearSelection() {
  selectedPaths_.clear();
  isSelectionMode_ = false;
  refreshContent();
}

AppConfirmDialog* OfflineListingPage::deleteQuestion(const QString& title) {
  // A new dialog is built for each question; it is named so tests can find it.
  auto* dialog = new AppConfirmDialog({title, QStringLiteral("This action cannot be undone.")},
                                      Icon::deleteOutline, {}, {ConfirmLook::plain});
  dialog->setObjectName(QStringLiteral("deleteSelectionDialog"));
  return dialog;
}

QCoro::Task<bool> OfflineListingPage::deleteSelection(QString title) {
  // The QPointer becomes null if the page is destroyed during an await, and it is checked after
  // each one before any member is used.
  QPointer<OfflineListingPage> self(this);
  const bool confirmed = (co_await ask(this, deleteQuestion(title))).toBool();
  // A cancelled dialog or a closed page returns false and deletes nothing.
  if (!self || !confirmed) co_return false;
  // A copy of the selection goes to the worker, so later selection changes cannot alter what is
  // removed.
  const QStringList paths = selectedPaths_;
  // One after another; a link is removed itself and never followed. A path
  // that cannot be removed does not stop the others.
  QFuture<QStringList> job = QtConcurrent::run(device_tree::removeEntries, paths);
  const QStringList failures = co_await job;
  // The removal has already happened, so the result is true even though the page is gone.
  if (!self) co_return true;
  _clearSelection();
  offline_page::reportDeleteFailures(failures, this);
  // The reload follows clearing the selection, so the removed entries disappear and no stale paths
  // stay selected.
  co_await reload();
  co_return true;
}

QCoro::Task<bool> OfflineListingPage::downloadSelection(QString noun, QString nouns) {
  QPointer<OfflineListingPage> self(this);
  std::optional<QString> directory;
  try {
    // The folder picker can throw; the error toast is shown only if the page still exists.
    directory = co_await FileDialogs::getDirectoryPath(QStringLiteral("Select Download Location"));
  } catch (const std::exception& e) {
    if (self) messages::toast(this, describeFailure(e), messages::ToastKind::error);
    co_return false;
  }
  // No directory means the user dismissed the picker, which counts as cancelled.
  if (!self || !directory) co_return false;
  const QStringList paths = selectedPaths_;
  // Only queues the copies; the message is built from the number of paths with the singular or
  // plural noun.
  tasks_.addDownloadTasks(*directory, paths);
  messages::snackBar(
      this, count_text::of(paths.size(), noun, nouns) + QStringLiteral(" queued for download"));
  _clearSelection();
  co_return true;
}

}  // namespace vexo
