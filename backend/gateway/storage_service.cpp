/*
 * Answers the storage REST routes under /storage/v1/, keeping each object as a row in
 * storage.objects and its bytes in a file below the data directory. StorageService::execute splits
 * and decodes the path, checks the bucket and key, and passes them to one handler per operation;
 * the handlers rely on those checks having been made. They read the bucket row first where they
 * need it, then call Sql::beginRequest with the caller's identity before touching object rows,
 * except for public and signed reads. Uploads and removals end with Sql::commit, and an error
 * return before it leaves the change uncommitted. Every refusal is built by storageError.
 */
#include "storage_service.h"

#include "jwt.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace {

// The body's statusCode and the HTTP status are two separate numbers, and the HTTP one is 400
// unless given. noSuchKey, for example, sends HTTP 400 with "statusCode": "404", a string and not
// a number, so a client has to read the body to tell the cases apart.
HttpReply storageError(int bodyStatus, const QString &code, const QString &error, const QString &message,
                       int httpStatus = 400) {
    return HttpReply::json(
        httpStatus,
        QJsonDocument(QJsonObject{
            {"statusCode", QString::number(bodyStatus)}, {"code", code}, {"error", error}, {"message", message}}));
}

// Turns a database error into a storage reply by its code; the first match wins. Row-level
// security and duplicate errors get a fixed text instead of the database's own message, and both
// travel as HTTP 400 with 403 or 409 in the body.
HttpReply sqlError(const SqlError &e) {
    // This is PostgREST's code for a bad token and not an SQLSTATE, so it can only come from the
    // gateway's own SQL helpers.
    if (e.code == QLatin1String("PGRST301"))
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("Invalid JWT"), e.message);
    if (e.code == QLatin1String("42501"))
        return storageError(403, QStringLiteral("AccessDenied"), QStringLiteral("Unauthorized"),
                            QStringLiteral("new row violates row-level security policy"), 400);
    if (e.code == QLatin1String("23505"))
        return storageError(409, QStringLiteral("Duplicate"), QStringLiteral("Duplicate"),
                            QStringLiteral("The resource already exists"), 400);
    // A value the database cannot take (a NUL in a list's prefix or search) is the request's fault, not ours.
    if (e.code.startsWith(QLatin1String("22")))
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("Invalid Input"), e.message);
    // Whatever matched nothing above ends here, an error with an empty code included.
    return storageError(500, QStringLiteral("InternalError"), QStringLiteral("internal"), e.message, 500);
}

// A public read of a private bucket gets this same answer, so the reply does not tell a private
// bucket from one that does not exist.
HttpReply noSuchBucket() {
    return storageError(404, QStringLiteral("NoSuchBucket"), QStringLiteral("Bucket not found"),
                        QStringLiteral("Bucket not found"));
}

// Serves alike for no such row, a row the rules hide from the caller, a row whose file cannot be
// opened, and a malformed key on the public route.
HttpReply noSuchKey() {
    return storageError(404, QStringLiteral("NoSuchKey"), QStringLiteral("not_found"),
                        QStringLiteral("Object not found"));
}

// A media type without its parameters, in lower case ("image/JPEG; q=1" → "image/jpeg").
QString bareType(const QByteArray &mime) {
    return QString::fromUtf8(mime).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

// Whether a bucket takes `type`: any kind when it names none, else one of its kinds ("image/*" covers a family).
bool allowedType(const QStringList &allowed, const QString &type) {
    // textList gives an empty list both for a null column and for an empty array, so either one
    // means the bucket takes every kind.
    if (allowed.isEmpty())
        return true;
    for (const QString &a : allowed) {
        const QString kind = a.trimmed().toLower();
        if (kind == type || (kind.endsWith(QLatin1String("/*")) && type.startsWith(kind.chopped(1))))
            return true;
    }
    return false;
}

// A text[] value read as JSON (an empty list for null).
QStringList textList(const QVariant &json) {
    QStringList out;
    // Null text parses to an empty document, whose array() is empty, so no separate null check is
    // needed.
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toString().toUtf8()).array())
        out << v.toString();
    return out;
}

