#include "services/platform/file_dialogs.h"

#include <QCborArray>
#include <QCborMap>

#include "utils/channel_call.h"

namespace vexo {
namespace {

const ui::MethodChannel& channel() {
  static const ui::MethodChannel c(QStringLiteral("vexo/file_dialogs"));
  return c;
}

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

std::optional<QString> optionalPath(const QCborValue& value) {
  if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
  return value.toString();
}

QCoro::Task<QStringList> pickFiles(bool multiple, QList<XTypeGroup> groups, QString directory,
                                   QString confirm, QString title) {
  QCborMap args = commonArgs(directory, confirm, title);
  args.insert(QStringLiteral("multiple"), multiple);
  args.insert(QStringLiteral("acceptedTypeGroups"), encodeGroups(groups));
  const QCborValue reply = co_await callPlatform(channel(), QStringLiteral("openFiles"), args);
  QStringList paths;
  for (const QCborValue& path : reply.toArray())
    if (path.isString() && !path.toString().isEmpty()) paths.append(path.toString());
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
  QCborMap args = commonArgs(initialDirectory, confirmButtonText, title);
  if (!suggestedName.isEmpty()) args.insert(QStringLiteral("suggestedName"), suggestedName);
  args.insert(QStringLiteral("acceptedTypeGroups"), encodeGroups(acceptedTypeGroups));
  const QCborValue reply = co_await callPlatform(channel(), QStringLiteral("getSavePath"), args);
  co_return optionalPath(reply);
}

QCoro::Task<std::optional<QString>> FileDialogs::getDirectoryPath(QString title,
                                                                  QString initialDirectory,
                                                                  QString confirmButtonText) {
  const QCborMap args = commonArgs(initialDirectory, confirmButtonText, title);
  const QCborValue reply =
      co_await callPlatform(channel(), QStringLiteral("getDirectoryPath"), args);
  co_return optionalPath(reply);
}

}  // namespace vexo
