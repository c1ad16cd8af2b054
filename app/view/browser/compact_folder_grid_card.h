#pragma once

#include <functional>

#include "model/storage_folder.h"
#include "view/home/offline/offline_card_base.h"

class QVariantAnimation;

namespace vexo {

// The card of one sub-folder on the record folders page: a folder icon on
// a small tinted tile, the folder's name on one line (cut with an
// ellipsis) and the word "Folder" under it. A selected card has a black
// border 2 wide on a pale indigo ground, any other a light grey border 1
// wide on white; the change animates over 150 ms. While the pointer is
// over the card, and on every card in selection mode, an edit button
// (blue pencil) and a delete button (red bin) show at its top right. A
// click runs `onTap`, a long press `onLongPress`.
class CompactFolderGridCard : public OfflineCardBase {
  Q_OBJECT
 public:
  // The parts a click can land on.
  static constexpr int kEditPart = 1;
  static constexpr int kDeletePart = 2;

  struct Fields {
    StorageFolder folder;
    bool isSelected = false;
    bool isSelectionMode = false;
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    std::function<void()> onEdit;
    std::function<void()> onDelete;
  };

  explicit CompactFolderGridCard(QWidget* parent = nullptr);
  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }
  // Whether the edit and delete buttons show now.
  bool showsButtons() const;
  // The name as drawn (maybe cut).
  QString shownName() const;

 protected:
  int hitTest(const QPoint& pos) const override;
  void activate(int part) override;
  void longPress() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF buttonRect(int slot) const;  // 0: the rightmost

  Fields fields_;
  QVariantAnimation* frameFade_;  // 0: plain, 1: selected
  qreal frame_ = 0.0;
};

}  // namespace vexo
