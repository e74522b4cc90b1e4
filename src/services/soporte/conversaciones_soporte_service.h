#pragma once

#include "platform/fallo_propio.h"
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// A write that the backend answered without the row: refused by the rules, or the row is gone.
class SinFilaError : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// A person of the chat as his `usuarios` row names him.
struct PersonaChat {
    QString id; // `usuarios.id`
    QString authId;
    std::optional<QString> nombre;
    QString email;
    QString foto;
    QString rol; // upper-cased

    static PersonaChat fromJson(const QJsonObject &row);
};

// An entry of the staff's conversation list: the conversation, its courier and what the list shows of its
// messages.
struct ConversacionChat {
    QString id;
    QString repartidorAuthId;
    QString estado;
    std::optional<QDateTime> ultimoMensajeFecha;
    std::optional<PersonaChat> repartidor; // none when the courier has no `usuarios` row
    std::optional<QString> ultimoMensaje;  // none without messages
    QSet<QString> noLeidos;                // unread messages that others wrote, by id

    // The conversation's columns of a row (what the list keeps of it is left as it is).
    void aplicarFila(const QJsonObject &row);
};

// An entry of the courier's chat list: one staff member who wrote in his conversation.
struct RemitenteChat {
    PersonaChat persona;
    QString ultimoMensaje;
    std::optional<QDateTime> ultimoMensajeFecha;
    QSet<QString> noLeidos;
};

// The lists of the courier chat and their writes. Each list loads in a fixed number of reads, whatever the number
// of conversations or messages.
class ConversacionesSoporteService {
public:
    // The company's conversations with their couriers' rows, newest message and the signed-in user's unread
    // messages, in no particular order. Throws the backend's failure.
    static QCoro::Task<QList<ConversacionChat>> conversaciones(QString tenantId);
    // The order of the staff's list: conversations with unread messages first, then by the time of the last
    // message, newest first (none counts as 1 January 1970); equal ones by id.
    static void ordenar(QList<ConversacionChat> &lista);

    // The company's couriers and collectors (`rol` "REPARTIDOR"), by name from A to Z. Throws.
    static QCoro::Task<QList<PersonaChat>> repartidores(QString tenantId);
    // The courier's open conversation, created when he has none; answers its id. Throws.
    static QCoro::Task<QString> crearOAbrir(QString tenantId, QString repartidorAuthId);
    // Sets the state of a conversation; throws SinFilaError when the backend changed none.
    static QCoro::Task<void> cambiarEstado(QString conversacionId, QString estado);
    // Deletes a conversation with its messages in one request; throws SinFilaError when none was deleted.
    static QCoro::Task<void> eliminar(QString conversacionId);

    // The staff members who wrote in the conversation, other than the caller, with their newest message and their
    // unread messages; authors without a `usuarios` row are left out. Newest first. Throws.
    static QCoro::Task<QList<RemitenteChat>> remitentes(QString conversacionId);
    // The `usuarios` row of `authId`, or none when he has none. Throws.
    static QCoro::Task<std::optional<PersonaChat>> persona(QString authId);
};
