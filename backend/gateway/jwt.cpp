/*
 * Makes and checks compact tokens of three base64url parts: header, payload and an HMAC-SHA256
 * over the first two as encoded. Verification runs from shape to algorithm, signature and expiry,
 * and the first failing step decides the verdict. Claims therefore reach the caller only once the
 * signature has matched.
 */
#include "jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Differences are gathered over the whole length, so the time taken does not tell where the first
// wrong byte is. Only a length mismatch returns early.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QByteArray Jwt::sign(const QJsonObject &claims, const QByteArray &secret) {
    const QByteArray header = QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})").toBase64(kBase64Url);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    const QByteArray signingInput = header + '.' + payload;
    const QByteArray mac = QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256);
    return signingInput + '.' + mac.toBase64(kBase64Url);
}

Jwt::Verdict Jwt::verify(const QByteArray &token, const QByteArray &secret, qint64 nowSecs, QJsonObject *claims) {
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty())
        return Verdict::Malformed;
    const auto decode = [](const QByteArray &part, QJsonObject *out) {
        // Without the abort flag, Qt would skip characters outside the alphabet and decode the
        // rest.
        const auto result = QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            return false;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(*result, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return false;
        *out = doc.object();
        return true;
    };
    QJsonObject header, payload;
    if (!decode(parts[0], &header) || !decode(parts[1], &payload))
        return Verdict::Malformed;
    if (header.value("alg").toString() != QLatin1String("HS256"))
        return Verdict::BadSignature;
    // The MAC covers the parts as received; serialising the parsed JSON again could give other
    // bytes.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret, QCryptographicHash::Sha256)
            .toBase64(kBase64Url);
    if (!constantTimeEquals(expected, parts[2]))
        return Verdict::BadSignature;
    // Set before the expiry checks, so Expired and MissingExpiry also leave the claims filled in.
    if (claims)
        *claims = payload;
    const QJsonValue exp = payload.value("exp");
    if (!exp.isDouble())
        return Verdict::MissingExpiry;
    // A token ends at the second it names: exp 1000 is already expired when nowSecs is 1000.
    if (static_cast<qint64>(exp.toDouble()) <= nowSecs)
        return Verdict::Expired;
    return Verdict::Valid;
}
