#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class QVBoxLayout;

// The choice of a courier's delivery provinces: one tick row per offered name, in the given order, over a working
// selection that starts as a copy of the chosen names. Ticking appends a name, unticking removes it, so names
// the offer lacks survive and newly ticked ones come last in ticking order. "Guardar" accepts (the answer is
// seleccion()); "Cancelar" or closing it any other way answers nothing.
class ProvinciasDialog : public QDialog {
    Q_OBJECT
public:
    enum class Boton {
        Simple,   // "Guardar"
        ConCuenta // "Guardar (n)", kept current
    };

    ProvinciasDialog(const QStringList &ofrecidas, const QStringList &elegidas, Boton boton, QWidget *parent);

    const QStringList &seleccion() const { return m_seleccion; }
    QPushButton *botonGuardar() const { return m_guardar; }

private:
    void actualizarBoton();

    QStringList m_seleccion;
    Boton m_boton;
    QPushButton *m_guardar;
};
