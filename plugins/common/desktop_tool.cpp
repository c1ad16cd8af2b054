#include "desktop_tool.h"

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vexo::plugin {
namespace {

// A tool still running after this long has handed the file over (a composer
// or viewer in its foreground). xdg-open without a program for the file tries
// its whole list of browsers first and says so only after that: 2.6 s on a
// desktop without a handler.
constexpr int kHandOverMs = 10000;
// Of the tool's error output, the first this many bytes are kept.
constexpr qsizetype kMaxErrorText = 16 * 1024;

// Reads what is waiting on the non-blocking `fd`; false at its end.
bool drain(int fd, QByteArray& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (into.size() < kMaxErrorText)
        into.append(buffer, std::min<qsizetype>(n, kMaxErrorText - into.size()));
      continue;
    }
    if (n == 0) return false;
    return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Watches the tool: answers from its exit, or as handed over once it has run
// for kHandOverMs, and then stays until the tool ends, reading its error
// output so that it never blocks on it, and reaps it.
void watch(pid_t pid, int errorsFd, std::function<void(const ToolEnd&)> done) {
  QByteArray errors;
  bool open = true;
  bool answered = false;
  const auto answer = [&](const ToolEnd& end) {
    if (answered) return;
    answered = true;
    done(end);
  };
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    int status = 0;
    if (!open && answered) {
      // Handed over and silent: wait for its end.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    int timeout = 1000;  // handed over: only the end is left to notice
    if (!answered) timeout = int(std::clamp<qint64>(kHandOverMs - clock.elapsed(), 0, 50));
    if (open) {
      pollfd entry{errorsFd, POLLIN, 0};
      if (::poll(&entry, 1, timeout) > 0) open = drain(errorsFd, errors);
    } else {
      ::usleep(useconds_t(timeout) * 1000);
    }
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (open) drain(errorsFd, errors);
      ToolEnd end;
      end.kind = WIFEXITED(status) ? ToolEnd::Kind::exited : ToolEnd::Kind::crashed;
      end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
      end.errors = QString::fromUtf8(errors).trimmed();
      answer(end);
      break;
    }
    if (ended < 0 && errno != EINTR) {
      // Reaped elsewhere: its status is unknown, the files were given to it.
      answer({ToolEnd::Kind::handedOver, 0, QString()});
      break;
    }
    if (!answered && clock.elapsed() >= kHandOverMs)
      answer({ToolEnd::Kind::handedOver, 0, QString()});
    if (answered) errors.clear();  // nobody reads it any more
  }
  ::close(errorsFd);
}

}  // namespace

void runDesktopTool(const QString& tool, const QStringList& arguments,
                    std::function<void(const ToolEnd&)> done) {
  std::vector<std::string> texts;
  for (const QString& argument : arguments) texts.push_back(argument.toStdString());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    done({ToolEnd::Kind::notStarted, 0, QString::fromLocal8Bit(::strerror(errno))});
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  // The tool starts in a session of its own: a program it leaves running
  // outlives this one and is not reached by signals sent to its group.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  pid_t pid = 0;
  const QByteArray program = QFile::encodeName(tool);
  const int failed =
      ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (failed != 0) {
    ::close(pipeFds[0]);
    done({ToolEnd::Kind::notStarted, 0, QString::fromLocal8Bit(::strerror(failed))});
    return;
  }
  std::thread(watch, pid, pipeFds[0], std::move(done)).detach();
}

}  // namespace vexo::plugin
#endif  // Q_OS_LINUX
