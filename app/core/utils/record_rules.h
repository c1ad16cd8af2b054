#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "model/json.h"

// The rules every record form shares: the date text, the name of a record's
// folder and when it is refused, the avatar address a record gets when it has
// none of its own, the whole-number rule of the age, and the spreadsheet
// record's column entries ("category_data").
namespace vexo::record_rules {

// ---- Date text -----------------------------------------------------------------
// Day, "/", month, "/", four-digit year, without leading zeros: 5/3/2024.
QString dateText(const QDate& date);
// A date text read back: exactly three "/"-separated whole numbers (day,
// month, year) that make a valid date. `error` (when given) gets a
// description when a part is no whole number; other mismatches leave it empty.
std::optional<QDate> parseDateText(const QString& text, QString* error = nullptr);

// ---- Record folder names ---------------------------------------------------------
// Why a record name cannot name a folder, or none when it can. The name is
// judged as its folder would be named (trimmed, "/" and "\" replaced by "_"):
// blank, "." or "..", one of : * ? " < > | or a control character, a
// trailing dot or space, or a Windows device name (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, with or without an extension, in any case).
std::optional<QString> nameRefusal(const QString& name);
// The same rule for a spreadsheet column's name, which is no folder but is
// kept beside the record's folder names: "|" is refused first (it separates
// a column's name from its kind in the grid file), then as nameRefusal. A
// blank name is left to the caller (the forms give it a name of their own).
std::optional<QString> columnNameRefusal(const QString& name);
inline constexpr char kColumnPipeRefused[] = "A column name cannot contain \"|\"";
// The same rule for the own name of a folder or a file: it must not hold
// "/" or "\" (that would make it a path), then as nameRefusal.
std::optional<QString> entryNameRefusal(const QString& name);
// The text shown when another record of the doctor's already uses the folder.
inline constexpr char kFolderTaken[] = "A record with this name already exists.";
// Whether two record folder ids name the same folder on a file system that
// ignores case (as Windows does): compared case-folded.
bool sameFolder(const QString& a, const QString& b);

// ---- Avatar ------------------------------------------------------------------------
// The avatar service's origin: the setting "avatar_origin", without a
// trailing "/".
QString avatarOrigin();
// The address stored for a record without a picture of its own: the avatar
// origin, "/api/?name=" and the name, as typed or (`encoded`) encoded as a
// URI component (as encodeURIComponent: letters, digits and - _ . ! ~ * ' ( )
// kept).
QString avatarFallback(const QString& name, bool encoded);
// Whether `url` is an address of the avatar service (its origin and
// "/api/"): the card draws those initials itself and fetches nothing.
bool isAvatarServiceUrl(const QString& url);
// encodeURIComponent.
QString uriComponent(const QString& text);
// The letters drawn in place of a record's picture: the first letters of
// the name's first and last words, upper-cased; the first letter alone for
// one word; "NA" for a blank name or none.
QString initials(const std::optional<QString>& name);

// ---- Whole numbers --------------------------------------------------------------
// An optional "+" or "-" then ASCII digits only, nothing around them (no
// blanks, no exponent): "-5" is -5; " 5", "5 ", "1e2", "" and "5.0" are none.
std::optional<qint64> wholeNumber(const QString& text);

// ---- Spreadsheet record columns ("category_data") ----------------------------------
// One entry {"id": position among all inputs, "text": trimmed name} per
// column input whose trimmed text is not empty, in input order.
json::Array categoryDataFromInputs(const QStringList& inputs);
// The column inputs of a record being edited: the "text" of each element
// that is an object with a text "text", in order; one empty input when that
// gives none or the value is no list.
QStringList inputsFromCategoryData(const json::Value& categoryData);

}  // namespace vexo::record_rules
