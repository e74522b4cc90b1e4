/*
 * Reads, sends and marks the messages of the support chat and counts the unread ones. Keys pass
 * through exigirClave before they enter a query or a file name. Sending first finds the company
 * through empresaDeMensaje, then stores the row with insertar, which returns it as the backend
 * saved it; a photo is re-encoded and uploaded before its row is written. The two counters and the
 * company lookup catch their errors and answer with no value, while reading, sending and marking
 * let them reach the caller.
 */
#include "services/chat_soporte_service.h"

#include "models/fecha_iso.h"
#include "models/id_orden.h"
#include "platform/clock.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/lectura_paginada.h"
#include "services/prueba_entrega_service.h"
#include "services/service_text.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcChat, "quenzar.chat")

namespace {

const QString kTablaMensajesChat = QStringLiteral("mensajes_soporte");
const QString kTablaConversacionesChat = QStringLiteral("conversaciones_soporte");
constexpr int kCalidadJpeg = 85;

// Reading the row back gives the caller the columns the database fills in, such as the id. The
// single() call expects exactly one row, so an insert that returns none is an error and not an
// empty message.
QCoro::Task<MensajeChat> insertar(QJsonObject fila) {
    const QJsonObject row = co_await supabase().from(kTablaMensajesChat).insert(fila).select().single();
    co_return MensajeChat::fromJson(row);
}

} // namespace

MensajeChat MensajeChat::fromJson(const QJsonObject &row) {
    MensajeChat m;
    m.id = ServiceText::ofColumn(row, "id");
    m.conversacionId = ServiceText::ofColumn(row, "conversacion_id");
    m.remitenteAuthId = ServiceText::ofColumn(row, "remitente_auth_id");
    m.mensaje = ServiceText::ofColumn(row, "mensaje");
    m.fotoUrl = ServiceText::ofColumn(row, "foto_url");
    m.leido = ChatSoporte::leido(row.value(QLatin1String("leido")));
    m.tenantId = ServiceText::ofColumn(row, "tenant_id");
    // The text is kept beside the parsed time, so the backend's exact value remains available
    // whatever the parser makes of it.
    m.createdAtTexto = ServiceText::ofColumn(row, "created_at");
    m.createdAt = FechaIso::parse(m.createdAtTexto);
    return m;
}

namespace ChatSoporte {

// Accepts the flag as a boolean, a text or a number. "TRUE" and 1 count as read; "1" as text, 2,
// null and a missing column count as unread.
bool leido(const QJsonValue &value) {
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (value.isDouble())
        return value.toDouble() == 1.0;
    return false;
}

// A photo's message is not left blank: "  " becomes kTextoFoto, while " hola " is sent as "hola".
QString textoDeFoto(const QString &typed) {
    const QString t = typed.trimmed();
    return t.isEmpty() ? kTextoFoto : t;
}

// Throws ClaveInvalida with the given text, so callers that must not throw have to call it inside
// their try block.
void exigirClave(const QString &clave, const char *que) {
    if (!IdOrden::esValido(clave))
        throw ClaveInvalida(que);
}

// The object's path starts with the company's folder, then "chat", then the conversation's; the
// file name joins the time and the sender, as in chat_1700000000000_ followed by the user key and
// .jpg. Keys are lowered so that one key written in two cases leads to the same folder. All three
// are checked first, since they become parts of a path.
QString nombreFoto(const QString &tenantId, const QString &conversacionId, qint64 epochMs, const QString &authId) {
    exigirClave(tenantId, ChatSoporte::kClaveEmpresa);
    exigirClave(conversacionId, ChatSoporte::kClaveConversacion);
    exigirClave(authId, ChatSoporte::kClaveUsuario);
    return QStringLiteral("%1/chat/%2/chat_%3_%4.jpg")
        .arg(tenantId.toLower(), conversacionId.toLower(), QString::number(epochMs), authId.toLower());
}

} // namespace ChatSoporte

QCoro::Task<std::optional<int>> ChatSoporteService::noLeidosPersonal(QString tenantId, QString authId) {
    try {
        ChatSoporte::exigirClave(tenantId, ChatSoporte::kClaveEmpresa);
        ChatSoporte::exigirClave(authId, ChatSoporte::kClaveUsuario);
        // Only the number matters: limit(1) keeps the rows sent back to one, while the total comes
        // from the response's count. The user's own messages are left out, as they are unread for
        // the other side only.
        const PostgrestResponse r = co_await supabase()
                                        .from(kTablaMensajesChat)
                                        .select(QStringLiteral("id"))
                                        .eq(QStringLiteral("tenant_id"), tenantId)
                                        .eq(QStringLiteral("leido"), false)
                                        .neq(QStringLiteral("remitente_auth_id"), authId)
                                        .limit(1)
                                        .count();
        co_return int(r.count.value_or(0));
    } catch (const std::exception &e) {
        Log::error(lcChat(), QStringLiteral("Error al contar mensajes no leídos: %1").arg(ServiceText::forLog(e)));
    }
    // No value means the count failed, which a caller can tell apart from a true zero.
    co_return std::nullopt;
}

