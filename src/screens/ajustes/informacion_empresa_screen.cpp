/*
 * Shows and edits one company's profile: contact data, operating country, main address, logo and
 * the user's own password. Loading runs as a chain of coroutines: first the current user's tenant,
 * then the country list, then the company, and last the province and municipality lists its
 * address needs. Edits stay in the widgets and in a few members until a save checks them and
 * writes the profile, then the repartidores' provinces, then the password. `m_errorCarga` links
 * the two halves: a failed read hides the form and blocks saving until a retry clears it. The
 * refresh methods redraw widgets from the members, so a change to a member needs the matching
 * refresh call after it.
 */
#include "screens/ajustes/informacion_empresa_screen.h"

#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "platform/ui/theme.h"
#include "services/cuentas_service.h"
#include "services/current_user.h"
#include "services/empresa_service.h"
#include "services/paises_service.h"
#include "services/service_text.h"
#include "widgets/ajustes/ajustes_tiles.h"
#include "widgets/ajustes/aviso_carga.h"
#include "widgets/ajustes/dialogos_pais.h"
#include "widgets/ajustes/selector_pais_operacion.h"
#include "widgets/ajustes/vista_logo.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcInformacionEmpresa, "quenzar.informacion_empresa")

namespace {

// Leads the list of address countries, whatever the operating country is.
const QString kPaisPorDefecto = QStringLiteral("Estados Unidos");

// A field with its label above it.
QWidget *campoEtiquetado(const QString &etiqueta, QWidget *control, QWidget *parent, QLabel **etiquetaOut = nullptr) {
    auto *caja = new QWidget(parent);
    auto *layout = new QVBoxLayout(caja);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *l = new QLabel(etiqueta, caja);
    l->setStyleSheet(QStringLiteral("font-weight: 600;"));
    l->setWordWrap(true);
    layout->addWidget(l);
    // The control arrives with the form as its parent and moves into the box, so label and control
    // are placed, hidden and destroyed together.
    control->setParent(caja);
    layout->addWidget(control);
    if (etiquetaOut)
        *etiquetaOut = l;
    return caja;
}

// `teclado` only guides on-screen keyboards. It does not filter what is typed or pasted, so a
// field with `Qt::ImhDigitsOnly` can still hold letters.
QLineEdit *campoTexto(const QString &objectName, const QString &hint, Qt::InputMethodHints teclado, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setPlaceholderText(hint);
    e->setInputMethodHints(teclado);
    e->setStyleSheet(AjustesUi::estiloCampo());
    return e;
}

QPlainTextEdit *area(const QString &objectName, const QString &hint, int lineas, QWidget *parent) {
    auto *e = new QPlainTextEdit(parent);
    e->setObjectName(objectName);
    e->setPlaceholderText(hint);
    // Tab moves on to the next field instead of writing a tab character into the text.
    e->setTabChangesFocus(true);
    e->setStyleSheet(AjustesUi::estiloCampo());
    // The height follows the font: with a line spacing of 17 and 2 lines it is 17 * 2 + 18 = 52
    // pixels. Longer text scrolls inside the box.
    const int alto = e->fontMetrics().lineSpacing() * lineas + 18;
    e->setFixedHeight(alto);
    return e;
}

QLineEdit *contrasena(const QString &objectName, const QString &hint, QWidget *parent) {
    QLineEdit *e = campoTexto(objectName, hint, Qt::ImhHiddenText | Qt::ImhNoPredictiveText, parent);
    e->setEchoMode(QLineEdit::Password);
    // A new style sheet replaces the one `campoTexto` set, so the base style is repeated in front
    // of the extra rule.
    e->setStyleSheet(AjustesUi::estiloCampo() + QStringLiteral(" QLineEdit { lineedit-password-character: 8226; }"));
    return e;
}

QComboBox *selector(const QString &objectName, QWidget *parent) {
    auto *c = new QComboBox(parent);
    c->setObjectName(objectName);
    c->setStyleSheet(Theme::dropDown());
    // A long entry or hint is cut rather than widening the form past a narrow window.
    c->setMinimumWidth(120);
    return c;
}

// Fills a picker with `opciones` and shows `valor` chosen (no selection when it is not among them).
void llenar(QComboBox *combo, const QStringList &opciones, const QString &valor) {
    // Emptying and refilling changes the current index several times. With signals blocked, nobody
    // listening to the combo takes that for a change of value.
    const QSignalBlocker bloqueo(combo);
    combo->clear();
    combo->addItems(opciones);
    // At index -1 the combo shows its placeholder. With options A and B, the value B gives 1,
    // while C gives -1 because `indexOf` finds nothing. An empty value is tested first, so it
    // cannot match an empty entry in the list.
    combo->setCurrentIndex(valor.isEmpty() ? -1 : opciones.indexOf(valor));
}

// A text trimmed, none when nothing is left.
std::optional<QString> opcional(const QString &texto) {
    // "  Calle 5 " becomes "Calle 5", and a text of spaces alone becomes `nullopt`, so a blank
    // field is saved as no value rather than as an empty string.
    const QString t = texto.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

RoundedCard *tarjetaEmpresa(const QString &objectName, QWidget *parent) {
    auto *c = new RoundedCard(Qt::white, 12, parent);
    c->setObjectName(objectName);
    c->setBorder(QColor(0xE0, 0xE0, 0xE0));
    return c;
}

} // namespace

InformacionEmpresaScreen::InformacionEmpresaScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("InformacionEmpresaScreen"));
    m_marco = AjustesUi::marcoConEspera(this, QStringLiteral("cargandoEmpresa"));

    auto *columna = new QWidget;
    auto *tarjetas = new QVBoxLayout(columna);
    tarjetas->setContentsMargins(0, 0, 0, 0);
    tarjetas->setSpacing(16);
    // The notice sits in the same column as the form's parts, above them. It can therefore be seen
    // only while the frame shows the body page, not the waiting page.
    m_avisoCarga = new AvisoCarga(columna);
    connect(m_avisoCarga, &AvisoCarga::reintentar, this, [this] {
        mostrarCargando(true);
        _loadCurrentTenantId();
    });
    tarjetas->addWidget(m_avisoCarga);
    // A braced list is evaluated from left to right, so header, form and buttons are built in that
    // order. `refrescarBotones` touches widgets of all three and must not run before this line is
    // done.
    m_partes = {_buildHeader(), _buildFormulario(), _buildActionButtons()};
    for (QWidget *parte : std::as_const(m_partes))
        tarjetas->addWidget(parte);
    tarjetas->addStretch(1);
    QScrollArea *scroll = AjustesUi::cuerpoDesplazable(columna, 900, m_marco);
    scroll->setObjectName(QStringLiteral("cuerpoEmpresa"));
    // `mostrarCargando` expects this page at index 1, so no other page may be added to the frame
    // before it.
    m_marco->addWidget(scroll);

    mostrarCargando(true);
    // The load starts from the event loop, after the constructor has returned, which gives the
    // creator time to connect to `cargaTerminada` and the other signals.
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

