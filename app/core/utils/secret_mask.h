#pragma once

#include <QString>
#include <QStringView>

// The one masking of secrets: every log line and every message the screens
// show passes through maskSecrets() first.
namespace vexo::secrets {

// The text that stands where a secret was.
inline constexpr char kMask[] = "***";

// Remembers a secret of the app's own (the AI service key, the Web API key,
// the server token, an identity token) so that maskSecrets() hides it
// wherever it occurs, whatever surrounds it. Values shorter than 6
// characters are too common to hide and are ignored. Safe from any thread.
void remember(const QString& value);
// Forgets every remembered value (tests).
void forgetAllForTest();

// Whether the value of a field named `name` is a secret: tokens, passwords,
// keys, signatures, cookies, proofs, sessions, and the short passwords and
// one-time codes of sign-in flows ("pwd", "pass", "pin", "otp", "code",
// "oobCode", ...). Case, "_", "-" and " " do not count.
bool isSecretName(QStringView name);

// `text` with every secret it shows masked:
// - the remembered values, as they are and percent-encoded;
// - "name=value" pairs whose name is secret, brackets included
//   ("pass[]=", "user[password]=", "sig=", "jwt=");
// - quoted JSON members whose name is secret ("temporaryProof": "...");
// - headers whose name is secret ("X-Firebase-AppCheck: ...",
//   "Authorization: ...");
// - the credentials of "Bearer", "Basic" and "Token" schemes, the key after
//   "API key provided:", and keys shaped as "sk-..." ;
// - JSON web tokens, wherever they stand;
// - in a URL: the user info, and the path segment after a segment whose
//   name is secret ("/token/<value>").
QString maskSecrets(const QString& text);

}  // namespace vexo::secrets
