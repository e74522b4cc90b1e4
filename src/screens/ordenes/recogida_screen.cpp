/*
 * Lets the user book a pickup: choose or create a sender, choose a date, and store the order with
 * a collector if one is found. The state object m_estado holds the sender list, the selection, the
 * date and the loading flag; methods change it and then call notificar(), and the page redraws its
 * waiting cover on the cambiado signal. The tenant id has to be loaded first, because the sender
 * list and both inserts depend on it. The long steps are coroutines, each announcing its end with
 * a signal that also fires when validation stops it.
 */
#include "screens/ordenes/recogida_screen.h"

#include "data/reglas_telefono.h"
#include "models/fecha_iso.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/centered_column.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/current_user.h"
#include "services/lectura_paginada.h"
#include "services/notificacion_repartidor_service.h"
#include "services/ordenes/asignacion_repartidor.h"
#include "services/ordenes/nombre_creado_por.h"
#include "services/service_text.h"
#include "widgets/orden_form_estado.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"
#include "widgets/ordenes/seccion_cliente.h"
#include "widgets/ordenes/seccion_fecha_entrega.h"
#include "widgets/shared_layout.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcRecogida, "quenzar.recogida")

namespace {

// A form field with its caption above it.
QLineEdit *campoConEtiqueta(QVBoxLayout *layout, QWidget *parent, const QString &objectName, const QString &etiqueta,
                            const QString &hint = {}) {
    QLineEdit *campo = FormularioOrden::campo(parent, objectName, hint);
    layout->addWidget(FormularioOrden::conEtiqueta(etiqueta, campo, parent));
    return campo;
}

} // namespace

// Builds the page from the inside out: the sender section with its hidden form, the date section
// and the button go into a scroll area, which is then combined with the waiting cover. The
// connections come after that, because they need m_crearEmisor, made by buildSeccionEmisorForm(),
// and the selector owned by m_emisor.
RecogidaScreen::RecogidaScreen(QWidget *parent)
    : QWidget(parent)
    , m_estado(new OrdenFormEstado(this)) {
    setObjectName(QStringLiteral("RecogidaScreen"));
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("recogidaContenido"));
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(24, 16, 24, 0);

    auto *cabecera = new QHBoxLayout;
    m_volver = FormularioOrden::cabeceraPagina(cabecera, QStringLiteral("Crear Recogida"), contenido);
    columna->addLayout(cabecera);

    const auto [scroll, form, secciones] = FormularioOrden::desplazable(QStringLiteral("formularioRecogida"));
    m_emisor =
        new SeccionCliente(m_estado, SeccionCliente::Parte::Emisor, VarianteSelectorCliente::recogidaEmisor(), form);
    m_emisor->anadirDebajo(buildSeccionEmisorForm());
    m_fecha = new SeccionFechaEntrega(m_estado, SeccionFechaEntrega::Variante::reservarRecogida(), form);
    m_crearRecogida = new QPushButton(QStringLiteral("Crear Recogida"), form);
    m_crearRecogida->setObjectName(QStringLiteral("crearRecogida"));
    m_crearRecogida->setMinimumHeight(44);
    m_crearRecogida->setStyleSheet(QStringLiteral("QPushButton { background: #43A047; color: white; border-radius: 8px;"
                                                  " padding: 0 20px; font-weight: bold; }"));
    secciones->addWidget(m_emisor);
    secciones->addWidget(m_fecha);
    secciones->addWidget(m_crearRecogida);
    secciones->addStretch(1);
    scroll->setWidget(new CenteredColumn(form, 600, QMargins(0, 8, 0, 24)));

    const FormularioOrden::CuerpoConEspera cuerpo =
        FormularioOrden::cuerpoConEspera(scroll, QStringLiteral("esperaRecogida"), contenido);
    m_espera = cuerpo.espera;
    columna->addWidget(cuerpo.cuerpo, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SharedLayout(contenido, QStringLiteral("recogida"), this));

    SelectorCliente *selector = m_emisor->selector();
    // The search list and the new sender form give way to each other: asking to search closes the
    // form, and asking to add closes the list. The add request is a toggle, so a second one closes
    // the form again.
    connect(selector, &SelectorCliente::buscarSolicitado, this, [this] { abrirFormulario(false); });
    connect(m_emisor, &SeccionCliente::agregarSolicitado, this, [this] {
        m_emisor->selector()->setListaAbierta(false);
        abrirFormulario(!m_formularioAbierto);
    });
    connect(m_volver, &QToolButton::clicked, this, &RecogidaScreen::volver);
    connect(m_fecha, &SeccionFechaEntrega::seleccionSolicitada, this, [this] { _seleccionarFechaRecogida(); });
    connect(m_crearEmisor, &QPushButton::clicked, this, [this] { _crearNuevoEmisor(); });
    connect(m_crearRecogida, &QPushButton::clicked, this, [this] { _crearRecogida(); });
    connect(m_estado, &OrdenFormEstado::cambiado, this, &RecogidaScreen::refrescar);
    // Sets the cover's first state by hand, as no change has been announced yet.
    refrescar();

    // Queued so that the load begins from the event loop, after the constructor has returned. With
    // no signed-in user datosCargados is emitted straight away, and a direct call could emit it
    // before the creator of the page had connected to it.
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

