/*
 * Builds the new name for a renamed drive file and the two delete confirmations. Each
 * confirmation's action is a coroutine handed to AppConfirmDialog, and that coroutine calls the
 * DriveProvider.
 */
#include "controls/drive_file_dialogs.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/drive_provider.h"
#include "controls/dialog_parts.h"
#include "controls/spinner.h"
#include "utils/app_stores.h"
#include "utils/exception.h"

namespace vexo {

using dialog_parts::uiFont;

QString renamedFileName(const QString& oldName, const QString& typed) {
  // For example, an old name "notes" and a typed " memo " give "memo"; when the old name has a
  // ".", the trimmed text gets "." plus what findExtension returns.
  const QString base = typed.trimmed();
  if (!oldName.contains(QLatin1Char('.'))) return base;
  return base + QLatin1Char('.') + DriveProvider::findExtension(oldName);
}

// ---- Deletes -----------------------------------------------------------------------

namespace {

// The path is taken by value because coroutine parameters live in its frame, where a reference
// could outlive its string.
QCoro::Task<void> deleteFileAction(DriveProvider* drive, QString path) {
  const QString trimmed = path.trimmed();
  // An empty path deletes nothing.
  if (trimmed.isEmpty()) co_return;
  co_await drive->deleteFileByPath(trimmed);
}

QCoro::Task<void> deleteFolderAction(DriveProvider* drive, QString path) {
  co_await drive->deleteFolder(path);
}

}  // namespace

AppConfirmDialog* DeleteFile::make(DriveProvider& drive, const QString& name, const QString& path) {
  // The lambda keeps a pointer to drive, so the provider must outlive the dialog; the path is
  // copied in.
  DriveProvider* store = &drive;
  const QString target = path;
  return new AppConfirmDialog(QStringLiteral("Delete file?"),
                              QStringLiteral("This will permanently delete"),
                              name + QLatin1Char('.'), Icon::deleteOutline,
                              [store, target] { return deleteFileAction(store, target); });
}

AppConfirmDialog* DeleteFolder::make(DriveProvider& drive, const QString& title,
                                     const QString& path, const QString& name) {
  DriveProvider* store = &drive;
  const QString target = path;
  return new AppConfirmDialog(title, QStringLiteral("This will permanently delete"),
                              name + QLatin1Char('.'), Icon::folder,
                              [store, target] { return deleteFolderAction(store, target); });
}

}  // namespace vexo
