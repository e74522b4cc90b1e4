#pragma once

#include "models/pago_repartidor.h"

#include <QJsonObject>
#include <QWidget>

class QTableWidget;
class QToolButton;

// One payroll record in full, with the couriers it paid; the print action copies it as fixed-width text.
class DetalleNominaScreen : public QWidget {
    Q_OBJECT
public:
    explicit DetalleNominaScreen(const QJsonObject &nomina, QWidget *parent = nullptr);

    const NominaPago &nomina() const { return m_nomina; }
    QTableWidget *tabla() const { return m_tabla; }
    QToolButton *botonImprimir() const { return m_imprimir; }

private:
    void _imprimirNomina();

    NominaPago m_nomina;
    QTableWidget *m_tabla;
    QToolButton *m_imprimir;
};
