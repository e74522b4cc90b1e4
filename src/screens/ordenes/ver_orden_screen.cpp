/*
 * Shows one order in full on a scrolling page of titled cards. The constructor puts up a spinner
 * and starts _cargarOrdenActualizada, which reads the order again, reads today's prices when the
 * order has none stored, and then has _construir build the page from m_orden. If the read fails,
 * the page is built from the order at hand. The section builders read m_orden and m_precios and
 * share the small item, chip and box helpers. Branch details, photo and signature come after the
 * page is built and fill places the builders left for them.
 */
#include "screens/ordenes/ver_orden_screen.h"

#include "models/item_adicional.h"
#include "models/moneda_de.h"
#include "models/orden_valores.h"
#include "models/peso.h"
#include "models/recibo_desglose.h"
#include "models/sucursal.h"
#include "models/usuario.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/palette.h"
#include "platform/ui/spinner.h"
#include "services/configuracion_service.h"
#include "services/service_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Defines the function lcVerOrden(), which is why the log calls below use it with parentheses.
Q_LOGGING_CATEGORY(lcVerOrden, "quenzar.ver_orden")

namespace {

// Side of the square photo frame in logical pixels; the photo is cut to the same side, so frame
// and image must change together.
constexpr int kLadoFoto = 320;

// Names, notes and descriptions from the order pass through here. Plain text format keeps Qt from
// reading a value that contains markup as rich text, so it appears as it was typed. Wrapping is on
// by default; callers that need a value on one line switch it off afterwards.
QLabel *parrafoOrden(const QString &t, QWidget *parent, const QString &estilo = {}) {
    auto *label = new QLabel(t, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (!estilo.isEmpty())
        label->setStyleSheet(estilo);
    return label;
}

// The style is tied to the object name "caja", which keeps the border and background off the
// widgets inside. A caller that renames the frame loses this style and has to set one for the new
// name, as the branch box does.
QFrame *caja(const QString &fondo, const QString &borde, QWidget *parent) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("caja"));
    frame->setStyleSheet(
        QStringLiteral("#caja { background: %1; border: 1px solid %2; border-radius: 8px; }").arg(fondo, borde));
    return frame;
}

// Two equal columns of label-over-value items, each at the top of its cell.
QGridLayout *rejilla(QWidget *parent) {
    // Equal stretch on both columns keeps them the same width whatever their contents are.
    auto *g = new QGridLayout(parent);
    g->setContentsMargins(0, 0, 0, 0);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    g->setAlignment(Qt::AlignTop);
    return g;
}

// Where an image will show in `marco`: a spinner of `color` while it loads, then the (hidden until then) label.
std::pair<Spinner *, QLabel *> espacioImagen(QFrame *marco, QVBoxLayout *layout, const QString &nombre, int diametro,
                                             const QColor &color) {
    // Both widgets are children of `marco`. _cargarImagen relies on that when it reaches the frame
    // through the label's parent to put a placeholder there.
    auto *espera = new Spinner(marco, diametro, color);
    layout->addWidget(espera, 0, Qt::AlignCenter);
    auto *imagen = new QLabel(marco);
    imagen->setObjectName(nombre);
    imagen->setAlignment(Qt::AlignCenter);
    // A hidden widget takes no room in a layout, so the spinner has the frame to itself until the
    // image is ready.
    imagen->hide();
    layout->addWidget(imagen);
    return {espera, imagen};
}

// Gives the figure alone; callers add the "$ " before it and the currency code after it.
QString monto(Money valor) {
    return valor.toString();
}

} // namespace

