#pragma once

#include <functional>

#include "model/storage_folder.h"
#include "view/browser/compact_grid_card.h"

namespace vexo {

// The card of one sub-folder on the record folders page: a folder icon on
// a small tinted tile, the folder's name on one line (cut with an
// ellipsis) and the word "Folder" under it. While the pointer is over the
// card, and on every card in selection mode, an edit button (blue pencil)
// and a delete button (red bin) show at its top right. A click runs
// `onTap`, a long press `onLongPress`.
class CompactFolderGridCard : public CompactGridCard {
  Q_OBJECT
 public:
  // The parts a click can land on.
  static constexpr int kEditPart = 1;
  static constexpr int kDeletePart = 2;

  struct Fields : Actions {
    StorageFolder folder;
  };

  explicit CompactFolderGridCard(QWidget* parent = nullptr);
  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

 protected:
  const Actions& cardActions() const override { return fields_; }
  QString fullName() const override { return fields_.folder.name; }
  QString detailText() const override;
  void paintTile(QPainter& p) override;

 private:
  Fields fields_;
};

}  // namespace vexo
