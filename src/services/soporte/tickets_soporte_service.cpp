/*
 * Holds the display lists and rules of the support tickets, then runs their reads and writes
 * against the backend. The rule functions are pure: they take a row or a state text and need no
 * request. The table lists come from leerEnPaginas, which gets a lambda that builds the query.
 * Each write asks for the changed rows back, so that the caller receives what was stored rather
 * than what it sent. No ticket data is kept between calls, and failures leave as exceptions, since
 * nothing is caught here.
 */
#include "services/soporte/tickets_soporte_service.h"

#include "platform/supabase/supabase_client.h"
#include "services/chat_soporte_service.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"
#include "services/soporte/conversaciones_soporte_service.h"

#include <QJsonArray>

namespace {

const QString kTickets = QStringLiteral("soporte_tickets");
const QString kMensajes = QStringLiteral("soporte_mensajes");

// Turns an empty text into JSON null. It does not trim, so crear trims first: "   " becomes "" and
// then null.
QJsonValue textoONulo(const QString &t) {
    return t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t);
}

} // namespace

namespace TicketsSoporte {

const QStringList &tiposProblema() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers. The order matters to the pages, because the first entry is the default.
    static const QStringList tipos{
        QStringLiteral("Problemas con la app de repartidor"),
        QStringLiteral("Problema con la web y el sistema"),
        QStringLiteral("Problemas con la compra del producto"),
        QStringLiteral("Necesito una nueva función no implementada"),
        QStringLiteral("Otro"),
    };
    return tipos;
}

const QList<std::pair<QString, QString>> &prioridades() {
    static const QList<std::pair<QString, QString>> lista{
        {QStringLiteral("baja"), QStringLiteral("Baja")},
        {QStringLiteral("media"), QStringLiteral("Media")},
        {QStringLiteral("alta"), QStringLiteral("Alta")},
        {QStringLiteral("urgente"), QStringLiteral("Urgente")},
    };
    return lista;
}

const QList<std::pair<QString, QString>> &estados() {
    static const QList<std::pair<QString, QString>> lista{
        {kPendiente, QStringLiteral("Pendiente")},
        {kAbierto, QStringLiteral("Abierto")},
        {kEnProgreso, QStringLiteral("En Progreso")},
        {kCerrado, QStringLiteral("Cerrado")},
    };
    return lista;
}

bool pasaFiltro(Filtro filtro, const QString &estado) {
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // Filtro value without a case.
    switch (filtro) {
    case Filtro::Todos:
        return true;
    case Filtro::Pendientes:
        return estado == kPendiente;
    case Filtro::Abiertos:
        return estado == kAbierto || estado == kEnProgreso;
    case Filtro::Cerrados:
        return estado == kCerrado;
    }
    // Reached only by a value outside the enum, which then lets no ticket through.
    return false;
}

QList<QJsonObject> filtrados(const QList<QJsonObject> &tickets, Filtro filtro) {
    QList<QJsonObject> out;
    for (const QJsonObject &t : tickets)
        if (pasaFiltro(filtro, texto(t, "estado")))
            out << t;
    return out;
}

QString nombreFiltro(Filtro filtro) {
    switch (filtro) {
    case Filtro::Todos:
        return QStringLiteral("TODOS");
    case Filtro::Pendientes:
        return QStringLiteral("PENDIENTES");
    case Filtro::Abiertos:
        return QStringLiteral("ABIERTOS");
    case Filtro::Cerrados:
        return QStringLiteral("CERRADOS");
    }
    return {};
}

bool admiteMensajes(const QString &estado) {
    return estado != kPendiente && estado != kCerrado;
}

// All three tests must hold, so the operator's own messages do not count as unread. marcarLeidos
// repeats the two sender tests in its query; a change to whose messages count belongs in both
// places.
bool noLeido(const QJsonObject &mensaje, const QString &operadorId) {
    return texto(mensaje, "sender_type") == kEmpresa && texto(mensaje, "sender_id") != operadorId &&
           !ChatSoporte::leido(mensaje.value(QLatin1String("leido")));
}

QString lineaPendientes(int n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" ticket") : QStringLiteral(" tickets")) +
           QStringLiteral(" esperando tu revisión");
}

QString lineaSinLeer(int n) {
    // One suffix serves the noun and the adjective, which must agree in number.
    const QString s = n > 1 ? QStringLiteral("s") : QString();
    return QString::number(n) + QStringLiteral(" mensaje") + s + QStringLiteral(" nuevo") + s +
           QStringLiteral(" sin leer");
}

// A missing key reaches ofValue as an undefined JSON value, so callers need not test for the
// column first.
QString texto(const QJsonObject &row, const char *key) {
    return ServiceText::ofValue(row.value(QLatin1String(key)));
}

} // namespace TicketsSoporte

QCoro::Task<QList<QJsonObject>> TicketsSoporteService::ticketsEmpresa(QString tenantId) {
    // The lambda holds its own copy of the id, so the query it builds does not lean on a reference
    // into this coroutine. The second order, by id, gives rows with equal created_at a fixed
    // sequence; without it a page border could repeat or skip one of them.
    const QJsonArray filas = co_await leerEnPaginas([tenantId] {
        return supabase()
            .from(kTickets)
            .select(QStringLiteral("*"))
            .eq(QStringLiteral("tenant_id"), tenantId)
            .order(QStringLiteral("created_at"))
            .order(QStringLiteral("id"));
    });
    co_return filasDe(filas);
}

