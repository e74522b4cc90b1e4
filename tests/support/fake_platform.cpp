/*
 * Keeps secrets in a hash and installs the fakes for the credential store and the URL opener.
 * Every store call is counted first, then either throws or touches the hash, so a failed write or
 * remove leaves the entries as they were.
 */
#include "support/fake_platform.h"

QCoro::Task<std::optional<QString>> FakeCredentialStore::read(QString key) {
    ++calls;
    if (failing)
        throw CredentialStoreError("The name org.freedesktop.secrets was not provided by any .service files");
    // Tells an absent key (nullopt) from one stored with an empty secret.
    if (!entries.contains(key))
        co_return std::nullopt;
    co_return entries.value(key);
}

QCoro::Task<void> FakeCredentialStore::write(QString key, QString secret) {
    ++calls;
    if (failing)
        throw CredentialStoreError("The name org.freedesktop.secrets was not provided by any .service files");
    entries.insert(key, secret);
    co_return;
}

QCoro::Task<void> FakeCredentialStore::remove(QString key) {
    ++calls;
    if (failing)
        throw CredentialStoreError("The name org.freedesktop.secrets was not provided by any .service files");
    entries.remove(key);
    co_return;
}

FakeCredentialStore *FakeCredentialStore::install() {
    auto store = std::make_unique<FakeCredentialStore>();
    // Taken before the move, which leaves `store` null.
    FakeCredentialStore *raw = store.get();
    setCredentialStore(std::move(store));
    return raw;
}

FakeUrlOpener *FakeUrlOpener::install() {
    auto opener = std::make_unique<FakeUrlOpener>();
    FakeUrlOpener *raw = opener.get();
    setUrlOpener(std::move(opener));
    return raw;
}
