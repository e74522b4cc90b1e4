#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What a staff write of an order rests on: the columns whose change since its user looked would make the write mean
// something else. One rule for every staff write; each expects those columns to still hold what its user saw (the
// row as the edit page read it, as a table row stood when it was ticked or its button pressed, as the automatic
// changes read it), besides the columns it writes, through EscrituraOrdenService. When one moved on, nothing is
// written and CambioAjeno tells what changed.
namespace DecisionOrden {

enum class Escritura {
    Edicion,      // the edit page's save: each column it changes, with what that column rests on
    Estado,       // the table's bulk state change
    Repartidor,   // the table's bulk courier or collector change
    Fecha,        // the table's bulk date change
    Eliminacion,  // a delete from the table, of its row or in bulk
    MarcaAtraso,  // the automatic late marking of every load
    SalidaDelDia, // the departure-day move to "EN TRANSITO"
};

// Every column any staff write rests on: what the orders table keeps of each row it reads.
const QStringList &columnasVistas();

// The columns `escritura` rests on when it writes `valores` (those columns included).
QStringList columnas(Escritura escritura, const QJsonObject &valores);

// What the write expects: for each of columnas(), the value `vista` (the row as its user saw it) holds; a column
// `vista` lacks is left out (nothing to compare).
QJsonObject esperado(Escritura escritura, const QJsonObject &vista, const QJsonObject &valores);

} // namespace DecisionOrden
