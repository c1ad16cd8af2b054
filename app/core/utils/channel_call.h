#pragma once

#include <ui_engine/ui_channels.h>

#include <QCborValue>
#include <QCoro/QCoroTask>
#include <QString>

#include "utils/platform_exception.h"

namespace vexo {

// Calls `method` on a plug-in's channel; throws PlatformException on an error reply.
QCoro::Task<QCborValue> callPlatform(const ui::MethodChannel& channel, const QString& method,
                                     const QCborValue& args = {});

}  // namespace vexo
