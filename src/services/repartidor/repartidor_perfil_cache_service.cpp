/*
 * Stores four JSON values under fixed keys and reads them back. The public setters wrap their data
 * in a document and pass it to write; the getters go through read, which parses the text, and then
 * check that the document has the expected kind. Both helpers reach the storage through
 * OfflineUserScope, which is what ties a value to the signed-in courier, as the keys themselves
 * hold no courier id.
 */
#include "services/repartidor/repartidor_perfil_cache_service.h"

#include "platform/log.h"
#include "services/offline_user_scope.h"

#include <QJsonArray>
#include <QJsonDocument>

Q_LOGGING_CATEGORY(lcPerfilCache, "quenzar.perfil_cache")

namespace {

// These names address what is already stored on devices: after a renaming, the values kept under
// the old key are no longer found.
const QString PerfilKey = QStringLiteral("cached_repartidor_perfil");
const QString SaldoKey = QStringLiteral("cached_repartidor_saldo");
const QString HistorialKey = QStringLiteral("cached_repartidor_historial_pagos");
const QString EstadisticasKey = QStringLiteral("cached_repartidor_estadisticas");

void write(const QString &key, const QJsonDocument &doc) {
    if (!OfflineUserScope::instance().setValues({{key, QString::fromUtf8(doc.toJson(QJsonDocument::Compact))}}))
        Log::error(lcPerfilCache(), QStringLiteral("No se pudo guardar %1 en caché").arg(key));
}

// Absent or empty text is the normal case of nothing stored and is not logged; text that does not
// parse is logged. Both answer none.
std::optional<QJsonDocument> read(const QString &key) {
    const std::optional<QString> text = OfflineUserScope::instance().value(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        Log::error(lcPerfilCache(), QStringLiteral("Caché %1 ilegible: %2").arg(key, error.errorString()));
        return std::nullopt;
    }
    return doc;
}

// An empty object is still an object and is returned, so none means that nothing usable was
// stored.
std::optional<QJsonObject> readObject(const QString &key) {
    const std::optional<QJsonDocument> doc = read(key);
    if (!doc || !doc->isObject())
        return std::nullopt;
    return doc->object();
}

} // namespace

void RepartidorPerfilCacheService::cachePerfilData(const QJsonObject &perfil) {
    write(PerfilKey, QJsonDocument(perfil));
}

std::optional<QJsonObject> RepartidorPerfilCacheService::getCachedPerfilData() {
    return readObject(PerfilKey);
}

void RepartidorPerfilCacheService::cacheSaldo(double saldo, const QString &moneda) {
    // Amount and currency share one value, so a read cannot pair an amount with the currency of
    // another write. A balance of 25.5 in USD is stored as {"moneda":"USD","saldo":25.5}.
    write(SaldoKey, QJsonDocument(QJsonObject{{QStringLiteral("saldo"), saldo}, {QStringLiteral("moneda"), moneda}}));
}

std::optional<QJsonObject> RepartidorPerfilCacheService::getCachedSaldo() {
    return readObject(SaldoKey);
}

// An empty history is written as [] and replaces the earlier one; reading it gives the same empty
// list as a key never written.
void RepartidorPerfilCacheService::cacheHistorialPagos(const QList<QJsonObject> &historial) {
    QJsonArray rows;
    for (const QJsonObject &row : historial)
        rows.append(row);
    write(HistorialKey, QJsonDocument(rows));
}

QList<QJsonObject> RepartidorPerfilCacheService::getCachedHistorialPagos() {
    const std::optional<QJsonDocument> doc = read(HistorialKey);
    if (!doc || !doc->isArray())
        return {};
    QList<QJsonObject> rows;
    for (const QJsonValue &row : doc->array()) {
        // One bad element discards the whole list, so the page does not show a history with silent
        // gaps.
        if (!row.isObject())
            return {}; // not the shape this cache writes: nothing usable
        rows.append(row.toObject());
    }
    return rows;
}

void RepartidorPerfilCacheService::cacheEstadisticas(const QJsonObject &estadisticas) {
    write(EstadisticasKey, QJsonDocument(estadisticas));
}

std::optional<QJsonObject> RepartidorPerfilCacheService::getCachedEstadisticas() {
    return readObject(EstadisticasKey);
}
