#include "controls/drive_file_transfers.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "controller/drive_provider.h"
#include "controls/look/messages.h"
#include "services/platform/file_dialogs.h"
#include "services/platform/url_launcher.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {

namespace {

QCoro::Task<void> showInFolder(QString path) {
  try {
    co_await UrlLauncher::showInFolder(path);
    log(lcUi(), QStringLiteral("✅ File opened on desktop"));
  } catch (const std::exception& e) {
    log(lcUi(), QStringLiteral("Could not open file: ") + describeFailure(e));
  }
}

}  // namespace

bool revealInFileManager(const QString& path) {
  if (!QFileInfo::exists(path)) {
    log(lcUi(), QStringLiteral("Could not open file: ") + path + QStringLiteral(" does not exist"));
    return false;
  }
  showInFolder(path);  // not waited for; it logs its own outcome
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
    if (alive) drive.desktopUploadAnyTypeData(folder, paths);
  } catch (const std::exception& e) {
    log(lcUi(), QStringLiteral("desktopUploadAnyTypeData error: ") + describeFailure(e));
  }
}

}  // namespace vexo