QCoro::Task<std::optional<int>> ChatSoporteService::noLeidosRepartidor(QString tenantId, QString authId) {
    try {
        // The keys are checked inside conversacionAbierta, and what it throws is caught here. It
        // also ties the conversation to the company, so the count below filters by conversation
        // alone.
        const std::optional<QString> conversacion = co_await conversacionAbierta(authId, tenantId);
        // Without an open conversation there is nothing to read: a real zero, not a failure.
        if (!conversacion)
            co_return 0;
        const PostgrestResponse r = co_await supabase()
                                        .from(kTablaMensajesChat)
                                        .select(QStringLiteral("id"))
                                        .eq(QStringLiteral("conversacion_id"), *conversacion)
                                        .eq(QStringLiteral("leido"), false)
                                        .neq(QStringLiteral("remitente_auth_id"), authId)
                                        .limit(1)
                                        .count();
        co_return int(r.count.value_or(0));
    } catch (const std::exception &e) {
        Log::warning(lcChat(), QStringLiteral("No se pudieron contar los mensajes: %1").arg(ServiceText::forLog(e)));
    }
    co_return std::nullopt;
}

// Errors are thrown, not turned into an empty result, so no value here means only that the query
// found no open conversation.
QCoro::Task<std::optional<QString>> ChatSoporteService::conversacionAbierta(QString repartidorAuthId,
                                                                            QString tenantId) {
    ChatSoporte::exigirClave(repartidorAuthId, ChatSoporte::kClaveUsuario);
    ChatSoporte::exigirClave(tenantId, ChatSoporte::kClaveEmpresa);
    const QJsonArray rows = co_await supabase()
                                .from(kTablaConversacionesChat)
                                .select(QStringLiteral("id"))
                                .eq(QStringLiteral("repartidor_auth_id"), repartidorAuthId)
                                .eq(QStringLiteral("estado"), ChatSoporte::kAbierta)
                                .eq(QStringLiteral("tenant_id"), tenantId)
                                .limit(1);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return ServiceText::ofColumn(rows.first().toObject(), "id");
}

// Looks for the company in two steps: the conversation's row, then the sender's row in usuarios.
// The second step runs only if the first throws, which includes an invalid key or a row that is
// not found. A row that is found ends the search whatever its column holds, so the result may be
// empty text.
QCoro::Task<std::optional<QString>> ChatSoporteService::empresaDeMensaje(QString conversacionId, QString authId) {
    try {
        ChatSoporte::exigirClave(conversacionId, ChatSoporte::kClaveConversacion);
        const QJsonObject row = co_await supabase()
                                    .from(kTablaConversacionesChat)
                                    .select(QStringLiteral("tenant_id"))
                                    .eq(QStringLiteral("id"), conversacionId)
                                    .single();
        co_return ServiceText::ofColumn(row, "tenant_id");
    } catch (const std::exception &e) {
        Log::warning(lcChat(), QStringLiteral("Sin empresa de la conversación: %1").arg(ServiceText::forLog(e)));
    }
    // The second lookup has its own try block after the first, because C++ does not allow co_await
    // inside a catch handler.
    try {
        ChatSoporte::exigirClave(authId, ChatSoporte::kClaveUsuario);
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(QStringLiteral("tenant_id"))
                                    .eq(QStringLiteral("auth_id"), authId)
                                    .single();
        co_return ServiceText::ofColumn(row, "tenant_id");
    } catch (const std::exception &e) {
        Log::warning(lcChat(), QStringLiteral("Sin empresa del remitente: %1").arg(ServiceText::forLog(e)));
    }
    co_return std::nullopt;
}

QCoro::Task<QList<MensajeChat>> ChatSoporteService::mensajes(QString conversacionId) {
    ChatSoporte::exigirClave(conversacionId, ChatSoporte::kClaveConversacion);
    // The reader is given a function that builds the query, so that it can make a new one for each
    // page. Ordering by id after created_at gives messages with the same time a fixed place;
    // without it a row could be repeated or skipped where two pages meet.
    const QJsonArray rows = co_await leerEnPaginas([conversacionId] {
        return supabase()
            .from(kTablaMensajesChat)
            .select(QStringLiteral("*"))
            .eq(QStringLiteral("conversacion_id"), conversacionId)
            .order(QStringLiteral("created_at"), true)
            .order(QStringLiteral("id"), true);
    });
    QList<MensajeChat> out;
    out.reserve(rows.size());
    for (const QJsonValue &r : rows)
        out << MensajeChat::fromJson(r.toObject());
    co_return out;
}

