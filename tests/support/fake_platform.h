#pragma once

#include "platform/credential_store.h"
#include "platform/url_opener.h"

#include <QHash>
#include <QList>
#include <QUrl>

#include <functional>

// In-memory credential store. `failing` makes every call fail as a locked or absent keyring does.
class FakeCredentialStore final : public CredentialStore {
public:
    QHash<QString, QString> entries;
    bool failing = false;
    int calls = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

    // Installs a new fake as the process store and returns it (owned by the process store).
    static FakeCredentialStore *install();
};

// Records the addresses it was asked to open; `accept` decides the answer, or `answer` per address (it may
// also throw, as a platform that fails to hand the address over).
class FakeUrlOpener final : public UrlOpener {
public:
    QList<QUrl> opened;
    bool accept = true;
    std::function<bool(const QUrl &)> answer;
    bool open(const QUrl &url) override {
        opened << url;
        return answer ? answer(url) : accept;
    }
    static FakeUrlOpener *install();
};
