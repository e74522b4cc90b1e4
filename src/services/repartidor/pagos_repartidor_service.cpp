/*
 * Works out what a courier has delivered, collected and is owed, and files his payment requests.
 * The weekly figures come from a stored row when it has amounts per currency; otherwise they are
 * computed from the orders and offered to the backend for storage. The balance, the history and
 * the list of payable orders are all read from the payment requests, the last one together with
 * the orders. Amounts are kept per currency throughout, and a single total exists only where one
 * currency is involved. Failed reads are not caught here, so exceptions reach the caller.
 */
#include "services/repartidor/pagos_repartidor_service.h"

#include "models/fecha_iso.h"
#include "models/usuario.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

Q_LOGGING_CATEGORY(lcPagosRepartidor, "quenzar.courier.payments")

namespace {

// The text has no UTC offset. The week start is both stored and searched for in this form, so the
// lookup compares like with like.
QString isoLocal(const QDateTime &t) {
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Accepts a number or its text, since both forms can occur in a row: 20.5 and "20.5" give 20.5.
// Null, a missing key and unreadable text give 0.
double realDe(const QJsonValue &v) {
    if (v.isString())
        return v.toString().toDouble();
    return v.toDouble();
}

// Cuts the fraction off and does not round: 3.9 becomes 3.
int enteroDe(const QJsonValue &v) {
    return int(realDe(v));
}

// {"CUP": 100.0, "USD": 20.5}: the stored and cached form of amounts per currency.
QJsonObject objetoPorMoneda(const MontosPorMoneda &montos) {
    QJsonObject o;
    for (const MontosPorMoneda::Total &t : montos.totales())
        o.insert(t.moneda, t.monto.toDouble());
    return o;
}

// Distinguishes two cases that callers treat differently: nullopt means the amounts were not kept
// per currency, while an empty object gives an empty set of amounts, that is, nothing to add up.
std::optional<MontosPorMoneda> leerPorMoneda(const QJsonValue &valor) {
    if (!valor.isObject())
        return std::nullopt;
    MontosPorMoneda montos;
    const QJsonObject o = valor.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        montos.sumar(it.key(), FormatoPago::monto(it.value()));
    return montos;
}

const QString kRemesasPorMoneda = QStringLiteral("total_dinero_remesas_por_moneda");
const QString kCobradoPorMoneda = QStringLiteral("total_dinero_cobrado_por_moneda");

// A one-number total of the stored row: the sum where every amount is of one currency, else null (pesos and
// dollars are never added into one figure).
QJsonValue totalDeUnaMoneda(const MontosPorMoneda &montos) {
    // 100 CUP alone gives 100, no amounts give 0, and 100 CUP with 20.5 USD gives null.
    if (montos.totales().size() > 1)
        return QJsonValue();
    return montos.vacio() ? 0.0 : montos.totales().first().monto.toDouble();
}

} // namespace

SemanaRepartidor SemanaRepartidor::de(const QDateTime &now) {
    // Qt numbers the days from Monday = 1 to Sunday = 7, so Wednesday (3) goes back two days,
    // Monday none and Sunday six.
    const QDate lunes = now.date().addDays(-(now.date().dayOfWeek() - 1));
    SemanaRepartidor s;
    s.inicio = QDateTime(lunes, QTime(0, 0));
    // Seven days in seconds. The end is exclusive: queries compare with "less than", so a delivery
    // at exactly this moment belongs to the next week.
    s.fin = s.inicio.addSecs(604800);
    return s;
}

QJsonObject EstadisticasSemana::paraCache() const {
    QJsonObject o{{QStringLiteral("ordenes_pendientes"), ordenesPendientes},
                  {QStringLiteral("ordenes_entregadas"), ordenesEntregadas},
                  {QStringLiteral("cantidad_remesas_entregadas"), cantidadRemesasEntregadas},
                  {QStringLiteral("total_ordenes_cobradas"), totalOrdenesCobradas},
                  {QStringLiteral("total_dinero_remesas"), totalDineroRemesas}};
    // The key is left out when there are no amounts per currency, so that textoRemesas falls back
    // to the single total when it reads the object.
    if (remesasPorMoneda)
        o.insert(kRemesasPorMoneda, objetoPorMoneda(*remesasPorMoneda));
    return o;
}

// Tolerant of gaps: missing numbers become 0, while missing amounts per currency stay nullopt and
// are not taken for an empty set.
EstadisticasSemana EstadisticasSemana::desdeFila(const QJsonObject &row) {
    EstadisticasSemana e;
    e.ordenesPendientes = enteroDe(row.value(QStringLiteral("ordenes_pendientes")));
    e.ordenesEntregadas = enteroDe(row.value(QStringLiteral("ordenes_entregadas")));
    e.cantidadRemesasEntregadas = enteroDe(row.value(QStringLiteral("cantidad_remesas_entregadas")));
    e.totalOrdenesCobradas = enteroDe(row.value(QStringLiteral("total_ordenes_cobradas")));
    e.totalDineroRemesas = realDe(row.value(QStringLiteral("total_dinero_remesas")));
    e.remesasPorMoneda = leerPorMoneda(row.value(kRemesasPorMoneda));
    e.totalDineroCobrado = realDe(row.value(QStringLiteral("total_dinero_cobrado")));
    e.cobradoPorMoneda = leerPorMoneda(row.value(kCobradoPorMoneda));
    return e;
}

QString EstadisticasSemana::textoRemesas(const QJsonObject &estadisticas) {
    // Amounts per currency win, one to a line. The single figure is used only for objects without
    // them, because it cannot show more than one currency.
    if (const std::optional<MontosPorMoneda> porMoneda = leerPorMoneda(estadisticas.value(kRemesasPorMoneda)))
        return porMoneda->texto(QStringLiteral("\n"));
    return FormatoPago::dinero(Money::fromDouble(realDe(estadisticas.value(QStringLiteral("total_dinero_remesas")))));
}

// Tries the stored row of the current week first and computes only when that is missing or lacks
// the amounts per currency. `leidaDeFila` may be null; otherwise it must stay valid until the task
// has finished, as it is written after the first await.
QCoro::Task<EstadisticasSemana> PagosRepartidorService::estadisticasDeLaSemana(QString repartidorId, QString tenantId,
                                                                               QString nombre, QDateTime now,
                                                                               bool *leidaDeFila) {
    const SemanaRepartidor semana = SemanaRepartidor::de(now);
    const std::optional<QJsonObject> fila = co_await supabase()
                                                .from(QStringLiteral("estadisticas_repartidor"))
                                                .select(QStringLiteral("*"))
                                                .eq(QStringLiteral("repartidor_id"), repartidorId)
                                                .eq(QStringLiteral("tenant_id"), tenantId)
                                                .gte(QStringLiteral("inicio_semana"), isoLocal(semana.inicio))
                                                .maybeSingle();
    // Reports that a row exists, so it is also true when that row lacks the amounts per currency
    // and the figures below are computed again.
    if (leidaDeFila)
        *leidaDeFila = fila.has_value();
    // A row stored before the remittances were kept per currency is worked out again from the orders (a courier
    // may not rewrite his row, so it stays as it is for the rest of its week).
    const bool filaSinMonedas = fila && !fila->value(kRemesasPorMoneda).isObject();
    if (fila && !filaSinMonedas)
        co_return EstadisticasSemana::desdeFila(*fila);

    EstadisticasSemana e;
    // Only the number of rows matters, hence just the id is selected. Pending orders are not tied
    // to the week, and the count stops at the query's limit of 1000.
    const QJsonArray pendientes =
        co_await supabase()
            .from(QStringLiteral("ordenes"))
            .select(QStringLiteral("id"))
            .eq(QStringLiteral("tenant_id"), tenantId)
            .eq(QStringLiteral("repartidor_nombre"), nombre)
            .in(QStringLiteral("estado"), QStringList{QStringLiteral("POR ENVIAR"), QStringLiteral("EN TRANSITO")})
            .limit(1000);
    e.ordenesPendientes = int(pendientes.size());
    // Delivered this week and not yet settled. `pagada` is tested as "not true" so that orders
    // where it is null still count. The lower bound is inclusive and the upper one exclusive, so
    // consecutive weeks do not share a delivery.
    const QJsonArray entregadas =
        co_await supabase()
            .from(QStringLiteral("ordenes"))
            .select(QStringLiteral(
                "id, tiene_remesa, cantidad_remesa, moneda, moneda_remesa, requiere_pago, pagado, monto_cobrar"))
            .eq(QStringLiteral("tenant_id"), tenantId)
            .eq(QStringLiteral("repartidor_nombre"), nombre)
            .eq(QStringLiteral("estado"), QStringLiteral("ENTREGADO"))
            .notFilter(QStringLiteral("pagada"), FilterOp::Is, true)
            .gte(QStringLiteral("fecha_entrega"), isoLocal(semana.inicio))
            .lt(QStringLiteral("fecha_entrega"), isoLocal(semana.fin))
            .limit(1000);
    e.ordenesEntregadas = int(entregadas.size());
    MontosPorMoneda remesas;
    MontosPorMoneda cobrado;
    for (const QJsonValue &v : entregadas) {
        const QJsonObject o = v.toObject();
        // An order can count as a remittance and as a collection at once; the two sums are
        // independent. A remittance of 50 with `moneda_remesa` "USD" on a CUP order adds 50 to
        // USD, not to CUP.
        if (esVerdadero(o.value(QStringLiteral("tiene_remesa")))) {
            ++e.cantidadRemesasEntregadas;
            // A remittance is in its own currency, else its order's `moneda` (CUP when missing).
            const QJsonValue propia = o.value(QStringLiteral("moneda_remesa"));
            remesas.sumar(FormatoPago::moneda(propia.isString() ? propia : o.value(QStringLiteral("moneda"))),
                          FormatoPago::monto(o.value(QStringLiteral("cantidad_remesa"))));
        }
        // Both flags are needed: an order that requires payment but has not been paid brought in
        // no money.
        if (esVerdadero(o.value(QStringLiteral("requiere_pago"))) && esVerdadero(o.value(QStringLiteral("pagado")))) {
            ++e.totalOrdenesCobradas;
            cobrado.sumar(FormatoPago::moneda(o.value(QStringLiteral("moneda"))),
                          FormatoPago::monto(o.value(QStringLiteral("monto_cobrar"))));
        }
    }
    e.remesasPorMoneda = remesas;
    e.cobradoPorMoneda = cobrado;
    e.totalDineroRemesas = totalDeUnaMoneda(remesas).toDouble();
    e.totalDineroCobrado = totalDeUnaMoneda(cobrado).toDouble();
    // The salary depends on the number of deliveries alone, not on the money carried or collected.
    e.salarioGanado = e.ordenesEntregadas * kSalarioPorOrden;
    // One row per courier and week: a second profile that computes the same week stores nothing more.
    co_await supabase()
        .from(QStringLiteral("estadisticas_repartidor"))
        .upsert(QJsonObject{{QStringLiteral("repartidor_id"), repartidorId},
                            {QStringLiteral("tenant_id"), tenantId},
                            {QStringLiteral("inicio_semana"), isoLocal(semana.inicio)},
                            {QStringLiteral("fin_semana"), isoLocal(semana.fin)},
                            {QStringLiteral("ordenes_pendientes"), e.ordenesPendientes},
                            {QStringLiteral("ordenes_entregadas"), e.ordenesEntregadas},
                            {QStringLiteral("cantidad_remesas_entregadas"), e.cantidadRemesasEntregadas},
                            {QStringLiteral("total_dinero_remesas"), totalDeUnaMoneda(remesas)},
                            {kRemesasPorMoneda, objetoPorMoneda(remesas)},
                            {QStringLiteral("total_ordenes_cobradas"), e.totalOrdenesCobradas},
                            {QStringLiteral("total_dinero_cobrado"), totalDeUnaMoneda(cobrado)},
                            {kCobradoPorMoneda, objetoPorMoneda(cobrado)},
                            {QStringLiteral("salario_ganado"), e.salarioGanado}},
                QStringLiteral("repartidor_id,inicio_semana"), true)
        .select(QStringLiteral("id"));
    co_return e;
}

// Returns the amount and currency accepted for the courier but not sent yet. An open request takes
// precedence and makes the balance 0, even if an earlier accepted one still awaits its money.
QCoro::Task<std::pair<double, QString>> PagosRepartidorService::saldo(QString repartidorId, QString tenantId) {
    const QJsonArray pendientes = co_await supabase()
                                      .from(QStringLiteral("solicitudes_pago_repartidores"))
                                      .select(QStringLiteral("id, fecha_solicitud"))
                                      .eq(QStringLiteral("repartidor_id"), repartidorId)
                                      .eq(QStringLiteral("tenant_id"), tenantId)
                                      .eq(QStringLiteral("estado"), QStringLiteral("PENDIENTE"))
                                      .order(QStringLiteral("fecha_solicitud"), false)
                                      .limit(1);
    if (!pendientes.isEmpty())
        co_return std::pair(0.0, QStringLiteral("CUP"));
    // Only the most recently accepted unsent request counts; several are not added together, which
    // also avoids mixing currencies.
    const QJsonArray aceptadas = co_await supabase()
                                     .from(QStringLiteral("solicitudes_pago_repartidores"))
                                     .select(QStringLiteral("monto, moneda, fecha_aceptacion"))
                                     .eq(QStringLiteral("repartidor_id"), repartidorId)
                                     .eq(QStringLiteral("tenant_id"), tenantId)
                                     .eq(QStringLiteral("estado"), QStringLiteral("ACEPTADO"))
                                     .eq(QStringLiteral("dinero_enviado"), false)
                                     .order(QStringLiteral("fecha_aceptacion"), false)
                                     .limit(1);
    if (aceptadas.isEmpty())
        co_return std::pair(0.0, QStringLiteral("CUP"));
    const QJsonObject row = aceptadas.first().toObject();
    const QString moneda = ServiceText::ofValue(row.value(QStringLiteral("moneda")));
    // A request without a currency is taken as CUP, the same currency that goes with the zero
    // balances above.
    co_return std::pair(realDe(row.value(QStringLiteral("monto"))), moneda.isEmpty() ? QStringLiteral("CUP") : moneda);
}

// Returns raw rows, newest first and at most 1000; historialDesde reads by start date, in pages
// and with typed results.
QCoro::Task<QList<QJsonObject>> PagosRepartidorService::historial(QString repartidorId, QString tenantId) {
    const QJsonArray rows = co_await supabase()
                                .from(QStringLiteral("solicitudes_pago_repartidores"))
                                .select(QStringLiteral("*"))
                                .eq(QStringLiteral("repartidor_id"), repartidorId)
                                .eq(QStringLiteral("tenant_id"), tenantId)
                                .order(QStringLiteral("fecha_solicitud"), false)
                                .limit(1000);
    QList<QJsonObject> out;
    for (const QJsonValue &v : rows)
        out << v.toObject();
    co_return out;
}

QCoro::Task<QList<SolicitudPago>> PagosRepartidorService::historialDesde(QString repartidorId, QDateTime desde) {
    // Converted to UTC before formatting, so the bound is the same instant whatever time zone
    // `desde` is in.
    const QString inicio = FechaIso::format(desde.toUTC());
    // The lambda builds a new query on each call and holds copies of its values. Ordering by id
    // after the date gives requests with equal dates a fixed place; without it, a row could be
    // repeated or skipped between pages.
    const QJsonArray rows = co_await leerEnPaginas([repartidorId, inicio] {
        return supabase()
            .from(QStringLiteral("solicitudes_pago_repartidores"))
            .select()
            .eq(QStringLiteral("repartidor_id"), repartidorId)
            .gte(QStringLiteral("fecha_solicitud"), inicio)
            .order(QStringLiteral("fecha_solicitud"))
            .order(QStringLiteral("id"));
    });
    QList<SolicitudPago> out;
    out.reserve(rows.size());
    for (const QJsonValue &v : rows)
        out.append(SolicitudPago::fromJson(v.toObject()));
    co_return out;
}

// Lists the delivered orders the courier can still ask payment for: first his unpaid deliveries,
// then his requests, and finally the first without those named in the second. A request in a state
// other than pending or accepted does not block its orders.
QCoro::Task<QList<OrdenElegible>> PagosRepartidorService::ordenesElegibles(QString repartidorId, QString tenantId,
                                                                           QString nombre) {
    const QJsonArray rows = co_await supabase()
                                .from(QStringLiteral("ordenes"))
                                .select(QStringLiteral("id, numero_orden, emisor_nombre, destinatario_nombre, "
                                                       "fecha_entrega, pagada, estado"))
                                .eq(QStringLiteral("tenant_id"), tenantId)
                                .eq(QStringLiteral("repartidor_nombre"), nombre)
                                .eq(QStringLiteral("estado"), QStringLiteral("ENTREGADO"))
                                .notFilter(QStringLiteral("fecha_entrega"), FilterOp::Is, QVariant())
                                .notFilter(QStringLiteral("pagada"), FilterOp::Is, true)
                                .order(QStringLiteral("fecha_entrega"), false)
                                .limit(1000);
    // Orders an open or accepted request already covers would be paid twice.
    const QJsonArray solicitudes =
        co_await supabase()
            .from(QStringLiteral("solicitudes_pago_repartidores"))
            .select(QStringLiteral("ordenes_incluidas"))
            .eq(QStringLiteral("repartidor_id"), repartidorId)
            .eq(QStringLiteral("tenant_id"), tenantId)
            .in(QStringLiteral("estado"), QStringList{QStringLiteral("PENDIENTE"), QStringLiteral("ACEPTADO")})
            .limit(1000);
    // Gathered into a set so that an order named in several requests is held once and each check
    // below is a quick lookup.
    QSet<QString> cubiertas;
    for (const QJsonValue &s : solicitudes)
        for (const QJsonValue &id : s.toObject().value(QStringLiteral("ordenes_incluidas")).toArray())
            cubiertas.insert(id.toString());
    QList<OrdenElegible> out;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        const QString id = ServiceText::ofValue(o.value(QStringLiteral("id")));
        // State and payment are checked again on the row itself, although the query already
        // filters on both; the covered ids can only be checked here.
        if (ServiceText::ofValue(o.value(QStringLiteral("estado"))) != QStringLiteral("ENTREGADO") ||
            esVerdadero(o.value(QStringLiteral("pagada"))) || cubiertas.contains(id))
            continue;
        const QString numero = ServiceText::ofValue(o.value(QStringLiteral("numero_orden")));
        // The id stands in for a missing order number, so the entry has something to show.
        out << OrdenElegible{id, numero.isEmpty() ? id : numero,
                             ServiceText::ofValue(o.value(QStringLiteral("emisor_nombre"))),
                             ServiceText::ofValue(o.value(QStringLiteral("destinatario_nombre")))};
    }
    co_return out;
}

