#pragma once

#include <QString>
#include <QStringView>

// The one masking of secrets: every log line (the app's, the plug-ins' and
// Qt's own, in the one message handler of utils/log.h), every failure text
// and every message the screens show passes through maskSecrets() first.
// What the app stores (transcripts, summaries, names, files) is never
// rewritten by it.
namespace vexo::secrets {

// The text that stands where a secret was.
inline constexpr char kMask[] = "***";

// Remembers a secret of the app's own (the AI service key, the Web API key,
// the server token, an identity token) so that maskSecrets() hides it
// wherever it occurs. A value of 8 characters or more is masked whatever
// touches it ("token<value>", "%3D<value>"); one of 6 or 7 only where it
// stands as a word of its own (a percent escape counts as a separator), so
// that it does not eat into ordinary words; shorter values are too common
// to hide and are ignored. Safe from any thread.
void remember(const QString& value);
// Forgets every remembered value (tests).
void forgetAllForTest();

// Whether the value of a field named `name` is a secret: tokens, passwords,
// keys, signatures, cookies, proofs, sessions, and the short passwords and
// one-time codes of sign-in flows ("pwd", "pass", "pin", "otp", "code",
// "oobCode", ...). Only letters and digits count, in any case: separators,
// control characters ("tok\0en") and invisible characters do not.
bool isSecretName(QStringView name);

// `text` with every secret it shows masked:
// - the remembered values, as they are and percent-encoded;
// - "name=value" pairs whose name is secret, brackets included
//   ("pass[]=", "user[password]=", "sig=", "jwt=");
// - quoted JSON members whose name is secret ("temporaryProof": "..."),
//   escapes in the name decoded first;
// - headers whose name is secret ("X-Firebase-AppCheck: ...",
//   "Authorization: ...");
// - the credentials of "Bearer", "Basic" and "Token" schemes, the key after
//   "API key provided:", the key inside "API key <key> not valid" (or
//   "invalid", "expired", ...), and keys shaped as "sk-..." ;
// - JSON web tokens, wherever they stand;
// - in a URL: the user info, and the path segment after a segment whose
//   name is secret ("/token/<value>") or names a one-time link's flow
//   ("/reset/<code>", "/password/reset/<code>", "/verify/<code>").
QString maskSecrets(const QString& text);

}  // namespace vexo::secrets