// `attachment` with the name as browsers read it (RFC 6266, RFC 5987): a quoted ASCII stand-in and the exact
// UTF-8 name percent-encoded. The name comes from the address: a CR or LF in it once cut the header in two, so
// control characters are dropped from both.
QByteArray attachmentDisposition(const QString &name) {
    QString clean;
    QByteArray ascii;
    // Walks whole code points and not UTF-16 units, so a character outside the basic plane gives
    // one underscore in the ASCII name instead of two. The name a"é comes out as a\"_ in the
    // quoted form and as a%22%C3%A9 in the encoded one.
    for (const char32_t c : name.toUcs4()) {
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            continue;
        clean.append(QString::fromUcs4(&c, 1));
        if (c > 0x7e) {
            ascii += '_';
            continue;
        }
        if (c == '"' || c == '\\')
            ascii += '\\';
        ascii += char(c);
    }
    // The characters listed are those RFC 5987 lets stand unescaped beyond the letters, digits and
    // "-._~" that Qt leaves alone already.
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + clean.toUtf8().toPercentEncoding("!#$&+^`|");
}

// Must run on one segment after the path is split. Decoding first would turn an encoded slash into
// a separator and shift the segments that follow it.
QString decodeSegment(const QString &encoded) {
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

QString objectPath(const GatewayConfig &config, const QString &bucket, const QString &key) {
    return StorageService::objectFile(config.dataDir, bucket, key);
}

// The file part of a multipart/form-data body (the first part with a filename, else the first part).
bool multipartFile(const QByteArray &contentType, const QByteArray &body, QByteArray *data, QByteArray *mime) {
    // Takes what follows "boundary=" up to the next semicolon and drops the quotes, so
    // boundary="abc"; charset=x yields the delimiter --abc.
    const qsizetype b = contentType.indexOf("boundary=");
    if (b < 0)
        return false;
    QByteArray boundary = contentType.mid(b + 9);
    if (boundary.contains(';'))
        boundary = boundary.left(boundary.indexOf(';'));
    boundary = "--" + boundary.trimmed().replace("\"", "");
    qsizetype pos = body.indexOf(boundary);
    bool found = false;
    while (pos >= 0) {
        // Skips the delimiter and the two bytes after it, normally the line break. After the
        // closing delimiter those two bytes are its final dashes; no header block follows, so the
        // search below fails and the loop ends.
        const qsizetype headerStart = pos + boundary.size() + 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", headerStart);
        if (headerEnd < 0)
            break;
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the content. Starting right after the header block lets an
        // empty part be found with length 0. A part with no delimiter after it is dropped as cut
        // short.
        const qsizetype next = body.indexOf("\r\n" + boundary, headerEnd + 4);
        if (next < 0)
            break;
        const QByteArray headers = body.mid(headerStart, headerEnd - headerStart);
        const QByteArray content = body.mid(headerEnd + 4, next - headerEnd - 4);
        const bool isFile = headers.contains("filename=");
        // The first part is kept as a fallback and overwritten by the first one with a filename,
        // which ends the search. Later plain fields are ignored once something has been found.
        if (isFile || !found) {
            *data = content;
            *mime = "application/octet-stream";
            for (const QByteArray &line : headers.split('\n')) {
                // "content-type:" is 13 characters long, hence mid(13). Splitting at the line feed
                // leaves a carriage return at the end of each line, which trimmed() removes along
                // with the leading space.
                if (line.toLower().startsWith("content-type:"))
                    *mime = line.mid(13).trimmed();
            }
            found = true;
            if (isFile)
                return true;
        }
        // Steps over the line break only, so pos again points at the delimiter itself, as the top
        // of the loop expects.
        pos = next + 2;
    }
    return found;
}

// Stores one object in a fixed order: check the bucket's limits, insert the row under the caller's
// rules, write the file, commit. The insert comes before the write so that a caller the rules
// refuse never changes a file, and the commit comes last so that a failed write leaves no
// committed row without its bytes.
HttpReply upload(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                 const GatewayConfig &config, const QString &bucket, const QString &key) {
    if (identity.role.isEmpty())
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("Invalid JWT"),
                            QStringLiteral("invalid signature"));
    QByteArray data = request.body;
    QByteArray mime = request.header("content-type");
    // From here on `data` and `mime` describe the file inside the form and not the form itself, so
    // the size limit, the kind check, the stored size and the hash all apply to the file alone.
    if (mime.startsWith("multipart/form-data")) {
        QByteArray partMime;
        if (!multipartFile(mime, request.body, &data, &partMime))
            return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("Invalid Input"),
                                QStringLiteral("The multipart body has no file"));
        mime = partMime;
    }
    if (mime.isEmpty())
        mime = "application/octet-stream";
    // PUT always replaces. POST replaces only when x-upsert is exactly "true"; otherwise an
    // existing name raises 23505, which sqlError answers as Duplicate.
    const bool upsert = request.method == "PUT" || request.header("x-upsert") == "true";
    SqlError error;
    QSqlQuery q(db);
    if (!Sql::exec(
            q,
            QStringLiteral("select file_size_limit, array_to_json(allowed_mime_types)::text from storage.buckets "
                           "where id = ?"),
            {bucket}, &error))
        return sqlError(error);
    if (!q.next())
        return noSuchBucket();
    // A bucket can lower the gateway's limit but never raise it: with maxObjectBytes at 1000, a
    // bucket limit of 400 gives 400, one of 5000 gives 1000, and null gives 1000. An object of
    // exactly the limit is accepted.
    const qint64 limit =
        q.value(0).isNull() ? config.maxObjectBytes : qMin(config.maxObjectBytes, q.value(0).toLongLong());
    const QStringList allowed = textList(q.value(1));
    // Ends the bucket query before `q` is used again; its values cannot be read after this, so
    // both columns are taken above.
    q.finish();
    if (data.size() > limit)
        return storageError(413, QStringLiteral("EntityTooLarge"), QStringLiteral("Payload too large"),
                            QStringLiteral("The object exceeded the maximum allowed size"), 413);
    // The bucket row was read before this call, so its limits hold whatever the caller may see;
    // the insert below runs as the caller. The flag is false here and in removeObjects, and true
    // in the handlers that only read.
    if (!Sql::beginRequest(db, identity, &request, false, &error))
        return sqlError(error);
    if (!allowedType(allowed, bareType(mime)))
        return storageError(415, QStringLiteral("InvalidMimeType"), QStringLiteral("invalid_mime_type"),
                            QStringLiteral("mime type %1 is not supported").arg(bareType(mime)));
    // The type is stored with its parameters, although the check above compared it without them;
    // download sends it back as stored. The hash is the plain hex MD5 of the bytes.
    const QJsonObject metadata{
        {"size", data.size()},
        {"mimetype", QString::fromUtf8(mime)},
        {"cacheControl", QString::fromUtf8(request.header("cache-control"))},
        {"eTag", QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex())}};
    // The update leaves the id alone, so replacing an object returns the id it already had.
    // Postgres asks for the right to update as well as to insert when this clause is present.
    const QString conflict = upsert ? QStringLiteral(" on conflict (bucket_id, name) do update set metadata = "
                                                     "excluded.metadata, owner = excluded.owner, updated_at = now()")
                                    : QString();
    // The bucket, key and owner are bound, and only the fixed conflict clause is spliced into the
    // text. nullif turns an empty user id into a null owner, because casting '' to uuid would
    // fail.
    if (!Sql::exec(
            q,
            QStringLiteral("insert into storage.objects (bucket_id, name, owner, metadata) values (?, ?, "
                           "nullif(?, '')::uuid, ?::jsonb)%1 returning id::text")
                .arg(conflict),
            {bucket, key, identity.userId(), QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact))},
            &error) ||
        !q.next())
        return sqlError(error);
    const QString id = q.value(0).toString();
    q.finish();
    const QString path = objectPath(config, bucket, key);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it over the target in commit(), so a reader
    // opens either the old bytes or the new ones and never half of each.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return storageError(500, QStringLiteral("InternalError"), QStringLiteral("internal"),
                            QStringLiteral("The object could not be stored"), 500);
    if (!Sql::commit(db, &error))
        return sqlError(error);
    return HttpReply::json(200, QJsonDocument(QJsonObject{{"Id", id}, {"Key", bucket + QLatin1Char('/') + key}}));
}

