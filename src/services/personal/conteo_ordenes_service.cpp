/*
 * Counts a courier's finished and open orders with one backend request per figure. The courier's
 * name is turned into a first-word pattern, which is combined with the company, the order states
 * and, for collectors, the order type. A request that fails is logged and counts as 0, so the
 * other figure still reaches the page.
 */
#include "services/personal/conteo_ordenes_service.h"

#include "platform/log.h"
#include "platform/supabase/postgrest_condition.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

Q_LOGGING_CATEGORY(lcConteo, "quenzar.conteo_ordenes")

QString ConteoOrdenesService::primeraPalabra(const QString &nombre) {
    // "Ana Pérez" gives "Ana". Only the plain space ends the word; a tab or a non-breaking space
    // is part of it.
    const qsizetype blanco = nombre.indexOf(QLatin1Char(' '));
    return blanco < 0 ? nombre : nombre.left(blanco);
}

QString ConteoOrdenesService::patronContiene(const QString &palabra) {
    // The backslash is the pattern's escape character, so it must be escaped like the two
    // wildcards. For example "a%b_c" becomes "%a\%b\_c%", and "a*b" becomes "%a_b%".
    QString escapada;
    for (const QChar c : palabra) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escapada += QLatin1Char('\\');
        // The table interface reads "*" as "any text"; "_" (any one character, itself included) is the nearest
        // that keeps a name with a star matching itself.
        escapada += c == QLatin1Char('*') ? QChar(QLatin1Char('_')) : c;
    }
    return QLatin1Char('%') + escapada + QLatin1Char('%');
}

namespace {

QCoro::Task<qint64> contarEstados(QString tenantId, QString nombre, QStringList estados, bool recogidas,
                                  QString etiqueta) {
    try {
        // The two name conditions form one OR group, which is joined by AND with the states and
        // the company. Keep the company filter outside the group, or orders of other companies
        // would be counted.
        PostgrestFilterBuilder consulta =
            supabase()
                .from(QStringLiteral("ordenes"))
                .select(QStringLiteral("id"))
                .or_({Condition::eq(QStringLiteral("repartidor_nombre"), nombre),
                      Condition::ilike(
                          QStringLiteral("repartidor_nombre"),
                          ConteoOrdenesService::patronContiene(ConteoOrdenesService::primeraPalabra(nombre)))})
                .in(QStringLiteral("estado"), estados)
                .eq(QStringLiteral("tenant_id"), tenantId);
        // A courier's orders are told apart by their states alone; a collector's must also be of
        // the pickup type.
        if (recogidas)
            consulta.eq(QStringLiteral("tipo_orden"), QStringLiteral("RECOGIDA"));
        // The figure comes from the backend's count of all matching rows, which the limit does not
        // reduce; the limit only keeps the rows sent back to one at most.
        const PostgrestResponse r = co_await consulta.limit(1).count();
        co_return r.count.value_or(0);
    } catch (const std::exception &e) {
        Log::error(lcConteo(), QStringLiteral("Error contando órdenes %1: %2").arg(etiqueta, ServiceText::forLog(e)));
    }
    co_return 0;
}

} // namespace

QCoro::Task<ConteoOrdenes> ConteoOrdenesService::contar(QString tenantId, QString nombre, bool recolector) {
    ConteoOrdenes conteo;
    // An empty name must stop here: its pattern would be "%%", which matches any name, and the
    // counts would cover the whole company.
    if (nombre.isEmpty() || tenantId.isEmpty())
        co_return conteo;
    if (recolector) {
        // The counts are awaited one after the other, and each has its own error handling inside
        // contarEstados.
        conteo.terminadas =
            co_await contarEstados(tenantId, nombre, {QStringLiteral("RECOGIDO")}, true, QStringLiteral("recogidas"));
        conteo.pendientes =
            co_await contarEstados(tenantId, nombre, {QStringLiteral("POR RECOGER"), QStringLiteral("EN CAMINO")}, true,
                                   QStringLiteral("pendientes de recoger"));
    } else {
        conteo.terminadas = co_await contarEstados(tenantId, nombre, {QStringLiteral("ENTREGADO")}, false,
                                                   QStringLiteral("entregadas"));
        conteo.pendientes =
            co_await contarEstados(tenantId, nombre, {QStringLiteral("POR ENVIAR"), QStringLiteral("EN TRANSITO")},
                                   false, QStringLiteral("pendientes"));
    }
    co_return conteo;
}
