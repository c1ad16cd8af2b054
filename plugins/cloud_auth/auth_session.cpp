/*
 * Keeps the single signed-in session behind mutex_ and reports each change to the listener while
 * that lock is held. signIn and signOut replace or clear the state and bump generation_, so a
 * token refresh that started before either can tell that its result is stale. idToken serves a
 * fresh token straight from the state; otherwise refreshMutex_ lets one caller at a time reach the
 * token service, and refreshes_ lets the callers that waited reuse the token it obtained. Network
 * calls run without mutex_ held, so readers never wait on the service.
 */
#include "auth_session.h"

#include "cloud_common/cloud_app.h"
#include "cloud_common/cloud_error.h"
#include "cloud_common/cloud_log.h"
#include "cloud_common/identity_client.h"

namespace vexo::cloud {
namespace {

// Refusals after which the refresh token is of no more use.
bool endsSession(const QString& code) {
  // Any other code leaves the session in place; idToken still rethrows the error.
  return code == QLatin1String("user-token-expired") ||
         code == QLatin1String("invalid-user-token") || code == QLatin1String("user-disabled") ||
         code == QLatin1String("user-not-found");
}

}  // namespace

AuthSession& AuthSession::instance() {
  static AuthSession* session = new AuthSession;  // workers may use it until the process ends
  return *session;
}

void AuthSession::setListener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

std::optional<SessionUser> AuthSession::currentUser() const {
  std::lock_guard lock(mutex_);
  if (!state_) return std::nullopt;
  return state_->user;
}

void AuthSession::withCurrentUser(
    const std::function<void(const std::optional<SessionUser>&)>& fn) const {
  std::lock_guard lock(mutex_);
  // The optional is built under the lock, so a concurrent signIn or signOut waits until fn
  // returns.
  fn(state_ ? std::optional<SessionUser>(state_->user) : std::nullopt);
}

bool AuthSession::isFresh() const {
  // Fresh means more than kRefreshMargin left: a token expiring in 4 minutes is refreshed, while
  // one with 6 minutes left is served as is. It reads state_ without locking, so callers must hold
  // mutex_.
  return state_ && state_->expiresAt - Clock::now() > kRefreshMargin;
}

void AuthSession::notify(Change change) {
  // Runs the listener inline under mutex_, so a listener that called into the session would lock
  // mutex_ a second time.
  if (listener_)
    listener_(change, state_ ? std::optional<SessionUser>(state_->user) : std::nullopt);
}

SessionUser AuthSession::signIn(const QString& email, const QString& password) {
  const IdentityClient client(CloudApp::options());
  // If sign-in or lookup throws, nothing below runs and the previous session stays.
  const IdentityTokens tokens = client.signInWithPassword(email, password);
  // The account behind the new token, as the service keeps it.
  const AccountInfo account = client.lookup(tokens.idToken);
  if (account.disabled)
    throw CloudError(QStringLiteral("user-disabled"), QStringLiteral("USER_DISABLED"));
  State state;
  state.user.uid = tokens.localId;
  // The looked-up address wins; the sign-in reply's address is the fallback when the lookup has
  // none.
  state.user.email = account.email.isEmpty() ? tokens.email : account.email;
  state.idToken = tokens.idToken;
  state.refreshToken = tokens.refreshToken;
  // Expiry is measured on the steady clock from the reply's arrival, so expiresInSeconds 3600
  // keeps the token fresh for 55 minutes.
  state.expiresAt = Clock::now() + std::chrono::seconds(tokens.expiresInSeconds);
  std::lock_guard lock(mutex_);
  state_ = state;
  // Bumping generation_ makes any refresh still in flight for the previous user discard its
  // result.
  ++generation_;
  qCInfo(lcCloud, "signed in");
  notify(Change::AuthState);
  notify(Change::IdToken);
  return state.user;
}

void AuthSession::signOut() {
  std::lock_guard lock(mutex_);
  // A second sign-out reports nothing.
  if (!state_) return;
  state_.reset();
  ++generation_;
  qCInfo(lcCloud, "signed out");
  notify(Change::AuthState);
  notify(Change::IdToken);
}

void AuthSession::sendPasswordResetEmail(const QString& email) {
  IdentityClient(CloudApp::options()).sendPasswordResetEmail(email);
}

std::optional<QString> AuthSession::idToken(bool forceRefresh) {
  // refreshesBefore records how many refreshes had finished, so after waiting this caller can tell
  // whether one happened meanwhile.
  quint64 refreshesBefore;
  {
    std::lock_guard lock(mutex_);
    if (!state_) return std::nullopt;
    if (!forceRefresh && isFresh()) return state_->idToken;
    refreshesBefore = refreshes_;
  }
  // Held across the network call, so concurrent callers queue here instead of each spending the
  // refresh token.
  std::lock_guard refreshLock(refreshMutex_);
  quint64 generation;
  QString refreshToken;
  {
    std::lock_guard lock(mutex_);
    if (!state_) return std::nullopt;
    // Another caller refreshed while this one waited: its token serves.
    if (refreshes_ != refreshesBefore && state_->expiresAt > Clock::now()) return state_->idToken;
    if (!forceRefresh && isFresh()) return state_->idToken;
    // The generation and refresh token are copied under the lock, which is then released for the
    // network call.
    generation = generation_;
    refreshToken = state_->refreshToken;
  }
  IdentityTokens tokens;
  try {
    tokens = IdentityClient(CloudApp::options()).refresh(refreshToken);
  } catch (const CloudError& e) {
    qCInfo(lcCloud, "token refresh refused: %s", qUtf8Printable(e.code()));
    if (endsSession(e.code())) {
      std::lock_guard lock(mutex_);
      // Only the session that sent this refresh token is cleared; if a sign-in or sign-out
      // happened meanwhile, generation_ differs and the newer session survives.
      if (generation_ == generation && state_) {
        state_.reset();
        ++generation_;
        notify(Change::AuthState);
        notify(Change::IdToken);
      }
    }
    // Rethrown in every case, so the caller sees the refusal even when it ended the session.
    throw;
  }
  std::lock_guard lock(mutex_);
  // Signed out, or in as someone else, while the refresh ran: the token is stale.
  if (generation_ != generation || !state_) {
    if (!state_) return std::nullopt;
    // The newer session's own token is returned instead of the refreshed one.
    return state_->idToken;
  }
  state_->idToken = tokens.idToken;
  state_->refreshToken = tokens.refreshToken;
  state_->expiresAt = Clock::now() + std::chrono::seconds(tokens.expiresInSeconds);
  // Counted only on success; waiters compare against this count to reuse the new token.
  ++refreshes_;
  notify(Change::IdToken);
  return state_->idToken;
}

}  // namespace vexo::cloud
