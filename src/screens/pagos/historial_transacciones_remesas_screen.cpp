/*
 * Builds the payments history page and keeps its figures in step with the filters. The constructor
 * lays out every widget once; a queued call then finds the tenant, uncovers the page and starts
 * two reads, the price settings and the orders. Data and filter changes go through recalcular(),
 * which runs the report into m_resultado and calls mostrar() to write the labels and refill both
 * lists. The card builders and the copied text work from that same m_resultado together with
 * m_reporte, so new rows or settings must be followed by a recalculation before they are shown.
 */
#include "screens/pagos/historial_transacciones_remesas_screen.h"

#include "models/moneda_de.h"
#include "models/orden_valores.h"
#include "models/pago_repartidor.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/current_user.h"
#include "services/pagos/reportes_service.h"
#include "services/pagos/textos_copia.h"
#include "services/service_text.h"
#include "widgets/pagos/dialogo_rango_fechas.h"
#include "widgets/pagos/pagos_ui.h"
#include "widgets/shared_layout.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcReporte, "quenzar.payments.report")

namespace {

const QColor kVerdeTexto(0x2E, 0x7D, 0x32);

// Exactly 1 takes the singular and every other count, zero included, the plural: 1 gives "1
// orden", 0 gives "0 órdenes".
QString plural(int n, const QString &uno, const QString &varios) {
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? uno : varios);
}

// For the summed weight of a list; a single order's weight goes through librasCobradas() instead.
QString libras(Peso peso) {
    return peso.texto() + QStringLiteral(" lb");
}

// An order's own weight, beside what it was charged.
QString librasCobradas(Peso peso) {
    return peso.textoCobrado() + QStringLiteral(" lb");
}

// The match is exact, including case, so a status spelled differently falls through to the grey at
// the end. That grey also serves the "N/A" that tarjetaRemesa() passes for an order without a
// status.
QColor colorEstado(const QString &estado) {
    if (estado == QLatin1String("POR ENVIAR"))
        return QColor(0xFF, 0x98, 0x00);
    if (estado == QLatin1String("EN TRANSITO"))
        return QColor(0x21, 0x96, 0xF3);
    if (estado == QLatin1String("EN REPARTO"))
        return Palette::kMorado;
    if (estado == QLatin1String("ENTREGADO"))
        return QColor(0x4C, 0xAF, 0x50);
    if (estado == QLatin1String("CANCELADA"))
        return QColor(0xDC, 0x26, 0x26);
    return QColor(0x66, 0x66, 0x66);
}

// Makes a checkable pill without any exclusivity of its own; the button group it is added to
// afterwards is what lets only one stay chosen.
QPushButton *chip(const QString &texto, const QString &icono, QWidget *parent) {
    auto *b = new QPushButton(Icons::icon(icono, Palette::kNaranja600, 16), texto, parent);
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #424242; border: 1px solid #E0E0E0;"
                                    " border-radius: 14px; padding: 6px 14px; }"
                                    " QPushButton:checked { background: #FFE0B2; color: #E65100;"
                                    " border: 1px solid #FB8C00; font-weight: bold; }"));
    // Wide enough for its text in bold, as it is drawn when chosen: icon, gap, text, padding and border.
    QFont negrita = b->font();
    negrita.setBold(true);
    // Adds 16 for the icon, 8 for the gap, 28 for the padding, 2 for the border and 4 to spare, 58
    // in all, so a text 60 px wide in bold gives a minimum of 118. Changing the padding, border or
    // icon size in the chip means changing this sum too, or the label may be clipped once it turns
    // bold.
    b->setMinimumWidth(16 + 8 + QFontMetrics(negrita).horizontalAdvance(texto) + 2 * 14 + 2 + 4);
    return b;
}

RoundedCard *tarjetaHistorial(QWidget *parent) {
    auto *c = new RoundedCard(Qt::white, 12, parent);
    c->setBorder(QColor(0xE0, 0xE0, 0xE0));
    return c;
}

// What the tabs keep of a short window's height: their bar and a few cards of the list.
constexpr int kAltoMinimoPestanas = 320;

// One of the six total cards: icon, label (two lines at most) and value in the card's colour.
QLabel *tarjetaTotal(QGridLayout *grid, int fila, int columna, const QString &etiqueta, const QColor &color,
                     const QString &icono, const QString &nombre, QWidget *parent) {
    // The background is the card's own colour at an alpha of 22 out of 255, roughly 9 %, so the
    // icon and value in the full colour stay readable on it.
    auto *c = new RoundedCard(QColor(color.red(), color.green(), color.blue(), 22), 10, parent);
    c->setMaximumWidth(200);
    auto *l = new QVBoxLayout(c);
    l->setContentsMargins(10, 8, 10, 8);
    l->setSpacing(2);
    auto *simbolo = new QLabel(c);
    simbolo->setPixmap(Icons::crisp(icono, color, 20, parent->devicePixelRatioF()));
    simbolo->setStyleSheet(QStringLiteral("background: transparent;"));
    l->addWidget(simbolo, 0, Qt::AlignHCenter);
    auto *titulo = PagosUi::texto(etiqueta, c, 0.85, false, QColor(0x61, 0x61, 0x61));
    titulo->setAlignment(Qt::AlignCenter);
    titulo->setWordWrap(true);
    l->addWidget(titulo);
    // Starts empty: the caller keeps the returned label and mostrar() writes the amount into it.
    // The object name goes on this label, not on the card, so a lookup by name finds the value
    // itself.
    auto *valor = PagosUi::texto({}, c, 1.1, true, color);
    valor->setObjectName(nombre);
    valor->setAlignment(Qt::AlignCenter);
    valor->setWordWrap(true);
    l->addWidget(valor);
    grid->addWidget(c, fila, columna);
    return valor;
}

