/*
 * Decides whether an address may receive a secret (https to any host, plain http only to a
 * loopback host) and, when it may not, words a refusal that names the setting the address came
 * from.
 */
#include "utils/secure_origin.h"

#include <QHostAddress>

namespace vexo::secure_origin {

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  // Only an address written out in full: "127.1" or "2130706433" are not taken.
  const bool dotted = host.count(QLatin1Char('.')) == 3 || host.contains(QLatin1Char(':'));
  QHostAddress address;
  return dotted && address.setAddress(host) && address.isLoopback();
}

bool allowsSecrets(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QString problem(const QUrl& url, const QString& settingName) {
  if (allowsSecrets(url)) return {};
  // User info and query are left out of the shown address, so credentials held there stay out of
  // the message.
  const QString shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
  if (!url.isValid() || url.host().isEmpty())
    return QStringLiteral("The setting %1 is not a valid address: \"%2\"").arg(settingName, shown);
  return QStringLiteral(
             "The setting %1 must use https (plain http is allowed only for this "
             "machine): \"%2\"")
      .arg(settingName, shown);
}

}  // namespace vexo::secure_origin
