/*
 * Emulates an identity service and its token endpoint in memory, on top of an HttpStandIn. Each
 * POST routed here goes through handle(), which asks answer() to find the operation from the path,
 * apply scripted failures and the API key check, and call one operation method, then adds the
 * configured delay. The tables for accounts, refresh tokens, failures, counters and delays live in
 * Impl and are shared by the server's handler and the public setters, all under one mutex; the
 * operation methods expect the caller to hold it. ID tokens are HS256 JWTs signed with a random
 * key made per instance, so verify() accepts only tokens this instance minted.
 */
#include "standins/identity_standin.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <mutex>

namespace vexo::test {
namespace {

// Padding is dropped because JWT segments are compared as text, and verify() rebuilds the
// signature in this same form.
QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// At least `bytes` random bytes, as base64url text.
QString randomText(int bytes) {
  // Rounds up to whole 32-bit words, so the result can hold more bytes than asked: 13 bytes gives
  // 4 words, that is 16 bytes or 22 characters, while 12 gives exactly 16 characters.
  QList<quint32> words((bytes + 3) / 4);
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return QString::fromLatin1(
      base64Url(QByteArray(reinterpret_cast<const char*>(words.constData()), words.size() * 4)));
}

ScriptedReply jsonReply(const QJsonObject& body, int status = 200) {
  return ScriptedReply::json(QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

bool plausibleEmail(const QString& email) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return pattern.match(email).hasMatch();
}

}  // namespace

// Holds all the emulated service state. Its helper methods take no lock themselves; answer() and
// the public methods lock `mutex` before calling them.
struct IdentityStandIn::Impl {
  struct Account {
    QString localId;
    QString email;
    QString password;
    bool disabled = false;
    int tokenGeneration = 0;  // refresh tokens of older generations are revoked
    qint64 createdAt = 0;
  };
  struct RefreshGrant {
    QString localId;
    int generation = 0;
  };

  // Mutable so that const public queries such as count() and verifyIdToken() can lock it.
  mutable std::mutex mutex;
  QString apiKey;
  QString projectId;
  QByteArray signingKey;
  int lifetime = 3600;
  bool protection = false;
  QHash<QString, Account> accounts;  // by lower-case e-mail
  // Maps each issued refresh token to its account and the generation it was minted in. Tokens are
  // never rotated, so one token stays usable until it is revoked.
  QHash<QString, RefreshGrant> refreshTokens;
  // Queued replies per operation name; answer() pops one per matching request before any other
  // check.
  QHash<QString, QList<ScriptedReply>> failures;
  // Requests per operation that passed the key check, including unknown operation names under the
  // accounts prefix.
  QHash<QString, int> counts;
  // Extra delay in ms per operation name; an operation that is not listed gets 0.
  QHash<QString, int> delays;
  // Every sendOobCode request, valid or not, in arrival order.
  QList<OobRequest> oob;
  // Both prefixes start empty, so paths are matched at the root until setPrefixes() changes them.
  QString identityPrefix;
  QString tokenPrefix;
  std::unique_ptr<HttpStandIn> http;

  // A linear scan, since the table is keyed by e-mail and not by localId; returns null when no
  // account has this id.
  Account* accountById(const QString& localId) {
    for (auto it = accounts.begin(); it != accounts.end(); ++it)
      if (it->localId == localId) return &*it;
    return nullptr;
  }

