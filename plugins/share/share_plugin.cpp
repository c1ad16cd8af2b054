// Shares files through the operating system.
//
// Channel "vexo/share":
//   share {paths, subject} -> null once the files were handed over
// paths: the existing files to share; subject: the text the hand-over
// carries (the mail's subject). Failures: "invalid-arguments", "not-found",
// "no-composer" (nothing on this system can take the files), "share-failed"
// (the tool's own error text), "unsupported".
//
// On Linux the files go to the desktop's mail composer through xdg-email
// (xdg-utils): `xdg-email --subject <subject> --attach <file> ...`, started
// as a program with an argument list, never through a shell, and looked up
// on PATH at each call. On Windows they go to the default mail program
// through Simple MAPI (MAPISendMailW with its compose dialog).
#include <vexo_plugins/registrants.h>

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <memory>

#include "plugin_channel.h"

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
#elif defined(Q_OS_WIN)
#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#endif

namespace {

using vexo::plugin::MethodResult;

const QString kNoComposerMessage =
    QStringLiteral("No mail program is available to share this file");

#if defined(Q_OS_LINUX)

// How long xdg-email has to end before the hand-over counts as done. Some
// composers run in the foreground of xdg-email until their window is closed
// (Thunderbird started afresh, for one): a tool still running after this
// time has found a composer and handed the files to it, since every failure
// it reports (no composer, a missing file, bad arguments) comes within a
// moment. The tool is then left running on its own and reaped when it ends.
constexpr int kHandOverMs = 2000;
// Of the tool's error output, the first this many bytes are kept.
constexpr qsizetype kMaxErrorText = 16 * 1024;

// xdg-email's exit status when a tool it needs (a mail composer) is missing.
constexpr int kXdgToolMissing = 3;

// Answers the call once, from the thread that watches the tool.
class Answer {
 public:
  explicit Answer(std::shared_ptr<MethodResult> result) : result_(std::move(result)) {}
  bool given() const { return given_; }
  void handedOver() {
    if (!given_.exchange(true)) result_->success(QCborValue(QCborValue::Null));
  }
  void fromExit(int status, const QByteArray& errors) {
    if (given_.exchange(true)) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      result_->success(QCborValue(QCborValue::Null));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kXdgToolMissing) {
      result_->error(QStringLiteral("no-composer"), kNoComposerMessage);
    } else {
      QString text = QString::fromUtf8(errors).trimmed();
      if (text.isEmpty())
        text = WIFEXITED(status)
                   ? QStringLiteral("The mail program could not take the file (status %1)")
                         .arg(WEXITSTATUS(status))
                   : QStringLiteral("The mail program stopped before it took the file");
      result_->error(QStringLiteral("share-failed"), text);
    }
  }

 private:
  std::shared_ptr<MethodResult> result_;
  std::atomic<bool> given_{false};
};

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

// Watches the tool on a thread of its own: answers from its exit, or as
// handed over once it has run for kHandOverMs, and then stays until the
// tool ends, reading its error output so that it never blocks on it, and
// reaps it.
void watch(pid_t pid, int errorsFd, std::shared_ptr<Answer> answer) {
  QByteArray errors;
  bool open = true;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    int status = 0;
    if (!open && answer->given()) {
      // Handed over and silent: wait for the composer's end.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    int timeout = 1000;  // handed over: only the end is left to notice
    if (!answer->given()) timeout = int(std::clamp<qint64>(kHandOverMs - clock.elapsed(), 0, 50));
    if (open) {
      pollfd entry{errorsFd, POLLIN, 0};
      if (::poll(&entry, 1, timeout) > 0) open = drain(errorsFd, errors);
    } else {
      ::usleep(useconds_t(timeout) * 1000);
    }
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (open) drain(errorsFd, errors);
      answer->fromExit(status, errors);
      break;
    }
    if (ended < 0 && errno != EINTR) {
      // Reaped elsewhere: its status is unknown, the files were given to it.
      answer->handedOver();
      break;
    }
    if (!answer->given() && clock.elapsed() >= kHandOverMs) answer->handedOver();
    if (answer->given()) errors.clear();  // nobody reads it any more
  }
  ::close(errorsFd);
}

void share(const QStringList& paths, const QString& subject, std::shared_ptr<MethodResult> result) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (tool.isEmpty()) {
    result->error(QStringLiteral("no-composer"), kNoComposerMessage);
    return;
  }
  std::vector<std::string> arguments{"xdg-email", "--subject", subject.toStdString()};
  for (const QString& path : paths) {
    arguments.emplace_back("--attach");
    arguments.push_back(path.toStdString());
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    result->error(QStringLiteral("share-failed"),
                  QStringLiteral("The mail program could not be started"));
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  // The tool starts in a session of its own: a composer it leaves running
  // outlives this program and is not reached by signals sent to its group.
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
    result->error(QStringLiteral("share-failed"),
                  QStringLiteral("The mail program could not be started: %1")
                      .arg(QString::fromLocal8Bit(::strerror(failed))));
    return;
  }
  std::thread(watch, pid, pipeFds[0], std::make_shared<Answer>(std::move(result))).detach();
}

#endif  // Q_OS_LINUX

#if defined(Q_OS_WIN)

