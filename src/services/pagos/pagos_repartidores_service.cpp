/*
 * Reads a company's courier payment requests and payroll records, and carries out the three
 * decisions on them: accept, cancel and run the payroll. Reads query the tables directly, filtered
 * by `tenant_id`. Decisions each go through decidir as one call to a backend function, and the
 * reply is parsed into the result the caller gets. Photos and order details are extras whose read
 * failures are logged and answered with an empty result; the other reads and the decisions let
 * their exceptions reach the caller.
 */
#include "services/pagos/pagos_repartidores_service.h"

#include "models/fecha_iso.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcPagos, "quenzar.payments")

namespace {

const QString kTablaSolicitudes = QStringLiteral("solicitudes_pago_repartidores");

QList<SolicitudPago> solicitudesDe(const QJsonArray &rows) {
    QList<SolicitudPago> out;
    out.reserve(rows.size());
    for (const QJsonValue &v : rows)
        out.append(SolicitudPago::fromJson(v.toObject()));
    return out;
}

// The SQLSTATEs the decision functions refuse with, each with a sentence of their own.
bool esRechazo(const PostgrestException &e) {
    // "40001" has to stay in this list although decidir treats it apart: decidir looks at it only
    // after esRechazo has accepted the error, so without it NominaCambiada would not be thrown.
    static const QStringList codigos{QStringLiteral("42501"), QStringLiteral("55000"), QStringLiteral("P0002"),
                                     QStringLiteral("22023"), QStringLiteral("22008"), QStringLiteral("40001")};
    return codigos.contains(e.code());
}

// Calls a decision function; a refusal becomes DecisionRechazada with what the user reads of it (the backend's
// own sentence where it wrote one).
QCoro::Task<QJsonObject> decidir(QString funcion, QJsonObject args) {
    try {
        // A reply that is not an object becomes an empty one, whose fields then read as 0, false
        // or empty.
        const QJsonValue r = co_await supabase().rpc(funcion, args);
        co_return r.toObject();
    } catch (const PostgrestException &e) {
        // Backend errors outside the list go on to the caller unchanged, as do errors of other
        // types, which this handler does not catch.
        if (!esRechazo(e))
            throw;
        Log::warning(lcPagos(), QStringLiteral("Decisión rechazada (%1): %2").arg(funcion, e.registro()));
        // Thrown as a type of its own so that a caller can tell this refusal from the rest without
        // looking at codes.
        if (e.code() == QLatin1String("40001"))
            throw NominaCambiada(e.detalle().toStdString());
        throw DecisionRechazada(e.detalle().toStdString());
    }
}

} // namespace

QCoro::Task<QList<SolicitudPago>> PagosRepartidoresService::pendientes(QString tenantId) {
    // The query is passed as a function that builds it, so that a new one can be made for each
    // page. `id` as the last key orders requests of equal `fecha_solicitud`, so none is repeated
    // or skipped where one page ends and the next begins.
    const QJsonArray rows = co_await leerEnPaginas([tenantId] {
        return supabase()
            .from(kTablaSolicitudes)
            .select()
            .eq(QStringLiteral("tenant_id"), tenantId)
            .eq(QStringLiteral("estado"), QStringLiteral("PENDIENTE"))
            .order(QStringLiteral("fecha_solicitud"))
            .order(QStringLiteral("id"));
    });
    co_return solicitudesDe(rows);
}

QCoro::Task<int> PagosRepartidoresService::contarPendientes(QString tenantId) {
    // The count covers every row the filters match, whatever the limit, so the limit just keeps
    // the reply small: with 37 pending requests one id comes back and the count says 37. A reply
    // without a count answers 0, but a failed request throws, so the two are not confused.
    const PostgrestResponse r = co_await supabase()
                                    .from(kTablaSolicitudes)
                                    .select(QStringLiteral("id"))
                                    .eq(QStringLiteral("tenant_id"), tenantId)
                                    .eq(QStringLiteral("estado"), QStringLiteral("PENDIENTE"))
                                    .limit(1)
                                    .count();
    co_return int(r.count.value_or(0));
}

