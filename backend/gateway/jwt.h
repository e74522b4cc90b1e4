#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// HS256 tokens, as the hosted auth server signs them.
namespace Jwt {

enum class Verdict {
    Valid,
    Malformed,     // not three base64url parts of JSON
    BadSignature,  // not HS256 or signed with another secret
    Expired,       // "exp" is in the past
    MissingExpiry, // no numeric "exp": a token that would never expire is not accepted
};

QByteArray sign(const QJsonObject &claims, const QByteArray &secret);

// Checks the signature and the expiry against `nowSecs`; fills `claims` when the token parses.
Verdict verify(const QByteArray &token, const QByteArray &secret, qint64 nowSecs, QJsonObject *claims);

} // namespace Jwt