VerOrdenScreen::VerOrdenScreen(Orden orden, QWidget *parent)
    : QWidget(parent)
    , m_orden(std::move(orden)) {
    setObjectName(QStringLiteral("VerOrdenScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stack's first page, the spinner, is current from the start. _construir later adds the
    // real page and switches to it.
    m_pila = new QStackedWidget(this);
    auto *espera = new QWidget(m_pila);
    auto *esperaLayout = new QVBoxLayout(espera);
    esperaLayout->addWidget(new Spinner(espera, 40), 0, Qt::AlignCenter);
    m_pila->addWidget(espera);
    layout->addWidget(m_pila);
    // Started without being awaited, as a constructor cannot wait. Code that needs the finished
    // page listens for ordenCargada, which is emitted after a successful read and after a failed
    // one.
    _cargarOrdenActualizada();
}

QString VerOrdenScreen::_formatearDireccionSucursal(const QJsonObject &sucursal) {
    return Sucursal::direccionEnUnaLinea(sucursal);
}

// Day and month are padded to two digits and the time is dropped: day 5 of month 3 starts
// "05/03/".
QString VerOrdenScreen::_formatDate(const QDateTime &fecha) {
    return fecha.date().toString(QStringLiteral("dd/MM/yyyy"));
}

// Used for the state chips, together with _getStatusIcon. A state missing from this list falls to
// the dark grey at the end, so a new state still displays but without a colour of its own. Both
// functions need the new case.
QColor VerOrdenScreen::_getStatusColor(const QString &estado) {
    if (estado == EstadoOrden::Entregado || estado == EstadoOrden::Recogido)
        return Palette::kVerde;
    if (estado == EstadoOrden::EnTransito || estado == EstadoOrden::EnCamino)
        return QColor(0x21, 0x96, 0xF3);
    // A cancelled order shares its grey with the orders that are still waiting; the icon is what
    // tells them apart.
    if (estado == EstadoOrden::PorEnviar || estado == EstadoOrden::PorRecoger || estado == EstadoOrden::Cancelada)
        return QColor(0x9E, 0x9E, 0x9E);
    if (estado == EstadoOrden::EnReparto)
        return Palette::kNaranja;
    if (estado == EstadoOrden::Atrasado)
        return Palette::kRojoError;
    return QColor(0x66, 0x66, 0x66);
}

// Groups the states as _getStatusColor does, except that a cancelled order has its own icon here.
// An unlisted state gets "info".
QString VerOrdenScreen::_getStatusIcon(const QString &estado) {
    if (estado == EstadoOrden::Entregado || estado == EstadoOrden::Recogido)
        return QStringLiteral("check_circle");
    if (estado == EstadoOrden::EnTransito || estado == EstadoOrden::EnCamino)
        return QStringLiteral("truck");
    if (estado == EstadoOrden::PorEnviar || estado == EstadoOrden::PorRecoger)
        return QStringLiteral("schedule");
    if (estado == EstadoOrden::EnReparto)
        return QStringLiteral("scooter");
    if (estado == EstadoOrden::Cancelada)
        return QStringLiteral("cancel");
    if (estado == EstadoOrden::Atrasado)
        return QStringLiteral("warning");
    return QStringLiteral("info");
}

// Reads the order by id and tenant and replaces m_orden with the stored row, so the page shows the
// current state and not the one the caller held. Both ways out clear m_cargando, build the page
// and then emit ordenCargada, so a listener finds the widgets in place.
PageTask<> VerOrdenScreen::_cargarOrdenActualizada() {
    try {
        const QJsonObject fila = co_await supabase()
                                     .from(QStringLiteral("ordenes"))
                                     .select(QStringLiteral("*"))
                                     .eq(QStringLiteral("id"), m_orden.id)
                                     .eq(QStringLiteral("tenant_id"), m_orden.tenantId.value_or(QString()))
                                     .single();
        // Must come before the price read, which decides from the fresh order whether settings are
        // needed at all.
        m_orden = Orden::fromJson(fila);
        // Awaited before building, because the price section totals from m_precios while it is
        // being built and nothing updates it later.
        co_await _cargarPreciosSinPrecioGuardado();
        m_cargando = false;
        _construir();
        Q_EMIT ordenCargada();
        // Runs after _construir because it fills the branch box that the recipient section
        // creates. It is not awaited, so the order is already on view while the branch is read.
        if (m_orden.recogerEnSucursal && m_orden.sucursalId)
            _cargarSucursalInfo();
    } catch (const std::exception &e) {
        // A failed read is only logged. The page is then built from whatever m_orden holds, which
        // is the order given to the constructor if the row never arrived.
        Log::error(lcVerOrden(), QStringLiteral("Error recargando la orden: %1").arg(ServiceText::forLog(e)));
        m_cargando = false;
        _construir();
        Q_EMIT ordenCargada();
    }
}

// Fills m_precios only for an order that is totalled from today's settings. Its own failures are
// caught and logged here, so they do not reach _cargarOrdenActualizada, and the page is built with
// m_precios as it was.
PageTask<> VerOrdenScreen::_cargarPreciosSinPrecioGuardado() {
    // An order is charged what its receipt prints: today's settings make the lines of an order without a stored
    // price.
    const bool conPrecio = m_orden.precioTotalEnvio && *m_orden.precioTotalEnvio > Money();
    // Three cases need no settings: a pickup, whose page has no price section; an order with a
    // positive stored price; and an order without a tenant, for which there are no settings to
    // ask. A stored price of zero counts as no price, so it does lead to the read.
    if (TipoOrden::esRecogida(m_orden.tipoOrden) || conPrecio || !m_orden.tenantId)
        co_return;
    try {
        const LecturaConfiguracion lectura =
            co_await ConfiguracionService::leerConfiguracion(*m_orden.tenantId, ConfiguracionPrecios::columnas());
        // Only a reading that brought a row replaces the prices; any other outcome leaves
        // m_precios untouched.
        if (lectura.estado == LecturaConfiguracion::Estado::Fila)
            m_precios = ConfiguracionPrecios::fromJson(lectura.fila);
    } catch (const std::exception &e) {
        Log::error(lcVerOrden(), QStringLiteral("Error al cargar los precios: %1").arg(ServiceText::forLog(e)));
    }
}

// Reads the branch the order is to be collected from and swaps the loading row of the branch box
// for its details. sucursalTerminada is emitted on success and on failure, but not when the order
// names no branch.
PageTask<> VerOrdenScreen::_cargarSucursalInfo() {
    // The query below dereferences sucursalId, so this test has to stay ahead of it.
    if (!m_orden.sucursalId)
        co_return;
    try {
        const QJsonObject fila = co_await supabase()
                                     .from(QStringLiteral("sucursales"))
                                     .select(QStringLiteral("*"))
                                     .eq(QStringLiteral("id"), *m_orden.sucursalId)
                                     .eq(QStringLiteral("tenant_id"), m_orden.tenantId.value_or(QString()))
                                     .single();
        m_sucursalInfo = fila;
    } catch (const std::exception &e) {
        Log::error(lcVerOrden(), QStringLiteral("Error leyendo la sucursal: %1").arg(ServiceText::forLog(e)));
        // Cleared so that m_sucursalInfo holds a value only when the read succeeded.
        m_sucursalInfo.reset();
        Q_EMIT sucursalTerminada();
        co_return;
    }
    // The box exists only if the recipient section was built for an order collected at a branch.
    if (m_cajaSucursal) {
        // Position 0 is the box's heading and stays. Taking an item moves the rest down, so
        // position 1 is taken again and again until it is empty: with heading and loading row, the
        // first pass removes the row and the second gets null. takeAt hands over the layout item
        // but leaves the widget a child of the box, so both are deleted.
        while (QLayoutItem *item = m_cajaSucursal->layout()->takeAt(1)) {
            delete item->widget();
            delete item;
        }
        // The cast holds because _buildSeccionDestinatario gives the box a QVBoxLayout. A change
        // of layout there must be matched here.
        auto *l = static_cast<QVBoxLayout *>(m_cajaSucursal->layout());
        // A missing or null name is not a JSON string, so it shows as "Sin nombre"; an empty
        // string is kept as it is.
        const QJsonValue nombre = m_sucursalInfo->value(QLatin1String("nombre"));
        l->addWidget(_buildInfoItem(QStringLiteral("Sucursal"),
                                    nombre.isString() ? nombre.toString() : QStringLiteral("Sin nombre")));
        l->addWidget(
            _buildInfoItem(QStringLiteral("Dirección de Recogida"), _formatearDireccionSucursal(*m_sucursalInfo)));
        // The label is empty, so the item consists of the chip alone.
        if (esVerdadero(m_sucursalInfo->value(QLatin1String("es_principal"))))
            l->addWidget(_buildInfoItemWithIcon(QString(), QStringLiteral("Sucursal Principal"), QStringLiteral("star"),
                                                Palette::kVerde));
    }
    Q_EMIT sucursalTerminada();
}

// Serves both the back arrow and the "Aceptar" button. Outside a Navigator there is no page to
// pop, and the click does nothing.
void VerOrdenScreen::_cerrar() {
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

// Builds the whole page from m_orden in one go: a fixed header, then a scrolling column with the
// sections in reading order. Which sections appear depends on the kind of order and its flags.
// Later loads change widgets inside this page and do not build it again, so whatever a section
// needs at once must be in the members by now.
void VerOrdenScreen::_construir() {
    auto *pagina = new QWidget(m_pila);
    auto *layout = new QVBoxLayout(pagina);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *cabecera = new QFrame(pagina);
    cabecera->setObjectName(QStringLiteral("cabeceraVerOrden"));
    cabecera->setStyleSheet(
        QStringLiteral("#cabeceraVerOrden { background: white; border-bottom: 1px solid #E0E0E0; }"));
    auto *cabeceraLayout = new QHBoxLayout(cabecera);
    auto *atras = new QToolButton(cabecera);
    atras->setObjectName(QStringLiteral("volver"));
    atras->setAutoRaise(true);
    atras->setIcon(Icons::icon(QStringLiteral("arrow_back"), QColor(0x42, 0x42, 0x42), 22));
    connect(atras, &QToolButton::clicked, this, &VerOrdenScreen::_cerrar);
    cabeceraLayout->addWidget(atras);
    auto *titulo = parrafoOrden(QStringLiteral("Detalles de la Orden #") + m_orden.numeroOrden, cabecera,
                                QStringLiteral("font-size: 19px; font-weight: bold; color: #212121;"));
    titulo->setObjectName(QStringLiteral("tituloVerOrden"));
    cabeceraLayout->addWidget(titulo, 1);
    // An urgent order gets both a warning icon and a badge. They come after the title, whose
    // stretch pushes them to the right edge.
    if (m_orden.esUrgente) {
        auto *insignia = new QLabel(QStringLiteral("ORDEN URGENTE"), cabecera);
        insignia->setObjectName(QStringLiteral("insigniaUrgente"));
        insignia->setStyleSheet(QStringLiteral("background: #DC2626; color: white; font-weight: bold;"
                                               " border-radius: 12px; padding: 4px 12px;"));
        auto *icono = new QLabel(cabecera);
        icono->setPixmap(Icons::crisp(QStringLiteral("warning"), Palette::kRojoError, 20, devicePixelRatioF()));
        cabeceraLayout->addWidget(icono);
        cabeceraLayout->addWidget(insignia);
    }
    layout->addWidget(cabecera);

    auto *area = new QScrollArea(pagina);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *fondo = new QWidget;
    auto *fondoLayout = new QHBoxLayout(fondo);
    fondoLayout->addStretch(1);
    // Has to be set before the first section is built, as _buildSeccion makes each card a child of
    // m_contenido.
    m_contenido = new QWidget(fondo);
    // The column may be 360 to 800 wide. Its stretch of 100 against 1 on each side gives it nearly
    // all the room until it reaches 800; what is left then goes to the two sides and keeps it
    // centred. In an area 1400 wide that leaves about 300 on each side.
    m_contenido->setMaximumWidth(800);
    m_contenido->setMinimumWidth(360);
    m_contenidoLayout = new QVBoxLayout(m_contenido);
    m_contenidoLayout->setSpacing(14);
    fondoLayout->addWidget(m_contenido, 100);
    fondoLayout->addStretch(1);
    area->setWidget(fondo);
    layout->addWidget(area, 1);

    const bool recogida = m_orden.esRecogida();
    m_contenidoLayout->addWidget(_buildSeccionInformacionGeneral());
    m_contenidoLayout->addWidget(_buildSeccionEmisor());
    // A pickup has no separate recipient, and its address is shown with the client above. The
    // section still appears when a branch is involved, because it holds the branch box.
    if (!recogida || m_orden.recogerEnSucursal)
        m_contenidoLayout->addWidget(_buildSeccionDestinatario());
    m_contenidoLayout->addWidget(_buildSeccionEstadoYFechas());
    if (m_orden.tieneRemesa)
        m_contenidoLayout->addWidget(_buildSeccionRemesa());
    // The builder dereferences the list without a test of its own, so the section is built only
    // when the list exists and has entries.
    if (m_orden.itemsAdicionales && !m_orden.itemsAdicionales->isEmpty())
        m_contenidoLayout->addWidget(_buildSeccionItemsAdicionales());
    m_contenidoLayout->addWidget(_buildSeccionRepartidor());
    m_contenidoLayout->addWidget(_buildSeccionNotas());
    // Pickups have neither a shipping price nor a delivery photo, so both sections are left out
    // for them.
    if (!recogida)
        m_contenidoLayout->addWidget(_buildSeccionPrecioTotalEnvio());
    if (m_orden.requierePago)
        m_contenidoLayout->addWidget(_buildSeccionPago());
    if (!recogida)
        m_contenidoLayout->addWidget(_buildSeccionFotoEntrega());
    if (m_orden.requiereFirma)
        m_contenidoLayout->addWidget(_buildSeccionFirma());
    auto *aceptar = new QPushButton(QStringLiteral("Aceptar"), m_contenido);
    aceptar->setObjectName(QStringLiteral("botonAceptar"));
    aceptar->setFixedWidth(200);
    aceptar->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; border: none;"
                                          " border-radius: 6px; padding: 10px; font-weight: bold; }"));
    connect(aceptar, &QPushButton::clicked, this, &VerOrdenScreen::_cerrar);
    m_contenidoLayout->addWidget(aceptar, 0, Qt::AlignHCenter);
    m_contenidoLayout->addStretch(1);

    m_pila->addWidget(pagina);
    // Adding a page to the stack does not make it current; without this call the spinner would
    // stay in front.
    m_pila->setCurrentWidget(pagina);
}

// Wraps the content in a titled card and takes it over. The builders create their content without
// a parent, and setParent ties it to the card's lifetime. It needs m_contenido to be set.
QWidget *VerOrdenScreen::_buildSeccion(const QString &titulo, QWidget *contenido) {
    auto *tarjeta = new QFrame(m_contenido);
    tarjeta->setObjectName(QStringLiteral("seccion"));
    tarjeta->setStyleSheet(
        QStringLiteral("#seccion { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"));
    auto *layout = new QVBoxLayout(tarjeta);
    auto *cabecera =
        parrafoOrden(titulo, tarjeta, QStringLiteral("font-size: 16px; font-weight: bold; color: #1565C0;"));
    cabecera->setObjectName(QStringLiteral("tituloSeccion"));
    layout->addWidget(cabecera);
    contenido->setParent(tarjeta);
    layout->addWidget(contenido);
    return tarjeta;
}

// Returns a widget without a parent, so the caller has to put it in a layout or a section that
// will own it. An empty label is left out entirely and does not leave a blank line above the
// value.
QWidget *VerOrdenScreen::_buildInfoItem(const QString &label, const QString &value) {
    auto *item = new QWidget;
    auto *layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    if (!label.isEmpty())
        layout->addWidget(parrafoOrden(label, item, QStringLiteral("color: #757575; font-size: 12px;")));
    layout->addWidget(parrafoOrden(value, item, QStringLiteral("color: #212121;")));
    // A taller neighbour in the row (a long description) leaves its room below, never between label and value.
    layout->addStretch(1);
    return item;
}

// Like _buildInfoItem, but with the value in a rounded chip beside an icon. One colour serves
// icon, text and, made faint, the background. The caller takes over the returned widget here too.
QWidget *VerOrdenScreen::_buildInfoItemWithIcon(const QString &label, const QString &value, const QString &icono,
                                                const QColor &color) {
    auto *item = new QWidget;
    auto *layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    if (!label.isEmpty())
        layout->addWidget(parrafoOrden(label, item, QStringLiteral("color: #757575; font-size: 12px;")));
    auto *chip = new QFrame(item);
    chip->setObjectName(QStringLiteral("chip"));
    QColor tinte = color;
    // The background keeps the hue at 12 % opacity, an alpha byte of about 30 out of 255. HexArgb
    // is needed because the plain colour name drops the alpha and would paint the chip solid.
    tinte.setAlphaF(0.12);
    chip->setStyleSheet(
        QStringLiteral("#chip { background: %1; border-radius: 12px; }").arg(tinte.name(QColor::HexArgb)));
    auto *chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(8, 3, 10, 3);
    auto *imagen = new QLabel(chip);
    imagen->setPixmap(Icons::crisp(icono, color, 16, devicePixelRatioF()));
    chipLayout->addWidget(imagen);
    QLabel *valor = parrafoOrden(value, chip, QStringLiteral("font-weight: bold; color: %1;").arg(color.name()));
    // A chip is one short phrase, so wrapping is switched off again and the chip grows to the
    // width of its text.
    valor->setWordWrap(false);
    chipLayout->addWidget(valor);
    auto *fila = new QHBoxLayout;
    fila->addWidget(chip);
    // The stretch takes the spare width; without it the chip would spread across the whole cell.
    fila->addStretch(1);
    layout->addLayout(fila);
    layout->addStretch(1);
    return item;
}

QWidget *VerOrdenScreen::_buildSeccionInformacionGeneral() {
    auto *w = new QWidget;
    auto *g = rejilla(w);
    g->addWidget(_buildInfoItem(QStringLiteral("Número de Orden"), QStringLiteral("#") + m_orden.numeroOrden), 0, 0);
    g->addWidget(_buildInfoItem(QStringLiteral("ID"), m_orden.id), 0, 1);
    g->addWidget(_buildInfoItemWithIcon(QStringLiteral("Estado"), m_orden.estado, _getStatusIcon(m_orden.estado),
                                        _getStatusColor(m_orden.estado)),
                 1, 0);
    g->addWidget(_buildInfoItem(QStringLiteral("Tipo"),
                                m_orden.esUrgente ? QStringLiteral("Urgente") : QStringLiteral("Normal")),
                 1, 1);
    g->addWidget(_buildInfoItemWithIcon(QStringLiteral("Cantidad de Bultos"), QString::number(m_orden.cantidadBultos),
                                        QStringLiteral("package"), Palette::kVerde),
                 2, 0);
    return _buildSeccion(QStringLiteral("Información General"), w);
}

// The same section serves both kinds of order. For a pickup the person is titled as the client and
// the address is added, since direccionDestino is the place the collector goes to.
QWidget *VerOrdenScreen::_buildSeccionEmisor() {
    const bool recogida = m_orden.esRecogida();
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_buildInfoItem(QStringLiteral("Nombre"), m_orden.emisor));
    if (recogida && !m_orden.direccionDestino.isEmpty())
        l->addWidget(_buildInfoItem(QStringLiteral("Dirección"), m_orden.direccionDestino));
    return _buildSeccion(
        recogida ? QStringLiteral("Información del Cliente") : QStringLiteral("Información del Emisor"), w);
}

