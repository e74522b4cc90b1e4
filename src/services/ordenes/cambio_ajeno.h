#pragma once

#include <QJsonObject>
#include <QString>

// What happened to an order while a page held it, in the system's words: one rule, from the row the page read
// and the row as it now stands (columns missing from either are not compared). The state speaks first (who moves
// an order to a state is known by the state: the courier delivers, the collector collects, the table marks it
// late), then the courier it names, then the courier's proof and collection, then any other column, which only
// staff change ("otro usuario cambió el precio y las notas").
namespace CambioAjeno {

// A clause without final stop, from a lower-case letter, to go inside a sentence: "el repartidor marcó la orden
// como entregada". Empty when no column it tells of changed; "la orden se eliminó" when `ahora` is empty.
QString que(const QJsonObject &leida, const QJsonObject &ahora);

// The sentence of an edit page of order `numero` whose save stopped: "El repartidor marcó la orden #1012 como
// entregada mientras la editabas; se muestra como está ahora."
QString alEditar(const QString &numero, const QJsonObject &leida, const QJsonObject &ahora);

// The sentence of a delete of order `numero` that stopped: "No se eliminó la orden #1012: el repartidor marcó la
// orden como entregada; se muestra como está ahora."
QString alEliminar(const QString &numero, const QJsonObject &leida, const QJsonObject &ahora);

} // namespace CambioAjeno
