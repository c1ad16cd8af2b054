#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vexo::startup {

// The start-up sequence, each step awaited before the next, then the root.
QCoro::Task<void> main();

// Installs the certificate list as the only trust of every HTTPS client.
// Never fails: a failure is printed as "CA bundle install skipped: ...".
// Returns whether the list was installed.
bool installCaBundle(const QString& pemPath);

// The backend base URL with exactly one trailing "/" added when missing.
QString resolveApiBaseUrl(const QString& setting);

}  // namespace vexo::startup
