#pragma once

#include "models/orden.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// What a read of a company's whole order list gave.
struct CargaOrdenes {
    QList<Orden> ordenes; // urgent first, then newest first (both with missing values last)
    // Per order id, the columns the table's writes rest on (columnasLeidas(), DecisionOrden) exactly as read:
    // what such a write expects the row to still hold.
    QHash<QString, QJsonObject> leidas;
    std::optional<QString> error; // the read failed, or a row could not be read: `ordenes` is then empty
    int paginas = 0;              // requests sent
};

// The orders table's read of every order of a company. The hosted backend answers at most 1,000 rows per
// request, so the list is read in pages by key (services/lectura_paginada): each page the orders after the last
// one read in the table's order (urgency, creation, id), so an order written or deleted by another user while
// the list loads never makes another one come twice or not at all.
class OrdenesEmpresaService {
public:
    static constexpr int TamanoPagina = 1000;
    static const QStringList &columnasLeidas();

    // Never throws: a failure comes back in `error` (the backend's text, or the unreadable row's).
    static QCoro::Task<CargaOrdenes> cargarOrdenes(QString tenantId);
};
