#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "model/disease.h"
#include "model/patient_records.h"
#include "model/use_case.h"

// The roads by which the four record forms add and change a record: the
// checks on the record's folder, the folder in the drive, the request to the
// backend, and (for a short form whose name changed) the move of the folder
// with everything in it. The forms gather the inputs and show the outcome.
namespace vexo::record_save {

// What a form gathered, as typed.
struct Draft {
  QString name;                    // the patient's name, the title, the event name
  std::optional<QString> phone;    // the patient's phone; the event's description
  std::optional<Disease> disease;  // patient
  QString dateText;                // patient and event: the form's date text
  std::optional<qint64> age;       // patient
  std::optional<QString> sex;      // patient
  QString avatarUrl;               // "" gives the avatar fallback (spreadsheet: always)
  QStringList columns;             // spreadsheet: the column inputs, in order
};

// The requests as each kind's form sends them (keys a kind does not fill
// are left out). `today` gives the date text where the kind takes today's.
AddPatientsRequest addRequest(UseCaseType kind, const Draft& draft, qint64 doctorId,
                              const QDate& today);
EditPatientsRequest editRequest(UseCaseType kind, const ListPatientsResponseDatum& record,
                                const Draft& draft, const QString& folderId, const QDate& today);

struct Outcome {
  enum class Kind {
    confirmed,    // the backend confirmed the save
    nameRefused,  // nothing was written: `message` says why (shown at the name input)
    refused,      // the reply's meta reported no success; `message` is its message
    failed,       // a step failed; `message` is the failure's text ("Exception: ...")
  };
  Kind kind = Kind::failed;
  QString message;
  // confirmed add: the reply's record.
  std::optional<AddPatientsResponseData> added;
  bool isConfirmed() const { return kind == Kind::confirmed; }
};

// Progress of a folder move: objects done of all.
using Progress = std::function<void(int done, int total)>;

// Adds a record of `kind`: checks the name and that no other record of the
// doctor's uses its folder (a fresh list from the backend, compared
// case-insensitively), creates the record folder, sends the add request and,
// for a patient whose add was confirmed, writes the folder's details (the
// disease title and the name, "-" and the reply's unique id).
QCoro::Task<Outcome> addRecord(UseCaseType kind, Draft draft);

// Changes `record`. A patient keeps its folder: the folder's details are
// written, then the edit request is sent. A short form whose name gives a new
// folder id checks the new id as an add does, moves the folder (a case-only
// change through a temporary name; the originals go only after every object
// arrived), makes a spreadsheet's image cells follow the move, writes the
// details and sends the edit. When the server refuses the edit (a reply
// without success, or a status from 400 to 499) or a step before the
// request fails, the folder is moved back. When the reply is lost (no
// connection, a time-out, a cut or unreadable reply, a server error), the
// record is read again and the folder follows it: kept where it went when
// the server holds the new folder (the save is then confirmed), moved back
// when it holds the old one, and left where it went, with a word in the
// message, when the record cannot be read.
QCoro::Task<Outcome> editRecord(UseCaseType kind, ListPatientsResponseDatum record, Draft draft,
                                Progress progress = {});

// Whether another record of the doctor's (not `self`, by id) already uses
// the folder `folderId` (compared case-insensitively), asked of the backend
// afresh. Throws when the records cannot be listed.
QCoro::Task<bool> folderTaken(qint64 doctorId, QString folderId, std::optional<qint64> self);

// Reloads the drive's disease list from the backend. Loads may overlap: only
// the newest reply replaces the list, so no entry is ever listed twice.
QCoro::Task<void> reloadDiseases();

}  // namespace vexo::record_save