// Shows name and address and, for an order collected at a branch, a box with a loading row that
// _cargarSucursalInfo replaces later. The box must keep its heading as the first item and
// everything replaceable after it.
QWidget *VerOrdenScreen::_buildSeccionDestinatario() {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_buildInfoItem(QStringLiteral("Nombre"), m_orden.receptor));
    l->addWidget(_buildInfoItem(QStringLiteral("Dirección"), m_orden.direccionDestino));
    if (m_orden.recogerEnSucursal) {
        QFrame *box = caja(QStringLiteral("#FFF3E0"), QStringLiteral("#FFB74D"), w);
        box->setObjectName(QStringLiteral("cajaSucursal"));
        // The new object name no longer matches the "#caja" rule set by the helper, so the same
        // look is written again for "#cajaSucursal".
        box->setStyleSheet(QStringLiteral("#cajaSucursal { background: #FFF3E0; border: 1px solid #FFB74D;"
                                          " border-radius: 8px; }"));
        auto *bl = new QVBoxLayout(box);
        auto *cab = new QHBoxLayout;
        auto *icono = new QLabel(box);
        icono->setPixmap(Icons::crisp(QStringLiteral("store"), Palette::kNaranja, 18, devicePixelRatioF()));
        cab->addWidget(icono);
        cab->addWidget(parrafoOrden(QStringLiteral("Recogida en Sucursal"), box, QStringLiteral("font-weight: bold;")),
                       1);
        // The heading's icon and text sit in one widget, so that together they take exactly one
        // position in the box, the one the later clean-up leaves alone.
        auto *cabecera = new QWidget(box);
        cabecera->setLayout(cab);
        bl->addWidget(cabecera);
        // Spinner and text share a widget for a similar reason: the clean-up deletes the widget of
        // each layout item, and this way one deletion removes the whole row.
        auto *cargandoFila = new QWidget(box);
        auto *cl = new QHBoxLayout(cargandoFila);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->addWidget(new Spinner(cargandoFila, 16, Palette::kNaranja));
        cl->addWidget(parrafoOrden(QStringLiteral("Cargando información de la sucursal..."), cargandoFila), 1);
        bl->addWidget(cargandoFila);
        // Kept so that the branch read, which ends after this method has returned, can find the
        // box.
        m_cajaSucursal = box;
        l->addWidget(box);
    }
    return _buildSeccion(QStringLiteral("Información del Destinatario"), w);
}