QCoro::Task<QList<SolicitudPago>> PagosRepartidoresService::aceptadasSinEnviar(QString tenantId) {
    // Paged as in pendientes, but ordered by the acceptance date, with `id` again settling ties.
    const QJsonArray rows = co_await leerEnPaginas([tenantId] {
        return supabase()
            .from(kTablaSolicitudes)
            .select()
            .eq(QStringLiteral("tenant_id"), tenantId)
            .eq(QStringLiteral("estado"), QStringLiteral("ACEPTADO"))
            .eq(QStringLiteral("dinero_enviado"), false)
            .order(QStringLiteral("fecha_aceptacion"))
            .order(QStringLiteral("id"));
    });
    co_return solicitudesDe(rows);
}

QCoro::Task<QList<NominaPago>> PagosRepartidoresService::nominas(QString tenantId, int limite) {
    // One builder serves both branches below, so the limited read has the same filter and order as
    // the full one and gives the head of the same list.
    const auto consulta = [tenantId] {
        return supabase()
            .from(QStringLiteral("nominas_pago"))
            .select()
            .eq(QStringLiteral("tenant_id"), tenantId)
            .order(QStringLiteral("fecha_envio"))
            .order(QStringLiteral("id"));
    };
    QJsonArray rows;
    // Zero or a negative `limite` means no limit and reads page by page. A positive one is a
    // single request, so it stays under the backend's own cap of rows per request.
    if (limite > 0)
        rows = co_await consulta().limit(limite);
    else
        rows = co_await leerEnPaginas(consulta);
    QList<NominaPago> out;
    out.reserve(rows.size());
    for (const QJsonValue &v : rows)
        out.append(NominaPago::fromJson(v.toObject()));
    co_return out;
}

QCoro::Task<QHash<QString, QString>> PagosRepartidoresService::fotosPerfil(QStringList repartidorIds,
                                                                           QString tenantId) {
    QHash<QString, QString> fotos;
    // QString() is null, but Qt compares null and empty strings as equal, so empty ids go too. If
    // none remain, no request is sent.
    repartidorIds.removeAll(QString());
    if (repartidorIds.isEmpty())
        co_return fotos;
    try {
        // The rows are awaited whole before the hash is touched, so a failure in any group leaves
        // it empty rather than half filled.
        const QJsonArray rows = co_await leerPorGrupos(
            [tenantId](const QStringList &grupo) {
                return supabase()
                    .from(QStringLiteral("usuarios"))
                    .select(QStringLiteral("id, foto_perfil"))
                    .in(QStringLiteral("id"), grupo)
                    .eq(QStringLiteral("tenant_id"), tenantId)
                    .order(QStringLiteral("id"));
            },
            repartidorIds);
        for (const QJsonValue &v : rows) {
            const QJsonObject row = v.toObject();
            // A courier without a photo gets no entry, so a lookup has to allow for a missing key.
            if (const std::optional<QString> foto = FormatoPago::texto(row.value(QLatin1String("foto_perfil"))))
                fotos.insert(row.value(QLatin1String("id")).toString(), *foto);
        }
    } catch (const std::exception &e) {
        Log::warning(
            lcPagos(),
            QStringLiteral("No se pudieron leer las fotos de los repartidores: %1").arg(ServiceText::forLog(e)));
    }
    co_return fotos;
}

QCoro::Task<QList<OrdenDeSolicitud>> PagosRepartidoresService::ordenes(QStringList ids, QString tenantId) {
    QList<OrdenDeSolicitud> out;
    try {
        // In groups, so that a long list stays within the length of a request line.
        constexpr int kGrupo = 100;
        // With 250 ids the groups start at 0, 100 and 200, and mid() cuts the last one to the 50
        // that remain; an empty list sends no request. The sort by number holds within a group,
        // not across groups, so the joined list of a long request is not sorted as a whole.
        for (qsizetype desde = 0; desde < ids.size(); desde += kGrupo) {
            const QJsonArray rows = co_await supabase()
                                        .from(QStringLiteral("ordenes"))
                                        .select(QStringLiteral("id, numero_orden, emisor_nombre, destinatario_nombre"))
                                        .eq(QStringLiteral("tenant_id"), tenantId)
                                        .in(QStringLiteral("id"), ids.mid(desde, kGrupo))
                                        .order(QStringLiteral("numero_orden"), true);
            // An id with no matching order in the company gives no row, so the result can be
            // shorter than `ids`, and its positions do not follow those of `ids`.
            for (const QJsonValue &v : rows) {
                const QJsonObject o = v.toObject();
                const QString id = ServiceText::ofValue(o.value(QLatin1String("id")));
                const QString numero = ServiceText::ofValue(o.value(QLatin1String("numero_orden")));
                // An order without a number is shown by its id.
                out.append({id, numero.isEmpty() ? id : numero,
                            ServiceText::ofValue(o.value(QLatin1String("emisor_nombre"))),
                            ServiceText::ofValue(o.value(QLatin1String("destinatario_nombre")))});
            }
        }
    } catch (const std::exception &e) {
        Log::error(lcPagos(),
                   QStringLiteral("Error al leer las órdenes de la solicitud: %1").arg(ServiceText::forLog(e)));
        // Orders of the groups already read are dropped too: a caller gets the list from every
        // group or an empty one, not a part that looks complete.
        co_return QList<OrdenDeSolicitud>();
    }
    co_return out;
}

