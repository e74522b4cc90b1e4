#include "screens/ordenes/editar_orden_screen.h"

#include "models/fecha_iso.h"
#include "models/moneda_de.h"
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
#include "services/decision_orden.h"
#include "services/lectura_paginada.h"
#include "services/ordenes/asignacion_repartidor.h"
#include "services/ordenes/cambio_ajeno.h"
#include "services/ordenes/edicion_orden_service.h"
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
#include "widgets/ordenes/seccion_estado.h"
#include "widgets/ordenes/seccion_fecha_entrega.h"
#include "widgets/ordenes/seccion_firma.h"
#include "widgets/ordenes/seccion_items_adicionales.h"
#include "widgets/ordenes/seccion_notas.h"
#include "widgets/ordenes/seccion_pago.h"
#include "widgets/ordenes/seccion_recogida_sucursal.h"
#include "widgets/ordenes/seccion_remesa.h"
#include "widgets/ordenes/seccion_repartidor.h"
#include "widgets/ordenes/seccion_urgencia.h"
#include "widgets/shell_pages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcEditarOrden, "quenzar.editar_orden")

namespace {

QString textoDeMedida(const std::optional<double> &valor) {
    return valor ? textoNumero(*valor) : QString();
}

// A stored amount in a money field: shown only when above 0.
QString textoImporte(const std::optional<Money> &valor) {
    return valor && *valor > Money() ? textoNumero(valor->toDouble()) : QString();
}

// The first row whose `id` (as text) is `id`, else the first whose `nombre` is exactly `nombre`.
std::optional<QJsonObject> buscarPorIdONombre(const QList<QJsonObject> &filas, const std::optional<QString> &id,
                                              const QString &nombre) {
    if (id && !id->isEmpty()) {
        for (const QJsonObject &f : filas)
            if (ServiceText::ofValue(f.value(QLatin1String("id"))) == *id)
                return f;
    }
    for (const QJsonObject &f : filas)
        if (f.value(QLatin1String("nombre")).isString() && f.value(QLatin1String("nombre")).toString() == nombre)
            return f;
    return std::nullopt;
}

// Columns that mean something only together: a save that changes one writes the others with it.
QList<QStringList> columnasJuntas(bool recogida) {
    const QStringList direccion{QStringLiteral("direccion_destino"), QStringLiteral("telefono_destinatario"),
                                QStringLiteral("provincia_destino"), QStringLiteral("municipio_destino")};
    QStringList emisor{QStringLiteral("emisor_id"), QStringLiteral("emisor_nombre")};
    if (recogida)
        return {emisor + direccion, {QStringLiteral("recoger_en_sucursal"), QStringLiteral("sucursal_id")}};
    return {emisor,
            QStringList{QStringLiteral("destinatario_id"), QStringLiteral("destinatario_nombre"),
                        QStringLiteral("consejo_popular_batey")} +
                direccion,
            {QStringLiteral("precio_total_envio"), QStringLiteral("moneda_precio_total_envio")},
            {QStringLiteral("requiere_pago"), QStringLiteral("monto_cobrar"), QStringLiteral("moneda"),
             QStringLiteral("cantidad_remesa"), QStringLiteral("moneda_remesa"), QStringLiteral("fee_remesa"),
             QStringLiteral("moneda_fee_remesa")},
            {QStringLiteral("recoger_en_sucursal"), QStringLiteral("sucursal_id")}};
}

} // namespace

EditarOrdenScreen::EditarOrdenScreen(Orden orden, QWidget *parent)
    : QWidget(parent)
    , m_orden(std::move(orden))
    , m_recogida(m_orden.esRecogida())
    , m_estado(new OrdenFormEstado(this)) {
    setObjectName(QStringLiteral("EditarOrdenScreen"));
    setAutoFillBackground(true);
    QPalette fondo = palette();
    fondo.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    setPalette(fondo);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *cabecera = new QWidget(this);
    cabecera->setObjectName(QStringLiteral("cabeceraEditar"));
    cabecera->setStyleSheet(QStringLiteral("QWidget#cabeceraEditar { background: white; }"));
    auto *filaCabecera = new QHBoxLayout(cabecera);
    filaCabecera->setContentsMargins(16, 10, 16, 10);
    QToolButton *volver = FormularioOrden::cabeceraPagina(
        filaCabecera, QStringLiteral("Editar Orden #") + m_orden.numeroOrden, cabecera, 1.4);
    layout->addWidget(cabecera);

    const FormularioOrden::CuerpoConEspera cuerpo =
        FormularioOrden::cuerpoConEspera(buildFormulario(), QStringLiteral("esperaFormulario"), this);
    m_espera = cuerpo.espera;
    layout->addWidget(cuerpo.cuerpo, 1);

    connect(volver, &QToolButton::clicked, this, &EditarOrdenScreen::cerrar);
    connect(m_estado, &OrdenFormEstado::cambiado, this, &EditarOrdenScreen::refrescar);

    // Busy until the re-read order, the lists and the settings are in: what is typed before would be
    // overwritten by them.
    m_estado->cargando = true;
    _loadCurrentTenantId();
    _inicializarValores();
    _cargarConfiguracionCalculo();
    _cargarConfiguracionFirma();
    // Attached after the order's values are in, so that they do not price the order.
    connect(m_estado, &OrdenFormEstado::entradaPrecioCambiada, this, &EditarOrdenScreen::_calcularPrecioAutomatico);
    refrescar();
}

