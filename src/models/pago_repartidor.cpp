/*
 * Reads courier payment requests and payroll records from JSON rows and formats their amounts,
 * distances and dates. Both fromJson functions go through the lenient readers of FormatoPago,
 * which replace a missing or unreadable value with a default or none instead of throwing, so a row
 * always yields a record. Each record also keeps its source row in `raw`.
 */
#include "models/pago_repartidor.h"

#include "models/fecha_iso.h"
#include "models/moneda_de.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace FormatoPago {

Money monto(const QJsonValue &value) {
    if (value.isDouble())
        return Money::fromDouble(value.toDouble());
    // Unreadable text gives the default amount, so callers cannot tell it from a missing column.
    if (value.isString())
        return Money::parse(value.toString()).value_or(Money());
    return {};
}

QString moneda(const QJsonValue &value) {
    const QString m = value.isString() ? value.toString() : QString();
    return m.isEmpty() ? QStringLiteral("CUP") : m;
}

std::optional<double> real(const QJsonValue &value) {
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double v = value.toString().toDouble(&ok);
        if (ok && std::isfinite(v))
            return v;
    }
    return std::nullopt;
}

int entero(const QJsonValue &value) {
    const std::optional<double> v = real(value);
    // Cuts toward zero: 12.9 gives 12 and -2.7 gives -2. No value gives 0.
    return v ? int(std::trunc(*v)) : 0;
}

// Empty text counts as none, so a value_or default also covers it: a request with an empty
// `estado` becomes "PENDIENTE".
std::optional<QString> texto(const QJsonValue &value) {
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

QString dinero(Money monto) {
    return QStringLiteral("$") + monto.toString();
}

QString dinero(Money monto, const QString &moneda) {
    return MonedaDe::texto(monto, moneda);
}

QString kilometros(double km) {
    return QString::number(km, 'f', 2) + QStringLiteral(" km");
}

QString fecha(const QString &iso) {
    const std::optional<QDateTime> d = FechaIso::parse(iso);
    // Text that is not a date is shown as it came rather than hidden.
    if (!d)
        return iso;
    // An instant (a text with a zone) is shown in the local time of the device; a local time as it was written.
    const QDateTime local = d->toLocalTime();
    // Day and month have no leading zero, hours and minutes do: 5 March 2024 at 09:07 gives
    // "5/3/2024 09:07".
    return QStringLiteral("%1/%2/%3 %4")
        .arg(local.date().day())
        .arg(local.date().month())
        .arg(local.date().year())
        .arg(local.time().toString(QStringLiteral("HH:mm")));
}

std::optional<Money> montoEditado(const QString &texto) {
    // At most two decimals, so nothing typed needs rounding to cents. "12", "12.", ".5" and "+3"
    // pass; "12.345", "1,50", "-3" and a lone "." do not.
    static const QRegularExpression forma(QStringLiteral("^\\+?(\\d+(\\.\\d{0,2})?|\\.\\d{1,2})$"));
    const QString limpio = texto.trimmed();
    if (!forma.match(limpio).hasMatch())
        return std::nullopt;
    const std::optional<Money> m = Money::parse(limpio);
    // "0" and "0.00" fit the pattern, so zero has to be turned down here.
    if (!m || *m <= Money())
        return std::nullopt;
    return m;
}

} // namespace FormatoPago

SolicitudPago SolicitudPago::fromJson(const QJsonObject &row) {
    SolicitudPago s;
    s.raw = row;
    const auto texto = [&row](const char *key) { return FormatoPago::texto(row.value(QLatin1String(key))); };
    s.id = texto("id").value_or(QString());
    s.tenantId = texto("tenant_id").value_or(QString());
    s.repartidorId = texto("repartidor_id").value_or(QString());
    s.repartidorNombre = texto("repartidor_nombre");
    s.monto = FormatoPago::monto(row.value(QLatin1String("monto")));
    s.moneda = FormatoPago::moneda(row.value(QLatin1String("moneda")));
    s.estado = texto("estado").value_or(QStringLiteral("PENDIENTE"));
    s.fechaSolicitud = texto("fecha_solicitud");
    s.fechaAceptacion = texto("fecha_aceptacion");
    s.aceptadoPorNombre = texto("aceptado_por_nombre");
    s.motivoCancelacion = texto("motivo_cancelacion");
    s.totalOrdenes = FormatoPago::entero(row.value(QLatin1String("total_ordenes_entregadas")));
    // A value that is not a list gives no turns, and ids that are not text are skipped.
    // totalOrdenes comes from its own column and is not checked against this list.
    for (const QJsonValue &id : row.value(QLatin1String("ordenes_incluidas")).toArray()) {
        if (id.isString())
            s.ordenesIncluidas << id.toString();
    }
    s.kilometros = FormatoPago::real(row.value(QLatin1String("kilometros_recorridos")));
    s.dineroEnviado = row.value(QLatin1String("dinero_enviado")).toBool();
    return s;
}

QString EntradaNomina::nombreCompleto() const {
    // Trimming removes the joining blank when either name is empty.
    return (nombre + QLatin1Char(' ') + apellido).trimmed();
}

NominaPago NominaPago::fromJson(const QJsonObject &row) {
    NominaPago n;
    n.raw = row;
    n.id = FormatoPago::texto(row.value(QLatin1String("id"))).value_or(QString());
    n.fechaEnvio = FormatoPago::texto(row.value(QLatin1String("fecha_envio")));
    n.totalPagado = FormatoPago::monto(row.value(QLatin1String("total_pagado")));
    n.moneda = FormatoPago::moneda(row.value(QLatin1String("moneda")));
    n.totalRepartidores = FormatoPago::entero(row.value(QLatin1String("total_repartidores")));
    n.totalOrdenes = FormatoPago::entero(row.value(QLatin1String("total_ordenes")));
    n.totalKilometros = FormatoPago::real(row.value(QLatin1String("total_kilometros")));
    n.enviadoPorNombre =
        FormatoPago::texto(row.value(QLatin1String("enviado_por_nombre"))).value_or(QStringLiteral("Admin"));
    // An element that is not a map still adds an entry, with empty names and default amounts, so
    // `detalle` has as many entries as the stored list.
    for (const QJsonValue &v : row.value(QLatin1String("detalle_repartidores")).toArray()) {
        const QJsonObject e = v.toObject();
        EntradaNomina entrada;
        entrada.nombre = e.value(QLatin1String("nombre")).toString();
        entrada.apellido = e.value(QLatin1String("apellido")).toString();
        entrada.totalOrdenes = FormatoPago::entero(e.value(QLatin1String("total_ordenes")));
        // Stays without a value when unreadable, so an unknown distance differs from 0 km.
        entrada.kilometros = FormatoPago::real(e.value(QLatin1String("kilometros")));
        entrada.montoPagado = FormatoPago::monto(e.value(QLatin1String("monto_pagado")));
        entrada.moneda = FormatoPago::moneda(e.value(QLatin1String("moneda")));
        n.detalle.append(entrada);
    }
    return n;
}
