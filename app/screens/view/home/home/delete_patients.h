#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>

#include "controls/home_widgets.h"

class QPushButton;

namespace vexo {

class LoadingWidget;

// The confirmation that deletes one record of any kind: "Are you sure ?",
// "Delete " and the record's name, "Cancel" and "Delete".
//
// "Delete", step by step:
//   1. the patient id text must read as a decimal integer, else nothing is
//      deleted and an error toast says so;
//   2. busy: "Delete" is disabled and the loading indicator shows;
//   3. the backend deletes the record ("Delete Patients Request: " and
//      "Delete Patients Response: " are logged); a failed request, or a reply
//      whose "meta" reports no success, leaves the record's files in place,
//      shows an error toast and keeps the dialog open;
//   4. only then the record's folder goes, in the storage the header's switch
//      selects;
//   5. "DELETED" is printed and the dialog closes 400 ms later.
// The dialog closes at most once; "Cancel" closes it at any time (a running
// deletion goes on, and a failure is still reported).
//
// The route's result is a map: "deleted" (bool) and, when the record was
// deleted but its folder could not be removed, "folderError" (text) and
// "filesLeft" (the number of its cloud files that refused their delete; 0
// when the failure left no count, say a listing that failed).
class DeletePatients : public home_widgets::DialogPanel {
  Q_OBJECT
 public:
  DeletePatients(QString folderId, QString patientId, QString name, QWidget* parent = nullptr);

  bool isBusy() const { return busy_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* cancelButton() const { return cancel_; }

  // Parses the id text as a decimal integer.
  static std::optional<qint64> parsePatientId(const QString& text);

  // The error toast when the record was deleted but its folder stayed,
  // with the number of files left when it is known (above 0).
  static QString folderFailureText(const QString& error, int filesLeft = 0);

  // The close delay after a successful deletion (tests shorten it).
  static int& closeDelayMs();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> _deletePatients();
  void setBusy(bool busy);
  void closeWith(const QVariant& result);

  QString folderId_;
  QString patientId_;
  QString name_;
  bool busy_ = false;
  bool closed_ = false;
  QPushButton* cancel_;
  QPushButton* delete_;
  LoadingWidget* loading_;
};

}  // namespace vexo
