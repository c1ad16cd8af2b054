#include "utils/secret_mask.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <mutex>

namespace vexo::secrets {
namespace {

constexpr qsizetype kShortestRemembered = 6;
// From this length on a remembered value is no ordinary word: it is masked
// wherever it stands, whatever touches it ("token<value>", "%3D<value>").
constexpr qsizetype kMaskedAnywhere = 8;

std::mutex g_mutex;
QStringList g_values;  // longest first, so that a value inside another goes second

// A name as it is judged: its letters and digits alone, in lower case.
// Separators, control characters (a NUL inside "tok\0en") and invisible
// format characters do not count.
QString folded(QStringView name) {
  QString out;
  out.reserve(name.size());
  for (QChar c : name)
    if (c.isLetterOrNumber()) out.append(c.toLower());
  return out;
}

bool isSecretFolded(const QString& f) {
  if (f.isEmpty()) return false;
  static const char* const kParts[] = {"token",    "password",   "passwd",    "secret",
                                       "authoriz", "credential", "signature", "session",
                                       "cookie",   "jwt",        "proof",     "appcheck"};
  for (const char* part : kParts)
    if (f.contains(QLatin1String(part))) return true;
  static const char* const kEndings[] = {
      "key",     "keys",    "sig",       "pass",        "pwd",
      "pin",     "otp",     "oobcode",   "passcode",    "authcode",
      "mfacode", "smscode", "resetcode", "onetimecode", "verificationcode"};
  for (const char* ending : kEndings)
    if (f.endsWith(QLatin1String(ending))) return true;
  return f == QLatin1String("auth") || f == QLatin1String("code");
}

// Each run of `re` in `text` whose `group` passes `masks` becomes kMask.
QString replaceGroup(const QString& text, const QRegularExpression& re, int group,
                     const std::function<bool(const QRegularExpressionMatch&)>& masks) {
  QString out;
  qsizetype at = 0;
  bool changed = false;
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedLength(group) == 0 || !masks(m)) continue;
    out += QStringView(text).mid(at, m.capturedStart(group) - at);
    out += QLatin1String(kMask);
    at = m.capturedEnd(group);
    changed = true;
  }
  if (!changed) return text;
  out += QStringView(text).mid(at);
  return out;
}

// Whether text[at] ends a percent escape ("%3D"): an encoded character,
// which separates words as the character itself would.
bool endsEscape(const QString& text, qsizetype at) {
  const auto hex = [](QChar c) {
    return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
  };
  return at >= 2 && text.at(at - 2) == QLatin1Char('%') && hex(text.at(at - 1)) && hex(text.at(at));
}

// Replaces `value` in `text`: everywhere when it is long enough to be no
// ordinary word; a shorter one only where it stands as a whole, not where
// it is a piece of a longer word (a remembered "stored" leaves "restored"
// as it is).
void replaceValue(QString& text, const QString& value, Qt::CaseSensitivity cs) {
  const bool anywhere = value.size() >= kMaskedAnywhere;
  const auto wordChar = [](QChar c) { return c.isLetterOrNumber(); };
  const bool startsWord = wordChar(value.front());
  const bool endsWord = wordChar(value.back());
  for (qsizetype at = text.indexOf(value, 0, cs); at >= 0; at = text.indexOf(value, at, cs)) {
    const qsizetype end = at + value.size();
    const bool inside =
        !anywhere &&
        ((startsWord && at > 0 && wordChar(text.at(at - 1)) && !endsEscape(text, at - 1)) ||
         (endsWord && end < text.size() && wordChar(text.at(end))));
    if (inside) {
      ++at;
      continue;
    }
    text.replace(at, value.size(), QLatin1String(kMask));
    at += qsizetype(sizeof(kMask) - 1);
  }
}

QString maskRemembered(QString text) {
  std::lock_guard lock(g_mutex);
  for (const QString& value : g_values) {
    replaceValue(text, value, Qt::CaseSensitive);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    if (encoded != value) replaceValue(text, encoded, Qt::CaseInsensitive);
  }
  return text;
}

