// What the sync centre's tests share: reading what the screen shows.
#pragma once

#include <ui_engine/ui_app.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace vexo::test {

inline void clickOn(QWidget* widget) {
  QVERIFY(widget);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The visible child of `root` named `name` (null when none is shown).
template <class T = QWidget>
T* shown(const QWidget* root, const QString& name) {
  for (T* child : root->findChildren<T*>(name))
    if (child->isVisibleTo(root->window()) && child->isVisible()) return child;
  return nullptr;
}

// The dialog or screen on top of `navigator`, when it is a T.
template <class T>
T* topOf(ui::Navigator& navigator) {
  return qobject_cast<T*>(navigator.top());
}

inline QString labelText(const QWidget* root, const QString& name) {
  const QLabel* label = shown<QLabel>(root, name);
  return label ? label->text() : QString();
}

// The snack bar shown over `navigator`: its text and kind ("success",
// "failure", or "" for a plain dark one); empty text when none.
struct Snack {
  QString text;
  QString kind;
};
inline Snack snackOn(const QWidget* navigator) {
  for (QWidget* bar : navigator->findChildren<QWidget*>(QStringLiteral("SnackBar"))) {
    if (!bar->isVisible()) continue;
    const QLabel* text = bar->findChild<QLabel*>(QStringLiteral("snackText"));
    return {text ? text->text() : QString(), bar->property("snackKind").toString()};
  }
  return {};
}

}  // namespace vexo::test