// Simple MAPI's wide-string message (mapi.h of mingw-w64 has the ANSI form
// only); the layout is the system's.
struct MapiRecipDescW {
  ULONG ulReserved;
  ULONG ulRecipClass;
  PWSTR lpszName;
  PWSTR lpszAddress;
  ULONG ulEIDSize;
  PVOID lpEntryID;
};
struct MapiFileDescW {
  ULONG ulReserved;
  ULONG flFlags;
  ULONG nPosition;
  PWSTR lpszPathName;
  PWSTR lpszFileName;
  PVOID lpFileType;
};
struct MapiMessageW {
  ULONG ulReserved;
  PWSTR lpszSubject;
  PWSTR lpszNoteText;
  PWSTR lpszMessageType;
  PWSTR lpszDateReceived;
  PWSTR lpszConversationID;
  ULONG flFlags;
  MapiRecipDescW* lpOriginator;
  ULONG nRecipCount;
  MapiRecipDescW* lpRecips;
  ULONG nFileCount;
  MapiFileDescW* lpFiles;
};
using SendMailW = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR uiParam, MapiMessageW* message,
                                 ULONG flags, ULONG reserved);

constexpr ULONG kMapiLogonUi = 0x1;
constexpr ULONG kMapiDialog = 0x8;
constexpr ULONG kMapiUserAbort = 1;
constexpr ULONG kMapiLoginFailure = 3;
constexpr ULONG kMapiAttachmentNotFound = 11;
constexpr ULONG kMapiNotSupported = 26;

// How long the compose dialog may stay open before the hand-over counts as
// done: MAPISendMailW returns only when the user sends or closes the mail.
constexpr auto kHandOver = std::chrono::seconds(2);

struct Hand {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  ULONG code = 0;
};

void answerFromCode(ULONG code, MethodResult& result) {
  if (code == 0 || code == kMapiUserAbort) {
    result.success(QCborValue(QCborValue::Null));
  } else if (code == kMapiLoginFailure || code == kMapiNotSupported) {
    result.error(QStringLiteral("no-composer"), kNoComposerMessage);
  } else if (code == kMapiAttachmentNotFound) {
    result.error(QStringLiteral("not-found"),
                 QStringLiteral("The file to share could not be found"));
  } else {
    result.error(QStringLiteral("share-failed"),
                 QStringLiteral("The mail program could not take the file (status %1)").arg(code));
  }
}

void share(const QStringList& paths, const QString& subject, std::shared_ptr<MethodResult> result) {
  HMODULE mapi = ::LoadLibraryW(L"mapi32.dll");
  auto send = mapi ? reinterpret_cast<SendMailW>(
                         reinterpret_cast<void*>(::GetProcAddress(mapi, "MAPISendMailW")))
                   : nullptr;
  if (!send) {
    if (mapi) ::FreeLibrary(mapi);
    result->error(QStringLiteral("no-composer"), kNoComposerMessage);
    return;
  }
  auto hand = std::make_shared<Hand>();
  // The mail program's dialog runs on a thread of its own (with COM, as
  // MAPI providers expect); the library stays loaded while it runs.
  std::thread([send, mapi, hand, subject, paths] {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring subjectText = subject.toStdWString();
    std::vector<std::wstring> pathTexts;
    for (const QString& path : paths)
      pathTexts.push_back(QDir::toNativeSeparators(path).toStdWString());
    std::vector<MapiFileDescW> files;
    for (std::wstring& path : pathTexts) {
      MapiFileDescW file{};
      file.nPosition = ULONG(-1);
      file.lpszPathName = path.data();
      files.push_back(file);
    }
    MapiMessageW message{};
    message.lpszSubject = subjectText.data();
    message.nFileCount = ULONG(files.size());
    message.lpFiles = files.data();
    const ULONG code = send(0, 0, &message, kMapiLogonUi | kMapiDialog, 0);
    ::CoUninitialize();
    {
      std::lock_guard<std::mutex> guard(hand->lock);
      hand->done = true;
      hand->code = code;
    }
    hand->ended.notify_all();
    ::FreeLibrary(mapi);
  }).detach();
  std::thread([hand, result = std::move(result)] {
    std::unique_lock<std::mutex> guard(hand->lock);
    if (hand->ended.wait_for(guard, kHandOver, [&] { return hand->done; })) {
      answerFromCode(hand->code, *result);
    } else {
      result->success(QCborValue(QCborValue::Null));  // the dialog is open: handed over
    }
  }).detach();
}

#endif  // Q_OS_WIN

void handle(const QString& method, const QCborValue& args, std::shared_ptr<MethodResult> result) {
  if (method != QLatin1String("share")) {
    result->notImplemented();
    return;
  }
  const QCborMap map = args.toMap();
  const QCborValue subject = map.value(QStringLiteral("subject"));
  const QCborArray list = map.value(QStringLiteral("paths")).toArray();
  if (list.isEmpty() || !(subject.isString() || subject.isUndefined() || subject.isNull())) {
    result->error(QStringLiteral("invalid-arguments"),
                  QStringLiteral("At least one file and a text subject are required"));
    return;
  }
  QStringList paths;
  for (const QCborValue& value : list) {
    const QFileInfo file(value.toString());
    if (!value.isString() || value.toString().isEmpty() || !file.isFile()) {
      result->error(QStringLiteral("not-found"),
                    QStringLiteral("The file to share could not be found"));
      return;
    }
    paths.append(file.absoluteFilePath());
  }
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
  share(paths, subject.toString(), std::move(result));
#else
  result->error(QStringLiteral("unsupported"),
                QStringLiteral("Sharing files is not available on this system yet"));
#endif
}

}  // namespace

void SharePluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  vexo::plugin::setMethodHandler(registrar, "vexo/share", &handle);
}
