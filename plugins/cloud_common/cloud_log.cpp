/*
 * Defines the kit's log category; debug lines are off unless enabled.
 */
#include "cloud_common/cloud_log.h"

Q_LOGGING_CATEGORY(lcCloud, "vexo.plugin.cloud", QtInfoMsg)
