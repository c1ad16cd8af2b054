#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "model/patient_records.h"

class QLabel;
class QAbstractButton;

namespace vexo {

class CardGridView;
class DriveProvider;
class LoadingWidget;
class NoPageFound;
class PatientsSearchBar;
class RecordCardPainter;
class RecordsStore;
class Spinner;

// Page 2: every record of the signed-in doctor, sorted by name, as a grid of
// record cards (3 columns, 50 apart, each card 1.5 times as wide as high)
// under a search bar that filters them locally. A card opens its record (a
// spreadsheet record in the spreadsheet editor, any other in its folders
// view), and its menu edits the record in its kind's form or deletes it;
// the list loads again when either dialog closes.
//
// A load that fails (the request, or a reply that cannot be read) shows
// "Could not load records: " with the failure and a "Retry" button. Loads
// may overlap (a reload before the previous reply): only the newest one's
// outcome is shown.
class DesktopPatientsList : public QWidget {
  Q_OBJECT
 public:
  using Record = ListPatientsResponseDatum;

  explicit DesktopPatientsList(QWidget* parent = nullptr);
  ~DesktopPatientsList() override;

  // Loads the records, sorts them by name and shows them all.
  QCoro::Task<void> patientsList();
  // Shows the records the text finds (nothing happens before the first
  // reply): the text lower-cased, not trimmed, occurs in the lower-cased
  // name, disease title, phone, age (decimal) or sex. A value the record
  // lacks never matches, so an empty text shows the records that have at
  // least one of them.
  void search(const QString& text);

  // ---- State, for the tests ------------------------------------------------
  bool isLoading() const { return loading_; }
  bool hasReply() const { return lastReply_.has_value(); }
  // The records in the grid, in their order.
  QList<Record> shownRecords() const;
  // The text shown for the last failed load, if the newest load failed.
  std::optional<QString> failureText() const { return failure_; }

  // ---- Parts, for the tests ------------------------------------------------
  PatientsSearchBar* searchBar() const { return searchBar_; }
  CardGridView* grid() const { return grid_; }
  Spinner* spinner() const { return spinner_; }
  NoPageFound* emptyState() const { return emptyState_; }
  QWidget* failureView() const { return failureView_; }
  QLabel* failureLabel() const { return failureLabel_; }
  QAbstractButton* retryButton() const { return retry_; }

  // The card actions: open the shown record at `index`; run its menu entry
  // (1 "Edit", 2 "Delete").
  void openRecord(int index);
  void runCardMenuEntry(int index, int value);

 signals:
  // The reply of the newest load has arrived (before it is sorted and shown).
  void recordsReplyArrived();
  // The page shows a new state (records, empty state, failure or spinner).
  void recordsShown();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _initialize();
  void refresh();
  void layoutPage();
  void onCardClicked(int index, int part, const QPoint& globalPos);
  void editRecord(const Record& record);
  void deleteRecord(const Record& record);
  bool isShownByNavigator() const;
  // Shows the newest record load's outcome once it has come.
  void takeRecords();
  QCoro::Task<void> showRecords(ListPatientsResponse reply, quint64 load);

  DriveProvider& drive_;
  RecordsStore& records_;
  // State.
  bool loading_ = true;
  bool initialised_ = false;
  std::optional<ListPatientsResponse> lastReply_;
  // The grid's records: positions in the last reply's sorted records.
  QList<int> shown_;
  std::optional<QString> failure_;
  quint64 takenLoad_ = 0;

  // Parts.
  LoadingWidget* loadingWidget_;
  QWidget* body_;
  PatientsSearchBar* searchBar_;
  CardGridView* grid_;
  std::unique_ptr<RecordCardPainter> cardPainter_;
  Spinner* spinner_;
  NoPageFound* emptyState_;
  QWidget* failureView_;
  QLabel* failureLabel_;
  QAbstractButton* retry_;
};

}  // namespace vexo