EditarOrdenScreen::~EditarOrdenScreen() {
    m_empresa.complete(std::nullopt);
}

QWidget *EditarOrdenScreen::buildFormulario() {
    const auto [scroll, form, secciones] = FormularioOrden::desplazable(QStringLiteral("formularioOrden"));

    m_emisor =
        new SeccionCliente(m_estado, SeccionCliente::Parte::Emisor, VarianteSelectorCliente::editarEmisor(), form);
    secciones->addWidget(m_emisor);
    connect(m_emisor, &SeccionCliente::agregarSolicitado, this, [this] { _mostrarDialogoCrearEmisor(); });
    if (m_recogida) {
        m_fecha = new SeccionFechaEntrega(m_estado, SeccionFechaEntrega::Variante::recogida(), form);
        m_estadoSeccion = new SeccionEstado(m_estado, true, form);
        secciones->addWidget(m_fecha);
        secciones->addWidget(m_estadoSeccion);
    } else {
        m_destinatario = new SeccionCliente(m_estado, SeccionCliente::Parte::Destinatario,
                                            VarianteSelectorCliente::editarDestinatario(), form);
        m_fecha = new SeccionFechaEntrega(m_estado, SeccionFechaEntrega::Variante::editar(), form);
        m_estadoSeccion = new SeccionEstado(m_estado, false, form);
        m_repartidor = new SeccionRepartidor(m_estado, SeccionRepartidor::Variante::Editar, form);
        m_notas = new SeccionNotas(m_estado, SeccionNotas::Variante::Editar, form);
        m_bultos = new SeccionBultos(m_estado, form);
        m_urgencia = new SeccionUrgencia(m_estado, SeccionUrgencia::Variante::Editar, form);
        m_items = new SeccionItemsAdicionales(m_estado, form);
        m_remesa = new SeccionRemesa(m_estado, SeccionRemesa::Variante::Editar, form);
        m_firma = new SeccionFirma(m_estado, form);
        m_sucursal = new SeccionRecogidaSucursal(m_estado, form);
        m_pago = new SeccionPago(m_estado, SeccionPago::Variante::Editar, form);
        for (QWidget *s :
             std::initializer_list<QWidget *>{m_destinatario, m_fecha, m_estadoSeccion, m_repartidor, m_notas, m_bultos,
                                              m_urgencia, m_items, m_remesa, m_firma, m_sucursal, m_pago})
            secciones->addWidget(s);
        connect(m_destinatario, &SeccionCliente::agregarSolicitado, this,
                [this] { _mostrarDialogoCrearDestinatario(); });
        connect(m_sucursal, &SeccionRecogidaSucursal::interruptorCambiado, this,
                [this](bool valor) { _cambiarRecogidaSucursal(valor); });
    }
    connect(m_fecha, &SeccionFechaEntrega::seleccionSolicitada, this, [this] { _seleccionarFecha(); });

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), form);
    cancelar->setObjectName(QStringLiteral("cancelarEdicion"));
    cancelar->setMinimumHeight(40);
    cancelar->setStyleSheet(QStringLiteral("QPushButton { background: #9E9E9E; color: white; border-radius: 8px;"
                                           " padding: 0 20px; }"));
    m_guardar = new QPushButton(QStringLiteral("Guardar Cambios"), form);
    m_guardar->setObjectName(QStringLiteral("guardarCambios"));
    m_guardar->setMinimumHeight(40);
    m_guardar->setMinimumWidth(160);
    m_guardar->setStyleSheet(QStringLiteral("QPushButton { background: #43A047; color: white; border-radius: 8px;"
                                            " padding: 0 20px; font-weight: bold; }"
                                            " QPushButton:disabled { background: #A5D6A7; }"));
    auto *enBoton = new QHBoxLayout(m_guardar);
    enBoton->setContentsMargins(0, 0, 0, 0);
    m_spinnerBoton = new Spinner(m_guardar, 18, Qt::white);
    enBoton->addWidget(m_spinnerBoton, 0, Qt::AlignCenter);
    botones->addWidget(cancelar);
    botones->addWidget(m_guardar);
    secciones->addLayout(botones);
    scroll->setWidget(new CenteredColumn(form, 700, QMargins(16, 16, 16, 24)));

    connect(cancelar, &QPushButton::clicked, this, &EditarOrdenScreen::cerrar);
    connect(m_guardar, &QPushButton::clicked, this, [this] { _guardarCambios(); });
    return scroll;
}

