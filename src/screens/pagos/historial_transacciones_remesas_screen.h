#pragma once

#include "platform/ui/page_task.h"
#include "services/pagos/reporte_transacciones.h"
#include "widgets/lista_tarjetas.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;

// The company's orders as money: the charged prices of a period, its remittances, and the cash for the envelope of
// the next shipment. The orders are read once when the page opens; the date and state filters work on them in
// memory. The print action copies the open tab's list as fixed-width text.
class HistorialTransaccionesRemesasScreen : public QWidget {
    Q_OBJECT
public:
    explicit HistorialTransaccionesRemesasScreen(QWidget *parent = nullptr);

    const std::optional<QString> &tenantId() const { return m_tenantId; }
    bool cargando() const { return m_cargando; }
    bool cargado() const { return m_cargado; }
    const FiltrosReporte &filtros() const { return m_filtros; }
    const ReporteTransacciones &reporte() const { return m_reporte; }
    const ResultadoReporte &resultado() const { return m_resultado; }
    QTabWidget *pestanas() const { return m_pestanas; }
    ModeloTarjetas *modeloTransacciones() const { return m_vistaTransacciones->modelo(); }
    ModeloTarjetas *modeloRemesas() const { return m_vistaRemesas->modelo(); }
    // The date chip of a key ("TOTAL", "HOY", …) and the state chip of a key ("TODAS", …).
    QAbstractButton *chipFecha(const QString &clave) const;
    QAbstractButton *chipEstado(const QString &clave) const;
    QPushButton *botonRango() const { return m_rango; }
    QToolButton *botonImprimir() const { return m_imprimir; }
    // How many times the orders were read.
    int lecturas() const { return m_lecturas; }

    // Chooses a date filter or a state filter as its chip does; the figures follow from memory.
    void elegirFiltroFecha(const QString &clave);
    void elegirFiltroEstado(const QString &clave);
    // The text the print action copies now (the open tab's list).
    QString textoParaCopiar() const;

Q_SIGNALS:
    // The orders were read (or their read failed).
    void historialCargado();
    // The price settings were read (or their read failed).
    void preciosCargados();

private:
    PageTask<> _loadCurrentTenantId();
    PageTask<> _cargarCostoEnvio();
    PageTask<> _cargarHistorial();
    PageTask<> _seleccionarRangoFechas();
    void _imprimirHistorial();
    void _mostrarMensaje(const QString &texto);
    void recalcular();
    void mostrar();
    void setCargando(bool cargando);
    Tarjeta tarjetaTransaccion(int fila) const;
    Tarjeta tarjetaRemesa(int fila) const;

    std::optional<QString> m_tenantId;
    bool m_cargando = false;
    bool m_cargado = false;
    int m_lecturas = 0;
    FiltrosReporte m_filtros;
    ReporteTransacciones m_reporte;
    ResultadoReporte m_resultado;

    QStackedWidget *m_cuerpo;
    QButtonGroup *m_chipsFecha;
    QButtonGroup *m_chipsEstado;
    QPushButton *m_rango;
    QLabel *m_filtroActivo;
    QLabel *m_sobreMonto;
    QLabel *m_sobreOrdenes;
    QLabel *m_totalTransacciones;
    QLabel *m_totalRemesas;
    QLabel *m_cantidadTransacciones;
    QLabel *m_remesasPendientes;
    QLabel *m_remesasEntregadas;
    QLabel *m_cantidadRemesas;
    QStackedWidget *m_areaPestanas;
    QTabWidget *m_pestanas;
    ListaTarjetas *m_vistaTransacciones;
    ListaTarjetas *m_vistaRemesas;
    QToolButton *m_imprimir;
};
