/*
 * Loads the lists of the courier support chat and carries out the writes on a conversation. The
 * conversation and author lists are put together in memory: their rows or summary are read first,
 * then personas() fetches the matching `usuarios` rows in batches, and hashes join the parts by
 * key. Nothing is kept between calls, so each method works only from its arguments and what the
 * backend answers. State changes and deletions ask for the touched rows back, because an empty
 * answer is the only sign here that a write matched nothing.
 */
#include "services/soporte/conversaciones_soporte_service.h"

#include "models/fecha_iso.h"
#include "models/id_orden.h"
#include "models/usuario.h"
#include "platform/supabase/supabase_client.h"
#include "services/chat_soporte_service.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"

#include <QHash>
#include <QJsonArray>

namespace {

const QString kTablaConversaciones = QStringLiteral("conversaciones_soporte");
// The columns that PersonaChat::fromJson reads. One added there must be selected here too, or it
// comes out as missing in every person.
const QString kColumnasPersona = QStringLiteral("id, auth_id, nombre, email, foto_perfil, rol");
// Keys per `in` filter: each is 36 characters and the request line has its limit.
constexpr int kClavesPorLectura = 150;

// The distinct texts of a JSON array: ["a", "b", "a"] gives two. toArray() turns null or a missing
// value into an empty array, so such a column gives an empty set instead of an error.
QSet<QString> ids(const QJsonValue &value) {
    QSet<QString> out;
    for (const QJsonValue &v : value.toArray())
        out.insert(v.toString());
    return out;
}

// Maps each `auth_id` found to its person. Keys without a row are simply absent, so callers have
// to check the lookup. The list is taken by value because it is reduced here and must stay alive
// across the awaits.
QCoro::Task<QHash<QString, PersonaChat>> personas(QStringList authIds) {
    QHash<QString, PersonaChat> out;
    // A key that is not one names nobody, and would fail the whole read.
    authIds.removeIf([](const QString &id) { return !IdOrden::esValido(id); });
    // Several rows may name the same person; repeated keys would only fill up the batches.
    authIds.removeDuplicates();
    // mid() stops at the end of the list, so 320 keys make three reads of 150, 150 and 20. When no
    // key is left, no request is sent.
    for (qsizetype desde = 0; desde < authIds.size(); desde += kClavesPorLectura) {
        const QJsonArray rows = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(kColumnasPersona)
                                    .in(QStringLiteral("auth_id"), authIds.mid(desde, kClavesPorLectura));
        for (const QJsonValue &r : rows) {
            const PersonaChat p = PersonaChat::fromJson(r.toObject());
            out.insert(p.authId, p);
        }
    }
    co_return out;
}

} // namespace

// Needs a row read with kColumnasPersona. Null or missing text columns become empty texts; only
// `nombre` keeps "none" apart as an optional.
PersonaChat PersonaChat::fromJson(const QJsonObject &row) {
    PersonaChat p;
    p.id = ServiceText::ofColumn(row, "id");
    p.authId = ServiceText::ofColumn(row, "auth_id");
    p.nombre = textoOpcional(row.value(QLatin1String("nombre")));
    p.email = ServiceText::ofColumn(row, "email");
    p.foto = ServiceText::ofColumn(row, "foto_perfil");
    p.rol = Rol::deValor(row.value(QLatin1String("rol")));
    return p;
}

// Overwrites all four fields, so the row must carry all four columns: one that is missing is not
// kept from before but becomes empty.
void ConversacionChat::aplicarFila(const QJsonObject &row) {
    id = ServiceText::ofColumn(row, "id");
    repartidorAuthId = ServiceText::ofColumn(row, "repartidor_auth_id");
    estado = ServiceText::ofColumn(row, "estado");
    ultimoMensajeFecha = FechaIso::parse(ServiceText::ofColumn(row, "ultimo_mensaje_fecha"));
}