// A list of at most 800 wide, centred.
QWidget *centrado(QWidget *contenido, int ancho, QWidget *parent) {
    // The width cap is the caller's: 1200 for the page column, 800 for the remittances. There are
    // no stretches because a box layout already splits the width a capped widget can't use evenly
    // on both sides, so 1400 px around a 1200 px column leaves 100 on each.
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    contenido->setMaximumWidth(ancho);
    l->addWidget(contenido);
    return w;
}

// Sets just the common fields. Callers change the returned copy for the rest, such as the icon,
// the box, the badge or a separate colour for the right side.
LineaTarjeta lineaTarjeta(const QString &izquierda, const QString &derecha = {}, bool negrita = false,
                          qreal escala = 1.0, const QColor &color = {}) {
    LineaTarjeta l;
    l.izquierda = izquierda;
    l.derecha = derecha;
    l.negrita = negrita;
    l.escala = escala;
    l.color = color;
    return l;
}

} // namespace

// The widget members have no initial value, so each must be created here before anything reads it.
// In particular mostrar() touches labels, lists and the range button from all over the page, which
// is why it is called after the whole layout is done.
HistorialTransaccionesRemesasScreen::HistorialTransaccionesRemesasScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("HistorialTransaccionesRemesasScreen"));
    auto *contenido = new QWidget;
    auto *fuera = new QVBoxLayout(contenido);
    fuera->setContentsMargins(16, 12, 16, 12);
    QHBoxLayout *barra = PagosUi::barraTitulo(this, contenido, QStringLiteral("Historial de Transacciones y Remesas"));
    m_imprimir = PagosUi::accion(QStringLiteral("print"), QStringLiteral("Imprimir"), contenido);
    m_imprimir->setObjectName(QStringLiteral("botonImprimir"));
    barra->addWidget(m_imprimir);
    fuera->addLayout(barra);

    // Page 0 is the spinner and page 1 the content. _loadCurrentTenantId() switches by index, so
    // the order of the two addWidget() calls matters; the first page added is the one shown at the
    // start.
    m_cuerpo = new QStackedWidget(contenido);
    fuera->addWidget(m_cuerpo, 1);
    auto *espera = new QWidget(m_cuerpo);
    (new QVBoxLayout(espera))->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    m_cuerpo->addWidget(espera);

    auto *columna = new QWidget(m_cuerpo);
    auto *col = new QVBoxLayout(columna);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // In a short window the page scrolls as a whole, its tabs keeping a list's height, rather than squeeze the
    // totals' two-line amounts into their titles (at 1024 × 700 the page needed 737 px and the window's frame
    // scrolled it).
    auto *desplazable = new QScrollArea(m_cuerpo);
    desplazable->setObjectName(QStringLiteral("scrollHistorial"));
    // Lets the column follow the viewport's width instead of staying at its size hint, which is
    // what allows the horizontal bar to be turned off below.
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable->setWidget(centrado(columna, 1200, desplazable));
    m_cuerpo->addWidget(desplazable);

    // Filter card: the date chips, the range button, the active filter.
    auto *filtro = tarjetaHistorial(columna);
    auto *f = new QVBoxLayout(filtro);
    f->setContentsMargins(14, 10, 14, 10);
    auto *chips = new QWidget(filtro);
    auto *flujo = new FlowLayout(chips, 8);
    // A button group is exclusive by default, so checking one chip unchecks the previous one. The
    // code that chooses a filter relies on this and never unchecks a chip itself.
    m_chipsFecha = new QButtonGroup(this);
    const QList<std::tuple<QString, QString, QString>> fechas{
        {FiltroFecha::Total, QStringLiteral("Todo"), QStringLiteral("list_alt")},
        {FiltroFecha::Hoy, QStringLiteral("Hoy"), QStringLiteral("schedule")},
        {FiltroFecha::Semanal, QStringLiteral("Última Semana"), QStringLiteral("calendar")},
        {FiltroFecha::Mensual, QStringLiteral("Este Mes"), QStringLiteral("calendar")},
        {FiltroFecha::Rango, QStringLiteral("Rango de Fechas"), QStringLiteral("calendar")},
    };
    for (const auto &[clave, etiqueta, icono] : fechas) {
        QPushButton *c = chip(etiqueta, icono, chips);
        c->setObjectName(QStringLiteral("chipFecha_") + clave);
        // chipFecha() finds the chip through this property, not through its object name, so every
        // chip in the group needs it.
        c->setProperty("clave", clave);
        c->setChecked(clave == m_filtros.fecha);
        m_chipsFecha->addButton(c);
        flujo->addWidget(c);
        // The init capture copies the key: a structured binding can't be captured by plain name in
        // C++17, and the list it refers to ends with the constructor. The signal is clicked, which
        // setChecked() doesn't emit, so elegirFiltroFecha() can check the chip without being
        // called again.
        connect(c, &QPushButton::clicked, this, [this, clave = clave] { elegirFiltroFecha(clave); });
    }
    f->addWidget(chips);
    m_rango = PagosUi::botonContorno(QStringLiteral("Seleccionar Rango"), Palette::kNaranja600, filtro,
                                     QStringLiteral("calendar"));
    m_rango->setObjectName(QStringLiteral("botonRango"));
    // Hidden to begin with; from then on mostrar() decides, showing it just while the range filter
    // is active.
    m_rango->setVisible(false);
    f->addWidget(m_rango, 0, Qt::AlignLeft);
    auto *activo = new QHBoxLayout;
    auto *iconoFiltro = new QLabel(filtro);
    iconoFiltro->setPixmap(Icons::crisp(QStringLiteral("filter"), Palette::kGris, 16, devicePixelRatioF()));
    activo->addWidget(iconoFiltro);
    m_filtroActivo = PagosUi::texto({}, filtro, 0.9, false, Palette::kGris);
    m_filtroActivo->setObjectName(QStringLiteral("filtroActivo"));
    activo->addWidget(m_filtroActivo, 1);
    f->addLayout(activo);
    col->addWidget(filtro);

    // Envelope card.
    auto *sobre = new RoundedCard(QColor(0xFF, 0xF3, 0xE0), 12, columna);
    sobre->setBorder(Palette::kNaranja600);
    sobre->setObjectName(QStringLiteral("tarjetaSobre"));
    sobre->setMaximumWidth(540);
    auto *s = new QVBoxLayout(sobre);
    s->setContentsMargins(14, 10, 14, 10);
    s->addLayout(PagosUi::conIcono(QStringLiteral("send"), Palette::kNaranja600,
                                   QStringLiteral("Dinero para Remesas por Enviar"), sobre, 1.05, 20));
    auto *caja = new QGridLayout;
    caja->addWidget(PagosUi::texto(QStringLiteral("Total dinero para sobre:"), sobre), 0, 0);
    caja->addWidget(PagosUi::texto(QStringLiteral("Órdenes con remesas:"), sobre), 1, 0);
    m_sobreMonto = PagosUi::texto({}, sobre, 1.2, true, QColor(0xE6, 0x51, 0x00));
    m_sobreMonto->setObjectName(QStringLiteral("sobreMonto"));
    m_sobreOrdenes = PagosUi::texto({}, sobre, 1.0, true);
    m_sobreOrdenes->setObjectName(QStringLiteral("sobreOrdenes"));
    caja->addWidget(m_sobreMonto, 0, 1, Qt::AlignRight);
    caja->addWidget(m_sobreOrdenes, 1, 1, Qt::AlignRight);
    s->addLayout(caja);
    // Whole on the card's usual width; cut with an ellipsis only on a narrower one.
    auto *nota = new ElidedLabel(sobre);
    nota->setText(QStringLiteral("Este es el dinero total que debe preparar en un sobre para enviar junto con la "
                                 "paquetería. Son las remesas de órdenes en estado \"POR ENVIAR\" que saldrán en el "
                                 "próximo envío."));
    nota->setMaximumLines(3);
    nota->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont italica = nota->font();
    italica.setPointSizeF(italica.pointSizeF() * 0.8);
    italica.setItalic(true);
    nota->setFont(italica);
    nota->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Palette::kGris.name()));
    auto *filaNota = new QHBoxLayout;
    auto *info = new QLabel(sobre);
    info->setPixmap(Icons::crisp(QStringLiteral("info"), Palette::kGris, 14, devicePixelRatioF()));
    filaNota->addWidget(info, 0, Qt::AlignTop);
    filaNota->addWidget(nota, 1);
    s->addLayout(filaNota);
    // The card has stretch 1 and the spacers none, so it takes the width first, up to its maximum
    // of 540, and the spacers share what is left: in a column of 1200 that is 330 on each side.
    auto *filaSobre = new QHBoxLayout;
    filaSobre->addStretch();
    filaSobre->addWidget(sobre, 1);
    filaSobre->addStretch();
    col->addLayout(filaSobre);

    // Totals card: two rows of three.
    auto *totales = tarjetaHistorial(columna);
    totales->setObjectName(QStringLiteral("tarjetaTotales"));
    auto *grid = new QGridLayout(totales);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setSpacing(8);
    m_totalTransacciones = tarjetaTotal(grid, 0, 0, QStringLiteral("Total Transacciones"), Palette::kAzul,
                                        QStringLiteral("receipt"), QStringLiteral("totalTransacciones"), totales);
    m_totalRemesas = tarjetaTotal(grid, 0, 1, QStringLiteral("Remesas (todas)"), Palette::kMorado,
                                  QStringLiteral("money"), QStringLiteral("totalRemesas"), totales);
    m_cantidadTransacciones =
        tarjetaTotal(grid, 0, 2, QStringLiteral("Órdenes (c/ pago)"), Palette::kGris, QStringLiteral("list_alt"),
                     QStringLiteral("cantidadTransacciones"), totales);
    m_remesasPendientes = tarjetaTotal(grid, 1, 0, QStringLiteral("Remesas pendientes"), Palette::kNaranja600,
                                       QStringLiteral("schedule"), QStringLiteral("remesasPendientes"), totales);
    m_remesasEntregadas = tarjetaTotal(grid, 1, 1, QStringLiteral("Remesas entregadas"), Palette::kVerde600,
                                       QStringLiteral("check_circle"), QStringLiteral("remesasEntregadas"), totales);
    m_cantidadRemesas = tarjetaTotal(grid, 1, 2, QStringLiteral("Cantidad remesas"), Palette::kAzul,
                                     QStringLiteral("package"), QStringLiteral("cantidadRemesas"), totales);
    col->addWidget(totales);

    // Tab area: a spinner while the orders are read.
    m_areaPestanas = new QStackedWidget(columna);
    auto *esperaPestanas = new QWidget(m_areaPestanas);
    (new QVBoxLayout(esperaPestanas))->addWidget(new Spinner(esperaPestanas), 0, Qt::AlignCenter);
    // Index 0 must be the spinner and index 1 the tabs, because setCargando() chooses between them
    // by number.
    m_areaPestanas->addWidget(esperaPestanas);
    m_pestanas = new QTabWidget(m_areaPestanas);
    m_pestanas->setObjectName(QStringLiteral("pestanasHistorial"));
    m_areaPestanas->addWidget(m_pestanas);
    // This floor is what makes the outer page scroll when the window is short; without it the
    // layout could shrink the tabs until hardly any card was visible.
    m_areaPestanas->setMinimumHeight(kAltoMinimoPestanas);
    col->addWidget(m_areaPestanas, 1);

    m_vistaTransacciones = new ListaTarjetas({QStringLiteral("No hay transacciones en este período"),
                                              QStringLiteral("sinTransacciones"), QStringLiteral("receipt"), 56},
                                             m_pestanas);
    m_vistaTransacciones->vista()->setObjectName(QStringLiteral("listaTransacciones"));
    m_vistaTransacciones->setAnchoMaximo(800);
    // Must stay the first tab: textoParaCopiar() and _imprimirHistorial() take index 0 to mean
    // transactions and any other index to mean remittances.
    m_pestanas->addTab(m_vistaTransacciones, QStringLiteral("Transacciones"));

    // The remittances tab scrolls as a whole: the state chips over a list area of 400.
    auto *scrollRemesas = new QScrollArea(m_pestanas);
    scrollRemesas->setWidgetResizable(true);
    scrollRemesas->setFrameShape(QFrame::NoFrame);
    auto *remesas = new QWidget;
    auto *r = new QVBoxLayout(remesas);
    auto *filaEstados = new QHBoxLayout;
    filaEstados->addStretch();
    m_chipsEstado = new QButtonGroup(this);
    const QList<std::tuple<QString, QString, QString>> estados{
        {FiltroEstado::PorEnviar, QStringLiteral("Por enviar"), QStringLiteral("send")},
        {FiltroEstado::Todas, QStringLiteral("Todas"), QStringLiteral("list_alt")},
        {FiltroEstado::Entregado, QStringLiteral("Entregadas"), QStringLiteral("check")},
    };
    for (const auto &[clave, etiqueta, icono] : estados) {
        QPushButton *c = chip(etiqueta, icono, remesas);
        // replace() edits in place, hence the copy of the constant key. A key such as "A B" yields
        // the object name chipEstado_A_B, while the property below keeps the key unchanged for
        // chipEstado() to compare.
        c->setObjectName(QStringLiteral("chipEstado_") + QString(clave).replace(u' ', u'_'));
        c->setProperty("clave", clave);
        c->setChecked(clave == m_filtros.estado);
        m_chipsEstado->addButton(c);
        filaEstados->addWidget(c);
        connect(c, &QPushButton::clicked, this, [this, clave = clave] { elegirFiltroEstado(clave); });
    }
    filaEstados->addStretch();
    r->addLayout(filaEstados);
    m_vistaRemesas = new ListaTarjetas(
        {QStringLiteral("No hay remesas en este período"), QStringLiteral("sinRemesas"), QStringLiteral("money"), 56},
        remesas);
    m_vistaRemesas->setFixedHeight(400);
    m_vistaRemesas->vista()->setObjectName(QStringLiteral("listaRemesas"));
    r->addWidget(m_vistaRemesas);
    r->addStretch();
    scrollRemesas->setWidget(centrado(remesas, 800, scrollRemesas));
    m_pestanas->addTab(scrollRemesas, QStringLiteral("Remesas"));

    auto *pagina = new QVBoxLayout(this);
    pagina->setContentsMargins(0, 0, 0, 0);
    pagina->addWidget(new SharedLayout(contenido, QStringLiteral("historial"), this));

    connect(m_rango, &QPushButton::clicked, this, [this] { _seleccionarRangoFechas(); });
    connect(m_imprimir, &QToolButton::clicked, this, [this] { _imprimirHistorial(); });
    // Fills the page from the empty result, so labels, filter text and lists hold a consistent
    // state before any data arrives.
    mostrar();
    // Queued, so the first read starts after control returns to the event loop. Whoever creates
    // the page can thus connect to historialCargado and preciosCargados before either can be
    // emitted, and the call is dropped if the page is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