// Whether a path segment names a flow whose next segment is a one-time
// secret ("/reset/<code>", "/verify/<code>").
bool namesSecretFlow(const QString& segment) {
  const QString f = folded(segment);
  static const char* const kFlows[] = {"reset",       "resetpassword", "passwordreset", "verify",
                                       "verifyemail", "activate",      "magiclink"};
  for (const char* flow : kFlows)
    if (f == QLatin1String(flow)) return true;
  return false;
}

// A URL without its user info, and with the path segment that follows a
// secret-named segment, or a flow's ("/reset/"), masked.
QString maskUrl(const QString& url) {
  const qsizetype scheme = url.indexOf(QLatin1String("://"));
  qsizetype hostStart = scheme + 3;
  qsizetype pathStart = url.indexOf(QLatin1Char('/'), hostStart);
  const qsizetype queryStart = [&] {
    const qsizetype q = url.indexOf(QLatin1Char('?'), hostStart);
    const qsizetype h = url.indexOf(QLatin1Char('#'), hostStart);
    if (q < 0) return h;
    return h < 0 ? q : std::min(q, h);
  }();
  if (queryStart >= 0 && (pathStart < 0 || pathStart > queryStart)) pathStart = -1;
  const qsizetype authorityEnd =
      pathStart >= 0 ? pathStart : (queryStart >= 0 ? queryStart : url.size());
  QString out = url.left(hostStart);
  const QStringView authority = QStringView(url).mid(hostStart, authorityEnd - hostStart);
  const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
  out += at >= 0 ? authority.mid(at + 1) : authority;
  if (pathStart < 0) return out.append(QStringView(url).mid(authorityEnd));
  const qsizetype pathEnd = queryStart >= 0 ? queryStart : url.size();
  const QStringList segments = url.mid(pathStart, pathEnd - pathStart).split(QLatin1Char('/'));
  QStringList shown;
  bool maskNext = false;
  for (const QString& segment : segments) {
    const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
    const bool flow = !segment.isEmpty() && namesSecretFlow(decoded);
    // "/password/reset/<code>": a flow's name after a secret's is shown, and
    // the segment after it masked.
    if (maskNext && !segment.isEmpty() && !flow) {
      shown << QLatin1String(kMask);
      maskNext = false;
      continue;
    }
    shown << segment;
    if (!segment.isEmpty()) maskNext = flow || isSecretName(decoded);
  }
  out += shown.join(QLatin1Char('/'));
  return out.append(QStringView(url).mid(pathEnd));
}

// A JSON string's text with its escapes decoded ("\u0000" is a NUL).
QString unescaped(const QString& quoted) {
  if (!quoted.contains(QLatin1Char('\\'))) return quoted;
  QString out;
  for (qsizetype i = 0; i < quoted.size(); ++i) {
    if (quoted.at(i) != QLatin1Char('\\') || i + 1 >= quoted.size()) {
      out += quoted.at(i);
      continue;
    }
    const QChar next = quoted.at(++i);
    bool ok = false;
    const ushort code = next == QLatin1Char('u') ? quoted.mid(i + 1, 4).toUShort(&ok, 16) : 0;
    if (ok) {
      out += QChar(code);
      i += 4;
    } else {
      out += next;
    }
  }
  return out;
}

}  // namespace

