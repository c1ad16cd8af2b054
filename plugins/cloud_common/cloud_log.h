// Diagnostics of the cloud kit, in the area "vexo.plugin.cloud" (the app's
// message handler masks them and shows the area). Lines carry the request's method, the
// service path without its query, the status and the time taken: never the
// API key, a password, a token or an object's name.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)