// Returns null for a key that no chip carries, so callers test the result before using it.
QAbstractButton *HistorialTransaccionesRemesasScreen::chipFecha(const QString &clave) const {
    for (QAbstractButton *b : m_chipsFecha->buttons()) {
        if (b->property("clave").toString() == clave)
            return b;
    }
    return nullptr;
}

QAbstractButton *HistorialTransaccionesRemesasScreen::chipEstado(const QString &clave) const {
    for (QAbstractButton *b : m_chipsEstado->buttons()) {
        if (b->property("clave").toString() == clave)
            return b;
    }
    return nullptr;
}

// Gate for everything else on the page: until it finds a tenant the body stays on its spinner,
// neither read is started, and neither of the two signals is emitted.
PageTask<> HistorialTransaccionesRemesasScreen::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (usuario.status == CurrentUserResult::Status::SinSesion)
        co_return; // stays waiting
    // A user who loads correctly but belongs to no company is handled like a failed load, since
    // both reads need the tenant. The log gets the precise cause, the user a general message.
    if (!usuario.ok() || !usuario.tenantId()) {
        const QString error = usuario.ok() ? QStringLiteral("el usuario no tiene empresa") : usuario.error;
        Log::error(lcReporte(), QStringLiteral("Error obteniendo tenant_id: %1").arg(error));
        _mostrarMensaje(QStringLiteral("Error al cargar información de la empresa"));
        co_return;
    }
    // Stored before the two calls below because both dereference it, and _cargarCostoEnvio() does
    // so without a check of its own.
    m_tenantId = usuario.tenantId();
    m_cuerpo->setCurrentIndex(1);
    // Not awaited, so the settings are read alongside the orders and a slow or failed settings
    // read doesn't hold back the list.
    _cargarCostoEnvio();
    co_await _cargarHistorial();
}

