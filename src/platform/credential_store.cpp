#include "platform/credential_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

const QString kKeychainService = QStringLiteral("QuenzarPro");

// The store's failure in the program's language (the library's own words are English and often just "Unknown
// error"); its code tells the cases apart in the log.
CredentialStoreError falloLlavero(const QKeychain::Job &job) {
    QString causa;
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
        causa = QStringLiteral("este dispositivo no tiene un almacén de credenciales disponible");
        break;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        causa = QStringLiteral("el almacén de credenciales negó el acceso");
        break;
    case QKeychain::CouldNotDeleteEntry:
        causa = QStringLiteral("el almacén de credenciales no pudo borrar la entrada");
        break;
    case QKeychain::NotImplemented:
        causa = QStringLiteral("el almacén de credenciales no ofrece esta operación");
        break;
    default:
        causa = QStringLiteral("el almacén de credenciales falló");
        break;
    }
    return CredentialStoreError(QStringLiteral("%1 (código %2)").arg(causa).arg(int(job.error())).toStdString());
}

class KeychainStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        QKeychain::ReadPasswordJob job(kKeychainService);
        job.setAutoDelete(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (job.error() != QKeychain::NoError)
            throw falloLlavero(job);
        co_return job.textData();
    }

    QCoro::Task<void> write(QString key, QString secret) override {
        QKeychain::WritePasswordJob job(kKeychainService);
        job.setAutoDelete(false);
        job.setKey(key);
        job.setTextData(secret);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() != QKeychain::NoError)
            throw falloLlavero(job);
    }

    QCoro::Task<void> remove(QString key) override {
        QKeychain::DeletePasswordJob job(kKeychainService);
        job.setAutoDelete(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
            throw falloLlavero(job);
    }
};

std::unique_ptr<CredentialStore> &installedStore() {
    static std::unique_ptr<CredentialStore> store;
    return store;
}

} // namespace

CredentialStore &credentialStore() {
    auto &store = installedStore();
    if (!store)
        store = std::make_unique<KeychainStore>();
    return *store;
}

void setCredentialStore(std::unique_ptr<CredentialStore> store) {
    installedStore() = std::move(store);
}
