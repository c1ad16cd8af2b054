/*
 * Builds the browser's delete confirmations. Both public builders pass their texts and icon to one
 * helper, which sets the badge look, the page's width and the page's own dialog buttons, and names
 * the dialog.
 */
#include "view/browser/browser_delete_question.h"

#include "controls/app_confirm_dialog.h"
#include "view/browser/dialog_button.h"

namespace vexo::browser_delete {
namespace {

AppConfirmDialog* make(BrowserLook look, ConfirmTexts texts, Icon icon) {
  ConfirmStyle style;
  style.look = ConfirmLook::badge;
  style.width = look == BrowserLook::folders ? 420 : 400;
  // Every dialog button is a DialogButton in the page's look. The same confirms value goes to both
  // of its flags.
  style.makeButton = [look](const QString& label, bool confirms,
                            QWidget* parent) -> QAbstractButton* {
    return new DialogButton(look, label, {}, confirms, confirms, parent);
  };
  auto* dialog = new AppConfirmDialog(std::move(texts), icon, {}, std::move(style));
  dialog->setObjectName(QStringLiteral("browserDeleteDialog"));
  return dialog;
}

}  // namespace

AppConfirmDialog* forFolder(const QString& itemName) {
  // The quoted name is passed as a separate text next to the line, and the line's %1 is left
  // unfilled here.
  return make(BrowserLook::folders,
              {QStringLiteral("Delete Folder?"),
               QStringLiteral("Are you sure you want to delete %1? This action cannot be undone."),
               QLatin1Char('"') + itemName + QLatin1Char('"')},
              Icon::deleteOutline);
}

AppConfirmDialog* forFiles(const QString& title, const QString& subject, Icon icon) {
  // Here the subject is filled in directly: "3 files" gives "This will permanently delete 3 files.
  // This action cannot be undone."
  return make(
      BrowserLook::files,
      {title, QStringLiteral("This will permanently delete %1. This action cannot be undone.")
                  .arg(subject)},
      icon);
}

}  // namespace vexo::browser_delete