void EditarOrdenScreen::refrescar() {
    const bool ocupado = m_estado->cargando;
    if (ocupado && m_espera->isHidden()) {
        m_espera->setVisible(true);
        m_espera->raise();
        // The keyboard focus waits on the cover while the form is busy: left on the save button, disabled under
        // it, the toolkit passed it on to the next field of the form (the first extra item's name, its text
        // selected) and scrolled the form there.
        QWidget *foco = QApplication::focusWidget();
        if (foco && isAncestorOf(foco)) {
            m_focoAntesDeEsperar = foco;
            m_espera->setFocus(Qt::OtherFocusReason);
        }
    } else if (!ocupado && !m_espera->isHidden()) {
        m_guardar->setEnabled(true);
        // Back where it was (the save button of a save that stopped), before the cover goes: hidden with the
        // focus, it would pass it on as above.
        if (m_espera->hasFocus()) {
            QWidget *volver =
                m_focoAntesDeEsperar && m_focoAntesDeEsperar->isVisible() && m_focoAntesDeEsperar->isEnabled()
                    ? m_focoAntesDeEsperar.data()
                    : m_guardar;
            volver->setFocus(Qt::OtherFocusReason);
        }
        m_focoAntesDeEsperar.clear();
        m_espera->setVisible(false);
    }
    m_guardar->setEnabled(!ocupado);
    m_guardar->setText(ocupado ? QString() : QStringLiteral("Guardar Cambios"));
    m_spinnerBoton->setVisible(ocupado);
}

void EditarOrdenScreen::cerrar() {
    // The table pushed this page inside a shell: the shell is the page on top.
    Navigator *nav = Navigator::of(this);
    if (!nav || !nav->current())
        return;
    if (nav->current() == this || nav->current()->isAncestorOf(this))
        nav->pop();
}

void EditarOrdenScreen::_mostrarMensaje(const QString &texto, bool error) {
    SnackBar::show(this, texto, error ? SnackKind::Error : SnackKind::Success, 2s);
}

