/*
 * Prepares and sends what a notice about an order needs. prepare goes through the session, the
 * company key and the company's country in that order, and joins them with the order's data
 * through payload; a caller puts the result in its own body and hands that to call. Missing data
 * shows up as no Prepared and a failed request as false, each with a log line, so a caller has to
 * test both results.
 */
#include "services/order_notice.h"

#include "models/fecha_iso.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/paises_service.h"
#include "services/service_text.h"

Q_LOGGING_CATEGORY(lcNotice, "quenzar.notices")

namespace {

QJsonValue textOrNull(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue dateOrNull(const std::optional<QDateTime> &value) {
    return value ? QJsonValue(FechaIso::format(*value)) : QJsonValue(QJsonValue::Null);
}

// An empty string counts as absent, so a blank photo or signature address adds no key to the
// payload.
bool presente(const std::optional<QString> &value) {
    return value && !value->isEmpty();
}

} // namespace

QJsonObject OrderNotice::payload(const Orden &orden, const QString &paisDestino, const QString &tenantId,
                                 bool withEntregadoPor) {
    // The recipient and the courier each go out under two keys with the same value, so a change to
    // one key has to be made to its twin. The default province text replaces only a missing value;
    // an empty one goes out as it is.
    QJsonObject p{
        {QStringLiteral("id"), orden.id},
        {QStringLiteral("numero_orden"), orden.numeroOrden},
        {QStringLiteral("emisor"), orden.emisor},
        {QStringLiteral("receptor"), orden.receptor},
        {QStringLiteral("estado"), orden.estado},
        {QStringLiteral("direccion_destino"), orden.direccionDestino},
        {QStringLiteral("fecha_entrega"), dateOrNull(orden.fechaEntrega)},
        {QStringLiteral("fecha_estimada_entrega"), dateOrNull(orden.fechaEstimadaEntrega)},
        {QStringLiteral("provincia_destino"),
         orden.provinciaDestino.value_or(QStringLiteral("la provincia de destino"))},
        {QStringLiteral("pais_destino"), paisDestino},
        {QStringLiteral("repartidor"), textOrNull(orden.repartidor)},
        {QStringLiteral("repartidor_nombre"), textOrNull(orden.repartidor)},
        {QStringLiteral("destinatario_nombre"), orden.receptor},
        {QStringLiteral("tenant_id"), tenantId},
        {QStringLiteral("tiene_remesa"), orden.tieneRemesa},
    };
    if (withEntregadoPor)
        p.insert(QStringLiteral("entregado_por"), textOrNull(orden.entregadoPor));
    if (presente(orden.fotoEntrega)) {
        p.insert(QStringLiteral("foto_entrega_url"), *orden.fotoEntrega);
        p.insert(QStringLiteral("foto_entrega"), *orden.fotoEntrega);
    }
    // An order marked with a remittance but without an amount sends `tiene_remesa` true and no
    // `cantidad_remesa`.
    if (orden.tieneRemesa && orden.cantidadRemesa)
        p.insert(QStringLiteral("cantidad_remesa"), orden.cantidadRemesa->toDouble());
    if (presente(orden.firmaUrl))
        p.insert(QStringLiteral("firma_url"), *orden.firmaUrl);
    // Sent as true or not at all. An order that required no signature but has one sends both
    // `firma_url` and this key; one that requires it and has none yet sends this key without
    // `firma_url`.
    if (presente(orden.firmaUrl) || orden.requiereFirma)
        p.insert(QStringLiteral("requiere_firma"), true);
    return p;
}

bool OrderNotice::hasSession() {
    // The order of the test matters: the client is asked for its session only once it has been
    // initialized.
    return SupabaseClient::isInitialized() && supabase().auth().currentSession().has_value();
}

// The parameters are taken by value because they must outlive the suspensions below; a reference
// could dangle by then.
QCoro::Task<std::optional<QString>> OrderNotice::resolveTenantId(QString given, std::optional<Orden> orden) {
    if (!given.isEmpty())
        co_return given;
    if (orden && orden->tenantId && !orden->tenantId->isEmpty())
        co_return QString(*orden->tenantId);

    const CurrentUserResult user = co_await CurrentUser::loadCurrentTenantId();
    if (const std::optional<QString> key = user.tenantId(); key && !key->isEmpty())
        co_return QString(*key);
    if (orden) {
        try {
            const QJsonObject row = co_await supabase()
                                        .from(QStringLiteral("ordenes"))
                                        .select(QStringLiteral("tenant_id"))
                                        .eq(QStringLiteral("id"), orden->id)
                                        .single();
            // A null or non-string value reads as empty and falls through to none.
            const QString key = row.value(QStringLiteral("tenant_id")).toString();
            if (!key.isEmpty())
                co_return key;
        } catch (const std::exception &e) {
            Log::warning(lcNotice(),
                         QStringLiteral("No se pudo leer la empresa de la orden: %1").arg(ServiceText::forLog(e)));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<OrderNotice::Prepared>> OrderNotice::prepare(Orden orden, QString tenantId,
                                                                       bool withEntregadoPor) {
    if (!hasSession()) {
        Log::warning(lcNotice(), QStringLiteral("Sin sesión; no se envía el aviso de la orden %1").arg(orden.id));
        co_return std::nullopt;
    }
    const std::optional<QString> tenant = co_await resolveTenantId(tenantId, orden);
    if (!tenant) {
        Log::warning(lcNotice(), QStringLiteral("Sin empresa para la orden %1; no se envía el aviso").arg(orden.id));
        co_return std::nullopt;
    }
    // Uses the resolved key, since the `tenantId` passed in may have been empty.
    const QString pais = co_await PaisesService::obtenerPaisOperacion(*tenant);
    co_return Prepared{*tenant, payload(orden, pais, *tenant, withEntregadoPor)};
}

QCoro::Task<bool> OrderNotice::call(QString name, QJsonObject body) {
    try {
        co_await supabase().functions().invoke(name, body);
        Log::success(lcNotice(), QStringLiteral("%1 aceptó el aviso").arg(name));
        co_return true;
    } catch (const FunctionsException &e) {
        // Handled ahead of the general handler so that the status and the start of the body reach
        // the log; the cut at 500 bytes keeps a long error page out of it.
        Log::error(
            lcNotice(),
            QStringLiteral("%1 respondió %2: %3").arg(name).arg(e.status()).arg(QString::fromUtf8(e.body().left(500))));
    } catch (const std::exception &e) {
        Log::error(lcNotice(), QStringLiteral("%1 falló: %2").arg(name, ServiceText::forLog(e)));
    } catch (...) {
        Log::error(lcNotice(), QStringLiteral("%1 falló").arg(name));
    }
    co_return false;
}
