/*
 * Builds the form for a new order, loads what its sections offer, and saves the order. The
 * sections share one OrdenFormEstado: they are built on it, the loads fill it, and its signals
 * drive the redraw of the waiting state and the automatic price. The signed-in user's company
 * comes first, because the price and signature settings wait for it through m_empresa, while
 * branches, country, clients and couriers load after it one step at a time. Saving checks the
 * shared state, builds one row from it, hands that to the creation service and replaces this page
 * with the orders page.
 */
#include "screens/ordenes/crear_orden_screen.h"

#include "models/fecha_iso.h"
#include "models/money.h"
#include "models/orden_valores.h"
#include "models/precio_envio.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/centered_column.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/configuracion_service.h"
#include "services/current_user.h"
#include "services/lectura_paginada.h"
#include "services/ordenes/asignacion_repartidor.h"
#include "services/ordenes/creacion_orden_service.h"
#include "services/ordenes/nombre_creado_por.h"
#include "services/paises_service.h"
#include "services/service_text.h"
#include "services/sucursales_service.h"
#include "widgets/orden_form_estado.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"
#include "widgets/ordenes/dialogo_crear_destinatario.h"
#include "widgets/ordenes/dialogo_crear_emisor.h"
#include "widgets/ordenes/modal_precio_obligatorio.h"
#include "widgets/ordenes/seccion_bultos.h"
#include "widgets/ordenes/seccion_cliente.h"
#include "widgets/ordenes/seccion_fecha_entrega.h"
#include "widgets/ordenes/seccion_firma.h"
#include "widgets/ordenes/seccion_items_adicionales.h"
#include "widgets/ordenes/seccion_notas.h"
#include "widgets/ordenes/seccion_pago.h"
#include "widgets/ordenes/seccion_recogida_sucursal.h"
#include "widgets/ordenes/seccion_remesa.h"
#include "widgets/ordenes/seccion_repartidor.h"
#include "widgets/ordenes/seccion_urgencia.h"
#include "widgets/shared_layout.h"
#include "widgets/shell_pages.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcCrearOrden, "quenzar.crear_orden")

namespace {} // namespace

// The widgets must exist before the signals are connected and the loads begin, since refrescar
// touches the overlay, the button and its spinner, and the loads report through the same state.
CrearOrdenScreen::CrearOrdenScreen(QWidget *parent)
    : QWidget(parent)
    , m_estado(new OrdenFormEstado(this)) {
    setObjectName(QStringLiteral("CrearOrdenScreen"));
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("crearOrdenContenido"));
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(24, 16, 24, 0);

    auto *cabecera = new QHBoxLayout;
    QToolButton *volver = FormularioOrden::cabeceraPagina(cabecera, QStringLiteral("Crear Nueva Orden"), contenido);
    columna->addLayout(cabecera);

    const FormularioOrden::CuerpoConEspera cuerpo =
        FormularioOrden::cuerpoConEspera(buildFormulario(), QStringLiteral("esperaFormulario"), contenido);
    m_cuerpo = cuerpo.cuerpo;
    m_espera = cuerpo.espera;
    m_spinner = cuerpo.spinner;
    columna->addWidget(m_cuerpo, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SharedLayout(contenido, QStringLiteral("crear_orden"), this));

    connect(volver, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->popPage(this);
    });
    // Two separate signals: cambiado only redraws the waiting state, while entradaPrecioCambiada
    // recalculates the price. _calcularPrecioAutomatico announces its own result through
    // notificar, so it is tied to the input signal and not to the general one.
    connect(m_estado, &OrdenFormEstado::cambiado, this, &CrearOrdenScreen::refrescar);
    connect(m_estado, &OrdenFormEstado::entradaPrecioCambiada, this, &CrearOrdenScreen::_calcularPrecioAutomatico);
    // Sets the first look by hand, as no change has been announced yet; it hides the overlay and
    // the button's spinner while nothing is loading.
    refrescar();

    // The two settings loads wait for m_empresa, which the first load completes on each of its
    // paths. With nobody signed in it is completed with nullopt, and the settings loads then go on
    // with their defaults.
    _loadCurrentTenantId();
    _cargarConfiguracionCalculo();
    _cargarConfiguracionFirma();
}

