#pragma once

#include "models/orden.h"
#include "models/precio_envio.h"
#include "platform/completion.h"
#include "platform/ui/page_task.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class OrdenFormEstado;
class QPushButton;
class SeccionBultos;
class SeccionCliente;
class SeccionEstado;
class SeccionFechaEntrega;
class SeccionFirma;
class SeccionItemsAdicionales;
class SeccionNotas;
class SeccionPago;
class SeccionRecogidaSucursal;
class SeccionRemesa;
class SeccionRepartidor;
class SeccionUrgencia;
class Spinner;

// The page on which staff change an existing order, a shipment or a pickup. The orders table opens it for a row
// inside the administrator shell ("ordenes"). It shows the order as the table holds it, then reads the order
// again whole and the company's lists; its save writes only the columns its user changed, and only while each
// still holds what the page read (EscrituraOrdenService), tells a newly named courier, and replaces the page by
// the orders table. When the order moved on meanwhile in a column the save would write, nothing is written: the
// page says what changed (CambioAjeno) and shows the order as it now stands.
class EditarOrdenScreen : public QWidget {
    Q_OBJECT
public:
    explicit EditarOrdenScreen(Orden orden, QWidget *parent = nullptr);
    ~EditarOrdenScreen() override;

    // The order as the page last read it.
    const Orden &orden() const { return m_orden; }
    bool esRecogida() const { return m_recogida; }
    OrdenFormEstado *estado() const { return m_estado; }
    const std::optional<QString> &tenantId() const { return m_tenantId; }

    SeccionCliente *seccionEmisor() const { return m_emisor; }
    SeccionCliente *seccionDestinatario() const { return m_destinatario; }
    SeccionFechaEntrega *seccionFecha() const { return m_fecha; }
    SeccionEstado *seccionEstado() const { return m_estadoSeccion; }
    SeccionRepartidor *seccionRepartidor() const { return m_repartidor; }
    SeccionNotas *seccionNotas() const { return m_notas; }
    SeccionBultos *seccionBultos() const { return m_bultos; }
    SeccionUrgencia *seccionUrgencia() const { return m_urgencia; }
    SeccionItemsAdicionales *seccionItems() const { return m_items; }
    SeccionRemesa *seccionRemesa() const { return m_remesa; }
    SeccionFirma *seccionFirma() const { return m_firma; }
    SeccionRecogidaSucursal *seccionSucursal() const { return m_sucursal; }
    SeccionPago *seccionPago() const { return m_pago; }
    QPushButton *botonGuardar() const { return m_guardar; }

    static inline const QString MensajeExito = QStringLiteral("Orden actualizada exitosamente");

Q_SIGNALS:
    // The order's lists and columns are loaded (or given up).
    void datosCargados();
    // The shipping settings were read (or given up).
    void configuracionCargada();
    // A save ended without changing the order.
    void guardadoDetenido();

private:
    QWidget *buildFormulario();
    void refrescar();
    void _inicializarValores();
    void _mostrarMensaje(const QString &texto, bool error);
    void _calcularPrecioAutomatico();
    void _terminarArranque();
    void _aplicarFila(const QJsonObject &fila);
    void _elegirDeLasListas();
    QJsonObject _columnasDelFormulario() const;
    void _tomarColumnasLeidas();
    void cerrar();
    void detener();

    PageTask<> _loadCurrentTenantId();
    PageTask<> _cargarSucursales();
    PageTask<> _cargarDatos();
    PageTask<> _cargarConfiguracionCalculo();
    PageTask<> _cargarConfiguracionFirma();
    PageTask<> _seleccionarFecha();
    PageTask<> _cambiarRecogidaSucursal(bool valor);
    PageTask<> _mostrarDialogoCrearEmisor();
    PageTask<> _mostrarDialogoCrearDestinatario();
    PageTask<> _guardarCambios();

    Orden m_orden;
    const bool m_recogida;
    // The row as the page read it, and the columns its save would have written for the form as it showed it then:
    // a save writes the columns that differ from these, expecting the row to still hold what was read.
    QJsonObject m_filaLeida;
    QJsonObject m_columnasLeidas;
    // The price the order stores (`precio_total_envio` above 0), in its currency, and what it was made of. Opening
    // the page changes no charge: the form shows it as stored, and it stands while the price's inputs are as
    // stored; only a change of one of them prices the order again from today's settings.
    struct CargoGuardado {
        QString precio;
        QString moneda;
        EntradaPrecio entrada;
    };
    std::optional<CargoGuardado> m_cargoGuardado;
    OrdenFormEstado *m_estado;
    std::optional<QString> m_tenantId;
    Completion<std::optional<QString>> m_empresa;
    bool m_guardando = false;
    // Start-up loads still to come (the order's lists, the price settings, the signature setting); the form is
    // busy until none is left.
    int m_arranquePendiente = 3;

    QWidget *m_espera;
    // Where the keyboard focus was when the form became busy.
    QPointer<QWidget> m_focoAntesDeEsperar;
    SeccionCliente *m_emisor = nullptr;
    SeccionCliente *m_destinatario = nullptr;
    SeccionFechaEntrega *m_fecha = nullptr;
    SeccionEstado *m_estadoSeccion = nullptr;
    SeccionRepartidor *m_repartidor = nullptr;
    SeccionNotas *m_notas = nullptr;
    SeccionBultos *m_bultos = nullptr;
    SeccionUrgencia *m_urgencia = nullptr;
    SeccionItemsAdicionales *m_items = nullptr;
    SeccionRemesa *m_remesa = nullptr;
    SeccionFirma *m_firma = nullptr;
    SeccionRecogidaSucursal *m_sucursal = nullptr;
    SeccionPago *m_pago = nullptr;
    QPushButton *m_guardar = nullptr;
    Spinner *m_spinnerBoton = nullptr;
};
