#pragma once

#include "widgets/seccion_orden.h"

class QLabel;
class QPushButton;

// Parcels: the count (1 to 99 by the buttons), the weight in pounds and the dimensions in centimetres.
class SeccionBultos : public SeccionOrden {
    Q_OBJECT
public:
    explicit SeccionBultos(OrdenFormEstado *estado, QWidget *parent = nullptr);
    void refrescar() override;

    QPushButton *menos() const { return m_menos; }
    QPushButton *mas() const { return m_mas; }
    QLineEdit *peso() const { return m_peso; }
    QLineEdit *largo() const { return m_largo; }
    QLineEdit *ancho() const { return m_ancho; }
    QLineEdit *alto() const { return m_alto; }
    // "1 bulto", "2 bultos".
    static QString textoCantidad(int cantidad);

private:
    QPushButton *m_menos;
    QPushButton *m_mas;
    QLabel *m_cantidad;
    QLabel *m_texto;
    QLineEdit *m_peso;
    QLineEdit *m_largo;
    QLineEdit *m_ancho;
    QLineEdit *m_alto;
};
