// The system's file dialogs: open one or several files, choose a save
// location, choose a directory.
//
// Channel "vexo/file_dialogs" (every argument optional):
//   openFiles {multiple, acceptedTypeGroups, initialDirectory, confirmButtonText, title}
//       -> [paths], empty when cancelled
//   getSavePath {suggestedName, acceptedTypeGroups, initialDirectory, confirmButtonText, title}
//       -> path, or null when cancelled
//   getDirectoryPath {initialDirectory, confirmButtonText, title}
//       -> path, or null when cancelled
// With no initialDirectory a dialog starts in the user's home.
// A type group is {label, extensions: [..]}; a group without extensions
// admits every file. The dialog is modal over the engine's window and the
// answer comes when the user closes it; the message loop keeps running
// meanwhile. A dialog that cannot be shown answers "file_dialogs_error".
#include <vexo_plugins/registrants.h>

#include <QApplication>
#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "plugin_channel.h"

namespace {

using vexo::plugin::MethodResult;

UiPluginRegistrarRef g_registrar = nullptr;

// "png", ".png" and "*.png" all mean the pattern "*.png".
QString patternOf(QString extension) {
  extension = extension.trimmed();
  if (extension.startsWith(QLatin1String("*."))) extension.remove(0, 2);
  if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
  return extension.isEmpty() || extension == QLatin1String("*") ? QStringLiteral("*")
                                                                : QStringLiteral("*.") + extension;
}

// One name filter a type group, e.g. "Images (*.png *.jpg)"; "Files (*)" for
// a group that admits any file.
QStringList nameFilters(const QCborValue& groups) {
  QStringList filters;
  for (const QCborValue& group : groups.toArray()) {
    const QCborMap map = group.toMap();
    QStringList patterns;
    for (const QCborValue& extension : map.value(QStringLiteral("extensions")).toArray()) {
      const QString pattern = patternOf(extension.toString());
      if (!patterns.contains(pattern)) patterns.append(pattern);
    }
    if (patterns.isEmpty() || patterns.contains(QLatin1String("*")))
      patterns = QStringList{QStringLiteral("*")};
    QString label = map.value(QStringLiteral("label")).toString().trimmed();
    if (label.isEmpty()) label = patterns.join(QLatin1Char(' '));
    filters.append(label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')'));
  }
  return filters;
}

// The extension that a save dialog adds to a typed name without one: the
// first of the chosen filter's, none for "any file".
QString suffixOf(const QString& filter) {
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
  if (open < 0 || close < open) return QString();
  const QStringList patterns =
      filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (patterns.isEmpty() || !patterns.first().startsWith(QLatin1String("*."))) return QString();
  return patterns.first().mid(2);
}

QWidget* parentWindow() {
  UiViewRef view = g_registrar ? UiPluginRegistrarGetView(g_registrar) : nullptr;
  auto* widget = view ? static_cast<QWidget*>(UiViewGetNativeWindow(view)) : nullptr;
  return widget ? widget->window() : nullptr;
}

// Builds the dialog with the arguments that every method shares.
QFileDialog* makeDialog(const QCborMap& args) {
  auto* dialog = new QFileDialog(parentWindow());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const QString title = args.value(QStringLiteral("title")).toString();
  if (!title.isEmpty()) dialog->setWindowTitle(title);
  // Without a folder named, the user's home: never the program's working
  // folder (on Windows the folder it is installed in).
  const QString directory = args.value(QStringLiteral("initialDirectory")).toString();
  dialog->setDirectory(directory.isEmpty() ? QDir::homePath() : directory);
  const QString confirm = args.value(QStringLiteral("confirmButtonText")).toString();
  if (!confirm.isEmpty()) dialog->setLabelText(QFileDialog::Accept, confirm);
  const QStringList filters = nameFilters(args.value(QStringLiteral("acceptedTypeGroups")));
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  return dialog;
}

// Shows `dialog` and answers `result` through `answer` once it closes. A
// dialog that goes away unanswered (its window was closed under it) counts as
// cancelled.
void show(QFileDialog* dialog, std::shared_ptr<MethodResult> result,
          QCborValue (*answer)(QFileDialog*, bool accepted)) {
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, result, answer](int code) {
    result->success(answer(dialog, code == QDialog::Accepted));
  });
  QObject::connect(dialog, &QObject::destroyed, [result, answer] {
    if (!result->answered()) result->success(answer(nullptr, false));
  });
  dialog->open();
}

// `dialog` is only read when `accepted`.
QCborValue pathsAnswer(QFileDialog* dialog, bool accepted) {
  QCborArray paths;
  if (accepted)
    for (const QString& path : dialog->selectedFiles()) paths.append(path);
  return paths;
}

QCborValue pathAnswer(QFileDialog* dialog, bool accepted) {
  const QStringList chosen = accepted ? dialog->selectedFiles() : QStringList();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return QCborValue(QCborValue::Null);
  return chosen.first();
}

void openFiles(const QCborMap& args, std::shared_ptr<MethodResult> result) {
  QFileDialog* dialog = makeDialog(args);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(args.value(QStringLiteral("multiple")).toBool() ? QFileDialog::ExistingFiles
                                                                      : QFileDialog::ExistingFile);
  show(dialog, std::move(result), &pathsAnswer);
}

void getSavePath(const QCborMap& args, std::shared_ptr<MethodResult> result) {
  QFileDialog* dialog = makeDialog(args);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // The suggestion is a file name only: whatever folders it names (a name
  // that came from elsewhere, "../x") cannot steer the dialog away from the
  // folder on show.
  QString suggested = args.value(QStringLiteral("suggestedName")).toString();
  suggested = suggested.mid(suggested.lastIndexOf(QLatin1Char('/')) + 1);
  suggested = suggested.mid(suggested.lastIndexOf(QLatin1Char('\\')) + 1);
  if (suggested == QLatin1String("..") || suggested == QLatin1String(".")) suggested.clear();
  if (!suggested.isEmpty()) dialog->selectFile(suggested);
  const QStringList filters = dialog->nameFilters();
  if (!filters.isEmpty()) {
    dialog->setDefaultSuffix(suffixOf(dialog->selectedNameFilter()));
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
      dialog->setDefaultSuffix(suffixOf(filter));
    });
  }
  show(dialog, std::move(result), &pathAnswer);
}

void getDirectoryPath(const QCborMap& args, std::shared_ptr<MethodResult> result) {
  QCborMap directoryArgs = args;
  directoryArgs.remove(QStringLiteral("acceptedTypeGroups"));
  QFileDialog* dialog = makeDialog(directoryArgs);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  show(dialog, std::move(result), &pathAnswer);
}

void handle(const QString& method, const QCborValue& args, std::shared_ptr<MethodResult> result) {
  using Opener = void (*)(const QCborMap&, std::shared_ptr<MethodResult>);
  Opener opener = nullptr;
  if (method == QLatin1String("openFiles"))
    opener = &openFiles;
  else if (method == QLatin1String("getSavePath"))
    opener = &getSavePath;
  else if (method == QLatin1String("getDirectoryPath"))
    opener = &getDirectoryPath;
  if (!opener) {
    result->notImplemented();
    return;
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    result->error(QStringLiteral("file_dialogs_error"),
                  QStringLiteral("File dialogs need a widget application"));
    return;
  }
  opener(args.toMap(), std::move(result));
}

}  // namespace

void FileDialogsPluginRegisterWithRegistrar(UiPluginRegistrarRef registrar) {
  g_registrar = registrar;
  vexo::plugin::setMethodHandler(registrar, "vexo/file_dialogs", &handle);
}
