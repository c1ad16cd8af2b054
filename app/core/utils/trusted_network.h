#pragma once

#include <QFuture>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace vexo {

// The certificate list that every HTTPS client of the app trusts, and only it.
namespace tls {

// Reads and installs the list now. Never fails: a failure is printed as
// "CA bundle install skipped: ..." and no root at all is trusted. Returns
// whether the list was installed.
bool installCaBundle(const QString& pemPath);

// Names the list that the first encrypted request installs (start-up calls
// it; nothing is read yet). Parsing a few hundred certificates is work that
// a first screen has no use for: it is done when the first request that
// needs it goes out, and a failure is printed then.
void useCaBundle(const QString& pemPath);

// Puts the list named by useCaBundle in force before it returns (reading it
// here when no read has started; waiting when one runs). Every encrypted
// request of the app's network managers passes here first, so none goes
// out before the list is in force. Any thread.
void ensureCaBundleInstalled();

// Starts reading the list on a worker when it is not in force yet; finishes
// once it is. The request layer awaits it before an encrypted request, so
// that the UI thread is not held while the list is parsed.
QFuture<void> caBundleReady();

// Whether a request to `url` is encrypted, so needs the list.
bool needsCaBundle(const QUrl& url);

}  // namespace tls

// The network manager every HTTP client of the app uses: each encrypted
// request waits for the trusted list and carries the process's TLS
// configuration as it is when the request is made. A redirect is followed only within the origin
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