// Who may read an object: anyone from a public bucket, the holder of a signed address, or the caller as the rules
// of storage.objects let him.
enum class Read { Public, Signed, Caller };

// `read` says who has already vouched for the access. Public relies on the bucket's flag, checked
// here, and Signed on the token, which signedDownload must have verified first; both skip
// beginRequest. Only Caller runs the object query under the caller's identity, where a row he may
// not see looks like one that does not exist.
HttpReply download(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                   const GatewayConfig &config, const QString &bucket, const QString &key, Read read) {
    SqlError error;
    QSqlQuery q(db);
    if (!Sql::exec(q,
                   QStringLiteral("select public, array_to_json(allowed_mime_types)::text from storage.buckets "
                                  "where id = ?"),
                   {bucket}, &error))
        return sqlError(error);
    if (!q.next() || (read == Read::Public && !q.value(0).toBool()))
        return noSuchBucket();
    const QStringList allowed = textList(q.value(1));
    q.finish();
    if (read == Read::Caller) {
        if (identity.role.isEmpty())
            return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("Invalid JWT"),
                                QStringLiteral("invalid signature"));
        if (!Sql::beginRequest(db, identity, &request, true, &error))
            return sqlError(error);
    }
    if (!Sql::exec(q,
                   QStringLiteral("select metadata->>'mimetype' from storage.objects where bucket_id = ? and name = ?"),
                   {bucket, key}, &error))
        return sqlError(error);
    if (!q.next())
        return noSuchKey();
    QByteArray mime = q.value(0).toString().toUtf8();
    auto file = std::make_shared<QFile>(objectPath(config, bucket, key));
    if (!file->open(QIODevice::ReadOnly))
        return noSuchKey();
    if (mime.isEmpty())
        mime = QMimeDatabase().mimeTypeForFile(file->fileName()).name().toUtf8();
    // Served only as a kind its bucket takes, and never guessed from its bytes: an object stored as a page (or
    // before its bucket named its kinds) is not run as one from the backend's address.
    if (!allowed.isEmpty() && !allowedType(allowed, bareType(mime)))
        mime = "application/octet-stream";
    HttpReply reply;
    reply.status = 200;
    // Sent as the client reads it, from the file opened here: a replacement or removal meanwhile does not change
    // what this answer holds.
    reply.streamBytes = file->size();
    // A QObject can be moved only from the thread it currently belongs to, so the hand-over to the
    // application's thread happens here, before the reply carries the file away. The size is taken
    // earlier because `file` is null after the std::move below.
    file->moveToThread(QCoreApplication::instance()->thread());
    reply.stream = std::move(file);
    reply.header("Content-Type", mime);
    reply.header("X-Content-Type-Options", "nosniff");
    reply.header("Cache-Control", "max-age=3600");
    // With ?download=x.png the file is saved as x.png. With an empty value the last segment of the
    // key is used, so a/b/c.png gives c.png. Without the parameter no disposition is sent.
    if (request.hasQuery(QStringLiteral("download"))) {
        const QString name = request.queryValue(QStringLiteral("download"));
        reply.header("Content-Disposition",
                     attachmentDisposition(name.isEmpty() ? key.section(QLatin1Char('/'), -1) : name));
    }
    return reply;
}