CrearOrdenScreen::~CrearOrdenScreen() {
    // Settings loads still waiting for the company end with the page.
    m_empresa.complete(std::nullopt);
}

// Creates the sections on the shared state, stacks them in one scrolling column and connects their
// requests to the page. The returned scroll area is still to be placed by the caller; the
// constructor wraps it together with the waiting overlay.
QWidget *CrearOrdenScreen::buildFormulario() {
    const auto [scroll, form, secciones] = FormularioOrden::desplazable(QStringLiteral("formularioOrden"));

    m_emisor =
        new SeccionCliente(m_estado, SeccionCliente::Parte::Emisor, VarianteSelectorCliente::crearEmisor(), form);
    m_destinatario = new SeccionCliente(m_estado, SeccionCliente::Parte::Destinatario,
                                        VarianteSelectorCliente::crearDestinatario(), form);
    m_fecha = new SeccionFechaEntrega(m_estado, SeccionFechaEntrega::Variante::crear(), form);
    m_repartidor = new SeccionRepartidor(m_estado, SeccionRepartidor::Variante::Crear, form);
    m_notas = new SeccionNotas(m_estado, SeccionNotas::Variante::Crear, form);
    m_bultos = new SeccionBultos(m_estado, form);
    m_urgencia = new SeccionUrgencia(m_estado, SeccionUrgencia::Variante::Crear, form);
    m_items = new SeccionItemsAdicionales(m_estado, form);
    m_remesa = new SeccionRemesa(m_estado, SeccionRemesa::Variante::Crear, form);
    m_firma = new SeccionFirma(m_estado, form);
    m_sucursal = new SeccionRecogidaSucursal(m_estado, form);
    m_pago = new SeccionPago(m_estado, SeccionPago::Variante::Crear, form);
    // The order of this list is the order of the sections on the page. The element type is spelled
    // out because the pointers have different classes and could not be deduced as one list.
    for (QWidget *s :
         std::initializer_list<QWidget *>{m_emisor, m_destinatario, m_fecha, m_repartidor, m_notas, m_bultos,
                                          m_urgencia, m_items, m_remesa, m_firma, m_sucursal, m_pago})
        secciones->addWidget(s);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), form);
    cancelar->setObjectName(QStringLiteral("cancelarOrden"));
    cancelar->setMinimumHeight(40);
    cancelar->setStyleSheet(QStringLiteral("QPushButton { background: #9E9E9E; color: white; border-radius: 8px;"
                                           " padding: 0 20px; }"));
    m_crear = new QPushButton(QStringLiteral("Crear Orden"), form);
    m_crear->setObjectName(QStringLiteral("crearOrden"));
    m_crear->setMinimumHeight(40);
    m_crear->setMinimumWidth(140);
    m_crear->setStyleSheet(QStringLiteral("QPushButton { background: #43A047; color: white; border-radius: 8px;"
                                          " padding: 0 20px; font-weight: bold; }"
                                          " QPushButton:disabled { background: #A5D6A7; }"));
    // The spinner sits in a layout inside the button itself, so it stays centred when the button
    // changes size. refrescar empties the button's text while the spinner shows, so the two never
    // overlap.
    auto *enBoton = new QHBoxLayout(m_crear);
    enBoton->setContentsMargins(0, 0, 0, 0);
    m_spinnerBoton = new Spinner(m_crear, 18, Qt::white);
    enBoton->addWidget(m_spinnerBoton, 0, Qt::AlignCenter);
    botones->addWidget(cancelar);
    botones->addWidget(m_crear);
    secciones->addLayout(botones);

    scroll->setWidget(new CenteredColumn(form, 700, QMargins(0, 8, 0, 24)));

    // The lambdas drop the PageTask that these methods return: the page does not wait for the
    // dialogs and lets each one finish by itself.
    connect(m_emisor, &SeccionCliente::agregarSolicitado, this, [this] { _mostrarDialogoCrearEmisor(); });
    connect(m_destinatario, &SeccionCliente::agregarSolicitado, this, [this] { _mostrarDialogoCrearDestinatario(); });
    connect(m_fecha, &SeccionFechaEntrega::seleccionSolicitada, this, [this] { _seleccionarFecha(); });
    connect(m_sucursal, &SeccionRecogidaSucursal::interruptorCambiado, this,
            [this](bool valor) { _cambiarRecogidaSucursal(valor); });
    connect(cancelar, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->popPage(this);
    });
    connect(m_crear, &QPushButton::clicked, this, [this] { _crearOrden(); });
    return scroll;
}

