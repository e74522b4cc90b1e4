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

// The process's store: the system keychain unless a test installed another one.
CredentialStore &credentialStore();
void setCredentialStore(std::unique_ptr<CredentialStore> store);
