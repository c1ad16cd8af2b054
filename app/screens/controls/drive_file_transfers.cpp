/*
 * Download and upload flows for drive files, each a coroutine that holds QPointers to the screen
 * and checks them again after every await. A download asks DriveProvider for the file with a
 * save-path chooser, then reveals the saved file and shows a toast. An upload lets the user pick
 * files, checks each one against the folder and asks about name clashes. It then queues every file
 * still kept and sums up the skipped ones in one snack bar.
 */
#include "controls/drive_file_transfers.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "controller/drive_provider.h"
#include "controls/app_confirm_dialog.h"
#include "controls/ask.h"
#include "controls/look/messages.h"
#include "controls/look/palette.h"
#include "services/platform/file_dialogs.h"
#include "services/platform/url_launcher.h"
#include "utils/count_text.h"
#include "utils/exception.h"
#include "utils/log.h"

namespace vexo {

namespace {

// Failures are caught and logged here, so nothing escapes the call in revealInFileManager that is
// not waited for.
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
  // A missing file is logged and reported as false before anything is launched.
  if (!QFileInfo::exists(path)) {
    log(lcUi(), QStringLiteral("Could not open file: ") + path + QStringLiteral(" does not exist"));
    return false;
  }
  showInFolder(path);  // not waited for; it logs its own outcome
  return true;
}

QCoro::Task<void> downloadDriveFile(DriveProvider& drive, QWidget* context, QString fileName,
                                    QString path) {
  // The screen can close while the download is awaited; the QPointer is then null and the toasts
  // are skipped.
  QPointer<QWidget> screen(context);
  DriveProvider::SaveTargetChooser chooser = [](QString name) {
    return FileDialogs::getSavePath(std::move(name));
  };
  try {
    const std::optional<QString> saved =
        co_await drive.downloadFile(fileName, path, std::move(chooser));
    // With no saved path nothing is revealed or toasted.
    if (!saved) co_return;
    revealInFileManager(*saved);
    if (screen) messages::toast(screen, QStringLiteral("File saved: ") + fileName);
  } catch (const std::exception& e) {
    if (screen)
      messages::toast(screen, QStringLiteral("Download failed: ") + describeFailure(e),
                      messages::ToastKind::error);
  }
}

QString clashTitle(const QString& name) {
  return QStringLiteral("%1 is already in this folder").arg(name);
}

QString clashText(const QString& name, const QString& keptName) {
  return QStringLiteral(
             "This folder already holds a different file named %1. Replace it with the file you "
             "chose, or keep both: the file you chose is then saved as %2.")
      .arg(name, keptName);
}

QCoro::Task<ClashAnswer> askUploadClash(QWidget* context, QString name, QString keptName) {
  ConfirmStyle style;
  style.look = ConfirmLook::question;
  style.width = 460;
  style.confirmColor = palette::primary;
  // The safe choice is the filled one; replacing is the doctor's explicit
  // choice, and dismissing the question leaves the file out.
  auto* dialog = new AppConfirmDialog({clashTitle(name),
                                       clashText(name, keptName),
                                       {},
                                       QStringLiteral("Keep both"),
                                       QStringLiteral("Replace")},
                                      Icon::info, {}, style);
  dialog->setObjectName(QStringLiteral("UploadClashDialog"));
  const QVariant answer = co_await ask(context, dialog);
  // Dismissing the dialog gives a non-bool answer and so skip; true maps to keepBoth and false to
  // replace.
  if (answer.typeId() != QMetaType::Bool) co_return ClashAnswer::skip;
  co_return answer.toBool() ? ClashAnswer::keepBoth : ClashAnswer::replace;
}

QCoro::Task<void> uploadPickedFiles(DriveProvider& drive, QWidget* context, QString folder) {
  // Each await is followed by a check: a provider that has gone ends the flow, while a screen that
  // has gone only silences the questions and messages.
  QPointer<DriveProvider> alive(&drive);
  QPointer<QWidget> screen(context);
  QStringList paths;
  try {
    paths = co_await FileDialogs::openFiles();
  } catch (const std::exception& e) {
    log(lcUi(), QStringLiteral("desktopUploadAnyTypeData error: ") + describeFailure(e));
    co_return;
  }
  QStringList alreadyThere;
  QStringList leftOut;
  // Every file is checked (and asked about) first, then all are queued at
  // once in the dialog's order.
  QList<std::pair<QString, QString>> uploads;  // stored name, local path
  // Names chosen for earlier files of this batch, passed to checkUpload so later checks take them
  // into account.
  QStringList storedNames;
  for (const QString& path : paths) {
    if (!alive) co_return;
    const QString name = QFileInfo(path).fileName();
    QString storedName = name;
    try {
      const DriveProvider::UploadCheck check =
          co_await drive.checkUpload(folder, name, path, storedNames);
      if (!alive) co_return;
      if (check.clash == upload_clash::Clash::sameBytes) {
        // The very same file is there already: nothing to send.
        alreadyThere.append(name);
        continue;
      }
      if (check.clash == upload_clash::Clash::different) {
        // A question nobody can see (its page went) leaves the file out.
        ClashAnswer answer = ClashAnswer::skip;
        if (screen) answer = co_await askUploadClash(screen, name, check.freeName);
        if (!alive) co_return;
        if (answer == ClashAnswer::skip) {
          leftOut.append(name);
          continue;
        }
        // With Keep both the file is stored under the free name the check offered; with Replace it
        // keeps its own name.
        if (answer == ClashAnswer::keepBoth) storedName = check.freeName;
      }
    } catch (const std::exception& e) {
      // Whether the name is taken is unknown: nothing is sent rather than
      // maybe replacing a file.
      log(lcUi(),
          QStringLiteral("Could not check %1 before uploading: %2").arg(name, describeFailure(e)));
      if (screen)
        messages::toast(screen,
                        QStringLiteral("Could not upload %1: %2").arg(name, describeFailure(e)),
                        messages::ToastKind::error);
      // A failed check leaves only this file out; the loop goes on to the next one.
      continue;
    }
    uploads.append({storedName, path});
    storedNames.append(storedName);
  }
  // Nothing is queued if the provider went away during the last await.
  if (!alive) co_return;
  for (const auto& [storedName, path] : uploads)
    drive.enqueueLocalFileForUpload(folder, storedName, path);
  if (!screen) co_return;
  QStringList told;
  // For example, one file "a.pdf" already there and two left out give "a.pdf is already in this
  // folder", then "; ", then the counted files followed by "were not uploaded".
  if (alreadyThere.size() == 1)
    told.append(QStringLiteral("%1 is already in this folder").arg(alreadyThere.first()));
  else if (!alreadyThere.isEmpty())
    told.append(QStringLiteral("%1 are already in this folder")
                    .arg(count_text::of(alreadyThere.size(), QStringLiteral("file"),
                                        QStringLiteral("files"))));
  if (leftOut.size() == 1)
    told.append(QStringLiteral("%1 was not uploaded").arg(leftOut.first()));
  else if (!leftOut.isEmpty())
    told.append(
        QStringLiteral("%1 were not uploaded")
            .arg(count_text::of(leftOut.size(), QStringLiteral("file"), QStringLiteral("files"))));
  // One snack bar covers both lists; when every file was queued, nothing is shown.
  if (!told.isEmpty()) messages::snackBar(screen, told.join(QStringLiteral("; ")));
}

}  // namespace vexo