QCoro::Task<ResultadoAceptacion> PagosRepartidoresService::aceptar(QString solicitudId, std::optional<Money> monto,
                                                                   std::optional<QString> moneda, QDateTime ahora) {
    // The moment is converted to local time before it is formatted, as in the other two decisions,
    // so the dates they send are on one footing. Without an amount or a currency the matching key
    // is left out, not sent as null.
    QJsonObject args{{QStringLiteral("p_solicitud_id"), solicitudId},
                     {QStringLiteral("p_fecha"), FechaIso::format(ahora.toLocalTime())}};
    // The amount travels as its decimal text, so the backend's numeric gets exactly the cents typed.
    if (monto)
        args.insert(QStringLiteral("p_monto"), monto->toString());
    if (moneda)
        args.insert(QStringLiteral("p_moneda"), *moneda);
    // A refusal throws here, so the parsing and the success line below run only when the backend
    // took the decision.
    const QJsonObject r = co_await decidir(QStringLiteral("aceptar_solicitud_pago"), args);
    ResultadoAceptacion out;
    out.solicitud = SolicitudPago::fromJson(r.value(QLatin1String("solicitud")).toObject());
    out.ordenesMarcadas = r.value(QLatin1String("ordenes_marcadas")).toInt();
    out.avisoCreado = r.value(QLatin1String("aviso_creado")).toBool();
    Log::success(lcPagos(), QStringLiteral("Pago aceptado: %1 órdenes marcadas como pagadas%2")
                                .arg(out.ordenesMarcadas)
                                .arg(out.avisoCreado ? QString() : QStringLiteral(" (el aviso ya existía)")));
    co_return out;
}

QCoro::Task<SolicitudPago> PagosRepartidoresService::cancelar(QString solicitudId, QDateTime ahora) {
    // One function call both decides and answers the request, so the caller gets it as the backend
    // now has it, without a second read.
    const QJsonObject r = co_await decidir(QStringLiteral("cancelar_solicitud_pago"),
                                           {{QStringLiteral("p_solicitud_id"), solicitudId},
                                            {QStringLiteral("p_fecha"), FechaIso::format(ahora.toLocalTime())}});
    Log::success(lcPagos(), QStringLiteral("Solicitud de pago cancelada"));
    co_return SolicitudPago::fromJson(r.value(QLatin1String("solicitud")).toObject());
}

QCoro::Task<ResultadoNomina> PagosRepartidoresService::ejecutarNomina(QStringList confirmadas, QDateTime ahora) {
    // The ids confirmed by the user travel together in one call as a JSON array of strings, so the
    // backend judges the whole payroll at once and a refusal covers all of it.
    const QJsonObject r = co_await decidir(QStringLiteral("ejecutar_nomina_pago"),
                                           {{QStringLiteral("p_solicitudes"), QJsonArray::fromStringList(confirmadas)},
                                            {QStringLiteral("p_fecha"), FechaIso::format(ahora.toLocalTime())}});
    ResultadoNomina out;
    for (const QJsonValue &v : r.value(QLatin1String("nominas")).toArray())
        out.nominas.append(NominaPago::fromJson(v.toObject()));
    // The backend's own count of requests, separate from the number of records: a reply with 2
    // `nominas` and `solicitudes` 5 is logged as 2 records and 5 requests.
    out.solicitudes = r.value(QLatin1String("solicitudes")).toInt();
    Log::success(lcPagos(),
                 QStringLiteral("Nómina: %1 registros, %2 solicitudes").arg(out.nominas.size()).arg(out.solicitudes));
    co_return out;
}
