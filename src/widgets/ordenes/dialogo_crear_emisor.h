#pragma once

#include "platform/ui/page_task.h"
#include "widgets/ordenes/dialogo_crear_cliente.h"

#include <QJsonObject>

#include <optional>

class QLineEdit;
class QPushButton;

// "Crear Emisor": a new sender typed in without leaving the order (both order pages). "Crear" needs a name; the
// dialog stays open until the insert succeeds, so a failure loses nothing typed. No format is imposed on the
// other fields. The stored row (every column) is what the page receives.
class DialogoCrearEmisor : public DialogoCrearCliente {
    Q_OBJECT
public:
    DialogoCrearEmisor(std::optional<QString> tenantId, QWidget *parent);

    QLineEdit *nombre() const { return m_nombre; }
    QLineEdit *email() const { return m_email; }
    QLineEdit *telefono() const { return m_telefono; }
    QLineEdit *direccion() const { return m_direccion; }
    QLineEdit *empresa() const { return m_empresa; }
    QPushButton *crear() const { return m_crear; }

private:
    void actualizar();
    PageTask<> _crear();

    std::optional<QString> m_tenantId;
    QLineEdit *m_nombre;
    QLineEdit *m_email;
    QLineEdit *m_telefono;
    QLineEdit *m_direccion;
    QLineEdit *m_empresa;
    QPushButton *m_crear;
};
