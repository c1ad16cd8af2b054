#pragma once

#include <QColor>
#include <QList>
#include <functional>

#include "controls/look/icons.h"
#include "controls/offline_card_base.h"

class QPainter;
class QVariantAnimation;

namespace vexo {

// What the file and folder cards of the browser pages share: the frame (a
// selected card has a black border 2 wide on a pale indigo ground, any
// other a light grey border 1 wide on white; the change animates over
// 150 ms when the card still shows the same item), the round buttons at
// the top right that show while the pointer is over the card and on every
// card in selection mode, the name on one line (cut with an ellipsis) and
// a grey line under it. Each card draws its own tile at the top left.
class CompactGridCard : public OfflineCardBase {
  Q_OBJECT
 public:
  // What every such card shows of the selection and runs: a click on the
  // card runs `onTap`, a long press `onLongPress`, its edit and delete
  // buttons `onEdit` and `onDelete`. Each card's fields add what it shows.
  struct Actions {
    bool isSelected = false;
    bool isSelectionMode = false;
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    std::function<void()> onEdit;
    std::function<void()> onDelete;
  };

  // Whether the corner buttons show now.
  bool showsButtons() const;
  // The name as drawn (maybe cut).
  QString shownName() const;

 protected:
  // A button of the top right corner: the part a click on it lands on, its
  // icon and colour.
  struct CornerButton {
    int part;
    Icon icon;
    QColor color;
  };

  // `buttons` from the rightmost; the edit and delete buttons are the parts
  // `editPart` and `deletePart`. The name's line stands `nameFromBottom`
  // above the card's bottom edge, the grey line 22 under it.
  CompactGridCard(QList<CornerButton> buttons, int editPart, int deletePart, qreal nameFromBottom,
                  QWidget* parent);

  // Shows the frame of `isSelected`: animated when the card kept its item,
  // at once when the grid bound it to another.
  void showSelection(bool sameItem, bool isSelected);

  int hitTest(const QPoint& pos) const override;
  void activate(int part) override;
  void longPress() override;
  void paintEvent(QPaintEvent* event) override;

  // What the card shows and runs.
  virtual const Actions& cardActions() const = 0;
  virtual QString fullName() const = 0;
  virtual QString detailText() const = 0;
  // The action of a part other than the card, the edit and delete buttons.
  virtual std::function<void()> otherAction(int part) const;
  virtual void paintTile(QPainter& p) = 0;

 private:
  QRectF buttonRect(int slot) const;  // 0: the rightmost

  QList<CornerButton> buttons_;
  int editPart_;
  int deletePart_;
  qreal nameFromBottom_;
  QVariantAnimation* frameFade_;  // 0: plain, 1: selected
  qreal frame_ = 0.0;
};

}  // namespace vexo
