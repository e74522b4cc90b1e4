#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// How a staff write (or delete) of an order ended.
struct EscrituraOrden {
    enum class Resultado {
        Escrita, // the new values are stored (a delete: the order is gone)
        Movida,  // a column the write expected moved on since it was read: nothing was written
        SinFila, // no such order the user may change (deleted, another company, row rules)
    };
    Resultado resultado = Resultado::SinFila;
    QJsonObject fila;    // the row as written or deleted (Escrita) or as it now stands (Movida)
    QStringList movidas; // Movida: the expected columns the row no longer holds
    bool escrita() const { return resultado == Resultado::Escrita; }
};

// Every staff write of an existing order goes through here: a write names the columns its user changed and what
// the user saw of the columns it rests on (DecisionOrden), and the backend writes them in one step only while the row
// still holds those values (`actualizar_orden_sin_pisar`, compared through each column's type), so nothing another
// user, a courier or the table's automatic marking wrote meanwhile is written back. CambioAjeno tells the user what
// moved on.
class EscrituraOrdenService {
public:
    // The columns of `ahora` whose value differs from `antes` (a column `antes` lacks counts as changed), each with
    // the rest of its group in `juntas` that `ahora` holds: columns that mean something only together (an amount
    // and its currency, an address and whose it is) are written together.
    static QJsonObject cambiadas(const QJsonObject &antes, const QJsonObject &ahora,
                                 const QList<QStringList> &juntas = {});

    // Writes `valores` to the order `ordenId` of `tenantId` while each column of `esperado` still holds the value
    // given there. Throws the backend's failure (an unknown column: 42703, as a plain update).
    static QCoro::Task<EscrituraOrden> escribir(QString ordenId, QString tenantId, QJsonObject esperado,
                                                QJsonObject valores);
    // Deletes the order `ordenId` of `tenantId` while each column of `esperado` still holds the value given there
    // (`eliminar_orden_sin_pisar`, one step as a write). Throws the backend's failure (a reference's refusal, a
    // trigger's), whose words the caller's messages go by, as for a plain delete.
    static QCoro::Task<EscrituraOrden> eliminar(QString ordenId, QString tenantId, QJsonObject esperado);
};
