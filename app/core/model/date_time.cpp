#include "model/date_time.h"

#include <QStringView>

namespace vexo {

namespace {

// Reads the ISO-8601 forms DateTime::parse accepts, one character at a time
// (a record list has a date or two in each of its thousands of records).
class IsoReader {
 public:
  explicit IsoReader(QStringView text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }
  bool next(char16_t c) const { return at_ < text_.size() && text_[at_] == c; }
  bool nextIsDigit() const { return digitAt(at_); }
  bool skip(char16_t c) {
    if (!next(c)) return false;
    ++at_;
    return true;
  }
  // `count` ASCII digits as a number; false (nothing read) when they are not there.
  bool digits(int count, int& value) {
    int v = 0;
    for (int k = 0; k < count; ++k) {
      if (!digitAt(at_ + k)) return false;
      v = v * 10 + (text_[at_ + k].unicode() - u'0');
    }
    at_ += count;
    value = v;
    return true;
  }
  // "HH" after an optional ":", when one of them comes next; false when a
  // ":" or a digit comes but not two digits.
  bool optionalPair(bool& present, int& value) {
    present = next(u':') || nextIsDigit();
    if (!present) return true;
    skip(u':');
    return digits(2, value);
  }
  // The digits of a fraction, as microseconds (more than six are cut).
  int fractionMicros() {
    int micros = 0;
    int read = 0;
    while (nextIsDigit()) {
      if (read < 6) micros = micros * 10 + (text_[at_].unicode() - u'0');
      ++read;
      ++at_;
    }
    for (; read < 6; ++read) micros *= 10;
    return micros;
  }
  // Two digits follow the current character.
  bool digitsAfterNext() const { return digitAt(at_ + 1) && digitAt(at_ + 2); }

 private:
  // An ASCII digit stands at `i`.
  bool digitAt(qsizetype i) const {
    return i < text_.size() && text_[i] >= u'0' && text_[i] <= u'9';
  }

  QStringView text_;
  qsizetype at_ = 0;
};

}  // namespace

std::optional<DateTime> DateTime::parse(const QString& text) {
  IsoReader in(text);
  int year = 0;
  if (in.next(u'+') || in.next(u'-')) {
    const bool negative = in.next(u'-');
    in.skip(negative ? u'-' : u'+');
    if (!in.digits(6, year)) return std::nullopt;
    if (negative) year = -year;
  } else if (!in.digits(4, year)) {
    return std::nullopt;
  }
  int month = 0;
  int day = 0;
  in.skip(u'-');
  if (!in.digits(2, month)) return std::nullopt;
  in.skip(u'-');
  if (!in.digits(2, day)) return std::nullopt;
  const QDate date(year, month, day);
  if (!date.isValid()) return std::nullopt;

  // The time: "T" or " " and the hour; nothing else may follow a date.
  int hour = 0, minute = 0, second = 0, micros = 0;
  if (!in.atEnd()) {
    if (!(in.next(u'T') || in.next(u' ')) || !in.digitsAfterNext()) return std::nullopt;
    if (!in.skip(u'T')) in.skip(u' ');
    in.digits(2, hour);
    bool hasMinute = false, hasSecond = false;
    if (!in.optionalPair(hasMinute, minute)) return std::nullopt;
    if (hasMinute && !in.optionalPair(hasSecond, second)) return std::nullopt;
    if (hasSecond && (in.skip(u'.') || in.skip(u','))) {
      if (!in.nextIsDigit()) return std::nullopt;
      micros = in.fractionMicros();
    }
  }
  const QTime time(hour, minute, second, micros / 1000);
  if (!time.isValid()) return std::nullopt;

  // The zone, after a time: " " optionally, then "Z", "z" or a sign, "HH"
  // and "MM" after an optional ":".
  bool zoned = false;
  int offset = 0;
  if (!in.atEnd()) {
    in.skip(u' ');
    if (in.atEnd()) return std::nullopt;
    if (in.skip(u'Z') || in.skip(u'z')) {
      zoned = true;
    } else if (in.next(u'+') || in.next(u'-')) {
      const bool negative = in.next(u'-');
      in.skip(negative ? u'-' : u'+');
      int offsetHours = 0, offsetMinutes = 0;
      bool hasMinutes = false;
      if (!in.digits(2, offsetHours)) return std::nullopt;
      if (!in.optionalPair(hasMinutes, offsetMinutes)) return std::nullopt;
      if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
      offset = (offsetHours * 60 + offsetMinutes) * 60 * (negative ? -1 : 1);
      zoned = true;
    } else {
      return std::nullopt;
    }
    if (!in.atEnd()) return std::nullopt;
  }

  DateTime result;
  result.micro_ = micros % 1000;
  if (!zoned) {
    result.value_ = QDateTime(date, time, Qt::LocalTime);
    if (!result.value_.isValid()) return std::nullopt;  // a time skipped by a clock change
    return result;
  }
  QDateTime utc(date, time, Qt::UTC);
  if (offset != 0) utc = utc.addSecs(-offset);
  result.value_ = utc;
  return result;
}

QString DateTime::toIso8601String() const {
  const QDate d = value_.date();
  const QTime t = value_.time();
  const int year = d.year();
  QString yearText;
  if (year >= 0 && year <= 9999)
    yearText = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
  else
    yearText = (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
               QStringLiteral("%1").arg(qAbs(year), 6, 10, QLatin1Char('0'));
  QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                     .arg(yearText)
                     .arg(d.month(), 2, 10, QLatin1Char('0'))
                     .arg(d.day(), 2, 10, QLatin1Char('0'))
                     .arg(t.hour(), 2, 10, QLatin1Char('0'))
                     .arg(t.minute(), 2, 10, QLatin1Char('0'))
                     .arg(t.second(), 2, 10, QLatin1Char('0'))
                     .arg(t.msec(), 3, 10, QLatin1Char('0'));
  if (micro_ != 0) text += QStringLiteral("%1").arg(micro_, 3, 10, QLatin1Char('0'));
  if (isUtc()) text += QLatin1Char('Z');
  return text;
}

}  // namespace vexo