QCoro::Task<QList<QJsonObject>> TicketsSoporteService::ticketsTodos() {
    // Each embedded part reads as name:foreign key column(columns), so the company arrives as an
    // object under `tenants` and the author as one under `usuarios`, both inside the ticket's row.
    const QJsonArray filas = co_await leerEnPaginas([] {
        return supabase()
            .from(kTickets)
            .select(QStringLiteral("*, tenants:tenant_id(nombre, slug), usuarios:created_by(nombre, email)"))
            .order(QStringLiteral("created_at"))
            .order(QStringLiteral("id"));
    });
    co_return filasDe(filas);
}

QCoro::Task<QList<QJsonObject>> TicketsSoporteService::ticketsProcedimiento() {
    const QJsonValue r = co_await supabase().rpc(QStringLiteral("get_all_soporte_tickets"));
    // A reply that is not an array becomes an empty list here, not an error. The rows come from a
    // single call, without paging.
    co_return filasDe(r.toArray());
}

QCoro::Task<QList<QJsonObject>> TicketsSoporteService::mensajes(QString ticketId) {
    // The true argument asks for ascending order, the reverse of the ticket lists, and applies to
    // the id as well, so messages with the same time keep one sequence.
    const QJsonArray filas = co_await leerEnPaginas([ticketId] {
        return supabase()
            .from(kMensajes)
            .select(QStringLiteral("*"))
            .eq(QStringLiteral("ticket_id"), ticketId)
            .order(QStringLiteral("created_at"), true)
            .order(QStringLiteral("id"), true);
    });
    co_return filasDe(filas);
}

QCoro::Task<QJsonObject> TicketsSoporteService::crear(QString tenantId, QString autorId, QString titulo,
                                                      QString descripcion, QString tipoProblema, QString prioridad) {
    // The state is fixed here and not left to the caller: a new ticket starts as pendiente, for
    // which admiteMensajes answers false.
    const QJsonObject fila{
        {QStringLiteral("tenant_id"), tenantId},
        {QStringLiteral("titulo"), titulo.trimmed()},
        {QStringLiteral("descripcion"), textoONulo(descripcion.trimmed())},
        {QStringLiteral("tipo_problema"), tipoProblema},
        {QStringLiteral("prioridad"), prioridad},
        {QStringLiteral("estado"), TicketsSoporte::kPendiente},
        {QStringLiteral("created_by"), autorId},
    };
    co_return co_await supabase().from(kTickets).insert(fila).select().single();
}

QCoro::Task<QJsonObject> TicketsSoporteService::enviar(QString ticketId, QString autorId, QString tipo, QString texto) {
    // The ticket's state is not looked at here, so callers ask admiteMensajes first. The text is
    // sent as received.
    const QJsonObject fila{
        {QStringLiteral("ticket_id"), ticketId},
        {QStringLiteral("sender_id"), autorId},
        {QStringLiteral("sender_type"), tipo},
        {QStringLiteral("mensaje"), texto},
    };
    co_return co_await supabase().from(kMensajes).insert(fila).select().single();
}

QCoro::Task<QJsonObject> TicketsSoporteService::cambiarEstado(QString ticketId, QString estado,
                                                              std::optional<QString> asignadoA) {
    QJsonObject cambio{{QStringLiteral("estado"), estado}};
    // Without a value the column is left out of the update, so the present assignment stays as it
    // is.
    if (asignadoA)
        cambio.insert(QStringLiteral("assigned_to"), *asignadoA);
    const QJsonArray filas =
        co_await supabase().from(kTickets).update(cambio).eq(QStringLiteral("id"), ticketId).select();
    // An update whose filter matches no row is no failure for the backend: it answers an empty
    // array. This test turns that into an exception, and first() below needs a filled array.
    if (filas.isEmpty())
        throw SinFilaError("el ticket no se pudo cambiar");
    co_return filas.first().toObject();
}

QCoro::Task<QJsonObject> TicketsSoporteService::rechazar(QString ticketId) {
    const QJsonValue r =
        co_await supabase().rpc(QStringLiteral("rechazar_soporte_ticket"), {{QStringLiteral("p_ticket_id"), ticketId}});
    // Any reply other than an object, null included, counts as a ticket that was not rejected.
    if (!r.isObject())
        throw SinFilaError("el ticket no se pudo rechazar");
    co_return r.toObject();
}

QCoro::Task<QStringList> TicketsSoporteService::marcarLeidos(QString ticketId, QString operadorId, QStringList ids) {
    // The ids travel in the address: a few hundred per request keep it far below the request line's limit.
    constexpr int kPorPedido = 200;
    QStringList marcados;
    // With 450 ids the requests carry 200, 200 and 50, as mid() stops at the end of the list. An
    // empty list sends nothing. Each round is a separate request, so rounds already done stay done
    // if a later one throws.
    for (qsizetype desde = 0; desde < ids.size(); desde += kPorPedido) {
        const QJsonArray filas = co_await supabase()
                                     .from(kMensajes)
                                     .update({{QStringLiteral("leido"), true}})
                                     .eq(QStringLiteral("ticket_id"), ticketId)
                                     .in(QStringLiteral("id"), ids.mid(desde, kPorPedido))
                                     .eq(QStringLiteral("sender_type"), TicketsSoporte::kEmpresa)
                                     .neq(QStringLiteral("sender_id"), operadorId)
                                     .eq(QStringLiteral("leido"), false)
                                     .select(QStringLiteral("id"));
        // Only rows the update changed come back. Messages already read fail the `leido` filter,
        // so the answer can be shorter than `ids`.
        for (const QJsonValue &f : filas)
            marcados << TicketsSoporte::texto(f.toObject(), "id");
    }
    co_return marcados;
}