// Deletes the rows under the caller's rules and lets "returning" report which ones really went;
// only those files are removed. Names that do not exist or that the rules protect are simply
// absent from the answer, which is still 200.
HttpReply removeObjects(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                        const GatewayConfig &config, const QString &bucket) {
    if (identity.role.isEmpty())
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("Invalid JWT"),
                            QStringLiteral("invalid signature"));
    const QJsonArray prefixes = QJsonDocument::fromJson(request.body).object().value("prefixes").toArray();
    QStringList names;
    for (const QJsonValue &p : prefixes) {
        // Malformed keys are skipped without an error. If none is left, the array literal below is
        // {} and the delete matches nothing.
        if (StorageService::validObjectKey(p.toString()))
            names << p.toString();
    }
    SqlError error;
    QSqlQuery q(db);
    if (!Sql::beginRequest(db, identity, &request, false, &error))
        return sqlError(error);
    QStringList quoted;
    for (QString n : names) {
        // Builds a Postgres array literal, in which quoting keeps commas and braces as plain text:
        // a"b and c,d become {"a\"b","c,d"}. Backslashes are doubled first, since doing it second
        // would also double those added before the quotes.
        n.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + n + QLatin1Char('"');
    }
    if (!Sql::exec(q,
                   QStringLiteral("delete from storage.objects where bucket_id = ? and name = any(?::text[]) "
                                  "returning name, id::text, bucket_id, metadata::text, auth.iso(created_at), "
                                  "auth.iso(updated_at)"),
                   {bucket, QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}')}, &error))
        return sqlError(error);
    QJsonArray deleted;
    QStringList files;
    while (q.next()) {
        deleted.append(QJsonObject{{"name", q.value(0).toString()},
                                   {"id", q.value(1).toString()},
                                   {"bucket_id", q.value(2).toString()},
                                   {"metadata", QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object()},
                                   {"created_at", q.value(4).toString()},
                                   {"updated_at", q.value(5).toString()}});
        files << objectPath(config, bucket, q.value(0).toString());
    }
    if (!Sql::commit(db, &error))
        return sqlError(error);
    // Runs only after the commit. Were the files removed first, a failed commit would leave rows
    // whose bytes are gone.
    for (const QString &f : files)
        QFile::remove(f);
    return HttpReply::json(200, QJsonDocument(deleted));
}

// Signed addresses: POST object/sign/<bucket>/<key> {expiresIn} answers {signedURL}, POST object/sign/<bucket>
// {expiresIn, paths} one entry per path; the address (GET object/sign/<bucket>/<key>?token=…) serves the object
// to whoever holds it until it expires. A caller signs only objects the rules let him read; the token is an HS256
// JWT over "<bucket>/<key>" with the project's secret, as the hosted service makes it.
HttpReply signObjects(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                      const GatewayConfig &config, const QString &bucket, const QString &key) {
    if (identity.role.isEmpty())
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("Invalid JWT"),
                            QStringLiteral("invalid signature"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // A value that is absent or not a number reads as 0 and is refused. Fractions are cut off, so
    // 0.5 is refused too and 90.7 gives 90 seconds.
    const qint64 expiresIn = qint64(body.value("expiresIn").toDouble(0));
    if (expiresIn < 1)
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("Invalid Input"),
                            QStringLiteral("body must have required property 'expiresIn'"));
    // An empty key means the address ended at the bucket, so the keys come from the body's
    // `paths`.
    const bool many = key.isEmpty();
    QStringList keys;
    if (many) {
        for (const QJsonValue &p : body.value("paths").toArray())
            keys << p.toString();
        if (keys.isEmpty())
            return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("Invalid Input"),
                                QStringLiteral("body must have required property 'paths'"));
    } else {
        keys << key;
    }
    SqlError error;
    QSqlQuery q(db);
    // Asked before beginRequest, so an unknown bucket is reported as such and not as a set of
    // unreadable objects.
    if (!Sql::exec(q, QStringLiteral("select 1 from storage.buckets where id = ?"), {bucket}, &error))
        return sqlError(error);
    if (!q.next())
        return noSuchBucket();
    q.finish();
    if (!Sql::beginRequest(db, identity, &request, true, &error))
        return sqlError(error);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray entries;
    for (const QString &k : keys) {
        // The key check comes first, so a malformed path never reaches the database and is
        // reported just like an object the caller may not read.
        bool readable = StorageService::validObjectKey(k);
        if (readable) {
            if (!Sql::exec(q, QStringLiteral("select 1 from storage.objects where bucket_id = ? and name = ?"),
                           {bucket, k}, &error))
                return sqlError(error);
            readable = q.next();
            q.finish();
        }
        // This exact text goes into the token's "url" claim, and signedDownload rebuilds it from
        // the decoded address to compare, so the two places must change together. With now at 1000
        // and expiresIn at 60, the token carries iat 1000 and exp 1060.
        const QString path = bucket + QLatin1Char('/') + k;
        const QJsonValue signedUrl =
            readable ? QJsonValue(QStringLiteral("/object/sign/") + path + QStringLiteral("?token=") +
                                  QString::fromLatin1(Jwt::sign({{"url", path}, {"iat", now}, {"exp", now + expiresIn}},
                                                                config.jwtSecret)))
                     : QJsonValue(QJsonValue::Null);
        // A single key is answered in the first pass with a plain object or an error. With many
        // keys the reply is 200 with one entry per path, in the order asked, even if none could be
        // signed.
        if (!many)
            return readable ? HttpReply::json(200, QJsonDocument(QJsonObject{{"signedURL", signedUrl}})) : noSuchKey();
        entries.append(QJsonObject{
            {"error", readable ? QJsonValue(QJsonValue::Null)
                               : QJsonValue(QStringLiteral("Either the object does not exist or you do not have "
                                                           "access to it"))},
            {"path", k},
            {"signedURL", signedUrl}});
    }
    return HttpReply::json(200, QJsonDocument(entries));
}