// May finish before or after the orders. If it comes first, the settings just wait in m_reporte
// and the recalculation after the order read uses them; if it comes second, m_cargado is already
// true and the figures are computed again with the new prices.
PageTask<> HistorialTransaccionesRemesasScreen::_cargarCostoEnvio() {
    try {
        ConfiguracionEnvios configuracion = co_await ReportesService::configuracion(*m_tenantId);
        m_reporte.setConfiguracion(std::move(configuracion));
        if (m_cargado)
            recalcular();
    } catch (const std::exception &e) {
        // A failure is only logged: the report keeps the configuration it already had and the user
        // sees no message.
        Log::warning(lcReporte(), QStringLiteral("Error al cargar configuración, usando valores por defecto: %1")
                                      .arg(ServiceText::forLog(e)));
    }
    // Placed after the try block so that it fires for success and failure alike; a listener learns
    // that the attempt is over, not that it worked.
    Q_EMIT preciosCargados();
}

PageTask<> HistorialTransaccionesRemesasScreen::_cargarHistorial() {
    // Returns before the counter, the spinner and the signal, so a call without a tenant changes
    // nothing and historialCargado is not emitted.
    if (!m_tenantId) {
        Log::error(lcReporte(), QStringLiteral("No se puede cargar historial: tenant_id es null"));
        co_return;
    }
    setCargando(true);
    // Counted before the read, so a failed attempt is included in lecturas().
    ++m_lecturas;
    try {
        QElapsedTimer reloj;
        reloj.start();
        QVector<FilaReporte> filas = co_await ReportesService::ordenes(*m_tenantId);
        Log::info(lcReporte(), QStringLiteral("Órdenes leídas: %1 en %2 ms").arg(filas.size()).arg(reloj.elapsed()));
        // The entries in m_resultado are looked up with m_reporte.fila(), so replacing the rows
        // makes the old result stale. There is no co_await between here and recalcular(), which
        // keeps the event loop from running while the two disagree.
        m_reporte.setFilas(std::move(filas));
        m_cargado = true;
        setCargando(false);
        recalcular();
    } catch (const std::exception &e) {
        // On failure m_cargado and m_resultado keep their earlier values. Taking the spinner away
        // then reveals the tabs with the previous result, which after a failed first read means
        // the empty lists.
        Log::error(lcReporte(), QStringLiteral("Error al cargar historial: %1").arg(ServiceText::forLog(e)));
        setCargando(false);
        _mostrarMensaje(QStringLiteral("Error al cargar historial: ") + ServiceText::forUser(e));
    }
    Q_EMIT historialCargado();
}

