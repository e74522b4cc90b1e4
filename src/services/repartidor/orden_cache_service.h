#pragma once

#include "models/orden.h"

#include <QList>
#include <QString>

#include <optional>

// The courier's last loaded orders, in the preference `cached_orders` (a JSON array of the cache form of
// Orden), for the times the backend cannot be reached; `last_sync_timestamp` notes when they were stored. Never
// expires. Local and immediate: every call answers at once, logs its failures and never throws. The orders belong
// to the signed-in courier (OfflineUserScope).
class OrdenCacheService {
public:
    // Every cached order; empty when nothing is stored or any part of it cannot be read.
    static QList<Orden> getCachedOrders();
    // Replaces the cached list (in the given order) and stamps `last_sync_timestamp` with the local time, in one
    // write.
    static void cacheOrders(const QList<Orden> &orders);
    // The first cached order with this id; none when there is none or the cache cannot be read.
    static std::optional<Orden> getCachedOrderById(const QString &id);
    // Replaces the cached order with the same id in place, or appends it, and stores the list again. A
    // read-modify-write: callers finish one update before starting the next.
    static void updateCachedOrder(const Orden &orden);
};
