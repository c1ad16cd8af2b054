#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

#include "controls/kit_button.h"
#include "controls/look/icons.h"

class QLabel;

// The settings page's own small controls. None holds state of its own.
namespace vexo::settings {

// A label and value row (`_Field`): the label in a column 88 pixels wide in
// small grey letters, the value beside it.
class Field : public QWidget {
  Q_OBJECT
 public:
  Field(const QString& label, const QString& value, QWidget* parent = nullptr);
  void setValue(const QString& value);
  QString labelText() const;
  QString valueText() const;

 private:
  QLabel* label_;
  QLabel* value_;
};

// A 1-pixel light line with 10 pixels of space above and below (`_Divider`).
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A text in a colour on a 10 % tint of it, fully rounded (`_Pill`).
class Pill : public QWidget {
  Q_OBJECT
 public:
  Pill(const QString& text, const QColor& color, QWidget* parent = nullptr);
  void set(const QString& text, const QColor& color);
  QString text() const { return text_; }
  QColor color() const { return color_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
};

// A button of the storage card (`_SmallButton`): primary, a dark fill with
// a white sign and label; otherwise white with a light outline and a dark
// sign and label. The label is cut to one line.
class SmallButton : public KitButton {
  Q_OBJECT
 public:
  SmallButton(const QString& label, Icon icon, bool primary, QWidget* parent = nullptr);
  bool isPrimary() const { return primary_; }

 private:
  bool primary_;
};

// The header's logout button (`_GhostButton`): white with a red outline, a
// logout sign and "Logout".
class GhostButton : public KitButton {
  Q_OBJECT
 public:
  explicit GhostButton(QWidget* parent = nullptr);
};

// A tile of the quick links (`_QuickLink`): a light tile with a light
// outline, the sign and the label.
class QuickLink : public KitButton {
  Q_OBJECT
 public:
  QuickLink(Icon icon, const QString& label, QWidget* parent = nullptr);
  Icon icon() const { return *glyph(); }
};

// The storage bar: 6 pixels high, filled to a share in one colour.
class StorageMeter : public QWidget {
  Q_OBJECT
 public:
  explicit StorageMeter(QWidget* parent = nullptr);
  void set(double share, const QColor& fill);
  double share() const { return share_; }
  // The filled width in pixels at the present width.
  int filledWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double share_ = 0;
  QColor fill_;
};

}  // namespace vexo::settings
