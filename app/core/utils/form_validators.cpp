/*
 * Checks the sign-in and sign-up form fields. Each validator returns the message of the first rule
 * the text breaks, or nullopt when it passes. Emptiness is checked first, then length, then the
 * pattern. The two patterns are compiled once, on first use, and anchored so that the whole text
 * must match.
 */
#include "utils/form_validators.h"

#include <QRegularExpression>

namespace vexo::form_validators {
namespace {

// A character that is not a line terminator (what "." means in the rules).
#define VEXO_NOT_LINE_END "[^\\n\\r\\x{2028}\\x{2029}]"

const QRegularExpression& emailPattern() {
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral("[A-Za-z0-9_.\\-]+@(?:[A-Za-z0-9_\\-]+\\.)+[A-Za-z0-9_\\-]{2,4}")));
  return pattern;
}

const QRegularExpression& passwordPattern() {
  // Each lookahead scans from the start for one lowercase letter, one uppercase letter and one
  // digit. The final part must then cover all the text, so a line break anywhere fails. "Abcdefg1"
  // passes; "abcdefg1" fails.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral("(?=" VEXO_NOT_LINE_END "*[a-z])(?=" VEXO_NOT_LINE_END
                     "*[A-Z])(?=" VEXO_NOT_LINE_END "*[0-9])" VEXO_NOT_LINE_END "+")));
  return pattern;
}

}  // namespace

std::optional<QString> validateEmail(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("Email is required");
  if (!emailPattern().match(text).hasMatch()) return QStringLiteral("Please enter a valid email");
  return std::nullopt;
}

std::optional<QString> validateLoginPassword(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("Password is required");
  // size counts UTF-16 code units, not characters.
  if (text.size() < 8) return QStringLiteral("Password must be at least 8 characters");
  return std::nullopt;
}

std::optional<QString> validateNewPassword(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("Password is required");
  if (text.size() < 8) return QStringLiteral("Password must be at least 8 characters");
  if (!passwordPattern().match(text).hasMatch())
    return QStringLiteral("Include uppercase, lowercase, and number");
  return std::nullopt;
}

std::optional<QString> validateName(const QString& text) {
  // Trimmed first, so "  a " counts as one character and fails.
  const QString name = text.trimmed();
  if (name.isEmpty()) return QStringLiteral("Name is required");
  if (name.size() < 2) return QStringLiteral("Name must be at least 2 characters");
  return std::nullopt;
}

std::optional<QString> validateConfirmPassword(const QString& text, const QString& password) {
  if (text.isEmpty()) return QStringLiteral("Please confirm your password");
  // Exact comparison: case and spaces count.
  if (text != password) return QStringLiteral("Passwords do not match");
  return std::nullopt;
}

}  // namespace vexo::form_validators
