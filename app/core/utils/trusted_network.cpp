#include "utils/trusted_network.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>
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
    log(QStringLiteral("CA bundle install skipped: ") + Exception(result.failure).toString());
    configuration.setCaCertificates({});
    QSslConfiguration::setDefaultConfiguration(configuration);
    return false;
  }
  configuration.setCaCertificates(result.certificates);
  QSslConfiguration::setDefaultConfiguration(configuration);
  return true;
}

std::optional<QFuture<ReadResult>>& pending() {
  static std::optional<QFuture<ReadResult>> future;
  return future;
}

}  // namespace

bool installCaBundle(const QString& pemPath) {
  pending().reset();
  return apply(readList(pemPath));
}

void startCaBundleInstall(const QString& pemPath) {
  pending() = QtConcurrent::run(readList, pemPath);
}

void ensureCaBundleInstalled() {
  if (!pending()) return;
  QFuture<ReadResult> future = *pending();
  pending().reset();
  apply(future.result());  // waits while the worker still reads
}

QFuture<void> caBundleRead() {
  if (!pending()) return QtFuture::makeReadyFuture();
  return pending()->then([](const ReadResult&) {});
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
  tls::ensureCaBundleInstalled();
  QNetworkRequest trusted(request);
  trusted.setSslConfiguration(QSslConfiguration::defaultConfiguration());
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
