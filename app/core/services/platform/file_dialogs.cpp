/*
 * Fronts the system's file dialogs. Each public call picks a start folder, builds a CBOR argument
 * map and awaits the plug-in's answer. On a non-empty choice it stores that choice's folder in the
 * shared preferences, under one key per dialog kind. openFile and openFiles share pickFiles and
 * differ only in the "multiple" flag and in keeping the first path; getSavePath and
 * getDirectoryPath read a single path through optionalPath. Because startFolder reads the key that
 * rememberFolder writes, a dialog opened without a folder starts where the last dialog of the same
 * kind ended. Empty texts are left out of the arguments, and empty paths count as a cancel.
 */
#include "services/platform/file_dialogs.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "utils/channel_call.h"
#include "utils/shared_preferences.h"

namespace vexo {
namespace {

const ui::MethodChannel& channel() {
  static const ui::MethodChannel c(QStringLiteral("vexo/file_dialogs"));
  return c;
}

// Each group becomes {"label", "extensions"}. No groups at all sends an empty array.
QCborArray encodeGroups(const QList<XTypeGroup>& groups) {
  QCborArray array;
  for (const XTypeGroup& group : groups) {
    QCborMap map;
    map.insert(QStringLiteral("label"), group.label);
    map.insert(QStringLiteral("extensions"), QCborArray::fromStringList(group.extensions));
    array.append(map);
  }
  return array;
}

// The arguments every dialog shares; empty texts are left out.
QCborMap commonArgs(const QString& initialDirectory, const QString& confirmButtonText,
                    const QString& title) {
  QCborMap args;
  if (!initialDirectory.isEmpty())
    args.insert(QStringLiteral("initialDirectory"), initialDirectory);
  if (!confirmButtonText.isEmpty())
    args.insert(QStringLiteral("confirmButtonText"), confirmButtonText);
  if (!title.isEmpty()) args.insert(QStringLiteral("title"), title);
  return args;
}

// Each kind of dialog remembers the folder it was last used in.
enum class Kind { open, save, directory };

// The preference that holds the folder a kind of dialog was last used in.
QString folderKey(Kind kind) {
  // Kind::directory breaks out to the last return, which also catches any value outside the enum,
  // so every path returns a key.
  switch (kind) {
    case Kind::open:
      return QStringLiteral("file_dialog_open_folder");
    case Kind::save:
      return QStringLiteral("file_dialog_save_folder");
    case Kind::directory:
      break;
  }
  return QStringLiteral("file_dialog_directory_folder");
}

// Where a dialog starts when its caller names no folder: the folder this kind
// of dialog was last used in while it still exists, else the user's
// Documents, else their home; never the program's working folder.
QString startFolder(Kind kind, const QString& initialDirectory) {
  // A folder the caller names is used as given and is not checked for existence.
  if (!initialDirectory.isEmpty()) return initialDirectory;
  const std::optional<QString> last = SharedPreferences::instance().getString(folderKey(kind));
  // The remembered folder must be non-empty, absolute and still a directory. A remembered folder
  // that has since been deleted is skipped in favour of Documents.
  if (last && !last->isEmpty() && QFileInfo(*last).isAbsolute() && QFileInfo(*last).isDir())
    return *last;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Documents can be reported empty, or not exist yet. The home path is the last resort because
  // QDir::homePath falls back to the root rather than giving an empty string.
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

// Remembers the folder of what the user chose: a file's folder, or the
// chosen folder itself.
void rememberFolder(Kind kind, const QString& chosen) {
  // An empty choice means cancel, and nothing is stored.
  if (chosen.isEmpty()) return;
  const QFileInfo info(chosen);
  // For a file this is its folder, so "/data/notes/a.txt" gives "/data/notes"; for the directory
  // kind it is the chosen folder itself, made absolute.
  const QString folder = kind == Kind::directory ? info.absoluteFilePath() : info.absolutePath();
  if (folder.isEmpty()) return;
  SharedPreferences& preferences = SharedPreferences::instance();
  // The preference is written only when the stored folder changes.
  if (preferences.getString(folderKey(kind)) != folder)
    preferences.setString(folderKey(kind), folder);
}

std::optional<QString> optionalPath(const QCborValue& value) {
  // A non-string reply or an empty path means the user cancelled.
  if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
  return value.toString();
}

QCoro::Task<QStringList> pickFiles(bool multiple, QList<XTypeGroup> groups, QString directory,
                                   QString confirm, QString title) {
  // startFolder runs before commonArgs, so its result is never empty and "initialDirectory" is
  // always sent for this dialog.
  QCborMap args = commonArgs(startFolder(Kind::open, directory), confirm, title);
  args.insert(QStringLiteral("multiple"), multiple);
  args.insert(QStringLiteral("acceptedTypeGroups"), encodeGroups(groups));
  const QCborValue reply = co_await callPlatform(channel(), QStringLiteral("openFiles"), args);
  QStringList paths;
  // Entries that are not strings, or are empty, are dropped, so a cancel or odd reply yields an
  // empty list.
  for (const QCborValue& path : reply.toArray())
    if (path.isString() && !path.toString().isEmpty()) paths.append(path.toString());
  // Only the first path's folder is remembered; with several files from one folder, that is their
  // folder.
  if (!paths.isEmpty()) rememberFolder(Kind::open, paths.first());
  co_return paths;
}

}  // namespace

QCoro::Task<std::optional<QString>> FileDialogs::openFile(QList<XTypeGroup> acceptedTypeGroups,
                                                          QString initialDirectory,
                                                          QString confirmButtonText,
                                                          QString title) {
  const QStringList paths =
      co_await pickFiles(false, std::move(acceptedTypeGroups), std::move(initialDirectory),
                         std::move(confirmButtonText), std::move(title));
  // pickFiles was asked for a single file, so an empty list is the cancel and otherwise the first
  // path is the choice.
  if (paths.isEmpty()) co_return std::nullopt;
  co_return paths.first();
}

QCoro::Task<QStringList> FileDialogs::openFiles(QList<XTypeGroup> acceptedTypeGroups,
                                                QString initialDirectory, QString confirmButtonText,
                                                QString title) {
  co_return co_await pickFiles(true, std::move(acceptedTypeGroups), std::move(initialDirectory),
                               std::move(confirmButtonText), std::move(title));
}

QCoro::Task<std::optional<QString>> FileDialogs::getSavePath(QString suggestedName,
                                                             QList<XTypeGroup> acceptedTypeGroups,
                                                             QString initialDirectory,
                                                             QString confirmButtonText,
                                                             QString title) {
  QCborMap args = commonArgs(startFolder(Kind::save, initialDirectory), confirmButtonText, title);
  // With no suggested name, the dialog's own default name is left in place.
  if (!suggestedName.isEmpty()) args.insert(QStringLiteral("suggestedName"), suggestedName);
  args.insert(QStringLiteral("acceptedTypeGroups"), encodeGroups(acceptedTypeGroups));
  const QCborValue reply = co_await callPlatform(channel(), QStringLiteral("getSavePath"), args);
  const std::optional<QString> path = optionalPath(reply);
  // Cancelling leaves the remembered save folder unchanged.
  if (path) rememberFolder(Kind::save, *path);
  co_return path;
}

QCoro::Task<std::optional<QString>> FileDialogs::getDirectoryPath(QString title,
                                                                  QString initialDirectory,
                                                                  QString confirmButtonText) {
  const QCborMap args =
      commonArgs(startFolder(Kind::directory, initialDirectory), confirmButtonText, title);
  const QCborValue reply =
      co_await callPlatform(channel(), QStringLiteral("getDirectoryPath"), args);
  const std::optional<QString> path = optionalPath(reply);
  // The chosen directory itself, not its parent, becomes the next start folder for directory
  // dialogs.
  if (path) rememberFolder(Kind::directory, *path);
  co_return path;
}

}  // namespace vexo
