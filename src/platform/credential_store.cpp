/*
 * Gives the process one credential store, chosen on first use: the extra parts module's own or,
 * when that module is absent, one whose operations all fail with an explanation. It also turns a
 * kind of failure into the Spanish text for the error, which tells the user what to do next.
 */
#include "platform/credential_store.h"

#include "platform/extra_parts.h"

namespace {

// Without the module: the store fails and says so.
class MissingCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw CredentialStoreError(textoFalloAlmacen(FalloAlmacen::SinModulo));
        // Not reached, but its presence makes the function a coroutine: the exception is then kept
        // in the task and comes out where the caller awaits it, not from the call itself. The same
        // holds for write() and remove().
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override {
        throw CredentialStoreError(textoFalloAlmacen(FalloAlmacen::SinModulo));
        co_return;
    }
    QCoro::Task<void> remove(QString) override {
        throw CredentialStoreError(textoFalloAlmacen(FalloAlmacen::SinModulo));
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
    // The choice is kept for later calls. Installing a null store clears it, so the next call
    // chooses again.
    if (!store)
        store = extraParts() ? extraParts()->credentialStore() : std::make_unique<MissingCredentialStore>();
    return *store;
}

void setCredentialStore(std::unique_ptr<CredentialStore> store) {
    // Destroys the store installed before, so a reference obtained from an earlier
    // credentialStore() call must not be used after this.
    installedStore() = std::move(store);
}

QString textoFalloAlmacen(FalloAlmacen fallo) {
    switch (fallo) {
    case FalloAlmacen::SinAlmacen:
        return QStringLiteral("este equipo no tiene un almacén de credenciales disponible; activa el llavero de "
                              "contraseñas del sistema e inténtalo de nuevo");
    case FalloAlmacen::AccesoNegado:
        return QStringLiteral("el almacén de credenciales negó el acceso; desbloquea el llavero de contraseñas del "
                              "sistema y permite el acceso a Quenzar Pro cuando lo pida");
    case FalloAlmacen::NoSeBorro:
        return QStringLiteral("el almacén de credenciales no pudo borrar la contraseña guardada; bórrala desde el "
                              "llavero de contraseñas del sistema");
    case FalloAlmacen::NoOfrecido:
        return QStringLiteral("el almacén de credenciales de este equipo no permite esta operación; activa el "
                              "llavero de contraseñas del sistema");
    case FalloAlmacen::SinModulo:
        return QStringLiteral("no se pudo cargar el almacén de credenciales; reinstala Quenzar Pro");
    case FalloAlmacen::Otro:
        // Leaves the switch for the general message at the end, which also serves a value outside
        // the enum. With no default label, a compiler can warn when a new kind of failure has no
        // case here.
        break;
    }
    return QStringLiteral("el almacén de credenciales no respondió; comprueba que el llavero de contraseñas del "
                          "sistema esté abierto y desbloqueado, e inténtalo de nuevo");
}