// Start and load.

PageTask<> InformacionEmpresaScreen::_loadCurrentTenantId() {
    if (!CurrentUser::authId())
        co_return;
    // A retry has to undo what `cargaFallida` did: the old error would keep saving blocked and
    // would also make `_cargarDatosDireccionPrincipal` skip the municipalities, and the parts
    // would stay hidden.
    m_errorCarga.clear();
    m_avisoCarga->ocultar();
    for (QWidget *parte : std::as_const(m_partes))
        parte->show();
    refrescarBotones();
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    // Without a known user there is no tenant to read for. The frame still switches to the body
    // page, because the notice with its retry lives there.
    if (!usuario.ok()) {
        cargaFallida(usuario.error);
        m_cargando = false;
        mostrarCargando(false);
        Q_EMIT cargaTerminada();
        co_return;
    }
    m_tenantId = usuario.tenantId();
    if (!m_tenantId)
        co_return;
    // The picker gets its countries before `_loadEmpresaData` sets the chosen one. The list is
    // also kept in `m_paises`, where choosing and saving look up the rule of a country.
    m_paises = co_await PaisOperacionService::cargarPaises();
    m_selectorPais->setPaises(m_paises);
    co_await _loadEmpresaData();
}

// Fills the form from the stored company. The first load, the cancel button and the end of a
// successful save all come through here, so text typed into the company's fields is replaced by
// what is stored.
PageTask<> InformacionEmpresaScreen::_loadEmpresaData() {
    if (!m_tenantId) {
        m_cargando = false;
        mostrarCargando(false);
        Q_EMIT cargaTerminada();
        co_return;
    }
    m_cargando = true;
    mostrarCargando(true);
    const LecturaEmpresa lectura = co_await EmpresaService::leer(*m_tenantId);
    // Two cases end here: the read failed and brings its own error, or it worked and found no
    // company, which gets a fixed text. Both count as a failed load, so the fields cannot be
    // saved.
    if (!lectura.empresa) {
        m_cargando = false;
        mostrarCargando(false);
        cargaFallida(lectura.fallo() ? lectura.error : QStringLiteral("no se encontró la empresa"));
        Q_EMIT cargaTerminada();
        co_return;
    }
    // `lectura` lives in the coroutine's frame, so this reference stays valid until the coroutine
    // ends, across the later waits too.
    const Empresa &e = *lectura.empresa;
    m_nombre->setText(e.nombre.value_or(QString()));
    m_telefono->setText(e.telefono.value_or(QString()));
    m_direccion->setPlainText(e.direccion.value_or(QString()));
    m_zip->setText(e.zipCode.value_or(QString()));
    m_email->setText(e.emailContacto.value_or(QString()));
    m_sitioWeb->setText(e.sitioWeb.value_or(QString()));
    m_descripcion->setPlainText(e.descripcion.value_or(QString()));
    m_logoUrl = e.logoUrl.value_or(QString());
    m_paisOperacion = e.paisOperacion;
    // The country as stored, kept apart from `m_paisOperacion`, which follows the picker.
    // `_guardarCambios` compares the two to see whether the country changed.
    m_paisOperacionCargado = e.paisOperacion;
    m_selectorPais->setPais(m_paisOperacion);
    m_paisDireccion = e.paisDireccionPrincipal;
    // Province and municipality are taken as stored for now. The list loads below check them and
    // clear a name the lists do not contain.
    m_provincia = e.provincia.value_or(QString());
    m_municipio = e.municipio.value_or(QString());
    // The form shows once its address lists are read too: one that fails is the page's failed read.
    co_await _cargarDatosDireccionPrincipal();
    // Execution also gets here when an address list failed. The parts then stay hidden by
    // `cargaFallida`, and the page switch below brings up the notice instead of the form.
    m_cargando = false;
    refrescarDireccion();
    refrescarLogo();
    refrescarCabecera();
    mostrarCargando(false);
    Q_EMIT cargaTerminada();
}

// Main address.