// The token stands in for the caller's rights, so its signature, its expiry and its claim are all
// checked before download is called with Read::Signed, which does not consult the identity.
HttpReply signedDownload(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                         const GatewayConfig &config, const QString &bucket, const QString &key) {
    QJsonObject claims;
    const Jwt::Verdict verdict = Jwt::verify(request.queryValue(QStringLiteral("token")).toUtf8(), config.jwtSecret,
                                             QDateTime::currentSecsSinceEpoch(), &claims);
    if (verdict == Jwt::Verdict::Expired)
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("InvalidJWT"),
                            QStringLiteral("jwt expired"));
    if (verdict != Jwt::Verdict::Valid)
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("InvalidJWT"),
                            QStringLiteral("invalid signature"));
    // Ties the token to one object: one signed for b/x.png does not open b/y.png, valid as its
    // signature is.
    if (claims.value("url").toString() != bucket + QLatin1Char('/') + key)
        return storageError(400, QStringLiteral("InvalidSignature"), QStringLiteral("InvalidSignature"),
                            QStringLiteral("The url do not match the signature"));
    return download(db, request, identity, config, bucket, key, Read::Signed);
}

HttpReply listObjects(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                      const QString &bucket) {
    if (identity.role.isEmpty())
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("Invalid JWT"),
                            QStringLiteral("invalid signature"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QString prefix = body.value("prefix").toString();
    // Trailing slashes are removed here and exactly one is put back in `base`, so "a/b", "a/b/"
    // and "a/b//" list the same folder, and "/" lists the root.
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    // Values out of range are clamped and not refused: 0 becomes 1, 5000 becomes 1000, and a value
    // that is no integer falls back to 100.
    const int limit = qBound(1, body.value("limit").toInt(100), 1000);
    const int offset = qMax(0, body.value("offset").toInt(0));
    // Empty texts, not nulls: a null binds as SQL NULL and would match nothing. The search matches the start of a
    // name, in any letter case, as the hosted service's does.
    const QString search = body.value("search").toString(QStringLiteral(""));
    const QJsonObject sortBy = body.value("sortBy").toObject();
    // A column name cannot be bound as a parameter, so it is spliced into the SQL; for that reason
    // it, like the direction below, may only come from this fixed set, and anything else sorts by
    // name. Folders have null times, which Postgres puts last when ascending and first when
    // descending.
    const QString sortColumn =
        QStringList{"name", "created_at", "updated_at", "last_accessed_at"}.contains(sortBy.value("column").toString())
            ? sortBy.value("column").toString()
            : QStringLiteral("name");
    const QString order =
        sortBy.value("order").toString() == QLatin1String("desc") ? QStringLiteral("desc") : QStringLiteral("asc");
    SqlError error;
    QSqlQuery q(db);
    if (!Sql::beginRequest(db, identity, &request, true, &error))
        return sqlError(error);
    // Entries one level below the prefix: files as themselves, deeper paths as their folder.
    const QString sql = QStringLiteral(R"(
        with level as (
            select split_part(substr(name, length(?) + 1), '/', 1) as entry,
                   position('/' in substr(name, length(?) + 1)) > 0 as is_folder, o.*
            from storage.objects o
            where bucket_id = ? and left(name, length(?)) = ? ),
        entries as (
            select distinct on (entry) entry as name,
                   case when is_folder then null else id::text end as id,
                   case when is_folder then null else auth.iso(updated_at) end as updated_at,
                   case when is_folder then null else auth.iso(created_at) end as created_at,
                   case when is_folder then null else auth.iso(last_accessed_at) end as last_accessed_at,
                   case when is_folder then null else metadata end as metadata
            from level where entry <> '' and starts_with(lower(entry), lower(?))
            order by entry, is_folder )
        select coalesce(json_agg(e order by e.%1 %2), '[]')::text from
            (select * from entries order by %1 %2 limit ? offset ?) e)")
                            .arg(sortColumn, order);
    const QString base = prefix.isEmpty() ? QStringLiteral("") : prefix + QLatin1Char('/');
    // The values must follow the order of the placeholders: two lengths, the bucket, the length
    // and text of the base, the search, then limit and offset. Comparing left(name, n) with the
    // base, and not using LIKE, keeps % and _ in folder names literal.
    if (!Sql::exec(q, sql, {base, base, bucket, base, base, search, limit, offset}, &error))
        return sqlError(error);
    if (!q.next())
        return HttpReply::json(200, QByteArray("[]"));
    return HttpReply::json(200, q.value(0).toString().toUtf8());
}

} // namespace