// The fifty states, built on the first call and shared afterwards, so the returned reference stays
// valid. The text shown is also the text stored in provincia_estado and later used to choose a
// collector, so changing a spelling here changes the data and can break that match.
const QStringList &RecogidaScreen::estadosUsa() {
    static const QStringList estados{
        QStringLiteral("Alabama"),        QStringLiteral("Alaska"),        QStringLiteral("Arizona"),
        QStringLiteral("Arkansas"),       QStringLiteral("California"),    QStringLiteral("Colorado"),
        QStringLiteral("Connecticut"),    QStringLiteral("Delaware"),      QStringLiteral("Florida"),
        QStringLiteral("Georgia"),        QStringLiteral("Hawaii"),        QStringLiteral("Idaho"),
        QStringLiteral("Illinois"),       QStringLiteral("Indiana"),       QStringLiteral("Iowa"),
        QStringLiteral("Kansas"),         QStringLiteral("Kentucky"),      QStringLiteral("Louisiana"),
        QStringLiteral("Maine"),          QStringLiteral("Maryland"),      QStringLiteral("Massachusetts"),
        QStringLiteral("Michigan"),       QStringLiteral("Minnesota"),     QStringLiteral("Mississippi"),
        QStringLiteral("Missouri"),       QStringLiteral("Montana"),       QStringLiteral("Nebraska"),
        QStringLiteral("Nevada"),         QStringLiteral("New Hampshire"), QStringLiteral("New Jersey"),
        QStringLiteral("New Mexico"),     QStringLiteral("New York"),      QStringLiteral("North Carolina"),
        QStringLiteral("North Dakota"),   QStringLiteral("Ohio"),          QStringLiteral("Oklahoma"),
        QStringLiteral("Oregon"),         QStringLiteral("Pennsylvania"),  QStringLiteral("Rhode Island"),
        QStringLiteral("South Carolina"), QStringLiteral("South Dakota"),  QStringLiteral("Tennessee"),
        QStringLiteral("Texas"),          QStringLiteral("Utah"),          QStringLiteral("Vermont"),
        QStringLiteral("Virginia"),       QStringLiteral("Washington"),    QStringLiteral("West Virginia"),
        QStringLiteral("Wisconsin"),      QStringLiteral("Wyoming")};
    return estados;
}

SelectorCliente *RecogidaScreen::selectorEmisor() const {
    return m_emisor->selector();
}

