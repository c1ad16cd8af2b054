#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace vexo::plugin {

// How a desktop hand-over tool (xdg-email, xdg-open) ended.
struct ToolEnd {
  enum class Kind {
    handedOver,  // still running after the hand-over time: it has the files
    exited,      // ended by itself with `status`
    crashed,     // ended by a signal
    notStarted,  // could not be started; `errors` says why
  };
  Kind kind = Kind::notStarted;
  int status = 0;
  QString errors;  // the tool's error output (trimmed), or why it did not start
};

#if defined(Q_OS_LINUX)
// Starts the program at `tool` with `arguments` (as an argument list, never
// through a shell) in a session of its own, and calls `done` once, from a
// thread of its own: with its exit when it ends within ten seconds, else as
// handed over (a composer or viewer may run in the tool's foreground until
// its window closes; the failures these tools report come within seconds).
// The tool is then left running and reaped when it ends.
void runDesktopTool(const QString& tool, const QStringList& arguments,
                    std::function<void(const ToolEnd&)> done);
#endif

}  // namespace vexo::plugin