void HistorialTransaccionesRemesasScreen::setCargando(bool cargando) {
    m_cargando = cargando;
    m_areaPestanas->setCurrentIndex(cargando ? 0 : 1);
}

// Serves both a click and a call from code. The chip is checked before the early return so that it
// agrees with the filter either way; after a click it is already checked.
void HistorialTransaccionesRemesasScreen::elegirFiltroFecha(const QString &clave) {
    if (QAbstractButton *b = chipFecha(clave))
        b->setChecked(true);
    // Choosing the active key again does nothing. This matters for the range chip, where going on
    // would discard the dates the user has picked.
    if (clave == m_filtros.fecha)
        return;
    m_filtros.fecha = clave;
    // Dates belong to one choice of the range filter. Leaving it drops them, and entering it by
    // its chip starts with none, so the range button reads "Seleccionar Rango" until the dialog
    // supplies them.
    m_filtros.desde.reset();
    m_filtros.hasta.reset();
    // Runs even while the orders are still being read; the choice stays in m_filtros, and the
    // recalculation after the read applies it to the new rows.
    recalcular();
}

// Works like elegirFiltroFecha() but leaves the dates alone, so the state filter combines with
// whatever period is chosen.
void HistorialTransaccionesRemesasScreen::elegirFiltroEstado(const QString &clave) {
    if (QAbstractButton *b = chipEstado(clave))
        b->setChecked(true);
    if (clave == m_filtros.estado)
        return;
    m_filtros.estado = clave;
    recalcular();
}