// Builds the new sender form and sets the field pointers that vaciarFormulario() and
// _crearNuevoEmisor() use. It has to run before either of them and before the constructor connects
// m_crearEmisor.
QWidget *RecogidaScreen::buildSeccionEmisorForm() {
    m_formulario = new QWidget;
    m_formulario->setObjectName(QStringLiteral("formularioNuevoEmisor"));
    auto *form = new QVBoxLayout(m_formulario);
    form->setContentsMargins(0, 8, 0, 0);
    form->setSpacing(10);
    auto *linea = new QFrame(m_formulario);
    linea->setFrameShape(QFrame::HLine);
    linea->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    form->addWidget(linea);
    form->addWidget(FormularioOrden::etiqueta(QStringLiteral("Nuevo Emisor"), m_formulario, true));

    m_nombre = campoConEtiqueta(form, m_formulario, QStringLiteral("nuevoEmisorNombre"), QStringLiteral("Nombre *"));
    m_apellidos =
        campoConEtiqueta(form, m_formulario, QStringLiteral("nuevoEmisorApellidos"), QStringLiteral("Apellidos *"));
    // For display only, which is why no member keeps it: _crearNuevoEmisor() writes the country
    // itself, as "USA".
    QLineEdit *pais = campoConEtiqueta(form, m_formulario, QStringLiteral("nuevoEmisorPais"), QStringLiteral("País"));
    pais->setText(QStringLiteral("Estados Unidos"));
    pais->setReadOnly(true);
    pais->setEnabled(false);

    m_estadoUsa = new QComboBox(m_formulario);
    m_estadoUsa->setObjectName(QStringLiteral("nuevoEmisorEstado"));
    m_estadoUsa->setMinimumHeight(36);
    m_estadoUsa->addItems(estadosUsa());
    // Filling an empty combo box selects its first item. Going back to -1 forces a deliberate
    // choice; otherwise "Alabama" would pass the required check without being picked.
    m_estadoUsa->setCurrentIndex(-1);
    form->addWidget(FormularioOrden::conEtiqueta(QStringLiteral("Estado/Provincia *"), m_estadoUsa, m_formulario));

    m_ciudad =
        campoConEtiqueta(form, m_formulario, QStringLiteral("nuevoEmisorCiudad"), QStringLiteral("Ciudad/Municipio *"));
    m_zip = campoConEtiqueta(form, m_formulario, QStringLiteral("nuevoEmisorZip"), QStringLiteral("ZIP Code *"));
    m_zip->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_zip));
    m_zip->setInputMethodHints(Qt::ImhDigitsOnly);
    m_telefono = campoConEtiqueta(form, m_formulario, QStringLiteral("nuevoEmisorTelefono"),
                                  QStringLiteral("Teléfono *"), QStringLiteral("10 dígitos"));
    // The pattern accepts zero to ten digits because it also has to accept a number still being
    // typed. Nine digits are therefore possible here, and it is _crearNuevoEmisor() that insists
    // on exactly ten.
    m_telefono->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), m_telefono));
    m_telefono->setMaxLength(10);
    m_telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = campoConEtiqueta(form, m_formulario, QStringLiteral("nuevoEmisorEmail"), QStringLiteral("Email *"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_direccion = campoConEtiqueta(form, m_formulario, QStringLiteral("nuevoEmisorDireccion"),
                                   QStringLiteral("Dirección (opcional)"), QStringLiteral("Calle y número"));

    m_crearEmisor = new QPushButton(Icons::icon(QStringLiteral("add"), Qt::white, 18), QStringLiteral("Crear Emisor"),
                                    m_formulario);
    m_crearEmisor->setObjectName(QStringLiteral("crearEmisor"));
    m_crearEmisor->setMinimumHeight(40);
    m_crearEmisor->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; border-radius: 8px;"
                                                " padding: 0 16px; }"));
    form->addWidget(m_crearEmisor);

    // A new state makes the city typed for the old one meaningless.
    connect(m_estadoUsa, &QComboBox::currentIndexChanged, this, [this] { m_ciudad->clear(); });
    // Starts closed; abrirFormulario() shows it on request.
    m_formulario->setVisible(false);
    return m_formulario;
}

// Runs on each announced change of the state. The cover is raised as well as shown, so that it
// lies above the form it shares the space with.
void RecogidaScreen::refrescar() {
    m_espera->setVisible(m_estado->cargando);
    if (m_estado->cargando)
        m_espera->raise();
}