// Both the data load and the save set m_estado->cargando, so this one flag covers the form and
// disables the button in either case. The overlay is raised whenever it is shown, to keep it above
// the form.
void CrearOrdenScreen::refrescar() {
    m_espera->setVisible(m_estado->cargando);
    if (m_estado->cargando)
        m_espera->raise();
    m_crear->setEnabled(!m_estado->cargando);
    m_crear->setText(m_estado->cargando ? QString() : QStringLiteral("Crear Orden"));
    m_spinnerBoton->setVisible(m_estado->cargando);
}

void CrearOrdenScreen::_mostrarMensaje(const QString &texto, bool error) {
    SnackBar::show(this, texto, error ? SnackKind::Error : SnackKind::Success);
}

// Picks a courier from the loaded list by the recipient's province. A missing recipient or a null
// or absent province is passed on as nullopt, leaving that case to AsignacionRepartidor. The
// result can itself be nullopt, and the order is then saved without a courier.
std::optional<QString> CrearOrdenScreen::_asignarRepartidorAutomatico() const {
    std::optional<QString> provincia;
    if (OrdenFormEstado::elegido(m_estado->destinatarioSeleccionado)) {
        const QJsonValue v = m_estado->destinatarioSeleccionado->value(QLatin1String("provincia"));
        if (!v.isNull() && !v.isUndefined())
            provincia = ServiceText::ofValue(v);
    }
    return AsignacionRepartidor::elegir(m_estado->repartidores, provincia, AsignacionRepartidor::Variante::CrearOrden);
}

// Writes a price only when the settings and the current inputs give one. On nullopt it returns
// without touching the state, so a price typed by hand is kept.
void CrearOrdenScreen::_calcularPrecioAutomatico() {
    const std::optional<Money> precio = PrecioEnvio::calcularAutomatico(m_estado->precios, m_estado->entradaPrecio());
    if (!precio)
        return;
    // An automatic price is dollars (its currency choice is disabled meanwhile), and the amount to collect follows
    // it until its own currency is chosen.
    m_estado->precioTotal = precio->toString();
    m_estado->monedaPrecio = Moneda::USD;
    if (!m_estado->monedaCobroElegida)
        m_estado->monedaCobro = Moneda::USD;
    m_estado->notificar();
}

// Finds the user's company and then starts the loads that depend on it. Each path out must
// complete m_empresa, or the two settings loads would go on waiting, and must lead to
// datosCargados: the early exits emit it here, the normal path through _cargarDatos.
PageTask<> CrearOrdenScreen::_loadCurrentTenantId() {
    if (!CurrentUser::authId()) {
        Log::info(lcCrearOrden(), QStringLiteral("Sin usuario autenticado: el formulario queda vacío"));
        m_empresa.complete(std::nullopt);
        Q_EMIT datosCargados();
        co_return;
    }
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (!usuario.ok()) {
        _mostrarMensaje(MensajeErrorUsuario, true);
        m_empresa.complete(std::nullopt);
        Q_EMIT datosCargados();
        co_return;
    }
    // A reference into the local result, which lives in the coroutine's frame, so it remains valid
    // after the waits below.
    const UsuarioActual &u = usuario.usuario;
    m_currentTenantId = u.tenantId;
    m_estado->tenantId = u.tenantId;
    m_currentUserName = u.nombreGuardado();
    // Empty e-mail and role become nullopt, so that later code has a single form for "not known".
    m_currentUserEmail = u.email.isEmpty() ? std::nullopt : std::optional<QString>(u.email);
    m_currentUserRole = u.rol.isEmpty() ? std::nullopt : std::optional<QString>(u.rol);
    // Completed before the slower loads below, so the price and signature settings can be read
    // alongside them instead of after the last one.
    m_empresa.complete(m_currentTenantId);

    const QString creadoPor = co_await NombreCreadoPor::determinar(m_currentTenantId, u.rol, m_currentUserName);
    m_nombreCreadoPor = creadoPor;
    // Branches, then country and provinces, one after the other; the client and courier lists come
    // last. cargando is set only by that last load, so the form can already be used during the
    // earlier ones.
    co_await _cargarSucursales();
    co_await _cargarPaisOperacion();
    _cargarDatos();
}

