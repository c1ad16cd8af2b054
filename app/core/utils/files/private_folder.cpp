#include "utils/files/private_folder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <map>
#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#else
#include <windows.h>

#include <QCoreApplication>
#endif

#include "utils/exception.h"
#include "utils/files/file_tree.h"

namespace vexo {
namespace {

const QString kRunPrefix = QStringLiteral("run-");
const QString kOwnerFile = QStringLiteral("/.owner");
const QString kScratchPrefix = QStringLiteral("scratch-");

[[noreturn]] void refuseFolder(const QString& folder, const QString& why) {
  throw Exception(
      QStringLiteral("The temporary folder \"%1\" cannot be used: %2").arg(folder, why));
}

#ifdef Q_OS_UNIX
QString systemError() { return QString::fromLocal8Bit(strerror(errno)); }

// Empty when `folder` is a folder of this user, not a link, with owner-only
// rights (narrowed when they were wider); else why not.
QString makePrivate(const QString& folder) {
  const QByteArray native = QFile::encodeName(folder);
  struct stat status {};
  if (::lstat(native.constData(), &status) != 0) return systemError();
  if (S_ISLNK(status.st_mode)) return QStringLiteral("it is a link");
  if (!S_ISDIR(status.st_mode)) return QStringLiteral("it is not a folder");
  if (status.st_uid != getuid()) return QStringLiteral("another user owns it");
  if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
    return systemError();
  return QString();
}
#else
std::wstring nativePath(const QString& path) {
  return QDir::toNativeSeparators(path).toStdWString();
}
#endif

// Whether the app that made the run folder has ended. A folder without its
// owner file is taken as ended once it is a minute old (an app that stopped
// between making the two).
bool ownerHasEnded(const QString& folder) {
  const auto oldEnough = [&folder] {
    return QFileInfo(folder).lastModified().toMSecsSinceEpoch() <
           QDateTime::currentMSecsSinceEpoch() - 60 * 1000;
  };
#ifdef Q_OS_UNIX
  const int owner =
      ::open(QFile::encodeName(folder + kOwnerFile).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (owner < 0) return errno == ENOENT && oldEnough();
  const bool ended = ::flock(owner, LOCK_EX | LOCK_NB) == 0;
  ::close(owner);
  return ended;
#else
  const HANDLE owner =
      ::CreateFileW(nativePath(folder + kOwnerFile).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (owner == INVALID_HANDLE_VALUE) {
    const DWORD why = ::GetLastError();
    return (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) && oldEnough();
  }
  ::CloseHandle(owner);
  return true;
#endif
}

QString makeRunFolder(const QString& parent) {
#ifdef Q_OS_UNIX
  QByteArray pattern = QFile::encodeName(parent + QLatin1Char('/') + kRunPrefix +
                                         QString::number(getpid()) + QStringLiteral("-XXXXXX"));
  if (!::mkdtemp(pattern.data()))  // made with owner-only rights
    refuseFolder(parent, systemError());
  const QString folder = QFile::decodeName(pattern);
  const int owner = ::open(QFile::encodeName(folder + kOwnerFile).constData(),
                           O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (owner < 0 || ::flock(owner, LOCK_EX) != 0) refuseFolder(folder, systemError());
  // The descriptor stays open for the life of the process.
  return folder;
#else
  const QString folder = parent + QLatin1Char('/') + kRunPrefix +
                         QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
                         QString::number(QRandomGenerator::system()->generate(), 36);
  if (!QDir().mkdir(folder)) refuseFolder(folder, QStringLiteral("it cannot be made"));
  // Opened without sharing and kept open: nobody else can open it meanwhile.
  const HANDLE owner =
      ::CreateFileW(nativePath(folder + kOwnerFile).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (owner == INVALID_HANDLE_VALUE) refuseFolder(folder, QStringLiteral("it cannot be locked"));
  return folder;
#endif
}

// This process's folder under each user folder it has used, with the owner
// lock that it never lets go.
std::mutex gRunFoldersLock;
std::map<QString, QString> gRunFolders;

}  // namespace

PrivateFolder::PrivateFolder(QString name) : name_(std::move(name)) {}

const PrivateFolder& PrivateFolder::app() {
  // The name of the folder the preview copies were first kept in: earlier
  // runs' folders are still found there.
  static const PrivateFolder folder(QStringLiteral("vexo-previews"));
  return folder;
}

QString PrivateFolder::userFolder() const {
  const QString temp = QDir::tempPath();
#ifdef Q_OS_UNIX
  // Another user could otherwise make the folder first, or a link in its
  // place.
  const QString folder =
      temp + QLatin1Char('/') + name_ + QLatin1Char('-') + QString::number(getuid());
  if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
    refuseFolder(folder, systemError());
  if (const QString why = makePrivate(folder); !why.isEmpty()) refuseFolder(folder, why);
  return folder;
#else
  const QString folder = temp + QLatin1Char('/') + name_;
  if (file_tree::isLink(folder)) refuseFolder(folder, QStringLiteral("it is a link"));
  if (!QDir().mkpath(folder)) refuseFolder(folder, QStringLiteral("it cannot be made"));
  return folder;
#endif
}

QString PrivateFolder::processFolder() const {
  const QString parent = userFolder();
  const std::lock_guard<std::mutex> guard(gRunFoldersLock);
  const auto known = gRunFolders.find(parent);
  if (known != gRunFolders.end() && QFileInfo(known->second).isDir()) return known->second;
  const QString folder = makeRunFolder(parent);
  gRunFolders[parent] = folder;
  return folder;
}

int PrivateFolder::sweep(const std::function<bool(const QFileInfo&)>& looseIsStale) const {
  const QString parent = userFolder();
  const QString mine = processFolder();
  QDirIterator entries(parent,
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  int removed = 0;
  while (entries.hasNext()) {
    const QString entry = entries.next();
    if (entry == mine) continue;
    const QFileInfo info(entry);
    const bool runFolder =
        info.fileName().startsWith(kRunPrefix) && info.isDir() && !file_tree::isLink(info);
    const bool gone = runFolder ? ownerHasEnded(entry) : looseIsStale(info);
    if (gone && file_tree::removeTree(entry)) ++removed;
  }
  return removed;
}

void PrivateFolder::makeOwnerOnly(const QString& path) {
  if (file_tree::isLink(path) || !QDir().mkpath(path))
    throw Exception(QStringLiteral("Cannot make the private folder ") + path);
#ifdef Q_OS_UNIX
  if (const QString why = makePrivate(path); !why.isEmpty())
    throw Exception(QStringLiteral("Cannot make the private folder %1: %2").arg(path, why));
#else
  // The folders the app keeps lie in the user's own profile there.
  if (!QFileInfo(path).isDir() || file_tree::isLink(path))
    throw Exception(QStringLiteral("Cannot make the private folder ") + path);
#endif
}

ScratchFolder::ScratchFolder() {
  const QString parent = PrivateFolder::app().processFolder();
  for (int attempt = 0; attempt < 64 && path_.isEmpty(); ++attempt) {
    const QString candidate = parent + QLatin1Char('/') + kScratchPrefix +
                              QString::number(QRandomGenerator::global()->generate(), 36);
    // mkdir fails on any entry already at the name: the folder is new.
    if (QDir().mkdir(candidate)) path_ = candidate;
  }
  if (path_.isEmpty()) throw Exception(QStringLiteral("No temporary folder"));
}

ScratchFolder::~ScratchFolder() { file_tree::removeTree(path_); }

}  // namespace vexo
