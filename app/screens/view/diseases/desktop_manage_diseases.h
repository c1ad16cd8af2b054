#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "model/disease.h"
#include "model/disease_records.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vexo {

class CatalogStore;
class DesktopDiseasesCard;
class DriveProvider;

// Page 4, the diseases library: the doctor's diseases newest first, a search
// by name, and the add, edit and delete dialogs; the back button returns to
// the page shown before it. Every visit starts with a load and an empty
// search box; every dialog's closing reloads the library (the whole library,
// newest first, while the box keeps its text).
class DesktopManageDiseases : public QWidget {
  Q_OBJECT
 public:
  explicit DesktopManageDiseases(QWidget* parent = nullptr);
  ~DesktopManageDiseases() override;

  // The load: the spinner, then the reply's diseases sorted. A failing load
  // leaves the spinner.
  QCoro::Task<void> listDiseases();
  // Shows the diseases whose title holds the trimmed, lower-cased text.
  void search(const QString& text);
  // The add (no disease) or update dialog; the library reloads once it closes.
  QCoro::Task<void> desktopAddDiseasesDialog(std::optional<Disease> disease = std::nullopt);
  // The delete confirmation; the library reloads once it closes.
  QCoro::Task<void> deleteDiseaseDialog(Disease disease);

  // Newest first by createdAt; one without it after every dated one.
  static void sortNewestFirst(QList<Disease>& diseases);
  // The diseases whose lower-cased title holds the trimmed, lower-cased
  // query, sorted as above.
  static QList<Disease> matching(const QList<Disease>& source, const QString& query);

  // ---- State (tests) ---------------------------------------------------------
  const std::optional<ListDiseasesResponse>& diseaseReply() const { return diseaseReply_; }
  const QList<Disease>& diseases() const { return diseases_; }
  QLineEdit* searchBox() const { return searchController_; }
  QToolButton* clearButton() const { return clear_; }
  QString totalEntriesText() const;
  QString itemsChipText() const;
  // "loading", "empty" or "list".
  QString bodyState() const;
  // The empty block's title, text and button label.
  QStringList emptyTexts() const;
  QAbstractButton* emptyButton() const;
  QAbstractButton* addButton() const;
  QAbstractButton* backButton() const;
  QList<DesktopDiseasesCard*> cards() const;

 signals:
  // A load has shown its reply.
  void loaded();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _buildHero();
  QWidget* _buildToolbar();
  QWidget* _buildTable();
  void _buildBody();
  void rebuild();
  // Shows the newest disease load's outcome once it has come.
  void takeDiseases();

  DriveProvider& drive_;
  CatalogStore& catalog_;
  QLineEdit* searchController_ = nullptr;
  std::optional<ListDiseasesResponse> diseaseReply_;
  QList<Disease> diseases_;
  quint64 shownLoad_ = 0;

  QLabel* total_ = nullptr;
  QLabel* chip_ = nullptr;
  QToolButton* clear_ = nullptr;
  QAbstractButton* add_ = nullptr;
  QAbstractButton* back_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QAbstractButton* emptyButton_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
};

}  // namespace vexo
