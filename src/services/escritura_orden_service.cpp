/*
 * Works out which columns of an order changed, and sends guarded writes and deletes to two backend
 * procedures. cambiadas only compares JSON and can supply the values escribir sends. escribir and
 * eliminar pass the expected values along and compare nothing here, since a check on this side
 * would leave a gap before the write. Both answers are read by escrituraDeRespuesta. Nothing is
 * caught, so a failed call reaches whoever awaits the task.
 */
#include "services/escritura_orden_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>

#include <algorithm>

Q_LOGGING_CATEGORY(lcEscrituraOrden, "quenzar.escritura_orden")

QJsonObject EscrituraOrdenService::cambiadas(const QJsonObject &antes, const QJsonObject &ahora,
                                             const QList<QStringList> &juntas) {
    // The loop walks `ahora`, so a column only `antes` holds is not reported. Values compare as
    // JSON: the text "5" and the number 5 differ.
    QJsonObject out;
    for (auto it = ahora.constBegin(); it != ahora.constEnd(); ++it)
        if (!antes.contains(it.key()) || antes.value(it.key()) != it.value())
            out.insert(it.key(), it.value());
    // If an amount goes from 10 to 12 and its currency stays, the loop above yields the amount and
    // a group of both adds the currency. Groups run in order over the same result, so a column one
    // group adds can pull in a later group, but not an earlier one.
    for (const QStringList &grupo : juntas) {
        const bool tocado =
            std::any_of(grupo.cbegin(), grupo.cend(), [&out](const QString &c) { return out.contains(c); });
        if (!tocado)
            continue;
        for (const QString &c : grupo)
            if (ahora.contains(c))
                out.insert(c, ahora.value(c));
    }
    return out;
}

namespace {

// The answer of either procedure: {<hecha>: bool, fila, movidas}.
EscrituraOrden escrituraDeRespuesta(const QJsonValue &respuesta, QLatin1String hecha, const QString &ordenId,
                                    const QString &noHecha) {
    const QJsonObject r = respuesta.toObject();
    EscrituraOrden out;
    out.fila = r.value(QLatin1String("fila")).toObject();
    for (const QJsonValue &c : r.value(QLatin1String("movidas")).toArray())
        out.movidas << c.toString();
    // The row is tested before the flag: without one the answer is SinFila whatever the flag says.
    // An answer that is not a JSON object also ends here, as toObject() makes it empty.
    if (out.fila.isEmpty())
        out.resultado = EscrituraOrden::Resultado::SinFila;
    else if (r.value(hecha).toBool())
        out.resultado = EscrituraOrden::Resultado::Escrita;
    else
        out.resultado = EscrituraOrden::Resultado::Movida;
    if (out.resultado == EscrituraOrden::Resultado::Movida)
        Log::warning(lcEscrituraOrden(), QStringLiteral("Orden %1 %2: cambió %3 desde que se leyó")
                                             .arg(ordenId, noHecha, out.movidas.join(QStringLiteral(", "))));
    return out;
}

} // namespace

QCoro::Task<EscrituraOrden> EscrituraOrdenService::escribir(QString ordenId, QString tenantId, QJsonObject esperado,
                                                            QJsonObject valores) {
    // The backend matches a procedure's arguments by name, so these keys must stay equal to its
    // parameter names.
    const QJsonValue respuesta = co_await supabase().rpc(QStringLiteral("actualizar_orden_sin_pisar"),
                                                         {{QStringLiteral("p_orden_id"), ordenId},
                                                          {QStringLiteral("p_tenant_id"), tenantId},
                                                          {QStringLiteral("p_esperado"), esperado},
                                                          {QStringLiteral("p_valores"), valores}});
    co_return escrituraDeRespuesta(respuesta, QLatin1String("escrita"), ordenId, QStringLiteral("sin escribir"));
}

QCoro::Task<EscrituraOrden> EscrituraOrdenService::eliminar(QString ordenId, QString tenantId, QJsonObject esperado) {
    const QJsonValue respuesta =
        co_await supabase().rpc(QStringLiteral("eliminar_orden_sin_pisar"), {{QStringLiteral("p_orden_id"), ordenId},
                                                                             {QStringLiteral("p_tenant_id"), tenantId},
                                                                             {QStringLiteral("p_esperado"), esperado}});
    // The flag's name differs from a write's. Looked up under the wrong name it would read as
    // false, and a finished delete would be reported as Movida.
    co_return escrituraDeRespuesta(respuesta, QLatin1String("eliminada"), ordenId, QStringLiteral("sin eliminar"));
}
