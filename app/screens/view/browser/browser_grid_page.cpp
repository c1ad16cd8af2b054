/*
 * Holds what the browser's grid pages share: a header with a back arrow, a selection bar, a
 * download card, and a body that switches between shimmer rows, an empty state and a lazy grid.
 * Subclasses call addHeader and buildLower while building, then drive showListing, selection and
 * download progress. The listing starts once, after the page is first shown. The selection is a
 * path list plus a mode flag, and every change goes through selectionChanged so the bar and the
 * cards redraw together.
 */
#include "view/browser/browser_grid_page.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/drive_provider.h"
#include "controls/ask.h"
#include "controls/lazy_grid.h"
#include "controls/look/messages.h"
#include "view/browser/browser_buttons.h"
#include "view/browser/browser_delete_question.h"
#include "view/browser/browser_parts.h"

namespace vexo {
namespace {

constexpr int kSpacing = 16;

// Indices of the body's pages, in the order buildLower adds them. contentState reads them back.
enum Body { loadingPage = 0, emptyPage = 1, gridPage = 2 };

}  // namespace

BrowserGridPage::BrowserGridPage(DriveProvider& drive, Setup setup, QWidget* parent)
    : QWidget(parent), drive_(drive), setup_(std::move(setup)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(this);
  outer->addWidget(content_);
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(28, 24, 28, 24);
  column_->setSpacing(16);
}

BrowserGridPage::~BrowserGridPage() = default;

void BrowserGridPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show fades in and starts the listing. Later shows leave the page as it is.
  if (opened_) return;
  opened_ = true;
  browser_parts::fadeIn(content_, 400);
  // The listing starts after the first frame, not waited for.
  QPointer<BrowserGridPage> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->startListing();
  });
}

void BrowserGridPage::addHeader(const QString& caption, const QString& title,
                                const QList<QWidget*>& actions) {
  QPointer<BrowserGridPage> self(this);
  // The callbacks capture a QPointer instead of this, so a click that arrives after the page is
  // gone does nothing.
  auto* back = browser_buttons::hoverIcon(
      setup_.look, Icon::arrowBackCached,
      [self] {
        if (self) self->_goBack();
      },
      QStringLiteral("Go Back"));
  // header stores its title label in title_, which titleText reads, so addHeader has to run before
  // titleText is called.
  column_->addWidget(browser_parts::header(content_, back, caption, title, actions, &title_));
}

// Adds to the column below what is already there. The body is added last with stretch 1, so it
// takes the remaining height.
void BrowserGridPage::buildLower(const QList<KitButton*>& actions) {
  QPointer<BrowserGridPage> self(this);
  selectionBar_ = new BrowserSelectionBar(content_);
  for (KitButton* action : actions) selectionBar_->addButton(action);
  // Select All is kept in a member so refreshSelection can swap its label.
  selectAllButton_ = browser_buttons::selection(setup_.look, Icon::selectAll,
                                                QStringLiteral("Select All"), [self] {
                                                  if (self) self->_selectAll();
                                                });
  selectionBar_->addButton(selectAllButton_);
  selectionBar_->addButton(browser_buttons::selection(
      setup_.look, Icon::closeSmall, QStringLiteral("Cancel"),
      [self] {
        if (self) self->_clearSelection();
      },
      setup_.highlightCancel));
  column_->addWidget(selectionBar_);
  progress_ = new DownloadProgressCard(content_);
  column_->addWidget(progress_);

  body_ = new QStackedWidget(content_);
  // Added in Body order: shimmer rows at 0, the empty state at 1 and the grid at 2.
  body_->addWidget(new ShimmerRows(setup_.shimmerRows, setup_.shimmerRowHeight, body_));
  empty_ = new BrowserEmptyState(body_);
  body_->addWidget(empty_);
  // The grid makes cards with the setup's factory and binds each one by index through bindCard. It
  // is a descendant of the page and is destroyed with it.
  grid_ = new LazyGrid(
      setup_.columns, setup_.cardHeight, kSpacing, setup_.makeCard,
      [this](QWidget* card, int index) { bindCard(card, index); }, body_);
  grid_->setObjectName(setup_.gridName);
  body_->addWidget(grid_);
  column_->addWidget(body_, 1);
}

// ---- What is shown ----------------------------------------------------------------------

void BrowserGridPage::showListing(bool loading, int count) {
  // Loading takes precedence over count. With loading false and a count of 0, the empty state
  // shows.
  if (loading)
    body_->setCurrentIndex(loadingPage);
  else if (count > 0)
    body_->setCurrentIndex(gridPage);
  else
    body_->setCurrentIndex(emptyPage);
  // A new count resizes the grid. An unchanged count rebinds the existing cards through refresh,
  // so changed items still redraw.
  if (grid_->count() != count)
    grid_->setCount(count);
  else
    grid_->refresh();
}