// Only the label of the date changes with the kind of order: fechaEntrega holds the pickup day of
// a pickup and the delivery day otherwise. An order without one reads "No especificada".
QWidget *VerOrdenScreen::_buildSeccionEstadoYFechas() {
    const bool recogida = m_orden.esRecogida();
    auto *w = new QWidget;
    auto *g = rejilla(w);
    g->addWidget(_buildInfoItemWithIcon(QStringLiteral("Estado Actual"), m_orden.estado, _getStatusIcon(m_orden.estado),
                                        _getStatusColor(m_orden.estado)),
                 0, 0);
    g->addWidget(_buildInfoItem(QStringLiteral("Fecha de Creación"), _formatDate(m_orden.fechaCreacion)), 0, 1);
    g->addWidget(
        _buildInfoItem(recogida ? QStringLiteral("Fecha de Recogida") : QStringLiteral("Fecha de Entrega"),
                       m_orden.fechaEntrega ? _formatDate(*m_orden.fechaEntrega) : QStringLiteral("No especificada")),
        1, 0);
    g->addWidget(_buildInfoItem(QStringLiteral("Descripción"), m_orden.descripcion), 1, 1);
    return _buildSeccion(QStringLiteral("Estado y Fechas"), w);
}

// Lists the remittance and its fee and, for an order with a stored price, says whether they are
// inside that price or charged beside it. The grid has fixed rows: title 0, amount 1, fee 2, note
// 3. Without a fee, row 2 stays empty.
QWidget *VerOrdenScreen::_buildSeccionRemesa() {
    QFrame *box = caja(QStringLiteral("#FFF3E0"), QStringLiteral("#FFB74D"), nullptr);
    auto *l = new QGridLayout(box);
    l->addWidget(parrafoOrden(QStringLiteral("REMESA"), box, QStringLiteral("font-weight: bold; color: #E65100;")), 0,
                 0, 1, 2);
    const QString estiloImporte = QStringLiteral("font-size: 18px; font-weight: bold; color: #E65100;");
    // Adds one label and amount pair at grid row `f`. The amount does not wrap, so figure and
    // currency stay together, and its object name lets it be found from outside.
    const auto fila = [&](int f, const QString &etiqueta, const QString &importe, const QString &nombre) {
        l->addWidget(parrafoOrden(etiqueta, box, QStringLiteral("color: #757575;")), f, 0);
        auto *valor = parrafoOrden(importe, box, estiloImporte);
        valor->setWordWrap(false);
        valor->setObjectName(nombre);
        l->addWidget(valor, f, 1, Qt::AlignRight);
    };
    // The amounts, fee and currencies are read through the charge view of the order, so that the
    // currency comparisons below work on one set of values.
    const CargoOrden::Entrada cargo = CargoOrden::Entrada::de(m_orden);
    fila(1, QStringLiteral("Cantidad de remesa"),
         m_orden.cantidadRemesa ? MonedaDe::texto(*m_orden.cantidadRemesa, cargo.monedaRemesa)
                                : QStringLiteral("No especificada"),
         QStringLiteral("cantidadRemesa"));
    // The fee kept with the order, in the currency it was charged in (an order that keeps none was charged none
    // beyond its price).
    const bool conFee = cargo.remesa && cargo.fee && !cargo.fee->monto.isZero();
    if (conFee)
        fila(2, QStringLiteral("Fee de remesa"), MonedaDe::texto(cargo.fee->monto, cargo.fee->moneda),
             QStringLiteral("feeRemesa"));
    if (cargo.remesa && cargo.precioGuardado) {
        // Where the remittance and its fee are in the total: inside a price of their currency, else beside it.
        const bool remesaDentro = cargo.monedaRemesa == cargo.monedaPrecio;
        // False also when there is no fee at all, so the conditions below test conFee before they
        // rely on it.
        const bool feeDentro = conFee && cargo.fee->moneda == cargo.monedaPrecio;
        QString donde;
        // With or without a fee, the first two branches cover the cases where everything is on the
        // same side; the last two need a fee on the other side. Example: price and remittance in
        // USD with the fee in CUP gives remesaDentro true and feeDentro false, so the third text
        // is chosen. With price and fee in USD and the remittance in CUP, the last one is.
        if (remesaDentro && (!conFee || feeDentro))
            donde = conFee ? QStringLiteral("La remesa y su fee están incluidos en el precio total cobrado.")
                           : QStringLiteral("La remesa está incluida en el precio total cobrado.");
        else if (!remesaDentro && (!conFee || !feeDentro))
            donde = conFee ? QStringLiteral("La remesa y su fee se cobran aparte del precio del envío.")
                           : QStringLiteral("La remesa se cobra aparte del precio del envío.");
        else if (remesaDentro)
            donde = QStringLiteral("La remesa está incluida en el precio total cobrado; su fee se cobra aparte.");
        else
            donde = QStringLiteral("La remesa se cobra aparte del precio del envío; su fee está incluido en él.");
        auto *nota = parrafoOrden(donde, box, QStringLiteral("color: #757575; font-style: italic;"));
        nota->setObjectName(QStringLiteral("notaRemesa"));
        l->addWidget(nota, 3, 0, 1, 2);
    }
    l->setColumnStretch(0, 1);
    return _buildSeccion(QStringLiteral("Remesa"), box);
}