PageTask<> InformacionEmpresaScreen::_cargarDatosDireccionPrincipal() {
    // The order matters: municipalities are asked for by country and province, and the first load
    // may clear a province that is not in its list. The second load is skipped then, and also when
    // the first one failed.
    if (!m_paisDireccion.isEmpty()) {
        co_await _cargarProvinciasDireccionPrincipal(true);
        if (!m_provincia.isEmpty() && m_errorCarga.isEmpty())
            co_await _cargarMunicipiosDireccionPrincipal(true);
    }
    // Emitted at the end in each case, also when there was no country to load for or a read
    // failed.
    Q_EMIT listasCargadas();
}

// A list that could not be read is no list of the backend's: judged against it, the stored province or
// municipality was cleared, and the save wrote null over it.
PageTask<> InformacionEmpresaScreen::_cargarProvinciasDireccionPrincipal(bool guardadas) {
    // The country is copied because the user can choose another one during the wait. If A is
    // chosen and then B, the answer for A finds `m_paisDireccion` equal to B and is dropped, so it
    // cannot fill the picker with the wrong provinces.
    const QString pais = m_paisDireccion;
    const PaisesService::LecturaNombres lectura = co_await PaisesService::leerProvinciasPorPais(pais);
    // A later choice of country has its own load.
    if (pais != m_paisDireccion)
        co_return;
    // `guardadas` says that the province being checked came from the stored company. A failure
    // then leaves before the list and the stored names are touched, and fails the whole page.
    if (lectura.fallo() && guardadas) {
        cargaFallida(lectura.error);
        co_return;
    }
    m_provincias = lectura.nombres;
    // A province the list does not know is dropped together with its municipality and the
    // municipality list, since both depend on it. The next save then writes no value for either.
    if (!m_provincia.isEmpty() && !m_provincias.contains(m_provincia)) {
        m_provincia.clear();
        m_municipio.clear();
        m_municipios.clear();
    }
    refrescarDireccion();
}

// Works like the province load, one level down: a failed read of stored data fails the page, and a
// municipality not in the list is cleared while the province stays.
PageTask<> InformacionEmpresaScreen::_cargarMunicipiosDireccionPrincipal(bool guardadas) {
    const QString pais = m_paisDireccion;
    const QString provincia = m_provincia;
    const PaisesService::LecturaNombres lectura = co_await PaisesService::leerMunicipiosPorProvincia(pais, provincia);
    // Both keys are compared, because two countries can have a province of the same name. An
    // answer for an earlier choice is dropped.
    if (pais != m_paisDireccion || provincia != m_provincia)
        co_return;
    if (lectura.fallo() && guardadas) {
        cargaFallida(lectura.error);
        co_return;
    }
    m_municipios = lectura.nombres;
    if (!m_municipio.isEmpty() && !m_municipios.contains(m_municipio))
        m_municipio.clear();
    refrescarDireccion();
}

// Offers the default country and, when it is another one, the operating country. With "Cuba" as
// operating country the list is "Estados Unidos", "Cuba"; with "Estados Unidos" or none chosen it
// has one entry.
QStringList InformacionEmpresaScreen::_obtenerPaisesDisponiblesDireccionPrincipal() const {
    QStringList paises{kPaisPorDefecto};
    if (!m_paisOperacion.isEmpty() && m_paisOperacion != kPaisPorDefecto)
        paises << m_paisOperacion;
    return paises;
}

// Redraws the three address pickers from the members. Each level is enabled only once the level
// above has a value, and its placeholder tells the user which choice comes first.
void InformacionEmpresaScreen::refrescarDireccion() {
    llenar(m_paisDireccionCombo, _obtenerPaisesDisponiblesDireccionPrincipal(), m_paisDireccion);
    llenar(m_provinciaCombo, m_provincias, m_provincia);
    llenar(m_municipioCombo, m_municipios, m_municipio);
    m_provinciaCombo->setEnabled(!m_paisDireccion.isEmpty());
    m_provinciaCombo->setPlaceholderText(m_paisDireccion.isEmpty() ? QStringLiteral("Selecciona primero el país")
                                                                   : QStringLiteral("Selecciona la provincia"));
    m_municipioCombo->setEnabled(!m_provincia.isEmpty());
    m_municipioCombo->setPlaceholderText(m_provincia.isEmpty() ? QStringLiteral("Selecciona primero la provincia")
                                                               : QStringLiteral("Selecciona el municipio"));
}

// Logo.

PageTask<> InformacionEmpresaScreen::_selectImageFromGallery() {
    // One upload at a time: the button is disabled during an upload, and this check also covers a
    // click that was already on its way.
    if (m_subiendo)
        co_return;
    std::optional<QByteArray> jpeg;
    // A failure of the picker arrives as an exception. It is logged and shown here, and the logo
    // in use stays unchanged.
    try {
        // Decoded and encoded again: what is stored is a picture, whatever the file was.
        jpeg = co_await imagePicker().pickJpeg(this, ImageSource::Gallery, ImagePickOptions{800, 800, 85});
    } catch (const std::exception &e) {
        Log::error(lcInformacionEmpresa(),
                   QStringLiteral("Error al seleccionar la imagen: %1").arg(ServiceText::forLog(e)));
        _mostrarMensaje(QStringLiteral("Error al seleccionar la imagen: ") + ServiceText::forUser(e), false);
        Q_EMIT logoTerminado();
        co_return;
    }
    // No picture came back, so there is nothing to show or upload.
    if (!jpeg)
        co_return;
    // The picture is shown from its bytes at once, before the upload gives it a url.
    m_imagenElegida = *jpeg;
    refrescarLogo();
    co_await _uploadImageToSupabase();
}

