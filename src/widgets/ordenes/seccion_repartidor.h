#pragma once

#include "widgets/seccion_orden.h"

class QComboBox;
class QLabel;
class QRadioButton;

// The courier section: automatic choice by the recipient's province, or a courier chosen by hand.
class SeccionRepartidor : public SeccionOrden {
    Q_OBJECT
public:
    enum class Variante {
        Crear,  // "Repartidor": the automatic choice is previewed; choosing "Automático" drops the hand choice
        Editar, // "Asignación de Repartidor": no preview; the hand choice is kept (and ignored) while automatic
    };

    SeccionRepartidor(OrdenFormEstado *estado, Variante variante, QWidget *parent = nullptr);
    void refrescar() override;

    QRadioButton *automatico() const { return m_automatico; }
    QRadioButton *manual() const { return m_manual; }
    QComboBox *lista() const { return m_lista; }
    QLabel *vistaPrevia() const { return m_vistaPrevia; }

private:
    Variante m_variante;
    QRadioButton *m_automatico;
    QRadioButton *m_manual;
    QLabel *m_subAutomatico;
    QLabel *m_subManual;
    QLabel *m_vistaPrevia;
    QComboBox *m_lista;
    QList<QJsonObject> m_mostrados;
};
