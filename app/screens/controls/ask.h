#pragma once

#include <QCoro/QCoroTask>
#include <QVariant>

class QWidget;

namespace vexo {

// Shows `dialog` as a modal dialog over the navigator that holds `owner` (the
// app's root navigator without one) and gives the answer it was closed with:
// none when it was dismissed, when its owner went (the dialog is closed then)
// or when the navigator went. A click beside a `dismissible` dialog, or
// Escape, closes it without an answer. With no navigator at all the dialog is
// deleted and there is no answer.
QCoro::Task<QVariant> ask(QWidget* owner, QWidget* dialog, bool dismissible = true);

// Closes the dialog that holds `content` with `answer`.
void answer(QWidget* content, const QVariant& answer = {});

}  // namespace vexo
