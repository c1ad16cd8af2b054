#include "utils/log.h"

#include <cstdio>
#include <mutex>

#include "utils/exception.h"
#include "utils/secret_mask.h"

namespace vexo {
namespace {
std::mutex g_mutex;
std::function<void(const QString&)> g_sink;
}  // namespace

void log(const QString& text) {
  // Whatever a caller put in the line, the app's secrets never reach the log.
  const QString line = secrets::maskSecrets(text);
  std::function<void(const QString&)> sink;
  {
    std::lock_guard lock(g_mutex);
    sink = g_sink;
  }
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (sink) sink(line);
}

void setLogSink(std::function<void(const QString&)> sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}

QString describeFailure(const std::exception& failure) {
  if (auto* e = dynamic_cast<const Exception*>(&failure))
    return secrets::maskSecrets(e->toString());
  return secrets::maskSecrets(QString::fromUtf8(failure.what()));
}

}  // namespace vexo
