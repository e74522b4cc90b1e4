#include "services/pagos/reporte_transacciones.h"

#include "models/fecha_iso.h"
#include "models/pago_repartidor.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

const QDate kEpoca(1970, 1, 1);

std::optional<QString> texto(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return std::nullopt;
}

double numero(const QJsonValue &v) {
    return FormatoPago::real(v).value_or(0.0);
}

// The moment of a stored date-time on the device's clock: a text without zone as written, an instant in local time.
std::optional<QDateTime> momento(const QString &texto) {
    if (texto.isEmpty())
        return std::nullopt;
    std::optional<QDateTime> d = FechaIso::parse(texto);
    if (d && d->timeSpec() != Qt::LocalTime)
        d = d->toLocalTime();
    return d;
}

// Orders local wall-clock moments without a time-zone lookup per row.
qint64 clave(const std::optional<QDateTime> &d) {
    const QDateTime m = d.value_or(QDateTime(kEpoca, QTime(0, 0)));
    return m.date().toJulianDay() * 86400000LL + m.time().msecsSinceStartOfDay();
}

Money extrasDe(const QJsonValue &items) {
    Money total;
    if (!items.isArray())
        return total;
    for (const QJsonValue &v : items.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject item = v.toObject();
        const QString tipo = item.value(QLatin1String("tipo")).toString();
        if (tipo == QLatin1String("LB"))
            total += Money::product(numero(item.value(QLatin1String("precio_por_libra"))),
                                    numero(item.value(QLatin1String("peso"))));
        else if (tipo == QLatin1String("PRECIO_FIJO"))
            total += FormatoPago::monto(item.value(QLatin1String("precio_fijo")));
    }
    return total;
}

} // namespace

FilaReporte FilaReporte::fromJson(const QJsonObject &row) {
    FilaReporte f;
    f.id = texto(row, "id").value_or(QString());
    f.numeroOrden = texto(row, "numero_orden");
    f.estado = texto(row, "estado");
    f.emisor = texto(row, "emisor_nombre");
    f.destinatario = texto(row, "destinatario_nombre");
    f.provincia = texto(row, "provincia_destino");
    f.moneda = FormatoPago::moneda(row.value(QLatin1String("moneda")));
    f.monedaPrecio = texto(row, "moneda_precio_total_envio").value_or(QString());
    if (f.monedaPrecio.isEmpty())
        f.monedaPrecio = f.moneda;
    f.precioGuardado = FormatoPago::monto(row.value(QLatin1String("precio_total_envio")));
    f.peso = numero(row.value(QLatin1String("peso")));
    f.bultos = FormatoPago::entero(row.value(QLatin1String("cantidad_bultos")));
    f.extras = extrasDe(row.value(QLatin1String("items_adicionales")));
    f.tieneRemesa = row.value(QLatin1String("tiene_remesa")).toBool();
    const QJsonValue remesa = row.value(QLatin1String("cantidad_remesa"));
    if (!remesa.isNull() && !remesa.isUndefined())
        f.cantidadRemesa = FormatoPago::monto(remesa);
    f.fechaCreacionTexto = texto(row, "fecha_creacion").value_or(QString());
    f.fechaEntregaTexto = texto(row, "fecha_entrega").value_or(QString());
    f.fechaCreacion = momento(f.fechaCreacionTexto);
    f.fechaEntrega = momento(f.fechaEntregaTexto);

    if (f.fechaCreacion)
        f.diaCreacion = f.fechaCreacion->date();
    f.claveCreacion = clave(f.fechaCreacion);
    // A remittance leaves with the shipment: it is placed by its order's creation until the order is on its way
    // and delivered, and listed by its delivery when there is one.
    const bool porCreacion = f.estado == QLatin1String("POR ENVIAR") || !f.fechaEntrega;
    const std::optional<QDateTime> &fechaRemesa = porCreacion ? f.fechaCreacion : f.fechaEntrega;
    if (fechaRemesa)
        f.diaRemesa = fechaRemesa->date();
    f.claveRemesa = clave(f.fechaEntrega ? f.fechaEntrega : f.fechaCreacion);
    return f;
}

PreciosReporte PreciosReporte::desde(const QJsonObject &configuracion) {
    PreciosReporte p;
    if (const auto v = FormatoPago::real(configuracion.value(QLatin1String("costo_envio"))))
        p.costoEnvio = *v;
    if (const auto v = FormatoPago::real(configuracion.value(QLatin1String("precio_por_libra"))))
        p.precioPorLibra = *v;
    return p;
}

QString ReporteTransacciones::columnas() {
    return QStringLiteral("id, numero_orden, monto_cobrar, moneda, precio_total_envio, moneda_precio_total_envio, "
                          "fecha_entrega, fecha_creacion, estado, emisor_nombre, destinatario_nombre, "
                          "provincia_destino, cantidad_bultos, peso, tiene_remesa, cantidad_remesa, "
                          "items_adicionales");
}

