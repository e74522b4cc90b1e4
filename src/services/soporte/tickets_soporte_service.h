#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorotask.h>

// The support tickets a company opens with the platform's support desk, and their rules, one definition for the
// company's page and the desk. Rows stay as the backend sends them (maps of column names to values).
namespace TicketsSoporte {
inline const QString kPendiente = QStringLiteral("pendiente");
inline const QString kAbierto = QStringLiteral("abierto");
inline const QString kEnProgreso = QStringLiteral("en_progreso");
inline const QString kCerrado = QStringLiteral("cerrado");
// Who wrote a message: the company or the desk.
inline const QString kEmpresa = QStringLiteral("empresa");
inline const QString kSoporte = QStringLiteral("soporte");

// The desk's notice to a company whose ticket it rejects (posted by the backend with the rejection).
inline const QString kAvisoRechazo = QStringLiteral(
    "Su solicitud ha sido aplazada o cancelada debido al alto volumen de solicitudes. Por favor, intente nuevamente "
    "dentro de 24 horas mínimo. Gracias por su comprensión.");

// The kinds of problem, in the order offered; the first is the default.
const QStringList &tiposProblema();
// The priorities as (stored value, label), from the lowest; "media" is the default.
const QList<std::pair<QString, QString>> &prioridades();
// The four states as (stored value, label), in the order the desk's list offers them.
const QList<std::pair<QString, QString>> &estados();

enum class Filtro {
    Todos,      // every ticket
    Pendientes, // waiting for acceptance
    Abiertos,   // accepted: open or in progress
    Cerrados,
};
bool pasaFiltro(Filtro filtro, const QString &estado);
// The tickets that pass `filtro`, in their order.
QList<QJsonObject> filtrados(const QList<QJsonObject> &tickets, Filtro filtro);
QString nombreFiltro(Filtro filtro);

// Whether messages may be written to a ticket in `estado`: neither waiting for acceptance nor closed (a state
// outside the four does not stop them).
bool admiteMensajes(const QString &estado);

// The desk's read rule: a company message that somebody other than `operadorId` wrote and that is not marked
// read (a missing mark counts as unread).
bool noLeido(const QJsonObject &mensaje, const QString &operadorId);

// "1 ticket esperando tu revisión", "2 tickets esperando tu revisión".
QString lineaPendientes(int n);
// "1 mensaje nuevo sin leer", "2 mensajes nuevos sin leer".
QString lineaSinLeer(int n);

QString texto(const QJsonObject &row, const char *key);
} // namespace TicketsSoporte

// The reads and writes of the tickets. Every call throws the backend's failure; a write answers the stored row.
class TicketsSoporteService {
public:
    // The company's tickets, newest first.
    static QCoro::Task<QList<QJsonObject>> ticketsEmpresa(QString tenantId);
    // Every company's tickets with their company (`tenants`: nombre, slug) and author (`usuarios`: nombre, email),
    // newest first: the desk's read.
    static QCoro::Task<QList<QJsonObject>> ticketsTodos();
    // The same through the backend's procedure (the desk's fallback), in the order it answers.
    static QCoro::Task<QList<QJsonObject>> ticketsProcedimiento();
    // The ticket's messages, oldest first.
    static QCoro::Task<QList<QJsonObject>> mensajes(QString ticketId);

    // A new ticket, waiting for acceptance, under the caller's id. `descripcion` empty or blank is stored as null.
    static QCoro::Task<QJsonObject> crear(QString tenantId, QString autorId, QString titulo, QString descripcion,
                                          QString tipoProblema, QString prioridad);
    // A message under `autorId` as `tipo` (kEmpresa or kSoporte); `texto` already trimmed.
    static QCoro::Task<QJsonObject> enviar(QString ticketId, QString autorId, QString tipo, QString texto);
    // The desk's state changes: `estado`, and with `asignadoA` also `assigned_to`. Throws SinFilaError when no row
    // was changed.
    static QCoro::Task<QJsonObject> cambiarEstado(QString ticketId, QString estado,
                                                  std::optional<QString> asignadoA = std::nullopt);
    // The desk's rejection of a waiting ticket: closed, assigned to the caller and the notice posted, in one call.
    static QCoro::Task<QJsonObject> rechazar(QString ticketId);
    // Marks read, of the ticket's messages `ids` (those the desk shows), the unread company messages that others
    // than `operadorId` wrote; answers the ids marked.
    static QCoro::Task<QStringList> marcarLeidos(QString ticketId, QString operadorId, QStringList ids);
};
