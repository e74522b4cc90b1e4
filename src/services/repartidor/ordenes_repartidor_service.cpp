/*
 * Loads the orders shown on a courier's board and the company settings that go with them. cargar
 * picks its queries by courier type, building each from consulta, soloEnvios and recientes,
 * gathers the raw rows, then turns them into Orden objects in one shared loop. That loop also
 * collects the embedded branches and starts a background correction of orders in a state they
 * should not be in. The two settings reads stand apart and answer nullopt when there is no row to
 * read.
 */
#include "services/repartidor/ordenes_repartidor_service.h"

#include "models/orden_valores.h"
#include "models/pasos_repartidor.h"
#include "models/usuario.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/configuracion_service.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcOrdenesRepartidor, "quenzar.courier.orders")

namespace {

// Common start of the board's queries. "Not true" keeps orders whose `pagada` is null as well as
// false; a plain "not equal to true" would drop the nulls in SQL.
PostgrestFilterBuilder consulta(const QString &tenantId) {
    return supabase()
        .from(QStringLiteral("ordenes"))
        .select(OrdenesRepartidorService::columnas())
        .eq(QStringLiteral("tenant_id"), tenantId)
        .notFilter(QStringLiteral("pagada"), FilterOp::Is, true);
}

// Shipments only: `tipo_orden` null or anything but "RECOGIDA".
PostgrestFilterBuilder &soloEnvios(PostgrestFilterBuilder &q) {
    // The null test is needed because in SQL a null `tipo_orden` does not satisfy "not equal" and
    // the row would be lost.
    return q.or_({Condition::isNull(QStringLiteral("tipo_orden")),
                  Condition::neq(QStringLiteral("tipo_orden"), TipoOrden::Recogida)});
}

PostgrestFilterBuilder &recientes(PostgrestFilterBuilder &q) {
    // The descending order has to go with the limit: together they keep the newest orders when
    // there are more than kLimite.
    return q.order(QStringLiteral("fecha_creacion"), false).limit(OrdenesRepartidorService::kLimite);
}

// Started by cargar without being awaited, so it owns copies of its arguments and handles its own
// exceptions; a failure here must not disturb the load.
QCoro::Task<void> corregirListoParaRecoger(QString ordenId, QString tenantId) {
    try {
        // The filter on `estado` makes the update conditional: if the order has meanwhile moved to
        // a state outside the allowed ones, it is left alone. The returned ids serve to tell
        // whether a row was changed.
        const QJsonArray rows = co_await supabase()
                                    .from(QStringLiteral("ordenes"))
                                    .update({{QStringLiteral("estado"), EstadoOrden::EnReparto}})
                                    .eq(QStringLiteral("id"), ordenId)
                                    .eq(QStringLiteral("tenant_id"), tenantId)
                                    .in(QStringLiteral("estado"), PasosRepartidor::desde(PasoRepartidor::CorregirListo))
                                    .select(QStringLiteral("id"));
        if (rows.isEmpty())
            Log::warning(lcOrdenesRepartidor(),
                         QStringLiteral("La orden %1 no se pudo devolver a EN REPARTO (ninguna fila)").arg(ordenId));
        else
            Log::success(lcOrdenesRepartidor(), QStringLiteral("Orden %1 devuelta a EN REPARTO").arg(ordenId));
    } catch (const std::exception &e) {
        Log::error(
            lcOrdenesRepartidor(),
            QStringLiteral("Error al devolver la orden %1 a EN REPARTO: %2").arg(ordenId, ServiceText::forLog(e)));
    }
}

} // namespace

QString OrdenesRepartidorService::columnas() {
    // The left embeds keep orders that have no recipient or branch row; an inner embed would drop
    // them from the board.
    return QStringLiteral("*, destinatarios!left(nombre, telefono, direccion, municipio, provincia, "
                          "consejo_popular_batey), sucursales!left(nombre, direccion, municipio, provincia, pais, "
                          "es_principal)");
}

TipoCargaRepartidor OrdenesRepartidorService::tipoDe(bool esRecolector, bool esRepartidorMaster) {
    // The collector flag wins when both flags are set.
    if (esRecolector)
        return TipoCargaRepartidor::Recolector;
    return esRepartidorMaster ? TipoCargaRepartidor::Master : TipoCargaRepartidor::Repartidor;
}

std::optional<QJsonObject> OrdenesRepartidorService::sucursalEmbebida(const QJsonValue &value) {
    if (value.isObject())
        return value.toObject();
    // An empty list, or one whose first element is not an object, counts as no branch.
    if (value.isArray() && !value.toArray().isEmpty() && value.toArray().first().isObject())
        return value.toArray().first().toObject();
    return std::nullopt;
}