PageTask<> HistorialTransaccionesRemesasScreen::_seleccionarRangoFechas() {
    const QDate hoy = appClock().now().toLocalTime().date();
    // Suspends until the dialog closes, with the current dates as its starting point. A tap
    // outside also closes it.
    const std::optional<RangoFechas> rango = co_await Dialogs::ask(
        new DialogoRangoFechas(hoy, m_filtros.desde, m_filtros.hasta, this), Dialogs::TapOutside::Closes);
    // Dismissing the dialog, or an answer without a valid start date, leaves filters, chips and
    // figures as they were.
    if (!rango || !rango->desde.isValid())
        co_return;
    // Sets the fields directly instead of calling elegirFiltroFecha(), which would return early
    // when the range filter is already active and would otherwise clear both dates.
    m_filtros.fecha = FiltroFecha::Rango;
    m_filtros.desde = rango->desde;
    m_filtros.hasta = rango->hasta;
    if (QAbstractButton *b = chipFecha(FiltroFecha::Rango))
        b->setChecked(true);
    recalcular();
}

void HistorialTransaccionesRemesasScreen::recalcular() {
    QElapsedTimer reloj;
    reloj.start();
    // Today's local date is taken afresh on each run, so on a page left open past midnight the
    // day-based filters move to the new day at the next recalculation, not by themselves.
    m_resultado = m_reporte.calcular(m_filtros, appClock().now().toLocalTime().date());
    mostrar();
    // The time logged covers both the calculation and the refresh by mostrar().
    Log::info(lcReporte(), QStringLiteral("Filtro %1 / %2: %3 transacciones, %4 remesas (%5 ms)")
                               .arg(m_filtros.fecha, m_filtros.estado)
                               .arg(m_resultado.transacciones.size())
                               .arg(m_resultado.remesas.size())
                               .arg(reloj.elapsed()));
}

void HistorialTransaccionesRemesasScreen::mostrar() {
    const bool rango = m_filtros.fecha == FiltroFecha::Rango;
    m_rango->setVisible(rango);
    // The button shows the period only when both ends are set; with one or none it keeps its
    // prompt.
    m_rango->setText(m_filtros.desde && m_filtros.hasta
                         ? ReporteTransacciones::formatearFecha(m_filtros.desde->toString(Qt::ISODate)) +
                               QStringLiteral(" - ") +
                               ReporteTransacciones::formatearFecha(m_filtros.hasta->toString(Qt::ISODate))
                         : QStringLiteral("Seleccionar Rango"));
    m_filtroActivo->setText(QStringLiteral("Filtro activo: ") + ReporteTransacciones::descripcion(m_filtros));

    const ResultadoReporte &r = m_resultado;
    m_sobreMonto->setText(r.sobre.texto());
    m_sobreOrdenes->setText(plural(r.ordenesSobre, QStringLiteral("orden"), QStringLiteral("órdenes")));
    // The total cards are at most 200 px wide, so their amounts are joined with a line break,
    // while the wider envelope card above uses the default separator.
    m_totalTransacciones->setText(r.totalTransacciones.texto(QStringLiteral("\n")));
    m_totalRemesas->setText(r.totalRemesas.texto(QStringLiteral("\n")));
    m_cantidadTransacciones->setText(QString::number(r.transacciones.size()));
    m_remesasPendientes->setText(r.remesasPendientes.texto(QStringLiteral("\n")));
    m_remesasEntregadas->setText(r.remesasEntregadas.texto(QStringLiteral("\n")));
    m_cantidadRemesas->setText(QString::number(r.remesas.size()));

    const int nt = int(r.transacciones.size());
    // One card more than there are rows, for the totals: 3 transactions give 4 cards, and index 3
    // is the totals. With no rows the count is 0 rather than 1, so the list shows its empty
    // message and not a lone card of zeros. The builder captures the page and reads m_resultado
    // when called, so count and result must be refreshed together, as recalcular() does.
    m_vistaTransacciones->mostrar(nt == 0 ? 0 : nt + 1, [this](int k) { return tarjetaTransaccion(k); });
    const int nr = int(r.remesas.size());
    m_vistaRemesas->mostrar(nr == 0 ? 0 : nr + 1, [this](int k) { return tarjetaRemesa(k); });
}

