#pragma once

#include "models/money.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The courier pay records: payment requests (`solicitudes_pago_repartidores`) and payroll records
// (`nominas_pago`), read with the stand-ins their readers share, and the way their pages write money and dates.

namespace FormatoPago {
// An amount as stored (number or numeric text); null, missing or unreadable is 0.
Money monto(const QJsonValue &value);
// A currency as stored; null, missing or empty is "CUP".
QString moneda(const QJsonValue &value);
// A stored real (kilometres), or none when null or missing.
std::optional<double> real(const QJsonValue &value);
// A stored count cut to its whole part; null or missing is 0.
int entero(const QJsonValue &value);
// A text column, or none when null, missing or empty.
std::optional<QString> texto(const QJsonValue &value);

// "$" and the amount with two decimals ("$150.00"); with a currency, a blank and the currency after it.
QString dinero(Money monto);
QString dinero(Money monto, const QString &moneda);
// Two decimals and " km".
QString kilometros(double km);
// The payment date: day/month/year hour:minute, day, month and year without leading zeros, hour and minute of
// two digits. A time written without a zone (the client's local time) is shown as it reads; an instant (a text
// with "Z" or an offset, as the backend fills them) in the device's local time. A text that is no date and time
// is shown as stored.
QString fecha(const QString &iso);
// An amount typed by an administrator: a number with a point as decimal separator, blanks around it allowed, at
// most two decimals, above 0. None otherwise ("150,50", "0", "-3", "1.005", "abc").
std::optional<Money> montoEditado(const QString &texto);
} // namespace FormatoPago

// A payment request, as the payments pages and the courier's history read it.
struct SolicitudPago {
    QString id;
    QString tenantId;
    QString repartidorId;
    std::optional<QString> repartidorNombre;
    Money monto;
    QString moneda;
    QString estado; // "PENDIENTE" when absent
    std::optional<QString> fechaSolicitud;
    std::optional<QString> fechaAceptacion;
    std::optional<QString> aceptadoPorNombre;
    std::optional<QString> motivoCancelacion;
    int totalOrdenes = 0;         // `total_ordenes_entregadas`
    QStringList ordenesIncluidas; // the listed order ids (texts only)
    std::optional<double> kilometros;
    bool dineroEnviado = false;
    QJsonObject raw;

    static SolicitudPago fromJson(const QJsonObject &row);
    // "Sin nombre" for a request without a courier name.
    QString nombreParaMostrar() const { return repartidorNombre.value_or(QStringLiteral("Sin nombre")); }
};

// One courier of a payroll record.
struct EntradaNomina {
    QString nombre;
    QString apellido;
    int totalOrdenes = 0;
    std::optional<double> kilometros;
    Money montoPagado;
    QString moneda;

    // `nombre`, a blank and `apellido`, trimmed.
    QString nombreCompleto() const;
};

// A payroll record as written by one payroll run.
struct NominaPago {
    QString id;
    std::optional<QString> fechaEnvio;
    Money totalPagado;
    QString moneda;
    int totalRepartidores = 0;
    int totalOrdenes = 0;
    std::optional<double> totalKilometros;
    QString enviadoPorNombre; // "Admin" when absent
    QList<EntradaNomina> detalle;
    QJsonObject raw;

    static NominaPago fromJson(const QJsonObject &row);
    // "Nómina #" + the first 8 characters of the key.
    QString titulo() const { return QStringLiteral("Nómina #") + id.left(8); }
};