  // A signed JWT in the shape of the service's ID tokens.
  QString mintIdToken(const Account& account) {
    // iat and exp share one clock reading, so exp - iat always equals `lifetime` at minting. With
    // lifetime 3600 and now 1000, exp is 4600.
    const qint64 now = nowSeconds();
    QJsonObject header{{"alg", "HS256"}, {"kid", "standin"}, {"typ", "JWT"}};
    QJsonObject identities{{"email", QJsonArray{account.email}}};
    QJsonObject payload{
        {"iss", QStringLiteral("https://securetoken.google.com/") + projectId},
        {"aud", projectId},
        {"auth_time", now},
        {"user_id", account.localId},
        {"sub", account.localId},
        {"iat", now},
        {"exp", now + lifetime},
        {"email", account.email},
        {"email_verified", false},
        {"jti", randomText(12)},  // two tokens of one second differ
        {"firebase", QJsonObject{{"identities", identities}, {"sign_in_provider", "password"}}}};
    // The signature covers the two base64url segments joined by a dot, the same input that
    // verify() rebuilds from an incoming token.
    const QByteArray signingInput =
        base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + "." +
        base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    return QString::fromLatin1(signingInput + "." +
                               base64Url(QMessageAuthenticationCode::hash(
                                   signingInput, signingKey, QCryptographicHash::Sha256)));
  }

  QString mintRefreshToken(const Account& account) {
    const QString token = randomText(48);
    // Records the account's current generation; once setPassword() raises it, refresh() answers
    // this token with TOKEN_EXPIRED.
    refreshTokens.insert(token, {account.localId, account.tokenGeneration});
    return token;
  }

  std::optional<Claims> verify(const QString& idToken) {
    const QStringList parts = idToken.split(QLatin1Char('.'));
    // Tokens that do not have exactly three dot-separated segments are rejected before any
    // decoding.
    if (parts.size() != 3) return std::nullopt;
    const QByteArray signingInput = (parts[0] + QLatin1Char('.') + parts[1]).toLatin1();
    const QByteArray expected = base64Url(
        QMessageAuthenticationCode::hash(signingInput, signingKey, QCryptographicHash::Sha256));
    // The HMAC is recomputed and compared as base64url text, so a token signed by a different
    // instance, which has a different random key, fails here.
    if (expected != parts[2].toLatin1()) return std::nullopt;
    const QJsonObject payload =
        QJsonDocument::fromJson(
            QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding))
            .object();
    Claims claims;
    claims.uid = payload.value(QStringLiteral("user_id")).toString();
    claims.email = payload.value(QStringLiteral("email")).toString();
    claims.issuedAt = payload.value(QStringLiteral("iat")).toInteger();
    claims.expiresAt = payload.value(QStringLiteral("exp")).toInteger();
    // An expiry equal to the current second already counts as expired: exp 4600 fails at 4600. A
    // token whose account has been removed fails too, even if its signature is good.
    if (claims.expiresAt <= nowSeconds() || !accountById(claims.uid)) return std::nullopt;
    return claims;
  }

  // Each sign-in mints a new ID token and a new refresh token. expiresIn is sent as text, as the
  // real replies do.
  ScriptedReply signInReply(const Account& account, const char* kind, bool withRegistered) {
    QJsonObject body{{"kind", QString::fromLatin1(kind)},
                     {"localId", account.localId},
                     {"email", account.email},
                     {"displayName", ""},
                     {"idToken", mintIdToken(account)},
                     {"refreshToken", mintRefreshToken(account)},
                     {"expiresIn", QString::number(lifetime)}};
    if (withRegistered) body.insert(QStringLiteral("registered"), true);
    return jsonReply(body);
  }

  ScriptedReply signInWithPassword(const QJsonObject& body) {
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString password = body.value(QStringLiteral("password")).toString();
    // The checks run in a fixed order. A disabled account reports USER_DISABLED only after the
    // right password, so a wrong password for it still gives INVALID_PASSWORD, or
    // INVALID_LOGIN_CREDENTIALS with protection on.
    if (email.isEmpty() || !plausibleEmail(email))
      return serviceError(QStringLiteral("INVALID_EMAIL"));
    if (password.isEmpty()) return serviceError(QStringLiteral("MISSING_PASSWORD"));
    auto it = accounts.find(email);
    if (it == accounts.end())
      return serviceError(protection ? QStringLiteral("INVALID_LOGIN_CREDENTIALS")
                                     : QStringLiteral("EMAIL_NOT_FOUND"));
    if (it->password != password)
      return serviceError(protection ? QStringLiteral("INVALID_LOGIN_CREDENTIALS")
                                     : QStringLiteral("INVALID_PASSWORD"));
    if (it->disabled) return serviceError(QStringLiteral("USER_DISABLED"));
    return signInReply(*it, "identitytoolkit#VerifyPasswordResponse", true);
  }

