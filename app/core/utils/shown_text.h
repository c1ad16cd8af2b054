#pragma once

#include <QString>

namespace vexo::shown_text {

// The most characters a text view is given: beyond a few MiB, laying out
// and styling the text would hold up the UI for seconds, and nobody reads
// that far in a preview.
inline constexpr qsizetype kMaxChars = qsizetype(2) * 1024 * 1024;

// The line that ends a text shown only in part.
QString cutNotice();

// `text` when it has at most `maxChars` characters; else its beginning, up
// to the last line break within `maxChars` (or exactly `maxChars` when there
// is none, never between the halves of a surrogate pair), then an empty
// line and the cut notice.
QString capped(const QString& text, qsizetype maxChars = kMaxChars);

// The beginning `shown` of a longer text, as capped() ends it.
QString withCutNotice(QString shown);

}  // namespace vexo::shown_text
