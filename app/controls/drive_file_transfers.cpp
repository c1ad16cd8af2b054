/*
 * Moves files between the drive and this computer. A download asks the drive for the file through
 * a save-path chooser backed by the platform dialog, then selects the saved file in the file
 * manager and shows a toast. An upload lets the user pick files and passes their paths to the
 * drive. Across each await, a QPointer tells whether the widget or drive still exists.
 */
#include "controls/drive_file_transfers.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QWidget>

#include "controller/drive_provider.h"
#include "services/platform/file_dialogs.h"
#include "utils/exception.h"
#include "utils/log.h"
#include "view/look/messages.h"

namespace vexo {

bool revealInFileManager(const QString& path) {
  QProcess explorer;
  explorer.setProgram(QStringLiteral("explorer"));
  explorer.setArguments({QStringLiteral("/select,"), QDir::toNativeSeparators(path)});
  // startDetached leaves explorer running after this QProcess is destroyed; on failure the reason
  // is logged and false returned.
  if (!explorer.startDetached()) {
    log(QStringLiteral("Could not open file: ") + explorer.errorString());
    return false;
  }
  log(QStringLiteral("✅ File opened on desktop"));
  return true;
}

QCoro::Task<void> downloadDriveFile(DriveProvider& drive, QWidget* context, QString fileName,
                                    QString path) {
  QPointer<QWidget> screen(context);
  DriveProvider::SaveTargetChooser chooser = [](QString name) {
    return FileDialogs::getSavePath(std::move(name));
  };
  try {
    const std::optional<QString> saved =
        co_await drive.downloadFile(fileName, path, std::move(chooser));
    // With no saved path, nothing is revealed and no toast is shown.
    if (!saved) co_return;
    revealInFileManager(*saved);
    if (screen) messages::toast(screen, QStringLiteral("File saved: ") + fileName);
  } catch (const std::exception& e) {
    if (screen)
      messages::toast(screen, QStringLiteral("Download failed: ") + describeFailure(e),
                      messages::ToastKind::error);
  }
}

QCoro::Task<void> uploadPickedFiles(DriveProvider& drive, QString folder) {
  QPointer<DriveProvider> alive(&drive);
  try {
    const QStringList paths = co_await FileDialogs::openFiles();
    // The reference was taken before the dialog, and the QPointer shows whether the drive still
    // exists after the await.
    if (alive) drive.desktopUploadAnyTypeData(folder, paths);
  } catch (const std::exception& e) {
    log(QStringLiteral("desktopUploadAnyTypeData error: ") + describeFailure(e));
  }
}

}  // namespace vexo
