#pragma once

#include "platform/fallo_propio.h"
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>
#include <stdexcept>

// The local store could not record a file.
class OfflineStorageError : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// A delivery photo or signature file recorded in the local store.
struct PendingPhoto {
    QString id;
    QString ordenId;
    QString filePath;
    QString timestamp;
};

// The local SQL store "offline_data.db" (in the documents folder) with one record per delivery photo or
// signature image captured on the device: {id, orden_id, file_path, timestamp, owner}, in the table
// `pending_photos` (schema version 2). The images stay in their files; the records say which file was captured
// for which order. Like the offline queue, a record belongs to the courier who captured it (`owner`, his
// authentication id): another user signed in on the same device neither sees nor removes it.
class OfflineStorageService {
public:
    // The process's store at documentsFolder() + "/offline_data.db".
    static OfflineStorageService &instance();

    // A store at `databasePath`.
    explicit OfflineStorageService(QString databasePath);
    ~OfflineStorageService();
    OfflineStorageService(const OfflineStorageService &) = delete;
    OfflineStorageService &operator=(const OfflineStorageService &) = delete;

    // Opens the store, creating it and its table on first use. A failure is logged and the call returns
    // normally; the store then stays closed.
    QCoro::Task<void> initialize();

    // Opens the store when needed and records `filePath` as captured for `ordenId` by the signed-in user, with a
    // new id (unique even within one millisecond) and the local time. Throws OfflineStorageError when the store
    // cannot be used.
    QCoro::Task<void> savePendingPhoto(QString filePath, QString ordenId);

    // The signed-in user's records, oldest first (empty without a signed-in user or a usable store).
    QList<PendingPhoto> pendingPhotos();
    // After the file's upload went through: forgets the signed-in user's record of `filePath` and deletes the
    // file. A file without such a record is left alone. True when a record was removed.
    bool removePendingPhoto(const QString &filePath);

    bool isOpen() const { return m_open; }
    const QString &databasePath() const { return m_path; }

private:
    bool open();

    QString m_path;
    QString m_connection;
    bool m_open = false;
    qint64 m_lastId = 0;
};