void EditarOrdenScreen::_inicializarValores() {
    OrdenFormEstado &e = *m_estado;
    e.fechaEntrega = m_orden.fechaEntrega;
    e.estado = m_orden.estado;
    e.esUrgente = m_orden.esUrgente;
    e.notas = m_orden.notas.value_or(QString());
    e.requierePago = m_orden.requierePago;
    // Each of the order's two currencies as its readers take it; neither follows the other.
    e.monedaPrecio = MonedaDe::cifra(MonedaDe::Cifra::PrecioGuardado, m_orden);
    e.monedaCobro = MonedaDe::cifra(MonedaDe::Cifra::MontoCobrar, m_orden);
    e.monedaCobroElegida = true;
    e.monedaRemesa = MonedaDe::cifra(MonedaDe::Cifra::Remesa, m_orden);
    if (m_orden.requierePago) {
        e.precioTotal = textoImporte(m_orden.precioTotalEnvio ? m_orden.precioTotalEnvio : m_orden.montoCobrar);
        e.montoCobrar = textoImporte(m_orden.montoCobrar);
    } else {
        e.precioTotal = textoImporte(m_orden.montoCobrar);
        e.montoCobrar.clear();
    }
    // A stored price is what the customer was charged: shown as stored, in its own currency.
    const bool conPrecio = m_orden.precioTotalEnvio && *m_orden.precioTotalEnvio > Money();
    if (conPrecio)
        e.precioTotal = textoImporte(m_orden.precioTotalEnvio);
    e.notasPago = m_orden.notasPago.value_or(QString());
    e.tieneRemesa = m_orden.tieneRemesa;
    e.cantidadRemesa = m_orden.cantidadRemesa ? textoNumero(m_orden.cantidadRemesa->toDouble()) : QString();
    // The fee the order keeps (or that it keeps none) stands while its remittance is as stored.
    e.feeGuardado.reset();
    if (m_orden.tieneRemesa && m_orden.cantidadRemesa)
        e.feeGuardado =
            OrdenFormEstado::FeeGuardado{CargoOrden::feeGuardado(m_orden.feeRemesa, m_orden.monedaFeeRemesa),
                                         *m_orden.cantidadRemesa, e.monedaRemesa};
    e.requiereFirma = m_orden.requiereFirma;
    e.cantidadBultos = m_orden.cantidadBultos;
    e.peso = textoDeMedida(m_orden.peso);
    e.largo = textoDeMedida(m_orden.largo);
    e.ancho = textoDeMedida(m_orden.ancho);
    e.alto = textoDeMedida(m_orden.alto);
    e.items.clear();
    for (const QJsonObject &item : m_orden.itemsAdicionales.value_or(QList<QJsonObject>{}))
        e.items.append(ItemAdicional::fromJson(item));
    e.recogerEnSucursal = m_orden.recogerEnSucursal;
    e.sucursalId = m_orden.sucursalId;
    if (conPrecio)
        m_cargoGuardado = CargoGuardado{e.precioTotal, e.monedaPrecio, e.entradaPrecio()};
    e.notificar();
}

void EditarOrdenScreen::_calcularPrecioAutomatico() {
    if (m_recogida)
        return;
    if (m_cargoGuardado && m_estado->precios.calculoAutomaticoPorLibras &&
        PrecioEnvio::mismaEntrada(m_estado->entradaPrecio(), m_cargoGuardado->entrada)) {
        // Back to what the stored price was made of: back to the stored price, not today's for the same inputs.
        if (m_estado->precioTotal != m_cargoGuardado->precio || m_estado->monedaPrecio != m_cargoGuardado->moneda) {
            m_estado->precioTotal = m_cargoGuardado->precio;
            m_estado->monedaPrecio = m_cargoGuardado->moneda;
            m_estado->notificar();
        }
        return;
    }
    const std::optional<Money> precio = PrecioEnvio::calcularAutomatico(m_estado->precios, m_estado->entradaPrecio());
    if (!precio)
        return;
    // An automatic price is dollars; the amount to collect and the remittance keep their currency.
    m_estado->precioTotal = precio->toString();
    m_estado->monedaPrecio = Moneda::USD;
    m_estado->notificar();
}

PageTask<> EditarOrdenScreen::_loadCurrentTenantId() {
    if (!CurrentUser::authId()) {
        Log::warning(lcEditarOrden(), QStringLiteral("Sin usuario autenticado"));
    } else {
        const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
        if (usuario.ok()) {
            m_tenantId = usuario.tenantId();
            m_estado->tenantId = m_tenantId;
            m_estado->notificar();
            m_empresa.complete(m_tenantId);
            co_await _cargarSucursales();
        } else {
            Log::error(lcEditarOrden(), QStringLiteral("No se leyó la empresa del usuario: ") + usuario.error);
        }
    }
    m_empresa.complete(std::nullopt);
    _cargarDatos();
}

PageTask<> EditarOrdenScreen::_cargarSucursales() {
    if (!m_tenantId || m_tenantId->isEmpty())
        co_return;
    const SucursalesService::Resultado r = co_await SucursalesService::cargarSucursales(*m_tenantId);
    m_estado->sucursales = r.sucursales;
    if (m_estado->recogerEnSucursal && !m_estado->sucursalId)
        m_estado->sucursalId = SucursalesService::sucursalPorDefecto(m_estado->sucursales);
    m_estado->notificar();
}

