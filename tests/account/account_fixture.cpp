#include "account_fixture.h"

#include <QAbstractButton>
#include <QCborMap>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

#include "main/my_app.h"
#include "main/startup.h"
#include "services/api/firebase_rest_auth.h"
#include "services/api/network_repository.h"
#include "services/auth/auth_session.h"
#include "services/auth/token_store.h"
#include "utils/app_settings.h"
#include "utils/app_stores.h"
#include "utils/bundled_fonts.h"
#include "utils/shared_preferences.h"
#include "view/init_screen/desktop_login.h"

namespace vexo::test {

const QString AccountFixture::kApiKey = QStringLiteral("AIzaTestKey-0123456789abcdefghijklmnopq");

// ---- FakeCloudAuth ----------------------------------------------------------------

FakeCloudAuth::FakeCloudAuth() {
  ui::BinaryMessenger::setMockPlatformHandler(
      QStringLiteral("vexo/cloud_auth"),
      [this](const QByteArray& message, ui::BinaryMessenger::Reply reply) {
        const QCborMap call = QCborValue::fromCbor(message).toMap();
        const QString method = call.value(QStringLiteral("method")).toString();
        const QCborMap args = call.value(QStringLiteral("args")).toMap();
        calls.append({method, QCborValue(args)});
        QByteArray answer;
        const auto user = [this] {
          QCborMap map;
          map.insert(QStringLiteral("uid"), QStringLiteral("uid-") + *currentEmail);
          map.insert(QStringLiteral("email"), *currentEmail);
          return QCborValue(map);
        };
        if (method == QLatin1String("currentUser")) {
          answer = ui::encodeSuccess(currentEmail ? user() : QCborValue(QCborValue::Null));
        } else if (method == QLatin1String("signInWithEmailAndPassword")) {
          if (!signInFailure.isEmpty()) {
            answer = ui::encodeError(signInFailure, QStringLiteral("The sign-in was refused."));
          } else {
            currentEmail = args.value(QStringLiteral("email")).toString();
            answer = ui::encodeSuccess(user());
          }
        } else if (method == QLatin1String("signOut")) {
          currentEmail.reset();
          answer = ui::encodeSuccess({});
        } else if (method == QLatin1String("sendPasswordResetEmail")) {
          answer = resetFailureCode.isEmpty()
                       ? ui::encodeSuccess({})
                       : ui::encodeError(resetFailureCode, resetFailureMessage);
        } else {
          answer = ui::encodeError(QStringLiteral("unimplemented"), method);
        }
        if (replyDelayMs > 0) {
          QTimer::singleShot(replyDelayMs, [this, reply, answer] {
            ++replies;
            reply(answer);
          });
        } else {
          ++replies;
          reply(answer);
        }
      });
}

FakeCloudAuth::~FakeCloudAuth() {
  ui::BinaryMessenger::setMockPlatformHandler(QStringLiteral("vexo/cloud_auth"), {});
}

QStringList FakeCloudAuth::methods() const {
  QStringList names;
  for (const auto& call : calls) names.append(call.first);
  return names;
}

// ---- AccountFixture ----------------------------------------------------------------

AccountFixture::AccountFixture() {
  static const bool fonts = [] {
    bundled_fonts::registerAll(qEnvironmentVariable("VEXO_SOURCE_DIR") +
                               QStringLiteral("/asstes/fonts"));
    return true;
  }();
  Q_UNUSED(fonts);
  isolateUserFiles();
  SharedPreferences::instance().clear();
  TokenStore::instance().resetForTest();
  qputenv("VEXO_IDENTITY_ORIGIN", identity.origin().toUtf8());
  qputenv("VEXO_FIREBASE_API_KEY", kApiKey.toUtf8());
  AppSettings::instance().reload();

  linkToIdentity(backend, identity);
  client = std::make_unique<NetworkClient>(backend.baseUrl());
  manager = std::make_unique<NetworkManager>(client.get());
  AppStores::instance().reset();
  // Every store the root provides: a sign-in opens the main view.
  MyApp(manager.get()).provideStores();

  nav = std::make_unique<ui::Navigator>();
  nav->resize(1280, 720);
  nav->push(new DesktopLogin);
  nav->show();
  // The root shows what the session's changes lead to on this navigator.
  AuthSession::navigatorKey = nav.get();
  MyApp::followSession();
}

AccountFixture::~AccountFixture() {
  // A sign-in opens the main view, whose first loads may still be on their
  // way: the screens and the clients go once every backend reply has been
  // taken in (the client deletes a reply when it is done with it) and the
  // plug-in answers that this queued are delivered.
  const bool settled = QTest::qWaitFor(
      [this] {
        ui::testing::flushMessages();
        return client->networkAccessManager()->findChildren<QNetworkReply*>().isEmpty();
      },
      10000);
  if (!settled) qWarning("backend requests still open at teardown");
  nav.reset();
  AppStores::instance().reset();
  // Idle connections would hold the stand-ins open until their keep-alive ends.
  manager.reset();
  client.reset();
  FirebaseRestAuth::closeIdleConnections();
}

qint64 AccountFixture::addDoctor(const QString& email, const QString& password,
                                 const QString& name) {
  const QString uid = identity.addAccount(email, password);
  return backend.addDoctor(uid, name, email);
}

QLineEdit* AccountFixture::input(const QString& name) const {
  QLineEdit* edit = find<QLineEdit>(name);
  if (!edit) qWarning("no input %s on %s", qPrintable(name), qPrintable(top()->objectName()));
  return edit;
}

void AccountFixture::type(const QString& name, const QString& text) const {
  QLineEdit* edit = input(name);
  edit->clear();
  QTest::keyClicks(edit, text);
}

void AccountFixture::click(const QString& name) const {
  auto* button = find<QAbstractButton>(name);
  if (!button) qWarning("no button %s on %s", qPrintable(name), qPrintable(top()->objectName()));
  QTest::mouseClick(button, Qt::LeftButton);
}

QString AccountFixture::fieldError(const QString& name) const {
  auto* label = find<QLabel>(name + QStringLiteral("Error"));
  return label && !label->isHidden() ? label->text() : QString();
}

QString AccountFixture::banner() const {
  auto* banner = find<QWidget>(QStringLiteral("errorBanner"));
  if (!banner || banner->isHidden()) return {};
  return banner->findChild<QLabel*>(QStringLiteral("errorBannerText"))->text();
}

int AccountFixture::backendRequests(const QString& pathPart) const {
  int count = 0;
  for (const RecordedRequest& r : const_cast<BackendStandIn&>(backend).http().requests())
    if (r.path.contains(pathPart)) ++count;
  return count;
}

}  // namespace vexo::test
