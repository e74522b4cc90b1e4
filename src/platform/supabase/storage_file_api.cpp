#include "platform/supabase/storage_file_api.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_internal.h"

#include <QFile>
#include <QJsonObject>

using namespace SupabaseInternal;

namespace {

QByteArray objectUrl(SupabaseClient &client, const QString &prefix, const QString &bucket, const QString &path) {
    QByteArray url = client.endpoint(QStringLiteral("/storage/v1/object/") + prefix).toEncoded();
    url += encodePath(bucket);
    if (!path.isEmpty())
        url += '/' + encodePath(path);
    return url;
}

QCoro::Task<HttpResponse> sendStorage(QPointer<SupabaseClient> client, QByteArray method, QByteArray url,
                                      QList<std::pair<QByteArray, QByteArray>> headers, QByteArray body) {
    if (!client)
        throw NetworkException(QStringLiteral("no hay cliente del servidor"));
    const QString token = co_await client->bearerToken();
    if (!client)
        throw NetworkException(QStringLiteral("el cliente se cerró"));
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl::fromEncoded(url, QUrl::StrictMode);
    request.headers = client->baseHeaders(token) + headers;
    request.body = std::move(body);
    request.timeoutMs = client->options().requestTimeoutMs;
    const HttpResponse response = co_await client->transport().send(std::move(request));
    if (!response.isSuccess())
        throw storageError(response);
    co_return response;
}

QCoro::Task<QString> uploadBytes(QPointer<SupabaseClient> client, QByteArray url, QString bucket, QString path,
                                 QByteArray bytes, QString contentType, bool upsert) {
    const HttpResponse response = co_await sendStorage(client, "POST", url,
                                                       {{"Content-Type", contentType.toUtf8()},
                                                        {"cache-control", "max-age=3600"},
                                                        {"x-upsert", upsert ? "true" : "false"}},
                                                       std::move(bytes));
    const QString key = parseJsonBody(response.body).toObject().value(QLatin1String("Key")).toString();
    co_return key.isEmpty() ? bucket + QLatin1Char('/') + path : key;
}

QString cleanPath(const QString &path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

} // namespace

StorageFileApi::StorageFileApi(SupabaseClient *client, QString bucket)
    : m_client(client)
    , m_bucket(std::move(bucket)) {}

QCoro::Task<QString> StorageFileApi::upload(QString path, QByteArray bytes, QString contentType, bool upsert) const {
    if (!m_client)
        throw NetworkException(QStringLiteral("no hay cliente del servidor"));
    const QString clean = cleanPath(path);
    return uploadBytes(m_client, objectUrl(*m_client, QString(), m_bucket, clean), m_bucket, clean, std::move(bytes),
                       std::move(contentType), upsert);
}

QCoro::Task<QString> StorageFileApi::uploadFile(QString path, QString localFile, QString contentType,
                                                bool upsert) const {
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageException(QStringLiteral("No se pudo leer el archivo %1: %2").arg(localFile, file.errorString()),
                               QStringLiteral("400"), QString(), 0);
    return upload(std::move(path), file.readAll(), std::move(contentType), upsert);
}

QString StorageFileApi::getPublicUrl(const QString &path) const {
    if (!m_client)
        return {};
    return QString::fromLatin1(objectUrl(*m_client, QStringLiteral("public/"), m_bucket, cleanPath(path)));
}

QCoro::Task<QByteArray> StorageFileApi::download(QString path) const {
    if (!m_client)
        throw NetworkException(QStringLiteral("no hay cliente del servidor"));
    return [](QPointer<SupabaseClient> client, QByteArray url) -> QCoro::Task<QByteArray> {
        const HttpResponse response = co_await sendStorage(client, "GET", url, {}, {});
        co_return response.body;
    }(m_client, objectUrl(*m_client, QString(), m_bucket, cleanPath(path)));
}

QCoro::Task<QJsonArray> StorageFileApi::remove(QStringList paths) const {
    if (!m_client)
        throw NetworkException(QStringLiteral("no hay cliente del servidor"));
    QJsonArray prefixes;
    for (const QString &p : paths)
        prefixes.append(cleanPath(p));
    return [](QPointer<SupabaseClient> client, QByteArray url, QByteArray body) -> QCoro::Task<QJsonArray> {
        const HttpResponse response =
            co_await sendStorage(client, "DELETE", url, {{"Content-Type", "application/json"}}, std::move(body));
        co_return parseJsonBody(response.body).toArray();
    }(m_client, objectUrl(*m_client, QString(), m_bucket, QString()), jsonBytes(QJsonObject{{"prefixes", prefixes}}));
}
