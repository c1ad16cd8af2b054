#include "model/date_time.h"

#include <QRegularExpression>

namespace vexo {

std::optional<DateTime> DateTime::parse(const QString& text) {
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral(R"(([+-]\d{6}|\d{4})-?(\d\d)-?(\d\d))"
                     R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                     R"(( ?[zZ]| ?([+-])(\d\d)(?::?(\d\d))?)?)?)")));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  QString fraction = m.captured(7).left(6);
  while (fraction.size() < 6) fraction.append(QLatin1Char('0'));
  const int micros = fraction.toInt();
  const QTime time(hour, minute, second, micros / 1000);
  if (!time.isValid()) return std::nullopt;

  DateTime result;
  result.micro_ = micros % 1000;
  const QString zone = m.captured(8);
  if (zone.isEmpty()) {
    result.value_ = QDateTime(date, time, Qt::LocalTime);
    if (!result.value_.isValid()) return std::nullopt;  // a time skipped by a clock change
    return result;
  }
  QDateTime utc(date, time, Qt::UTC);
  if (!m.captured(9).isEmpty()) {
    const int offsetHours = m.captured(10).toInt();
    const int offsetMinutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
    if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
    const int offset = (offsetHours * 60 + offsetMinutes) * 60;
    utc = utc.addSecs(m.captured(9) == QLatin1String("-") ? offset : -offset);
  }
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
