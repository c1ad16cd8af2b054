#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vexo {

// A point in time read from an ISO-8601 text, to the microsecond, that keeps
// whether the text gave universal time (a zone designator: "Z" or an offset,
// which is applied) or local time (no designator). It is written back in the
// same kind of time: "2024-01-15T10:30:00.000Z" or "2024-01-15T10:30:00.000",
// with three more digits when there are microseconds.
class DateTime {
 public:
  DateTime() = default;
  // Accepted: "YYYY-MM-DD" or "YYYYMMDD" (year also "+/-YYYYYY"), optionally
  // followed by "T" or " " and "HH", "HH:MM", "HH:MM:SS" with an optional
  // fraction after "." or ",", then optionally "Z", "z" or "+HH", "+HH:MM",
  // "+HHMM" (or "-"). Anything else, or a date that does not exist, gives none.
  static std::optional<DateTime> parse(const QString& text);

  bool isUtc() const { return value_.timeSpec() == Qt::UTC; }
  // Milliseconds precision; see microsecond() for the rest.
  const QDateTime& toQDateTime() const { return value_; }
  int microsecond() const { return micro_; }
  QString toIso8601String() const;

  bool operator==(const DateTime& other) const {
    return value_ == other.value_ && micro_ == other.micro_ && isUtc() == other.isUtc();
  }

 private:
  QDateTime value_;
  int micro_ = 0;  // 0..999, below the millisecond
};

}  // namespace vexo
