#pragma once

#include "services/sucursales_service.h"

#include "models/configuracion_envios.h"
#include "platform/ui/page_task.h"
#include "screens/ajustes/envios_ajustes_screen_hooks.h"
#include "services/empresa_service.h"
#include "widgets/inicio_de_seccion.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class FilaInterruptor;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;
class QrView;
class SeccionAjustes;
class TileDeslizador;
class TileImporte;
class TileTexto;
class TileTextoArea;

// The company administrator's shipping settings: a grid of ten section cards and the view of one section, all
// edits kept on the page until "Guardar Cambios" writes the company's settings record and its two WhatsApp
// switches. The page watches its edits against the values last loaded or saved and asks before it is left with
// unsaved changes (its back arrow, the back action and the shell's menu, through EnviosAjustesScreenHooks).
// Branches are written at once through their dialogs; the self-service link is shown, printed on an A4 sheet
// and tried here.
class EnviosAjustesScreen : public QWidget, public EnviosAjustesPagina, public InicioDeSeccion {
    Q_OBJECT
public:
    explicit EnviosAjustesScreen(QWidget *parent = nullptr);
    ~EnviosAjustesScreen() override;

    // The section keys, in grid order.
    static const QStringList &claves();

    // The self-service form's address of a company: base + "/app/?tenant_id=" + the key, percent-encoded,
    // + "#/autoservicio".
    static QString enlaceAutoservicio(const QString &baseWebApp, const QString &tenantId);
    // The worked examples of the price section.
    static QString ejemploLibras(double precioPorLibra, double costoEnvio);
    static QString ejemploFee(const QString &tipo, double porcentaje, double fijo);
    // The one-page A4 sheet of the self-service link's code (an image of the code, PNG).
    static QByteArray hojaQr(const QImage &qr);
    // The code's image on the sheet: 300 × 300 px, dark modules in #37474F on white. Null when the text does
    // not encode.
    static QImage imagenQr(const QString &enlace);

    // State, for tests and the shell.
    bool cargando() const { return m_cargando; }
    bool guardando() const { return m_guardando; }
    const std::optional<QString> &tenantId() const { return m_tenantId; }
    const std::optional<QString> &filaId() const { return m_filaId; }
    const ConfiguracionEnvios &configuracion() const { return m_config; }
    bool whatsappEmisores() const { return m_whatsapp.emisores; }
    bool whatsappDestinatarios() const { return m_whatsapp.destinatarios; }
    const QString &seccionActual() const { return m_seccion; }
    const QList<QJsonObject> &sucursales() const { return m_sucursales; }
    const std::optional<DireccionPrincipal> &direccionPrincipal() const { return m_direccion; }
    int repartidoresMasterActivos() const { return m_mastersActivos; }

    // EnviosAjustesPagina.
    bool hayCambiosSinGuardar() const override { return m_hayCambios; }
    PageTask<QString> manejarNavegacionConCambios() override;

    // Opens a section by its key (as a tap on its card does); an empty key shows the grid.
    void abrirSeccion(const QString &clave);
    // InicioDeSeccion: the grid, as "Volver a Ajustes" shows it (the edits stay).
    void volverAlInicio() override { abrirSeccion(QString()); }
    // The control of a setting by its column name, for tests (switches, fields, sliders).
    QWidget *control(const QString &columna) const;

    // Saves; true when both writes went through.
    PageTask<bool> _guardarConfiguracion();

Q_SIGNALS:
    // The start sequence ended (settings loaded, or given up).
    void cargaTerminada();
    // A save ended, whatever its outcome.
    void guardadoTerminado(bool ok);
    // The branch list was (re)loaded.
    void sucursalesCargadas();
    void mastersCargados();
    // A print of the code sheet ended (printed, cancelled or failed).
    void impresionTerminada();

private:
    struct Instantanea {
        ConfiguracionEnvios config;
        EmpresaService::InterruptoresWhatsApp whatsapp;
    };

    // Start and load.
    PageTask<> _inicializar();
    PageTask<> _cargarTenantId();
    PageTask<> _cargarDatosWhatsApp();
    PageTask<bool> _cargarConfiguracion();
    void cargarCampos();

    // The guard.
    void _guardarEstadosIniciales();
    void _verificarCambios();
    static bool difiere(const Instantanea &a, const Instantanea &b);
    PageTask<QString> _mostrarDialogoCambiosSinGuardar();
    PageTask<bool> _onWillPop();
    PageTask<> _volver();
    PageTask<> _atrasDelSistema();
    bool importesValidos();

    // Frame and views.
    QWidget *_buildHeader();
    QWidget *_buildVistaPrincipal();
    QWidget *_buildTarjetaAjuste(const QString &clave);
    QWidget *_buildVistaSeccion(const QString &clave);
    QList<QWidget *> _obtenerContenidoSeccion(const QString &clave, QWidget *parent);
    void refrescar();
    void editado();

