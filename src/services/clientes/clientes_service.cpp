/*
 * Reads, counts and writes the customer rows of one company through the Supabase client, for
 * whichever table the given TablaCliente describes. The methods are coroutines that share no state
 * and turn a caught std::exception into a ResultadoClientes, so callers test its state. Successful
 * writes go through one helper that decides between Hecho and SinFila by the rows the backend
 * answers, and failures go through another that logs them and picks out a row still named by
 * orders. Reads and counts fill in the result themselves.
 */
#include "services/clientes/clientes_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"

#include <QJsonArray>

Q_LOGGING_CATEGORY(lcClientes, "quenzar.clientes")

const TablaCliente &TablaCliente::emisores() {
    // Built on the first call and shared afterwards, so the returned reference stays valid until
    // the program ends. The "*" makes the list read every column of the table.
    static const TablaCliente t{QStringLiteral("emisores"), QStringLiteral("emisor_id"),
                                QStringLiteral("ordenes_emisor_id_fkey"), QStringLiteral("*")};
    return t;
}

const TablaCliente &TablaCliente::destinatarios() {
    // Here the columns are named one by one, so a column added to the table reaches the rows read
    // by cargar only once it is listed here as well.
    static const TablaCliente t{
        QStringLiteral("destinatarios"), QStringLiteral("destinatario_id"),
        QStringLiteral("ordenes_destinatario_id_fkey"),
        QStringLiteral("id, nombre, email, telefono, direccion, municipio, provincia, consejo_popular_batey, empresa, "
                       "notas, created_at, updated_at")};
    return t;
}

namespace {

ResultadoClientes falloClientes(const TablaCliente &tabla, const QString &accion, const std::exception &e) {
    ResultadoClientes r;
    r.error = ServiceText::forUser(e);
    const QString registro = ServiceText::forLog(e);
    // The test runs on the log text, not on the text meant for the user, so a change in what
    // forLog returns can turn an EnUso into a plain Error.
    r.estado = ClientesService::esRechazoPorUso(tabla, registro) ? ResultadoClientes::Estado::EnUso
                                                                 : ResultadoClientes::Estado::Error;
    // The three texts go in through a single arg call, which replaces the markers in one pass: a
    // "%1" inside the backend's message is logged as it stands.
    Log::error(lcClientes(), QStringLiteral("Error al %1 (%2): %3").arg(accion, tabla.tabla, registro));
    return r;
}

QStringList idsDe(const QJsonArray &filas) {
    QStringList ids;
    ids.reserve(filas.size());
    for (const QJsonValue &v : filas)
        ids << ServiceText::ofValue(v.toObject().value(QStringLiteral("id")));
    return ids;
}

// A write answered by its changed rows: none changed is a failure of its own.
ResultadoClientes escrito(const TablaCliente &tabla, const QString &accion, const QJsonArray &filas) {
    ResultadoClientes r;
    r.filas = filasDe(filas);
    r.ids = idsDe(filas);
    // The backend answers a write that matched nothing with an empty list, not with a failure.
    // Updating an id that was deleted meanwhile gives [], hence SinFila with `error` left empty,
    // for which textoError supplies the wording; one row answered gives Hecho, with that row in
    // `filas` and its id in `ids`.
    r.estado = filas.isEmpty() ? ResultadoClientes::Estado::SinFila : ResultadoClientes::Estado::Hecho;
    if (filas.isEmpty())
        Log::warning(lcClientes(), QStringLiteral("Ninguna fila de %1 cambió al %2").arg(tabla.tabla, accion));
    else
        Log::success(lcClientes(),
                     QStringLiteral("%1: %2 fila(s) de %3").arg(accion).arg(filas.size()).arg(tabla.tabla));
    return r;
}

} // namespace

bool ClientesService::esRechazoPorUso(const TablaCliente &tabla, const QString &error) {
    // Only the error is lowered, so claveForanea must itself be in lower case to match. Either
    // sign is enough: PostgreSQL's "violates foreign key constraint "ordenes_emisor_id_fkey""
    // matches both, and a text that carries just the constraint's name still counts.
    const QString texto = error.toLower();
    return texto.contains(QLatin1String("foreign key")) || texto.contains(tabla.claveForanea);
}

// Parameters are taken by value, here and in the other coroutines: the coroutine keeps its own
// copies across co_await, while a reference to a caller's temporary could dangle once it suspends.
QCoro::Task<ResultadoClientes> ClientesService::cargar(TablaCliente tabla, QString tenantId) {
    try {
        // The query is handed over as a function that builds it, with its captures copied.
        // Ordering by id after created_at gives rows of the same instant a fixed order; without
        // it, two rows created together could swap places between page requests, and one would
        // show up twice while the other was missed.
        const QJsonArray filas = co_await leerEnPaginas([tabla, tenantId] {
            return supabase()
                .from(tabla.tabla)
                .select(tabla.columnas)
                .eq(QStringLiteral("tenant_id"), tenantId)
                .order(QStringLiteral("created_at"))
                .order(QStringLiteral("id"));
        });
        // A new result starts as Error, so a success path has to set Hecho itself.
        ResultadoClientes r;
        r.estado = ResultadoClientes::Estado::Hecho;
        r.filas = filasDe(filas);
        Log::success(lcClientes(), QStringLiteral("%1 cargados: %2").arg(tabla.tabla).arg(r.filas.size()));
        co_return r;
    } catch (const std::exception &e) {
        co_return falloClientes(tabla, QStringLiteral("cargar"), e);
    }
}