void BrowserGridPage::refreshSelection() {
  selectionBar_->setVisible(_isSelectionMode);
  selectionBar_->setCount(int(_selectedPaths.size()));
  // The label becomes the deselect text when the selected count equals the shown count. Only the
  // counts are compared.
  selectAllButton_->setLabel(_selectedPaths.size() == shownPaths().size()
                                 ? setup_.deselectLabel
                                 : QStringLiteral("Select All"));
  progress_->setVisible(_isDownloading);
  progress_->setProgress(progressText(), _downloadProgress);
}

void BrowserGridPage::startDownload() {
  _isDownloading = true;
  _downloadProgress = 0.0;
  refreshSelection();
}

void BrowserGridPage::downloadDone(qsizetype done, qsizetype total) {
  // Progress as a fraction: 3 done of 4 gives 0.75. The total is expected to be above zero.
  _downloadProgress = double(done) / double(total);
  refreshSelection();
}

QString BrowserGridPage::contentState() const {
  switch (body_->currentIndex()) {
    case loadingPage:
      return QStringLiteral("loading");
    case emptyPage:
      return QStringLiteral("empty");
    // Any other index, including the grid's, reads as "grid".
    default:
      return QStringLiteral("grid");
  }
}

QString BrowserGridPage::titleText() const { return title_->text(); }

void BrowserGridPage::_showSnackBar(const QString& text, bool isSuccess) {
  messages::statusSnackBar(this, text,
                           isSuccess ? messages::SnackKind::success : messages::SnackKind::failure,
                           setup_.snackMs);
}

std::function<void()> BrowserGridPage::tapAction(const QString& path, std::function<void()> open) {
  QPointer<BrowserGridPage> self(this);
  // In selection mode a tap toggles the card instead of opening it.
  return [self, path, open = std::move(open)] {
    if (!self) return;
    if (self->_isSelectionMode)
      self->_toggleSelection(path);
    else
      open();
  };
}

std::function<void()> BrowserGridPage::longPressAction(const QString& path) {
  QPointer<BrowserGridPage> self(this);
  // A long press always toggles, so it is how selection mode starts when nothing is selected.
  return [self, path] {
    if (self) self->_toggleSelection(path);
  };
}

QCoro::Task<bool> BrowserGridPage::deleteAskedTwice(AppConfirmDialog* dialog,
                                                    std::function<AppConfirmDialog*()> confirm,
                                                    QString doneText) {
  QPointer<BrowserGridPage> self(this);
  // The page's own question comes first. No value (a barrier click or Escape) converts to false,
  // the same as Cancel.
  const bool sure = (co_await ask(this, dialog)).toBool();
  if (!self || !sure) co_return false;
  AppConfirmDialog* confirmation = confirm();
  // Then the drive's confirmation. The self check after each await covers the page being destroyed
  // while a dialog was open.
  const ConfirmOutcome outcome = co_await AppConfirmDialog::open(this, confirmation, false, false);
  if (!self || outcome.kind == ConfirmOutcome::Kind::cancelled) co_return false;
  // Any outcome other than cancelled returns true, including a failure, which shows the message in
  // a failure snack bar.
  if (outcome.kind == ConfirmOutcome::Kind::done)
    _showSnackBar(doneText);
  else
    _showSnackBar(QStringLiteral("Delete failed: ") + outcome.message, false);
  co_return true;
}

// ---- Selection --------------------------------------------------------------------------

void BrowserGridPage::selectionChanged() {
  refreshSelection();
  grid_->refresh();
}

// Removing the last path leaves selection mode, and adding any path enters it. removeAll also
// drops duplicates.
void BrowserGridPage::_toggleSelection(const QString& path) {
  if (_selectedPaths.contains(path)) {
    _selectedPaths.removeAll(path);
    if (_selectedPaths.isEmpty()) _isSelectionMode = false;
  } else {
    _selectedPaths.append(path);
    _isSelectionMode = true;
  }
  selectionChanged();
}

void BrowserGridPage::_selectAll() {
  const QStringList shown = shownPaths();
  // The comparison is by count: with 5 of 5 shown paths selected, the button clears instead.
  if (_selectedPaths.size() == shown.size()) {
    // Those a search hides go too.
    _clearSelection();
    return;
  }
  // Replaces the selection with exactly the shown paths, dropping any hidden ones that were
  // selected before.
  keepSelected(shown);
}

void BrowserGridPage::_clearSelection() {
  _selectedPaths.clear();
  _isSelectionMode = false;
  selectionChanged();
}

void BrowserGridPage::keepSelected(const QStringList& paths) {
  // An empty list still turns selection mode on.
  _selectedPaths = paths;
  _isSelectionMode = true;
  selectionChanged();
}

void BrowserGridPage::tellFailures(const BatchOutcome& outcome, const QStringList& failedPaths,
                                   const QString& verb, const QString& noun) {
  // The text comes from the outcome, built from the verb and noun passed in.
  _showSnackBar(outcome.failureText(verb, noun), false);
  // What failed stays selected, ready for another try.
  keepSelected(failedPaths);
}

}  // namespace vexo
