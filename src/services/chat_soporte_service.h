#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorotask.h>

// One row of `mensajes_soporte`.
struct MensajeChat {
    QString id;
    QString conversacionId;
    QString remitenteAuthId;
    QString mensaje;
    QString fotoUrl; // empty on text messages
    bool leido = false;
    QString tenantId; // empty when the row has none
    QString createdAtTexto;
    std::optional<QDateTime> createdAt;

    static MensajeChat fromJson(const QJsonObject &row);
};

// The courier chat's rules, one definition for its pages, the shell's unread badge and the courier board's
// counter. People are named by their authentication id. A conversation is one courier's with his company's staff;
// a message belongs to the whole conversation.
namespace ChatSoporte {
inline const QString kAbierta = QStringLiteral("ABIERTA");
inline const QString kCerrada = QStringLiteral("CERRADA");
// The text of a photo sent without one.
inline const QString kTextoFoto = QStringLiteral("📷 Foto");
inline const QString kBucketFotos = QStringLiteral("fotos-perfil");

// The read test: true, a text "true" in any letter case, or the number 1 count as read; anything else unread.
bool leido(const QJsonValue &value);
// What a photo message stores as its text: the typed text trimmed, or kTextoFoto when nothing is left.
QString textoDeFoto(const QString &typed);
// The stored name of a chat photo: "<company>/chat/<conversation>/chat_<ms since 1970>_<author>.jpg" (the backend
// lets the conversation's people read it and its author write it). Throws ClaveInvalida when a key is not of the
// backend's shape.
QString nombreFoto(const QString &tenantId, const QString &conversacionId, qint64 epochMs, const QString &authId);
// Throws ClaveInvalida with `que` when `clave` is not a key of the backend's shape (a UUID): an empty or odd key
// never reaches a filter, where the backend answers a type error in English ("invalid input syntax for type uuid").
void exigirClave(const QString &clave, const char *que);
inline constexpr const char *kSinCuenta = "este repartidor aún no tiene una cuenta en la aplicación";
inline constexpr const char *kClaveEmpresa = "la clave de la empresa no es válida";
inline constexpr const char *kClaveConversacion = "la conversación no es válida";
inline constexpr const char *kClaveUsuario = "el identificador del usuario no es válido";
} // namespace ChatSoporte

class ChatSoporteService {
public:
    // The staff's total: the company's unread messages that others wrote, closed conversations included. None
    // when it cannot be read (logged).
    static QCoro::Task<std::optional<int>> noLeidosPersonal(QString tenantId, QString authId);
    // The courier's total: the unread messages others wrote in his open conversation. None when it cannot be read.
    static QCoro::Task<std::optional<int>> noLeidosRepartidor(QString tenantId, QString authId);

    // The courier's open conversation in the company (the first the backend answers); none when he has none.
    // Throws the backend's failure. Every call below that names a conversation, a person or a company throws
    // ClaveInvalida for a key that is not one (or, where it never throws, answers none) before any request.
    static QCoro::Task<std::optional<QString>> conversacionAbierta(QString repartidorAuthId, QString tenantId);

    // The company a new message carries: its conversation's (also when that is empty); only when that cannot be
    // read, the author's own; none when neither can. Never throws.
    static QCoro::Task<std::optional<QString>> empresaDeMensaje(QString conversacionId, QString authId);

    // Every message of the conversation, oldest first (read in pages). Throws the backend's failure.
    static QCoro::Task<QList<MensajeChat>> mensajes(QString conversacionId);

    // Writes a text message and answers the stored row. Throws the backend's failure (nothing was stored).
    static QCoro::Task<MensajeChat> enviarTexto(QString conversacionId, QString authId, QString texto);
    // Decodes the picture file, encodes it again as JPEG, stores it in the company's folder of the photo bucket and
    // writes the photo message (ChatSoporte::textoDeFoto of `texto`). Throws std::runtime_error for a file that is
    // not a picture, ClaveInvalida without a company, or the backend's failure.
    static QCoro::Task<MensajeChat> enviarFoto(QString conversacionId, QString authId, QString archivo, QString texto);

    // Marks read the messages `ids` of the conversation that others wrote (with `soloDe`, only that author's) and
    // that are still unread: only messages a page has shown, so one stored meanwhile is never marked unseen.
    // Answers the ids marked. Throws the backend's failure.
    static QCoro::Task<QStringList> marcarLeidos(QString conversacionId, QString authId, QStringList ids,
                                                 std::optional<QString> soloDe = std::nullopt);
};
