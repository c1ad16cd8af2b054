#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QWidget>

#include "controls/look/icons.h"

class QLabel;

// Small pieces shared by the main view's dialogs and pages.
namespace vexo::home_widgets {

// The white, rounded body of a modal dialog, `width` wide; its layout sets
// the height.
class DialogPanel : public QWidget {
  Q_OBJECT
 public:
  DialogPanel(int width, qreal radius = 20, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int width_;
  qreal radius_;
};

// A plain text button ("Cancel").
QPushButton* textButton(const QString& label, QWidget* parent);
// A filled button in `fill` with white text.
QPushButton* filledButton(const QString& label, const QColor& fill, QWidget* parent,
                          int height = 44);
// A label in Satoshi.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// Stands where a screen or form of a later step will be: its name centred,
// with a back arrow that pops it when it was pushed as a screen.
QWidget* pendingScreen(const QString& name, bool withBack);

}  // namespace vexo::home_widgets
