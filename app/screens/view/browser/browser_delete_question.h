#pragma once

#include <QString>

#include "controls/look/icons.h"

namespace vexo {

class AppConfirmDialog;

// The browser pages' own delete question, asked before the drive's: a round
// pale-red badge with a red delete icon, a title, a line that names what
// goes, then "Cancel" and "Delete" side by side in the page's own buttons.
// Asked with ask() over a black barrier at 54 %: "Delete" answers true,
// "Cancel" false, and a click on the barrier (or Escape) gives no value;
// callers go on only on true.
namespace browser_delete {

// The folders page's (420 wide): "Delete Folder?" and "Are you sure you want
// to delete "<name>"? This action cannot be undone.", the quoted name in bold
// and exactly as given.
AppConfirmDialog* forFolder(const QString& itemName);

// The files page's (400 wide): `title` and `icon`, and "This will
// permanently delete <subject>. This action cannot be undone.".
AppConfirmDialog* forFiles(const QString& title, const QString& subject, Icon icon);

}  // namespace browser_delete
}  // namespace vexo
