#pragma once

#include <QString>

namespace vexo {
struct SyncResult;
}

// How the end of a phone sync is told. The run belongs to the app-wide
// WifiSyncSession and goes on when its page is left, so its end is told on
// whatever page is shown: a plain run in a snack bar of a few seconds; one
// that left files on the phone, saved copies beside files already here or
// failed, in a snack bar that stays until it is closed. The tab keeps the
// same words under "Last sync" until the next run.
//
// While a run is on its way, closing the window and the logout ask first
// (PendingWork); a forced logout stops it without a question.
namespace vexo::wifi_sync_notice {

// Listens to the app's phone sync from now on; once only, however often it
// is called.
void install();

// The words that tell how a run ended.
QString outcomeText(const SyncResult& result);
// Whether the outcome is a failure (told in red).
bool isFailure(const SyncResult& result);
// Whether the outcome stays on screen until it is closed.
bool staysUntilClosed(const SyncResult& result);

// The leaving question's title and text (tests find them).
QString leavingTitle();
QString leavingText();

}  // namespace vexo::wifi_sync_notice