    // Sections.
    FilaInterruptor *_buildSwitchTile(const QString &columna, const QString &titulo, const QString &descripcion,
                                      QWidget *parent);
    QWidget *_buildSeccionCalculoPorLibras(QWidget *parent);
    QWidget *_buildSeccionFeeRemesa(QWidget *parent);
    QWidget *_buildSeccionNotificaciones(QWidget *parent);
    QWidget *_buildWhatsAppTile(QWidget *parent);
    QWidget *_buildSeccionImpresion(QWidget *parent);
    QWidget *_buildSeccionRastreo(QWidget *parent);
    QWidget *_buildSeccionPrioridad(QWidget *parent);
    QWidget *_buildSeccionEntrega(QWidget *parent);
    QWidget *_buildSeccionGeolocalizacion(QWidget *parent);
    QWidget *_buildSeccionQRAutoservicio(QWidget *parent);
    QWidget *_buildSeccionQRRecibo(QWidget *parent);
    QWidget *_buildSeccionAjustesRecogida(QWidget *parent);
    TileImporte *importe(const QString &columna) const;

    // Branches.
    PageTask<> _cargarDireccionPrincipal();
    PageTask<> _cargarSucursales();
    PageTask<> _cargarRepartidoresMasterActivos();
    PageTask<> _mostrarDialogoAgregarSucursal();
    PageTask<> _mostrarDialogoEditarSucursal(QJsonObject sucursal);
    // The dialog's step: the branch written (a new one, or the one of `id`); a refusal is the dialog's message.
    PageTask<std::optional<QString>> _escribirSucursal(QString id, SucursalesService::DatosSucursal datos);
    PageTask<> _mostrarDialogoEliminarSucursal(QJsonObject sucursal);
    PageTask<> _alCambiarSoloMaster(bool valor);
    void mostrarSucursales();
    QWidget *_buildSucursalItem(const QJsonObject &sucursal, QWidget *parent);

    // Self-service link and code sheet.
    void _probarFormulario();
    PageTask<> _imprimirQR(QString enlace);
    PageTask<> _abrirIntegraciones();

    void mensaje(const QString &texto, const QColor &color, int ms, const QString &icono = {});
    // A read of stored values failed: the page shows why in place of its values and offers no save.
    void cargaFallida(const QString &que, const QString &sentencia);

    std::optional<QString> m_tenantId;
    // Why the stored values could not be read (empty once they were): defaults shown then are no stored values.
    QString m_errorCarga;
    class AvisoCarga *m_avisoCarga = nullptr;
    std::optional<QString> m_filaId;
    ConfiguracionEnvios m_config;
    EmpresaService::InterruptoresWhatsApp m_whatsapp;
    bool m_cargando = true;
    bool m_guardando = false;
    QString m_seccion;
    std::optional<Instantanea> m_inicial;
    bool m_hayCambios = false;
    std::optional<DireccionPrincipal> m_direccion;
    QList<QJsonObject> m_sucursales;
    int m_mastersActivos = 0;

    QStackedWidget *m_marco = nullptr;
    QStackedWidget *m_vistas = nullptr;
    QHash<QString, int> m_indiceSeccion;
    QPushButton *m_guardar = nullptr;
    QHash<QString, FilaInterruptor *> m_interruptores; // by column
    QList<TileImporte *> m_importes;
    FilaInterruptor *m_whatsappEmisores = nullptr;
    FilaInterruptor *m_whatsappDestinatarios = nullptr;
    TileDeslizador *m_radio = nullptr;
    TileDeslizador *m_intervalo = nullptr;
    QRadioButton *m_feePorcentaje = nullptr;
    QRadioButton *m_feeFijo = nullptr;
    TileTexto *m_urlQr1 = nullptr;
    TileTexto *m_urlQr2 = nullptr;
    TileTexto *m_textoQr1 = nullptr;
    TileTexto *m_textoQr2 = nullptr;
    TileTextoArea *m_promocional = nullptr;
    QLabel *m_ejemploLibras = nullptr;
    QLabel *m_ejemploFee = nullptr;
    QHash<QString, QWidget *> m_dependientes; // parts shown only while a setting holds: by a name of this page
    QrView *m_qrAutoservicio = nullptr;
    QrView *m_vistaQr1 = nullptr;
    QrView *m_vistaQr2 = nullptr;
    QWidget *m_autoservicioConEmpresa = nullptr;
    QWidget *m_autoservicioSinEmpresa = nullptr;
    QWidget *m_cajaDireccion = nullptr;
    QLabel *m_lineaDireccion = nullptr;
    QVBoxLayout *m_listaSucursales = nullptr;
};