// Replaces the list of branches for the company. It is called from the page's opening and again
// from _cambiarRecogidaSucursal when the list is still empty.
PageTask<> CrearOrdenScreen::_cargarSucursales() {
    if (!m_currentTenantId || m_currentTenantId->isEmpty()) {
        Log::warning(lcCrearOrden(), QStringLiteral("Sin empresa: no se cargan sucursales"));
        co_return;
    }
    const SucursalesService::Resultado r = co_await SucursalesService::cargarSucursales(*m_currentTenantId);
    m_estado->sucursales = r.sucursales;
    // Pickup may have been switched on while the list was still loading. The default branch is
    // filled in now, but a branch already chosen is left alone.
    if (m_estado->recogerEnSucursal && !m_estado->sucursalId)
        m_estado->sucursalId = SucursalesService::sucursalPorDefecto(m_estado->sucursales);
    m_estado->notificar();
}

PageTask<> CrearOrdenScreen::_cargarPaisOperacion() {
    const QString pais = co_await PaisesService::cargarPaisOperacion(m_currentTenantId);
    m_estado->paisOperacion = pais;
    // Announced at once, so that the country is in use while its provinces are still being read;
    // the second notificar follows when they arrive.
    m_estado->notificar();
    const QStringList provincias = co_await PaisesService::cargarProvinciasPorPais(pais);
    m_estado->provincias = provincias;
    m_estado->notificar();
}

// Reads senders, recipients and couriers in turn. Each list is stored as soon as it arrives, so if
// the couriers fail, the senders and recipients already read stay available and the message
// reports the error.
PageTask<> CrearOrdenScreen::_cargarDatos() {
    if (!m_currentTenantId) {
        Log::warning(lcCrearOrden(),
                     QStringLiteral("Sin empresa: no se cargan emisores, destinatarios ni repartidores"));
        Q_EMIT datosCargados();
        co_return;
    }
    // A copy of its own, because the query lambda captures it by value and is handed to
    // leerEnPaginas.
    const QString tenant = *m_currentTenantId;
    m_estado->cargando = true;
    m_estado->notificar();
    try {
        m_estado->emisores = co_await leerClientesPorNombre(QStringLiteral("emisores"), tenant);
        m_estado->destinatarios = co_await leerClientesPorNombre(QStringLiteral("destinatarios"), tenant);
        // Ordering by name alone leaves rows with equal names in no fixed order, and a row could
        // then be repeated or skipped between two pages. The id as second key makes the order
        // complete.
        const QJsonArray repartidores = co_await leerEnPaginas([tenant] {
            return supabase()
                .from(QStringLiteral("usuarios"))
                .select(QStringLiteral("id, nombre, email, rol, provincias_asignadas, tipo_vehiculo"))
                .eq(QStringLiteral("rol"), QStringLiteral("REPARTIDOR"))
                .eq(QStringLiteral("tenant_id"), tenant)
                .order(QStringLiteral("nombre"))
                .order(QStringLiteral("id"));
        });
        m_estado->repartidores = filasDe(repartidores);
        Log::success(lcCrearOrden(), QStringLiteral("%1 emisores, %2 destinatarios y %3 repartidores cargados")
                                         .arg(m_estado->emisores.size())
                                         .arg(m_estado->destinatarios.size())
                                         .arg(m_estado->repartidores.size()));
    } catch (const std::exception &e) {
        _mostrarMensaje(QStringLiteral("Error al cargar datos: ") + ServiceText::forUser(e), true);
    }
    // Placed after the try block so that success and failure both lift the overlay and report
    // datosCargados; a return inside the catch would leave the form covered.
    m_estado->cargando = false;
    m_estado->notificar();
    Q_EMIT datosCargados();
}

// Waits for the company and then reads its price settings. Without a company, or when the read
// gives no row, m_estado->precios is left as it was; configuracionCargada is emitted in each case,
// so a listener is told that the attempt is over, not that it succeeded.
PageTask<> CrearOrdenScreen::_cargarConfiguracionCalculo() {
    const std::optional<QString> empresa = co_await m_empresa;
    if (empresa && !empresa->isEmpty()) {
        // A failed read is logged by the service; the page keeps its defaults.
        const LecturaConfiguracion lectura =
            co_await ConfiguracionService::leerConfiguracion(*empresa, ConfiguracionPrecios::columnas());
        if (lectura.estado == LecturaConfiguracion::Estado::Fila) {
            // This page prices when an input changes, not when the settings arrive.
            m_estado->precios = ConfiguracionPrecios::fromJson(lectura.fila);
            m_estado->notificar();
        }
    }
    Q_EMIT configuracionCargada();
}