// Shows the additional items that cost something, with how the charge came about and its amount.
// The charge is worked out from the stored item by ItemAdicional::cargo, not read as a finished
// figure.
QWidget *VerOrdenScreen::_buildSeccionItemsAdicionales() {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (const QJsonObject &mapa : *m_orden.itemsAdicionales) {
        ItemAdicional item = ItemAdicional::fromJson(mapa);
        // A stored item without a kind charges nothing here (the typed view would read it as by the pound).
        item.tipo = mapa.value(QLatin1String("tipo")).toString();
        // Stays empty for a kind that is neither by the pound nor at a fixed price.
        QString detalle;
        if (item.tipo == ItemAdicional::TipoLibra)
            detalle =
                QStringLiteral("%1 LB a $%2 USD")
                    .arg(Peso::deLibras(item.peso).textoCobrado(), Money::fromDouble(item.precioPorLibra).toString());
        else if (item.tipo == ItemAdicional::TipoPrecioFijo)
            detalle = QStringLiteral("Precio fijo");
        const Money cargo = item.cargo();
        // Tested before any widget is made, so a skipped item leaves nothing behind in the
        // section. A charge of zero or below is not listed.
        if (cargo.cents() <= 0)
            continue;
        auto *fila = new QWidget(w);
        auto *fl = new QHBoxLayout(fila);
        fl->setContentsMargins(0, 0, 0, 0);
        auto *textos = new QVBoxLayout;
        const QJsonValue nombre = mapa.value(QLatin1String("nombre"));
        textos->addWidget(parrafoOrden(nombre.isString() ? nombre.toString() : QStringLiteral("Item"), fila,
                                       QStringLiteral("font-weight: bold;")));
        textos->addWidget(parrafoOrden(detalle, fila, QStringLiteral("color: #757575;")));
        fl->addLayout(textos, 1);
        // The currency comes from the order's tariff, so an item carries no currency of its own
        // here.
        fl->addWidget(parrafoOrden(MonedaDe::texto(cargo, MonedaDe::Cifra::Tarifa, m_orden), fila,
                                   QStringLiteral("color: #2E7D32; font-weight: bold;")));
        fila->setObjectName(QStringLiteral("itemAdicional"));
        l->addWidget(fila);
    }
    return _buildSeccion(QStringLiteral("Items Adicionales"), w);
}