// Keeps the flag and the widget in step. The toggle in the constructor reads the flag, since a
// widget's own visibility also depends on whether its parents are shown.
void RecogidaScreen::abrirFormulario(bool abierto) {
    m_formularioAbierto = abierto;
    m_formulario->setVisible(abierto);
}

void RecogidaScreen::vaciarFormulario() {
    for (QLineEdit *campo : {m_nombre, m_apellidos, m_email, m_telefono, m_direccion, m_zip})
        campo->clear();
    m_estadoUsa->setCurrentIndex(-1);
    // Needed even though a change of state clears the city: if the combo box was already at -1,
    // setting -1 again emits no signal and the typed city would remain.
    m_ciudad->clear();
}

void RecogidaScreen::_mostrarMensaje(const QString &texto) {
    SnackBar::show(this, texto);
}

// Does nothing when the page is outside a navigator or there is no page to go back to.
void RecogidaScreen::volver() {
    if (Navigator *nav = Navigator::of(this); nav && nav->canPop())
        nav->popPage(this);
}

// Reads the user, then the name to record as the order's creator, then the senders. Each of the
// three exits emits datosCargados, so a listener is told even when nothing was loaded. After the
// two early exits the tenant id is still unset, and creating a sender or a pickup then ends in an
// error message.
PageTask<> RecogidaScreen::_loadCurrentTenantId() {
    if (!CurrentUser::authId()) {
        Log::info(lcRecogida(), QStringLiteral("Sin usuario autenticado: la página queda vacía"));
        Q_EMIT datosCargados();
        co_return;
    }
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (!usuario.ok()) {
        Log::error(lcRecogida(), QStringLiteral("No se leyó el usuario: ") + usuario.error);
        Q_EMIT datosCargados();
        co_return;
    }
    const UsuarioActual &u = usuario.usuario;
    m_currentTenantId = u.tenantId;
    m_estado->tenantId = u.tenantId;
    m_currentUserName = u.nombreGuardado();
    // An empty role is passed on as no value, so that it is not taken for a role whose name is
    // blank.
    const QString creadoPor = co_await NombreCreadoPor::determinar(
        m_currentTenantId, u.rol.isEmpty() ? std::nullopt : std::optional<QString>(u.rol), m_currentUserName);
    m_nombreCreadoPor = creadoPor;
    co_await _cargarDatos();
    Q_EMIT datosCargados();
}

// Reloads the tenant's senders, both when the page opens and after a sender is created. A failed
// read is logged and goes no further: the assignment never happens, so the previous list stays,
// and callers carry on as after a success.
PageTask<> RecogidaScreen::_cargarDatos() {
    if (!m_currentTenantId)
        co_return;
    const QString tenant = *m_currentTenantId;
    m_estado->cargando = true;
    m_estado->notificar();
    try {
        m_estado->emisores = co_await leerClientesPorNombre(QStringLiteral("emisores"), tenant);
        Log::success(lcRecogida(), QStringLiteral("%1 emisores cargados").arg(m_estado->emisores.size()));
    } catch (const std::exception &e) {
        Log::error(lcRecogida(), QStringLiteral("Error al cargar emisores: ") + ServiceText::forLog(e));
    }
    // Reached with or without an error, so the cover is lifted either way. _crearNuevoEmisor()
    // relies on this to end its own loading state.
    m_estado->cargando = false;
    m_estado->notificar();
    // The whole list again, whatever the search field holds.
    m_emisor->mostrarTodas();
}

