/*
 * Small factories shared by the task panel's widgets: plain-text labels in a given font and
 * colour, and flat icon buttons.
 */
#include "view/home/tasks/tasks_panel_parts.h"

#include <QLabel>
#include <QToolButton>

#include "controls/look/palette.h"

namespace vexo::tasks_panel_parts {

QLabel* text(const QString& value, const QFont& f, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  // Plain text, so a task name or error that holds markup characters is shown literally.
  label->setTextFormat(Qt::PlainText);
  label->setFont(f);
  label->setStyleSheet(
      palette::sheet(QStringLiteral("color: @1; background: transparent;"), {color}));
  return label;
}

QToolButton* glyphButton(Icon icon, const QColor& color, int size, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(icons::icon(icon, color, size));
  button->setIconSize(QSize(size, size));
  button->setCursor(Qt::PointingHandCursor);
  // Auto-raise and the stylesheet keep the button flat, with a faint fill only under the pointer.
  button->setAutoRaise(true);
  button->setStyleSheet(palette::sheet(
      QStringLiteral("QToolButton { border: none; padding: 4px; border-radius: 6px; }"
                     "QToolButton:hover { background: @white/0.08; }")));
  return button;
}

}  // namespace vexo::tasks_panel_parts
