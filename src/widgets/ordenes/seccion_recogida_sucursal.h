#pragma once

#include "widgets/seccion_orden.h"

class QComboBox;
class QLabel;

// Pickup at one of the company's branches instead of a delivery. The section shows the switch and, while it is
// on, the branch list (or a notice when the company has none); what turning the switch does (loading branches,
// choosing the main one, pricing again) is the page's.
class SeccionRecogidaSucursal : public SeccionOrden {
    Q_OBJECT
public:
    static inline const QString TextoSinSucursales =
        QStringLiteral("No hay sucursales configuradas. Configúralas en \"Ajustes de Envíos > Ajustes de Recogida\"");

    explicit SeccionRecogidaSucursal(OrdenFormEstado *estado, QWidget *parent = nullptr);
    void refrescar() override;

    FilaInterruptor *fila() const { return m_fila; }
    QComboBox *lista() const { return m_lista; }
    // The text of a branch's entry: name ("Sin nombre"), " (Principal)" for the main one, " - " and the address.
    static QString textoSucursal(const QJsonObject &sucursal);

Q_SIGNALS:
    void interruptorCambiado(bool valor);

private:
    FilaInterruptor *m_fila;
    QWidget *m_eleccion;
    QComboBox *m_lista;
    QLabel *m_sinSucursales;
    QList<QJsonObject> m_mostradas;
};
