/*
 * Composes the report and payroll texts in memory, from the arguments alone, with no backend
 * access. The two report lists run the same way: a shared heading is written first, then each
 * index in the result is turned into a row through the report, using the same column layout as the
 * heading so that both line up. The payroll text has its own columns and is gathered as a list of
 * lines joined at the end.
 */
#include "services/pagos/textos_copia.h"

#include "models/fecha_iso.h"
#include "models/moneda_de.h"

#include <QStringList>

namespace TextosCopia {

namespace {

// A payroll line is 30 + 10 + 12 + 15 characters plus three separating blanks, exactly these 70. A
// report line is 15 + 15 + 20 + 12 plus three, 65, so there the rule runs five characters past the
// last column.
const QString kIgual = QString(70, u'=');
const QString kGuion = QString(70, u'-');

QString lineaReporte(const QString &orden, const QString &monto, const QString &emisor, const QString &fecha) {
    return columna(orden, 15) + u' ' + columna(monto, 15, true) + u' ' + columna(emisor, 20) + u' ' +
           columna(fecha, 12, true);
}

// `cantidad` arrives as a finished line, label included, because the two lists word it
// differently. The text ends with a line feed after the dashed rule, so the callers can append
// their rows directly.
QString cabeza(const QString &titulo, const QString &filtro, const MontosPorMoneda &total, const QString &cantidad,
               const QString &montoTitulo) {
    QString t;
    t += titulo + u'\n';
    t += QStringLiteral("Filtro: ") + filtro + u'\n';
    t += QStringLiteral("Total: ") + total.texto() + u'\n';
    t += cantidad + u'\n';
    t += u'\n';
    t += kIgual + u'\n';
    t += lineaReporte(QStringLiteral("Orden"), montoTitulo, QStringLiteral("Emisor"), QStringLiteral("Fecha")) + u'\n';
    t += kGuion + u'\n';
    return t;
}

} // namespace

// Neither call is asked to truncate, so a long value survives whole: "ABC" in 5 gives two blanks
// and "ABC" when right-aligned, while "ABCDEF" in 5 stays "ABCDEF".
QString columna(const QString &valor, int ancho, bool derecha) {
    return derecha ? valor.rightJustified(ancho, u' ') : valor.leftJustified(ancho, u' ');
}

QString transacciones(const ReporteTransacciones &reporte, const ResultadoReporte &resultado,
                      const QString &filtroFecha) {
    QString t =
        cabeza(QStringLiteral("HISTORIAL DE TRANSACCIONES"), filtroFecha, resultado.totalTransacciones,
               QStringLiteral("Cantidad de órdenes: %1").arg(resultado.transacciones.size()), QStringLiteral("Monto"));
    // The result holds row indexes, not rows, so `resultado` must have been computed from this
    // same `reporte`; the lines follow the order of the indexes.
    for (int i : resultado.transacciones) {
        const FilaReporte &f = reporte.fila(i);
        // The amount shown is the breakdown's total, worked out here for each order from the
        // report.
        const DesglosePrecio d = reporte.desglose(f);
        t += lineaReporte(f.numeroOrden.value_or(QStringLiteral("N/A")), d.total.texto(),
                          f.emisor.value_or(QStringLiteral("N/A")),
                          ReporteTransacciones::formatearFecha(f.fechaCreacionTexto)) +
             u'\n';
    }
    return t;
}

QString remesas(const ReporteTransacciones &reporte, const ResultadoReporte &resultado, const QString &filtroFecha) {
    QString t =
        cabeza(QStringLiteral("HISTORIAL DE REMESAS"), filtroFecha, resultado.totalRemesas,
               QStringLiteral("Cantidad de remesas: %1").arg(resultado.remesas.size()), QStringLiteral("Cantidad"));
    for (int i : resultado.remesas) {
        const FilaReporte &f = reporte.fila(i);
        // A row without a remittance amount is listed as zero money, in the currency its own
        // columns give for the remittance figure. The date is the delivery date, where the
        // transactions list uses the creation date.
        t += lineaReporte(f.numeroOrden.value_or(QStringLiteral("N/A")),
                          FormatoPago::dinero(f.cantidadRemesa.value_or(Money()),
                                              MonedaDe::cifra(MonedaDe::Cifra::Remesa, f.columnas())),
                          f.emisor.value_or(QStringLiteral("N/A")),
                          ReporteTransacciones::formatearFecha(f.fechaEntregaTexto)) +
             u'\n';
    }
    return t;
}

QString nomina(const NominaPago &n, const QDateTime &ahora) {
    const auto linea = [](const QString &repartidor, const QString &ordenes, const QString &km, const QString &monto) {
        return columna(repartidor, 30) + u' ' + columna(ordenes, 10, true) + u' ' + columna(km, 12, true) + u' ' +
               columna(monto, 15, true);
    };
    QStringList l;
    l << QStringLiteral("NÓMINA DE PAGO A REPARTIDORES");
    // The substitute is brought to local time and formatted as ISO text first, so that both cases
    // go through the same date formatter.
    l << QStringLiteral("Fecha: ") + FormatoPago::fecha(n.fechaEnvio.value_or(FechaIso::format(ahora.toLocalTime())));
    l << QStringLiteral("Nómina #: ") + n.id.left(8);
    l << QStringLiteral("Total Repartidores: %1").arg(n.totalRepartidores);
    l << QStringLiteral("Total Órdenes: %1").arg(n.totalOrdenes);
    // An unknown total drops its line altogether, while an unknown distance in a courier's row
    // below prints "N/A" to keep the columns in place.
    if (n.totalKilometros)
        l << QStringLiteral("Total Kilómetros: ") + FormatoPago::kilometros(*n.totalKilometros);
    l << QStringLiteral("Enviado por: ") + n.enviadoPorNombre;
    l << QString();
    l << QStringLiteral("DETALLE DE REPARTIDORES:");
    l << linea(QStringLiteral("Repartidor"), QStringLiteral("Órdenes"), QStringLiteral("Kilómetros"),
               QStringLiteral("Monto"));
    l << kGuion;
    for (const EntradaNomina &e : n.detalle) {
        l << linea(e.nombreCompleto(), QString::number(e.totalOrdenes),
                   e.kilometros ? QString::number(*e.kilometros, 'f', 2) : QStringLiteral("N/A"),
                   FormatoPago::dinero(e.montoPagado, e.moneda));
    }
    l << QString();
    l << kIgual;
    l << QStringLiteral("TOTAL PAGADO: ") + FormatoPago::dinero(n.totalPagado, n.moneda);
    return l.join(u'\n');
}

} // namespace TextosCopia
