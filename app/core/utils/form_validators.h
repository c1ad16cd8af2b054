#pragma once

#include <QString>
#include <optional>

// The rules of the account forms. Each takes the field's text and gives the
// text shown under the field, or none when the text is acceptable. Patterns
// are anchored at both ends of the whole text and their classes are ASCII
// only, so a trailing line break or a letter outside ASCII never passes.
namespace vexo::form_validators {

// "Email is required" for an empty text (not trimmed); otherwise the whole
// text must be ASCII letters, digits, "_", "-" or "." before the "@", then
// dot-terminated labels and a last label of 2 to 4 characters.
std::optional<QString> validateEmail(const QString& text);

// The sign-in rule: required, at least 8 characters.
std::optional<QString> validateLoginPassword(const QString& text);

// The sign-up rule: required, at least 8 UTF-16 code units, at least one ASCII
// lower-case letter, one upper-case letter and one digit, no line break.
std::optional<QString> validateNewPassword(const QString& text);

// Required after trimming, at least 2 characters.
std::optional<QString> validateName(const QString& text);

// Required, and equal to `password` character for character.
std::optional<QString> validateConfirmPassword(const QString& text, const QString& password);

}  // namespace vexo::form_validators