// The same wait as for the prices, but here the state is always written: with no company the
// signature is set to off.
PageTask<> CrearOrdenScreen::_cargarConfiguracionFirma() {
    const std::optional<QString> empresa = co_await m_empresa;
    bool firma = false;
    if (empresa && !empresa->isEmpty())
        firma = co_await ConfiguracionService::leerInterruptor(*empresa, QStringLiteral("firma_digital"));
    m_estado->firmaDigitalHabilitada = firma;
    m_estado->notificar();
    Q_EMIT firmaCargada();
}

// Opens the picker on the current delivery date. Closing it without a choice gives nullopt and
// keeps the date that was there.
PageTask<> CrearOrdenScreen::_seleccionarFecha() {
    const std::optional<QDateTime> elegida =
        co_await elegirDiaHastaUnAno(this, m_estado->fechaEntrega, m_currentTenantId);
    if (elegida) {
        m_estado->fechaEntrega = *elegida;
        m_estado->notificar();
    }
}

// Switches pickup at a branch on or off. Switching off forgets the branch and ends after one price
// calculation. Switching on makes sure there is a list and a default branch, and calculates again
// after these steps because the inputs may have changed.
PageTask<> CrearOrdenScreen::_cambiarRecogidaSucursal(bool valor) {
    m_estado->recogerEnSucursal = valor;
    if (!valor)
        m_estado->sucursalId.reset();
    m_estado->notificar();
    _calcularPrecioAutomatico();
    if (!valor)
        co_return;
    // The list can be empty because the opening load has not arrived or returned nothing, so it is
    // requested again. That load also picks a default while pickup is on; the check below serves
    // the case where the list was already there.
    if (m_estado->sucursales.isEmpty() && m_currentTenantId) {
        co_await _cargarSucursales();
        _calcularPrecioAutomatico();
    }
    if (!m_estado->sucursalId && !m_estado->sucursales.isEmpty()) {
        m_estado->sucursalId = SucursalesService::sucursalPorDefecto(m_estado->sucursales);
        m_estado->notificar();
    }
    _calcularPrecioAutomatico();
}

// The dialog gets the provinces and country as they are at this moment. Cancelling gives nullopt
// and changes nothing; otherwise the state takes in the new row and the section shows its full
// list again.
PageTask<> CrearOrdenScreen::_mostrarDialogoCrearDestinatario() {
    const std::optional<QJsonObject> creado = co_await Dialogs::ask(new DialogoCrearDestinatario(
        VarianteDialogoDestinatario::crear(m_estado->provincias, m_estado->paisOperacion), m_currentTenantId, this));
    if (!creado)
        co_return;
    m_estado->agregarDestinatarioCreado(*creado);
    // The whole list again, whatever the search field holds; the new row is last.
    m_destinatario->mostrarTodas();
    _mostrarMensaje(QStringLiteral("Destinatario creado y seleccionado"), false);
}

PageTask<> CrearOrdenScreen::_mostrarDialogoCrearEmisor() {
    const std::optional<QJsonObject> creado = co_await Dialogs::ask(new DialogoCrearEmisor(m_currentTenantId, this));
    if (!creado)
        co_return;
    m_estado->agregarEmisorCreado(*creado);
    m_emisor->mostrarTodas();
    _mostrarMensaje(QStringLiteral("Emisor creado y seleccionado"), false);
}

// The common way out for a save that stops after m_guardando was set. Both flags must be cleared
// together: with cargando left on the form stays covered, and with m_guardando left on the next
// click would be ignored.
void CrearOrdenScreen::detener() {
    m_estado->cargando = false;
    m_guardando = false;
    m_estado->notificar();
    Q_EMIT guardadoDetenido();
}