PageTask<> EditarOrdenScreen::_cargarDatos() {
    OrdenFormEstado &e = *m_estado;
    try {
        if (m_tenantId) {
            const QString tenant = *m_tenantId;
            // The order as it stands now, whole: the form starts from it, and a save expects it to still hold.
            const QJsonObject fila = co_await supabase()
                                         .from(QStringLiteral("ordenes"))
                                         .select(QStringLiteral("*"))
                                         .eq(QStringLiteral("id"), m_orden.id)
                                         .eq(QStringLiteral("tenant_id"), tenant)
                                         .single();
            _aplicarFila(fila);

            const QJsonArray emisores = co_await leerEnPaginas([tenant] {
                return supabase()
                    .from(QStringLiteral("emisores"))
                    .select()
                    .eq(QStringLiteral("tenant_id"), tenant)
                    .order(QStringLiteral("id"), true);
            });
            e.emisores = filasDe(emisores);
            if (!m_recogida) {
                const QJsonArray destinatarios = co_await leerEnPaginas([tenant] {
                    return supabase()
                        .from(QStringLiteral("destinatarios"))
                        .select()
                        .eq(QStringLiteral("tenant_id"), tenant)
                        .order(QStringLiteral("id"), true);
                });
                e.destinatarios = filasDe(destinatarios);
            }
            const QJsonArray repartidores = co_await leerEnPaginas([tenant] {
                return supabase()
                    .from(QStringLiteral("usuarios"))
                    .select(QStringLiteral("id, nombre, email, provincias_asignadas, tipo_vehiculo, rol"))
                    .eq(QStringLiteral("rol"), QStringLiteral("REPARTIDOR"))
                    .eq(QStringLiteral("tenant_id"), tenant)
                    .order(QStringLiteral("id"), true);
            });
            e.repartidores = filasDe(repartidores);
        }
        _elegirDeLasListas();
    } catch (const std::exception &error) {
        _mostrarMensaje(QStringLiteral("Error al cargar datos: ") + ServiceText::forUser(error), true);
    }
    Q_EMIT datosCargados();
    _terminarArranque();
}

void EditarOrdenScreen::_aplicarFila(const QJsonObject &fila) {
    m_orden = Orden::fromJson(fila);
    m_filaLeida = fila;
    m_cargoGuardado.reset();
    _inicializarValores();
    // An order without a stored price is priced from what it now holds, once the settings are in.
    if (m_estado->precios.calculoAutomaticoPorLibras && !m_cargoGuardado)
        _calcularPrecioAutomatico();
    if (m_estado->recogerEnSucursal && !m_estado->sucursalId)
        m_estado->sucursalId = SucursalesService::sucursalPorDefecto(m_estado->sucursales);
}

// The order's sender, recipient and courier among the company's lists.
void EditarOrdenScreen::_elegirDeLasListas() {
    OrdenFormEstado &e = *m_estado;
    auto texto = [this](const char *c) -> std::optional<QString> {
        const QString t = ServiceText::ofValue(m_filaLeida.value(QLatin1String(c)));
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    };
    e.emisorSeleccionado = buscarPorIdONombre(e.emisores, texto("emisor_id"), m_orden.emisor);
    if (!m_recogida)
        e.destinatarioSeleccionado = buscarPorIdONombre(e.destinatarios, texto("destinatario_id"), m_orden.receptor);
    // An order that names a courier (an empty name counts) opens with the hand choice; a name no courier of the
    // company bears leaves nothing chosen.
    e.asignacionAutomatica = true;
    e.repartidorManual.reset();
    if (m_orden.repartidor && *m_orden.repartidor != RepartidorOrden::SinAsignar) {
        e.asignacionAutomatica = false;
        for (const QJsonObject &r : std::as_const(e.repartidores))
            if (r.value(QLatin1String("nombre")).isString() &&
                r.value(QLatin1String("nombre")).toString() == *m_orden.repartidor) {
                e.repartidorManual = *m_orden.repartidor;
                break;
            }
    }
    e.notificar();
}

void EditarOrdenScreen::_terminarArranque() {
    if (--m_arranquePendiente > 0)
        return;
    _tomarColumnasLeidas();
    m_estado->cargando = false;
    m_estado->notificar();
}

PageTask<> EditarOrdenScreen::_cargarConfiguracionCalculo() {
    const std::optional<QString> empresa = co_await m_empresa;
    if (empresa && !empresa->isEmpty()) {
        // A failed read is logged by the service; the page keeps its defaults.
        const LecturaConfiguracion lectura =
            co_await ConfiguracionService::leerConfiguracion(*empresa, ConfiguracionPrecios::columnas());
        if (lectura.estado == LecturaConfiguracion::Estado::Fila) {
            m_estado->precios = ConfiguracionPrecios::fromJson(lectura.fila);
            m_estado->notificar();
            // An order without a stored price is priced from what it holds; a stored price stands until the
            // user changes what it is made of.
            if (m_estado->precios.calculoAutomaticoPorLibras && !m_cargoGuardado)
                _calcularPrecioAutomatico();
        }
    }
    Q_EMIT configuracionCargada();
    _terminarArranque();
}

