#pragma once

#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QStringList>

class QPushButton;
class QVBoxLayout;

// The choice of a courier's delivery provinces: one tick row per offered name, in the given order, over a working
// selection that starts as a copy of the chosen names. Ticking appends a name, unticking removes it, so names
// the offer lacks survive and newly ticked ones come last in ticking order. "Guardar" submits the selection;
// "Cancelar" or closing it any other way answers nothing.
class ProvinciasDialog : public QDialog, public Dialogs::Collects<QStringList> {
    Q_OBJECT
public:
    enum class Boton {
        Simple,   // "Guardar"
        ConCuenta // "Guardar (n)", kept current
    };

    ProvinciasDialog(const QStringList &ofrecidas, const QStringList &elegidas, Boton boton, QWidget *parent);

    QPushButton *botonGuardar() const { return m_guardar; }

private:
    QStringList collected() const override { return m_seleccion; }
    void actualizarBoton();

    QStringList m_seleccion;
    Boton m_boton;
    QPushButton *m_guardar;
};