// Files a request in the state "PENDIENTE", which makes saldo answer 0 and takes its orders out of
// ordenesElegibles. The amount is stored as given, so callers check it beforehand, for instance
// with numeroPositivo.
QCoro::Task<QJsonObject> PagosRepartidorService::solicitarPago(QString repartidorId, QString nombre, QString tenantId,
                                                               double monto, QString moneda, double kilometros,
                                                               QStringList ordenes) {
    QJsonArray ids;
    for (const QString &id : ordenes)
        ids << id;
    // The order count is taken from the list being stored, so the two agree. Asking for the row
    // back gives the caller the values the backend filled in and shows whether anything was
    // inserted.
    const QJsonArray rows = co_await supabase()
                                .from(QStringLiteral("solicitudes_pago_repartidores"))
                                .insert(QJsonObject{{QStringLiteral("repartidor_id"), repartidorId},
                                                    {QStringLiteral("repartidor_nombre"), nombre},
                                                    {QStringLiteral("tenant_id"), tenantId},
                                                    {QStringLiteral("monto"), monto},
                                                    {QStringLiteral("moneda"), moneda},
                                                    {QStringLiteral("estado"), QStringLiteral("PENDIENTE")},
                                                    {QStringLiteral("total_ordenes_entregadas"), int(ids.size())},
                                                    {QStringLiteral("ordenes_incluidas"), ids},
                                                    {QStringLiteral("kilometros_recorridos"), kilometros}})
                                .select(QStringLiteral("*"));
    // An insert can come back without an error and without a row; that is treated as a failure, so
    // success is never reported without a stored request.
    if (rows.isEmpty())
        throw FalloPropio("la solicitud no se guardó");
    Log::success(lcPagosRepartidor(), QStringLiteral("Solicitud de pago enviada (%1 órdenes)").arg(ids.size()));
    co_return rows.first().toObject();
}

std::optional<double> PagosRepartidorService::numeroPositivo(const QString &texto) {
    bool ok = false;
    // Reads the text in the C locale whatever the system's: " 12.5 " gives 12.5, while "12,5" and
    // an empty text are refused.
    const double v = texto.trimmed().toDouble(&ok);
    // The finite test is needed because Qt parses "inf" and "nan" successfully, and NaN would also
    // pass the comparison with 0.
    if (!ok || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}
