/*
 * Gathers the Qt headers, the progress ring and the forward declarations for offline widgets, with
 * an empty offline_ui namespace.
 */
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

namespace offline_ui {}  // namespace offline_ui

}  // namespace vexo
