#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

#include "controls/look/icons.h"

class QVariantAnimation;

namespace vexo {

class Spinner;

// The colours a button is drawn with in one state.
struct ButtonColors {
  QColor fill{};    // the ground; transparent or invalid: none
  QColor border{};  // a 1-pixel outline; invalid: none
  QColor ink{};     // the icon and the label
};

// How a button looks: a row of the screens' table of buttons. A state without
// colours of its own is drawn in the plain colours.
struct ButtonLook {
  // Where the icon and the label stand.
  enum class Placement {
    centred,       // the row centred, on fractional pixels
    centredWhole,  // the row centred on whole pixels, never nearer the edge than `padLeft`
    leading,       // the row from `padLeft`
  };

  ButtonColors plain{};
  std::optional<ButtonColors> hot{};       // the pointer over it
  std::optional<ButtonColors> down{};      // held down (without one, held down is hot)
  std::optional<ButtonColors> disabled{};  // disabled or busy
  qreal disabledOpacity = 1.0;             // the whole button fades to this while disabled
  int hoverFadeMs = 0;                     // the hot colours fade in and out over this time
  qreal radius = 8;
  // The ground stands half a pixel in, so that an outline stays sharp.
  bool inset = false;
  QColor focusRing{};         // drawn 2 pixels wide while it has the focus; invalid: none
  QFont font{};               // a named text style
  bool underlineHot = false;  // the label underlined under the pointer
  int iconSize = 0;           // the icon's side
  int gap = 8;                // between the icon and the label
  Placement placement = Placement::centred;
  int padLeft = 0;
  int padRight = 0;
  int width = 0;                                     // >0: a fixed width
  int height = 0;                                    // >0: a fixed height
  std::optional<QSizePolicy::Policy> widthPolicy{};  // with a fixed height
  bool elide = false;                                // the label is cut to the room it has
  int spinnerSize = 20;
  qreal spinnerStroke = 2.2;
  Qt::FocusPolicy focus = Qt::StrongFocus;
};

// The one button of the kit. It paints its look's colours for the state it
// is in (plain, hot, held down, disabled), a rounded ground, an optional icon
// and its label; while busy it is inert and shows a spinner in place of its
// contents. It shows the pointing hand whenever a click would do something.
// A tap runs the tap action as well as emitting clicked().
class KitButton : public QAbstractButton {
  Q_OBJECT
 public:
  KitButton(const ButtonLook& look, const QString& label, std::optional<Icon> icon = {},
            std::function<void()> onTap = nullptr, QWidget* parent = nullptr);

  const ButtonLook& look() const { return look_; }
  void setLook(const ButtonLook& look);

  std::optional<Icon> glyph() const { return icon_; }
  void setGlyph(Icon icon);
  QString label() const { return text(); }
  // The width follows the label, for labels that change ("Select All").
  void setLabel(const QString& label);

  // While busy the button is disabled and shows a spinner named
  // <objectName>Spinner in its ink.
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }

  // Whether a click now reaches the tap action.
  bool takesClicks() const { return isEnabled() && !busy_; }
  // The opacity the whole button is drawn with now.
  qreal drawnOpacity() const { return isEnabled() ? 1.0 : look_.disabledOpacity; }
  // The colours it is drawn with now.
  ButtonColors drawnColors() const;

  bool isHovered() const { return isHovered_; }
  // Tests: the pointer entering or leaving, as the hover fade sees it.
  void setHoveredForTest(bool hovered) { setHovered(hovered); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // 0 plain, 1 hot, in between while the change fades.
  qreal hoverValue() const;
  // Called as the hover value moves, before the button redraws.
  virtual void hoverMoved() {}
  // Draws the button shrunk or grown about its centre.
  void setDrawnScale(qreal scale);
  qreal scale() const { return scale_; }

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeSpinner();
  // The font, focus and size the look asks for.
  void applySize();
  void setHovered(bool hovered);
  void showCursor();
  int contentWidth(const QString& label) const;

  ButtonLook look_;
  std::optional<Icon> icon_;
  bool busy_ = false;
  bool isHovered_ = false;
  qreal hover_ = 0.0;
  qreal scale_ = 1.0;
  QVariantAnimation* hoverFade_ = nullptr;
  Spinner* spinner_ = nullptr;
};

}  // namespace vexo
