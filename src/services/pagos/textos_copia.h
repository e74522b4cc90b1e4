#pragma once

#include "models/pago_repartidor.h"
#include "services/pagos/reporte_transacciones.h"

#include <QDateTime>
#include <QString>

// The fixed-width texts the report and payroll pages put on the clipboard, ready to paste into a message. Widths
// count characters, not bytes; a value longer than its column is written whole and pushes the rest of its line
// right (nothing is cut).
namespace TextosCopia {

// `valor` padded with blanks to `ancho`: on the right (left-aligned) or on the left (right-aligned).
QString columna(const QString &valor, int ancho, bool derecha = false);

// The transactions list of `resultado`, under the date filter's key; every line ends with a line feed.
QString transacciones(const ReporteTransacciones &reporte, const ResultadoReporte &resultado,
                      const QString &filtroFecha);
// The remittances list, likewise.
QString remesas(const ReporteTransacciones &reporte, const ResultadoReporte &resultado, const QString &filtroFecha);
// A payroll record; `ahora` stands for a record without a send date. No line feed after the last line.
QString nomina(const NominaPago &nomina, const QDateTime &ahora);

} // namespace TextosCopia
