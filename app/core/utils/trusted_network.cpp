#include "utils/trusted_network.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>
#include <optional>

#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {
namespace tls {
namespace {

struct ReadResult {
  QList<QSslCertificate> certificates;
  QString failure;
};

ReadResult readList(const QString& pemPath) {
  QFile file(pemPath);
  if (!file.open(QIODevice::ReadOnly))
    return {{}, QStringLiteral("Unable to load asset: ") + pemPath};
  ReadResult result;
  result.certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
  // A list that yields no certificate would trust nothing: count it as a failure.
  if (result.certificates.isEmpty())
    result.failure = QStringLiteral("No certificate in ") + pemPath;
  return result;
}

bool apply(const ReadResult& result) {
  // Exactly the shipped roots: no built-in or system root is trusted, and
  // without a readable list no root at all (HTTPS then fails, as it does in
  // the cloud plug-ins).
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  if (!result.failure.isEmpty()) {
    log(lcNetwork(),
        QStringLiteral("CA bundle install skipped: ") + Exception(result.failure).toString());
    configuration.setCaCertificates({});
    QSslConfiguration::setDefaultConfiguration(configuration);
    return false;
  }
  configuration.setCaCertificates(result.certificates);
  QSslConfiguration::setDefaultConfiguration(configuration);
  return true;
}

// The list named at start-up, until it is in force. Guarded: the request
// bodies' thread sends encrypted requests too.
struct Pending {
  std::mutex mutex;
  QString path;
  bool named = false;  // named and not in force yet
  std::optional<QFuture<ReadResult>> reading;
};

Pending& pending() {
  static Pending state;
  return state;
}

}  // namespace

bool installCaBundle(const QString& pemPath) {
  Pending& state = pending();
  std::lock_guard lock(state.mutex);
  state.named = false;
  state.reading.reset();
  return apply(readList(pemPath));
}

void useCaBundle(const QString& pemPath) {
  Pending& state = pending();
  std::lock_guard lock(state.mutex);
  state.path = pemPath;
  state.named = true;
  state.reading.reset();
}

void ensureCaBundleInstalled() {
  Pending& state = pending();
  std::lock_guard lock(state.mutex);
  if (!state.named) return;
  // (The worker that reads takes no lock: waiting for it here is safe.)
  const ReadResult result = state.reading ? state.reading->result() : readList(state.path);
  state.named = false;
  state.reading.reset();
  apply(result);
}

QFuture<void> caBundleReady() {
  Pending& state = pending();
  std::lock_guard lock(state.mutex);
  if (!state.named) return QtFuture::makeReadyFuture();
  // A thread of its own: a pool busy with long jobs must not hold the first
  // request up.
  static QThreadPool reader;
  if (!state.reading) state.reading = QtConcurrent::run(&reader, readList, state.path);
  return state.reading->then([](const ReadResult&) {});
}

bool needsCaBundle(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("https") || scheme == QLatin1String("wss");
}

}  // namespace tls

TrustedNetworkAccessManager::TrustedNetworkAccessManager(QObject* parent)
    : QNetworkAccessManager(parent) {
  setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

TrustedNetworkAccessManager::~TrustedNetworkAccessManager() {
  // Aborting runs the replies' finished() handlers, which may start other
  // requests on this manager: go on until none is left on its way.
  for (int round = 0; round < 8; ++round) {
    QList<QPointer<QNetworkReply>> pending;
    for (QNetworkReply* reply : findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
      if (!reply->isFinished()) pending.append(reply);
    if (pending.isEmpty()) break;
    for (const QPointer<QNetworkReply>& reply : pending)
      if (reply && !reply->isFinished()) reply->abort();
  }
}

QNetworkReply* TrustedNetworkAccessManager::createRequest(Operation op,
                                                          const QNetworkRequest& request,
                                                          QIODevice* outgoingData) {
  QNetworkRequest trusted(request);
  // Clear text needs no trust: neither the list nor the TLS library is
  // loaded for it (a redirect never changes the scheme, see below).
  if (tls::needsCaBundle(request.url())) {
    tls::ensureCaBundleInstalled();
    trusted.setSslConfiguration(QSslConfiguration::defaultConfiguration());
  }
  // Whatever a caller asked for, a redirect never leaves the origin.
  const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
  if (!policy.isValid() || policy.toInt() != QNetworkRequest::ManualRedirectPolicy)
    trusted.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
  return QNetworkAccessManager::createRequest(op, trusted, outgoingData);
}

namespace {
QPointer<TrustedNetworkAccessManager>& sharedManager() {
  static QPointer<TrustedNetworkAccessManager> manager;
  return manager;
}
}  // namespace

TrustedNetworkAccessManager* appNetworkManager() {
  QPointer<TrustedNetworkAccessManager>& manager = sharedManager();
  if (!manager) manager = new TrustedNetworkAccessManager(QCoreApplication::instance());
  return manager;
}

void setAppNetworkManager(TrustedNetworkAccessManager* manager) { sharedManager() = manager; }

}  // namespace vexo
