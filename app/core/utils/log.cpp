/*
 * Sends every Qt message through one handler. The handler masks secrets, copies lines of the
 * "vexo." categories to an optional test sink, and passes the result to the previous handler or
 * writes it to standard error. A mutex and a flag make installation happen once, whether from the
 * first logging call or an explicit call. The sink and the next handler are globals shared by all
 * threads.
 */
#include "utils/log.h"

#include <QByteArray>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "utils/exception.h"
#include "utils/secret_mask.h"

namespace vexo {

Q_LOGGING_CATEGORY(lcApp, "vexo.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNetwork, "vexo.network", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStorage, "vexo.storage", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSync, "vexo.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "vexo.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "vexo.ui", QtInfoMsg)

namespace {

std::mutex g_sinkMutex;
std::function<void(const QString&)> g_sink;
std::mutex g_installMutex;
std::atomic<bool> g_installed{false};
std::atomic<QtMessageHandler> g_next{nullptr};

// Only the first five characters are compared, so "vexo.plugin.pdf" counts and a null category
// does not.
bool isOwnArea(const char* category) { return category && std::strncmp(category, "vexo.", 5) == 0; }

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // A message raised while masking (none is expected) goes on as it is
  // rather than masking itself again.
  thread_local bool masking = false;
  QString shown;
  if (masking) {
    shown = message;
  } else {
    masking = true;
    shown = secrets::maskSecrets(message);
    masking = false;
  }
  if (isOwnArea(context.category)) {
    // The sink is copied under the lock and called outside it. A sink that itself calls setLogSink
    // would otherwise block on the same non-recursive mutex.
    std::function<void(const QString&)> sink;
    {
      std::lock_guard lock(g_sinkMutex);
      sink = g_sink;
    }
    if (sink) sink(shown);
  }
  if (const QtMessageHandler next = g_next.load()) {
    next(type, context, shown);
    return;
  }
  const QByteArray line = qFormatLogMessage(type, context, shown).toUtf8() + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  std::fflush(stderr);
}

void ensureHandler() {
  if (!g_installed.load(std::memory_order_acquire)) installLogHandler();
}

}  // namespace

void installLogHandler() {
  std::lock_guard lock(g_installMutex);
  if (g_installed.load()) return;
  const QtMessageHandler previous = qInstallMessageHandler(&handleMessage);
  // Keeping our own handler as the next one would make each message call itself again.
  if (previous != &handleMessage) g_next.store(previous);
  g_installed.store(true, std::memory_order_release);
}

void log(const QLoggingCategory& area, const QString& line) {
  ensureHandler();
  // noquote and nospace keep the line exactly as given, without added quotes or spaces.
  if (area.isInfoEnabled()) QMessageLogger().info(area).noquote().nospace() << line;
}

void logDebug(const QLoggingCategory& area, const QString& line) {
  ensureHandler();
  if (area.isDebugEnabled()) QMessageLogger().debug(area).noquote().nospace() << line;
}

void log(const QString& line) { log(lcApp(), line); }

void setLogSink(std::function<void(const QString&)> sink) {
  ensureHandler();
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(sink);
}

// An Exception gives its toString text and any other exception its what() read as UTF-8; both are
// masked before they are returned.
QString describeFailure(const std::exception& failure) {
  if (auto* e = dynamic_cast<const Exception*>(&failure))
    return secrets::maskSecrets(e->toString());
  return secrets::maskSecrets(QString::fromUtf8(failure.what()));
}

}  // namespace vexo
