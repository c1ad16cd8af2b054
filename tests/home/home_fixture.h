// What the main view's and the home page's tests share: the backend stand-in
// behind the app's repository, a signed-in doctor, the app-wide stores made
// afresh for each test, and fakes of the cloud plug-ins.
#pragma once

#include <ui_engine/ui_app.h>

#include <QCborMap>
#include <QHash>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

#include "controller/backend_stores.h"
#include "controller/background_task_manager.h"
#include "controller/drive_provider.h"
#include "controller/session.h"
#include "controller/wifi_sync_session.h"
#include "main/startup.h"
#include "services/api/http_request.h"
#include "services/api/network_client.h"
#include "services/api/network_manager.h"
#include "services/api/network_repository.h"
#include "services/auth/token_store.h"
#include "standins/backend_standin.h"
#include "support/test_support.h"
#include "utils/app_stores.h"
#include "utils/assets.h"
#include "utils/bundled_fonts.h"
#include "utils/platform_exception.h"
#include "utils/shared_preferences.h"
#include "utils/trusted_network.h"

namespace vexo::test {

// Calls the app made to the cloud authentication plug-in.
struct CloudAuthFake {
  std::mutex mutex;
  QStringList calls;
  QStringList take() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

inline CloudAuthFake& cloudAuthFake() {
  static CloudAuthFake fake;
  return fake;
}

// Once per test program.
inline void setUpHomeTests() {
  isolateUserFiles();
  bundled_fonts::registerAll(assets::path(QStringLiteral("asstes/fonts")));
  QApplication::setFont(QFont(QStringLiteral("Satoshi")));
  fakeChannel(QStringLiteral("vexo/cloud_auth"),
              [](const QString& method, const QCborValue&) -> QCborValue {
                {
                  std::lock_guard lock(cloudAuthFake().mutex);
                  cloudAuthFake().calls.append(method);
                }
                if (method == QLatin1String("signOut")) return {};
                if (method == QLatin1String("currentUser")) return QCborValue(QCborValue::Null);
                // No cloud session in these tests: cloud drive calls fail at once.
                throw PlatformException(QStringLiteral("no-current-user"),
                                        QStringLiteral("No user is signed in"));
              });
}

// The app's stores as the main view has them, `manager` behind the
// repository, and "Dr. Who" (`doctorId`) signed in with `token`.
inline void provideHomeStores(NetworkManager* manager, qint64 doctorId, const QString& token) {
  provideBackendStores(manager);
  AppStores::instance().provide<DriveProvider>([] { return new DriveProvider; });
  AppStores::instance().provide<PageState>([] { return new PageState; });
  AppStores::instance().provide<BackgroundTaskManager>([] { return new BackgroundTaskManager; });
  AppStores::instance().provide<WifiSyncSession>([] { return new WifiSyncSession; });
  SharedPreferences& prefs = SharedPreferences::instance();
  prefs.setInt(QString::fromLatin1(prefs::kDoctorId), int(doctorId));
  prefs.setBool(QString::fromLatin1(prefs::kLoggedIn), true);
  prefs.setString(QString::fromLatin1(prefs::kUserName), QStringLiteral("Dr. Who"));
  await(TokenStore::instance().setToken(token));
}

// One test's world: a backend with a signed-in doctor and the app's stores.
// The app's clients go through a network manager of the test's own; when
// the world ends it goes first, so that every request still on its way ends
// (as a cancellation), and the world waits for those endings before the
// stand-in and the stores go. Replies are counted as the test's manager
// finishes them, and those received off the UI thread (the record lists,
// through the request thread's own manager) as the request layer hands
// them over (http::Watch).
struct HomeEnv {
  BackendStandIn backend;
  QPointer<TrustedNetworkAccessManager> network;
  std::atomic<int> offThreadStarted{0};
  std::atomic<int> offThreadEnded{0};
  std::atomic<int> finishedReplies{0};
  mutable std::mutex pathsMutex;
  QStringList finishedPaths;
  // The thread each path's latest reply head arrived on.
  QHash<QString, QThread*> headThreads;
  std::unique_ptr<NetworkClient> client;
  std::unique_ptr<NetworkManager> manager;
  FakeSecretStore secrets;
  qint64 doctorId = 0;
  QString token;

