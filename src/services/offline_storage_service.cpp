#include "services/offline_storage_service.h"

#include "platform/clock.h"
#include "platform/documents_folder.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcOfflineStorage, "quenzar.offline_storage")

namespace {
constexpr int SchemaVersion = 1;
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
    if (m_open)
        return true;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        Log::error(lcOfflineStorage(), QStringLiteral("Este dispositivo no tiene soporte de base de datos local"));
        return false;
    }
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        Log::error(lcOfflineStorage(), db.lastError().text());
        return false;
    }
    QSqlQuery query(db);
    const bool ok = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pending_photos ("
                                              "id TEXT PRIMARY KEY, orden_id TEXT NOT NULL, "
                                              "file_path TEXT NOT NULL, timestamp TEXT NOT NULL)")) &&
                    query.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion)) &&
                    query.exec(QStringLiteral("SELECT MAX(CAST(id AS INTEGER)) FROM pending_photos"));
    if (!ok) {
        Log::error(lcOfflineStorage(), query.lastError().text());
        db.close();
        return false;
    }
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
    query.prepare(
        QStringLiteral("INSERT INTO pending_photos (id, orden_id, file_path, timestamp) VALUES (?, ?, ?, ?)"));
    query.addBindValue(QString::number(m_lastId));
    query.addBindValue(ordenId);
    query.addBindValue(filePath);
    query.addBindValue(localIsoNow());
    if (!query.exec()) {
        const QString error = query.lastError().text();
        Log::error(lcOfflineStorage(), QStringLiteral("No se pudo registrar la foto pendiente: %1").arg(error));
        throw OfflineStorageError(error.toStdString());
    }
    co_return;
}
