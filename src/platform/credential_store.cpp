#include "platform/credential_store.h"

#include "platform/extra_parts.h"

namespace {

// Without the module: the store fails and says so.
class MissingCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw CredentialStoreError("no se pudo cargar el almacén de credenciales");
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override {
        throw CredentialStoreError("no se pudo cargar el almacén de credenciales");
        co_return;
    }
    QCoro::Task<void> remove(QString) override {
        throw CredentialStoreError("no se pudo cargar el almacén de credenciales");
        co_return;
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
        store = extraParts() ? extraParts()->credentialStore() : std::make_unique<MissingCredentialStore>();
    return *store;
}

void setCredentialStore(std::unique_ptr<CredentialStore> store) {
    installedStore() = std::move(store);
}
