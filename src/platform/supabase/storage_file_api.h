#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class SupabaseClient;

// The files of one bucket. Object names are slash-separated paths inside the bucket ("entregas/abc.jpg");
// leading, trailing and doubled slashes are dropped, each segment is percent-encoded.
// Failures: StorageException (refusal; statusCode "409" for an existing object without upsert, "404" for a
// missing bucket), NetworkException.
class StorageFileApi {
public:
    StorageFileApi(SupabaseClient *client, QString bucket);

    // Stores `bytes` under `path`; with `upsert` an existing object is replaced. Answers the stored key
    // "<bucket>/<path>".
    QCoro::Task<QString> upload(QString path, QByteArray bytes, QString contentType = QStringLiteral("image/jpeg"),
                                bool upsert = false) const;
    // The same from a local file (read at once; a file that cannot be read: StorageException "400").
    QCoro::Task<QString> uploadFile(QString path, QString localFile, QString contentType = QStringLiteral("image/jpeg"),
                                    bool upsert = false) const;
    // The public address of an object of a public bucket (no request is made).
    QString getPublicUrl(const QString &path) const;
    // Reads an object with the signed-in user's rights.
    QCoro::Task<QByteArray> download(QString path) const;
    // Deletes objects; answers the ones that existed.
    QCoro::Task<QJsonArray> remove(QStringList paths) const;

private:
    QPointer<SupabaseClient> m_client;
    QString m_bucket;
};