// Checks the form, builds the row and creates the order. The first four checks run before the form
// is locked and so only emit guardadoDetenido; later failures go through detener to unlock it.
// Once the lock is set, the path that passes the checks does not suspend until crearYAvisar, so
// the values checked are the ones stored.
PageTask<> CrearOrdenScreen::_crearOrden() {
    // A second click during a save is dropped here. After a successful save the flag stays set, so
    // the same form cannot create the order twice while the page is being replaced.
    if (m_guardando)
        co_return;
    OrdenFormEstado &e = *m_estado;
    if (!OrdenFormEstado::elegido(e.emisorSeleccionado)) {
        _mostrarMensaje(QStringLiteral("Por favor selecciona un emisor"), true);
        Q_EMIT guardadoDetenido();
        co_return;
    }
    if (!OrdenFormEstado::elegido(e.destinatarioSeleccionado)) {
        _mostrarMensaje(QStringLiteral("Por favor selecciona un destinatario"), true);
        Q_EMIT guardadoDetenido();
        co_return;
    }
    if (!e.fechaEntrega) {
        _mostrarMensaje(QStringLiteral("Por favor selecciona una fecha de entrega"), true);
        Q_EMIT guardadoDetenido();
        co_return;
    }
    if (e.recogerEnSucursal && (!e.sucursalId || e.sucursalId->isEmpty())) {
        _mostrarMensaje(QStringLiteral("Por favor selecciona una sucursal para recogida"), true);
        Q_EMIT guardadoDetenido();
        co_return;
    }
    m_guardando = true;
    e.cargando = true;
    e.notificar();

    const std::optional<QString> repartidor =
        e.asignacionAutomatica ? _asignarRepartidorAutomatico() : e.repartidorManual;

    // Text that cannot be read as money becomes zero, and the checks below then refuse it just
    // like a real zero or a negative amount.
    const Money precio = Money::parse(e.precioTotal).value_or(Money());
    // An automatic price is not typed by the user, so the message points to the weight and the
    // settings. A price typed by hand opens the dialog instead, after detener has already lifted
    // the overlay.
    if (e.precios.calculoAutomaticoPorLibras) {
        if (precio <= Money()) {
            _mostrarMensaje(
                QStringLiteral("Error: El precio calculado automáticamente no es válido. Verifica el peso y "
                               "la configuración."),
                true);
            detener();
            co_return;
        }
    } else if (e.precioTotal.trimmed().isEmpty() || precio <= Money()) {
        detener();
        co_await mostrarModalPrecioObligatorio(this);
        co_return;
    }

    // The amount to collect defaults to the price. With a price of 25 and an empty field it is 25
    // and passes; with "0" in the field it is 0 and the save stops. The field is ignored when no
    // payment is required.
    Money monto = precio;
    if (e.requierePago && !e.montoCobrar.trimmed().isEmpty())
        monto = Money::parse(e.montoCobrar).value_or(Money());
    if (e.requierePago && monto <= Money()) {
        _mostrarMensaje(QStringLiteral("El monto a cobrar debe ser mayor a 0"), true);
        detener();
        co_return;
    }

    // The remittance is checked only when its section is on. Its errors appear beside the field
    // through setError instead of in a snack bar.
    std::optional<Money> remesa;
    if (e.tieneRemesa) {
        if (e.cantidadRemesa.trimmed().isEmpty()) {
            m_remesa->setError(QStringLiteral("Por favor ingresa la cantidad de remesa"));
            detener();
            co_return;
        }
        remesa = Money::parse(e.cantidadRemesa);
        if (!remesa || *remesa <= Money()) {
            m_remesa->setError(QStringLiteral("La cantidad debe ser un número válido mayor a 0"));
            detener();
            co_return;
        }
    }
    // Clears the error left by an earlier attempt, now that the amount is valid or the remittance
    // is off.
    m_remesa->setError({});
    // nullopt means the currency of the amount to collect cannot be settled for saving, so the
    // order is stopped with the state's own message.
    const std::optional<QString> monedaCobro = e.monedaCobroAGuardar();
    if (!monedaCobro) {
        _mostrarMensaje(OrdenFormEstado::MensajeMontoEnOtraMoneda, true);
        detener();
        co_return;
    }

    // Must come before the row is built, as the company is dereferenced there and again in the
    // call to the service.
    if (!m_currentTenantId) {
        _mostrarMensaje(QStringLiteral("Error al crear orden: %1.").arg(CurrentUser::kSinEmpresa), true);
        detener();
        co_return;
    }

    const QJsonObject &emisor = *e.emisorSeleccionado;
    const QJsonObject &destinatario = *e.destinatarioSeleccionado;
    const QString nombreEmisor = ServiceText::ofValue(emisor.value(QLatin1String("nombre")));
    const QString nombreDestinatario = ServiceText::ofValue(destinatario.value(QLatin1String("nombre")));
    // The columns this page decides itself. A sender "Ana" and a recipient "Luis" give the
    // description "Paquete de Ana para Luis". sucursal_id is null unless pickup is on, even if a
    // branch is still held in the state.
    QJsonObject fila{
        {QStringLiteral("emisor_nombre"), ServiceText::columnOrNull(emisor, "nombre")},
        {QStringLiteral("descripcion"),
         QStringLiteral("Paquete de ") + nombreEmisor + QStringLiteral(" para ") + nombreDestinatario},
        {QStringLiteral("estado"), EstadoOrden::PorEnviar},
        {QStringLiteral("fecha_creacion"), localIsoNow()},
        {QStringLiteral("fecha_entrega"), FechaIso::format(*e.fechaEntrega)},
        {QStringLiteral("creado_por_nombre"), NombreCreadoPor::paraOrden(m_nombreCreadoPor, m_currentUserName)},
        {QStringLiteral("pagado"), false},
        {QStringLiteral("notas_pago"), ServiceText::trimmedOrNull(e.notasPago)},
        {QStringLiteral("tenant_id"), *m_currentTenantId},
        {QStringLiteral("recoger_en_sucursal"), e.recogerEnSucursal},
        {QStringLiteral("sucursal_id"), e.recogerEnSucursal && e.sucursalId ? QJsonValue(*e.sucursalId) : QJsonValue()},
    };
    // insert replaces the value of a key that already exists, so a column returned by the state
    // wins over the same column above, and the recipient's part wins over the package's.
    for (const QJsonObject &parte : {e.columnasDelPaquete(repartidor), e.columnasDelDestinatario()})
        for (auto it = parte.constBegin(); it != parte.constEnd(); ++it)
            fila.insert(it.key(), it.value());
    // Left out of the row altogether when the sender has no id, instead of being sent as null.
    const QJsonValue emisorId = emisor.value(QLatin1String("id"));
    if (!emisorId.isNull() && !emisorId.isUndefined())
        fila.insert(QStringLiteral("emisor_id"), emisorId);

    CreacionOrdenService::Contactos contactos;
    contactos.emailEmisor = ServiceText::ofValue(emisor.value(QLatin1String("email")));
    contactos.telefonoEmisor = ServiceText::ofValue(emisor.value(QLatin1String("telefono")));
    contactos.telefonoDestinatario = ServiceText::ofValue(destinatario.value(QLatin1String("telefono")));

    // The number comes back from the service and is needed for the message below. If the call
    // throws, the cause is logged, the user sees a readable version, and detener unlocks the form
    // with its inputs intact for another try.
    QString numero;
    try {
        numero = co_await CreacionOrdenService::crearYAvisar(fila, *m_currentTenantId, contactos);
    } catch (const std::exception &error) {
        Log::error(lcCrearOrden(), QStringLiteral("Error al crear orden: ") + ServiceText::forLog(error));
        _mostrarMensaje(QStringLiteral("Error al crear orden: ") + ServiceText::forUser(error), true);
        detener();
        co_return;
    }
    // The two-argument form of arg fills both places in one pass, so a "%1" inside a value would
    // not be replaced by mistake.
    const QString exito =
        repartidor && !repartidor->isEmpty()
            ? QStringLiteral("Orden #%1 creada exitosamente. Repartidor asignado: %2").arg(numero, *repartidor)
            : QStringLiteral("Orden #%1 creada exitosamente. Sin repartidor asignado.").arg(numero);
    SnackBar::show(this, exito, SnackKind::Success, 2s);
    // Gives the success message half a second on this page, still covered by the overlay, before
    // the orders page takes its place.
    co_await sleepFor(500ms);
    e.cargando = false;
    e.notificar();
    if (Navigator *nav = Navigator::of(this))
        nav->pushReplacement(ShellPages::pageForRoute(QStringLiteral("ordenes")), Transition::Fade, QVariant(true));
}
