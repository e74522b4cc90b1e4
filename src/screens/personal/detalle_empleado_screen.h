#pragma once

#include "widgets/personal/detalle_personal.h"

// One employee's account: name, phone and address to edit, the profile photo, and a new sign-in password. It
// frames itself in the shell under "empleados". Every write names the row by id, company and role.
class DetalleEmpleadoScreen : public DetallePersonal {
    Q_OBJECT
public:
    explicit DetalleEmpleadoScreen(QJsonObject empleado, QWidget *parent = nullptr);

    const QJsonObject &empleado() const { return fila(); }
    bool subiendoFoto() const { return m_subiendo; }

private:
    // The fields turn read-only at once, whatever the save then answers; they keep what was typed.
    void guardar() override;
    PageTask<> _seleccionarFoto();
    void ponerAvatar() override;

    bool m_subiendo = false;
};
