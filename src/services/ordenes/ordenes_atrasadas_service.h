#pragma once

#include "models/orden.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The overdue marking that every load of the orders table runs: an order whose estimated delivery moment has
// passed becomes "ATRASADO", and its sender is told by e-mail and WhatsApp.
class OrdenesAtrasadasService {
public:
    // Whether `orden` is due for the marking at `ahora`: not delivered, cancelled or already "ATRASADO", with an
    // estimated moment strictly before `ahora`.
    static bool debeMarcarse(const Orden &orden, const QDateTime &ahora);

    // Marks the due orders of `ordenes`, one after the other, and answers the ids of those the backend handed
    // back changed. Each update names the state the order was read in, so an order that another page or user
    // changed meantime is left alone and its sender is not told twice. A refused or failed update ends the run
    // (the rest wait for the next load); notices are started, never awaited, and never fail the run.
    static QCoro::Task<QStringList> marcarAtrasadas(QList<Orden> ordenes, QString tenantId, QDateTime ahora);

    // The sender's overdue notice for an order now "ATRASADO": his `emisores` row found by name within the
    // company (none when the name is empty or "Sin emisor", or when no or several rows match), then the senders'
    // switch, then the e-mail and the WhatsApp message, each only for a non-empty address. Never throws.
    static QCoro::Task<void> avisarEmisor(Orden orden, QString tenantId);
};
