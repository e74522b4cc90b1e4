#pragma once

#include "models/montos_por_moneda.h"
#include "models/pago_repartidor.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorotask.h>

// A week of the courier's statistics: Monday 00:00 local time to the next Monday.
struct SemanaRepartidor {
    QDateTime inicio;
    QDateTime fin;
    static SemanaRepartidor de(const QDateTime &now);
};

// The week's figures the profile shows (and the stored row's other two).
struct EstadisticasSemana {
    int ordenesPendientes = 0;
    int ordenesEntregadas = 0;
    int cantidadRemesasEntregadas = 0;
    int totalOrdenesCobradas = 0;
    // The stored row's one-number totals: the sum where the week's amounts are of one currency, else 0 (the row
    // holds null); never shown.
    double totalDineroRemesas = 0;
    // The remittances per currency; none in a row stored before the row kept them.
    std::optional<MontosPorMoneda> remesasPorMoneda;
    double totalDineroCobrado = 0;
    // What was collected per currency; none in a row stored before the row kept it.
    std::optional<MontosPorMoneda> cobradoPorMoneda;
    double salarioGanado = 0;

    // The values the profile shows, as the statistics cache holds them.
    QJsonObject paraCache() const;
    static EstadisticasSemana desdeFila(const QJsonObject &row);
    // The remittances' money as the profile shows it, from the cache's form: per currency; a cache written
    // before it kept them shows its one figure without a currency it cannot know.
    static QString textoRemesas(const QJsonObject &estadisticas);
};

// An order a payment request may cover.
struct OrdenElegible {
    QString id;
    QString numero; // `numero_orden`, or the id without one
    QString emisor;
    QString receptor;
};

// The courier's earnings: weekly statistics, balance, payment requests. The reads and writes of the profile page.
class PagosRepartidorService {
public:
    static constexpr double kSalarioPorOrden = 5.0;

    // The week's stored row, or, when there is none (or it keeps no remittances per currency, as rows written
    // before them), the figures computed from the orders and stored once (a second insert for the same week does
    // nothing). Throws on a failed read.
    static QCoro::Task<EstadisticasSemana> estadisticasDeLaSemana(QString repartidorId, QString tenantId,
                                                                  QString nombre, QDateTime now, bool *leidaDeFila);
    // The balance: 0 "CUP" while a request is pending, else the newest accepted request whose money was not sent.
    // Throws on a failed read.
    static QCoro::Task<std::pair<double, QString>> saldo(QString repartidorId, QString tenantId);
    // The courier's requests made at or after `desde` (sent as an instant, so the backend compares moments, not
    // wall clocks), newest first; every row, in pages. Throws on a failed read.
    static QCoro::Task<QList<SolicitudPago>> historialDesde(QString repartidorId, QDateTime desde);
    // Every request of the courier, newest first. Throws on a failed read.
    static QCoro::Task<QList<QJsonObject>> historial(QString repartidorId, QString tenantId);
    // The delivered, unsettled orders of the courier that no open or accepted request of his covers, newest
    // delivery first. Throws on a failed read.
    static QCoro::Task<QList<OrdenElegible>> ordenesElegibles(QString repartidorId, QString tenantId, QString nombre);
    // Inserts a "PENDIENTE" request for these orders; answers the stored row. Throws on a refusal.
    static QCoro::Task<QJsonObject> solicitarPago(QString repartidorId, QString nombre, QString tenantId, double monto,
                                                  QString moneda, double kilometros, QStringList ordenes);

    // A typed amount or distance: a finite number above 0 ("inf", "nan", "1e999" and the like are none).
    static std::optional<double> numeroPositivo(const QString &texto);
};