// Accepts a/b.png and a..b, and refuses an empty key, a//b, a/ and ../x. execute also applies it
// to bucket names, which become a directory name in objectFile, so the dot segments matter there.
// The length counts UTF-16 units, not bytes.
bool StorageService::validObjectKey(const QString &key) {
    if (key.isEmpty() || key.size() > 1024 || key.startsWith(QLatin1Char('/')) || key.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    const QStringList segments = key.split(QLatin1Char('/'));
    for (const QString &s : segments) {
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
            return false;
    }
    return true;
}

// The file name is the hex SHA-256 of the key, always 64 characters, so slashes, long names and
// letter case in a key never reach the file system. The bucket is used as it stands and must have
// been checked by the caller. Changing this scheme would cut existing rows off from their files.
QString StorageService::objectFile(const QString &dataDir, const QString &bucket, const QString &key) {
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(dataDir).filePath(QStringLiteral("storage/") + bucket + QLatin1Char('/') + QString::fromLatin1(digest));
}

HttpReply StorageService::execute(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                                  const GatewayConfig &config) {
    // /storage/v1/object/<bucket>/<key>, /object/public/<bucket>/<key>, /object/list/<bucket>, /bucket[/<id>]
    const QStringList encoded = request.path.mid(QStringLiteral("/storage/v1/").size()).split(QLatin1Char('/'));
    // Segments are decoded one by one after the split, so a key written a%2Fb ends up the same as
    // a/b. Later reads use value(), which gives an empty string past the end, so short paths need
    // no length check of their own.
    QStringList parts;
    for (const QString &s : encoded)
        parts << decodeSegment(s);
    const QByteArray &m = request.method;
    if (parts.value(0) == QLatin1String("bucket")) {
        if (identity.role.isEmpty())
            return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("Invalid JWT"),
                                QStringLiteral("invalid signature"));
        SqlError error;
        QSqlQuery q(db);
        const QString id = parts.value(1);
        if (!Sql::exec(q,
                       QStringLiteral("select coalesce(json_agg(json_build_object('id', id, 'name', name, 'public', "
                                      "public, 'file_size_limit', file_size_limit, 'allowed_mime_types', "
                                      "allowed_mime_types, 'created_at', auth.iso(created_at), "
                                      "'updated_at', auth.iso(updated_at)) order by id), '[]')::text from "
                                      "storage.buckets where ? = '' or id = ?"),
                       {id, id}, &error) ||
            !q.next())
            return sqlError(error);
        const QJsonArray buckets = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).array();
        if (id.isEmpty())
            return HttpReply::json(200, QJsonDocument(buckets));
        // The query aggregates, so it yields one row even when nothing matches; an unknown id
        // shows up as an empty array and not as a lack of rows.
        if (buckets.isEmpty())
            return noSuchBucket();
        return HttpReply::json(200, QJsonDocument(buckets.first().toObject()));
    }
    if (parts.value(0) != QLatin1String("object") || parts.size() < 2)
        return storageError(404, QStringLiteral("NotFound"), QStringLiteral("Not Found"),
                            QStringLiteral("Route not found"), 404);
    // Joins the rest of the path back into a key: from object, b, x, y.png, keyFrom(2) gives
    // x/y.png. Past the end it gives an empty string, which validObjectKey refuses.
    const auto keyFrom = [&](int first) { return parts.mid(first).join(QLatin1Char('/')); };
    // A decoded segment may contain a slash, which a key allows but a bucket does not, since the
    // bucket is a single directory in objectFile.
    const auto bucketOk = [](const QString &b) {
        return !b.isEmpty() && StorageService::validObjectKey(b) && !b.contains(QLatin1Char('/'));
    };
    if (parts[1] == QLatin1String("public") && (m == "GET" || m == "HEAD")) {
        const QString bucket = parts.value(2);
        const QString key = keyFrom(3);
        if (!bucketOk(bucket) || !validObjectKey(key))
            return noSuchKey();
        return download(db, request, identity, config, bucket, key, Read::Public);
    }
    // An empty key is let through for POST, where it means signing the paths in the body; a signed
    // read needs a valid one.
    if (parts[1] == QLatin1String("sign")) {
        const QString bucket = parts.value(2);
        const QString key = keyFrom(3);
        if (!bucketOk(bucket))
            return noSuchBucket();
        if (m == "POST")
            return signObjects(db, request, identity, config, bucket, key);
        if ((m == "GET" || m == "HEAD") && validObjectKey(key))
            return signedDownload(db, request, identity, config, bucket, key);
        return noSuchKey();
    }
    if (parts[1] == QLatin1String("list") && m == "POST") {
        if (!bucketOk(parts.value(2)))
            return noSuchBucket();
        return listObjects(db, request, identity, parts.value(2));
    }
    // Index of the bucket segment: object/authenticated/b/x.png and object/b/x.png both resolve to
    // bucket b and key x.png.
    const int first = parts[1] == QLatin1String("authenticated") ? 2 : 1;
    const QString bucket = parts.value(first);
    const QString key = keyFrom(first + 1);
    if (!bucketOk(bucket))
        return noSuchBucket();
    // Has to come before the key check, because a removal by list has no key in its address and
    // would be refused there.
    if (m == "DELETE" && parts.size() == first + 1)
        return removeObjects(db, request, identity, config, bucket);
    if (!validObjectKey(key))
        return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid Input"),
                            QStringLiteral("Invalid key: %1").arg(key));
    if (m == "POST" || m == "PUT")
        return upload(db, request, identity, config, bucket, key);
    if (m == "GET" || m == "HEAD")
        return download(db, request, identity, config, bucket, key, Read::Caller);
    if (m == "DELETE") {
        // Removing one object reuses the list form: a copy of the request gets the body
        // {"prefixes":["<key>"]}, so the same rules and order of steps apply. The answer is
        // therefore an array here too, empty when nothing was deleted.
        HttpRequest single = request;
        single.body = QJsonDocument(QJsonObject{{"prefixes", QJsonArray{key}}}).toJson(QJsonDocument::Compact);
        return removeObjects(db, single, identity, config, bucket);
    }
    return storageError(405, QStringLiteral("MethodNotAllowed"), QStringLiteral("Method Not Allowed"),
                        QStringLiteral("Method not allowed"), 405);
}
