#pragma once

#include "models/pago_repartidor.h"
#include "platform/fallo_propio.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// An order listed by a payment request, as the acceptance dialog shows it.
struct OrdenDeSolicitud {
    QString id;
    QString numero; // `numero_orden`, or the id without one
    QString emisor;
    QString receptor;
};

// What an acceptance did.
struct ResultadoAceptacion {
    SolicitudPago solicitud;  // as accepted
    int ordenesMarcadas = 0;  // orders really marked paid
    bool avisoCreado = false; // false: a notice of this acceptance existed already
};

// What a payroll run did: the records it wrote (one per currency; none when nothing was pending) and how many
// requests it folded.
struct ResultadoNomina {
    QList<NominaPago> nominas;
    int solicitudes = 0;
};

// The backend refused a decision: the request is no longer pending, is not the company's, the amount is not
// valid, or the caller may not decide. what() is the backend's own sentence, for the page to show.
class DecisionRechazada : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// The payroll run was refused because the accepted, unsent requests are no longer the ones confirmed (another
// administrator accepted or sent some meanwhile): nothing was written; ask again with what is pending now.
class NominaCambiada : public DecisionRechazada {
public:
    using DecisionRechazada::DecisionRechazada;
};

// The administrator's side of courier payments: the requests to decide, the decisions and the payroll run. Every
// decision is one backend function in one transaction (backend/README.md, "Courier payments"); the page only asks.
class PagosRepartidoresService {
public:
    // The company's pending requests, newest first; every row, in pages. Throws on a failed read.
    static QCoro::Task<QList<SolicitudPago>> pendientes(QString tenantId);
    // How many pending requests the company has: the backend's exact count (the rows themselves stop at the read
    // cap). Throws on a failed read.
    static QCoro::Task<int> contarPendientes(QString tenantId);
    // The company's accepted requests whose money was not sent, newest acceptance first. Throws on a failed read.
    static QCoro::Task<QList<SolicitudPago>> aceptadasSinEnviar(QString tenantId);
    // The company's newest payroll records (at most `limite`; all with 0), newest first. Throws on a failed read.
    static QCoro::Task<QList<NominaPago>> nominas(QString tenantId, int limite = 0);
    // The `foto_perfil` of each listed courier of the company that has one, by courier id, in one read however
    // many requests name them; couriers without one, not found or not read (a failed read, logged) are left out.
    static QCoro::Task<QHash<QString, QString>> fotosPerfil(QStringList repartidorIds, QString tenantId);
    // The listed orders of the company; empty when none is listed or the read fails (logged).
    static QCoro::Task<QList<OrdenDeSolicitud>> ordenes(QStringList ids, QString tenantId);

    // Accepts a pending request, with the edited amount and currency when given; `ahora` is the local time the
    // decision and the paid orders carry. Throws DecisionRechazada on a refusal, the client's errors otherwise.
    static QCoro::Task<ResultadoAceptacion> aceptar(QString solicitudId, std::optional<Money> monto,
                                                    std::optional<QString> moneda, QDateTime ahora);
    // Cancels a pending request. Throws as aceptar().
    static QCoro::Task<SolicitudPago> cancelar(QString solicitudId, QDateTime ahora);
    // Runs the payroll of the caller's company over exactly the accepted, unsent requests `confirmadas` (their
    // ids, as the confirmation showed them). Throws NominaCambiada when those are no longer what is pending, else
    // as aceptar().
    static QCoro::Task<ResultadoNomina> ejecutarNomina(QStringList confirmadas, QDateTime ahora);
};
