#pragma once

#include "widgets/seccion_orden.h"

class QPushButton;

// The delivery-date section (or the pickup date's on a pickup order): the chosen day as d/m/yyyy in a box that
// opens the calendar, or a grey placeholder while there is none.
class SeccionFechaEntrega : public SeccionOrden {
    Q_OBJECT
public:
    struct Variante {
        QString titulo;
        QString placeholder;
        static Variante crear() { return {QStringLiteral("Fecha de Entrega"), QStringLiteral("Seleccionar fecha")}; }
        static Variante editar() {
            return {QStringLiteral("Fecha de Entrega Estimada"), QStringLiteral("Seleccionar fecha")};
        }
        static Variante recogida() {
            return {QStringLiteral("Fecha de Recogida"), QStringLiteral("Seleccionar fecha de recogida")};
        }
        // The pickup booking page.
        static Variante reservarRecogida() {
            return {QStringLiteral("Fecha de Recogida"), QStringLiteral("Seleccionar fecha")};
        }
    };

    SeccionFechaEntrega(OrdenFormEstado *estado, Variante variante, QWidget *parent = nullptr);
    void refrescar() override;
    QPushButton *campo() const { return m_campo; }
    // d/m/yyyy without leading zeros.
    static QString formatear(const QDate &dia);

Q_SIGNALS:
    void seleccionSolicitada();

private:
    Variante m_variante;
    QPushButton *m_campo;
};