// Uses "Recolector" for a pickup and "Repartidor" for a delivery. An order without one assigned
// says so and does not hide the section.
QWidget *VerOrdenScreen::_buildSeccionRepartidor() {
    const bool recogida = m_orden.esRecogida();
    auto *w = _buildInfoItem(recogida ? QStringLiteral("Recolector") : QStringLiteral("Repartidor"),
                             m_orden.repartidor.value_or(QStringLiteral("Sin asignar")));
    return _buildSeccion(recogida ? QStringLiteral("Recolector Asignado") : QStringLiteral("Repartidor Asignado"), w);
}

QWidget *VerOrdenScreen::_buildSeccionNotas() {
    QFrame *box = caja(QStringLiteral("#F5F5F5"), QStringLiteral("#E0E0E0"), nullptr);
    auto *l = new QVBoxLayout(box);
    // Absent notes and empty notes are treated alike and show the grey hint.
    if (m_orden.notas && !m_orden.notas->isEmpty())
        l->addWidget(parrafoOrden(*m_orden.notas, box));
    else
        l->addWidget(parrafoOrden(QStringLiteral("Sin notas adicionales"), box,
                                  QStringLiteral("color: #9E9E9E; font-style: italic;")));
    return _buildSeccion(QStringLiteral("Notas Adicionales"), box);
}

// Totals the order through ReciboDesglose so that page and receipt agree. m_precios matters only
// for an order without a stored price, which is the case _cargarPreciosSinPrecioGuardado read it
// for.
QWidget *VerOrdenScreen::_buildSeccionPrecioTotalEnvio() {
    // What was or will be charged, as the receipt totals it: the stored price in its currency; without one, today's
    // lines per currency (or the amount to collect when none applies).
    const MontosPorMoneda total = ReciboDesglose::total(m_orden, m_precios);
    // One entry per currency and no conversion between them: totals of 30.00 USD and 105.00 CUP
    // give two entries, never one sum.
    QStringList importes;
    for (const MontosPorMoneda::Total &t : total.totales())
        importes << QStringLiteral("$ ") + monto(t.monto) + QStringLiteral(" ") + t.moneda;
    QFrame *box = caja(QStringLiteral("#FFF3E0"), QStringLiteral("#FFB74D"), nullptr);
    auto *l = new QHBoxLayout(box);
    l->addWidget(parrafoOrden(QStringLiteral("Precio Total Cobrado:"), box, QStringLiteral("font-weight: bold;")), 1);
    // One line per currency, each whole: wrapped at a blank, a total read "$ 30.00 USD + $" over "105.00 CUP".
    auto *importe =
        parrafoOrden(importes.join(u'\n'), box, QStringLiteral("font-size: 18px; font-weight: bold; color: #E65100;"));
    // Turns off wrapping at blanks only; the line breaks put in by the join still separate the
    // currencies.
    importe->setWordWrap(false);
    importe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    importe->setObjectName(QStringLiteral("precioTotal"));
    l->addWidget(importe);
    return _buildSeccion(QStringLiteral("Precio Total del Envío"), box);
}