void remember(const QString& value) {
  const QString v = value.trimmed();
  if (v.size() < kShortestRemembered) return;
  std::lock_guard lock(g_mutex);
  if (g_values.contains(v)) return;
  g_values << v;
  std::stable_sort(g_values.begin(), g_values.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

void forgetAllForTest() {
  std::lock_guard lock(g_mutex);
  g_values.clear();
}

bool isSecretName(QStringView name) {
  // "user[password]", "pass[]", "auth.token": any of the parts.
  static const QRegularExpression separators(QStringLiteral(R"([\[\].])"));
  if (isSecretFolded(folded(name))) return true;
  if (!name.contains(QLatin1Char('[')) && !name.contains(QLatin1Char('.'))) return false;
  for (const QString& part : name.toString().split(separators, Qt::SkipEmptyParts))
    if (isSecretFolded(folded(part))) return true;
  return false;
}

QString maskSecrets(const QString& input) {
  if (input.isEmpty()) return input;
  QString text = maskRemembered(input);

  if (text.contains(QLatin1String("://"))) {
    static const QRegularExpression url(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]*)"));
    QString out;
    qsizetype at = 0;
    for (auto it = url.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      out += QStringView(text).mid(at, m.capturedStart() - at);
      out += maskUrl(m.captured());
      at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    text = out;
  }

  static const QRegularExpression bearer(QStringLiteral(R"(\b(?:Bearer)\s+([A-Za-z0-9._~+/=\-]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression basic(QStringLiteral(R"(\bBasic\s+([A-Za-z0-9+/]{8,}={0,2}))"),
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression provided(QStringLiteral(R"(API key provided:\s*([^\s"'\\]+))"),
                                           QRegularExpression::CaseInsensitiveOption);
  // A key echoed inside a refusal: "API key AIza... not valid".
  static const QRegularExpression refusedKey(
      QStringLiteral(R"(\bAPI[ _\-]?key\s+["'`]?([^\s"'`\\]+?)["'`]?[.,:;]?\s+(?:is\s+|was\s+)?)"
                     R"((?:not\s+valid|invalid|expired|revoked|disabled|not\s+found|unknown))"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression openAiKey(QStringLiteral(R"(\bsk-([A-Za-z0-9_\-*]{6,}))"));
  static const QRegularExpression jwt(
      QStringLiteral(R"(\b(eyJ[A-Za-z0-9_\-]{4,}\.[A-Za-z0-9_\-]{4,}\.[A-Za-z0-9_\-]*))"));
  const auto always = [](const QRegularExpressionMatch&) { return true; };
  text = replaceGroup(text, bearer, 1, always);
  text = replaceGroup(text, basic, 1, [](const QRegularExpressionMatch& m) {
    // Base64 credentials, not a word that follows "basic".
    const QString v = m.captured(1);
    return v.contains(QRegularExpression(QStringLiteral("[0-9+/=]")));
  });
  text = replaceGroup(text, provided, 1, always);
  text = replaceGroup(text, refusedKey, 1, [](const QRegularExpressionMatch& m) {
    return m.captured(1).compare(QLatin1String("not"), Qt::CaseInsensitive) != 0;
  });
  text = replaceGroup(text, openAiKey, 1, always);
  text = replaceGroup(text, jwt, 1, always);

  if (text.contains(QLatin1Char('='))) {
    static const QRegularExpression pair(
        QStringLiteral(R"(([A-Za-z0-9_.%\-\[\]]+)=([^&;\s"'<>]*))"));
    text = replaceGroup(text, pair, 2, [](const QRegularExpressionMatch& m) {
      return isSecretName(QUrl::fromPercentEncoding(m.captured(1).toUtf8()));
    });
  }
  if (text.contains(QLatin1Char(':'))) {
    // The name may hold escapes ("tok\u0000en"): judged as it decodes.
    static const QRegularExpression member(
        QStringLiteral(R"re("((?:[^"\\]|\\.){1,80})"\s*:\s*"((?:[^"\\]|\\.)*)")re"));
    text = replaceGroup(text, member, 2, [](const QRegularExpressionMatch& m) {
      return m.captured(2) != QLatin1String(kMask) && isSecretName(unescaped(m.captured(1)));
    });
    // A header: a name with a "-" in it, or one of the bare names that carry
    // credentials, then ":" and its value up to the end of the field.
    static const QRegularExpression header(QStringLiteral(
        R"((?<![\w\-])([A-Za-z][A-Za-z0-9]*(?:-[A-Za-z0-9]+)*)[ \t]*:[ \t]*([^\s,;{}"'<>][^\r\n,;{}"'<>]*))"));
    text = replaceGroup(text, header, 2, [](const QRegularExpressionMatch& m) {
      const QString name = m.captured(1);
      if (m.captured(2).trimmed() == QLatin1String(kMask)) return false;
      const QString f = folded(name);
      const bool headerLike = name.contains(QLatin1Char('-')) ||
                              f == QLatin1String("authorization") || f == QLatin1String("cookie");
      return headerLike && isSecretName(name);
    });
  }
  return text;
}

}  // namespace vexo::secrets
