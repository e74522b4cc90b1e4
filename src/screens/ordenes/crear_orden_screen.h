#pragma once

#include "platform/completion.h"
#include "platform/ui/page_task.h"

#include <QWidget>

#include <optional>

class OrdenFormEstado;
class QPushButton;
class SeccionCliente;
class SeccionFechaEntrega;
class SeccionRepartidor;
class SeccionNotas;
class SeccionBultos;
class SeccionUrgencia;
class SeccionItemsAdicionales;
class SeccionRemesa;
class SeccionFirma;
class SeccionRecogidaSucursal;
class SeccionPago;
class Spinner;

// The page on which company staff enter a new shipment order, inside the administrator shell (route key
// "crear_orden"). It loads the company's senders, recipients, couriers, branches and shipping settings, and its
// save stores the order, which the backend numbers, sends the order's notices and replaces the page by the
// orders table. The push that opened it completes with true after a save, so its opener reloads.
class CrearOrdenScreen : public QWidget {
    Q_OBJECT
public:
    explicit CrearOrdenScreen(QWidget *parent = nullptr);
    ~CrearOrdenScreen() override;

    OrdenFormEstado *estado() const { return m_estado; }
    const std::optional<QString> &currentTenantId() const { return m_currentTenantId; }
    const std::optional<QString> &nombreCreadoPor() const { return m_nombreCreadoPor; }

    SeccionCliente *seccionEmisor() const { return m_emisor; }
    SeccionCliente *seccionDestinatario() const { return m_destinatario; }
    SeccionFechaEntrega *seccionFechaEntrega() const { return m_fecha; }
    SeccionRepartidor *seccionRepartidor() const { return m_repartidor; }
    SeccionBultos *seccionBultos() const { return m_bultos; }
    SeccionItemsAdicionales *seccionItems() const { return m_items; }
    SeccionRemesa *seccionRemesa() const { return m_remesa; }
    SeccionFirma *seccionFirma() const { return m_firma; }
    SeccionRecogidaSucursal *seccionSucursal() const { return m_sucursal; }
    SeccionPago *seccionPago() const { return m_pago; }
    QPushButton *botonCrear() const { return m_crear; }

    // The courier that automatic assignment picks now (the preview line and the save use it).
    std::optional<QString> _asignarRepartidorAutomatico() const;

    // The messages of the page: red for a failure, green otherwise, for the toolkit's default time.
    static inline const QString MensajeErrorUsuario = QStringLiteral("Error al cargar información del usuario");

Q_SIGNALS:
    // The start-up loads are done (with or without a company).
    void datosCargados();
    // The shipping settings were read (or given up).
    void configuracionCargada();
    void firmaCargada();
    // A save ended without storing anything.
    void guardadoDetenido();

private:
    QWidget *buildFormulario();
    void refrescar();
    void _mostrarMensaje(const QString &texto, bool error);
    void _calcularPrecioAutomatico();

    PageTask<> _loadCurrentTenantId();
    PageTask<> _cargarSucursales();
    PageTask<> _cargarPaisOperacion();
    PageTask<> _cargarDatos();
    PageTask<> _cargarConfiguracionCalculo();
    PageTask<> _cargarConfiguracionFirma();
    PageTask<> _seleccionarFecha();
    PageTask<> _cambiarRecogidaSucursal(bool valor);
    PageTask<> _mostrarDialogoCrearDestinatario();
    PageTask<> _mostrarDialogoCrearEmisor();
    PageTask<> _crearOrden();
    void detener();

    OrdenFormEstado *m_estado;
    std::optional<QString> m_currentTenantId;
    std::optional<QString> m_currentUserName;
    std::optional<QString> m_currentUserEmail;
    std::optional<QString> m_currentUserRole;
    std::optional<QString> m_nombreCreadoPor;
    // The company key once the user's row was read (none without a user or on failure), for the settings loads.
    Completion<std::optional<QString>> m_empresa;
    bool m_guardando = false;

    QWidget *m_cuerpo;
    QWidget *m_espera;
    Spinner *m_spinner;
    SeccionCliente *m_emisor;
    SeccionCliente *m_destinatario;
    SeccionFechaEntrega *m_fecha;
    SeccionRepartidor *m_repartidor;
    SeccionNotas *m_notas;
    SeccionBultos *m_bultos;
    SeccionUrgencia *m_urgencia;
    SeccionItemsAdicionales *m_items;
    SeccionRemesa *m_remesa;
    SeccionFirma *m_firma;
    SeccionRecogidaSucursal *m_sucursal;
    SeccionPago *m_pago;
    QPushButton *m_crear;
    Spinner *m_spinnerBoton;
};