// Built only for orders that require payment. `pagado` picks the box colours, heading and icon;
// date and notes follow when they are there.
QWidget *VerOrdenScreen::_buildSeccionPago() {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    QFrame *box = m_orden.pagado ? caja(QStringLiteral("#E8F5E9"), QStringLiteral("#81C784"), w)
                                 : caja(QStringLiteral("#FFF3E0"), QStringLiteral("#FFB74D"), w);
    auto *bl = new QHBoxLayout(box);
    auto *izq = new QVBoxLayout;
    izq->addWidget(parrafoOrden(m_orden.pagado ? QStringLiteral("PAGADO") : QStringLiteral("PENDIENTE DE PAGO"), box,
                                QStringLiteral("font-weight: bold;")));
    izq->addWidget(parrafoOrden(QStringLiteral("Monto a cobrar"), box, QStringLiteral("color: #757575;")));
    bl->addLayout(izq, 1);
    auto *icono = new QLabel(box);
    icono->setPixmap(Icons::crisp(m_orden.pagado ? QStringLiteral("check_circle") : QStringLiteral("schedule"),
                                  m_orden.pagado ? Palette::kVerde : Palette::kNaranja, 20, devicePixelRatioF()));
    bl->addWidget(icono);
    // The currency code is asked for the amount to collect in particular, since one order can hold
    // figures in different currencies.
    bl->addWidget(parrafoOrden(QStringLiteral("$ ") + monto(m_orden.montoCobrar) + QStringLiteral(" ") +
                                   MonedaDe::cifra(MonedaDe::Cifra::MontoCobrar, m_orden),
                               box, QStringLiteral("font-size: 16px; font-weight: bold;")));
    l->addWidget(box);
    // Anything other than USD is presented as Cuban pesos.
    l->addWidget(_buildInfoItem(QStringLiteral("Moneda"), m_orden.moneda == Moneda::USD
                                                              ? QStringLiteral("Dólares (USD)")
                                                              : QStringLiteral("Pesos Cubanos (CUP)")));
    // Both are needed: a date left on an order that is not marked as paid is not shown.
    if (m_orden.pagado && m_orden.fechaPago) {
        // Only the minutes are padded, so day 5 of month 3 reads "5/3" here where _formatDate
        // would give "05/03". Seven minutes past nine reads "9:07" and not "9:7".
        const QDateTime &f = *m_orden.fechaPago;
        l->addWidget(
            _buildInfoItem(QStringLiteral("Fecha de pago"), QStringLiteral("%1/%2/%3 %4:%5")
                                                                .arg(f.date().day())
                                                                .arg(f.date().month())
                                                                .arg(f.date().year())
                                                                .arg(f.time().hour())
                                                                .arg(f.time().minute(), 2, 10, QLatin1Char('0'))));
    }
    if (m_orden.notasPago && !m_orden.notasPago->isEmpty())
        l->addWidget(_buildInfoItem(QStringLiteral("Notas del pago"), *m_orden.notasPago));
    return _buildSeccion(QStringLiteral("Información de Pago"), w);
}

QWidget *VerOrdenScreen::_buildPlaceholder(const QString &nombre, const QString &icono, int tamano,
                                           const QStringList &lineas) {
    auto *w = new QWidget;
    w->setObjectName(nombre);
    auto *l = new QVBoxLayout(w);
    l->setSpacing(6);
    l->addStretch(1);
    auto *imagen = new QLabel(w);
    imagen->setAlignment(Qt::AlignCenter);
    imagen->setPixmap(Icons::crisp(icono, QColor(0x9E, 0x9E, 0x9E), tamano, devicePixelRatioF()));
    l->addWidget(imagen);
    for (int i = 0; i < lineas.size(); ++i) {
        auto *t = parrafoOrden(lineas.at(i), w,
                               i == 0 ? QStringLiteral("color: #757575;")
                                      : QStringLiteral("color: #9E9E9E; font-size: 11px;"));
        t->setAlignment(Qt::AlignCenter);
        l->addWidget(t);
    }
    l->addStretch(1);
    return w;
}

// Used when the order has no photo and also when its photo could not be loaded. The text follows
// the state: a delivered order says there is no photo, any other announces the one still to come.
QWidget *VerOrdenScreen::_buildPlaceholderFoto() {
    const QStringList lineas = m_orden.estado == EstadoOrden::Entregado
                                   ? QStringList{QStringLiteral("Sin foto de entrega")}
                                   : QStringList{QStringLiteral("Foto disponible al entregar"),
                                                 QStringLiteral("El repartidor tomará una foto al entregar")};
    return _buildPlaceholder(QStringLiteral("placeholderFoto"), QStringLiteral("camera"), 48, lineas);
}

// Used only after a failed load. An order not yet signed never gets here, because
// _buildSeccionFirma shows a text of its own for it.
QWidget *VerOrdenScreen::_buildPlaceholderFirma() {
    return _buildPlaceholder(QStringLiteral("placeholderFirma"), QStringLiteral("draw"), 40,
                             {QStringLiteral("Error al cargar la firma")});
}

