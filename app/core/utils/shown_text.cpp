/*
 * Shortens a text for display to at most kMaxChars, cutting at a line break where it can and
 * closing with a cut notice.
 */
#include "utils/shown_text.h"

namespace vexo::shown_text {

QString cutNotice() {
  return QStringLiteral("[The text is cut here: only its first %1 MiB are shown.]")
      .arg(kMaxChars / (1024 * 1024));
}

QString withCutNotice(QString shown) {
  while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r'))) shown.chop(1);
  return shown + QStringLiteral("\n\n") + cutNotice();
}

QString capped(const QString& text, qsizetype maxChars) {
  if (text.size() <= maxChars) return text;
  qsizetype end = text.lastIndexOf(QLatin1Char('\n'), maxChars - 1);
  if (end <= 0) {
    end = maxChars;
    // A cut at exactly maxChars must not split a surrogate pair, so it takes one character less.
    if (text.at(end - 1).isHighSurrogate()) --end;
  }
  return withCutNotice(text.left(end));
}

}  // namespace vexo::shown_text