// Validates the form, stores the sender, selects it and reloads the list. Field values are read
// before the first suspension, except the address, which is read while the row is built and is
// also ahead of it.
PageTask<> RecogidaScreen::_crearNuevoEmisor() {
    const QString nombre = m_nombre->text().trimmed();
    const QString apellidos = m_apellidos->text().trimmed();
    // No selection becomes an empty string, so the state can go through the same required check as
    // the text fields.
    const QString estadoUsa = m_estadoUsa->currentIndex() >= 0 ? m_estadoUsa->currentText() : QString();
    const QString ciudad = m_ciudad->text();
    const QString zip = m_zip->text().trimmed();
    const QString telefono = m_telefono->text().trimmed();
    const QString email = m_email->text().trimmed();
    // The order decides what the user sees, because only the first failing rule is reported. An
    // empty phone breaks both the required rule and the ten-digit rule; with the required rules
    // first, the message is that the phone is missing, not that it has the wrong length.
    const std::pair<bool, QString> reglas[] = {
        {nombre.isEmpty(), QStringLiteral("El nombre es obligatorio")},
        {apellidos.isEmpty(), QStringLiteral("Los apellidos son obligatorios")},
        {estadoUsa.isEmpty(), QStringLiteral("La provincia/estado es obligatoria")},
        {ciudad.isEmpty(), QStringLiteral("El municipio/ciudad es obligatorio")},
        {zip.isEmpty(), QStringLiteral("El código postal (ZIP Code) es obligatorio")},
        {telefono.isEmpty(), QStringLiteral("El teléfono es obligatorio")},
        {email.isEmpty(), QStringLiteral("El email es obligatorio")},
        {ReglasTelefono::soloDigitos(telefono).size() != 10, QStringLiteral("El teléfono debe tener 10 dígitos")},
        {!email.contains(QLatin1Char('@')), QStringLiteral("El email no es válido")},
    };
    for (const auto &[falla, mensaje] : reglas) {
        if (falla) {
            _mostrarMensaje(mensaje);
            Q_EMIT emisorTerminado();
            co_return;
        }
    }
    m_estado->cargando = true;
    m_estado->notificar();
    try {
        // Thrown inside the try so that the catch below lifts the cover and shows the message; an
        // early return here would leave the page in its loading state.
        if (!m_currentTenantId)
            throw std::runtime_error("❌ ERROR: _currentTenantId es null");
        // The two name fields share one column, joined by a space. The tenant id ties the row to
        // the list _cargarDatos() reads back.
        const QJsonObject fila{
            {QStringLiteral("nombre"), nombre + QLatin1Char(' ') + apellidos},
            {QStringLiteral("email"), email},
            {QStringLiteral("telefono"), ReglasTelefono::soloDigitos(telefono)},
            {QStringLiteral("direccion"), m_direccion->text().trimmed()},
            {QStringLiteral("municipio"), ciudad},
            {QStringLiteral("provincia_estado"), estadoUsa},
            {QStringLiteral("zip_code"), zip},
            {QStringLiteral("pais"), QStringLiteral("USA")},
            {QStringLiteral("tenant_id"), *m_currentTenantId},
        };
        const QJsonObject guardada =
            co_await supabase().from(QStringLiteral("emisores")).insert(fila).select().single();
        // The stored row becomes the selection, not the one sent: fila has no id, and
        // _crearRecogida() copies the sender's id into the order.
        m_estado->emisorSeleccionado = guardada;
        // Closed and emptied only after the insert has succeeded, so a failure leaves the typed
        // data in place for another try.
        abrirFormulario(false);
        vaciarFormulario();
        m_estado->notificar();
        // Also clears the loading flag, so the success path doesn't do it here. If this reload
        // fails the success message still appears, and rightly, since the sender is already
        // stored.
        co_await _cargarDatos();
        _mostrarMensaje(QStringLiteral("Emisor creado exitosamente"));
    } catch (const std::exception &e) {
        Log::error(lcRecogida(), QStringLiteral("Error al crear emisor: ") + ServiceText::forLog(e));
        m_estado->cargando = false;
        m_estado->notificar();
        _mostrarMensaje(QStringLiteral("Error al crear emisor: ") + ServiceText::forUser(e));
    }
    Q_EMIT emisorTerminado();
}

// Opens the calendar on the date already chosen, if there is one. Closing it without a choice
// returns no value, and the earlier date is kept.
PageTask<> RecogidaScreen::_seleccionarFechaRecogida() {
    const std::optional<QDateTime> elegida =
        co_await elegirDiaHastaUnAno(this, m_estado->fechaEntrega, m_currentTenantId);
    if (elegida) {
        m_estado->fechaEntrega = *elegida;
        m_estado->notificar();
    }
}

