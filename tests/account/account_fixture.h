#pragma once

#include <ui_engine/ui_app.h>

#include <QCborValue>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

#include "services/api/network_client.h"
#include "services/api/network_manager.h"
#include "standins/backend_standin.h"
#include "standins/identity_standin.h"
#include "support/test_support.h"

class QLineEdit;
class QAbstractButton;

namespace vexo::test {

// A fake of the cloud authentication plug-in ("vexo/cloud_auth"): one current
// user, e-mail and password sign-in against a table, sign-out, and the
// password-reset request. Every call is recorded; a reply can be held back.
class FakeCloudAuth {
 public:
  FakeCloudAuth();
  ~FakeCloudAuth();

  std::optional<QString> currentEmail;
  // Sign-in fails with this code while set.
  QString signInFailure;
  // The reset request fails with this code and message while the code is set.
  QString resetFailureCode;
  QString resetFailureMessage;
  // Replies wait this long.
  int replyDelayMs = 0;

  QStringList methods() const;
  QList<QPair<QString, QCborValue>> calls;
  // Replies handed back so far (a held-back one counts once it is sent).
  int replies = 0;
};

// The account screens' world: the identity and backend stand-ins, the secret
// store and cloud auth fakes, the backend repository over a real client, and
// a navigator whose first screen is a sign-in screen.
class AccountFixture {
 public:
  static const QString kApiKey;

  AccountFixture();
  ~AccountFixture();

  IdentityStandIn identity{kApiKey};
  BackendStandIn backend;
  FakeSecretStore secrets;
  FakeCloudAuth cloud;
  std::unique_ptr<NetworkClient> client;
  std::unique_ptr<NetworkManager> manager;
  std::unique_ptr<ui::Navigator> nav;

  // A doctor known to both services; returns the backend's doctor id.
  qint64 addDoctor(const QString& email, const QString& password, const QString& name);

  QWidget* top() const { return nav->top(); }
  template <class T>
  T* find(const QString& name) const {
    return top() ? top()->findChild<T*>(name) : nullptr;
  }
  QLineEdit* input(const QString& name) const;
  void type(const QString& name, const QString& text) const;
  void click(const QString& name) const;
  // The text under the field, or "" when it shows none.
  QString fieldError(const QString& name) const;
  // The error banner's text, or "" while it is hidden.
  QString banner() const;
  // Requests the backend received on its sign-in or sign-up path.
  int backendRequests(const QString& pathPart) const;
};

}  // namespace vexo::test