// Loads one image and replaces the spinner with it, or with the placeholder for its kind. The url
// is taken by value because the coroutine goes on after its caller has returned, when a reference
// could point to a string that is gone. `conImagen` is a widget that makes sense only beside the
// image.
PageTask<> VerOrdenScreen::_cargarImagen(QString url, QLabel *destino, QWidget *espera, int ancho, int alto,
                                         bool recortar, bool esFirma, QPointer<QWidget> conImagen) {
    const NetworkImage imagen = co_await NetworkImage::load(QUrl(url));
    // Hidden before the result is looked at, so the spinner goes away on success and on failure.
    espera->hide();
    if (!imagen.ok()) {
        Log::warning(lcVerOrden(), QStringLiteral("No se pudo cargar la imagen: %1").arg(imagen.error));
        // The label's parent is the frame made by the section, and its layout is the one
        // espacioImagen filled, so the placeholder appears exactly where the image would have
        // been.
        QWidget *marco = destino->parentWidget();
        destino->hide();
        marco->layout()->addWidget(esFirma ? _buildPlaceholderFirma() : _buildPlaceholderFoto());
        // A QPointer is null when no widget was passed and becomes null if the widget has been
        // deleted during the load, so one test covers both.
        if (conImagen)
            conImagen->hide();
        co_return;
    }
    // A photo fills a square whose side is the smaller of the two sizes. A signature must stay
    // whole, so it is scaled to fit the box with its proportions kept: at a pixel ratio of 1, a
    // 1200 × 600 signature in 600 × 180 is limited by the height and becomes 360 × 180.
    if (recortar)
        destino->setPixmap(roundedCover(imagen.pixmap, qMin(ancho, alto), 8, devicePixelRatioF()));
    else
        destino->setPixmap(imagen.pixmap.scaled(QSize(ancho, alto) * devicePixelRatioF(), Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation));
    // The label was hidden when it was made and is shown only now that it has a pixmap.
    destino->show();
}

QWidget *VerOrdenScreen::_buildSeccionFotoEntrega() {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto *marco = new QFrame(w);
    marco->setObjectName(QStringLiteral("marcoFoto"));
    // A square within the 400 × 400 the page allows, narrow enough for the column's smallest width.
    marco->setFixedSize(kLadoFoto, kLadoFoto);
    marco->setStyleSheet(QStringLiteral("#marcoFoto { background: #FAFAFA; border-radius: 8px; }"));
    auto *ml = new QVBoxLayout(marco);
    ml->setContentsMargins(0, 0, 0, 0);
    l->addWidget(marco, 0, Qt::AlignHCenter);
    // An empty url counts as no photo, so no load is started for it and the placeholder goes
    // straight into the frame.
    if (m_orden.fotoEntrega && !m_orden.fotoEntrega->isEmpty()) {
        auto [espera, imagen] = espacioImagen(marco, ml, QStringLiteral("fotoEntrega"), 32, Palette::kVerde);
        // The chip follows the photo: a photo that cannot be had shows the placeholder ("Sin foto de entrega")
        // alone, never under a chip that says it is there.
        auto *chip = _buildInfoItemWithIcon(QString(), QStringLiteral("Foto de entrega registrada"),
                                            QStringLiteral("check_circle"), Palette::kVerde);
        // Renames the outer item only. The coloured frame inside keeps the name "chip" that its
        // style rule looks for.
        chip->setObjectName(QStringLiteral("fotoRegistrada"));
        l->addWidget(chip);
        // Not awaited, so the page is finished while the photo is still loading. `true` asks for
        // the square cut, and the chip is handed over so that a failed load can hide it.
        _cargarImagen(*m_orden.fotoEntrega, imagen, espera, kLadoFoto, kLadoFoto, true, false, chip);
    } else {
        ml->addWidget(_buildPlaceholderFoto());
    }
    return _buildSeccion(QStringLiteral("Foto de Entrega"), w);
}

// Appears only for orders that require a signature. A non-empty url is what counts as signed; it
// decides the colours, icon and text of the box and whether an image or the reminder to the
// courier follows.
QWidget *VerOrdenScreen::_buildSeccionFirma() {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    const bool conFirma = m_orden.firmaUrl && !m_orden.firmaUrl->isEmpty();
    QFrame *estado = conFirma ? caja(QStringLiteral("#E8F5E9"), QStringLiteral("#81C784"), w)
                              : caja(QStringLiteral("#F3E5F5"), QStringLiteral("#BA68C8"), w);
    auto *el = new QHBoxLayout(estado);
    auto *icono = new QLabel(estado);
    icono->setPixmap(Icons::crisp(conFirma ? QStringLiteral("check_circle") : QStringLiteral("schedule"),
                                  conFirma ? Palette::kVerde : Palette::kMorado700, 20, devicePixelRatioF()));
    el->addWidget(icono);
    el->addWidget(parrafoOrden(conFirma ? QStringLiteral("Firma obtenida del cliente")
                                        : QStringLiteral("Firma requerida - Pendiente de obtener"),
                               estado, QStringLiteral("font-weight: bold;")),
                  1);
    l->addWidget(estado);
    if (conFirma) {
        auto *marco = new QFrame(w);
        marco->setObjectName(QStringLiteral("marcoFirma"));
        // The height is fixed so that the cards below do not move when the signature replaces the
        // spinner. The image is limited to 180 high and so fits inside.
        marco->setFixedHeight(200);
        auto *ml = new QVBoxLayout(marco);
        auto [espera, imagen] = espacioImagen(marco, ml, QStringLiteral("imagenFirma"), 28, Palette::kMorado700);
        l->addWidget(marco);
        l->addWidget(_buildInfoItemWithIcon(QString(), QStringLiteral("Firma del cliente registrada"),
                                            QStringLiteral("check_circle"), Palette::kVerde));
        // `false` keeps the signature uncut and `true` selects the signature's own placeholder if
        // the load fails.
        _cargarImagen(*m_orden.firmaUrl, imagen, espera, 600, 180, false, true);
    } else {
        l->addWidget(
            parrafoOrden(QStringLiteral("El repartidor debe obtener la firma del cliente antes de entregar la orden"),
                         w, QStringLiteral("color: #E65100;")));
    }
    return _buildSeccion(QStringLiteral("Firma del Cliente"), w);
}
