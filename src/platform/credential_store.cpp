#include "platform/credential_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("QuenzarPro");

class KeychainStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        QKeychain::ReadPasswordJob job(kService);
        job.setAutoDelete(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (job.error() != QKeychain::NoError)
            throw CredentialStoreError(job.errorString().toStdString());
        co_return job.textData();
    }

    QCoro::Task<void> write(QString key, QString secret) override {
        QKeychain::WritePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setKey(key);
        job.setTextData(secret);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() != QKeychain::NoError)
            throw CredentialStoreError(job.errorString().toStdString());
    }

    QCoro::Task<void> remove(QString key) override {
        QKeychain::DeletePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
            throw CredentialStoreError(job.errorString().toStdString());
    }
};

std::unique_ptr<CredentialStore> &instance() {
    static std::unique_ptr<CredentialStore> store;
    return store;
}

} // namespace

CredentialStore &credentialStore() {
    auto &store = instance();
    if (!store)
        store = std::make_unique<KeychainStore>();
    return *store;
}

void setCredentialStore(std::unique_ptr<CredentialStore> store) {
    instance() = std::move(store);
}
