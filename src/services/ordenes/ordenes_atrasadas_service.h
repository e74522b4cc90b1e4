#pragma once

#include "models/orden.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The overdue marking that every load of the orders table runs: an order whose estimated delivery moment has
// passed becomes "ATRASADO", and its sender is told by e-mail and WhatsApp, once for each estimated moment.
class OrdenesAtrasadasService {
public:
    // Whether `orden` is due for the marking at `ahora`: in a state the marking may write over
    // (EstadoOrden::admiteMarcaDeAtraso), with an estimated moment strictly before `ahora`.
    static bool debeMarcarse(const Orden &orden, const QDateTime &ahora);

    // Marks the due orders of `ordenes`, one after the other, and answers the ids of those the backend wrote. Each
    // write expects what the marking judged and rests on (DecisionOrden::Escritura::MarcaAtraso) to still hold as
    // `leidas` has it for the order (the row as the load read it; an order missing there, as `ordenes` has its
    // state), so an order that a courier moved on, or whose date another user moved, meantime is left alone and
    // nobody is told. A refused or failed write ends the run (the rest wait for the next load); notices are
    // started, never awaited, and never fail the run.
    static QCoro::Task<QStringList> marcarAtrasadas(QList<Orden> ordenes, QHash<QString, QJsonObject> leidas,
                                                    QString tenantId, QDateTime ahora);

    // Claims the overdue notice of an order marked "ATRASADO": true only for the first claim of its present
    // estimated moment. The backend keeps one claim per order and estimated moment, whoever makes it (this page
    // on a later load, another page, another administrator), and takes none for an order that is no longer
    // "ATRASADO". False too when the claim cannot be made (the sender is then not told). Never throws.
    static QCoro::Task<bool> reclamarAviso(QString ordenId, QString tenantId);

    // The sender's overdue notice for an order now "ATRASADO": his `emisores` row found by name within the
    // company (none when the name is empty or "Sin emisor", or when no or several rows match), then the senders'
    // switch, then the e-mail and the WhatsApp message, each only for a non-empty address. Never throws.
    static QCoro::Task<void> avisarEmisor(Orden orden, QString tenantId);

private:
    // reclamarAviso, then avisarEmisor when the claim is this one's.
    static QCoro::Task<void> avisarUnaVez(Orden orden, QString tenantId);
};
