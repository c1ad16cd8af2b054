#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

#include "controller/listing.h"
#include "model/patient_records.h"

namespace vexo {

// The signed-in doctor's records at the backend, shared by the screens that
// list them (home and the records list): the newest load's outcome (see
// Listing), told through `changed`. The screens sort and search what they
// show themselves.
class RecordsStore : public QObject {
  Q_OBJECT
 public:
  explicit RecordsStore(QObject* parent = nullptr);

  // The doctor's records in the reply's order.
  const Listing<ListPatientsResponse>& records() const { return records_; }
  QCoro::Task<void> load();

  // The records filed under a category (for its export); a failed request
  // throws. Not kept: each export reads its own.
  QCoro::Task<ListPatientsResponse> recordsOfCategory(std::optional<qint64> categoryId);

  // Deletes one record at the backend and returns the reply (a refusal is
  // returned, not thrown; a failed request throws). The record's folder is
  // the drive's, and the list is reloaded by the screen that asked.
  QCoro::Task<DeletePatientsResponse> deleteRecord(qint64 patientId);

 signals:
  void changed();

 private:
  Listing<ListPatientsResponse> records_;
};

}  // namespace vexo
