/*
 * Keeps one set of preference keys matched to the signed-in user. Reads and writes go through
 * ensureCurrentUser, which claims unowned keys, accepts a matching owner or has switchTo exchange
 * the values with copies held per user; value and setValues touch the store only when it answers
 * true. Each Hold raises a counter on the singleton that blocks the exchange, and the end of the
 * last one emits released.
 */
#include "services/offline_user_scope.h"

#include "platform/log.h"
#include "platform/preferences.h"

#include <QCryptographicHash>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcOfflineScope, "quenzar.offline")

namespace {
const QString OwnerKey = QStringLiteral("offline_data_owner");

// The user passes through fileTag, so an id containing a slash cannot add levels to the key. User
// "ab-1" with "cached_orders" gives "offline_held/ab-1/cached_orders".
QString heldKey(const QString &user, const QString &key) {
    return QStringLiteral("offline_held/%1/%2").arg(OfflineUserScope::fileTag(user), key);
}
} // namespace

OfflineUserScope &OfflineUserScope::instance() {
    static OfflineUserScope scope;
    return scope;
}

const QStringList &OfflineUserScope::keys() {
    static const QStringList list{
        QStringLiteral("pending_sync_operations"),
        QStringLiteral("cached_orders"),
        QStringLiteral("last_sync_timestamp"),
        QStringLiteral("cached_repartidor_perfil"),
        QStringLiteral("cached_repartidor_saldo"),
        QStringLiteral("cached_repartidor_historial_pagos"),
        QStringLiteral("cached_repartidor_estadisticas"),
    };
    return list;
}

QString OfflineUserScope::owner() const {
    return preferences().getString(OwnerKey);
}

QString OfflineUserScope::currentUser() const {
    return m_provider ? m_provider() : QString();
}

void OfflineUserScope::setCurrentUserProvider(std::function<QString()> provider) {
    m_provider = std::move(provider);
}

QString OfflineUserScope::fileTag(const QString &user) {
    if (user.isEmpty())
        return QStringLiteral("sin-usuario");
    // Up to 64 letters, digits and hyphens, not starting with a hyphen, stay readable; a
    // 36-character UUID fits. Another id becomes the first 40 hex digits of its SHA-256, so the
    // same id gives the same tag every time.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9-]{0,63}$"));
    if (plain.match(user).hasMatch())
        return user;
    return QString::fromLatin1(QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex().left(40));
}

bool OfflineUserScope::ensureCurrentUser() {
    const QString user = currentUser();
    // Signing out moves nothing: the recorded owner stays, so the same user finds the keys in
    // place on return.
    if (user.isEmpty())
        return true;
    const QString current = owner();
    if (current == user)
        return true;
    if (current.isEmpty()) {
        // The first user to sign in claims what is there (data kept before owners were recorded).
        if (!preferences().setString(OwnerKey, user)) {
            Log::error(lcOfflineScope(), QStringLiteral("No se pudieron asignar los datos locales al usuario"));
            return false;
        }
        return true;
    }
    // The switch is refused, not queued: nothing has changed yet, and a caller can try again after
    // released.
    if (m_holds > 0)
        return false;
    return switchTo(user);
}

std::optional<QString> OfflineUserScope::value(const QString &key) {
    if (!ensureCurrentUser())
        return std::nullopt;
    // An invalid QVariant means the key is absent; a stored empty text is valid and comes back as
    // an empty string.
    const QVariant stored = preferences().value(key);
    if (!stored.isValid())
        return std::nullopt;
    return stored.toString();
}

bool OfflineUserScope::setValues(const QList<std::pair<QString, QString>> &values) {
    if (!ensureCurrentUser()) {
        Log::warning(lcOfflineScope(), QStringLiteral("Los datos locales son de otro usuario; no se guardan ahora"));
        return false;
    }
    QList<std::pair<QString, QVariant>> changes;
    for (const auto &[key, text] : values)
        changes.append({key, text});
    if (!preferences().setValues(changes)) {
        Log::error(lcOfflineScope(), QStringLiteral("No se pudieron guardar los datos locales"));
        return false;
    }
    return true;
}

bool OfflineUserScope::switchTo(const QString &user) {
    Preferences &prefs = preferences();
    const QString previous = owner();
    QList<std::pair<QString, QVariant>> changes;
    // When B follows A, A's cached_orders goes to A's held key, B's held value takes its place and
    // B's held key is removed. The values are read here, before the write, so no step sees
    // another's result.
    for (const QString &key : keys()) {
        // An absent value is held as absent (an invalid QVariant removes), so nobody inherits it.
        changes.append({heldKey(previous, key), prefs.value(key)});
        changes.append({key, prefs.value(heldKey(user, key))});
        changes.append({heldKey(user, key), QVariant()});
    }
    // The owner goes in the same write as the values, so that the recorded owner and the data
    // change together.
    changes.append({OwnerKey, user});
    if (!prefs.setValues(changes)) {
        Log::error(lcOfflineScope(), QStringLiteral("No se pudieron apartar los datos locales del usuario anterior"));
        return false;
    }
    Log::info(lcOfflineScope(),
              QStringLiteral("Datos locales del usuario anterior apartados; se usan los del usuario actual"));
    // Emitted after the write, so a slot that reads the keys already finds the new owner's values.
    Q_EMIT ownerSwitched(user);
    return true;
}

OfflineUserScope::Hold::Hold() {
    ++instance().m_holds;
}

OfflineUserScope::Hold::~Hold() {
    // Holds may overlap: going from 2 to 1 is silent, from 1 to 0 emits. The counter drops first,
    // so a slot may switch users at once.
    if (--instance().m_holds == 0)
        Q_EMIT instance().released();
}
