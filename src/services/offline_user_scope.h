#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// The offline queue and the local caches belong to the courier who made them. Their preference keys
// (`pending_sync_operations`, `cached_orders`, …) always hold the data of one user, whose authentication id is
// kept in `offline_data_owner`. When another user signs in, the owner's values move under
// "offline_held/<owner id>/<key>" and the newcomer's held values (if any) move back, in one write; so the keys
// are always the current courier's, and nobody replays or sees another's work.
class OfflineUserScope : public QObject {
    Q_OBJECT
public:
    static OfflineUserScope &instance();

    // The preference keys that belong to the owner.
    static const QStringList &keys();

    // The user whose data the keys hold; empty when no user has claimed them yet.
    QString owner() const;
    // The signed-in user's authentication id; empty when nobody is signed in.
    QString currentUser() const;
    void setCurrentUserProvider(std::function<QString()> provider);

    // True when the keys hold the signed-in user's data (or nobody is signed in), switching them first when
    // needed. False when they belong to someone else and cannot be switched now (a replay of the owner's queue
    // holds them, or the store cannot be written); callers then neither read nor write them.
    bool ensureCurrentUser();

    // One of keys() for the signed-in user: none when absent or when the keys hold someone else's data.
    std::optional<QString> value(const QString &key);
    // Writes one of keys() (or several, in one write) for the signed-in user; false when that could not be done
    // (someone else's data, or the store failed).
    bool setValues(const QList<std::pair<QString, QString>> &values);

    // A short name for `user` that is safe inside file names and keys ("sin-usuario" for nobody).
    static QString fileTag(const QString &user);

    // Keeps the keys with their owner while it lives (a replay of the owner's queue).
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };
    bool isHeld() const { return m_holds > 0; }

Q_SIGNALS:
    // The keys now hold `owner`'s data (after a switch; not after a first claim, which moves nothing).
    void ownerSwitched(const QString &owner);
    // The last Hold went away.
    void released();

private:
    OfflineUserScope() = default;
    bool switchTo(const QString &user);

    std::function<QString()> m_provider;
    int m_holds = 0;
};