  HomeEnv() {
    AppStores::instance().reset();
    SharedPreferences::instance().clear();
    TokenStore::instance().resetForTest();
    doctorId = backend.addDoctor(QStringLiteral("uid-1"), QStringLiteral("Dr. Who"));
    token = backend.issueToken(doctorId);
    network = new TrustedNetworkAccessManager;
    setAppNetworkManager(network);
    QObject::connect(network.data(), &QNetworkAccessManager::finished, network.data(),
                     [this](QNetworkReply* reply) { countEnded(reply->url()); });
    http::setWatch({.onStart =
                        [this](const QUrl&, bool offThread) {
                          if (offThread) ++offThreadStarted;
                        },
                    .onHead =
                        [this](const QUrl& url) {
                          std::lock_guard lock(pathsMutex);
                          headThreads.insert(url.path(), QThread::currentThread());
                        },
                    .onEnd =
                        [this](const QUrl& url, bool offThread) {
                          if (!offThread) return;
                          countEnded(url);
                          ++offThreadEnded;
                        }});
    client = std::make_unique<NetworkClient>(backend.baseUrl());
    manager = std::make_unique<NetworkManager>(client.get());
    provideHomeStores(manager.get(), doctorId, token);
  }
  ~HomeEnv() {
    delete network.data();
    // A reply received off the UI thread ends a turn or two later.
    if (!QTest::qWaitFor([this] { return offThreadEnded >= offThreadStarted; }, 10000))
      qWarning("requests of the test still on their way");
    http::setWatch({});
    setAppNetworkManager(nullptr);
    AppStores::instance().reset();
    TokenStore::instance().resetForTest();
  }

  DriveProvider& drive() { return AppStores::instance().get<DriveProvider>(); }

  qint64 addRecord(const QString& name, const QString& useCase = QStringLiteral("doctor"),
                   const QJsonObject& extra = {}) {
    QJsonObject fields = extra;
    fields.insert(QStringLiteral("name_of_patient"), name);
    fields.insert(QStringLiteral("useCase"), useCase);
    return backend.addPatient(doctorId, fields);
  }
  // Replies to `path` that have ended (answered, failed or cancelled) and
  // been handed to their callers.
  void countEnded(const QUrl& url) {
    {
      std::lock_guard lock(pathsMutex);
      finishedPaths.append(url.path());
    }
    ++finishedReplies;
  }
  // The thread the latest reply from `path` was received on (null: none yet).
  QThread* headThread(const QString& path) const {
    std::lock_guard lock(pathsMutex);
    return headThreads.value(path);
  }
  int repliesFrom(const QString& path) const {
    std::lock_guard lock(pathsMutex);
    return int(finishedPaths.count(path));
  }
  // Whether every request that reached the stand-in has ended.
  bool settled() const {
    return finishedReplies >= const_cast<BackendStandIn&>(backend).http().requests().size();
  }
  // The last request that reached the stand-in at `path` (empty when none).
  RecordedRequest lastTo(const QString& path) const {
    const QList<RecordedRequest> all = const_cast<BackendStandIn&>(backend).http().requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->path == path) return *it;
    return {};
  }
  int requestsTo(const QString& path) const {
    int n = 0;
    for (const RecordedRequest& r : const_cast<BackendStandIn&>(backend).http().requests())
      if (r.path == path) ++n;
    return n;
  }
};

// A page as the main view shows it: alone on a navigator of 1280 x 720.
inline std::unique_ptr<ui::Navigator> showOnNavigator(QWidget* page) {
  auto navigator = std::make_unique<ui::Navigator>();
  navigator->resize(1280, 720);
  navigator->push(page);
  navigator->show();
  return navigator;
}

// The dialog or screen on top of `navigator`, when it is a T.
template <class T>
T* topOf(ui::Navigator& navigator) {
  return qobject_cast<T*>(navigator.top());
}

inline void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The titles the cards of a list show, in order.
template <class Card>
QStringList cardTitles(const QList<Card*>& cards) {
  QStringList out;
  for (Card* card : cards) out << card->titleText();
  return out;
}

// The text of the toast shown over `navigator` ("" when none).
inline QString toastText(QWidget* navigator) {
  const auto toasts = navigator->findChildren<QWidget*>(QStringLiteral("AppToast"));
  for (QWidget* toast : toasts) {
    if (!toast->isVisible()) continue;
    QString text;
    if (auto* title = toast->findChild<QLabel*>(QStringLiteral("toastTitle"))) text = title->text();
    if (auto* body = toast->findChild<QLabel*>(QStringLiteral("toastText")))
      text += QStringLiteral(": ") + body->text();
    return text;
  }
  return {};
}

}  // namespace vexo::test