PageTask<> InformacionEmpresaScreen::_uploadImageToSupabase() {
    // A picture needs a tenant to be stored under. The signal is still emitted, so whoever waits
    // for the logo is not left waiting.
    if (!m_tenantId || m_imagenElegida.isEmpty()) {
        Q_EMIT logoTerminado();
        co_return;
    }
    m_subiendo = true;
    refrescarBotones();
    const EmpresaService::LogoSubido subido = co_await EmpresaService::subirLogo(*m_tenantId, m_imagenElegida);
    // The flag is reset before the result is looked at, so the button comes back after a failure
    // as well as after a success.
    m_subiendo = false;
    refrescarBotones();
    if (subido.ok()) {
        // The url is only kept here; `_guardarCambios` puts it in the profile. After a failed
        // upload `m_logoUrl` keeps its earlier value, and that is what a save would write.
        m_logoUrl = subido.url;
        _mostrarMensaje(QStringLiteral("Logo subido correctamente"), true);
    } else {
        _mostrarMensaje(QStringLiteral("Error al subir la imagen: ") + subido.error, false);
    }
    refrescarLogo();
    Q_EMIT logoTerminado();
}

void InformacionEmpresaScreen::_removeImage() {
    // Nothing is asked or sent: the next save writes the company without a logo.
    m_imagenElegida.clear();
    // Both sources have to go, because `refrescarLogo` takes either one as a logo.
    m_logoUrl.clear();
    refrescarLogo();
}

void InformacionEmpresaScreen::refrescarLogo() {
    // There is a logo when picked bytes or a url exist. The preview and its delete button follow
    // this; the logo in the header stays visible and is handed empty values when there is none.
    const bool hayLogo = !m_imagenElegida.isEmpty() || !m_logoUrl.isEmpty();
    m_logoVista->setLogo(m_imagenElegida, m_logoUrl);
    m_logoVista->setVisible(hayLogo);
    m_eliminarLogo->setVisible(hayLogo);
    m_logoCabecera->setLogo(m_imagenElegida, m_logoUrl);
}

// Operating country.

PageTask<> InformacionEmpresaScreen::_alElegirPais(QString pais) {
    // `pais` is taken by value because this coroutine waits for dialogs, and a reference to the
    // signal's argument could be gone by then. The address pickers are redrawn first, since their
    // country list includes the operating country.
    m_paisOperacion = pais;
    refrescarDireccion();
    const std::optional<PaisOperacion> entrada = PaisOperacionService::buscar(m_paises, pais);
    if (!entrada)
        co_return;
    // The dialogs only inform at this point: their answer is not used and the choice stays.
    // `_verificarPaisOperacion` decides at save time.
    if (entrada->regla() == PaisOperacion::Regla::Sancionado)
        co_await DialogosPais::sancion(this, pais);
    else if (entrada->regla() == PaisOperacion::Regla::Licenciado && pais == QLatin1String("Cuba"))
        co_await DialogosPais::licenciaCuba(this);
}

PageTask<> InformacionEmpresaScreen::_mostrarLicencia() {
    co_await DialogosPais::licenciaCuba(this);
}

// Decides whether a save may go on. A sanctioned country shows its dialog and stops the save,
// "Cuba" under the licence rule depends on the user's answer, and the other cases pass, including
// a country not found in `m_paises`.
PageTask<bool> InformacionEmpresaScreen::_verificarPaisOperacion() {
    const std::optional<PaisOperacion> entrada = PaisOperacionService::buscar(m_paises, m_paisOperacion);
    if (!entrada)
        co_return true;
    if (entrada->regla() == PaisOperacion::Regla::Sancionado) {
        co_await DialogosPais::sancion(this, m_paisOperacion);
        co_return false;
    }
    if (entrada->regla() == PaisOperacion::Regla::Licenciado && m_paisOperacion == QLatin1String("Cuba")) {
        const bool confirmado = co_await DialogosPais::licenciaCuba(this);
        co_return confirmado;
    }
    co_return true;
}

// Save.

