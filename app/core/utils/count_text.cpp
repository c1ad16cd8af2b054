/*
 * Only a count of exactly 1 takes the singular; 0 and -1 take the plural.
 */
#include "utils/count_text.h"

namespace vexo::count_text {

QString of(qint64 count, const QString& singular, const QString& plural) {
  return QString::number(count) + QLatin1Char(' ') + noun(count, singular, plural);
}

QString noun(qint64 count, const QString& singular, const QString& plural) {
  return count == 1 ? singular : plural;
}

}  // namespace vexo::count_text
