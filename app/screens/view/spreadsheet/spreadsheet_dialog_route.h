#pragma once

#include <ui_engine/ui_app.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

namespace vexo::spreadsheet_dialogs {

// Shows `content` as a modal dialog over the navigator of `context` (a click
// outside closes it with no answer) and gives the answer it closed with.
inline QCoro::Task<QVariant> ask(QWidget* context, QWidget* content) {
  ui::Navigator* navigator = context ? ui::Navigator::of(context) : ui::Navigator::root();
  if (!navigator) {
    delete content;
    co_return QVariant();
  }
  ui::Route* route = navigator->showDialog(content, true);
  if (route->isFinished()) co_return route->result();
  co_return co_await qCoro(route, &ui::Route::finished);
}

// Closes the dialog that holds `content` with `answer`.
inline void answer(QWidget* content, const QVariant& answer = {}) {
  if (ui::Navigator* navigator = ui::Navigator::of(content)) navigator->popRoute(content, answer);
}

}  // namespace vexo::spreadsheet_dialogs
