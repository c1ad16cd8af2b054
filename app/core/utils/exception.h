#pragma once

#include <QString>
#include <exception>

#include "model/exception.h"

namespace vexo {

// The text of any failure as the log and the toasts show it.
QString describeFailure(const std::exception& failure);

}  // namespace vexo
