#pragma once

#include <QString>
#include <QUrl>

namespace vexo::secure_origin {

// localhost, an address of 127.0.0.0/8, or ::1.
bool isLoopbackHost(const QString& host);

// Whether a client may send a secret (a token, a password) to `url`: https to
// any host, plain http only to this machine.
bool allowsSecrets(const QUrl& url);

// Empty when allowsSecrets(url); else a sentence for the log and the screens
// that names the setting the address came from.
QString problem(const QUrl& url, const QString& settingName);

}  // namespace vexo::secure_origin