QCoro::Task<QList<ConversacionChat>> ConversacionesSoporteService::conversaciones(QString tenantId) {
    ChatSoporte::exigirClave(tenantId, ChatSoporte::kClaveEmpresa);
    // The query is handed over as a function, so that it can be built anew for each page;
    // `tenantId` is captured by copy for that. The second order key, `id`, gives rows with the
    // same date a definite place, without which a page boundary among them could repeat or skip
    // one.
    const QJsonArray filas = co_await leerEnPaginas([tenantId] {
        return supabase()
            .from(kTablaConversaciones)
            .select(QStringLiteral("*"))
            .eq(QStringLiteral("tenant_id"), tenantId)
            .order(QStringLiteral("ultimo_mensaje_fecha"))
            .order(QStringLiteral("id"));
    });
    QList<ConversacionChat> lista;
    QStringList repartidores;
    for (const QJsonValue &v : filas) {
        ConversacionChat c;
        c.aplicarFila(v.toObject());
        repartidores << c.repartidorAuthId;
        lista << c;
    }
    // Without conversations the two reads below would have nothing to fill in.
    if (lista.isEmpty())
        co_return lista;
    const QHash<QString, PersonaChat> filasRepartidores = co_await personas(repartidores);
    // One call brings the summaries of the whole company, which are then indexed by conversation
    // id, so the loop below needs no request per conversation.
    const QJsonValue resumen = co_await supabase().rpc(QStringLiteral("resumen_conversaciones_soporte"),
                                                       {{QStringLiteral("p_tenant_id"), tenantId}});
    QHash<QString, QJsonObject> porConversacion;
    for (const QJsonValue &r : resumen.toArray())
        porConversacion.insert(ServiceText::ofColumn(r.toObject(), "conversacion_id"), r.toObject());
    for (ConversacionChat &c : lista) {
        if (auto it = filasRepartidores.find(c.repartidorAuthId); it != filasRepartidores.end())
            c.repartidor = *it;
        // value() gives an empty object for a conversation without a summary row, which leaves it
        // with no unread ids.
        const QJsonObject r = porConversacion.value(c.id);
        c.ultimoMensaje = textoOpcional(r.value(QLatin1String("ultimo_mensaje")));
        c.noLeidos = ids(r.value(QLatin1String("no_leidos")));
    }
    co_return lista;
}

void ConversacionesSoporteService::ordenar(QList<ConversacionChat> &lista) {
    // Stands in for a missing date so that such conversations sort after those with later dates
    // within their group.
    const QDateTime nunca(QDate(1970, 1, 1), QTime(0, 0));
    std::sort(lista.begin(), lista.end(), [&](const ConversacionChat &a, const ConversacionChat &b) {
        const bool na = !a.noLeidos.isEmpty();
        const bool nb = !b.noLeidos.isEmpty();
        // Unread messages outweigh the date: a conversation with one unread message from January
        // comes before a fully read one from March. Only when both sides agree on this do the
        // dates decide.
        if (na != nb)
            return na;
        const QDateTime fa = a.ultimoMensajeFecha.value_or(nunca);
        const QDateTime fb = b.ultimoMensajeFecha.value_or(nunca);
        if (fa != fb)
            return fa > fb;
        // std::sort does not keep the order of equal elements, so the id makes the result the same
        // on every call.
        return a.id < b.id;
    });
}

QCoro::Task<QList<PersonaChat>> ConversacionesSoporteService::repartidores(QString tenantId) {
    ChatSoporte::exigirClave(tenantId, ChatSoporte::kClaveEmpresa);
    // Names can repeat, so `id` settles the order among equal ones from page to page.
    const QJsonArray filas = co_await leerEnPaginas([tenantId] {
        return supabase()
            .from(QStringLiteral("usuarios"))
            .select(kColumnasPersona)
            .eq(QStringLiteral("rol"), Rol::Repartidor)
            .eq(QStringLiteral("tenant_id"), tenantId)
            .order(QStringLiteral("nombre"), true)
            .order(QStringLiteral("id"), true);
    });
    QList<PersonaChat> out;
    for (const QJsonValue &v : filas)
        out << PersonaChat::fromJson(v.toObject());
    co_return out;
}

QCoro::Task<QString> ConversacionesSoporteService::crearOAbrir(QString tenantId, QString repartidorAuthId) {
    ChatSoporte::exigirClave(tenantId, ChatSoporte::kClaveEmpresa);
    ChatSoporte::exigirClave(repartidorAuthId, ChatSoporte::kSinCuenta);
    // Looked up first so that a courier who already has an open conversation gets its id back and
    // no second row is inserted.
    const std::optional<QString> abierta = co_await ChatSoporteService::conversacionAbierta(repartidorAuthId, tenantId);
    if (abierta)
        co_return *abierta;
    // The insert asks for the new row's id in the same request, so both paths answer with an id
    // the caller can open.
    const QJsonObject row = co_await supabase()
                                .from(kTablaConversaciones)
                                .insert({{QStringLiteral("repartidor_auth_id"), repartidorAuthId},
                                         {QStringLiteral("estado"), ChatSoporte::kAbierta},
                                         {QStringLiteral("tenant_id"), tenantId}})
                                .select(QStringLiteral("id"))
                                .single();
    co_return ServiceText::ofColumn(row, "id");
}

