#pragma once

#include <QFuture>
#include <QNetworkAccessManager>
#include <QString>

namespace vexo {

// The certificate list that every HTTPS client of the app trusts, and only it.
namespace tls {

// Reads and installs the list now. Never fails: a failure is printed as
// "CA bundle install skipped: ..." and nothing is installed. Returns whether
// the list was installed.
bool installCaBundle(const QString& pemPath);

// Starts reading the list on a worker; it is installed on the UI thread when
// read. Start-up uses it so that parsing a few hundred certificates does not
// hold up the first frame.
void startCaBundleInstall(const QString& pemPath);

// Waits for a started install to be in force. Every request of the app's
// network managers passes here first, so none goes out before the list is.
void ensureCaBundleInstalled();

// Finishes when a started read has finished (at once when none runs).
QFuture<void> caBundleRead();

}  // namespace tls

// The network manager every HTTP client of the app uses: each request waits
// for the trusted list and carries the process's TLS configuration as it is
// when the request is made. A redirect is followed only within the origin
// (scheme, host and port) of the request; one to another origin fails with
// QNetworkReply::InsecureRedirectError, so nothing a request carries (its
// token, its body) reaches a host it was not meant for. A request that
// declares ManualRedirectPolicy gets the redirect reply itself. When the
// manager goes, every request still on its way is aborted first, so that
// each one ends with its finished() signal.
class TrustedNetworkAccessManager : public QNetworkAccessManager {
  Q_OBJECT
 public:
  explicit TrustedNetworkAccessManager(QObject* parent = nullptr);
  ~TrustedNetworkAccessManager() override;

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                               QIODevice* outgoingData) override;
};

// The process's one network manager, shared by every HTTP client of the app
// (one connection pool, one redirect rule). Made on first use; it goes with
// the application object.
TrustedNetworkAccessManager* appNetworkManager();

// Tests: serve the app's clients from `manager` (null: make a fresh one on
// the next use). The caller keeps ownership of `manager`.
void setAppNetworkManager(TrustedNetworkAccessManager* manager);

}  // namespace vexo
