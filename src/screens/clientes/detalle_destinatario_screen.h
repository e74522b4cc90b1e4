#pragma once

#include "widgets/clientes/detalle_cliente.h"

#include <optional>

class CampoTelefono;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class SelectorUbicacion;

// One recipient of the company: its data read-only until the pencil, and the save, whose stored values go back
// into the recipients list's row (filaGuardada). The phone is stored behind the operating country's code, with
// no rule on its length; province and municipality come from the pickers.
class DetalleDestinatarioScreen : public DetalleCliente {
    Q_OBJECT
public:
    explicit DetalleDestinatarioScreen(QJsonObject destinatario, QWidget *parent = nullptr);

    const std::optional<QString> &tenantId() const { return m_tenantId; }
    const std::optional<QString> &paisOperacion() const { return m_paisOperacion; }
    QString codigoPais() const;

    QLineEdit *nombre() const { return m_nombre; }
    QLineEdit *email() const { return m_email; }
    CampoTelefono *telefono() const { return m_telefono; }
    QPlainTextEdit *direccion() const { return m_direccion; }
    SelectorUbicacion *ubicacion() const { return m_ubicacion; }
    QLineEdit *consejo() const { return m_consejo; }
    QLineEdit *empresa() const { return m_empresa; }
    QPlainTextEdit *notas() const { return m_notas; }
    QLabel *fechaRegistro() const { return m_fechaRegistro; }
    QLabel *ultimaActualizacion() const { return m_actualizacion; }

    // "2024-03-05 18:10:02": a stored moment in local time, to the second.
    static QString fechaHora(const QJsonValue &valor);

protected:
    PageTask<> guardar() override;
    void cargarCampos() override;

private:
    PageTask<> _loadCurrentTenantId();
    void mostrarRegistro();

    std::optional<QString> m_tenantId;
    std::optional<QString> m_paisOperacion;

    QLineEdit *m_nombre;
    QLineEdit *m_email;
    CampoTelefono *m_telefono;
    QPlainTextEdit *m_direccion;
    SelectorUbicacion *m_ubicacion;
    QLineEdit *m_consejo;
    QLineEdit *m_empresa;
    QPlainTextEdit *m_notas;
    QLabel *m_fechaRegistro;
    QWidget *m_filaActualizacion;
    QLabel *m_actualizacion;
};
