// The Windows half of sharing: the default mail program through Simple MAPI.
#include <objbase.h>
#include <windows.h>

#include <QDir>
#include <QLibrary>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "share.h"

namespace vexo::share {
namespace {

using plugin::MethodResult;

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
    result.error(QStringLiteral("no-composer"), noComposerMessage());
  } else if (code == kMapiAttachmentNotFound) {
    result.error(QStringLiteral("not-found"),
                 QStringLiteral("The file to share could not be found"));
  } else {
    result.error(QStringLiteral("share-failed"),
                 QStringLiteral("The mail program could not take the file (status %1)").arg(code));
  }
}

}  // namespace

void share(const QStringList& paths, const QString& subject, std::shared_ptr<MethodResult> result) {
  auto mapi = std::make_shared<QLibrary>(QStringLiteral("mapi32"));
  const auto send = reinterpret_cast<SendMailW>(mapi->resolve("MAPISendMailW"));
  if (!send) {
    mapi->unload();
    result->error(QStringLiteral("no-composer"), noComposerMessage());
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
    mapi->unload();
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

}  // namespace vexo::share