QCoro::Task<CargaOrdenesRepartidor> OrdenesRepartidorService::cargar(QString nombre, QString tenantId,
                                                                     TipoCargaRepartidor tipo) {
    QList<QJsonObject> filas;
    if (tipo == TipoCargaRepartidor::Recolector) {
        auto q = consulta(tenantId);
        q.eq(QStringLiteral("tipo_orden"), TipoOrden::Recogida).eq(QStringLiteral("repartidor_nombre"), nombre);
        const QJsonArray rows = co_await recientes(q);
        for (const QJsonValue &r : rows)
            filas << r.toObject();
    } else if (tipo == TipoCargaRepartidor::Master) {
        auto q = consulta(tenantId);
        const QJsonArray rows = co_await recientes(soloEnvios(q));
        // The query already leaves pickups out; the kind is checked again on each row received.
        for (const QJsonValue &r : rows)
            if (!TipoOrden::esRecogida(textoOpcional(r.toObject().value(QStringLiteral("tipo_orden")))))
                filas << r.toObject();
    } else {
        // The two reads are caught separately so that one failing still shows the rows of the
        // other. If both fail, the load is empty but does not throw, unlike the other two types.
        QJsonArray asignadas;
        try {
            auto q = consulta(tenantId);
            q.eq(QStringLiteral("repartidor_nombre"), nombre);
            asignadas = co_await recientes(soloEnvios(q));
        } catch (const std::exception &e) {
            Log::error(lcOrdenesRepartidor(),
                       QStringLiteral("Error al cargar órdenes asignadas: %1").arg(ServiceText::forLog(e)));
        }
        QJsonArray enSucursal;
        try {
            auto q = consulta(tenantId);
            q.eq(QStringLiteral("estado"), EstadoOrden::PorEnviar).eq(QStringLiteral("recoger_en_sucursal"), true);
            enSucursal = co_await recientes(soloEnvios(q));
        } catch (const std::exception &e) {
            Log::error(
                lcOrdenesRepartidor(),
                QStringLiteral("Error al cargar órdenes de recogida en sucursal: %1").arg(ServiceText::forLog(e)));
        }
        // One entry per id: the branch pickup's row replaces an assigned one, in first-seen order.
        QStringList orden;
        QHash<QString, QJsonObject> porId;
        // The assigned list goes first, which settles both position and content. With A, B
        // assigned and B, C at the branch, the result is A, B, C, where B carries the branch
        // query's row. Each list has its own limit, so up to 200 orders can come out.
        for (const QJsonArray *lista : {&asignadas, &enSucursal}) {
            for (const QJsonValue &v : *lista) {
                const QJsonObject row = v.toObject();
                if (TipoOrden::esRecogida(textoOpcional(row.value(QStringLiteral("tipo_orden")))))
                    continue;
                const QString id = ServiceText::ofValue(row.value(QStringLiteral("id")));
                if (!porId.contains(id))
                    orden << id;
                porId.insert(id, row);
            }
        }
        for (const QString &id : orden)
            filas << porId.value(id);
    }

    CargaOrdenesRepartidor carga;
    for (const QJsonObject &row : filas) {
        Orden o = Orden::fromJson(row); // a row it cannot read fails the whole load: the board shows its cache
        if (o.pagada)
            continue;
        // The branch is filed under the order's id, so an order without an id is still listed but
        // gets no branch entry.
        if (const auto sucursal = sucursalEmbebida(row.value(QStringLiteral("sucursales")));
            sucursal && !o.id.isEmpty())
            carga.sucursales.insert(o.id, *sucursal);
        // The board shows the corrected state at once, without waiting for the backend. The test
        // must come before `estado` is overwritten, since it judges the state as read.
        if (PasosRepartidor::admite(PasoRepartidor::CorregirListo, o)) {
            corregirListoParaRecoger(o.id, tenantId);
            o.estado = EstadoOrden::EnReparto;
        }
        carga.ordenes << o;
    }
    co_return carga;
}

QCoro::Task<std::optional<PrioridadTablero>> OrdenesRepartidorService::cargarPrioridad(QString tenantId) {
    const LecturaConfiguracion lectura =
        co_await ConfiguracionService::leerConfiguracion(tenantId, PrioridadTablero::columnas());
    // A result other than a found row becomes nullopt, so the caller can tell "no rule available"
    // from a rule read from a row.
    if (lectura.estado != LecturaConfiguracion::Estado::Fila)
        co_return std::nullopt;
    co_return PrioridadTablero::fromRow(lectura.fila);
}

QCoro::Task<std::optional<bool>> OrdenesRepartidorService::cargarFotoObligatoria(QString tenantId) {
    const LecturaConfiguracion lectura =
        co_await ConfiguracionService::leerConfiguracion(tenantId, QStringLiteral("foto_entrega_obligatoria"));
    // Without a row there is no answer, not a default; the default for an empty column applies
    // only once a row was found.
    if (lectura.estado != LecturaConfiguracion::Estado::Fila)
        co_return std::nullopt;
    co_return ConfiguracionEnvios::desdeFila(lectura.fila).fotoEntregaObligatoria;
}