  ScriptedReply signUp(const QJsonObject& body) {
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString password = body.value(QStringLiteral("password")).toString();
    if (email.isEmpty()) return serviceError(QStringLiteral("MISSING_EMAIL"));
    if (!plausibleEmail(email)) return serviceError(QStringLiteral("INVALID_EMAIL"));
    if (password.isEmpty()) return serviceError(QStringLiteral("MISSING_PASSWORD"));
    // Length is counted in UTF-16 code units: "abc12" has 5 and is refused, while "abc123" is
    // accepted.
    if (password.size() < 6)
      return serviceError(
          QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
    if (accounts.contains(email)) return serviceError(QStringLiteral("EMAIL_EXISTS"));
    // localId is 28 characters: 24 random bytes give 32 base64url characters, cut to 28.
    Account account{randomText(24).left(28), email, password, false, 0, nowSeconds()};
    accounts.insert(email, account);
    return signInReply(account, "identitytoolkit#SignupNewUserResponse", false);
  }

  ScriptedReply sendOobCode(const QJsonObject& body) {
    const QString type = body.value(QStringLiteral("requestType")).toString();
    const QString email = body.value(QStringLiteral("email")).toString().trimmed();
    // The request is logged before validation, so oobRequests() also shows rejected types and bad
    // addresses. The e-mail is trimmed but keeps its case.
    oob.append({type, email});
    if (type != QLatin1String("PASSWORD_RESET"))
      return serviceError(QStringLiteral("INVALID_REQ_TYPE"));
    if (email.isEmpty()) return serviceError(QStringLiteral("MISSING_EMAIL"));
    if (!plausibleEmail(email)) return serviceError(QStringLiteral("INVALID_EMAIL"));
    // With protection on, an unknown address still gets a success reply, so a caller cannot tell
    // whether the account exists.
    if (!accounts.contains(email.toLower()) && !protection)
      return serviceError(QStringLiteral("EMAIL_NOT_FOUND"));
    return jsonReply(
        {{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", email}});
  }

  ScriptedReply lookup(const QJsonObject& body) {
    const auto claims = verify(body.value(QStringLiteral("idToken")).toString());
    if (!claims) return serviceError(QStringLiteral("INVALID_ID_TOKEN"));
    // verify() has already confirmed that the account exists, so this pointer is not null here.
    const Account* account = accountById(claims->uid);
    const QJsonObject user{
        {"localId", account->localId},
        {"email", account->email},
        {"emailVerified", false},
        {"disabled", account->disabled},
        {"passwordUpdatedAt", double(account->createdAt) * 1000},
        {"validSince", QString::number(account->createdAt)},
        {"createdAt", QString::number(account->createdAt * 1000)},
        {"providerUserInfo",
         QJsonArray{QJsonObject{
             {"providerId", "password"}, {"email", account->email}, {"rawId", account->email}}}}};
    return jsonReply(
        {{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", QJsonArray{user}}});
  }

  ScriptedReply deleteAccount(const QJsonObject& body) {
    const auto claims = verify(body.value(QStringLiteral("idToken")).toString());
    if (!claims) return serviceError(QStringLiteral("INVALID_ID_TOKEN"));
    // Removes only the account. Its refresh tokens stay in the table, and refresh() later answers
    // them with USER_NOT_FOUND.
    accounts.remove(accountById(claims->uid)->email);
    return jsonReply({{"kind", "identitytoolkit#DeleteAccountResponse"}});
  }

  // Token endpoint errors use a different JSON shape from serviceError(): code, message and
  // status, with no "errors" list.
  static ScriptedReply tokenError(const QString& message) {
    return jsonReply(
        {{"error",
          QJsonObject{{"code", 400}, {"message", message}, {"status", "INVALID_ARGUMENT"}}}},
        400);
  }

  ScriptedReply refresh(const RecordedRequest& request) {
    QString grantType, refreshToken;
    if (request.header(QStringLiteral("content-type"))
            .startsWith(QLatin1String("application/json"))) {
      const QJsonObject body = QJsonDocument::fromJson(request.body).object();
      grantType = body.value(QStringLiteral("grant_type")).toString();
      refreshToken = body.value(QStringLiteral("refresh_token")).toString();
    } else {
      // A form body is accepted as well as JSON. '+' is turned into a space first because
      // QUrlQuery does not decode '+' as a space.
      const QUrlQuery form(
          QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
      grantType = form.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded);
      refreshToken = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
    }
    if (grantType != QLatin1String("refresh_token"))
      return tokenError(QStringLiteral("INVALID_GRANT_TYPE"));
    if (refreshToken.isEmpty()) return tokenError(QStringLiteral("MISSING_REFRESH_TOKEN"));
    auto grant = refreshTokens.constFind(refreshToken);
    if (grant == refreshTokens.cend()) return tokenError(QStringLiteral("INVALID_REFRESH_TOKEN"));
    const Account* account = accountById(grant->localId);
    if (!account) return tokenError(QStringLiteral("USER_NOT_FOUND"));
    if (account->disabled) return tokenError(QStringLiteral("USER_DISABLED"));
    // A token minted before the latest setPassword() has an older generation and is refused even
    // though it is still in the table.
    if (grant->generation != account->tokenGeneration)
      return tokenError(QStringLiteral("TOKEN_EXPIRED"));
    const QString idToken = mintIdToken(*account);
    return jsonReply({{"access_token", idToken},
                      {"expires_in", QString::number(lifetime)},
                      {"token_type", "Bearer"},
                      {"refresh_token", refreshToken},
                      {"id_token", idToken},
                      {"user_id", account->localId},
                      {"project_id", projectId}});
  }

  // The lock is taken twice, first inside answer() and then here, so delays are read after
  // answer() has released the mutex. A queued failure reply with delayMs 0 also gets the
  // operation's configured delay.
  ScriptedReply handle(const RecordedRequest& request) {
    QString operation;
    ScriptedReply reply = answer(request, &operation);
    std::lock_guard lock(mutex);
    if (reply.delayMs == 0) reply.delayMs = delays.value(operation);
    return reply;
  }

  ScriptedReply answer(const RecordedRequest& request, QString* operationOut) {
    QString& operation = *operationOut;
    // The path is percent-decoded so that "accounts%3AsignUp" finds the same operation as
    // "accounts:signUp".
    const QString path = QUrl::fromPercentEncoding(request.path.toUtf8());
    std::lock_guard lock(mutex);
    const QString accounts = identityPrefix + QStringLiteral("/v1/accounts:");
    if (path == tokenPrefix + QStringLiteral("/v1/token")) {
      operation = QStringLiteral("token");
    } else if (path.startsWith(accounts)) {
      // The operation is whatever follows the colon: "/v1/accounts:lookup" with an empty prefix
      // gives "lookup".
      operation = path.mid(accounts.size());
    } else {
      return jsonReply({{"error", QJsonObject{{"code", 404}, {"message", "Not Found"}}}}, 404);
    }
    auto scripted = failures.find(operation);
    // Queued failures come before the key check and the counter, so they are served even without a
    // key and are not counted.
    if (scripted != failures.end() && !scripted->isEmpty()) return scripted->takeFirst();

    const QString key = request.queryValue(QStringLiteral("key"));
    if (key.isEmpty())
      return jsonReply({{"error", QJsonObject{{"code", 403},
                                              {"message",
                                               "Method doesn't allow unregistered callers (callers "
                                               "without established identity). Please use API Key "
                                               "or other form of API consumer identity to call "
                                               "this API."},
                                              {"status", "PERMISSION_DENIED"}}}},
                       403);
    if (key != apiKey) {
      const QString message = QStringLiteral("API key not valid. Please pass a valid API key.");
      return jsonReply(
          {{"error",
            QJsonObject{{"code", 400},
                        {"message", message},
                        {"errors", QJsonArray{QJsonObject{{"message", message},
                                                          {"domain", "global"},
                                                          {"reason", "badRequest"}}}},
                        {"status", "INVALID_ARGUMENT"},
                        {"details", QJsonArray{QJsonObject{
                                        {"@type", "type.googleapis.com/google.rpc.ErrorInfo"},
                                        {"reason", "API_KEY_INVALID"},
                                        {"domain", "googleapis.com"}}}}}}},
          400);
    }
    // Only requests with the right key are counted. An unknown operation is counted too, and then
    // gets 404 after the JSON check.
    ++counts[operation];
    // The token endpoint reads its own body formats, so it skips the JSON-only parse below.
    if (operation == QLatin1String("token")) return refresh(request);

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
      return jsonReply({{"error", QJsonObject{{"code", 400},
                                              {"message", "Invalid JSON payload received."},
                                              {"status", "INVALID_ARGUMENT"}}}},
                       400);
    const QJsonObject body = doc.object();
    if (operation == QLatin1String("signInWithPassword")) return signInWithPassword(body);
    if (operation == QLatin1String("signUp")) return signUp(body);
    if (operation == QLatin1String("sendOobCode")) return sendOobCode(body);
    if (operation == QLatin1String("lookup")) return lookup(body);
    if (operation == QLatin1String("delete")) return deleteAccount(body);
    return jsonReply({{"error", QJsonObject{{"code", 404}, {"message", "Not Found"}}}}, 404);
  }
};

// The signing key is new for each instance, so ID tokens from one instance never verify on
// another.
IdentityStandIn::IdentityStandIn(QString apiKey, int port, QString projectId, const TlsFiles* tls)
    : d(std::make_unique<Impl>()) {
  d->apiKey = std::move(apiKey);
  d->projectId = std::move(projectId);
  d->signingKey = randomText(32).toLatin1();
  HttpStandIn::Options options;
  options.port = port;
  options.tls = tls;
  d->http = std::make_unique<HttpStandIn>(options);
  // The handler keeps a raw Impl pointer; that is safe only because the destructor stops the
  // server before Impl goes away.
  d->http->route(
      QStringLiteral("POST"), QStringLiteral("/v1/*"),
      [impl = d.get()](const RecordedRequest& request) { return impl->handle(request); });
}

IdentityStandIn::~IdentityStandIn() {
  d->http.reset();  // no handler runs from here on
}

bool IdentityStandIn::isRunning() const { return d->http->isRunning(); }
int IdentityStandIn::port() const { return d->http->port(); }
QString IdentityStandIn::origin() const { return d->http->origin(); }
HttpStandIn& IdentityStandIn::http() { return *d->http; }

void IdentityStandIn::setPrefixes(const QString& identityPrefix, const QString& tokenPrefix) {
  std::lock_guard lock(d->mutex);
  d->identityPrefix = identityPrefix;
  d->tokenPrefix = tokenPrefix;
  const auto handler = [impl = d.get()](const RecordedRequest& request) {
    return impl->handle(request);
  };
  for (const QString& prefix : {identityPrefix, tokenPrefix})
    if (!prefix.isEmpty())
      d->http->route(QStringLiteral("POST"), prefix + QStringLiteral("/*"), handler);
}

QString IdentityStandIn::identityOrigin() const {
  std::lock_guard lock(d->mutex);
  return d->http->origin() + d->identityPrefix;
}

QString IdentityStandIn::tokenOrigin() const {
  std::lock_guard lock(d->mutex);
  return d->http->origin() + d->tokenPrefix;
}

QString IdentityStandIn::addAccount(const QString& email, const QString& password) {
  std::lock_guard lock(d->mutex);
  const QString key = email.trimmed().toLower();
  // QHash::insert replaces any account with the same e-mail and gives it a new localId. Refresh
  // tokens of the replaced account then get USER_NOT_FOUND.
  Impl::Account account{randomText(24).left(28), key, password, false, 0, nowSeconds()};
  d->accounts.insert(key, account);
  return account.localId;
}

bool IdentityStandIn::hasAccount(const QString& email) const {
  std::lock_guard lock(d->mutex);
  return d->accounts.contains(email.trimmed().toLower());
}

void IdentityStandIn::setDisabled(const QString& email, bool disabled) {
  std::lock_guard lock(d->mutex);
  auto it = d->accounts.find(email.trimmed().toLower());
  if (it != d->accounts.end()) it->disabled = disabled;
}

void IdentityStandIn::setPassword(const QString& email, const QString& password) {
  std::lock_guard lock(d->mutex);
  auto it = d->accounts.find(email.trimmed().toLower());
  if (it == d->accounts.end()) return;
  it->password = password;
  // Raising the generation revokes every refresh token issued before this call.
  ++it->tokenGeneration;
}

void IdentityStandIn::removeAccount(const QString& email) {
  std::lock_guard lock(d->mutex);
  d->accounts.remove(email.trimmed().toLower());
}

void IdentityStandIn::removeAccountById(const QString& localId) {
  std::lock_guard lock(d->mutex);
  const Impl::Account* account = d->accountById(localId);
  if (!account) return;
  d->accounts.remove(account->email);
  // Unlike removeAccount(), this also erases the account's refresh tokens, so a refresh later gets
  // INVALID_REFRESH_TOKEN and not USER_NOT_FOUND.
  for (auto it = d->refreshTokens.begin(); it != d->refreshTokens.end();)
    it = it->localId == localId ? d->refreshTokens.erase(it) : std::next(it);
}

void IdentityStandIn::setApiKey(const QString& key) {
  std::lock_guard lock(d->mutex);
  d->apiKey = key;
}

void IdentityStandIn::setIdTokenLifetime(int seconds) {
  std::lock_guard lock(d->mutex);
  d->lifetime = seconds;
}

void IdentityStandIn::setEmailEnumerationProtection(bool on) {
  std::lock_guard lock(d->mutex);
  d->protection = on;
}

void IdentityStandIn::setDelay(const QString& operation, int ms) {
  std::lock_guard lock(d->mutex);
  d->delays.insert(operation, ms);
}

void IdentityStandIn::failNext(const QString& operation, const ScriptedReply& reply, int times) {
  std::lock_guard lock(d->mutex);
  // Replies are appended behind any that are already queued; a `times` of 0 or less queues
  // nothing.
  for (int i = 0; i < times; ++i) d->failures[operation].append(reply);
}

// The "errors" entry repeats the message with the reason "invalid", in the service's error shape.
ScriptedReply IdentityStandIn::serviceError(const QString& message, int status) {
  const QString reason = QStringLiteral("invalid");
  return jsonReply(
      {{"error", QJsonObject{{"code", status},
                             {"message", message},
                             {"errors", QJsonArray{QJsonObject{{"message", message},
                                                               {"domain", "global"},
                                                               {"reason", reason}}}}}}},
      status);
}

QList<IdentityStandIn::OobRequest> IdentityStandIn::oobRequests() const {
  std::lock_guard lock(d->mutex);
  return d->oob;
}

int IdentityStandIn::count(const QString& operation) const {
  std::lock_guard lock(d->mutex);
  // An operation that was never reached gives 0.
  return d->counts.value(operation);
}

std::optional<IdentityStandIn::Claims> IdentityStandIn::verifyIdToken(
    const QString& idToken) const {
  // verify() reads the account table, so the lock is needed even though this call changes nothing.
  std::lock_guard lock(d->mutex);
  return d->verify(idToken);
}

}  // namespace vexo::test