PageTask<> InformacionEmpresaScreen::_guardarCambios() {
    // A second call during a save writes nothing; it only reports that it has ended.
    if (m_guardando) {
        Q_EMIT guardadoTerminado();
        co_return;
    }
    // Empty fields after a failed read are not the company's: saving them would erase what is stored.
    if (!m_errorCarga.isEmpty() || !m_tenantId) {
        // The load error is shown when there is one; otherwise the cause is the absent tenant.
        _mostrarMensaje(QStringLiteral("Error al guardar los cambios: ") +
                            (m_errorCarga.isEmpty() ? CurrentUser::kSinEmpresa : m_errorCarga),
                        false);
        Q_EMIT guardadoTerminado();
        co_return;
    }
    // New password and confirmation are compared and sent without surrounding spaces, while the
    // current one is sent exactly as typed.
    const QString nueva = m_contrasena->text().trimmed();
    const QString confirmacion = m_confirmacion->text().trimmed();
    const QString actual = m_contrasenaActual->text();
    // One filled field is enough to mean a password change, and then all three are required.
    // Spaces alone do not count as filled.
    if (!nueva.isEmpty() || !confirmacion.isEmpty() || !actual.trimmed().isEmpty()) {
        // The first rule that fails gives the message: a matching "abc12" has 5 characters and is
        // refused, "abc123" has 6 and passes. This happens before anything is written, so a
        // mistyped password cannot leave the profile saved and the password not.
        QString problema;
        if (nueva.isEmpty())
            problema = QStringLiteral("Por favor ingresa la nueva contraseña");
        else if (confirmacion.isEmpty())
            problema = QStringLiteral("Por favor confirma la nueva contraseña");
        else if (nueva != confirmacion)
            problema = QStringLiteral("Las contraseñas no coinciden");
        else if (nueva.size() < 6)
            problema = QStringLiteral("La contraseña debe tener al menos 6 caracteres");
        else if (actual.isEmpty())
            problema = QStringLiteral("Por favor ingresa tu contraseña actual");
        if (!problema.isEmpty()) {
            _mostrarMensaje(problema, false);
            Q_EMIT guardadoTerminado();
            co_return;
        }
    }
    // Set before the first wait, so that another click during a dialog or a request meets the
    // check at the top.
    m_guardando = true;
    refrescarBotones();
    // Each way out from here on has to call this, or the save button keeps its spinner and stays
    // disabled.
    auto terminar = [this] {
        m_guardando = false;
        refrescarBotones();
        Q_EMIT guardadoTerminado();
    };
    if (m_paisOperacion.isEmpty()) {
        _mostrarMensaje(QStringLiteral("Por favor selecciona el país de operación"), false);
        terminar();
        co_return;
    }
    // The question comes before the first write, so a refusal leaves the stored company as it was.
    const bool seguir = co_await _verificarPaisOperacion();
    if (!seguir) {
        terminar();
        co_return;
    }
    // A first choice is not a change: with nothing loaded and "Cuba" chosen this is false, with
    // "Cuba" loaded and "Estados Unidos" chosen it is true. It is worked out before the reload
    // below overwrites `m_paisOperacionCargado`.
    const bool cambioPais = !m_paisOperacionCargado.isEmpty() && m_paisOperacionCargado != m_paisOperacion;

    // Optional fields pass through `opcional`, so clearing one in the form clears it in the stored
    // profile as well.
    PerfilEmpresa perfil;
    perfil.nombre = m_nombre->text().trimmed();
    perfil.telefono = opcional(m_telefono->text());
    perfil.direccion = opcional(m_direccion->toPlainText());
    perfil.zipCode = opcional(m_zip->text());
    perfil.emailContacto = opcional(m_email->text());
    perfil.sitioWeb = opcional(m_sitioWeb->text());
    perfil.descripcion = opcional(m_descripcion->toPlainText());
    perfil.paisDireccionPrincipal = m_paisDireccion;
    perfil.provincia = opcional(m_provincia);
    perfil.municipio = opcional(m_municipio);
    perfil.logoUrl = opcional(m_logoUrl);
    perfil.paisOperacion = m_paisOperacion;
    // The profile goes first. If it fails, neither the repartidores' provinces nor the password
    // are touched.
    if (const std::optional<QString> error = co_await EmpresaService::guardarPerfil(*m_tenantId, perfil)) {
        _mostrarMensaje(QStringLiteral("Error al guardar los cambios: ") + *error, false);
        terminar();
        co_return;
    }

    bool provinciasActualizadas = false;
    // A failure here does not stop the save, because the profile with the new country is already
    // stored. The user is told to update the provinces by hand, and the password step still runs.
    if (cambioPais) {
        const std::optional<QString> error =
            co_await PaisOperacionService::actualizarProvinciasRepartidores(*m_tenantId, m_paisOperacion);
        if (error)
            _mostrarMensaje(QStringLiteral("País actualizado, pero hubo un problema al actualizar las provincias de "
                                           "los repartidores. Por favor, actualízalas manualmente."),
                            false);
        else
            provinciasActualizadas = true;
    }

    bool contrasenaCambiada = false;
    if (!nueva.isEmpty()) {
        // The last write. When it fails the profile is already saved; the method ends without a
        // success message or reload, and the typed passwords stay for another try.
        if (const std::optional<QString> error = co_await CuentasService::cambiarContrasenaPropia(actual, nueva)) {
            _mostrarMensaje(QStringLiteral("Error al cambiar la contraseña: ") + *error, false);
            terminar();
            co_return;
        }
        // The reload does not touch these fields. Left filled, they would make the next save try
        // to change the password again.
        m_contrasenaActual->clear();
        m_contrasena->clear();
        m_confirmacion->clear();
        contrasenaCambiada = true;
    }

    // The text grows with what was really done. With both extras it ends in "y contraseña cambiada
    // y provincias de repartidores actualizadas".
    QString exito = QStringLiteral("Información de la empresa actualizada correctamente");
    if (contrasenaCambiada)
        exito += QStringLiteral(" y contraseña cambiada");
    if (provinciasActualizadas)
        exito += QStringLiteral(" y provincias de repartidores actualizadas");
    _mostrarMensaje(exito, true);
    // Reads back what was stored and renews `m_paisOperacionCargado`, without which the next save
    // would see the same country change again. The buttons stay locked until it is done.
    co_await _loadEmpresaData();
    terminar();
}

void InformacionEmpresaScreen::_mostrarMensaje(const QString &texto, bool exito) {
    SnackBar::show(this, texto, exito ? SnackKind::Success : SnackKind::Error);
}

// Frame.

void InformacionEmpresaScreen::mostrarCargando(bool cargando) {
    // Page 0 is the waiting page and page 1 the scrolling body with notice and form.
    m_marco->setCurrentIndex(cargando ? 0 : 1);
}

