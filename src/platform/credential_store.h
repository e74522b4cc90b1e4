#pragma once

#include "platform/fallo_propio.h"
#include <QString>

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The operating system's protected credential store (one entry per key, under the program's service name).
// Failures are answered, never hidden: a caller that cannot store a secret does not keep it anywhere else.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored secret; none when there is no entry. Throws CredentialStoreError when the store fails.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throw CredentialStoreError when the store fails.
    virtual QCoro::Task<void> write(QString key, QString secret) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

class CredentialStoreError : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// What went wrong in the system's store, as the program tells it (the store's own code goes to the log only).
enum class FalloAlmacen {
    SinAlmacen,   // the system offers no store
    AccesoNegado, // the store (or the user, asked by it) refused
    NoSeBorro,    // an entry could not be removed
    NoOfrecido,   // the store has no such operation
    Otro,         // anything else (a locked or closed store)
    SinModulo,    // the program's own part for the store could not be loaded
};
// The sentence users read of `fallo`: what happened and what to do about it.
QString textoFalloAlmacen(FalloAlmacen fallo);

// The process's store: the system keychain unless a test installed another one.
CredentialStore &credentialStore();
void setCredentialStore(std::unique_ptr<CredentialStore> store);
