/*
 * Formats byte counts and ages as short texts. Each picks the largest unit the value reaches, and
 * ages fall back to a formatted date after a week.
 */
#include "utils/offline_format.h"

namespace vexo::offline_format {

QString formatBytes(qint64 bytes, int megabyteDecimals, int gigabyteDecimals) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  // 1536 bytes gives "1.5 KB". Kilobytes always show one decimal, whatever decimals the caller
  // passes.
  if (bytes < 1048576)
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
  if (bytes < 1073741824)
    return QString::number(double(bytes) / 1048576.0, 'f', megabyteDecimals) +
           QStringLiteral(" MB");
  return QString::number(double(bytes) / 1073741824.0, 'f', gigabyteDecimals) +
         QStringLiteral(" GB");
}

QString ageText(const QDateTime& modified, const QDateTime& now, const QString& datePattern) {
  const qint64 seconds = modified.secsTo(now);
  if (seconds < 60) return QStringLiteral("Just now");
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return QString::number(minutes) + QStringLiteral("m ago");
  const qint64 hours = minutes / 60;
  if (hours < 24) return QString::number(hours) + QStringLiteral("h ago");
  const qint64 days = hours / 24;
  // Days come from truncated hours, so 47 hours is 1 day and reads "Yesterday" even when the
  // calendar date is two days back.
  if (days == 1) return QStringLiteral("Yesterday");
  if (days < 7) return QString::number(days) + QStringLiteral(" days ago");
  return modified.toString(datePattern);
}

}  // namespace vexo::offline_format
