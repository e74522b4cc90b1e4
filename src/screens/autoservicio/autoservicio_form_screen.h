#pragma once

#include "platform/ui/page_task.h"
#include "services/autoservicio/autoservicio_service.h"

#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <optional>

class ClockTimer;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class Spinner;

// The order form a company's customers fill in themselves, for one company (`tenantId`, else the signed-in
// user's). It stands alone: no shell, no sign-in. Typing a phone number looks the person up 1 s after typing stops
// and fills in what the company knows; "Crear Orden" checks the form and submits it. Everything goes through the
// company's two self-service backend functions, which serve active companies only (AutoservicioService).
class AutoservicioFormScreen : public QWidget {
    Q_OBJECT
public:
    explicit AutoservicioFormScreen(std::optional<QString> tenantId, QWidget *parent = nullptr);
    ~AutoservicioFormScreen() override;

    // The company key of a self-service link (its `tenant_id` query value), or of a bare key.
    static std::optional<QString> tenantIdDeEnlace(const QString &enlace);

    int _getLongitudMaximaTelefono() const;
    QString _getHintTextTelefono() const;
    bool _isValidPhoneNumber(const QString &telefono) const;

    const std::optional<QString> &tenantId() const { return m_tenantId; }
    const std::optional<QString> &paisOperacion() const { return m_paisOperacion; }
    const std::optional<QJsonObject> &emisorEncontrado() const { return m_emisorEncontrado; }
    const std::optional<QJsonObject> &destinatarioEncontrado() const { return m_destinatarioEncontrado; }
    bool cargando() const { return m_cargando; }

    QLineEdit *telefonoEmisor() const { return m_telefonoEmisor; }
    QLineEdit *nombreEmisor() const { return m_nombreEmisor; }
    QLineEdit *emailEmisor() const { return m_emailEmisor; }
    QLineEdit *empresaEmisor() const { return m_empresaEmisor; }
    QLineEdit *telefonoDestinatario() const { return m_telefonoDestinatario; }
    QLineEdit *nombreDestinatario() const { return m_nombreDestinatario; }
    QLineEdit *direccionDestinatario() const { return m_direccionDestinatario; }
    QLineEdit *consejo() const { return m_consejo; }
    QComboBox *provincia() const { return m_provincia; }
    QComboBox *municipio() const { return m_municipio; }
    QPushButton *buscarEmisor() const { return m_buscarEmisor; }
    QPushButton *buscarDestinatario() const { return m_buscarDestinatario; }
    QPushButton *botonCrear() const { return m_crear; }
    QLabel *codigoEmisor() const { return m_codigoEmisor; }
    QLabel *codigoDestinatario() const { return m_codigoDestinatario; }

Q_SIGNALS:
    // Start-up finished (company, country and provinces known, or given up).
    void empresaCargada();
    // A lookup finished (found or not, or given up).
    void busquedaTerminada();
    // A submission ended without an order.
    void envioDetenido();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSeccionEmisor();
    QWidget *buildSeccionDestinatario();
    void refrescar();
    void _mostrarMensaje(const QString &texto, bool esError = true);
    void _onTelefonoEmisorChanged();
    void _onTelefonoDestinatarioChanged();
    void limpiarEmisor();
    void limpiarDestinatario();
    void llenarEmisor(const QJsonObject &fila, bool conTelefono);
    void llenarDestinatario(const QJsonObject &fila, bool conTelefono);
    void elegirProvincia(const QString &provincia);
    void limpiarFormulario();
    QString codigoPais() const;

    PageTask<> _arranque();
    PageTask<> _cargarTenantIdDesdeURL();
    PageTask<> _cargarInformacionEmpresa();
    void _cargarMunicipiosPorProvincia(const QString &provincia);
    PageTask<> _buscarEmisorPorTelefono();
    PageTask<> _buscarEmisorPorTelefonoAutomatico();
    PageTask<> _buscarDestinatarioPorTelefono();
    PageTask<> _buscarDestinatarioPorTelefonoAutomatico();
    PageTask<> _mostrarModalNoEncontrado(QString tipo);
    PageTask<> _mostrarResultadoBusqueda(AutoservicioService::Respuesta r, QString tipo);
    PageTask<> _crearOrden();
    PageTask<> _mostrarExito(QString numeroOrden);

    std::optional<QString> m_parametro;
    std::optional<QString> m_tenantId;
    std::optional<QString> m_paisOperacion;
    QStringList m_provincias;
    QHash<QString, QStringList> m_municipiosPorProvincia;
    std::optional<QString> m_nombreEmpresa;
    std::optional<QString> m_logoUrl;
    std::optional<QJsonObject> m_emisorEncontrado;
    std::optional<QJsonObject> m_destinatarioEncontrado;
    bool m_cargando = false;
    bool m_buscandoEmisor = false;
    bool m_buscandoDestinatario = false;
    // Lookups started per section; an answer to an older one than the last is dropped.
    int m_turnoEmisor = 0;
    int m_turnoDestinatario = 0;

    ClockTimer *m_debounceEmisor;
    ClockTimer *m_debounceDestinatario;
    QLabel *m_version;
    QToolButton *m_atras;
    QWidget *m_equilibrio;
    QLineEdit *m_telefonoEmisor;
    QLabel *m_contadorEmisor;
    QLineEdit *m_nombreEmisor;
    QLineEdit *m_emailEmisor;
    QLineEdit *m_empresaEmisor;
    QLineEdit *m_telefonoDestinatario;
    QLabel *m_contadorDestinatario;
    QLineEdit *m_nombreDestinatario;
    QLineEdit *m_direccionDestinatario;
    QComboBox *m_provincia;
    QComboBox *m_municipio;
    QLineEdit *m_consejo;
    QLabel *m_codigoEmisor;
    QLabel *m_codigoDestinatario;
    QPushButton *m_buscarEmisor;
    QPushButton *m_buscarDestinatario;
    Spinner *m_spinnerEmisor;
    Spinner *m_spinnerDestinatario;
    QPushButton *m_crear;
    Spinner *m_spinnerCrear;
};