PageTask<> EditarOrdenScreen::_cargarConfiguracionFirma() {
    const std::optional<QString> empresa = co_await m_empresa;
    bool firma = false;
    if (empresa && !empresa->isEmpty())
        firma = co_await ConfiguracionService::leerInterruptor(*empresa, QStringLiteral("firma_digital"));
    m_estado->firmaDigitalHabilitada = firma;
    m_estado->notificar();
    _terminarArranque();
}

PageTask<> EditarOrdenScreen::_seleccionarFecha() {
    // The company is read again: the calendar marks its departure days.
    std::optional<QString> empresa;
    if (CurrentUser::authId()) {
        const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId(FilasUsuario::ComoMuchoUna);
        empresa = usuario.tenantId();
    }
    const std::optional<QDateTime> elegida = co_await elegirDiaHastaUnAno(this, m_estado->fechaEntrega, empresa);
    if (elegida) {
        m_estado->fechaEntrega = *elegida;
        // A late order given a date ahead waits again, as the table's bulk date change leaves it; the state list
        // shows it, and the user may still choose another.
        if (const std::optional<QString> estado =
                EstadoOrden::trasNuevaFecha(m_estado->estado, m_orden.tipoOrden, *elegida, appClock().now()))
            m_estado->estado = *estado;
        m_estado->notificar();
    }
}

PageTask<> EditarOrdenScreen::_cambiarRecogidaSucursal(bool valor) {
    OrdenFormEstado &e = *m_estado;
    e.recogerEnSucursal = valor;
    if (!valor && e.estado == EstadoOrden::ListoParaRecoger) {
        Log::warning(lcEditarOrden(),
                     QStringLiteral("Sin recogida en sucursal: \"LISTO PARA RECOGER\" pasa a \"EN REPARTO\""));
        e.estado = EstadoOrden::EnReparto;
    }
    if (!valor)
        e.sucursalId.reset();
    e.notificar();
    _calcularPrecioAutomatico();
    if (!valor)
        co_return;
    if (e.sucursales.isEmpty() && m_tenantId) {
        co_await _cargarSucursales();
        _calcularPrecioAutomatico();
    }
    if (!e.sucursalId && !e.sucursales.isEmpty()) {
        e.sucursalId = SucursalesService::sucursalPorDefecto(e.sucursales);
        e.notificar();
    }
    _calcularPrecioAutomatico();
}

PageTask<> EditarOrdenScreen::_mostrarDialogoCrearEmisor() {
    const std::optional<QJsonObject> creado = co_await Dialogs::ask(new DialogoCrearEmisor(m_tenantId, this));
    if (!creado)
        co_return;
    m_estado->agregarEmisorCreado(*creado);
    _mostrarMensaje(QStringLiteral("Emisor creado y seleccionado"), false);
}

PageTask<> EditarOrdenScreen::_mostrarDialogoCrearDestinatario() {
    std::optional<QString> pais;
    if (m_tenantId)
        pais = co_await PaisesService::obtenerPaisOperacion(*m_tenantId);
    const std::optional<QJsonObject> creado = co_await Dialogs::ask(
        new DialogoCrearDestinatario(VarianteDialogoDestinatario::editar(pais), m_tenantId, this));
    if (!creado)
        co_return;
    m_estado->agregarDestinatarioCreado(*creado);
    _mostrarMensaje(QStringLiteral("Destinatario creado y seleccionado"), false);
}

void EditarOrdenScreen::detener() {
    m_estado->cargando = false;
    m_guardando = false;
    m_estado->notificar();
    Q_EMIT guardadoDetenido();
}

// What the form shows as read is what the save measures changes against. Where the order as read holds no price or
// names no courier, what the page fills in (the automatic price, the automatic courier) is there to be saved, as the
// page offers it: measured against the empty column, it is written, and only while the column is still empty.
void EditarOrdenScreen::_tomarColumnasLeidas() {
    m_columnasLeidas = _columnasDelFormulario();
    if (m_recogida)
        return;
    QStringList vacias;
    if (!m_cargoGuardado)
        vacias << QStringLiteral("precio_total_envio") << QStringLiteral("moneda_precio_total_envio")
               << QStringLiteral("monto_cobrar") << QStringLiteral("moneda");
    if (m_estado->asignacionAutomatica && !RepartidorOrden::estaAsignado(m_orden.repartidor))
        vacias << QStringLiteral("repartidor_nombre");
    for (const QString &c : std::as_const(vacias))
        m_columnasLeidas.insert(c, m_filaLeida.value(c)); // a column the row lacks counts as changed
}

