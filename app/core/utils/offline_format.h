#pragma once

#include <QDateTime>
#include <QString>

// The texts of sizes, ages and dates that the offline pages, the tasks panels
// and the folder dialog show. Where two screens word a text differently, the
// difference is a parameter.
namespace vexo::offline_format {

// A byte count in units of 1024: "512 B", "1.5 KB", then MB and GB with the
// given decimals (fixed-point, rounded to the nearest).
QString formatBytes(qint64 bytes, int megabyteDecimals, int gigabyteDecimals = 2);

// How long ago `modified` was, seen at `now`, in whole units truncated
// toward zero: "Just now" (also for a time in the future), "<m>m ago",
// "<h>h ago", "Yesterday", "<d> days ago", and from 7 days on `modified` in
// `datePattern` ("d/M/yyyy" or "dd/MM/yyyy").
QString ageText(const QDateTime& modified, const QDateTime& now, const QString& datePattern);

}  // namespace vexo::offline_format