QCoro::Task<MensajeChat> ChatSoporteService::enviarTexto(QString conversacionId, QString authId, QString texto) {
    ChatSoporte::exigirClave(conversacionId, ChatSoporte::kClaveConversacion);
    ChatSoporte::exigirClave(authId, ChatSoporte::kClaveUsuario);
    const std::optional<QString> tenant = co_await empresaDeMensaje(conversacionId, authId);
    QJsonObject fila{{QStringLiteral("conversacion_id"), conversacionId},
                     {QStringLiteral("remitente_auth_id"), authId},
                     {QStringLiteral("mensaje"), texto},
                     {QStringLiteral("leido"), false}};
    // A text is sent even when the company is unknown; the column is then left out of the insert
    // instead of being written empty.
    if (tenant && !tenant->isEmpty())
        fila.insert(QStringLiteral("tenant_id"), *tenant);
    co_return co_await insertar(fila);
}

QCoro::Task<MensajeChat> ChatSoporteService::enviarFoto(QString conversacionId, QString authId, QString archivo,
                                                        QString texto) {
    ChatSoporte::exigirClave(conversacionId, ChatSoporte::kClaveConversacion);
    ChatSoporte::exigirClave(authId, ChatSoporte::kClaveUsuario);
    // Whatever the picker left in the file, only a picture that decodes is stored, and always as a JPEG.
    QImageReader reader(archivo);
    // Must be set before read(): it applies the rotation stored in the file to the pixels. The new
    // JPEG is made from the pixels alone, so without this a phone picture could appear on its
    // side.
    reader.setAutoTransform(true);
    const QImage imagen = reader.read();
    if (imagen.isNull())
        throw FalloPropio("la foto no se puede leer");
    QByteArray jpeg;
    {
        // The buffer writes straight into jpeg; the inner block closes it before the bytes are
        // uploaded.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // JPEG has no transparency, so the picture is first brought to an opaque format.
        if (!imagen.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", kCalidadJpeg))
            throw FalloPropio("la foto no se puede preparar");
    }
    const std::optional<QString> tenant = co_await empresaDeMensaje(conversacionId, authId);
    // Unlike a text, a photo needs the company, as its folder is part of the name. A missing one
    // becomes an empty key that nombreFoto has to check before anything is uploaded, and before
    // tenant is dereferenced for the row below.
    const QString nombre =
        ChatSoporte::nombreFoto(tenant.value_or(QString()), conversacionId, appClock().nowMsecsSinceEpoch(), authId);
    // The upload is awaited before the row is inserted; if it throws, no message is written that
    // points to a picture that was not stored.
    co_await supabase().storage().from(ChatSoporte::kBucketFotos).upload(nombre, jpeg, QStringLiteral("image/jpeg"));
    const QString url = supabase().storage().from(ChatSoporte::kBucketFotos).getPublicUrl(nombre);
    QJsonObject fila{{QStringLiteral("conversacion_id"), conversacionId},
                     {QStringLiteral("remitente_auth_id"), authId},
                     {QStringLiteral("mensaje"), ChatSoporte::textoDeFoto(texto)},
                     {QStringLiteral("foto_url"), url},
                     {QStringLiteral("leido"), false},
                     {QStringLiteral("tenant_id"), *tenant}};
    co_return co_await insertar(fila);
}

// Marks the given messages as read and returns the ids of those this call changed. Messages
// already read, sent by the user himself or belonging to another conversation are passed over
// without an error.
QCoro::Task<QStringList> ChatSoporteService::marcarLeidos(QString conversacionId, QString authId, QStringList ids,
                                                          std::optional<QString> soloDe) {
    ChatSoporte::exigirClave(conversacionId, ChatSoporte::kClaveConversacion);
    ChatSoporte::exigirClave(authId, ChatSoporte::kClaveUsuario);
    if (soloDe)
        ChatSoporte::exigirClave(*soloDe, ChatSoporte::kClaveUsuario);
    // All ids are checked before the first request, so one invalid id stops the call with nothing
    // marked.
    for (const QString &id : ids)
        ChatSoporte::exigirClave(id, "el mensaje no es válido");
    // The ids travel in the address: a few hundred per request keep it far below the request line's limit.
    constexpr int kPorPedido = 200;
    QStringList marcados;
    // With 450 ids the requests carry 200, 200 and 50; with none, no request is made and the
    // result is empty. If a request fails, the exception ends the call, but the batches before it
    // stay marked.
    for (qsizetype desde = 0; desde < ids.size(); desde += kPorPedido) {
        auto consulta = supabase()
                            .from(kTablaMensajesChat)
                            .update({{QStringLiteral("leido"), true}})
                            .eq(QStringLiteral("conversacion_id"), conversacionId)
                            .in(QStringLiteral("id"), ids.mid(desde, kPorPedido))
                            .neq(QStringLiteral("remitente_auth_id"), authId)
                            .eq(QStringLiteral("leido"), false);
        // This narrows the filter on the sender further and does not replace it: if soloDe is the
        // user himself, the two conditions exclude each other and nothing is marked.
        if (soloDe)
            consulta.eq(QStringLiteral("remitente_auth_id"), *soloDe);
        const QJsonArray rows = co_await consulta.select(QStringLiteral("id"));
        for (const QJsonValue &r : rows)
            marcados << ServiceText::ofColumn(r.toObject(), "id");
    }
    co_return marcados;
}