QCoro::Task<ResultadoClientes> ClientesService::contarUsos(TablaCliente tabla, QString tenantId, QString id) {
    try {
        // The number comes from the count sent with the response, not from the rows, so limit(1)
        // keeps the answer small without lowering the total: 37 matching orders still count as 37.
        // The column compared is the table's own, emisor_id or destinatario_id.
        const PostgrestResponse respuesta = co_await supabase()
                                                .from(QStringLiteral("ordenes"))
                                                .select(QStringLiteral("id"))
                                                .eq(tabla.columnaOrden, id)
                                                .eq(QStringLiteral("tenant_id"), tenantId)
                                                .limit(1)
                                                .count();
        ResultadoClientes r;
        r.estado = ResultadoClientes::Estado::Hecho;
        // An answer that carries no count reads as zero uses.
        r.total = respuesta.count.value_or(0);
        co_return r;
    } catch (const std::exception &e) {
        co_return falloClientes(tabla, QStringLiteral("verificar uso"), e);
    }
}

QCoro::Task<ResultadoClientes> ClientesService::contarOrdenesDeEmisor(QString tenantId, QString nombre,
                                                                      QStringList estados) {
    try {
        // Matches the name written in the order, not the sender's id, so orders that carry a
        // different spelling or an earlier name are not counted.
        const PostgrestResponse respuesta = co_await supabase()
                                                .from(QStringLiteral("ordenes"))
                                                .select(QStringLiteral("id"))
                                                .eq(QStringLiteral("emisor_nombre"), nombre)
                                                .in(QStringLiteral("estado"), estados)
                                                .eq(QStringLiteral("tenant_id"), tenantId)
                                                .limit(1)
                                                .count();
        ResultadoClientes r;
        r.estado = ResultadoClientes::Estado::Hecho;
        r.total = respuesta.count.value_or(0);
        co_return r;
    } catch (const std::exception &e) {
        // No table is passed in, so the senders' one serves for the log line and the failure test.
        co_return falloClientes(TablaCliente::emisores(), QStringLiteral("contar órdenes"), e);
    }
}

QCoro::Task<ResultadoClientes> ClientesService::enUso(TablaCliente tabla, QString tenantId, QStringList ids) {
    try {
        const QJsonValue filas = co_await supabase().rpc(QStringLiteral("clientes_en_uso"),
                                                         {{QStringLiteral("p_tabla"), tabla.tabla},
                                                          {QStringLiteral("p_tenant_id"), tenantId},
                                                          {QStringLiteral("p_ids"), QJsonArray::fromStringList(ids)}});
        ResultadoClientes r;
        r.estado = ResultadoClientes::Estado::Hecho;
        // An empty answer is still Hecho here: none of the ids asked about is in use. In a write,
        // the same empty list would mean SinFila.
        r.ids = idsDe(filas.toArray());
        co_return r;
    } catch (const std::exception &e) {
        co_return falloClientes(tabla, QStringLiteral("verificar uso"), e);
    }
}

QCoro::Task<ResultadoClientes> ClientesService::crear(TablaCliente tabla, QJsonObject fila) {
    try {
        // The select after the insert asks for the stored row back; without it there would be no
        // rows for escrito to judge. No company filter applies to an insert, so the row belongs to
        // whatever `tenant_id` it brings.
        const QJsonArray filas = co_await supabase().from(tabla.tabla).insert(fila).select();
        co_return escrito(tabla, QStringLiteral("crear"), filas);
    } catch (const std::exception &e) {
        co_return falloClientes(tabla, QStringLiteral("crear"), e);
    }
}

QCoro::Task<ResultadoClientes> ClientesService::actualizar(TablaCliente tabla, QString tenantId, QString id,
                                                           QJsonObject valores) {
    try {
        // Both filters must match. An id that belongs to another company therefore changes nothing
        // and ends as SinFila, the same as an id that no longer exists.
        const QJsonArray filas = co_await supabase()
                                     .from(tabla.tabla)
                                     .update(valores)
                                     .eq(QStringLiteral("id"), id)
                                     .eq(QStringLiteral("tenant_id"), tenantId)
                                     .select();
        co_return escrito(tabla, QStringLiteral("actualizar"), filas);
    } catch (const std::exception &e) {
        co_return falloClientes(tabla, QStringLiteral("actualizar"), e);
    }
}

QCoro::Task<ResultadoClientes> ClientesService::eliminar(TablaCliente tabla, QString tenantId, QString id) {
    try {
        // Asks back only the id of the deleted row, so `filas` holds objects with that single
        // field. When orders still name the row, the backend's refusal arrives as an exception and
        // becomes EnUso below.
        const QJsonArray filas = co_await supabase()
                                     .from(tabla.tabla)
                                     .remove()
                                     .eq(QStringLiteral("id"), id)
                                     .eq(QStringLiteral("tenant_id"), tenantId)
                                     .select(QStringLiteral("id"));
        co_return escrito(tabla, QStringLiteral("eliminar"), filas);
    } catch (const std::exception &e) {
        co_return falloClientes(tabla, QStringLiteral("eliminar"), e);
    }
}

QCoro::Task<ResultadoClientes> ClientesService::eliminarVarios(TablaCliente tabla, QString tenantId, QStringList ids) {
    try {
        // In the body, not in the address: a selection of thousands would not fit in one.
        const QJsonValue filas = co_await supabase().rpc(QStringLiteral("eliminar_clientes"),
                                                         {{QStringLiteral("p_tabla"), tabla.tabla},
                                                          {QStringLiteral("p_tenant_id"), tenantId},
                                                          {QStringLiteral("p_ids"), QJsonArray::fromStringList(ids)}});
        // The function's answer is judged like any other write: the rows it returns are the
        // deleted ones. An answer that is not an array becomes an empty one and so ends as
        // SinFila.
        co_return escrito(tabla, QStringLiteral("eliminar"), filas.toArray());
    } catch (const std::exception &e) {
        co_return falloClientes(tabla, QStringLiteral("eliminar"), e);
    }
}
