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
// (xdg-utils): `xdg-email --attach <copy> ...`, started as a program with an
// argument list, never through a shell, and looked up on PATH at each call.
// It gets private copies under neutral names and no subject (see share). On Windows they go to the
// default mail program through Simple MAPI (MAPISendMailW with its compose dialog).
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
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QRegularExpression>

#include "desktop_tool.h"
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

using vexo::plugin::ToolEnd;

// xdg-email's exit status when a tool it needs (a mail composer) is missing.
constexpr int kXdgToolMissing = 3;
// Attachment folders of earlier shares are removed after this long (the
// composer reads its attachment when the mail is written or sent).
constexpr qint64 kAttachmentLifeMs = 24 * 3600 * 1000;
const QString kFolderPrefix = QStringLiteral("vexo-share-");

void answerFromEnd(const ToolEnd& end, MethodResult& result) {
  switch (end.kind) {
    case ToolEnd::Kind::handedOver:
      result.success(QCborValue(QCborValue::Null));
      return;
    case ToolEnd::Kind::notStarted:
      result.error(QStringLiteral("share-failed"),
                   QStringLiteral("The mail program could not be started: %1").arg(end.errors));
      return;
    case ToolEnd::Kind::exited:
      if (end.status == 0) {
        result.success(QCborValue(QCborValue::Null));
        return;
      }
      if (end.status == kXdgToolMissing) {
        result.error(QStringLiteral("no-composer"), kNoComposerMessage);
        return;
      }
      result.error(QStringLiteral("share-failed"),
                   !end.errors.isEmpty()
                       ? end.errors
                       : QStringLiteral("The mail program could not take the file (status %1)")
                             .arg(end.status));
      return;
    case ToolEnd::Kind::crashed:
      result.error(QStringLiteral("share-failed"),
                   !end.errors.isEmpty()
                       ? end.errors
                       : QStringLiteral("The mail program stopped before it took the file"));
      return;
  }
}

// The extension an attachment keeps: letters and digits only, else none.
QString neutralExtension(const QString& path) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
  const QString suffix = QFileInfo(path).suffix();
  return plain.match(suffix).hasMatch() ? QLatin1Char('.') + suffix.toLower() : QString();
}

// Removes this user's attachment folders of shares older than a day.
void removeOldAttachments(const QString& temp) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const QFileInfoList entries = QDir(temp).entryInfoList(
      {kFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    struct stat status {};
    if (::lstat(QFile::encodeName(entry.absoluteFilePath()).constData(), &status) != 0) continue;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) continue;
    if (now - entry.lastModified().toMSecsSinceEpoch() < kAttachmentLifeMs) continue;
    QDir(entry.absoluteFilePath()).removeRecursively();
  }
}

// xdg-email hands its arguments on to some composers inside quoted text of
// their own: a file name or subject could add recipients or a body. So the
// composer gets copies of the files, named "attachment" with the file's
// plain extension, in a folder only this user can open (made new for each
// share), and no other argument that came from outside.
void share(const QStringList& paths, const QString&, std::shared_ptr<MethodResult> result) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (tool.isEmpty()) {
    result->error(QStringLiteral("no-composer"), kNoComposerMessage);
    return;
  }
  const QString temp = QDir::tempPath();
  removeOldAttachments(temp);
  QByteArray pattern = QFile::encodeName(temp + QLatin1Char('/') + kFolderPrefix) + "XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    result->error(QStringLiteral("share-failed"),
                  QStringLiteral("The file could not be made ready for sharing"));
    return;
  }
  const QString folder = QFile::decodeName(pattern);
  QStringList arguments{QStringLiteral("xdg-email")};
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const QString copy = folder + QStringLiteral("/attachment") +
                         (i > 0 ? QStringLiteral("-%1").arg(i + 1) : QString()) +
                         neutralExtension(paths.at(i));
    if (!QFile::copy(paths.at(i), copy)) {
      QDir(folder).removeRecursively();
      result->error(QStringLiteral("share-failed"),
                    QStringLiteral("The file could not be made ready for sharing"));
      return;
    }
    arguments << QStringLiteral("--attach") << copy;
  }
  vexo::plugin::runDesktopTool(tool, arguments, [result, folder](const ToolEnd& end) {
    const bool failed = !(end.kind == ToolEnd::Kind::handedOver ||
                          (end.kind == ToolEnd::Kind::exited && end.status == 0));
    if (failed) QDir(folder).removeRecursively();
    answerFromEnd(end, *result);
  });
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
