/*
 * Tells how the app's phone sync ended and guards leaving while it runs. install hooks the session
 * from AppStores once. Each runEnded shows outcomeText in a snack bar chosen by isFailure and
 * staysUntilClosed. PendingWork also gets a check (the session is alive and syncing) paired with
 * askBeforeLeaving, and its answer decides whether the close or logout goes on. The sync tab uses
 * the same text helpers for its last-result line.
 */
#include "view/sync/wifi_sync_notice.h"

#include <ui_engine/ui_app.h>

#include <QPointer>
#include <algorithm>

#include "controller/wifi_sync_session.h"
#include "controls/app_confirm_dialog.h"
#include "controls/look/messages.h"
#include "utils/app_stores.h"
#include "utils/pending_work.h"
#include "wifi_sync/wifi_sync_client.h"

namespace vexo::wifi_sync_notice {

namespace {

constexpr int kSnackMs = 4000;

void tell(const SyncResult& result) {
  // Red and sticky for a failure, sticky for a success the user should read, and otherwise gone
  // after kSnackMs (4 s).
  const QString text = outcomeText(result);
  // The app's navigator: whatever page it shows.
  if (isFailure(result))
    messages::statusSnackBar(nullptr, text, messages::SnackKind::failure,
                             messages::kUntilDismissed);
  else if (staysUntilClosed(result))
    messages::statusSnackBar(nullptr, text, messages::SnackKind::success,
                             messages::kUntilDismissed);
  else
    messages::snackBar(nullptr, text, {}, kSnackMs);
}

// Resolves true to let leaving go on.
QCoro::Task<bool> askBeforeLeaving(PendingWork::Reason reason) {
  // A forced logout asks nothing: the run stops with the session.
  if (reason == PendingWork::Reason::forcedLogout) co_return true;
  ui::Navigator* navigator = ui::Navigator::root();
  // With no root navigator there is nowhere to ask, so leaving goes on.
  if (!navigator) co_return true;
  const PendingWork::WaitingForUser asking;
  auto* dialog = new AppConfirmDialog(
      {leavingTitle(),
       leavingText(),
       {},
       reason == PendingWork::Reason::logout ? QStringLiteral("Logout") : QStringLiteral("Close")},
      Icon::sync, {}, {ConfirmLook::centered});
  dialog->setObjectName(QStringLiteral("PhoneSyncRunningDialog"));
  const ConfirmOutcome outcome = co_await AppConfirmDialog::open(navigator, dialog, false);
  // Only a done outcome counts as yes; any other way of closing the dialog answers no.
  co_return outcome.kind == ConfirmOutcome::Kind::done;
}

}  // namespace

void install() {
  static QPointer<WifiSyncSession> installed;
  WifiSyncSession* session = &AppStores::instance().get<WifiSyncSession>();
  // A session created after the old one was destroyed (which clears the QPointer) is hooked again;
  // the same session is never hooked twice.
  if (installed == session) return;
  installed = session;
  // The session is the connection's context, so the handler goes away with it.
  QObject::connect(session, &WifiSyncSession::runEnded, session, [session] {
    if (session->lastResult()) tell(*session->lastResult());
  });
  // The check holds a QPointer so that it answers false once the session is gone.
  QPointer<WifiSyncSession> alive(session);
  PendingWork::add(
      session, [alive] { return alive && alive->isSyncing(); }, &askBeforeLeaving);
}

QString outcomeText(const SyncResult& result) {
  // Checked in order: success, then the user's cancel, then a whole-run error, then a partial run
  // with failed files.
  if (result.success) return result.summary();
  // The user's own stop: told as such, not as a failure.
  if (result.cancelled()) return QStringLiteral("Sync cancelled. ") + result.summary();
  if (result.error) return QStringLiteral("Sync failed: ") + *result.error;
  // The larger of the two counts is used: failedFiles 2 with 3 failedPaths gives "; 3 files
  // failed".
  const int failed = std::max(result.failedFiles, int(result.failedPaths.size()));
  return result.summary() + (failed == 1 ? QStringLiteral("; 1 file failed")
                                         : QStringLiteral("; %1 files failed").arg(failed));
}

bool isFailure(const SyncResult& result) { return !result.success && !result.cancelled(); }

bool staysUntilClosed(const SyncResult& result) {
  // A run that kept files on the phone or saved copies beside existing files stays on screen even
  // when it succeeded.
  return isFailure(result) || result.keptOnDevice > 0 || !result.savedBeside.isEmpty();
}

QString leavingTitle() { return QStringLiteral("Phone sync still running"); }

QString leavingText() {
  return QStringLiteral(
      "Files are still coming from the phone. Leaving now stops the sync; the files already "
      "copied stay here and nothing more is deleted on the phone.");
}

}  // namespace vexo::wifi_sync_notice
