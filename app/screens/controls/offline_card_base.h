#pragma once

#include <QRectF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "controls/look/icons.h"

class QPainter;

namespace vexo {

// The pointer handling the offline grid cards share: hover with a hand
// cursor, a click on a part of the card (the card itself or a control drawn
// on it), and a long press. A press and release on the same part clicks it;
// a press held 500 ms is a long press and clicks nothing.
class OfflineCardBase : public QWidget {
  Q_OBJECT
 public:
  // Part 0 is the card itself; cards number their controls from 1.
  static constexpr int kCardPart = 0;
  // The controls of the grid cards, numbered alike.
  static constexpr int kCheckBoxPart = 1;
  static constexpr int kDownloadPart = 2;
  static constexpr int kDeletePart = 3;

  // The parts of a grid card a click can land on.
  enum Part {
    card = kCardPart,
    checkBox = kCheckBoxPart,
    downloadButton = kDownloadPart,
    deleteButton = kDeletePart
  };

  // What every grid card shows of the selection and runs on a click; each
  // card's own fields add what it draws.
  struct CardActions {
    bool isSelected = false;
    bool isSelectionMode = false;
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    std::function<void()> onDownload;
    std::function<void()> onDelete;
  };

  explicit OfflineCardBase(QWidget* parent = nullptr);
  bool isHovered() const { return isHovered_; }
  // Tests: enter or leave with the pointer.
  void setHoveredForTest(bool hovered) { setHovered(hovered); }
  // Tests: a click on `part`, as the pointer would make it.
  void clickPart(int part) { activate(part); }

 protected:
  virtual int hitTest(const QPoint& pos) const = 0;
  virtual void activate(int part) = 0;
  virtual void longPress() = 0;
  // The hover flag changed (the card redraws itself).
  virtual void hoverChanged() { update(); }

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  // The grid part under `pos`: the check box (with a little slack around
  // it), the delete button, the download button or else the card. A control
  // that is not shown is passed as a null rectangle.
  static int hitGridPart(const QPoint& pos, const QRectF& checkBox, const QRectF& deleteButton,
                         const QRectF& downloadButton);
  // Runs the action bound to grid part `part`, when there is one.
  static void runGridPart(int part, const std::function<void()>& onTap,
                          const std::function<void()>& onCheckBox,
                          const std::function<void()>& onDownload,
                          const std::function<void()>& onDelete);
  // The round button `size` wide in `slot` along the top edge (0 the
  // rightmost, 6 apart), `inset` from the top right corner.
  QRectF cornerButtonRect(int slot, int size, int inset) const;
  // A white disc in `rect` holding `icon` in `color`, over a shadow one
  // pixel down of black at `shadowAlpha` (0 to 255).
  static void paintCornerButton(QPainter& p, const QRectF& rect, Icon icon, const QColor& color,
                                int shadowAlpha);

  // An animated value from 0 to 1 that follows `on` over `ms`.
  static QVariantAnimation* makeFade(QObject* parent, int ms, QEasingCurve curve);
  static void fadeTo(QVariantAnimation* fade, qreal current, bool on);

 private:
  void setHovered(bool hovered);
  bool isHovered_ = false;
  int pressedPart_ = -1;
  bool longPressed_ = false;
  QTimer longPressTimer_;
};

}  // namespace vexo
