#pragma once

#include "widgets/clientes/detalle_cliente.h"

#include <optional>

class CampoTelefono;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// One sender of the company: its data read-only until the pencil, the save (phones by the rule of the company's
// operating country, stored behind its dialling code), and the counts of its delivered and pending orders.
class DetalleEmisorScreen : public DetalleCliente {
    Q_OBJECT
public:
    explicit DetalleEmisorScreen(QJsonObject emisor, QWidget *parent = nullptr);

    const std::optional<QString> &paisOperacion() const { return m_paisOperacion; }
    const std::optional<QString> &tenantId() const { return m_tenantId; }
    bool cargandoEstadisticas() const { return m_cargandoEstadisticas; }
    int entregadas() const { return m_entregadas; }
    int pendientes() const { return m_pendientes; }

    QLineEdit *nombre() const { return m_nombre; }
    QLineEdit *email() const { return m_email; }
    QLabel *errorEmail() const { return m_errorEmail; }
    CampoTelefono *telefono() const { return m_telefono; }
    QPlainTextEdit *direccion() const { return m_direccion; }
    QLineEdit *municipio() const { return m_municipio; }
    QLineEdit *provinciaEstado() const { return m_provinciaEstado; }
    QLineEdit *zipCode() const { return m_zipCode; }
    QLineEdit *pais() const { return m_pais; }
    QLineEdit *empresa() const { return m_empresa; }
    QLabel *valorEntregadas() const { return m_valorEntregadas; }
    QLabel *valorPendientes() const { return m_valorPendientes; }

    // The dialling code of the operating country ("+1" while it is unknown).
    QString codigoPais() const;

Q_SIGNALS:
    void estadisticasCargadas();

protected:
    PageTask<> guardar() override;
    void cargarCampos() override;

private:
    PageTask<> _loadCurrentTenantId();
    PageTask<> _cargarEstadisticas();
    void aplicarReglaTelefono();
    bool validarFormulario();
    QWidget *_buildStatCard(const QString &titulo, const QString &icono, const QColor &color, QLabel **valor);

    std::optional<QString> m_tenantId;
    std::optional<QString> m_paisOperacion;
    bool m_cargandoEstadisticas = true;
    int m_entregadas = 0;
    int m_pendientes = 0;

    QLineEdit *m_nombre;
    QLineEdit *m_email;
    QLabel *m_errorEmail;
    CampoTelefono *m_telefono;
    QPlainTextEdit *m_direccion;
    QLineEdit *m_municipio;
    QLineEdit *m_provinciaEstado;
    QLineEdit *m_zipCode;
    QLineEdit *m_pais;
    QLineEdit *m_empresa;
    QLabel *m_valorEntregadas;
    QLabel *m_valorPendientes;
};