Tarjeta HistorialTransaccionesRemesasScreen::tarjetaTransaccion(int k) const {
    const ResultadoReporte &r = m_resultado;
    Tarjeta t;
    // An index past the last row stands for the extra card that mostrar() adds to the count.
    if (k >= r.transacciones.size()) {
        // The list's totals card, last.
        t.fondo = QColor(0xE8, 0xF5, 0xE9);
        t.borde = Palette::kVerde600;
        t.lineas << lineaTarjeta(QStringLiteral("TOTALES"), {}, true, 1.1, kVerdeTexto);
        const auto derecha = [&t](const QString &texto) {
            LineaTarjeta l = lineaTarjeta({}, texto, true, 1.0, kVerdeTexto);
            t.lineas << l;
        };
        derecha(QStringLiteral("Precio Total: ") + r.totalTransacciones.texto());
        derecha(QStringLiteral("Total Libras: ") + libras(r.libras));
        derecha(QStringLiteral("Total Maletas: ") +
                plural(r.maletas, QStringLiteral("maleta"), QStringLiteral("maletas")));
        derecha(QStringLiteral("Total Bultos: ") + plural(r.bultos, QStringLiteral("bulto"), QStringLiteral("bultos")));
        // Unlike the lines above, which appear even at zero, this one is left out when no currency
        // has a positive amount.
        if (r.remesasDeTransacciones.algunoPositivo())
            derecha(QStringLiteral("Total Remesas: ") + r.remesasDeTransacciones.texto());
        return t;
    }
    // The result holds positions of rows, not the rows themselves; fila() turns the k-th one into
    // the order.
    const FilaReporte &f = m_reporte.fila(r.transacciones.at(k));
    const DesglosePrecio d = m_reporte.desglose(f);
    t.borde = QColor(0xE0, 0xE0, 0xE0);
    LineaTarjeta cabeza = lineaTarjeta(QStringLiteral("Orden #") + f.numeroOrden.value_or(QStringLiteral("N/A")),
                                       QStringLiteral("Total: ") + d.total.texto(), true, 1.05);
    cabeza.colorDerecha = kVerdeTexto;
    t.lineas << cabeza;
    // Adds a boxed line of label and value. It captures the card by reference, which is fine
    // because it is only called before this function returns.
    const auto enCaja = [&t](const QString &etiqueta, const QString &valor, const QColor &color = {}) {
        LineaTarjeta l = lineaTarjeta(etiqueta, valor, false, 0.95, color);
        l.caja = true;
        t.lineas << l;
    };
    if (f.peso.esPositivo())
        enCaja(QStringLiteral("Libras:"), librasCobradas(f.peso));
    // The parts of the total, each in its currency: today's settings' dollars where they make the shipping (else
    // the stored price, named where other parts stand beside it), the remittance and its fee.
    const bool otrasPartes = d.remesa > Money() || d.fee > Money();
    if (d.partesHacenTotal && d.precioLibrasItems > Money())
        enCaja(QStringLiteral("Libras/Items:"), FormatoPago::dinero(d.precioLibrasItems, Moneda::USD));
    if (d.partesHacenTotal && d.precioEnvio > Money())
        enCaja(QStringLiteral("Envío:"), FormatoPago::dinero(d.precioEnvio, Moneda::USD));
    // With a price of 40 and neither remittance nor fee, otrasPartes is false and this line is
    // skipped, as there is nothing to tell the price apart from. A remittance of 100 makes it
    // true, and the price is then listed beside it in its own currency.
    if (d.precio > Money() && otrasPartes)
        enCaja(QStringLiteral("Precio del envío:"), FormatoPago::dinero(d.precio, d.monedaPrecio));
    if (d.remesa > Money())
        enCaja(QStringLiteral("Remesa:"), FormatoPago::dinero(d.remesa, d.monedaRemesa), kVerdeTexto);
    if (d.fee > Money())
        enCaja(QStringLiteral("Fee remesa:"), FormatoPago::dinero(d.fee, d.monedaFee));
    t.lineas << lineaTarjeta(QStringLiteral("Emisor:"), QStringLiteral("Destinatario:"), false, 0.85, Palette::kGris);
    t.lineas << lineaTarjeta(f.emisor.value_or(QStringLiteral("N/A")), f.destinatario.value_or(QStringLiteral("N/A")),
                             true);
    t.lineas << lineaTarjeta(QStringLiteral("Bultos: %1").arg(f.bultos),
                             QStringLiteral("Libras: ") + librasCobradas(f.peso), false, 0.9, Palette::kGris);
    return t;
}

