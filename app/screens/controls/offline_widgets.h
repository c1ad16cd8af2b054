#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "controls/progress_ring.h"

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace vexo {

class IconView;

namespace offline_ui {

// Shows `content` as a modal dialog over the navigator of `context` and
// gives the result it closed with (an invalid value when dismissed).
QCoro::Task<QVariant> showDialog(QWidget* context, QWidget* content, bool barrierDismissible);
// Closes the dialog that holds `content` with `result`.
void closeDialog(QWidget* content, const QVariant& result = {});

}  // namespace offline_ui

}  // namespace vexo