QCoro::Task<void> ConversacionesSoporteService::cambiarEstado(QString conversacionId, QString estado) {
    ChatSoporte::exigirClave(conversacionId, ChatSoporte::kClaveConversacion);
    // An update whose filter matches no row is not an error for the backend. Selecting `id` makes
    // it return the changed rows, and the check below turns an empty list into SinFilaError.
    const QJsonArray rows = co_await supabase()
                                .from(kTablaConversaciones)
                                .update({{QStringLiteral("estado"), estado}})
                                .eq(QStringLiteral("id"), conversacionId)
                                .select(QStringLiteral("id"));
    if (rows.isEmpty())
        throw SinFilaError("la conversación no se pudo cambiar");
}

QCoro::Task<void> ConversacionesSoporteService::eliminar(QString conversacionId) {
    ChatSoporte::exigirClave(conversacionId, ChatSoporte::kClaveConversacion);
    // Only the conversation's row is named in this request; the returned ids tell a real deletion
    // from one that matched nothing.
    const QJsonArray rows = co_await supabase()
                                .from(kTablaConversaciones)
                                .remove()
                                .eq(QStringLiteral("id"), conversacionId)
                                .select(QStringLiteral("id"));
    if (rows.isEmpty())
        throw SinFilaError("la conversación no se pudo eliminar");
}

// Goes through the summary twice: first to collect the authors' keys for a batched read of their
// persons, then to build an entry for each author found.
QCoro::Task<QList<RemitenteChat>> ConversacionesSoporteService::remitentes(QString conversacionId) {
    ChatSoporte::exigirClave(conversacionId, ChatSoporte::kClaveConversacion);
    const QJsonValue resumen = co_await supabase().rpc(QStringLiteral("resumen_remitentes_soporte"),
                                                       {{QStringLiteral("p_conversacion_id"), conversacionId}});
    QStringList autores;
    for (const QJsonValue &r : resumen.toArray())
        autores << ServiceText::ofColumn(r.toObject(), "remitente_auth_id");
    const QHash<QString, PersonaChat> filas = co_await personas(autores);
    QList<RemitenteChat> out;
    for (const QJsonValue &v : resumen.toArray()) {
        const QJsonObject r = v.toObject();
        const auto it = filas.find(ServiceText::ofColumn(r, "remitente_auth_id"));
        // Covers both an author without a `usuarios` row and a key that personas() dropped as not
        // valid.
        if (it == filas.end())
            continue;
        RemitenteChat e;
        e.persona = *it;
        e.ultimoMensaje = ServiceText::ofColumn(r, "ultimo_mensaje");
        e.ultimoMensajeFecha = FechaIso::parse(ServiceText::ofColumn(r, "ultimo_mensaje_at"));
        e.noLeidos = ids(r.value(QLatin1String("no_leidos")));
        out << e;
    }
    // An invalid QDateTime compares as earlier than any valid one, so entries without a date go
    // last. The stable sort keeps entries with equal dates in the order of the summary.
    std::stable_sort(out.begin(), out.end(), [](const RemitenteChat &a, const RemitenteChat &b) {
        return a.ultimoMensajeFecha.value_or(QDateTime()) > b.ultimoMensajeFecha.value_or(QDateTime());
    });
    co_return out;
}

QCoro::Task<std::optional<PersonaChat>> ConversacionesSoporteService::persona(QString authId) {
    // A malformed key can belong to nobody, so it answers none without a request instead of
    // failing the query.
    if (!IdOrden::esValido(authId))
        co_return std::nullopt;
    const std::optional<QJsonObject> row = co_await supabase()
                                               .from(QStringLiteral("usuarios"))
                                               .select(kColumnasPersona)
                                               .eq(QStringLiteral("auth_id"), authId)
                                               .maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return PersonaChat::fromJson(*row);
}
