/*
 * Holds the checks and conversions of record data: day/month/year texts, folder, column and entry
 * names checked against Windows naming rules, avatar addresses and initials, strict whole-number
 * parsing, and a spreadsheet column's choice list as JSON. Date parsing reads each part with
 * wholeNumber. The name checks first clean the name the way its folder is named. The avatar
 * helpers read the service origin from the app settings on each call.
 */
#include "utils/record_rules.h"

#include <QRegularExpression>
#include <QUrl>
#include <limits>

#include "utils/app_settings.h"

namespace vexo::record_rules {
namespace {

// The record's name as its folder is named (the drive's own rule: trimmed,
// every "/" and "\" replaced by "_").
QString folderName(const QString& name) {
  QString cleaned = name.trimmed();
  cleaned.replace(QLatin1Char('/'), QLatin1Char('_'));
  cleaned.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return cleaned;
}

bool isDeviceName(const QString& base) {
  static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                    QStringLiteral("AUX"), QStringLiteral("NUL")};
  // Case is ignored, so "con" counts. COM and LPT count only with a single digit from 1 to 9, so
  // "COM0" and "COM10" pass.
  const QString upper = base.toUpper();
  if (fixed.contains(upper)) return true;
  if (upper.size() == 4 &&
      (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT")))) {
    const QChar digit = upper.at(3);
    return digit >= QLatin1Char('1') && digit <= QLatin1Char('9');
  }
  return false;
}

// Port of a URL, with the scheme's own port when none is written.
int portOf(const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

}  // namespace

// ---- Date text -----------------------------------------------------------------

QString dateText(const QDate& date) {
  // Day and month are not zero-padded: day 5 of month 3 gives "5/3/" and the year, which
  // parseDateText reads back.
  return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

std::optional<QDate> parseDateText(const QString& text, QString* error) {
  const QStringList parts = text.split(QLatin1Char('/'));
  // A wrong number of parts returns none without setting error; only a part that is not a whole
  // number fills it.
  if (parts.size() != 3) return std::nullopt;
  qint64 numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::optional<qint64> number = wholeNumber(parts.at(i));
    if (!number) {
      if (error) *error = QStringLiteral("Invalid number: \"%1\"").arg(parts.at(i));
      return std::nullopt;
    }
    numbers[i] = *number;
  }
  const qint64 day = numbers[0];
  const qint64 month = numbers[1];
  const qint64 year = numbers[2];
  // The range check comes before the int casts, so huge numbers cannot be truncated into range.
  // Day 31 of month 2 passes it and is then refused by isValid.
  if (year < -9999 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  const QDate date{int(year), int(month), int(day)};
  if (!date.isValid()) return std::nullopt;
  return date;
}

// ---- Record folder names ---------------------------------------------------------

std::optional<QString> nameRefusal(const QString& name) {
  const QString cleaned = folderName(name);
  // The name is judged after trimming and slash replacement, so "  " is blank and "a/b" is judged
  // as "a_b".
  if (cleaned.isEmpty()) return QStringLiteral("A name cannot be blank.");
  if (cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
    return QStringLiteral("A name cannot be \".\" or \"..\".");
  for (const QChar c : cleaned) {
    // Every character is tested, including those outside ASCII; Other_Control covers tabs and line
    // breaks.
    if (c.category() == QChar::Other_Control || QStringLiteral(":*?\"<>|").contains(c))
      return QStringLiteral("A name cannot contain : * ? \" < > | or control characters.");
  }
  if (cleaned.endsWith(QLatin1Char('.')) || cleaned.back().isSpace())
    return QStringLiteral("A name cannot end with a dot or a space.");
  // Windows takes "CON", "con.txt" and "CON .txt" alike for the device.
  QString base = cleaned.section(QLatin1Char('.'), 0, 0);
  while (!base.isEmpty() && base.back().isSpace()) base.chop(1);
  // The message shows the base in upper case, so "con.txt" is reported as "CON".
  if (isDeviceName(base))
    return QStringLiteral("\"%1\" is reserved by Windows and cannot be used as a name.")
        .arg(base.toUpper());
  return std::nullopt;
}

std::optional<QString> columnNameRefusal(const QString& name) {
  // The pipe is refused before anything else, and a blank column name is accepted, unlike a record
  // name.
  if (name.contains(QLatin1Char('|'))) return QString::fromUtf8(kColumnPipeRefused);
  if (name.trimmed().isEmpty()) return std::nullopt;
  return nameRefusal(name);
}

std::optional<QString> entryNameRefusal(const QString& name) {
  // Slashes are refused here rather than turned into "_" as nameRefusal's cleaning would do.
  if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
    return QStringLiteral("A name cannot contain / or \\.");
  return nameRefusal(name);
}

bool sameFolder(const QString& a, const QString& b) { return a.toCaseFolded() == b.toCaseFolded(); }

// ---- Avatar ------------------------------------------------------------------------

QString avatarOrigin() {
  // Trailing slashes are removed so that appending "/api/" never doubles a slash; a blank setting
  // gives an empty origin.
  QString origin =
      AppSettings::instance().value(QString::fromLatin1(settings_keys::kAvatarOrigin)).trimmed();
  while (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
  return origin;
}

QString avatarFallback(const QString& name, bool encoded) {
  // With encoded false the name goes in as typed, blanks included, which the prefix test in
  // isAvatarServiceUrl still recognises.
  return avatarOrigin() + QStringLiteral("/api/?name=") + (encoded ? uriComponent(name) : name);
}

bool isAvatarServiceUrl(const QString& url) {
  const QString origin = avatarOrigin();
  if (origin.isEmpty()) return false;
  // The fallback holds the name as typed (blanks and all), which no strict
  // reading accepts: the text itself beginning with the service's address
  // is enough, since the origin ends where the path begins.
  if (url.startsWith(origin + QStringLiteral("/api/"), Qt::CaseInsensitive)) return true;
  const QUrl service(origin);
  const QUrl address(url, QUrl::TolerantMode);
  if (!service.isValid() || !address.isValid() || service.host().isEmpty()) return false;
  // An address carrying user info is refused even when its host matches.
  if (!address.userInfo().isEmpty()) return false;
  if (address.scheme().compare(service.scheme(), Qt::CaseInsensitive) != 0 ||
      address.host().compare(service.host(), Qt::CaseInsensitive) != 0 ||
      portOf(address) != portOf(service))
    return false;
  const QString servicePath =
      service.path().endsWith(QLatin1Char('/')) ? service.path().chopped(1) : service.path();
  // Unlike the prefix test above, this comparison is case-sensitive. A service path "/x/" becomes
  // "/x", so the address must start with "/x/api/".
  return address.path().startsWith(servicePath + QStringLiteral("/api/"));
}

QString initials(const std::optional<QString>& name) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList pieces = name.value_or(QString()).trimmed().split(blanks, Qt::SkipEmptyParts);
  // A missing or blank name gives "NA".
  if (pieces.isEmpty()) return QStringLiteral("NA");
  if (pieces.size() == 1) return pieces.first().left(1).toUpper();
  // One word gives its first letter, "ada" gives "A". More words use the first and last word, so
  // "x y z" gives "XZ".
  return (pieces.first().left(1) + pieces.last().left(1)).toUpper();
}

QString uriComponent(const QString& text) {
  static const QByteArray kept = QByteArrayLiteral("-_.!~*'()");
  QByteArray out;
  const QByteArray utf8 = text.toUtf8();
  out.reserve(utf8.size() * 3);
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    // Every UTF-8 byte outside ASCII letters, digits and the kept marks is percent-encoded: a
    // space becomes "%20" and "é" becomes "%C3%A9".
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
        kept.contains(c)) {
      out.append(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out.append('%');
      out.append(hex[u >> 4]);
      out.append(hex[u & 0xF]);
    }
  }
  // The output holds only ASCII, so reading it as Latin-1 leaves it unchanged.
  return QString::fromLatin1(out);
}

// ---- Whole numbers --------------------------------------------------------------

std::optional<qint64> wholeNumber(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-'))) {
    negative = text.at(0) == QLatin1Char('-');
    i = 1;
  }
  // Empty text or a lone "+" or "-" gives none.
  if (i == text.size()) return std::nullopt;
  // Accumulated as a negative number, so that the smallest value fits too.
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    // Only ASCII digits count, so a blank, a decimal point or a full-width digit refuses the whole
    // text.
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    // The check refuses before value * 10 - digit would pass the minimum. The digits
    // 9223372036854775808 land exactly on the minimum at the last step.
    if (value < (std::numeric_limits<qint64>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so "9223372036854775808" is refused while
    // "-9223372036854775808" is kept.
    if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
    return -value;
  }
  return value;
}

// ---- Spreadsheet record columns ----------------------------------------------------

json::Array categoryDataFromInputs(const QStringList& inputs) {
  json::Array entries;
  for (qsizetype i = 0; i < inputs.size(); ++i) {
    const QString text = inputs.at(i).trimmed();
    // Blank inputs are skipped, but the id stays the input's position: ["a", " ", "b"] gives ids 0
    // and 2.
    if (text.isEmpty()) continue;
    entries.push_back(
        json::Object{{QStringLiteral("id"), qint64(i)}, {QStringLiteral("text"), text}});
  }
  return entries;
}

QStringList inputsFromCategoryData(const json::Value& categoryData) {
  QStringList inputs;
  if (categoryData.isArray()) {
    for (const json::Value& element : categoryData.toArray()) {
      // Elements that are not objects, or lack a string "text", are skipped. Ids are ignored, so
      // the array's order becomes the inputs' order.
      if (!element.isObject()) continue;
      const json::Value* text = element.toObject().find(QStringLiteral("text"));
      if (text && text->isString()) inputs.append(text->toString());
    }
  }
  // An empty or unreadable value still gives one empty input.
  if (inputs.isEmpty()) inputs.append(QString());
  return inputs;
}

}  // namespace vexo::record_rules
