/*
 * Supplies the steps for creating a new order from an old one's sender and recipient: look up each
 * record by name, choose a courier for the province, then build the row to insert. The two reads
 * are coroutines that turn a failure into no value, while filaNueva is a plain function that sends
 * nothing. Data goes one way, from the records and the courier's name into the row; inserting it
 * is left to the caller.
 */
#include "services/ordenes/repeticion_orden_service.h"

#include "models/orden_valores.h"
#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/ordenes/asignacion_repartidor.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcRepeticionOrden, "quenzar.repeticion_orden")

namespace {

// A key the object lacks reads as undefined and a stored null as null; both count as no value
// here, while an empty string, 0 or false counts as one.
bool tieneValor(const QJsonValue &valor) {
    return !valor.isNull() && !valor.isUndefined();
}

} // namespace

QCoro::Task<std::optional<QJsonObject>> RepeticionOrdenService::registroPorNombre(QString tabla, QString nombre,
                                                                                  QString tenantId) {
    // Without a company key the filter below could not confine the search, so nothing is asked.
    if (tenantId.isEmpty())
        co_return std::nullopt;
    try {
        co_return co_await supabase()
            .from(tabla)
            .select(QStringLiteral("*"))
            .eq(QStringLiteral("nombre"), nombre)
            .eq(QStringLiteral("tenant_id"), tenantId)
            .maybeSingle();
    } catch (const std::exception &e) {
        Log::warning(lcRepeticionOrden(),
                     QStringLiteral("No se leyó \"%1\" de %2: %3").arg(nombre, tabla, ServiceText::forLog(e)));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> RepeticionOrdenService::repartidorPara(std::optional<QString> provincia,
                                                                           QString tenantId) {
    // With no province there is nothing to choose by, so the couriers are not even read.
    if (!provincia || provincia->isEmpty() || tenantId.isEmpty())
        co_return std::nullopt;
    // Declared outside the try because the choice is made after it; the catch returns, so `elegir`
    // never sees a list cut short by a failed read.
    QList<QJsonObject> personas;
    try {
        const QJsonArray filas =
            co_await supabase()
                .from(QStringLiteral("usuarios"))
                .select(QStringLiteral("id, nombre, email, provincias_asignadas, tipo_vehiculo, rol"))
                .eq(QStringLiteral("tenant_id"), tenantId)
                .eq(QStringLiteral("rol"), Rol::Repartidor);
        for (const QJsonValue &fila : filas)
            personas.append(fila.toObject());
    } catch (const std::exception &e) {
        Log::warning(lcRepeticionOrden(),
                     QStringLiteral("No se leyeron los repartidores: %1").arg(ServiceText::forLog(e)));
        co_return std::nullopt;
    }
    // `elegir` gets the rows in the order of the reply, which decides who counts as first.
    co_return AsignacionRepartidor::elegir(personas, provincia, AsignacionRepartidor::Variante::RepetirOrden);
}

QJsonObject RepeticionOrdenService::filaNueva(const QJsonObject &emisor, const QJsonObject &destinatario,
                                              const std::optional<QString> &repartidor, const QString &creadoPorNombre,
                                              const QString &tenantId) {
    // These text forms serve the description alone: records named Tienda and Oficina give "Paquete
    // de Tienda para Oficina". The name columns are filled from the records separately.
    const QString nombreEmisor = ServiceText::ofValue(emisor.value(QLatin1String("nombre")));
    const QString nombreDestinatario = ServiceText::ofValue(destinatario.value(QLatin1String("nombre")));
    const QJsonValue direccion = destinatario.value(QLatin1String("direccion"));
    // Nothing of the repeated order is passed in, so notes, price, measures and signature start
    // from the fixed values here. A missing or null address is written as an empty string instead
    // of null. Without a courier, `repartidor_nombre` is written as null.
    QJsonObject fila{
        {QStringLiteral("emisor_nombre"), ServiceText::columnOrNull(emisor, "nombre")},
        {QStringLiteral("destinatario_nombre"), ServiceText::columnOrNull(destinatario, "nombre")},
        {QStringLiteral("direccion_destino"), tieneValor(direccion) ? direccion : QJsonValue(QStringLiteral(""))},
        {QStringLiteral("telefono_destinatario"), ServiceText::columnOrNull(destinatario, "telefono")},
        {QStringLiteral("provincia_destino"), ServiceText::columnOrNull(destinatario, "provincia")},
        {QStringLiteral("municipio_destino"), ServiceText::columnOrNull(destinatario, "municipio")},
        {QStringLiteral("consejo_popular_batey"), ServiceText::columnOrNull(destinatario, "consejo_popular_batey")},
        {QStringLiteral("descripcion"),
         QStringLiteral("Paquete de ") + nombreEmisor + QStringLiteral(" para ") + nombreDestinatario},
        {QStringLiteral("estado"), EstadoOrden::PorEnviar},
        {QStringLiteral("fecha_creacion"), localIsoNow()},
        {QStringLiteral("fecha_entrega"), QJsonValue()},
        {QStringLiteral("repartidor_nombre"), repartidor ? QJsonValue(*repartidor) : QJsonValue()},
        {QStringLiteral("notas"), QJsonValue()},
        {QStringLiteral("es_urgente"), false},
        {QStringLiteral("cantidad_bultos"), 1},
        {QStringLiteral("peso"), QJsonValue()},
        {QStringLiteral("largo"), QJsonValue()},
        {QStringLiteral("ancho"), QJsonValue()},
        {QStringLiteral("alto"), QJsonValue()},
        {QStringLiteral("creado_por_nombre"), creadoPorNombre},
        {QStringLiteral("requiere_pago"), false},
        {QStringLiteral("monto_cobrar"), 0.0},
        {QStringLiteral("moneda"), Moneda::CUP},
        {QStringLiteral("pagado"), false},
        {QStringLiteral("notas_pago"), QJsonValue()},
        {QStringLiteral("tiene_remesa"), false},
        {QStringLiteral("cantidad_remesa"), QJsonValue()},
        {QStringLiteral("requiere_firma"), false},
        {QStringLiteral("firma_url"), QJsonValue()},
        {QStringLiteral("items_adicionales"), QJsonValue()},
        {QStringLiteral("tenant_id"), tenantId},
    };
    // Inserted apart from the list above because a null id would go into the row as an explicit
    // null there; this way the key is left out altogether.
    if (const QJsonValue id = emisor.value(QLatin1String("id")); tieneValor(id))
        fila.insert(QStringLiteral("emisor_id"), id);
    if (const QJsonValue id = destinatario.value(QLatin1String("id")); tieneValor(id))
        fila.insert(QStringLiteral("destinatario_id"), id);
    return fila;
}
