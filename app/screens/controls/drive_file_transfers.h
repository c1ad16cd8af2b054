#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace vexo {

class DriveProvider;

// Saves a drive file where the user chooses: the drive fetches it, the save
// dialog asks where (starting from `fileName`), the file is written there
// and its folder opened in the file manager with the file selected (not
// waited for). A toast on the navigator that holds `context` then tells
// "File saved: <name>", or "Download failed: <error>"; a cancelled dialog
// shows nothing, and nothing is shown once `context` is gone.
QCoro::Task<void> downloadDriveFile(DriveProvider& drive, QWidget* context, QString fileName,
                                    QString path);

// Asks for any number of files (the open dialog) and queues them for upload
// into the drive folder `folder`; a dialog that cannot be shown is logged.
// A file the folder already holds under the same name is never replaced
// unasked: the same bytes are not sent again, and for a different file the
// doctor chooses (askUploadClash, over the navigator of `context`) to
// replace it or to keep both, the new one then numbered ("lab_report
// (2).pdf"). A snack bar tells of files left out.
QCoro::Task<void> uploadPickedFiles(DriveProvider& drive, QWidget* context, QString folder);

// The doctor's choice for a file uploaded under a name that the folder has
// for a different file: replace that file, keep both (the new one under
// `keptName`), or (the question dismissed) leave this file out.
enum class ClashAnswer { replace, keepBoth, skip };
QCoro::Task<ClashAnswer> askUploadClash(QWidget* context, QString name, QString keptName);
// The question's object name and texts (tests find them).
QString clashTitle(const QString& name);
QString clashText(const QString& name, const QString& keptName);

// Opens the folder of `path` in the file manager (with the file selected
// where the platform can) through the URL-launching plug-in. Returns at once:
// false (and logged) when nothing is at `path`; a failure of the file manager
// is logged when it comes.
bool revealInFileManager(const QString& path);

}  // namespace vexo