// Finds a collector for the sender's state. A sender without a state or a failed read gives no
// value instead of an error, because a pickup may be stored without a collector. The arguments are
// taken by value so that the coroutine owns them while it is suspended.
PageTask<std::optional<QString>> RecogidaScreen::_asignarRecolector(QJsonObject emisor, QString tenantId) {
    const QString estadoUsa = ServiceText::ofColumn(emisor, "provincia_estado");
    if (estadoUsa.isEmpty())
        co_return std::nullopt;
    try {
        // Oldest first, so that "the first collector" is the same on every read.
        const QJsonArray recolectores = co_await leerEnPaginas([tenantId] {
            // A function rather than a finished query, so that the paged read can ask for a fresh
            // one. The id settles ties between equal creation times; without it, rows could change
            // places between pages and be repeated or missed.
            return supabase()
                .from(QStringLiteral("usuarios"))
                .select(QStringLiteral("id, nombre, email, provincias_asignadas, tipo_vehiculo, rol, tipo_repartidor"))
                .eq(QStringLiteral("rol"), QStringLiteral("REPARTIDOR"))
                .eq(QStringLiteral("tipo_repartidor"), QStringLiteral("RECOLECTOR"))
                .eq(QStringLiteral("tenant_id"), tenantId)
                .order(QStringLiteral("created_at"), true)
                .order(QStringLiteral("id"), true);
        });
        co_return AsignacionRepartidor::elegir(filasDe(recolectores), estadoUsa,
                                               AsignacionRepartidor::Variante::Recogida);
    } catch (const std::exception &e) {
        Log::warning(lcRecogida(), QStringLiteral("No se leyeron los recolectores: ") + ServiceText::forLog(e));
    }
    co_return std::nullopt;
}

