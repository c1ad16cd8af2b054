#pragma once

#include <QWidget>

#include "controls/look/icons.h"
#include "view/browser/browser_look.h"

class QLabel;

namespace vexo {

class DialogButton;

// The browser pages' own delete confirmation, asked before the drive's: a
// round pale-red badge with a red delete icon, a title, a line that names
// what goes, then "Cancel" and "Delete" side by side in a white rounded
// panel. Asked with ask() over a black barrier at 54 %: "Delete" closes it
// with true, "Cancel" with false, and a click on the barrier (or Escape)
// with no value; callers go on only on true.
//  - Folders page (420 wide): "Delete Folder?" and "Are you sure you want to
//    delete "<name>"? This action cannot be undone.", the quoted name in
//    bold and exactly as given.
//  - Files page (400 wide): the caller's title and icon, and "This will
//    permanently delete <subject>. This action cannot be undone.".
class ModernDeleteDialog : public QWidget {
  Q_OBJECT
 public:
  // The folders page's dialog for the folder `itemName`.
  static ModernDeleteDialog* forFolder(const QString& itemName);
  // The files page's dialog.
  static ModernDeleteDialog* forFiles(const QString& title, const QString& subject, Icon icon);

  BrowserLook look() const { return look_; }
  QString titleText() const;
  // The message as the user reads it (plain text).
  QString messageText() const;
  DialogButton* cancelButton() const { return cancel_; }
  DialogButton* deleteButton() const { return delete_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ModernDeleteDialog(BrowserLook look, const QString& title, const QString& messageHtml, Icon icon);
  void close(bool confirmed);

  BrowserLook look_;
  int width_;
  QLabel* title_;
  QLabel* message_;
  DialogButton* cancel_;
  DialogButton* delete_;
};

}  // namespace vexo
