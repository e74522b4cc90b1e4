#pragma once

#include "platform/ui/page_task.h"

#include <QJsonObject>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// One employee's account: name, phone and address to edit, the profile photo, and a new sign-in password. It
// frames itself in the shell under "empleados". Every write names the row by id, company and role.
class DetalleEmpleadoScreen : public QWidget {
    Q_OBJECT
public:
    explicit DetalleEmpleadoScreen(QJsonObject empleado, QWidget *parent = nullptr);

    const QJsonObject &empleado() const { return m_row; }
    bool editando() const { return m_editando; }
    bool ocupado() const { return m_busy; }
    bool subiendoFoto() const { return m_subiendo; }
    QToolButton *accion() const { return m_accion; }
    QLineEdit *campoNombre() const { return m_nombre; }
    QLineEdit *campoEmail() const { return m_email; }
    QLineEdit *campoTelefono() const { return m_telefono; }
    QPlainTextEdit *campoDireccion() const { return m_direccion; }
    QLineEdit *campoPassword() const { return m_password; }
    QPushButton *botonRestablecer() const { return m_restablecer; }
    QPushButton *botonFoto() const { return m_foto; }

Q_SIGNALS:
    void operacionTerminada();

private:
    void _loadEmpleadoData();
    PageTask<> _loadCurrentTenantId();
    PageTask<> _updateEmpleado();
    PageTask<> _seleccionarFoto();
    PageTask<> _restablecerPassword();
    void _showErrorDialog(const QString &texto);
    void setBusy(bool busy);
    void setEditando(bool editando);
    void ponerAvatar();

    QJsonObject m_row;
    std::optional<QString> m_tenantId;
    bool m_busy = false;
    bool m_editando = false;
    bool m_subiendo = false;

    QToolButton *m_accion;
    class HojaDetalle *m_hoja;
    QPushButton *m_foto;
    QLineEdit *m_nombre;
    QLineEdit *m_email;
    QLineEdit *m_telefono;
    QPlainTextEdit *m_direccion;
    QLineEdit *m_password;
    QAction *m_ojo;
    QPushButton *m_restablecer;
};
