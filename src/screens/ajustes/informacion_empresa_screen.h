#pragma once

#include "platform/ui/page_task.h"
#include "services/ajustes/pais_operacion_service.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class SelectorPaisOperacion;
class Spinner;
class VistaLogo;

// The company administrator's page of his company's `tenants` row: name, contact data, logo, description, main
// address and operating country, and his own password. Edits stay on the page until "Guardar Cambios"; a change
// of operating country also assigns the couriers the provinces of the new country.
class InformacionEmpresaScreen : public QWidget {
    Q_OBJECT
public:
    explicit InformacionEmpresaScreen(QWidget *parent = nullptr);

    // Up to this available width the form is one column.
    static constexpr int kAnchoUnaColumna = 600;
    // Up to this one the header's logo, the logo's buttons and the save buttons stand one above the other too.
    static constexpr int kAnchoEstrecho = 360;

    // State, for tests.
    bool cargando() const { return m_cargando; }
    bool guardando() const { return m_guardando; }
    bool subiendo() const { return m_subiendo; }
    const std::optional<QString> &tenantId() const { return m_tenantId; }
    const QList<PaisOperacion> &paises() const { return m_paises; }
    QString paisOperacion() const { return m_paisOperacion; }
    QString logoUrl() const { return m_logoUrl; }
    const QByteArray &imagenElegida() const { return m_imagenElegida; }
    QString paisDireccion() const { return m_paisDireccion; }
    QString provincia() const { return m_provincia; }
    QString municipio() const { return m_municipio; }
    const QStringList &provincias() const { return m_provincias; }
    const QStringList &municipios() const { return m_municipios; }
    bool unaColumna() const { return m_unaColumna; }
    bool estrecho() const { return m_estrecho; }

    // Lays the form out for an available width (the form card does it on every resize).
    void disponer(int ancho);

    PageTask<> _guardarCambios();

Q_SIGNALS:
    // A load of the company ended (read or failed).
    void cargaTerminada();
    // The main address's lists arrived.
    void listasCargadas();
    // A save ended, whatever its outcome.
    void guardadoTerminado();
    // A picked logo's upload ended (or the pick failed).
    void logoTerminado();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PageTask<> _loadCurrentTenantId();
    PageTask<> _loadEmpresaData();
    PageTask<> _cargarDatosDireccionPrincipal();
    // `guardadas`: the lists of the address as read with the record, whose failed read counts as the page's
    // (cargaFallida); a list of a country or province just chosen is left empty when it fails.
    PageTask<> _cargarProvinciasDireccionPrincipal(bool guardadas = false);
    PageTask<> _cargarMunicipiosDireccionPrincipal(bool guardadas = false);
    QStringList _obtenerPaisesDisponiblesDireccionPrincipal() const;
    PageTask<> _selectImageFromGallery();
    PageTask<> _uploadImageToSupabase();
    void _removeImage();
    PageTask<bool> _verificarPaisOperacion();
    PageTask<> _alElegirPais(QString pais);
    PageTask<> _mostrarLicencia();
    void _mostrarMensaje(const QString &texto, bool exito);

    QWidget *_buildHeader();
    QWidget *_buildFormulario();
    QWidget *_buildActionButtons();
    void mostrarCargando(bool cargando);
    void refrescarCabecera();
    void refrescarLogo();
    void refrescarDireccion();
    void refrescarBotones();
    // The company could not be read: the page shows why in place of its form and offers no save.
    void cargaFallida(const QString &sentencia);

    std::optional<QString> m_tenantId;
    // Why the company could not be read (empty once it was): empty fields then are no stored values.
    QString m_errorCarga;
    class AvisoCarga *m_avisoCarga = nullptr;
    QList<QWidget *> m_partes; // header, form and buttons, hidden after a failed read
    bool m_cargando = true;
    bool m_guardando = false;
    bool m_subiendo = false;
    QList<PaisOperacion> m_paises;
    QString m_paisOperacion;
    QString m_paisOperacionCargado;
    QString m_paisDireccion;
    QString m_provincia;
    QString m_municipio;
    QStringList m_provincias;
    QStringList m_municipios;
    QString m_logoUrl; // the address the next save writes; empty after "Eliminar"
    QByteArray m_imagenElegida;
    bool m_unaColumna = false;
    bool m_estrecho = false;

    QStackedWidget *m_marco = nullptr;
    VistaLogo *m_logoCabecera = nullptr;
    QLabel *m_tituloCabecera = nullptr;
    QLabel *m_emailCabecera = nullptr;
    QLabel *m_telefonoCabecera = nullptr;
    QLineEdit *m_nombre = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_telefono = nullptr;
    QPlainTextEdit *m_direccion = nullptr;
    QLineEdit *m_zip = nullptr;
    QLabel *m_zipEtiqueta = nullptr;
    QLineEdit *m_sitioWeb = nullptr;
    QPlainTextEdit *m_descripcion = nullptr;
    QLineEdit *m_contrasenaActual = nullptr;
    QLineEdit *m_contrasena = nullptr;
    QLineEdit *m_confirmacion = nullptr;
    SelectorPaisOperacion *m_selectorPais = nullptr;
    QComboBox *m_paisDireccionCombo = nullptr;
    QComboBox *m_provinciaCombo = nullptr;
    QComboBox *m_municipioCombo = nullptr;
    QList<QBoxLayout *> m_pares;     // the rows of two fields side by side in the wide layout
    QList<QBoxLayout *> m_apilables; // the rows that stack in the narrow layout
    VistaLogo *m_logoVista = nullptr;
    QPushButton *m_seleccionarLogo = nullptr;
    QPushButton *m_eliminarLogo = nullptr;
    QPushButton *m_cancelar = nullptr;
    QPushButton *m_guardar = nullptr;
    Spinner *m_guardarSpinner = nullptr;
};