// The columns a save writes, from the form as it stands (the save checks the form first; here an unreadable
// number counts as none and a missing choice leaves its columns out).
QJsonObject EditarOrdenScreen::_columnasDelFormulario() const {
    const OrdenFormEstado &e = *m_estado;
    const QString estadoFinal =
        e.estado == EstadoOrden::ListoParaRecoger && !e.recogerEnSucursal ? EstadoOrden::EnReparto : e.estado;
    const QJsonObject emisor = e.emisorSeleccionado.value_or(QJsonObject());
    const QJsonValue fecha = e.fechaEntrega ? QJsonValue(FechaIso::format(*e.fechaEntrega)) : QJsonValue();
    QJsonObject columnas;
    if (OrdenFormEstado::elegido(e.emisorSeleccionado)) {
        columnas = QJsonObject{
            {QStringLiteral("emisor_nombre"), ServiceText::columnOrNull(emisor, "nombre")},
            {QStringLiteral("direccion_destino"), ServiceText::ofValue(emisor.value(QLatin1String("direccion")))},
            {QStringLiteral("telefono_destinatario"), ServiceText::columnOrNull(emisor, "telefono")},
            {QStringLiteral("provincia_destino"), ServiceText::columnOrNull(emisor, "provincia_estado")},
            {QStringLiteral("municipio_destino"), ServiceText::columnOrNull(emisor, "municipio")},
        };
        const QJsonValue emisorId = emisor.value(QLatin1String("id"));
        if (!emisorId.isNull() && !emisorId.isUndefined())
            columnas.insert(QStringLiteral("emisor_id"), emisorId);
    }
    columnas.insert(QStringLiteral("fecha_entrega"), fecha);
    columnas.insert(QStringLiteral("estado"), estadoFinal);
    columnas.insert(QStringLiteral("recoger_en_sucursal"), e.recogerEnSucursal);
    columnas.insert(QStringLiteral("sucursal_id"),
                    e.recogerEnSucursal && e.sucursalId ? QJsonValue(*e.sucursalId) : QJsonValue());
    if (m_recogida)
        return columnas;

    // A shipment: the recipient's columns replace the sender's address ones.
    for (const char *c : {"direccion_destino", "telefono_destinatario", "provincia_destino", "municipio_destino"})
        columnas.remove(QLatin1String(c));
    std::optional<QString> repartidor;
    if (e.asignacionAutomatica) {
        std::optional<QString> provincia;
        const QJsonValue p = e.destinatarioSeleccionado.value_or(QJsonObject()).value(QLatin1String("provincia"));
        if (!p.isNull() && !p.isUndefined())
            provincia = ServiceText::ofValue(p);
        repartidor =
            AsignacionRepartidor::elegir(e.repartidores, provincia, AsignacionRepartidor::Variante::EditarOrden);
    } else {
        repartidor = e.repartidorManual;
    }
    QJsonObject paquete = e.columnasDelPaquete(repartidor);
    // Empty payment notes are an empty text here, as this page has always saved them (the create page: none).
    paquete.insert(QStringLiteral("notas_pago"), e.notasPago.trimmed());
    for (const QJsonObject &parte : {paquete, e.columnasDelDestinatario()})
        for (auto it = parte.constBegin(); it != parte.constEnd(); ++it)
            columnas.insert(it.key(), it.value());
    return columnas;
}

