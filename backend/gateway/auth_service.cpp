/*
 * Answers the requests under /auth/v1/: sign-up, password and refresh sign-ins, logout, recovery,
 * address changes, the caller's own account and the admin's account endpoints. execute parses the
 * body, picks a handler by path and method, and the handler works on the auth.* tables through the
 * given connection and returns a complete HttpReply. Sign-ins and refreshes meet in issueSession,
 * which writes the session and refresh token rows and signs the access token; bearerUser later
 * checks such a token against those same rows. Mails are only recorded as rows in
 * local_backend.outbox. The state lives in the database, so row locks, conditional updates and "on
 * conflict" clauses keep parallel requests consistent.
 */
#include "auth_service.h"

#include "data/regla_email.h"
#include "jwt.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>

namespace {

// An error before it is shaped for the client. The members of extra are copied to the top level of
// the answer's body, next to the code and the message, as passwordProblem does with its
// "weak_password" details.
struct AuthError {
    int status;
    QString code;
    QString message;
    QJsonObject extra = {};
};

// Two body shapes exist for one error, and the presence of the version header alone picks between
// them; its value is not compared. With the header, "code" is the text code; without it, "code" is
// the HTTP status and the text moves to "error_code". A client that reads "code" therefore depends
// on which shape it asked for.
HttpReply authErrorReply(const HttpRequest &request, const AuthError &e) {
    const bool modern = !request.header("x-supabase-api-version").isEmpty();
    QJsonObject body;
    if (modern) {
        body = {{"code", e.code}, {"message", e.message}};
    } else {
        body = {{"code", e.status}, {"error_code", e.code}, {"msg", e.message}};
    }
    // Inserted after the basic members, so an extra member with the same key would replace one of
    // them.
    for (auto it = e.extra.begin(); it != e.extra.end(); ++it)
        body.insert(it.key(), it.value());
    HttpReply reply = HttpReply::json(e.status, QJsonDocument(body));
    // Sent with both body shapes, so a client can read the text code without knowing which one it
    // got.
    reply.header("x-sb-error-code", e.code.toUtf8());
    if (modern)
        reply.header("X-Supabase-Api-Version", "2024-01-01");
    return reply;
}

HttpReply databaseError(const HttpRequest &request, const SqlError &e) {
    // A value the database cannot take (a NUL in an address, a password or a token, a JSON text it cannot
    // store) is the request's fault, as the REST side answers it: a 500 told the caller to try again.
    if (e.code.startsWith(QLatin1String("22")))
        return authErrorReply(request, {400, QStringLiteral("validation_failed"), e.message});
    // Every other failure lands here, including a statement that ran but gave no row where the
    // caller needed one.
    return authErrorReply(request, {500, QStringLiteral("unexpected_failure"), e.message});
}

qint64 nowSecs() {
    return QDateTime::currentSecsSinceEpoch();
}

QString newRefreshToken() {
    // 24 random bytes are 192 bits, and base64 turns each 3 bytes into 4 characters, so a token is
    // 32 characters long and needs no padding. The URL alphabet lets it stand in a link unescaped,
    // which matters because requestEmailChange uses the same function for the token it mails.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Every address the auth service takes (sign-up, recovery, a new address, the admin's accounts) follows the
// program's own rule, which also bounds its length: an address is kept in the accounts and the outbox.
bool validEmail(const QString &email) {
    return ReglaEmail::valida(email);
}

// No value means the password is acceptable. The length is QString's, counted in UTF-16 units:
// "abcde" is refused and "abcdef" passes.
std::optional<AuthError> passwordProblem(const QString &password) {
    if (password.size() < 6) {
        return AuthError{
            422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters."),
            QJsonObject{{"weak_password", QJsonObject{{"reasons", QJsonArray{"length"}},
                                                      {"message", "Password should be at least 6 characters."}}}}};
    }
    return std::nullopt;
}

// Shared by the check before a write and the handling of a write that lost a race, so both give
// the same answer.
AuthError emailExists() {
    return {422, QStringLiteral("email_exists"),
            QStringLiteral("A user with this email address has already been registered")};
}

// Tells "no body" from "bad body": a blank body is fine and reads as an empty object, while broken
// JSON or JSON of another kind, such as [1], sets *ok to false. Handlers can therefore look up
// keys without asking whether a body was sent.
QJsonObject bodyObject(const HttpRequest &request, bool *ok) {
    if (request.body.trimmed().isEmpty()) {
        *ok = true;
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

// Three outcomes: no value when the statement failed, with *error filled; an empty object when no
// such account exists; otherwise the account as auth.user_json renders it. Callers here test only
// for the first, so an account deleted meanwhile shows up as an empty object.
std::optional<QJsonObject> userJson(QSqlDatabase &db, const QString &id, SqlError *error) {
    QSqlQuery q(db);
    if (!Sql::exec(q, QStringLiteral("select auth.user_json(u)::text from auth.users u where u.id = ?::uuid"), {id},
                   error))
        return std::nullopt;
    if (!q.next())
        return QJsonObject();
    return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
}

QByteArray accessToken(const QJsonObject &user, const QString &sessionId, const GatewayConfig &config,
                       qint64 *expiresAt) {
    // One reading of the clock serves "iat", "exp" and the "amr" time, so they agree exactly. With
    // now = 1000000 and a lifetime of 3600 seconds, "exp" is 1003600, and the caller gets that
    // same number through expiresAt for the "expires_at" of its answer.
    const qint64 now = nowSecs();
    *expiresAt = now + config.accessTokenSeconds;
    // The account's fields are copied as they are now, so a later change of address or metadata
    // appears only in the next token. "session_id" is what bearerUser looks up afterwards, and the
    // fixed role "authenticated" is why a user's token does not open the admin endpoints, which
    // ask for "service_role".
    const QJsonObject claims{
        {"iss", config.publicUrl + QLatin1String("/auth/v1")},
        {"sub", user.value("id")},
        {"aud", "authenticated"},
        {"exp", *expiresAt},
        {"iat", now},
        {"email", user.value("email")},
        {"phone", user.value("phone")},
        {"app_metadata", user.value("app_metadata")},
        {"user_metadata", user.value("user_metadata")},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", QJsonArray{QJsonObject{{"method", "password"}, {"timestamp", now}}}},
        {"session_id", sessionId},
        {"is_anonymous", user.value("is_anonymous")},
    };
    return Jwt::sign(claims, config.jwtSecret);
}

// A new session for `userId`: the session row, its first refresh token and the answer.
HttpReply issueSession(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config, const QString &userId,
                       const QString &existingSession = {}, const QString &parentToken = {}) {
    SqlError error;
    QSqlQuery q(db);
    // An empty existingSession means a fresh sign-in, which creates the session; a given one means
    // a refresh, which goes on with it. No transaction is started here: refreshGrant calls this
    // inside its own, so that the new token and the revoking of the old one are committed
    // together.
    QString sessionId = existingSession;
    if (sessionId.isEmpty()) {
        if (!Sql::exec(q, QStringLiteral("insert into auth.sessions (user_id) values (?::uuid) returning id::text"),
                       {userId}, &error) ||
            !q.next())
            return databaseError(request, error);
        sessionId = q.value(0).toString();
        // Only a new session counts as a sign-in; a refresh marks the session's refreshed_at
        // instead and leaves this time alone.
        if (!Sql::exec(q, QStringLiteral("update auth.users set last_sign_in_at = now() where id = ?::uuid"), {userId},
                       &error))
            return databaseError(request, error);
    } else if (!Sql::exec(q, QStringLiteral("update auth.sessions set refreshed_at = now() where id = ?::uuid"),
                          {sessionId}, &error)) {
        return databaseError(request, error);
    }
    const QString refresh = newRefreshToken();
    // parent names the token that was exchanged for this one, which chains a session's tokens
    // together. The first token of a session has none, and a typed null QVariant is bound for it
    // so that the column gets SQL null rather than an empty text.
    if (!Sql::exec(q,
                   QStringLiteral("insert into auth.refresh_tokens (token, user_id, session_id, parent) "
                                  "values (?, ?::uuid, ?::uuid, ?)"),
                   {refresh, userId, sessionId,
                    parentToken.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : parentToken},
                   &error))
        return databaseError(request, error);
    // Read after the updates above, so the answer and the token's claims already carry the new
    // last_sign_in_at if auth.user_json shows it.
    const auto user = userJson(db, userId, &error);
    if (!user)
        return databaseError(request, error);
    qint64 expiresAt = 0;
    const QByteArray token = accessToken(*user, sessionId, config, &expiresAt);
    const QJsonObject session{{"access_token", QString::fromLatin1(token)},
                              {"token_type", "bearer"},
                              {"expires_in", config.accessTokenSeconds},
                              {"expires_at", expiresAt},
                              {"refresh_token", refresh},
                              {"user", *user}};
    return HttpReply::json(200, QJsonDocument(session));
}

HttpReply passwordGrant(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config,
                        const QJsonObject &body) {
    const QString email = body.value("email").toString().trimmed();
    const QString password = body.value("password").toString();
    if (email.isEmpty() && body.value("phone").toString().isEmpty())
        return authErrorReply(request,
                              {400, QStringLiteral("validation_failed"), QStringLiteral("missing email or phone")});
    SqlError error;
    QSqlQuery q(db);
    // The database compares the password: crypt with the stored hash as its salt argument repeats
    // the hashing with the same salt and cost, and gives back the stored text only for the right
    // password. The "is not null" part makes the result plain false for an account without a
    // password. The ban is read as false when banned_until is null.
    if (!Sql::exec(
            q,
            QStringLiteral("select id::text, encrypted_password is not null and encrypted_password = "
                           "crypt(?, encrypted_password), email_confirmed_at is not null, "
                           "coalesce(banned_until > now(), false) from auth.users where lower(email) = lower(?)"),
            {password, email}, &error))
        return databaseError(request, error);
    // An unknown address and a wrong password get the same answer. The unconfirmed and banned
    // answers come after this test, so only a caller who knows the password learns of those
    // states.
    if (!q.next() || !q.value(1).toBool())
        return authErrorReply(
            request, {400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials")});
    if (!q.value(2).toBool())
        return authErrorReply(request,
                              {400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed")});
    if (q.value(3).toBool())
        return authErrorReply(request, {400, QStringLiteral("user_banned"), QStringLiteral("User is banned")});
    const QString userId = q.value(0).toString();
    // The row's values must be read before this, since finish releases the result.
    q.finish();
    return issueSession(db, request, config, userId);
}

HttpReply refreshGrant(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config,
                       const QJsonObject &body) {
    const QString token = body.value("refresh_token").toString();
    if (token.isEmpty())
        return authErrorReply(request,
                              {400, QStringLiteral("validation_failed"), QStringLiteral("Refresh token is not valid")});
    SqlError error;
    // From the "begin" below until the commit, everything on this connection is one transaction,
    // including what issueSession writes. No return before the commit ends it with a rollback
    // here, so the caller must not take the connection for idle after an error.
    QSqlQuery q(db);
    // Lock the token row so two refreshes with one token cannot both rotate it.
    if (!Sql::execPlain(db, QStringLiteral("begin"), &error) ||
        !Sql::exec(q,
                   QStringLiteral("select t.user_id::text, t.session_id::text, t.revoked, "
                                  "coalesce(u.banned_until > now(), false) from auth.refresh_tokens t "
                                  "join auth.users u on u.id = t.user_id where t.token = ? for update of t"),
                   {token}, &error))
        return databaseError(request, error);
    // The row lock decides parallel refreshes: the second request waits for the first to commit,
    // then, at PostgreSQL's default isolation, reads the row as revoked and takes the reuse branch
    // below. A client must therefore not send one refresh token twice, even at the same moment.
    if (!q.next())
        return authErrorReply(request, {400, QStringLiteral("refresh_token_not_found"),
                                        QStringLiteral("Invalid Refresh Token: Refresh Token Not Found")});
    const QString userId = q.value(0).toString();
    const QString sessionId = q.value(1).toString();
    const bool revoked = q.value(2).toBool();
    const bool banned = q.value(3).toBool();
    q.finish();
    if (revoked) {
        // A rotated token used again: the whole session is treated as stolen and ended.
        Sql::exec(q, QStringLiteral("delete from auth.sessions where id = ?::uuid"), {sessionId}, &error);
        // Committed although the answer is an error: the deletion of the session has to last, and
        // it would be lost if the transaction were rolled back.
        Sql::commit(db, &error);
        return authErrorReply(request, {400, QStringLiteral("refresh_token_already_used"),
                                        QStringLiteral("Invalid Refresh Token: Already Used")});
    }
    // Tested before the token is revoked, so a banned user's token stays unused and can be
    // exchanged once the ban is over, if its session still exists.
    if (banned)
        return authErrorReply(request, {400, QStringLiteral("user_banned"), QStringLiteral("User is banned")});
    if (!Sql::exec(q,
                   QStringLiteral("update auth.refresh_tokens set revoked = true, updated_at = now() where token = ?"),
                   {token}, &error))
        return databaseError(request, error);
    // Passing the session and the old token makes this a continuation: the session id stays the
    // same in the new access token, and the new refresh token gets the old one as its parent.
    HttpReply reply = issueSession(db, request, config, userId, sessionId, token);
    // The commit depends on the new token having been made. If issueSession fails, the old token's
    // revoking is not committed either, so the client is not left with a spent token and no
    // successor.
    if (reply.status == 200 && !Sql::commit(db, &error))
        return databaseError(request, error);
    return reply;
}

// The user of a bearer token, checked as the auth server checks it.
struct TokenUser {
    // Holds a valid, non-null UUID of an existing account when it comes from bearerUser, so it can
    // be cast to uuid in later statements.
    QString userId;
    // Names a session row that existed at the time of the check.
    QString sessionId;
    QJsonObject claims;
};

std::optional<TokenUser> bearerUser(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config,
                                    HttpReply *reply) {
    // Returns a value only when the signature, the expiry, the account and the session all hold;
    // otherwise *reply is the finished error and the caller just returns it. On success *reply is
    // left untouched.
    const QByteArray auth = request.header("authorization");
    // Both accepted spellings are seven characters long with the space, which is what mid(7) below
    // relies on. Another scheme word of a different length would need its own offset.
    if (!auth.startsWith("Bearer ") && !auth.startsWith("bearer ")) {
        *reply = authErrorReply(request, {401, QStringLiteral("no_authorization"),
                                          QStringLiteral("This endpoint requires a valid Bearer token")});
        return std::nullopt;
    }
    QJsonObject claims;
    const Jwt::Verdict verdict = Jwt::verify(auth.mid(7).trimmed(), config.jwtSecret, nowSecs(), &claims);
    if (verdict != Jwt::Verdict::Valid) {
        *reply = authErrorReply(
            request, {403, QStringLiteral("bad_jwt"),
                      verdict == Jwt::Verdict::Expired
                          ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid "
                                           "claims: token is expired")
                          : QStringLiteral("invalid JWT: unable to parse or verify signature, signature is "
                                           "invalid")});
        return std::nullopt;
    }
    TokenUser out{claims.value("sub").toString(), claims.value("session_id").toString(), claims};
    // Checked before the query, because a text that is no UUID would make the ::uuid cast fail and
    // turn a bad token into a database error.
    if (out.userId.isEmpty() || QUuid::fromString(out.userId).isNull()) {
        *reply = authErrorReply(request,
                                {403, QStringLiteral("bad_jwt"), QStringLiteral("invalid claim: missing sub claim")});
        return std::nullopt;
    }
    SqlError error;
    QSqlQuery q(db);
    // Two "exists" in one statement always give one row, so both facts come from a single round
    // trip. If the session id is no UUID, the null UUID is bound in its place: the cast then
    // works, and the missing session is reported by the test below rather than as a failed
    // statement.
    if (!Sql::exec(q,
                   QStringLiteral("select exists (select 1 from auth.users where id = ?::uuid), "
                                  "exists (select 1 from auth.sessions where id = ?::uuid)"),
                   {out.userId,
                    QUuid::fromString(out.sessionId).isNull() ? QUuid().toString(QUuid::WithoutBraces) : out.sessionId},
                   &error) ||
        !q.next()) {
        *reply = databaseError(request, error);
        return std::nullopt;
    }
    // The account is tested before the session, so the token of a deleted user is answered with
    // user_not_found even if its session is gone too.
    if (!q.value(0).toBool()) {
        *reply = authErrorReply(request, {403, QStringLiteral("user_not_found"),
                                          QStringLiteral("User from sub claim in JWT does not exist")});
        return std::nullopt;
    }
    // This is what makes logout take effect at once: a token whose session row was deleted is
    // refused here even though its signature is good and its "exp" lies ahead.
    if (!q.value(1).toBool()) {
        *reply = authErrorReply(request, {403, QStringLiteral("session_not_found"),
                                          QStringLiteral("Session from session_id claim in JWT does not exist")});
        return std::nullopt;
    }
    return out;
}

bool signupAutoconfirm(QSqlDatabase &db, const QString &email, const GatewayConfig &config) {
    const QString domain = email.section(QLatin1Char('@'), 1).toLower();
    QSqlQuery q(db);
    SqlError error;
    // False sorts before true, so ordering by scope = '*' puts the domain's own row ahead of the
    // general one, and "limit 1" keeps it. Having no row, no "autoconfirm" in the setting or a
    // failed statement all fall through to the configured default.
    if (Sql::exec(q,
                  QStringLiteral("select (setting->>'autoconfirm')::boolean from local_backend.control "
                                 "where kind = 'auth:signup' and scope in (?, '*') order by scope = '*' limit 1"),
                  {domain}, &error) &&
        q.next() && !q.value(0).isNull())
        return q.value(0).toBool();
    return config.autoconfirm;
}

// A test's fault on creating accounts of an e-mail domain (control "auth:admin_create"): after the account is
// made, the answer fails ({"status": 500}) or comes late ({"delay_ms": n}), as a service that errs or stalls past
// its caller's patience once it did its work.
std::optional<QJsonObject> adminCreateFault(QSqlDatabase &db, const QString &email) {
    QSqlQuery q(db);
    SqlError error;
    if (Sql::exec(q,
                  QStringLiteral("select setting::text from local_backend.control where kind = 'auth:admin_create' "
                                 "and scope in (?, '*') order by scope = '*' limit 1"),
                  {email.section(QLatin1Char('@'), 1).toLower()}, &error) &&
        q.next())
        return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    return std::nullopt;
}

// Only adds a row and sends nothing. It runs on the caller's connection, so inside a transaction
// the row appears or vanishes together with the caller's other changes; recover and
// requestEmailChange count on that.
bool recordOutbox(QSqlDatabase &db, const QString &channel, const QString &email, const QJsonObject &payload,
                  SqlError *error) {
    QSqlQuery q(db);
    return Sql::exec(
        q, QStringLiteral("insert into local_backend.outbox (channel, email, payload) values (?, ?, ?::jsonb)"),
        {channel, email, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}, error);
}

// A part of an allow-list pattern as an expression of the whole part: "**" any characters, "*" any but "." and "/".
QRegularExpression allowPattern(const QString &pattern) {
    QString expression;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) == QLatin1Char('*')) {
            // Looks one character ahead so that "**" is taken as one wildcard, and the index then
            // skips the second star. Read as two single stars it would still stop at "." and "/".
            const bool any = i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('*');
            expression += any ? QStringLiteral(".*") : QStringLiteral("[^./]*");
            i += any ? 1 : 0;
        } else {
            // Escaping keeps the pattern's other characters literal: "*.example.com" becomes an
            // expression that accepts "app.example.com" but neither "a.b.example.com" nor
            // "appxexample.com".
            expression += QRegularExpression::escape(pattern.at(i));
        }
    }
    // Anchored at both ends, so a match inside a longer text does not count, and an empty pattern
    // accepts only an empty text.
    return QRegularExpression(QRegularExpression::anchoredPattern(expression));
}

// The host (and port) of a pattern is matched against the address's own host, the rest against what follows it: on
// the whole text "https://*.example.com/**" matched "https://1.2.3.4?.example.com/", which goes to 1.2.3.4.
bool matchesAllowed(const QString &pattern, const QUrl &url) {
    // A pattern without "://", or with nothing before it, matches no address. The scheme is
    // compared literally and takes no wildcards.
    const qsizetype schemeEnd = pattern.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0 || url.scheme() != pattern.left(schemeEnd).toLower())
        return false;
    const qsizetype start = schemeEnd + 3;
    const qsizetype pathStart = pattern.indexOf(QLatin1Char('/'), start);
    // Lower case, because QUrl gives the host in lower case; the path part below keeps its case
    // and is compared case-sensitively.
    const QString authority = pattern.mid(start, pathStart < 0 ? -1 : pathStart - start).toLower();
    const QString rest = pathStart < 0 ? QString() : pattern.mid(pathStart);
    const QString host =
        url.host(QUrl::FullyEncoded) + (url.port() >= 0 ? QLatin1Char(':') + QString::number(url.port()) : QString());
    const QString following = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    return allowPattern(authority).match(host).hasMatch() && allowPattern(rest).match(following).hasMatch();
}

bool underSite(const QUrl &url, const QUrl &site) {
    if (url.scheme() != site.scheme() || url.host().isEmpty() ||
        url.host().compare(site.host(), Qt::CaseInsensitive) != 0)
        return false;
    const int standard = site.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(standard) != site.port(standard))
        return false;
    // Resolving "." and ".." comes before the comparison on both sides: "/app/../other" is
    // compared as "/other" and so does not pass as something under "/app".
    QString base = site.adjusted(QUrl::NormalizePathSegments).path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString path = url.adjusted(QUrl::NormalizePathSegments).path();
    // The added slash makes the match end at a path segment: with a base of "/app", "/app" and
    // "/app/x" pass and "/application" does not. A site at the root has an empty base and takes
    // every path of its host.
    return base.isEmpty() || path == base || path.startsWith(base + QLatin1Char('/'));
}

bool allowedRedirect(const GatewayConfig &config, const QString &requested) {
    // Plain characters only: a browser reads a backslash as a slash and drops tabs and line ends, so neither may
    // make it read another host than this check did.
    for (const QChar c : requested) {
        // Everything outside printable ASCII is refused, the space included, so a caller has to
        // send other characters percent-encoded and an international host name in its ASCII form.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == QLatin1Char('\\'))
            return false;
    }
    // Strict mode reports a malformed address as invalid. The tolerant mode would repair it, and
    // the address checked would then differ from the text that redirectAddress hands on.
    const QUrl url(requested, QUrl::StrictMode);
    // An address with a scheme of its own and no user part: "//host" borrows the scheme, and in
    // "https://site@host" the site is only a user name.
    if (!url.isValid() || url.scheme().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // The site's own pages need no entry in the allow-list; with an empty list they are the only
    // accepted targets.
    if (underSite(url, QUrl(config.siteAddress())))
        return true;
    for (const QString &pattern : config.redirectAllowList) {
        if (matchesAllowed(pattern, url))
            return true;
    }
    return false;
}

HttpReply signup(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config, const QJsonObject &body) {
    const QString email = body.value("email").toString().trimmed();
    const QString password = body.value("password").toString();
    if (email.isEmpty() || !validEmail(email))
        return authErrorReply(request, {400, QStringLiteral("validation_failed"),
                                        QStringLiteral("Unable to validate email address: invalid format")});
    if (const auto problem = passwordProblem(password))
        return authErrorReply(request, *problem);
    // Decided once before the loop, so the conflict answer, the inserted row and the final answer
    // all follow the same rule, even if the control row changes meanwhile.
    const bool autoconfirm = signupAutoconfirm(db, email, config);
    SqlError error;
    QSqlQuery q(db);
    const QJsonObject data = body.value("data").toObject();
    QString userId;
    // Parallel sign-ups of one address: the insert of each but the first finds the address taken (it waits for
    // the first to commit) and answers as a sign-up made after it, never with the unique index's error.
    for (int attempt = 0; userId.isEmpty(); ++attempt) {
        if (!Sql::exec(q,
                       QStringLiteral("select id::text, email_confirmed_at is not null from auth.users "
                                      "where lower(email) = lower(?)"),
                       {email}, &error))
            return databaseError(request, error);
        const bool taken = q.next();
        // In the usual race, attempt 0 finds nothing and its insert conflicts, and attempt 1 finds
        // the winner's row. The limit covers an account that keeps appearing and vanishing between
        // the two statements: attempt 2 does not insert again and answers that the user exists.
        if (taken || attempt == 2) {
            // "!taken" comes first because there is no row to read in that case. What passes this
            // test is an existing account that is still unconfirmed while confirmations are on; a
            // confirmed account is reported as registered.
            if (!taken || autoconfirm || q.value(1).toBool())
                return authErrorReply(
                    request, {422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered")});
            // With confirmations on, a repeated sign-up looks like a fresh one and reveals nothing.
            const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
            // Built without touching the database: the id is random and belongs to no account, and
            // neither the existing row nor the outbox changes.
            return HttpReply::json(200,
                                   QJsonDocument(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                             {"aud", "authenticated"},
                                                             {"role", "authenticated"},
                                                             {"email", email},
                                                             {"phone", ""},
                                                             {"confirmation_sent_at", now},
                                                             {"app_metadata", QJsonObject()},
                                                             {"user_metadata", QJsonObject()},
                                                             {"identities", QJsonArray()},
                                                             {"created_at", now},
                                                             {"updated_at", now},
                                                             {"is_anonymous", false}}));
        }
        q.finish();
        // The two flags set opposite columns: with autoconfirm the account is confirmed now and
        // has no confirmation time sent, otherwise it is the other way round. A conflict inserts
        // nothing and returns no row, which leaves userId empty and sends the loop round again.
        if (!Sql::exec(q,
                       QStringLiteral("insert into auth.users (email, encrypted_password, raw_user_meta_data, "
                                      "email_confirmed_at, confirmation_sent_at) values (?, crypt(?, gen_salt('bf', "
                                      "6)), ?::jsonb, case when ? then now() end, case when ? then null else now() "
                                      "end) on conflict do nothing returning id::text"),
                       {email, password, QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)),
                        autoconfirm ? QStringLiteral("true") : QStringLiteral("false"),
                        autoconfirm ? QStringLiteral("true") : QStringLiteral("false")},
                       &error))
            return databaseError(request, error);
        if (q.next())
            userId = q.value(0).toString();
        q.finish();
    }
    // A confirmed account is signed in at once and gets a session with tokens. Otherwise the
    // answer below is only the account, with no tokens, and the client has to wait for the
    // confirmation.
    if (autoconfirm)
        return issueSession(db, request, config, userId);
    // The requested redirect is filtered before it is stored, so the mail's payload carries either
    // an accepted address or the site's own.
    if (!recordOutbox(db, QStringLiteral("auth:signup"), email,
                      {{"email", email},
                       {"redirect_to", AuthService::redirectAddress(config, request.queryValue("redirect_to"))}},
                      &error))
        return databaseError(request, error);
    const auto user = userJson(db, userId, &error);
    if (!user)
        return databaseError(request, error);
    return HttpReply::json(200, QJsonDocument(*user));
}

HttpReply logout(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config) {
    HttpReply reply;
    // The session must still exist to be logged out, so a second logout with the same access token
    // is refused by bearerUser and not answered with 204.
    const auto user = bearerUser(db, request, config, &reply);
    if (!user)
        return reply;
    const QString scope = request.queryValue(QStringLiteral("scope"));
    SqlError error;
    QSqlQuery q(db);
    bool ok;
    // "local" ends the caller's session and "others" ends all but that one. Any other value, and a
    // missing scope too, falls to the last branch and ends every session of the user, the caller's
    // included.
    if (scope == QLatin1String("local"))
        ok = Sql::exec(q, QStringLiteral("delete from auth.sessions where id = ?::uuid"), {user->sessionId}, &error);
    else if (scope == QLatin1String("others"))
        ok = Sql::exec(q, QStringLiteral("delete from auth.sessions where user_id = ?::uuid and id <> ?::uuid"),
                       {user->userId, user->sessionId}, &error);
    else
        ok = Sql::exec(q, QStringLiteral("delete from auth.sessions where user_id = ?::uuid"), {user->userId}, &error);
    if (!ok)
        return databaseError(request, error);
    return HttpReply::empty(204);
}

HttpReply updatePassword(QSqlDatabase &db, const HttpRequest &request, const QString &userId, const QString &password,
                         bool checkSame) {
    // Runs ahead of any statement, so a password that is too short changes nothing.
    if (const auto problem = passwordProblem(password))
        return authErrorReply(request, *problem);
    SqlError error;
    QSqlQuery q(db);
    // Set when users change their own password and not for the admin. An account that has no
    // password yet gives null here, which reads as false, so setting a first password is accepted.
    if (checkSame) {
        if (!Sql::exec(q,
                       QStringLiteral("select encrypted_password = crypt(?, encrypted_password) from auth.users "
                                      "where id = ?::uuid"),
                       {password, userId}, &error))
            return databaseError(request, error);
        if (q.next() && q.value(0).toBool())
            return authErrorReply(request, {422, QStringLiteral("same_password"),
                                            QStringLiteral("New password should be different from the old password.")});
        q.finish();
    }
    // gen_salt draws a new salt each time, so the stored text changes even when the admin sets the
    // same password again. That is why the sameness test above has to hash with the old salt and
    // cannot compare two new hashes.
    if (!Sql::exec(q,
                   QStringLiteral("update auth.users set encrypted_password = crypt(?, gen_salt('bf', 6)), "
                                  "updated_at = now() where id = ?::uuid"),
                   {password, userId}, &error))
        return databaseError(request, error);
    // A default reply stands for success: the caller checks its status against 200 and goes on, so
    // this value is never sent as the answer. requestEmailChange follows the same convention.
    return {};
}

// Auth mails of one kind (a recovery, an address change) go to an account at most once a minute, as the hosted
// service sends them by default; within the minute the request is refused with the seconds left.
constexpr int kMailSeconds = 60;

// Whether the account `where` names (with `values`) had a mail of the kind whose time `sentColumn` keeps within
// the minute: then `*reply` is the refusal (or the database's failure).
bool mailTooSoon(QSqlDatabase &db, const HttpRequest &request, const QString &sentColumn, const QString &where,
                 const QVariantList &values, HttpReply *reply) {
    SqlError error;
    QSqlQuery q(db);
    // The time left, rounded up: a mail sent 12.3 seconds ago leaves 47.7, so the caller is told
    // 48. sentColumn and where become part of the SQL text and must come from the code, never from
    // a request; request values belong in values. The bindings follow the order of the
    // placeholders: the seconds, the values of where, the seconds again.
    if (!Sql::exec(q,
                   QStringLiteral("select greatest(1, ceil(extract(epoch from %1 + make_interval(secs => ?) - "
                                  "now())))::int from auth.users where %2 and %1 > now() - make_interval(secs => ?)")
                       .arg(sentColumn, where),
                   QVariantList{kMailSeconds} + values + QVariantList{kMailSeconds}, &error)) {
        *reply = databaseError(request, error);
        // True also on a database failure, because *reply is then filled and the caller has to
        // return it in either case.
        return true;
    }
    // No row has two causes that are not told apart: no account fits where, or its last mail is
    // older than the minute or was never sent.
    if (!q.next())
        return false;
    *reply = authErrorReply(
        request,
        {429, QStringLiteral("over_email_send_rate_limit"),
         QStringLiteral("For security purposes, you can only request this after %1 seconds.").arg(q.value(0).toInt())});
    return true;
}

// Applies e-mail, metadata and confirmation changes shared by PUT /user and the admin update.
// A user's own change of address waits until the new address confirms it (the link mailed there, see
// verifyEmailChange), as the hosted service does: until then sign-in, tokens and the rows matched by address keep
// the old one.
HttpReply requestEmailChange(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config,
                             const QString &userId, const QString &email) {
    SqlError error;
    QSqlQuery q(db);
    // The plain token goes only into the mail's payload. The row keeps its SHA-256 in hex, and
    // verifyEmailChange hashes the token it receives in the same way to find the row.
    const QString token = newRefreshToken();
    // Used by the update and by mailTooSoon below, so both speak of the same account. Asking for
    // the address one already has, in whatever letter case, matches no row in either: nothing is
    // mailed and the request succeeds.
    const QString differs = QStringLiteral("id = ?::uuid and lower(coalesce(email, '')) <> lower(?)");
    // The mark and its mail are kept together or not at all, and the row's lock makes two changes at once one.
    if (!Sql::execPlain(db, QStringLiteral("begin"), &error) ||
        !Sql::exec(q,
                   QStringLiteral("update auth.users set email_change = ?, email_change_token_new = "
                                  "encode(sha256(convert_to(?, 'UTF8')), 'hex'), email_change_sent_at = now(), "
                                  "updated_at = now() where %1 and (email_change_sent_at is null or "
                                  "email_change_sent_at <= now() - make_interval(secs => ?))")
                       .arg(differs),
                   {email, token, userId, email, kMailSeconds}, &error))
        return databaseError(request, error);
    // False when the address is the current one or when a mail went out within the minute. The
    // update cannot tell which, so mailTooSoon is asked after the commit and refuses only in the
    // second case.
    const bool marked = q.numRowsAffected() > 0;
    q.finish();
    if (marked &&
        !recordOutbox(db, QStringLiteral("auth:email_change"), email,
                      {{"email", email},
                       {"token", token},
                       {"redirect_to", AuthService::redirectAddress(config, request.queryValue("redirect_to"))}},
                      &error))
        return databaseError(request, error);
    // The changes that follow in the request are made outside this transaction.
    if (!Sql::commit(db, &error))
        return databaseError(request, error);
    HttpReply refusal;
    if (!marked && mailTooSoon(db, request, QStringLiteral("email_change_sent_at"), differs, {userId, email}, &refusal))
        return refusal;
    return {};
}

// `session`: the caller's own session when a user changes himself (empty for the admin endpoints).
HttpReply applyUserChanges(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config,
                           const QString &userId, const QJsonObject &body, bool admin, const QString &session = {}) {
    // Applies the keys that are present, in a fixed order: address, metadata, confirmation, ban,
    // password. An absent key leaves its column alone, so an empty body changes nothing and simply
    // returns the account, which is how the GET endpoints use this. Nothing here undoes earlier
    // steps when a later one is refused.
    SqlError error;
    QSqlQuery q(db);
    if (body.contains("email")) {
        const QString email = body.value("email").toString().trimmed();
        if (!validEmail(email))
            return authErrorReply(request, {400, QStringLiteral("validation_failed"),
                                            QStringLiteral("Unable to validate email address: invalid format")});
        // The account itself is left out of the search, so sending one's own address again, or
        // only changing its letter case, is no conflict.
        if (!Sql::exec(q, QStringLiteral("select 1 from auth.users where lower(email) = lower(?) and id <> ?::uuid"),
                       {email, userId}, &error))
            return databaseError(request, error);
        if (q.next())
            return authErrorReply(request, emailExists());
        q.finish();
        // A user's request only marks the change and mails the link, while the admin's takes
        // effect at once. The admin's update also clears a pending change, so a link mailed
        // earlier no longer finds its row.
        if (!admin) {
            HttpReply r = requestEmailChange(db, request, config, userId, email);
            if (r.status != 200)
                return r;
        } else if (!Sql::exec(q,
                              QStringLiteral("update auth.users set email = ?, email_change = null, "
                                             "email_change_token_new = null, updated_at = now() where id = ?::uuid"),
                              {email, userId}, &error)) {
            // Taken by a parallel request since the check above.
            if (error.code == QLatin1String("23505"))
                return authErrorReply(request, emailExists());
            return databaseError(request, error);
        }
    }
    // The same metadata arrives under different keys: users send it as "data", the admin as
    // "user_metadata". The other key is ignored for each of them.
    const QString metaKey = admin ? QStringLiteral("user_metadata") : QStringLiteral("data");
    if (body.value(metaKey).isObject()) {
        // The jsonb "||" merges only the top level: {"a":1,"b":{"x":1}} with {"b":{"y":2}} gives
        // {"a":1,"b":{"y":2}}. Keys that are not sent stay, and a key sent as null is stored as
        // null and not removed.
        if (!Sql::exec(q,
                       QStringLiteral("update auth.users set raw_user_meta_data = raw_user_meta_data || ?::jsonb, "
                                      "updated_at = now() where id = ?::uuid"),
                       {QString::fromUtf8(QJsonDocument(body.value(metaKey).toObject()).toJson(QJsonDocument::Compact)),
                        userId},
                       &error))
            return databaseError(request, error);
    }
    // Reserved for the admin: the same key in a user's own request is passed over without an
    // error. The keys for confirmation and ban below are treated alike.
    if (admin && body.value("app_metadata").isObject()) {
        if (!Sql::exec(
                q,
                QStringLiteral("update auth.users set raw_app_meta_data = raw_app_meta_data || ?::jsonb, "
                               "updated_at = now() where id = ?::uuid"),
                {QString::fromUtf8(QJsonDocument(body.value("app_metadata").toObject()).toJson(QJsonDocument::Compact)),
                 userId},
                &error))
            return databaseError(request, error);
    }
    if (admin && body.contains("email_confirm")) {
        // Confirming keeps an earlier confirmation time. A false value matches no branch of the
        // case, which then gives null and makes the account unconfirmed again, so passwordGrant
        // refuses it.
        if (!Sql::exec(
                q,
                QStringLiteral("update auth.users set email_confirmed_at = case when ? then "
                               "coalesce(email_confirmed_at, now()) end, updated_at = now() where id = ?::uuid"),
                {body.value("email_confirm").toBool() ? QStringLiteral("true") : QStringLiteral("false"), userId},
                &error))
            return databaseError(request, error);
    }
    if (admin && body.contains("ban_duration")) {
        const QString duration = body.value("ban_duration").toString();
        // One whole number with one unit, and nothing around it: "24h" and "90m" fit, "1h30m" and
        // "1.5h" do not. "none" does not fit either and is let through separately.
        static const QRegularExpression kHours(QStringLiteral(R"(^(\d+)(h|m|s)$)"));
        const auto match = kHours.match(duration);
        if (duration != QLatin1String("none") && !match.hasMatch())
            return authErrorReply(request, {400, QStringLiteral("validation_failed"),
                                            QStringLiteral("invalid format for ban duration: %1").arg(duration)});
        // "24h" becomes "24 hours", which PostgreSQL reads as an interval. "none" becomes an empty
        // text, which is bound as null below: now() plus null is null, so banned_until is cleared
        // and the ban is lifted.
        const QString interval =
            duration == QLatin1String("none")
                ? QString()
                : match.captured(1) + (match.captured(2) == QLatin1String("h")
                                           ? QStringLiteral(" hours")
                                           : (match.captured(2) == QLatin1String("m") ? QStringLiteral(" minutes")
                                                                                      : QStringLiteral(" seconds")));
        if (!Sql::exec(q,
                       QStringLiteral("update auth.users set banned_until = now() + ?::interval, updated_at = now() "
                                      "where id = ?::uuid"),
                       {interval.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : interval, userId}, &error))
            return databaseError(request, error);
    }
    if (body.contains("password")) {
        // The last argument asks for the comparison with the old password, which is made only when
        // users act for themselves.
        HttpReply r = updatePassword(db, request, userId, body.value("password").toString(), !admin);
        if (r.status != 200)
            return r;
        // A new password ends the user's other sessions (whoever held the old one), keeping the one that set it.
        if (!admin &&
            !Sql::exec(q, QStringLiteral("delete from auth.sessions where user_id = ?::uuid and id <> ?::uuid"),
                       {userId, QUuid::fromString(session).isNull() ? QUuid().toString(QUuid::WithoutBraces) : session},
                       &error))
            return databaseError(request, error);
    }
    // Read again after all the steps, so the answer shows what is stored and not what was sent. A
    // new address that still waits for its confirmation is thus not yet the account's address.
    const auto user = userJson(db, userId, &error);
    if (!user)
        return databaseError(request, error);
    return HttpReply::json(200, QJsonDocument(*user));
}

// The link of an e-mail change: GET verify?type=email_change&token=…[&redirect_to=…] (a redirect there) or POST
// verify {type: "email_change", token_hash}. The new address becomes the account's, confirmed.
HttpReply verifyEmailChange(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config,
                            const QJsonObject &body) {
    // A link opened in a browser carries its values in the query, while a client's POST carries
    // them in the body; from here on both take the same path.
    const bool isGet = request.method == "GET";
    const QString type = isGet ? request.queryValue(QStringLiteral("type")) : body.value("type").toString();
    // Despite its name, the value of "token_hash" is hashed in the statement below just like a
    // GET's token, so it has to be the token as it was mailed. "token" is read only when
    // "token_hash" is missing or is no text.
    const QString token = isGet ? request.queryValue(QStringLiteral("token"))
                                : body.value("token_hash").toString(body.value("token").toString());
    if (type != QLatin1String("email_change") || token.isEmpty())
        return authErrorReply(request, {400, QStringLiteral("validation_failed"),
                                        QStringLiteral("Only email_change links are verified here")});
    SqlError error;
    QSqlQuery q(db);
    // One statement checks and uses up the link: clearing the stored hash as the address changes
    // means that a second use finds no row. It also requires the mail to be less than a day old
    // and the address to be free. The unique index's error 23505 is let through here to be
    // answered as an invalid link.
    if (!Sql::exec(q,
                   QStringLiteral("update auth.users u set email = u.email_change, email_confirmed_at = now(), "
                                  "email_change = null, email_change_token_new = null, updated_at = now() "
                                  "where u.email_change_token_new = encode(sha256(convert_to(?, 'UTF8')), 'hex') "
                                  "and u.email_change_sent_at > now() - interval '1 day' and not exists (select 1 "
                                  "from auth.users o where o.id <> u.id and lower(o.email) = lower(u.email_change)) "
                                  "returning u.id::text"),
                   {token}, &error) &&
        error.code != QLatin1String("23505"))
        return databaseError(request, error);
    // An address taken meanwhile (by a parallel sign-up or change) is no more this link's than one taken before.
    if (error.isSet() || !q.next())
        return authErrorReply(
            request, {403, QStringLiteral("otp_expired"), QStringLiteral("Email link is invalid or has expired")});
    const QString userId = q.value(0).toString();
    q.finish();
    const QString redirect = request.queryValue(QStringLiteral("redirect_to"));
    // Only the GET form redirects. Status 303 makes the browser fetch the target with a GET, and a
    // target that is not accepted is replaced by the site's address.
    if (isGet && !redirect.isEmpty()) {
        HttpReply reply = HttpReply::empty(303);
        reply.header("Location", AuthService::redirectAddress(config, redirect).toUtf8());
        return reply;
    }
    const auto user = userJson(db, userId, &error);
    if (!user)
        return databaseError(request, error);
    return HttpReply::json(200, QJsonDocument(*user));
}

// A recovery mail goes only to an account's address, at most once a minute per account; an address without an
// account gets the answer of a mail that went, and nothing is kept of it.
HttpReply recover(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config, const QJsonObject &body) {
    const QString email = body.value("email").toString().trimmed();
    if (email.isEmpty())
        return authErrorReply(
            request, {400, QStringLiteral("validation_failed"), QStringLiteral("Password recovery requires an email")});
    if (!validEmail(email))
        return authErrorReply(request, {400, QStringLiteral("validation_failed"),
                                        QStringLiteral("Unable to validate email address: invalid format")});
    SqlError error;
    QSqlQuery q(db);
    // The account's row is locked by the update, so two requests at once send one mail; the mark and its mail
    // are kept together or not at all.
    if (!Sql::execPlain(db, QStringLiteral("begin"), &error) ||
        !Sql::exec(q,
                   QStringLiteral("update auth.users set recovery_sent_at = now() where lower(email) = lower(?) and "
                                  "(recovery_sent_at is null or recovery_sent_at <= now() - make_interval(secs => ?)) "
                                  "returning email"),
                   {email, kMailSeconds}, &error))
        return databaseError(request, error);
    // A row means that the mail is due and its time is already marked. The mail goes to the
    // address as the account stores it, which may differ in letter case from the one in the
    // request.
    if (q.next()) {
        const QString address = q.value(0).toString();
        q.finish();
        if (!recordOutbox(db, QStringLiteral("auth:recover"), address,
                          {{"email", address},
                           {"redirect_to", AuthService::redirectAddress(config, request.queryValue("redirect_to"))}},
                          &error) ||
            !Sql::commit(db, &error))
            return databaseError(request, error);
        // Answered only after the commit has succeeded, so a caller is not told of a mail whose
        // outbox row was lost.
        return HttpReply::json(200, QByteArray("{}"));
    }
    q.finish();
    HttpReply refusal;
    // The update found no row, either because no account has the address or because its last mail
    // is too recent. Only the second case is refused, with the seconds left; the first goes on to
    // the ordinary answer.
    if (mailTooSoon(db, request, QStringLiteral("recovery_sent_at"), QStringLiteral("lower(email) = lower(?)"), {email},
                    &refusal))
        return refusal;
    return HttpReply::json(200, QByteArray("{}"));
}

// rest is the path behind "admin/", such as "users" or "users/<id>". The token check comes before
// everything else, so no account data is read or changed for a caller without the service role.
HttpReply admin(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config, const QString &rest,
                const QJsonObject &body) {
    QJsonObject claims;
    const QByteArray auth = request.header("authorization");
    const QByteArray token = auth.size() > 7 ? auth.mid(7).trimmed() : QByteArray();
    // Only the signature, the expiry and the role count here; unlike in bearerUser, no account or
    // session row is looked up, since a service token need not belong to a user.
    if (Jwt::verify(token, config.jwtSecret, nowSecs(), &claims) != Jwt::Verdict::Valid ||
        claims.value("role").toString() != QLatin1String("service_role"))
        return authErrorReply(request, {403, QStringLiteral("not_admin"), QStringLiteral("User not allowed")});
    SqlError error;
    QSqlQuery q(db);
    // The second part of the path: "users/abc" gives "abc", and plain "users" gives an empty text,
    // which is not used by the two list endpoints below.
    const QString id = rest.section(QLatin1Char('/'), 1, 1);
    if (rest == QLatin1String("users") && request.method == "GET") {
        // jsonb_agg over no rows is null, and coalesce turns that into an empty list, so "users"
        // is an array even without accounts.
        if (!Sql::exec(q,
                       QStringLiteral("select coalesce(jsonb_agg(auth.user_json(u) order by u.created_at), '[]')::text "
                                      "from auth.users u"),
                       {}, &error) ||
            !q.next())
            return databaseError(request, error);
        // The list is JSON text already and is set into the surrounding object without being
        // parsed again. There is a single arg call, so a "%1" inside a user's data is not taken
        // for a placeholder.
        return HttpReply::json(
            200, QStringLiteral(R"({"users":%1,"aud":"authenticated"})").arg(q.value(0).toString()).toUtf8());
    }
    if (rest == QLatin1String("users") && request.method == "POST") {
        const QString email = body.value("email").toString().trimmed();
        // An account without an address is allowed; it is stored with null, so several of them do
        // not collide with each other.
        if (!email.isEmpty() && !validEmail(email))
            return authErrorReply(request, {400, QStringLiteral("validation_failed"),
                                            QStringLiteral("Unable to validate email address: invalid format")});
        // A key that is present must hold an acceptable password. Leaving the key out is the way
        // to create an account without one: the insert then stores null, and no password sign-in
        // can succeed.
        if (body.contains("password")) {
            if (const auto problem = passwordProblem(body.value("password").toString()))
                return authErrorReply(request, *problem);
        }
        if (!Sql::exec(q, QStringLiteral("select 1 from auth.users where lower(email) = lower(?)"), {email}, &error))
            return databaseError(request, error);
        if (q.next())
            return authErrorReply(request, emailExists());
        q.finish();
        // The caller may choose the id; a missing or malformed one is replaced by a random one
        // without an error.
        const QString newId = QUuid::fromString(body.value("id").toString()).isNull()
                                  ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                  : body.value("id").toString();
        // A parallel creation of the address (or the id) may have won since the check: answered as after it.
        if (!Sql::exec(q,
                       QStringLiteral("insert into auth.users (id, email, encrypted_password) values (?::uuid, ?, "
                                      "case when ? <> '' then crypt(?, gen_salt('bf', 6)) end) "
                                      "on conflict do nothing returning id::text"),
                       {newId, email.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : email,
                        body.value("password").toString(), body.value("password").toString()},
                       &error))
            return databaseError(request, error);
        // Either unique value may have caused the conflict, so the address is looked up again: if
        // it is found, the answer is email_exists, otherwise the id was the one taken.
        if (!q.next()) {
            q.finish();
            if (!Sql::exec(q, QStringLiteral("select 1 from auth.users where lower(email) = lower(?)"), {email},
                           &error))
                return databaseError(request, error);
            if (q.next())
                return authErrorReply(request, emailExists());
            return authErrorReply(
                request, {422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered")});
        }
        q.finish();
        // The insert has stored these two already. The remaining keys, such as metadata,
        // confirmation and ban, go through the same code as an admin's update, which also produces
        // the answer.
        QJsonObject changes = body;
        changes.remove("email");
        changes.remove("password");
        HttpReply created = applyUserChanges(db, request, config, newId, changes, true);
        // Looked up only after the account exists, so a faked failure leaves the account in place.
        // Both faults can apply together: {"status": 500, "delay_ms": 2000} gives a late error. A
        // status below 400 leaves the real answer as it is.
        if (const std::optional<QJsonObject> fault = adminCreateFault(db, email)) {
            if (fault->value("status").toInt() >= 400)
                created = authErrorReply(request, {fault->value("status").toInt(), QStringLiteral("unexpected_failure"),
                                                   QStringLiteral("Unexpected failure")});
            created.delayMs = fault->value("delay_ms").toInt();
        }
        return created;
    }
    if (rest.startsWith(QLatin1String("users/"))) {
        // Refused before the id reaches a ::uuid cast. The existence check that follows means that
        // the handlers below work on an account that was there a moment ago.
        if (QUuid::fromString(id).isNull())
            return authErrorReply(
                request, {404, QStringLiteral("validation_failed"), QStringLiteral("user_id must be an UUID")});
        if (!Sql::exec(q, QStringLiteral("select 1 from auth.users where id = ?::uuid"), {id}, &error))
            return databaseError(request, error);
        if (!q.next())
            return authErrorReply(request, {404, QStringLiteral("user_not_found"), QStringLiteral("User not found")});
        q.finish();
        // An empty set of changes turns the update into a plain read.
        if (request.method == "GET")
            return applyUserChanges(db, request, config, id, {}, true);
        if (request.method == "PUT")
            return applyUserChanges(db, request, config, id, body, true);
        if (request.method == "DELETE") {
            if (!Sql::exec(q, QStringLiteral("delete from auth.users where id = ?::uuid"), {id}, &error))
                return databaseError(request, error);
            return HttpReply::json(200, QByteArray("{}"));
        }
    }
    // Also reached for a known path with a method that is not handled, for example a PATCH on a
    // user.
    return authErrorReply(request, {404, QStringLiteral("not_found"), QStringLiteral("Not found")});
}

} // namespace

// Chooses the handler by the exact remaining path and the method. The first match returns, and
// each handler does its own token check where it needs one.
HttpReply AuthService::execute(QSqlDatabase &db, const HttpRequest &request, const GatewayConfig &config) {
    // Cuts off the length of the prefix without comparing it, so the caller must pass only paths
    // that begin with "/auth/v1/".
    const QString rest = request.path.mid(QStringLiteral("/auth/v1/").size());
    bool bodyOk = true;
    const QJsonObject body = bodyObject(request, &bodyOk);
    // Decided before the routing, so a malformed body is refused on every path, even where a GET
    // would not use it.
    if (!bodyOk)
        return authErrorReply(
            request, {400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON")});
    const QByteArray &m = request.method;
    if (rest == QLatin1String("token") && m == "POST") {
        // The query's value wins, and the body is consulted only when the query has none.
        QString grant = request.queryValue(QStringLiteral("grant_type"));
        if (grant.isEmpty())
            grant = body.value("grant_type").toString();
        if (grant == QLatin1String("password"))
            return passwordGrant(db, request, config, body);
        if (grant == QLatin1String("refresh_token"))
            return refreshGrant(db, request, config, body);
        return authErrorReply(
            request, {400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type")});
    }
    if (rest == QLatin1String("signup") && m == "POST")
        return signup(db, request, config, body);
    if (rest == QLatin1String("logout") && m == "POST")
        return logout(db, request, config);
    if (rest == QLatin1String("recover") && m == "POST")
        return recover(db, request, config, body);
    if (rest == QLatin1String("verify") && (m == "GET" || m == "POST"))
        return verifyEmailChange(db, request, config, body);
    if (rest == QLatin1String("user") && (m == "GET" || m == "PUT")) {
        HttpReply reply;
        const auto user = bearerUser(db, request, config, &reply);
        if (!user)
            return reply;
        // The body of a GET is dropped, so that reading one's account can never change it. The
        // session id goes along so that a new password can end the user's other sessions and keep
        // this one.
        return applyUserChanges(db, request, config, user->userId, m == "PUT" ? body : QJsonObject(), false,
                                user->sessionId);
    }
    // Passes on what follows the six characters of "admin/".
    if (rest.startsWith(QLatin1String("admin/")))
        return admin(db, request, config, rest.mid(6), body);
    // Needs no token. It reports the configured autoconfirm; a rule for a single domain, which
    // signupAutoconfirm would apply, does not show here.
    if (rest == QLatin1String("settings") && m == "GET") {
        return HttpReply::json(200, QJsonDocument(QJsonObject{{"external", QJsonObject{{"email", true}}},
                                                              {"disable_signup", false},
                                                              {"mailer_autoconfirm", config.autoconfirm}}));
    }
    return authErrorReply(request, {404, QStringLiteral("not_found"), QStringLiteral("Not found")});
}

// Never fails: an empty or refused address gives the site's own address, so callers need no error
// path. An accepted one is returned exactly as it was sent, not in the parsed and normalised form
// that the checks worked on.
QString AuthService::redirectAddress(const GatewayConfig &config, const QString &requested) {
    return !requested.isEmpty() && allowedRedirect(config, requested) ? requested : config.siteAddress();
}
