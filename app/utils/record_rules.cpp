/*
 * Gives simple answers for the record rules: only dateText, sameFolder, avatarFallback and
 * uriComponent use their input, and each other function returns a fixed value whatever it is
 * given.
 */
#include "utils/record_rules.h"

// Stub: the rules land with the records-entry core.
namespace vexo::record_rules {

QString dateText(const QDate& date) {
  // Day and month are not zero-padded: day 5 of month 3 gives 5/3/ followed by the year.
  return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}
std::optional<QDate> parseDateText(const QString&, QString*) { return std::nullopt; }
std::optional<QString> nameRefusal(const QString&) { return std::nullopt; }
// Case-folded, so names that differ only in letter case count as the same folder.
bool sameFolder(const QString& a, const QString& b) { return a.toCaseFolded() == b.toCaseFolded(); }
QString avatarOrigin() { return {}; }
QString avatarFallback(const QString& name, bool) { return QStringLiteral("/api/?name=") + name; }
bool isAvatarServiceUrl(const QString&) { return false; }
QString uriComponent(const QString& text) { return text; }
std::optional<qint64> wholeNumber(const QString&) { return std::nullopt; }
json::Array categoryDataFromInputs(const QStringList&) { return {}; }
// Gives one empty input rather than an empty list.
QStringList inputsFromCategoryData(const json::Value&) { return {QString()}; }

}  // namespace vexo::record_rules
