/*
 * Keeps the courier's order list as one JSON text in the signed-in user's store. getCachedOrders
 * and cacheOrders are the pair that reads and writes it; looking up or updating a single order
 * goes through them and so handles the whole list. Reading is all or nothing: one unreadable
 * element gives an empty result, not a partial list.
 */
#include "services/repartidor/orden_cache_service.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "services/offline_user_scope.h"
#include "services/service_text.h"

#include <QJsonArray>
#include <QJsonDocument>

Q_LOGGING_CATEGORY(lcOrdenCache, "quenzar.orden_cache")

namespace {
const QString OrdersKey = QStringLiteral("cached_orders");
const QString TimestampKey = QStringLiteral("last_sync_timestamp");
} // namespace

QList<Orden> OrdenCacheService::getCachedOrders() {
    const std::optional<QString> text = OfflineUserScope::instance().value(OrdersKey);
    // A missing key and an empty text both count as nothing cached, so neither is logged as an
    // error.
    if (!text || text->isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        Log::error(lcOrdenCache(),
                   QStringLiteral("Órdenes en caché ilegibles: %1")
                       .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                                    : QStringLiteral("no es una lista")));
        return {};
    }
    QList<Orden> orders;
    try {
        for (const QJsonValue &value : doc.array()) {
            // Thrown to reach the catch below, so a non-object element ends like an order that
            // cannot be parsed: logged, with no orders returned.
            if (!value.isObject())
                throw OrdenParseError(QStringLiteral("cached_orders"), QStringLiteral("un elemento no es una orden"));
            orders.append(Orden::fromJson(value.toObject()));
        }
    } catch (const std::exception &e) {
        Log::error(lcOrdenCache(), QStringLiteral("Órdenes en caché ilegibles: %1").arg(ServiceText::forLog(e)));
        return {};
    }
    return orders;
}

void OrdenCacheService::cacheOrders(const QList<Orden> &orders) {
    QJsonArray array;
    for (const Orden &orden : orders)
        array.append(orden.toJson());
    const QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    // List and time go into one call so that the stamp belongs to the list stored beside it.
    if (!OfflineUserScope::instance().setValues({{OrdersKey, text}, {TimestampKey, localIsoNow()}}))
        Log::error(lcOrdenCache(), QStringLiteral("No se pudieron guardar las órdenes en caché"));
}

std::optional<Orden> OrdenCacheService::getCachedOrderById(const QString &id) {
    for (const Orden &orden : getCachedOrders()) {
        if (orden.id == id)
            return orden;
    }
    return std::nullopt;
}

void OrdenCacheService::updateCachedOrder(const Orden &orden) {
    QList<Orden> orders = getCachedOrders();
    // The match keeps its position: with A, B, C stored, saving B leaves A, B, C and saving D
    // gives A, B, C, D.
    const auto found = std::find_if(orders.begin(), orders.end(), [&](const Orden &o) { return o.id == orden.id; });
    if (found != orders.end())
        *found = orden;
    else
        orders.append(orden);
    cacheOrders(orders);
}