// Checks the selection, stores the order, notifies the collector, resets the page and closes it.
// Failed checks and a failed insert emit recogidaTerminada and leave the selection and the date
// untouched, so the user can correct and repeat.
PageTask<> RecogidaScreen::_crearRecogida() {
    // A second click while the first is still running stops here, without a signal. This works
    // because the flag is set below before the first suspension; setting it later would let a
    // double click store two orders.
    if (m_estado->cargando)
        co_return;
    if (!OrdenFormEstado::elegido(m_estado->emisorSeleccionado)) {
        _mostrarMensaje(QStringLiteral("Por favor selecciona o crea un emisor"));
        Q_EMIT recogidaTerminada();
        co_return;
    }
    if (!m_estado->fechaEntrega) {
        _mostrarMensaje(QStringLiteral("Por favor selecciona una fecha de recogida"));
        Q_EMIT recogidaTerminada();
        co_return;
    }
    // Copies, because the shared state can change while the task is suspended; the collector and
    // the order row must be based on the same sender.
    const QJsonObject emisor = *m_estado->emisorSeleccionado;
    const QDateTime fecha = *m_estado->fechaEntrega;
    m_estado->cargando = true;
    m_estado->notificar();
    QString mensaje;
    try {
        if (!m_currentTenantId)
            throw std::runtime_error("❌ ERROR: _currentTenantId es null");
        const QString tenant = *m_currentTenantId;
        // Chosen before the insert, as the name is part of the row.
        const std::optional<QString> recolector = co_await _asignarRecolector(emisor, tenant);
        // The destination columns carry the sender's own data, because the sender's address is
        // where the driver has to go. Likewise fecha_entrega holds the pickup date. Without a
        // collector repartidor_nombre is stored as null.
        const QJsonObject fila{
            {QStringLiteral("emisor_nombre"), ServiceText::columnOrNull(emisor, "nombre")},
            {QStringLiteral("emisor_id"), ServiceText::columnOrNull(emisor, "id")},
            {QStringLiteral("direccion_destino"), ServiceText::ofColumn(emisor, "direccion")},
            {QStringLiteral("municipio_destino"), ServiceText::columnOrNull(emisor, "municipio")},
            {QStringLiteral("provincia_destino"), ServiceText::columnOrNull(emisor, "provincia_estado")},
            {QStringLiteral("telefono_destinatario"), ServiceText::columnOrNull(emisor, "telefono")},
            {QStringLiteral("descripcion"),
             QStringLiteral("Recogida programada para ") + ServiceText::ofColumn(emisor, "nombre")},
            {QStringLiteral("estado"), QStringLiteral("POR RECOGER")},
            {QStringLiteral("tipo_orden"), QStringLiteral("RECOGIDA")},
            {QStringLiteral("fecha_creacion"), localIsoNow()},
            {QStringLiteral("fecha_entrega"), FechaIso::format(fecha)},
            {QStringLiteral("repartidor_nombre"), recolector ? QJsonValue(*recolector) : QJsonValue()},
            {QStringLiteral("creado_por_nombre"), NombreCreadoPor::paraOrden(m_nombreCreadoPor, m_currentUserName)},
            {QStringLiteral("tenant_id"), tenant},
        };
        // Done only when the stored row comes back: a refusal or a row the rules hide is a failure.
        const QJsonObject creada = co_await supabase()
                                       .from(QStringLiteral("ordenes"))
                                       .insert(fila)
                                       .select(QStringLiteral("id, numero_orden"))
                                       .single();
        // A missing number doesn't undo the order, which is already stored; the message then reads
        // "Recogida #N/A creada exitosamente".
        const QJsonValue numeroValor = creada.value(QLatin1String("numero_orden"));
        const QString numero = numeroValor.isNull() || numeroValor.isUndefined() ? QStringLiteral("N/A")
                                                                                 : ServiceText::ofValue(numeroValor);
        const QString id = ServiceText::ofColumn(creada, "id");
        Log::success(lcRecogida(), QStringLiteral("Recogida #%1 creada").arg(numero));
        // The notification needs a collector to address and an order id to refer to, so it is
        // skipped if either is empty.
        if (recolector && !recolector->isEmpty() && !id.isEmpty())
            co_await NotificacionRepartidorService::enviarNotificacionPushRecolector(numero, id, *recolector);
        // Prepared here, where the number and collector are in scope, and shown after the reset.
        // Passing both values in one arg() call fills the two places in a single pass, so a
        // percent sign in the number can't disturb the second. With number 1042 and no collector
        // it reads "Recogida #1042 creada exitosamente. Sin recolector asignado."
        mensaje =
            recolector && !recolector->isEmpty()
                ? QStringLiteral("Recogida #%1 creada exitosamente. Recolector asignado: %2").arg(numero, *recolector)
                : QStringLiteral("Recogida #%1 creada exitosamente. Sin recolector asignado.").arg(numero);
    } catch (const std::exception &e) {
        Log::error(lcRecogida(), QStringLiteral("Error al crear recogida: ") + ServiceText::forLog(e));
        m_estado->cargando = false;
        m_estado->notificar();
        _mostrarMensaje(QStringLiteral("Error al crear recogida: ") + ServiceText::forUser(e));
        Q_EMIT recogidaTerminada();
        co_return;
    }

    // Returns the page to its starting state instead of relying on it being closed: when there is
    // no page to go back to, it stays open and must be ready for the next pickup.
    m_estado->cargando = false;
    m_estado->emisorSeleccionado.reset();
    m_estado->fechaEntrega.reset();
    m_emisor->selector()->busqueda()->clear();
    m_emisor->selector()->setListaAbierta(false);
    abrirFormulario(false);
    m_estado->notificar();
    // The user may have moved on while the order was being stored, and then the message is left
    // out.
    if (isVisible())
        _mostrarMensaje(mensaje);
    Q_EMIT recogidaTerminada();
    // Leaves the message on screen for half a second before the page closes. The signal above has
    // already gone out, so listeners don't wait for this.
    co_await sleepFor(500ms);
    Navigator *nav = Navigator::of(this);
    // Checked again after the pause, during which the user may have gone back or opened another
    // page; only a page still in front closes itself.
    if (isVisible() && nav && nav->canPop() && nav->current() == this)
        nav->popPage(this);
}