PageTask<> EditarOrdenScreen::_guardarCambios() {
    if (m_guardando)
        co_return;
    OrdenFormEstado &e = *m_estado;
    auto rechazar = [this](const QString &texto) {
        _mostrarMensaje(texto, true);
        Q_EMIT guardadoDetenido();
    };
    if (!OrdenFormEstado::elegido(e.emisorSeleccionado)) {
        rechazar(QStringLiteral("Debe seleccionar un emisor"));
        co_return;
    }
    if (!e.fechaEntrega) {
        rechazar(m_recogida ? QStringLiteral("Debe seleccionar una fecha de recogida")
                            : QStringLiteral("Debe seleccionar una fecha de entrega"));
        co_return;
    }
    // What the form shows is what is stored: a price computed when the page opened, with its currency.
    const QString precioTexto = e.precioTotal;
    if (!m_recogida) {
        if (!OrdenFormEstado::elegido(e.destinatarioSeleccionado)) {
            rechazar(QStringLiteral("Debe seleccionar un destinatario"));
            co_return;
        }
        if (!e.asignacionAutomatica && !e.repartidorManual) {
            rechazar(QStringLiteral("Debe seleccionar un repartidor"));
            co_return;
        }
        if (precioTexto.trimmed().isEmpty()) {
            Q_EMIT guardadoDetenido();
            co_await mostrarModalPrecioObligatorio(this);
            co_return;
        }
    }
    m_guardando = true;
    e.cargando = true;
    e.notificar();

    if (!m_recogida) {
        const Money precio = Money::parse(precioTexto).value_or(Money());
        if (precio <= Money()) {
            detener();
            co_await mostrarModalPrecioObligatorio(this);
            co_return;
        }
        Money monto = precio;
        if (e.requierePago && !e.montoCobrar.trimmed().isEmpty())
            monto = Money::parse(e.montoCobrar).value_or(Money());
        if (e.requierePago && monto <= Money()) {
            _mostrarMensaje(QStringLiteral("El monto a cobrar debe ser mayor a 0"), true);
            detener();
            co_return;
        }
        if (e.tieneRemesa) {
            if (e.cantidadRemesa.trimmed().isEmpty()) {
                _mostrarMensaje(QStringLiteral("Por favor ingresa la cantidad de remesa"), true);
                detener();
                co_return;
            }
            const std::optional<Money> remesa = Money::parse(e.cantidadRemesa);
            if (!remesa || *remesa <= Money()) {
                _mostrarMensaje(QStringLiteral("La cantidad de remesa debe ser mayor a 0"), true);
                detener();
                co_return;
            }
        }
        if (!e.monedaCobroAGuardar()) {
            _mostrarMensaje(OrdenFormEstado::MensajeMontoEnOtraMoneda, true);
            detener();
            co_return;
        }
    }

    // Only what the user changed on the page is written, and only while the row still holds what was read of it and
    // of what those changes rest on.
    const QJsonObject cambios =
        EscrituraOrdenService::cambiadas(m_columnasLeidas, _columnasDelFormulario(), columnasJuntas(m_recogida));
    const QJsonObject esperado = DecisionOrden::esperado(DecisionOrden::Escritura::Edicion, m_filaLeida, cambios);
    // The notice to a newly named courier is the service's, so leaving the page during the save keeps it.
    std::optional<QString> nuevoRepartidor;
    if (!m_recogida && cambios.value(QLatin1String("repartidor_nombre")).isString())
        nuevoRepartidor = cambios.value(QLatin1String("repartidor_nombre")).toString();
    EscrituraOrden escritura;
    try {
        escritura = co_await EdicionOrdenService::actualizarYAvisar(
            m_orden.id, m_tenantId.value_or(QString()), esperado, cambios, m_orden.repartidor, nuevoRepartidor);
        if (escritura.resultado == EscrituraOrden::Resultado::Movida) {
            // Nothing was written: the order as it now stands, and what changed since the page read it.
            const QJsonObject leida = m_filaLeida;
            _aplicarFila(escritura.fila);
            _elegirDeLasListas();
            _tomarColumnasLeidas();
            Log::warning(lcEditarOrden(), QStringLiteral("Orden #%1 no guardada: cambió %2 mientras se editaba")
                                              .arg(m_orden.numeroOrden, escritura.movidas.join(QStringLiteral(", "))));
            SnackBar::show(this, CambioAjeno::alEditar(m_orden.numeroOrden, leida, escritura.fila), SnackKind::Error,
                           5s);
            detener();
            co_return;
        }
    } catch (const std::exception &error) {
        Log::error(lcEditarOrden(), QStringLiteral("Error al actualizar orden: ") + ServiceText::forLog(error));
        _mostrarMensaje(QStringLiteral("Error al actualizar orden: ") + ServiceText::forUser(error), true);
        detener();
        co_return;
    }
    Log::success(lcEditarOrden(), QStringLiteral("Orden #%1 actualizada").arg(m_orden.numeroOrden));

    _mostrarMensaje(MensajeExito, false);
    co_await sleepFor(500ms);
    if (Navigator *nav = Navigator::of(this))
        nav->pushReplacement(ShellPages::pageForRoute(QStringLiteral("ordenes")), Transition::None, QVariant(true));
}
