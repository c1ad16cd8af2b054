#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

// The full screens that the offline folder files page pushes over the main
// view: the file preview, the spreadsheet grid editor and the voice
// recorder. Each screen's own module registers its factory here; until one
// is registered, opening it tells the user it is not available yet and
// pushes nothing.
namespace vexo::offline_screens {

// FilePreView: a device file by its full path, with its name.
using FilePreviewFactory = std::function<QWidget*(const QString& path, const QString& name)>;
// DesktopExcelViewer: the title (the file name), the CSV file's full path
// and the columns (empty here).
using ExcelViewerFactory =
    std::function<QWidget*(const QString& title, const QString& path, const QStringList& columns)>;
// AudioRecordingScreen: the folder the recording goes into.
using AudioRecorderFactory = std::function<QWidget*(const QString& targetFolder)>;

void setFilePreviewFactory(FilePreviewFactory factory);
void setExcelViewerFactory(ExcelViewerFactory factory);
void setAudioRecorderFactory(AudioRecorderFactory factory);

// Each pushes its screen over the navigator of `context` and gives the
// result the screen closed with; none when nothing was pushed.
QCoro::Task<std::optional<QVariant>> openFilePreview(QWidget* context, QString path, QString name);
QCoro::Task<std::optional<QVariant>> openExcelViewer(QWidget* context, QString title, QString path);
QCoro::Task<std::optional<QVariant>> openAudioRecorder(QWidget* context, QString targetFolder);

}  // namespace vexo::offline_screens
