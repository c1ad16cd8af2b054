// The signed-in user of the default cloud app, kept in memory for the
// process (the app signs in again from its own secret store at start).
//
//   signed out --signIn--> signed in --signOut--> signed out
//                           |    ^
//                           idToken: refreshed through the token service when
//                           forced or when it expires within 5 minutes; a
//                           refresh that the service refuses for good (token
//                           revoked, account disabled or deleted) signs out.
//
// Every change of the user is reported to the listener (auth state), and
// every new ID token too. Network operations block: call them from a worker.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace vexo::cloud {

struct SessionUser {
  QString uid;
  QString email;
};

class AuthSession {
 public:
  enum class Change { AuthState, IdToken };
  // Called with the session's lock held, in the order of the changes; must
  // not call back into the session.
  using Listener = std::function<void(Change change, const std::optional<SessionUser>& user)>;

  static AuthSession& instance();

  void setListener(Listener listener);
  std::optional<SessionUser> currentUser() const;
  // Runs `fn` with the current user while no change can happen.
  void withCurrentUser(const std::function<void(const std::optional<SessionUser>&)>& fn) const;

  // Throws CloudError with the identity service's code.
  SessionUser signIn(const QString& email, const QString& password);
  void signOut();
  void sendPasswordResetEmail(const QString& email);
  // The user's ID token; none when nobody is signed in.
  std::optional<QString> idToken(bool forceRefresh);

  // How long before its expiry a token is refreshed.
  static constexpr std::chrono::minutes kRefreshMargin{5};

 private:
  using Clock = std::chrono::steady_clock;
  struct State {
    SessionUser user;
    QString idToken;
    QString refreshToken;
    Clock::time_point expiresAt;
  };
  bool isFresh() const;  // with mutex_ held
  void notify(Change change);

  mutable std::mutex mutex_;
  std::mutex refreshMutex_;  // one refresh at a time; the others wait for its token
  std::optional<State> state_;
  quint64 generation_ = 0;  // bumped at every sign-in and sign-out
  quint64 refreshes_ = 0;
  Listener listener_;
};

}  // namespace vexo::cloud
