/*
 * Opens the offline pages' full screens through factories that are registered at run time. Each
 * factory lives in a function-local static, so a setter and its opener share one instance, created
 * on first use. An opener with no factory shows a snack bar and returns no value. Otherwise it
 * builds the screen, and push places it on a navigator and waits for the route's result.
 */
#include "view/home/offline/offline_screens.h"

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QWidget>

#include "view/home/offline/offline_widgets.h"
#include "view/look/messages.h"

namespace vexo::offline_screens {

namespace {

FilePreviewFactory& previewFactory() {
  static FilePreviewFactory f;
  return f;
}
ExcelViewerFactory& excelFactory() {
  static ExcelViewerFactory f;
  return f;
}
AudioRecorderFactory& recorderFactory() {
  static AudioRecorderFactory f;
  return f;
}

// Uses the navigator of `context`, or the root navigator when `context` is null. When there is no
// navigator, or the factory returned null, the screen is deleted here and no value is returned;
// deleting a null screen does nothing.
QCoro::Task<std::optional<QVariant>> push(QWidget* context, QWidget* screen) {
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (!navigator || !screen) {
    delete screen;
    co_return std::nullopt;
  }
  ui::Route* route = navigator->push(screen);
  // The stored result is used when the route has already finished. Only otherwise does the
  // coroutine wait for the value sent with the finished signal.
  QVariant result = route->result();
  if (!route->isFinished()) result = co_await qCoro(route, &ui::Route::finished);
  co_return result;
}

}  // namespace

void setFilePreviewFactory(FilePreviewFactory factory) { previewFactory() = std::move(factory); }
void setExcelViewerFactory(ExcelViewerFactory factory) { excelFactory() = std::move(factory); }
void setAudioRecorderFactory(AudioRecorderFactory factory) {
  recorderFactory() = std::move(factory);
}

QCoro::Task<std::optional<QVariant>> openFilePreview(QWidget* context, QString path, QString name) {
  if (!previewFactory()) {
    messages::snackBar(context, QStringLiteral("File preview is not available yet"));
    co_return std::nullopt;
  }
  // The factory runs only after the null check above; a screen it builds is either pushed or
  // deleted by push.
  co_return co_await push(context, previewFactory()(path, name));
}

QCoro::Task<std::optional<QVariant>> openExcelViewer(QWidget* context, QString title,
                                                     QString path) {
  if (!excelFactory()) {
    messages::snackBar(context, QStringLiteral("The spreadsheet editor is not available yet"));
    co_return std::nullopt;
  }
  const QStringList columns;
  co_return co_await push(context, excelFactory()(title, path, columns));
}

QCoro::Task<std::optional<QVariant>> openAudioRecorder(QWidget* context, QString targetFolder) {
  if (!recorderFactory()) {
    messages::snackBar(context, QStringLiteral("The voice recorder is not available yet"));
    co_return std::nullopt;
  }
  co_return co_await push(context, recorderFactory()(targetFolder));
}

}  // namespace vexo::offline_screens
