#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The courier's profile, balance, payment-request history and weekly statistics as his profile page last read
// them, kept as JSON in the preferences for the times the backend cannot be reached. Never expires; each write
// replaces the whole value. Local and immediate: every call answers at once, logs its failures and never throws.
// The values belong to the signed-in courier (OfflineUserScope).
class RepartidorPerfilCacheService {
public:
    // `cached_repartidor_perfil`: {id, tenant_id, nombre, telefono, email, foto_perfil}.
    static void cachePerfilData(const QJsonObject &perfil);
    static std::optional<QJsonObject> getCachedPerfilData();

    // `cached_repartidor_saldo`: {saldo, moneda}.
    static void cacheSaldo(double saldo, const QString &moneda);
    static std::optional<QJsonObject> getCachedSaldo();

    // `cached_repartidor_historial_pagos`: the payment-request rows, newest first; empty when nothing is stored.
    static void cacheHistorialPagos(const QList<QJsonObject> &historial);
    static QList<QJsonObject> getCachedHistorialPagos();

    // `cached_repartidor_estadisticas`: {ordenes_pendientes, ordenes_entregadas, cantidad_remesas_entregadas,
    // total_ordenes_cobradas, total_dinero_remesas}.
    static void cacheEstadisticas(const QJsonObject &estadisticas);
    static std::optional<QJsonObject> getCachedEstadisticas();
};
