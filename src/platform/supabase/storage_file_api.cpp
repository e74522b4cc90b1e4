/*
 * Uploads, downloads and removes storage objects over HTTP and builds their public addresses. The
 * public methods hand copies of the client pointer, bucket and arguments to coroutines in the
 * unnamed namespace, so a running task doesn't depend on the StorageFileApi, which is often a
 * temporary. Requests go through sendStorage(), which adds the bearer token and turns an
 * unsuccessful answer into an exception, so callers of it see only successful responses.
 */
#include "platform/supabase/storage_file_api.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_internal.h"

#include <QFile>
#include <QJsonObject>

namespace {

// Works on encoded bytes, so the escapes of encodePath() are not encoded a second time. Prefix
// "public/", bucket "firmas" and path "a/b.png" end in "/object/public/firmas/a/b.png"; an empty
// path stops at the bucket, as removal needs.
QByteArray objectUrl(SupabaseClient &client, const QString &prefix, const QString &bucket, const QString &path) {
    QByteArray url = client.endpoint(QStringLiteral("/storage/v1/object/") + prefix).toEncoded();
    url += SupabaseInternal::encodePath(bucket);
    if (!path.isEmpty())
        url += '/' + SupabaseInternal::encodePath(path);
    return url;
}

// Parameters are taken by value because the coroutine suspends while it waits for the token and
// the response, when a caller's references could already be gone.
QCoro::Task<HttpResponse> sendStorage(QPointer<SupabaseClient> client, QByteArray method, QByteArray url,
                                      QList<std::pair<QByteArray, QByteArray>> headers, QByteArray body) {
    const QString token = co_await SupabaseInternal::bearerOf(client);
    HttpRequest request;
    request.method = std::move(method);
    // The URL is already encoded, so it is parsed as it stands.
    request.url = QUrl::fromEncoded(url, QUrl::StrictMode);
    request.headers = client->baseHeaders(token) + headers;
    request.body = std::move(body);
    request.timeoutMs = client->requestTimeoutMs();
    const HttpResponse response = co_await client->transport().send(std::move(request));
    if (!response.isSuccess())
        throw SupabaseInternal::storageError(response);
    co_return response;
}

QString cleanPath(const QString &path) {
    // Drops leading, trailing and doubled slashes: "/a//b.png/" becomes "a/b.png". Upload,
    // download, removal and public addresses all use it, so the same spelling reaches the same
    // object.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QCoro::Task<QString> uploadBytes(QPointer<SupabaseClient> client, QString bucket, QString path, QByteArray bytes,
                                 QString contentType, bool upsert) {
    // Checked before objectUrl() dereferences the client. The exception travels in the task and
    // reaches whoever awaits it.
    if (!client)
        throw NetworkException(QStringLiteral("no hay cliente del servidor"));
    const QString clean = cleanPath(path);
    const HttpResponse response = co_await sendStorage(client, "POST", objectUrl(*client, QString(), bucket, clean),
                                                       {{"Content-Type", contentType.toUtf8()},
                                                        {"cache-control", "max-age=3600"},
                                                        {"x-upsert", upsert ? "true" : "false"}},
                                                       std::move(bytes));
    const QString key = parseJsonBody(response.body).toObject().value(QLatin1String("Key")).toString();
    // When the answer names no key, it is rebuilt from bucket and cleaned path: "firmas" and
    // "/a.png" give "firmas/a.png".
    co_return key.isEmpty() ? bucket + QLatin1Char('/') + clean : key;
}

QCoro::Task<QString> uploadLocalFile(QPointer<SupabaseClient> client, QString bucket, QString path, QString localFile,
                                     QString contentType, bool upsert) {
    QFile file(localFile);
    // An unreadable file fails with the same exception type as a storage error, before any request
    // is sent. The whole file is then read into memory.
    if (!file.open(QIODevice::ReadOnly))
        throw StorageException(QStringLiteral("No se pudo leer el archivo %1: %2").arg(localFile, file.errorString()),
                               QStringLiteral("400"), QString(), 0);
    co_return co_await uploadBytes(client, bucket, path, file.readAll(), contentType, upsert);
}

QCoro::Task<QByteArray> downloadObject(QPointer<SupabaseClient> client, QString bucket, QString path) {
    if (!client)
        throw NetworkException(QStringLiteral("no hay cliente del servidor"));
    const HttpResponse response =
        co_await sendStorage(client, "GET", objectUrl(*client, QString(), bucket, cleanPath(path)), {}, {});
    co_return response.body;
}

QCoro::Task<QJsonArray> removeObjects(QPointer<SupabaseClient> client, QString bucket, QStringList paths) {
    if (!client)
        throw NetworkException(QStringLiteral("no hay cliente del servidor"));
    // The paths travel in the JSON body, so they are cleaned but not percent-encoded, and one
    // request covers the whole list. An empty list still sends a request.
    QJsonArray prefixes;
    for (const QString &p : paths)
        prefixes.append(cleanPath(p));
    const HttpResponse response = co_await sendStorage(
        client, "DELETE", objectUrl(*client, QString(), bucket, QString()), {{"Content-Type", "application/json"}},
        SupabaseInternal::jsonBytes(QJsonObject{{"prefixes", prefixes}}));
    co_return parseJsonBody(response.body).toArray();
}

} // namespace

StorageFileApi::StorageFileApi(SupabaseClient *client, QString bucket)
    : m_client(client)
    , m_bucket(std::move(bucket)) {}

QCoro::Task<QString> StorageFileApi::upload(QString path, QByteArray bytes, QString contentType, bool upsert) const {
    // Not a coroutine itself: it returns the task of uploadBytes(), so no second coroutine frame
    // is needed.
    return uploadBytes(m_client, m_bucket, std::move(path), std::move(bytes), std::move(contentType), upsert);
}

QCoro::Task<QString> StorageFileApi::uploadFile(QString path, QString localFile, QString contentType,
                                                bool upsert) const {
    return uploadLocalFile(m_client, m_bucket, std::move(path), std::move(localFile), std::move(contentType), upsert);
}

// Only builds text; no request is made, so a result doesn't show that the object exists or can be
// read publicly. Without a client it is empty, where the other operations throw.
QString StorageFileApi::getPublicUrl(const QString &path) const {
    if (!m_client)
        return {};
    return QString::fromLatin1(objectUrl(*m_client, QStringLiteral("public/"), m_bucket, cleanPath(path)));
}

QCoro::Task<QByteArray> StorageFileApi::download(QString path) const {
    return downloadObject(m_client, m_bucket, std::move(path));
}

QCoro::Task<QJsonArray> StorageFileApi::remove(QStringList paths) const {
    return removeObjects(m_client, m_bucket, std::move(paths));
}