std::optional<VentanaFechas> ReporteTransacciones::ventana(const FiltrosReporte &filtros, const QDate &hoy) {
    if (filtros.fecha == FiltroFecha::Hoy)
        return VentanaFechas{hoy, hoy};
    if (filtros.fecha == FiltroFecha::Semanal)
        return VentanaFechas{hoy.addDays(-6), hoy};
    if (filtros.fecha == FiltroFecha::Mensual)
        return VentanaFechas{QDate(hoy.year(), hoy.month(), 1), hoy};
    if (filtros.fecha == FiltroFecha::Rango) {
        if (filtros.desde && filtros.hasta)
            return VentanaFechas{*filtros.desde, *filtros.hasta};
        return VentanaFechas{hoy.addDays(-30), hoy};
    }
    return std::nullopt;
}

DesglosePrecio ReporteTransacciones::desglose(const FilaReporte &fila, const PreciosReporte &precios) {
    DesglosePrecio d;
    d.precioLibrasItems = Money::product(precios.precioPorLibra, fila.peso) + fila.extras;
    d.precioEnvio = Money::fromDouble(precios.costoEnvio);
    d.remesa = fila.tieneRemesa ? fila.cantidadRemesa.value_or(Money()) : Money();
    // The remittance is the recipient's money travelling with the parcel, not part of what was charged.
    d.total = fila.precioGuardado.isZero() ? d.precioLibrasItems + d.precioEnvio : fila.precioGuardado;
    return d;
}

ResultadoReporte ReporteTransacciones::calcular(const FiltrosReporte &filtros, const QDate &hoy) const {
    ResultadoReporte r;
    const std::optional<VentanaFechas> v = ventana(filtros, hoy);
    const int n = int(m_filas.size());
    r.transacciones.reserve(n);
    for (int i = 0; i < n; ++i) {
        const FilaReporte &f = m_filas.at(i);
        if (!v || (f.diaCreacion && v->contiene(*f.diaCreacion)))
            r.transacciones.append(i);
        if (!f.esRemesa())
            continue;
        if (v && !(f.diaRemesa && v->contiene(*f.diaRemesa)))
            continue;
        if (filtros.estado != FiltroEstado::Todas && f.estadoTexto() != filtros.estado)
            continue;
        r.remesas.append(i);
    }
    std::stable_sort(r.transacciones.begin(), r.transacciones.end(),
                     [this](int a, int b) { return m_filas.at(a).claveCreacion > m_filas.at(b).claveCreacion; });
    std::stable_sort(r.remesas.begin(), r.remesas.end(),
                     [this](int a, int b) { return m_filas.at(a).claveRemesa > m_filas.at(b).claveRemesa; });

    for (int i : std::as_const(r.transacciones)) {
        const FilaReporte &f = m_filas.at(i);
        const DesglosePrecio d = desglose(f);
        r.totalTransacciones.sumar(f.monedaPrecio, d.total);
        r.libras += f.peso;
        r.bultos += f.bultos;
        if (!d.remesa.isZero())
            r.remesasDeTransacciones.sumar(f.moneda, d.remesa);
    }
    r.maletas = r.libras > 0 ? int(std::ceil(r.libras / 70.0)) : 0;
    for (int i : std::as_const(r.remesas)) {
        const FilaReporte &f = m_filas.at(i);
        const Money monto = *f.cantidadRemesa;
        r.totalRemesas.sumar(f.moneda, monto);
        if (f.estadoTexto() == QLatin1String("ENTREGADO"))
            r.remesasEntregadas.sumar(f.moneda, monto);
        else
            r.remesasPendientes.sumar(f.moneda, monto);
        if (f.estadoTexto() == QLatin1String("POR ENVIAR")) {
            r.sobre.sumar(f.moneda, monto);
            ++r.ordenesSobre;
        }
    }
    return r;
}

QString ReporteTransacciones::formatearFecha(const QString &texto) {
    if (texto.isEmpty())
        return QStringLiteral("N/A");
    const std::optional<QDateTime> d = momento(texto);
    if (!d)
        return texto;
    return d->date().toString(QStringLiteral("dd/MM/yyyy"));
}

QString ReporteTransacciones::descripcion(const FiltrosReporte &filtros) {
    if (filtros.fecha == FiltroFecha::Hoy)
        return QStringLiteral("Hoy");
    if (filtros.fecha == FiltroFecha::Semanal)
        return QStringLiteral("Última semana");
    if (filtros.fecha == FiltroFecha::Mensual)
        return QStringLiteral("Este mes");
    if (filtros.fecha == FiltroFecha::Rango) {
        if (filtros.desde && filtros.hasta)
            return filtros.desde->toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") +
                   filtros.hasta->toString(QStringLiteral("dd/MM/yyyy"));
        return QStringLiteral("Rango de fechas");
    }
    return QStringLiteral("Todo");
}
