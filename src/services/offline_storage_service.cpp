/*
 * Keeps a local SQLite list of photos waiting to be uploaded, each tied to an order and to the
 * user who saved it. The database opens on first need: initialize tries it at start-up, and
 * saving, listing and removing call open again, so an early failure can be recovered from later.
 * Listing and removing see only the current user's records. Removing a record also deletes the
 * photo file, so it belongs after a finished upload.
 */
#include "services/offline_storage_service.h"

#include "platform/clock.h"
#include "platform/documents_folder.h"
#include "platform/log.h"
#include "services/offline_user_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcOfflineStorage, "quenzar.offline_storage")

namespace {
// Stored in the file's user_version by open. The upgrade test there compares with a literal 2, so
// a later version needs its own step as well as a new number here.
constexpr int SchemaVersion = 2;
}

OfflineStorageService &OfflineStorageService::instance() {
    // Lives as long as the process: never destroyed, as Qt Sql's own statics may be gone at exit.
    static auto *service = new OfflineStorageService(documentsFolder() + QStringLiteral("/offline_data.db"));
    return *service;
}

OfflineStorageService::OfflineStorageService(QString databasePath)
    : m_path(std::move(databasePath))
    , m_connection(QStringLiteral("offline_data_%1").arg(quintptr(this), 0, 16)) {}

OfflineStorageService::~OfflineStorageService() {
    // The connection exists only if open got as far as adding it. The handle used to close it is a
    // temporary that is gone before removeDatabase, which expects no handle to be left in use.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QCoro::Task<void> OfflineStorageService::initialize() {
    if (!open())
        Log::error(lcOfflineStorage(), QStringLiteral("No se pudo abrir el almacén local %1").arg(m_path));
    co_return;
}

bool OfflineStorageService::open() {
    // m_open is set only at the very end, so an attempt that failed partway is run again in full
    // by the next call.
    if (m_open)
        return true;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        Log::error(lcOfflineStorage(), QStringLiteral("Este dispositivo no tiene soporte de base de datos local"));
        return false;
    }
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    // A failed attempt leaves the connection registered, so a retry takes it up again instead of
    // adding a second one under the same name.
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        Log::error(lcOfflineStorage(), db.lastError().text());
        return false;
    }
    QSqlQuery query(db);
    bool ok = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pending_photos ("
                                        "id TEXT PRIMARY KEY, orden_id TEXT NOT NULL, "
                                        "file_path TEXT NOT NULL, timestamp TEXT NOT NULL, "
                                        "owner TEXT NOT NULL DEFAULT '')")) &&
              query.exec(QStringLiteral("PRAGMA user_version"));
    // Version 1 had no owner: its records belong to nobody, so no courier picks them up.
    if (ok && query.next() && query.value(0).toInt() < 2) {
        // A new file also reports version 0 and comes through here, but its table was just created
        // with owner. Looking at the columns avoids adding owner twice, which SQLite refuses, and
        // also covers an upgrade cut off before the version was written.
        QSqlQuery columns(db);
        bool hasOwner = false;
        if (columns.exec(QStringLiteral("PRAGMA table_info(pending_photos)"))) {
            while (columns.next())
                hasOwner = hasOwner || columns.value(1).toString() == QLatin1String("owner");
        }
        if (!hasOwner)
            ok = query.exec(QStringLiteral("ALTER TABLE pending_photos ADD COLUMN owner TEXT NOT NULL DEFAULT ''"));
    }
    // The version is written only after the column is in place, so a failed upgrade is tried again
    // at the next open.
    ok = ok && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion)) &&
         query.exec(QStringLiteral("SELECT MAX(CAST(id AS INTEGER)) FROM pending_photos"));
    if (!ok) {
        Log::error(lcOfflineStorage(), query.lastError().text());
        db.close();
        return false;
    }
    // On an empty table MAX gives one row holding NULL, which reads as 0. Otherwise numbering goes
    // on above the highest stored id, even if the clock has been set back.
    if (query.next())
        m_lastId = std::max(m_lastId, query.value(0).toLongLong());
    m_open = true;
    Log::success(lcOfflineStorage(), QStringLiteral("Almacén local abierto: %1").arg(m_path));
    return true;
}

QCoro::Task<void> OfflineStorageService::savePendingPhoto(QString filePath, QString ordenId) {
    if (!open())
        throw OfflineStorageError("no se pudo abrir el almacén local");
    // Milliseconds at saving; a photo and its signature saved in one millisecond must not share an id.
    m_lastId = std::max(m_lastId + 1, appClock().nowMsecsSinceEpoch());
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral(
        "INSERT INTO pending_photos (id, orden_id, file_path, timestamp, owner) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(QString::number(m_lastId));
    query.addBindValue(ordenId);
    query.addBindValue(filePath);
    query.addBindValue(localIsoNow());
    query.addBindValue(OfflineUserScope::instance().currentUser() + QStringLiteral(""));
    // Thrown as well as logged, so the caller learns that the photo is not queued.
    if (!query.exec()) {
        Log::error(lcOfflineStorage(),
                   QStringLiteral("No se pudo registrar la foto pendiente: %1").arg(query.lastError().text()));
        throw OfflineStorageError("no se pudo guardar la foto en el teléfono para enviarla después");
    }
    co_return;
}

// An empty list can also mean that nobody is signed in, that the store did not open or that the
// query failed, so it does not prove that nothing is pending.
QList<PendingPhoto> OfflineStorageService::pendingPhotos() {
    QList<PendingPhoto> photos;
    const QString owner = OfflineUserScope::instance().currentUser();
    if (owner.isEmpty() || !open())
        return photos;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Ids are stored as text, where "1000" sorts before "999"; the cast restores the order of
    // saving.
    query.prepare(QStringLiteral("SELECT id, orden_id, file_path, timestamp FROM pending_photos WHERE owner = ? "
                                 "ORDER BY CAST(id AS INTEGER)"));
    query.addBindValue(owner);
    if (!query.exec()) {
        Log::error(lcOfflineStorage(), query.lastError().text());
        return photos;
    }
    while (query.next())
        photos.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                       query.value(3).toString()});
    return photos;
}

bool OfflineStorageService::removePendingPhoto(const QString &filePath) {
    const QString owner = OfflineUserScope::instance().currentUser();
    if (owner.isEmpty() || filePath.isEmpty() || !open())
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM pending_photos WHERE owner = ? AND file_path = ?"));
    query.addBindValue(owner);
    query.addBindValue(filePath);
    if (!query.exec()) {
        Log::error(lcOfflineStorage(), query.lastError().text());
        return false;
    }
    // No record of this user has that path, so the file is left alone: it may belong to another
    // user's pending photo.
    if (query.numRowsAffected() <= 0)
        return false;
    // The file goes with its record; a signature's own temporary folder goes too once it is empty.
    const QFileInfo file(filePath);
    // A file that cannot be deleted only brings a warning; the record is already gone, so the
    // answer is still true.
    if (file.exists() && !QFile::remove(filePath))
        Log::warning(lcOfflineStorage(), QStringLiteral("No se pudo borrar el archivo subido %1").arg(filePath));
    QDir folder = file.absoluteDir();
    if (folder.dirName().startsWith(QLatin1String("firmas_")) && folder.isEmpty())
        folder.rmdir(folder.absolutePath());
    Log::success(lcOfflineStorage(), QStringLiteral("Archivo subido, registro local borrado: %1").arg(filePath));
    return true;
}
