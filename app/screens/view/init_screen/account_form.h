#pragma once

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QPushButton>
#include <QWidget>
#include <optional>

#include "controls/kit_button.h"
#include "controls/look/icons.h"
#include "controls/look/palette.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QScrollArea;

namespace vexo {

class Spinner;

// The pieces the three account forms share: labelled fields with a leading
// icon, the error banner, the busy button, links and the header row. All
// text is Montserrat.
namespace account_ui {

inline const QColor& kInk = palette::slate900;
inline const QColor& kBody = palette::slate500;
inline const QColor& kLabel = palette::slate800;
inline const QColor& kBorder = palette::slate200;
inline const QColor& kFieldFill = palette::slate50;
inline const QColor& kHint = palette::slate400;
inline const QColor& kError = palette::red600;
inline const QColor& kSuccess = palette::green600;

// The message for a failure the user cannot mend.
inline const QString kSomethingWentWrong =
    QStringLiteral("Something went wrong. Please try again.");

// Compact mode of the sign-in panes: narrower than 520 or lower than 760.
bool isCompact(const QSize& size);

// The sizes of a form in its regular or compact mode.
struct Metrics {
  QFont title;
  QFont subtitle;
  QFont label;
  QFont input;
  int fieldHeight;
  int buttonHeight;
  QFont button;
  int gap;  // between fields
  static Metrics regular();
  static Metrics compact();
};

// True while `screen` is a route of its navigator (not yet popped or replaced).
bool isOnStack(const QWidget* screen);

// An error icon and the wrapping text, on a light red surface. Hidden while
// there is no text. Object names "errorBanner" and "errorBannerText".
class ErrorBanner : public QFrame {
  Q_OBJECT
 public:
  explicit ErrorBanner(QWidget* parent = nullptr);
  void setText(const std::optional<QString>& text);
  std::optional<QString> text() const;

 private:
  QLabel* text_;
};

// A tick box with its text; a click anywhere on the row flips it.
class TickBox : public QCheckBox {
  Q_OBJECT
 public:
  TickBox(const QString& text, const QString& name, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A text button in the accent colour, underlined under the pointer.
class LinkButton : public KitButton {
  Q_OBJECT
 public:
  LinkButton(const QString& label, const QString& name, const QFont& font,
             QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

// The logo tile: a rounded square with a folder glyph.
QWidget* makeLogoTile(int size, QWidget* parent);

// The header of the sign-up and reset forms: a back button (object name
// <prefix>Back), the logo tile and "Vexo".
QWidget* makeHeaderRow(const QString& backName, QWidget* parent, QPushButton** back);

// A label in Montserrat.
QLabel* makeText(const QString& text, const QFont& font, const QColor& color,
                 QWidget* parent = nullptr);

// Puts `content` into a vertical scroll view over `pane`, centred both ways
// while it fits, at most `maxWidth` wide.
QScrollArea* centreInScroll(QWidget* content, int maxWidth, const QMargins& margins, QWidget* pane);

// Gives `widget` an opaque white background.
void fillWhite(QWidget* widget);

// The row of a sign-in screen (white, no margins) that holds its form and
// its branding panel.
QHBoxLayout* makeScreenRow(QWidget* screen);

// The column of a form's content: no margins, no spacing.
QVBoxLayout* makeFormColumn(QWidget* content);

// The hidden 20 px gap under the error banner.
QWidget* makeBannerGap(QWidget* parent);

// A centred row: `prompt` in the body colour, then `link`.
QHBoxLayout* makeLinkRow(const QString& prompt, QAbstractButton* link, QWidget* parent);

}  // namespace account_ui
}  // namespace vexo
