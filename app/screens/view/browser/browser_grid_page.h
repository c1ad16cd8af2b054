#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "view/browser/browser_look.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vexo {

class AppConfirmDialog;
class BrowserEmptyState;
class BrowserSelectionBar;
class DownloadProgressCard;
class DriveProvider;
class LazyGrid;
class KitButton;
struct BatchOutcome;

// What the record folders page and the folder files page share: a column
// of the page's own header rows, the black selection bar, the card of a
// download that runs, and a body that shows shimmering rows while the drive
// lists, an empty state when there is nothing to show, or the grid of
// cards. The selection is a list of drive paths: selecting the first enters
// selection mode, clearing the last leaves it. The page fades in over
// 400 ms when first shown and starts its listing after the first frame;
// outcomes are told in the green or red status snack bar.
class BrowserGridPage : public QWidget {
  Q_OBJECT
 public:
  // Where the two pages differ in their shared parts.
  struct Setup {
    BrowserLook look = BrowserLook::folders;
    int snackMs = 4000;
    // The select-all button's label while everything shown is selected.
    QString deselectLabel;
    // Whether the selection bar's "Cancel" has the highlighted look.
    bool highlightCancel = false;
    // The body: placeholder rows shown while the drive lists.
    int shimmerRows = 6;
    int shimmerRowHeight = 80;
    // The grid of cards.
    int columns = 4;
    int cardHeight = 110;
    QString gridName;
    std::function<QWidget*(QWidget* parent)> makeCard;
  };

  ~BrowserGridPage() override;

  // ---- State ---------------------------------------------------------------------
  const QStringList& selectedPaths() const { return _selectedPaths; }
  bool isSelectionMode() const { return _isSelectionMode; }
  bool isDownloading() const { return _isDownloading; }
  double downloadProgress() const { return _downloadProgress; }

  // ---- What the page shows (tests and the screenshots) ---------------------------
  // "loading", "empty" or "grid".
  QString contentState() const;
  BrowserEmptyState* emptyState() const { return empty_; }
  BrowserSelectionBar* selectionBar() const { return selectionBar_; }
  DownloadProgressCard* progressCard() const { return progress_; }
  LazyGrid* grid() const { return grid_; }
  QString titleText() const;

  // ---- Selection -------------------------------------------------------------------
  void _toggleSelection(const QString& path);
  // Selects everything shown, or clears the whole selection when all of it
  // is selected already.
  void _selectAll();
  void _clearSelection();

  // Where the back button leads.
  virtual void _goBack() = 0;

 protected:
  BrowserGridPage(DriveProvider& drive, Setup setup, QWidget* parent);

  void showEvent(QShowEvent* event) override;

  // Adds the header row: the back button, `caption` above `title`, `actions`
  // at the right.
  void addHeader(const QString& caption, const QString& title, const QList<QWidget*>& actions);
  // Adds the selection bar (`actions`, then "Select All" and "Cancel"), the
  // download card and the body to the column, under what the page put there.
  void buildLower(const QList<KitButton*>& actions);
  // Shows the shimmer while `loading`, else the grid when there are cards,
  // else the empty state; lays out `count` cards.
  void showListing(bool loading, int count);
  // Brings the selection bar and the download card up to date.
  void refreshSelection();
  // A download starts (the card shows at 0 %), has done `done` of `total`.
  void startDownload();
  void downloadDone(qsizetype done, qsizetype total);
  // Selects exactly `paths` (what failed in a run, ready for another try).
  void keepSelected(const QStringList& paths);
  // Tells a run over the selection in which something failed, and keeps
  // what failed selected.
  void tellFailures(const BatchOutcome& outcome, const QStringList& failedPaths,
                    const QString& verb, const QString& noun);
  void _showSnackBar(const QString& text, bool isSuccess = true);

  // What a card runs: a tap toggles `path` in selection mode and else runs
  // `open`; a long press toggles `path`.
  std::function<void()> tapAction(const QString& path, std::function<void()> open);
  std::function<void()> longPressAction(const QString& path);

  // Asks with the browser's `dialog`, then with the drive's confirmation
  // (made by `confirm` once the first is answered yes, its "Delete" runs
  // the drive operation) and tells the outcome: `doneText`, or "Delete
  // failed: " and why. Gives false when either was cancelled or the page
  // has gone, else true (the listing is then out of date).
  QCoro::Task<bool> deleteAskedTwice(AppConfirmDialog* dialog,
                                     std::function<AppConfirmDialog*()> confirm, QString doneText);

  // The paths of the items shown now, in order.
  virtual QStringList shownPaths() const = 0;
  // The line of the download card.
  virtual QString progressText() const = 0;
  // Shows the item at `index` on `card`.
  virtual void bindCard(QWidget* card, int index) = 0;
  // Lists the page's folder, not waited for.
  virtual void startListing() = 0;

  DriveProvider& drive_;
  QStringList _selectedPaths;
  bool _isSelectionMode = false;
  bool _isDownloading = false;
  double _downloadProgress = 0.0;

  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QLabel* title_ = nullptr;
  BrowserSelectionBar* selectionBar_ = nullptr;
  KitButton* selectAllButton_ = nullptr;
  DownloadProgressCard* progress_ = nullptr;
  QStackedWidget* body_ = nullptr;
  BrowserEmptyState* empty_ = nullptr;
  LazyGrid* grid_ = nullptr;

 private:
  void selectionChanged();

  Setup setup_;
  bool opened_ = false;
};

}  // namespace vexo