QWidget *InformacionEmpresaScreen::_buildHeader() {
    RoundedCard *cabecera = tarjetaEmpresa(QStringLiteral("cabeceraEmpresa"), this);
    auto *fila = new QBoxLayout(QBoxLayout::LeftToRight, cabecera);
    fila->setContentsMargins(24, 20, 24, 20);
    fila->setSpacing(20);
    // Registered so that `disponer` can turn this row into a column on a narrow form.
    m_apilables << fila;
    m_logoCabecera = new VistaLogo(100, cabecera);
    m_logoCabecera->setObjectName(QStringLiteral("logoCabecera"));
    fila->addWidget(m_logoCabecera, 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(8);
    m_tituloCabecera = AjustesUi::titulo(QString(), 18, cabecera);
    m_tituloCabecera->setObjectName(QStringLiteral("tituloCabecera"));
    m_tituloCabecera->setWordWrap(true);
    textos->addWidget(m_tituloCabecera);
    // Builds a row of icon and text and returns the text label, whose parent is that row.
    // `refrescarCabecera` relies on this to hide the icon along with an empty text.
    auto lineaConSimbolo = [cabecera, textos](const QString &icono, const QString &objectName) {
        auto *fila = new QWidget(cabecera);
        auto *l = new QHBoxLayout(fila);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        l->addWidget(AjustesUi::simbolo(icono, AjustesUi::kGrisTexto, 16, fila));
        auto *texto = new ElidedLabel(fila);
        texto->setObjectName(objectName);
        texto->setStyleSheet(QStringLiteral("color: #616161;"));
        l->addWidget(texto, 1);
        textos->addWidget(fila);
        return texto;
    };
    m_emailCabecera = lineaConSimbolo(QStringLiteral("email"), QStringLiteral("emailCabecera"));
    m_telefonoCabecera = lineaConSimbolo(QStringLiteral("phone"), QStringLiteral("telefonoCabecera"));
    textos->addStretch(1);
    fila->addLayout(textos, 1);
    return cabecera;
}

// Copies what the form's fields hold at the moment of the call, saved or not. Typing alone does
// not update the header; the next call does.
void InformacionEmpresaScreen::refrescarCabecera() {
    const QString nombre = m_nombre->text();
    m_tituloCabecera->setText(nombre.isEmpty() ? QStringLiteral("Nombre de la Empresa") : nombre);
    m_emailCabecera->setText(m_email->text());
    // The label's parent is the row from `lineaConSimbolo`, so an empty email hides its icon too.
    m_emailCabecera->parentWidget()->setVisible(!m_email->text().isEmpty());
    m_telefonoCabecera->setText(m_telefono->text());
    m_telefonoCabecera->parentWidget()->setVisible(!m_telefono->text().isEmpty());
}

QWidget *InformacionEmpresaScreen::_buildFormulario() {
    RoundedCard *form = tarjetaEmpresa(QStringLiteral("formularioEmpresa"), this);
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(AjustesUi::titulo(QStringLiteral("Datos de la Empresa"), 14, form));

    // Puts two fields side by side with equal width and registers the row in `m_pares`, which
    // `disponer` stacks when the form has room for one column only.
    auto par = [this, layout](QWidget *a, QWidget *b) {
        auto *fila = new QBoxLayout(QBoxLayout::LeftToRight);
        fila->setSpacing(16);
        fila->addWidget(a, 1);
        fila->addWidget(b, 1);
        layout->addLayout(fila);
        m_pares << fila;
    };

    m_nombre =
        campoTexto(QStringLiteral("nombre"), QStringLiteral("Ingresa el nombre de tu empresa"), Qt::ImhNone, form);
    layout->addWidget(campoEtiquetado(QStringLiteral("Nombre de la Empresa *"), m_nombre, form));

    m_selectorPais = new SelectorPaisOperacion(form);
    // The coroutine is started and not waited for, so the signal returns at once while a dialog
    // may still be open.
    connect(m_selectorPais, &SelectorPaisOperacion::paisElegido, this, [this](const QString &p) { _alElegirPais(p); });
    connect(m_selectorPais, &SelectorPaisOperacion::licenciaTocada, this, [this] { _mostrarLicencia(); });
    layout->addWidget(m_selectorPais);

    m_email =
        campoTexto(QStringLiteral("email"), QStringLiteral("contacto@empresa.com"), Qt::ImhEmailCharactersOnly, form);
    m_telefono =
        campoTexto(QStringLiteral("telefono"), QStringLiteral("+1234567890"), Qt::ImhDialableCharactersOnly, form);
    par(campoEtiquetado(QStringLiteral("Email de Contacto"), m_email, form),
        campoEtiquetado(QStringLiteral("Teléfono"), m_telefono, form));

    auto *encabezado = AjustesUi::titulo(QStringLiteral("Dirección Principal (Bodega/Oficina Principal)"), 12, form);
    encabezado->setObjectName(QStringLiteral("encabezadoDireccion"));
    layout->addWidget(encabezado);
    m_direccion = area(QStringLiteral("direccion"), QStringLiteral("Calle, número"), 2, form);
    layout->addWidget(campoEtiquetado(QStringLiteral("Dirección (Calle y Número)"), m_direccion, form));

    m_paisDireccionCombo = selector(QStringLiteral("paisDireccion"), form);
    m_paisDireccionCombo->setPlaceholderText(QStringLiteral("Selecciona el país"));
    // `activated` fires for choices made by the user, not for the index set by `llenar`, so
    // redrawing the pickers does not start another load. Province and municipality belong to the
    // former country and are cleared before the new list is requested.
    connect(m_paisDireccionCombo, &QComboBox::activated, this, [this](int i) {
        m_paisDireccion = m_paisDireccionCombo->itemText(i);
        m_provincia.clear();
        m_municipio.clear();
        m_municipios.clear();
        refrescarDireccion();
        _cargarProvinciasDireccionPrincipal();
    });
    layout->addWidget(campoEtiquetado(QStringLiteral("País *"), m_paisDireccionCombo, form));

    m_provinciaCombo = selector(QStringLiteral("provincia"), form);
    // The same chain one level down: the municipality of the former province is cleared, then the
    // list for the new one is requested.
    connect(m_provinciaCombo, &QComboBox::activated, this, [this](int i) {
        m_provincia = m_provinciaCombo->itemText(i);
        m_municipio.clear();
        m_municipios.clear();
        refrescarDireccion();
        _cargarMunicipiosDireccionPrincipal();
    });
    m_municipioCombo = selector(QStringLiteral("municipio"), form);
    connect(m_municipioCombo, &QComboBox::activated, this,
            [this](int i) { m_municipio = m_municipioCombo->itemText(i); });
    par(campoEtiquetado(QStringLiteral("Provincia/Estado"), m_provinciaCombo, form),
        campoEtiquetado(QStringLiteral("Municipio/Ciudad"), m_municipioCombo, form));

    m_zip = campoTexto(QStringLiteral("zipCode"), QString(), Qt::ImhDigitsOnly, form);
    m_sitioWeb = campoTexto(QStringLiteral("sitioWeb"), QStringLiteral("https://www.empresa.com"),
                            Qt::ImhUrlCharactersOnly, form);
    // The label is created empty and kept in `m_zipEtiqueta`, because its wording depends on the
    // width and is written by `disponer`.
    par(campoEtiquetado(QString(), m_zip, form, &m_zipEtiqueta),
        campoEtiquetado(QStringLiteral("Sitio Web"), m_sitioWeb, form));

    // Logo.
    auto *bloqueLogo = new QWidget(form);
    bloqueLogo->setObjectName(QStringLiteral("bloqueLogo"));
    auto *logo = new QVBoxLayout(bloqueLogo);
    logo->setContentsMargins(0, 8, 0, 0);
    logo->setSpacing(10);
    logo->addWidget(AjustesUi::titulo(QStringLiteral("Logo de la Empresa"), 12, bloqueLogo));
    m_logoVista = new VistaLogo(120, bloqueLogo);
    m_logoVista->setObjectName(QStringLiteral("vistaLogo"));
    // Hidden until `refrescarLogo` finds a logo, as is the delete button below.
    m_logoVista->hide();
    logo->addWidget(m_logoVista);
    auto *botonesLogo = new QBoxLayout(QBoxLayout::LeftToRight);
    m_apilables << botonesLogo;
    m_seleccionarLogo = new QPushButton(Icons::icon(QStringLiteral("camera"), Qt::white, 18),
                                        QStringLiteral("Seleccionar Logo"), bloqueLogo);
    m_seleccionarLogo->setObjectName(QStringLiteral("seleccionarLogo"));
    m_seleccionarLogo->setStyleSheet(AjustesUi::estiloBoton(AjustesUi::kAzul) +
                                     QStringLiteral(" QPushButton:disabled { background: #90A4AE; }"));
    connect(m_seleccionarLogo, &QPushButton::clicked, this, [this] { _selectImageFromGallery(); });
    m_eliminarLogo = new QPushButton(Icons::icon(QStringLiteral("delete"), AjustesUi::kRojo, 18),
                                     QStringLiteral("Eliminar"), bloqueLogo);
    m_eliminarLogo->setObjectName(QStringLiteral("eliminarLogo"));
    m_eliminarLogo->setStyleSheet(AjustesUi::estiloBotonContorno(AjustesUi::kRojo));
    m_eliminarLogo->hide();
    connect(m_eliminarLogo, &QPushButton::clicked, this, [this] { _removeImage(); });
    botonesLogo->addWidget(m_seleccionarLogo);
    botonesLogo->addWidget(m_eliminarLogo);
    botonesLogo->addStretch(1);
    logo->addLayout(botonesLogo);
    logo->addWidget(AjustesUi::nota(QStringLiteral("Selecciona una imagen desde tu galería. Se recomienda una imagen "
                                                   "cuadrada de al menos 200x200 píxeles."),
                                    bloqueLogo));
    layout->addWidget(bloqueLogo);

    m_descripcion =
        area(QStringLiteral("descripcion"), QStringLiteral("Describe brevemente tu empresa y servicios..."), 4, form);
    layout->addWidget(campoEtiquetado(QStringLiteral("Descripción de la Empresa"), m_descripcion, form));

    // Security.
    auto *seguridad = new QHBoxLayout;
    seguridad->addWidget(AjustesUi::divisor(form), 1);
    auto *etiquetaSeguridad = new QLabel(QStringLiteral("Seguridad"), form);
    etiquetaSeguridad->setStyleSheet(QStringLiteral("color: #757575; font-weight: 600;"));
    seguridad->addWidget(etiquetaSeguridad);
    seguridad->addWidget(AjustesUi::divisor(form), 1);
    layout->addLayout(seguridad);
    auto *tituloContrasena = new QHBoxLayout;
    tituloContrasena->addWidget(AjustesUi::simbolo(QStringLiteral("lock"), AjustesUi::kAzul, 20, form));
    tituloContrasena->addWidget(AjustesUi::titulo(QStringLiteral("Cambiar Contraseña"), 12, form), 1);
    layout->addLayout(tituloContrasena);
    layout->addWidget(
        AjustesUi::nota(QStringLiteral("Deja estos campos vacíos si no deseas cambiar tu contraseña"), form));
    // The current password proves that whoever changes it holds the account, not only an open session.
    m_contrasenaActual = contrasena(QStringLiteral("contrasenaActual"), QStringLiteral("Tu contraseña de ahora"), form);
    layout->addWidget(campoEtiquetado(QStringLiteral("Contraseña Actual"), m_contrasenaActual, form));
    m_contrasena = contrasena(QStringLiteral("contrasena"), QStringLiteral("Mínimo 6 caracteres"), form);
    layout->addWidget(campoEtiquetado(QStringLiteral("Nueva Contraseña"), m_contrasena, form));
    m_confirmacion = contrasena(QStringLiteral("confirmacion"), QStringLiteral("Repite la contraseña"), form);
    layout->addWidget(campoEtiquetado(QStringLiteral("Confirmar Nueva Contraseña"), m_confirmacion, form));

    // The filter reports later width changes to `disponer`. The direct call gives the postal code
    // field its label and hint before any resize event has arrived, and so has to come after that
    // field is created.
    form->installEventFilter(this);
    disponer(1000);
    return form;
}

// Applies two limits to the inner width of the form: one stacks the field pairs, the other the
// header, logo and button rows. A width equal to a limit already counts as the narrow case.
void InformacionEmpresaScreen::disponer(int ancho) {
    m_unaColumna = ancho <= kAnchoUnaColumna;
    m_estrecho = ancho <= kAnchoEstrecho;
    for (QBoxLayout *fila : std::as_const(m_pares))
        fila->setDirection(m_unaColumna ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (QBoxLayout *fila : std::as_const(m_apilables))
        fila->setDirection(m_estrecho ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_zipEtiqueta->setText(m_unaColumna ? QStringLiteral("Código Postal (ZIP Code)")
                                        : QStringLiteral("Código Postal (ZIP)"));
    m_zip->setPlaceholderText(m_unaColumna ? QStringLiteral("Ej: 33101, 10001") : QStringLiteral("Ej: 33101"));
}

// The form is recognised by its object name, so a new name in `_buildFormulario` has to be
// repeated here or the layout stops following the width.
bool InformacionEmpresaScreen::eventFilter(QObject *watched, QEvent *event) {
    // Only a new width lays the form out again (a taller form must not undo a layout chosen for this width).
    if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("formularioEmpresa") &&
        static_cast<QResizeEvent *>(event)->oldSize().width() != static_cast<QResizeEvent *>(event)->size().width()) {
        // The limits refer to the room inside the margins: a form 700 wide with 24 on each side is
        // laid out for 652.
        const auto *form = static_cast<QWidget *>(watched);
        const QMargins m = form->layout()->contentsMargins();
        disponer(form->width() - m.left() - m.right());
    }
    // The event is passed on rather than consumed, so the form still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

QWidget *InformacionEmpresaScreen::_buildActionButtons() {
    RoundedCard *acciones = tarjetaEmpresa(QStringLiteral("accionesEmpresa"), this);
    auto *fila = new QBoxLayout(QBoxLayout::LeftToRight, acciones);
    m_apilables << fila;
    fila->setContentsMargins(24, 16, 24, 16);
    fila->setSpacing(12);
    fila->addStretch(1);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), acciones);
    m_cancelar->setObjectName(QStringLiteral("cancelar"));
    m_cancelar->setStyleSheet(AjustesUi::estiloBotonContorno(AjustesUi::kGrisTexto));
    // Cancelling reads the company again instead of restoring a local copy, so the fields show
    // what is stored now.
    connect(m_cancelar, &QPushButton::clicked, this, [this] { _loadEmpresaData(); });
    fila->addWidget(m_cancelar);
    m_guardar = new QPushButton(Icons::icon(QStringLiteral("check"), Qt::white, 18), QStringLiteral("Guardar Cambios"),
                                acciones);
    m_guardar->setObjectName(QStringLiteral("guardarCambios"));
    m_guardar->setStyleSheet(AjustesUi::estiloBoton(AjustesUi::kAzul) +
                             QStringLiteral(" QPushButton:disabled { background: #90CAF9; }"));
    // While saving, the button loses its text and icon. The minimum width keeps it from shrinking
    // around the spinner.
    m_guardar->setMinimumWidth(170);
    auto *dentro = new QHBoxLayout(m_guardar);
    dentro->setContentsMargins(0, 0, 0, 0);
    m_guardarSpinner = new Spinner(m_guardar, 18, Qt::white);
    m_guardarSpinner->hide();
    dentro->addWidget(m_guardarSpinner, 0, Qt::AlignCenter);
    connect(m_guardar, &QPushButton::clicked, this, [this] { _guardarCambios(); });
    fila->addWidget(m_guardar);
    return acciones;
}

// Records a failed read and puts the notice in place of the form. It does not switch the frame's
// page; its callers do that with `mostrarCargando(false)`, and without it the notice would stay
// behind the waiting page.
void InformacionEmpresaScreen::cargaFallida(const QString &sentencia) {
    m_errorCarga = sentencia;
    Log::error(lcInformacionEmpresa(), QStringLiteral("Error al cargar los datos de la empresa: %1").arg(sentencia));
    m_avisoCarga->mostrar(QStringLiteral("Error al cargar los datos de la empresa"), sentencia);
    for (QWidget *parte : std::as_const(m_partes))
        parte->hide();
    refrescarBotones();
}

void InformacionEmpresaScreen::refrescarBotones() {
    m_cancelar->setEnabled(!m_guardando);
    // Saving needs both no save under way and no failed read, since the fields would not hold the
    // company's data after a failure.
    m_guardar->setEnabled(!m_guardando && m_errorCarga.isEmpty());
    m_guardar->setText(m_guardando ? QString() : QStringLiteral("Guardar Cambios"));
    m_guardar->setIcon(m_guardando ? QIcon() : Icons::icon(QStringLiteral("check"), Qt::white, 18));
    m_guardarSpinner->setVisible(m_guardando);
    m_seleccionarLogo->setEnabled(!m_subiendo);
    m_seleccionarLogo->setText(m_subiendo ? QStringLiteral("Subiendo...") : QStringLiteral("Seleccionar Logo"));
    // The header is redrawn as well, so the start and end of a save or an upload also bring its
    // name, email and phone up to date with the fields.
    refrescarCabecera();
}
