#pragma once

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <optional>

class QWidget;

namespace vexo {

// Deleting one record of any kind: the confirmation "Are you sure ?",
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
// The answer is a map: "deleted" (bool) and, when the record was deleted but
// its folder could not be removed, "folderError" (text) and "filesLeft" (the
// number of its cloud files that refused their delete; 0 when the failure
// left no count, say a listing that failed).
namespace delete_patients {

// Shows the confirmation over the navigator that holds `context` (a click
// outside does not close it) and gives its answer once it closed.
QCoro::Task<QVariantMap> ask(QWidget* context, QString folderId, QString patientId, QString name);

// Parses the id text as a decimal integer.
std::optional<qint64> parsePatientId(const QString& text);

// The error toast when the record was deleted but its folder stayed,
// with the number of files left when it is known (above 0).
QString folderFailureText(const QString& error, int filesLeft = 0);

// The close delay after a successful deletion (tests shorten it).
int& closeDelayMs();

}  // namespace delete_patients
}  // namespace vexo
