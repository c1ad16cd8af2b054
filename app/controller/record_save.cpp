/*
 * Each request builder returns a default-built request, and each task completes at once with a
 * default Outcome or nothing; no function reads its arguments.
 */
#include "controller/record_save.h"

#include "utils/exception.h"

// Stub: the roads land with the records-entry core.
namespace vexo::record_save {

AddPatientsRequest addRequest(UseCaseType, const Draft&, qint64, const QDate&) { return {}; }
EditPatientsRequest editRequest(UseCaseType, const ListPatientsResponseDatum&, const Draft&,
                                const QString&, const QDate&) {
  return {};
}
QCoro::Task<Outcome> addRecord(UseCaseType, Draft) { co_return Outcome{}; }
QCoro::Task<Outcome> editRecord(UseCaseType, ListPatientsResponseDatum, Draft, Progress) {
  co_return Outcome{};
}
QCoro::Task<void> reloadDiseases() { co_return; }

}  // namespace vexo::record_save
