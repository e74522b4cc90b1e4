#pragma once

#include "platform/ui/page_task.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The administrator's employees: the company's `usuarios` rows of role "EMPLEADO", a create form that makes the
// account through the account function, delete, and each employee's detail page. Every message, success or
// failure, goes to the plain snack bar.
class EmpleadosScreen : public QWidget {
    Q_OBJECT
public:
    explicit EmpleadosScreen(QWidget *parent = nullptr);

    const QList<QJsonObject> &empleados() const { return m_rows; }
    bool cargando() const { return m_cargando; }
    QPushButton *botonFormulario() const { return m_botonFormulario; }
    QWidget *formulario() const { return m_formulario; }
    QLineEdit *campoNombre() const { return m_nombre; }
    QLineEdit *campoEmail() const { return m_email; }
    QLineEdit *campoTelefono() const { return m_telefono; }
    QLineEdit *campoPassword() const { return m_password; }
    QPushButton *botonCrear() const { return m_crear; }
    QWidget *tarjeta(const QString &id) const;

Q_SIGNALS:
    void listaCargada();
    void operacionTerminada();

private:
    PageTask<> _loadCurrentTenantId();
    PageTask<> _loadEmpleados();
    PageTask<> _crearEmpleado();
    PageTask<> _eliminarEmpleado(QString id);
    PageTask<> _abrirDetalle(QJsonObject fila);
    void _limpiarFormulario();
    void _mostrarMensaje(const QString &texto);
    void mostrarLista();
    QWidget *crearTarjeta(QWidget *contenedor, const QJsonObject &fila);

    std::optional<QString> m_tenantId;
    bool m_cargando = true;
    bool m_creando = false;
    QList<QJsonObject> m_rows;

    QPushButton *m_botonFormulario;
    QWidget *m_formulario;
    QLineEdit *m_nombre;
    QLineEdit *m_email;
    QLineEdit *m_telefono;
    QLineEdit *m_password;
    QPushButton *m_crear;
    class ListaTarjetas *m_lista;
};