Tarjeta HistorialTransaccionesRemesasScreen::tarjetaRemesa(int k) const {
    const ResultadoReporte &r = m_resultado;
    Tarjeta t;
    // Same convention as in tarjetaTransaccion(): the index after the last remittance is the
    // totals card.
    if (k >= r.remesas.size()) {
        t.fondo = QColor(0xE3, 0xF2, 0xFD);
        t.borde = Palette::kAzul;
        LineaTarjeta titulo = lineaTarjeta(QStringLiteral("TOTAL DE REMESAS"), {}, true, 1.1, Palette::kAzul);
        titulo.icono = QStringLiteral("dollar");
        t.lineas << titulo;
        const QList<MontosPorMoneda::Total> &porMoneda = r.totalRemesas.totales();
        // Amounts in different currencies are never added together. With one currency the card
        // shows a single total and its count; otherwise each currency gets its own amount and
        // count, and only the number of remittances is summed up: 2 in one and 3 in another end in
        // "Total general: 5 remesas".
        if (porMoneda.size() == 1) {
            const MontosPorMoneda::Total &m = porMoneda.first();
            t.lineas << lineaTarjeta(QStringLiteral("Total: ") + FormatoPago::dinero(m.monto, m.moneda), {}, true, 1.4,
                                     Palette::kAzul);
            t.lineas << lineaTarjeta(plural(m.cantidad, QStringLiteral("remesa"), QStringLiteral("remesas")), {}, false,
                                     0.9, Palette::kGris);
        } else {
            for (const MontosPorMoneda::Total &m : porMoneda) {
                t.lineas << lineaTarjeta(FormatoPago::dinero(m.monto, m.moneda), {}, true, 1.2, Palette::kAzul);
                t.lineas << lineaTarjeta(plural(m.cantidad, QStringLiteral("remesa"), QStringLiteral("remesas")), {},
                                         false, 0.9, Palette::kGris);
            }
            // A line with nothing but this flag set separates the currencies from the general
            // count.
            LineaTarjeta regla;
            regla.regla = true;
            t.lineas << regla;
            t.lineas << lineaTarjeta(QStringLiteral("Total general: ") + plural(int(r.remesas.size()),
                                                                                QStringLiteral("remesa"),
                                                                                QStringLiteral("remesas")),
                                     {}, true);
        }
        return t;
    }
    const FilaReporte &f = m_reporte.fila(r.remesas.at(k));
    t.borde = QColor(0xE0, 0xE0, 0xE0);
    // An order without a remittance amount is shown as zero rather than left blank. The currency
    // is worked out from the row's own columns, so neighbouring cards can differ.
    LineaTarjeta cabeza = lineaTarjeta(
        QStringLiteral("Orden #") + f.numeroOrden.value_or(QStringLiteral("N/A")),
        FormatoPago::dinero(f.cantidadRemesa.value_or(Money()), MonedaDe::cifra(MonedaDe::Cifra::Remesa, f.columnas())),
        true, 1.05);
    cabeza.colorDerecha = kVerdeTexto;
    t.lineas << cabeza;
    // The fallback is applied before the colour is chosen, so the badge text and colorEstado()
    // work from the same value.
    const QString estado = f.estado.value_or(QStringLiteral("N/A"));
    LineaTarjeta segunda =
        lineaTarjeta(f.destinatario.value_or(QStringLiteral("N/A")), estado, false, 0.9, Palette::kGris);
    segunda.colorDerecha = colorEstado(estado);
    segunda.insignia = true;
    t.lineas << segunda;
    LineaTarjeta lugar =
        lineaTarjeta(f.provincia.value_or(QStringLiteral("N/A")),
                     plural(f.bultos, QStringLiteral("bulto"), QStringLiteral("bultos")), false, 0.9, Palette::kGris);
    lugar.icono = QStringLiteral("location");
    lugar.iconoDerecha = QStringLiteral("package");
    t.lineas << lugar;
    return t;
}

// Uses the stored result instead of calculating again, so the copied text follows the figures last
// shown, filters included.
QString HistorialTransaccionesRemesasScreen::textoParaCopiar() const {
    return m_pestanas->currentIndex() == 0 ? TextosCopia::transacciones(m_reporte, m_resultado, m_filtros.fecha)
                                           : TextosCopia::remesas(m_reporte, m_resultado, m_filtros.fecha);
}

// Puts text on the clipboard; nothing goes to a printer. The same tab test as in textoParaCopiar()
// picks the message, so the two must change together if tabs are added or reordered.
void HistorialTransaccionesRemesasScreen::_imprimirHistorial() {
    QGuiApplication::clipboard()->setText(textoParaCopiar());
    _mostrarMensaje(m_pestanas->currentIndex() == 0 ? QStringLiteral("Transacciones copiadas al portapapeles")
                                                    : QStringLiteral("Remesas copiadas al portapapeles"));
}

// Errors and confirmations share this one look, a dark bar shown for two seconds, so the wording
// alone tells them apart.
void HistorialTransaccionesRemesasScreen::_mostrarMensaje(const QString &texto) {
    SnackBar::show(this, texto, QColor(0x2C, 0x2C, 0x2C), 2s);
}
