#pragma once

#include "platform/ui/page_task.h"

#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <optional>

class OrdenFormEstado;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class SeccionCliente;
class SeccionFechaEntrega;
class SelectorCliente;

// The pickup booking page of the shell's "recogida" section: the user picks or creates a United States sender,
// picks the pickup day and books a collector of the company, chosen by the sender's state, who gets an
// assignment notice. The order is a "RECOGIDA" in "POR RECOGER" whose destination is the sender's own address.
// After a booking the page closes when a page lies beneath it, and otherwise stays, emptied, for the next one.
class RecogidaScreen : public QWidget {
    Q_OBJECT
public:
    explicit RecogidaScreen(QWidget *parent = nullptr);

    // The 50 states, "Alabama" to "Wyoming".
    static const QStringList &estadosUsa();

    OrdenFormEstado *estado() const { return m_estado; }
    const std::optional<QString> &currentTenantId() const { return m_currentTenantId; }
    const std::optional<QString> &nombreCreadoPor() const { return m_nombreCreadoPor; }
    bool formularioAbierto() const { return m_formularioAbierto; }

    SeccionCliente *seccionEmisor() const { return m_emisor; }
    SelectorCliente *selectorEmisor() const;
    SeccionFechaEntrega *seccionFecha() const { return m_fecha; }
    QWidget *formularioEmisor() const { return m_formulario; }
    QLineEdit *campoNombre() const { return m_nombre; }
    QLineEdit *campoApellidos() const { return m_apellidos; }
    QComboBox *campoEstado() const { return m_estadoUsa; }
    QLineEdit *campoCiudad() const { return m_ciudad; }
    QLineEdit *campoZip() const { return m_zip; }
    QLineEdit *campoTelefono() const { return m_telefono; }
    QLineEdit *campoEmail() const { return m_email; }
    QLineEdit *campoDireccion() const { return m_direccion; }
    QPushButton *botonCrearEmisor() const { return m_crearEmisor; }
    QPushButton *botonCrearRecogida() const { return m_crearRecogida; }
    QToolButton *botonVolver() const { return m_volver; }
    QWidget *espera() const { return m_espera; }

Q_SIGNALS:
    // The start-up loads ended (with or without a company).
    void datosCargados();
    // A new-sender attempt ended (stored or refused).
    void emisorTerminado();
    // A booking attempt ended (stored or refused); the page may close 500 ms after a success.
    void recogidaTerminada();

private:
    QWidget *buildSeccionEmisorForm();
    void refrescar();
    void _mostrarMensaje(const QString &texto);
    void abrirFormulario(bool abierto);
    void vaciarFormulario();
    void volver();

    PageTask<> _loadCurrentTenantId();
    PageTask<> _cargarDatos();
    PageTask<> _crearNuevoEmisor();
    PageTask<> _seleccionarFechaRecogida();
    PageTask<> _crearRecogida();
    // The collector by the sender's state, or none; a failed read assigns none.
    PageTask<std::optional<QString>> _asignarRecolector(QJsonObject emisor, QString tenantId);

    OrdenFormEstado *m_estado;
    std::optional<QString> m_currentTenantId;
    std::optional<QString> m_currentUserName;
    std::optional<QString> m_nombreCreadoPor;
    bool m_formularioAbierto = false;
    QString m_ciudadElegida;

    QToolButton *m_volver;
    QWidget *m_espera;
    SeccionCliente *m_emisor;
    SeccionFechaEntrega *m_fecha;
    QWidget *m_formulario;
    QLineEdit *m_nombre;
    QLineEdit *m_apellidos;
    QComboBox *m_estadoUsa;
    QLineEdit *m_ciudad;
    QLineEdit *m_zip;
    QLineEdit *m_telefono;
    QLineEdit *m_email;
    QLineEdit *m_direccion;
    QPushButton *m_crearEmisor;
    QPushButton *m_crearRecogida;
};
