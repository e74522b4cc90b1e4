#pragma once

#include "models/orden.h"
#include "platform/ui/dialogs.h"

#include <QColor>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The dialogs the orders table opens over itself for its bulk and row actions.

// One state offered by the state picker.
struct OpcionEstado {
    QString estado;
    QString icono; // symbol name (assets/icons)
    QColor color;
};

// "Seleccionar Estado": one row per state; a tap chooses it (the state collected) and closes the dialog.
class SelectorEstadoDialog : public QDialog, public Dialogs::Collects<QString> {
    Q_OBJECT
public:
    // The states offered: the pickup states for a pickups-only selection; otherwise the shipment states, with
    // "LISTO PARA RECOGER" only when every selected order is to be collected at a branch.
    static QList<OpcionEstado> opciones(bool soloRecogidas, bool todasEnSucursal);

    SelectorEstadoDialog(bool soloRecogidas, bool todasEnSucursal, QWidget *parent);

private:
    QString collected() const override { return m_elegido; }
    QWidget *_buildOpcionEstado(const OpcionEstado &opcion);
    QString m_elegido;
};

// "Seleccionar Repartidor" / "Seleccionar Recolector": one card per `usuarios` row, in the order given; a tap
// chooses its row (collected) and closes the dialog.
class SelectorPersonaDialog : public QDialog, public Dialogs::Collects<QJsonObject> {
    Q_OBJECT
public:
    SelectorPersonaDialog(bool recolectores, const QJsonArray &personas, QWidget *parent);

private:
    QJsonObject collected() const override { return m_elegida; }
    QJsonObject m_elegida;
};

namespace OrdenesTablaDialogos {

// "Tipos de Orden Mezclados", with its "Entendido" button.
QDialog *tiposMezclados(QWidget *parent);
// "Advertencia" before marking orders delivered: accepted only by "Continuar".
QDialog *confirmacionEntregado(QWidget *parent);
// The bulk delete's confirmation naming how many orders go: accepted only by "Eliminar".
QDialog *confirmacionEliminarLote(int cantidad, QWidget *parent);
// "Confirmar Eliminación" of one order: accepted only by "Eliminar".
QDialog *confirmacionEliminarOrden(const Orden &orden, QWidget *parent);
// "Recargar Orden" before repeating a delivered order: accepted only by "Crear Nueva Orden".
QDialog *confirmacionRecargar(const Orden &orden, QWidget *parent);

} // namespace OrdenesTablaDialogos
