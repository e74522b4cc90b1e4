/*
 * Draws the courier's page for one order and keeps it current while it is open. The page starts
 * from the order it was given; a reload then replaces _ordenActual with the server row, or with
 * the cached copy when offline or when the request fails. Changes reach the screen through
 * _redibujar, which builds a new column of cards from the fields and swaps it in, so fields are
 * set before it is called. Contact and map buttons hand addresses to the platform's opener.
 * Network steps are coroutines, and fields may change while one is suspended.
 */
#include "screens/repartidor/detalle_orden_screen.h"

#include "data/reglas_telefono.h"
#include "models/moneda_de.h"
#include "models/orden_valores.h"
#include "models/pasos_repartidor.h"
#include "models/sucursal.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/signature_pad.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialog_placement.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/url_opener.h"
#include "services/current_user.h"
#include "services/paises_service.h"
#include "services/repartidor/orden_cache_service.h"
#include "services/service_text.h"
#include "services/sync_service.h"
#include "widgets/repartidor/colores.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDetalle, "quenzar.courier.detalle")

using namespace std::chrono_literals;

namespace {

const QColor kWhatsApp(0x25, 0xD3, 0x66);

// The re-read of the page: the row with its recipient embedded.
const QString kColumnasOrden =
    QStringLiteral("*, destinatarios!left(nombre, telefono, direccion, municipio, provincia, consejo_popular_batey)");

// Works on a copy, so the shared palette constants passed in keep their own alpha.
QColor tinte(const QColor &color, qreal alpha) {
    QColor c = color;
    c.setAlphaF(alpha);
    return c;
}

// The scale multiplies the point size of the label's default font, so 1.15 on a 10 point font
// gives 11.5. This needs a default font sized in points: Qt reports -1 for one sized in pixels.
// The colour goes through the palette rather than a style sheet.
QLabel *etiquetaDetalle(QWidget *parent, const QString &text, qreal scale = 1.0, bool bold = false,
                        const QColor &color = Colores::Texto) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// The parent must not be null here: its device pixel ratio decides how many real pixels the icon
// is drawn with, so that it stays sharp on dense screens.
QLabel *simbolo(QWidget *parent, const QString &icono, const QColor &color, int size) {
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::crisp(icono, color, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// A white card with a title (and an optional widget at the title's right) over its rows.
RoundedCard *tarjetaDetalle(QWidget *parent, const QString &nombre, const QString &titulo, QVBoxLayout **cuerpo,
                            QWidget *derecha = nullptr) {
    // Returns the card and hands its vertical layout back through cuerpo. The header is already in
    // that layout, so whatever the caller adds lands below the title. With a null parent the card
    // is owned by nobody until a layout that belongs to a widget takes it.
    auto *card = new RoundedCard(Qt::white, 12, parent);
    card->setObjectName(nombre);
    card->setShadow(12, QPointF(0, 2), QColor(0, 0, 0, 40));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    // Stretch 1 on the title takes up the free width and pushes the optional widget to the right
    // edge.
    header->addWidget(etiquetaDetalle(card, titulo, 1.15, true), 1);
    if (derecha) {
        derecha->setParent(card);
        header->addWidget(derecha, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    layout->addLayout(header);
    *cuerpo = layout;
    return card;
}

// Real numbers as the order shows them: at least one decimal ("2.0", "2.5", "2.25").
QString decimalConPunto(double valor) {
    // Up to 15 significant digits hide binary noise: 0.1 + 0.2 comes out as "0.3". The 'g' format
    // drops trailing zeros, so 2.0 arrives as "2" and gets its ".0" below. From 1e15 up the text
    // has an exponent, and the test for 'e' keeps ".0" from being stuck onto it. QString::number
    // writes a point whatever the locale.
    QString text = QString::number(valor, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString bultos(int n) {
    // Only 1 takes the singular; zero reads "0 bultos".
    return QString::number(n) + (n == 1 ? QStringLiteral(" bulto") : QStringLiteral(" bultos"));
}

QString oSiVacio(const std::optional<QString> &valor, const QString &siNo) {
    // An empty string counts as missing, but one made only of blanks is returned as it is.
    return valor && !valor->isEmpty() ? *valor : siNo;
}

// `tel:` and `sms:` take "+" and digits only: anything else in a stored number could change what the address
// asks of the phone.
QString soloMarcable(const QString &telefono) {
    QString out;
    for (const QChar c : telefono) {
        // QChar::isDigit also accepts digits of other scripts, so the bound of 128 keeps only 0 to
        // 9. A "+" is kept only while nothing has been collected yet: "(+53) 5-12" becomes
        // "+53512", and "53+5" becomes "535".
        if (c.isDigit() && c.unicode() < 128)
            out += c;
        else if (c == QLatin1Char('+') && out.isEmpty())
            out += c;
    }
    // A lone "+" has no number behind it and is returned as empty, which lets callers test for
    // emptiness alone.
    return out == QLatin1String("+") ? QString() : out;
}

// Opens an address in another application. A platform that takes nothing answers false; both that and a thrown
// error count as a failed attempt.
bool abrir(const QUrl &url) {
    // An address without a scheme is relative, and no application can be chosen for it, so it
    // counts as a failed attempt without reaching the opener.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    try {
        return urlOpener().open(url);
    } catch (const std::exception &e) {
        Log::warning(lcDetalle(),
                     QStringLiteral("No se pudo abrir %1: %2").arg(url.toString(), ServiceText::forLog(e)));
        return false;
    }
}

// A deployment address joined with a path; none when the setting is missing or is not a web address.
std::optional<QString> direccionDeAjuste(const QString &base, const QString &resto) {
    // Trailing slashes are removed because most callers pass a rest that begins with one; a base
    // ending in two slashes joined with "/5" still has a single slash between them. A rest that
    // begins with "?" is attached straight to the trimmed base.
    QString b = base.trimmed();
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    // The check comes after trimming, so a setting made only of blanks or slashes also yields
    // none. Callers take none as "skip this way of opening".
    if (b.isEmpty() || !isWebUrl(QUrl(b)))
        return std::nullopt;
    return b + resto;
}

} // namespace

DetalleOrdenScreen::DetalleOrdenScreen(Orden orden, QWidget *parent)
    : QWidget(parent)
    , m_orden(std::move(orden))
    , _signatureController(new SignaturePadController(this, 2.0, Qt::black, Qt::white)) {
    // The parameter has been moved into m_orden by now, so the body reads the member. m_orden
    // holds the order the page was opened with, while _ordenActual, set further down, is the copy
    // that reloads replace.
    setObjectName(QStringLiteral("DetalleOrdenScreen"));
    // A plain QWidget subclass does not paint a style sheet background by itself; this attribute
    // turns it on. The selector by object name keeps the grey from spreading to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#DetalleOrdenScreen { background: #F5F5F5; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("barraTitulo"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#barraTitulo { background: %1; }").arg(Palette::kPizarra.name()));
    bar->setFixedHeight(56);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("volver"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Volver"));
    // When the page does not stand inside a navigator the button does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->popPage(this);
    });
    barLayout->addWidget(back);
    auto *title = etiquetaDetalle(bar, QStringLiteral("Orden #") + m_orden.numeroOrden, 1.25, true, Qt::white);
    title->setObjectName(QStringLiteral("tituloOrden"));
    title->setWordWrap(false);
    barLayout->addWidget(title, 1);
    m_opciones = new QPushButton(bar);
    m_opciones->setObjectName(QStringLiteral("opciones"));
    m_opciones->setIcon(Icons::icon(QStringLiteral("more_vert"), Qt::white, 24));
    m_opciones->setFlat(true);
    m_opciones->setToolTip(QStringLiteral("Opciones"));
    m_opciones->setCursor(Qt::PointingHandCursor);
    // Delivered and cancelled orders open without the options menu. The test reads the order the
    // page was opened with.
    m_opciones->setVisible(m_orden.estado != EstadoOrden::Entregado && m_orden.estado != EstadoOrden::Cancelada);
    connect(m_opciones, &QPushButton::clicked, this, [this] { _mostrarOpciones(); });
    barLayout->addWidget(m_opciones);
    layout->addWidget(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("contenidoDetalle"));
    // The content follows the width of the viewport, and with the horizontal bar off the labels
    // wrap instead of running off the side.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll, 1);

    // initState
    _ordenActual = m_orden;
    // The proof of delivery lives in its own two fields, apart from _ordenActual, because a reload
    // may bring a row without it while the page already holds one.
    _fotoEntrega = m_orden.fotoEntrega;
    _firmaUrl = m_orden.firmaUrl;
    // This first draw needs m_scroll and _ordenActual in place: it reads the scroll bar and builds
    // the cards from the order. The page therefore shows the data it was given before any request
    // is made.
    _redibujar();
    // The loads start once the page stands in its window, so what they say is shown there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _cargarConfiguracionFoto();
            _recargarOrden();
        },
        Qt::QueuedConnection);
}

// Completions still listed in m_esperas are answered with false when the page goes, so code
// waiting on one of them gets an answer instead of staying suspended. as_const avoids detaching
// the list while it is walked.
DetalleOrdenScreen::~DetalleOrdenScreen() {
    for (const Completion<bool> &espera : std::as_const(m_esperas))
        espera.complete(false);
}

void DetalleOrdenScreen::_mostrarMensaje(const QString &texto) {
    SnackBar::show(this, texto, SnackKind::Info, 4s);
}

void DetalleOrdenScreen::_mostrarError(const QString &texto) {
    SnackBar::show(this, texto, SnackKind::Error, 4s);
}

// ---- Company key, reload, cache, branch --------------------------------------------------------------------

PageTask<std::optional<QString>> DetalleOrdenScreen::_obtenerTenantId() {
    // The company key is looked up once and then kept for the life of the page. Callers must await
    // this before filtering by tenant_id.
    if (_tenantId && !_tenantId->isEmpty())
        co_return _tenantId;
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    // Only a key with text is stored, so a failed lookup leaves the field as it was and the next
    // call asks again. The result is then none, which the callers in this class turn into an error
    // of their own.
    if (usuario.tenantId() && !usuario.tenantId()->isEmpty())
        _tenantId = usuario.tenantId();
    co_return _tenantId;
}

PageTask<> DetalleOrdenScreen::_recargarOrden() {
    // Offline, no request is tried. The counter and the signal still follow, so a listener hears
    // about the end of the reload on this path too.
    if (!SyncService::instance().isOnline()) {
        co_await _cargarDesdeCache();
        ++m_recargas;
        Q_EMIT ordenRecargada();
        co_return;
    }
    // A coroutine cannot co_await inside a catch block, so the handler only records the failure
    // here and the cache is read after the block ends.
    bool fallo = false;
    try {
        const std::optional<QString> tenant = co_await _obtenerTenantId();
        // Throwing sends a missing company key down the same path as a failed request: a warning
        // in the log, then the cache.
        if (!tenant)
            throw FalloPropio("no se pudo obtener la empresa del repartidor");
        // The row is filtered by company as well as by id, so an id that belongs to another
        // company finds nothing. single() expects exactly one row, and an error from it lands in
        // the handler below.
        const QJsonObject fila = co_await supabase()
                                     .from(QStringLiteral("ordenes"))
                                     .select(kColumnasOrden)
                                     .eq(QStringLiteral("id"), _ordenActual.id)
                                     .eq(QStringLiteral("tenant_id"), *tenant)
                                     .single();
        Orden nueva = Orden::fromJson(fila);
        // An order marked ready for pickup that does not qualify for it is moved back to "out for
        // delivery" on the server before the page shows it. The rule itself sits in
        // PasosRepartidor, which also supplies the statuses the update may start from.
        if (PasosRepartidor::admite(PasoRepartidor::CorregirListo, nueva)) {
            // Only a branch pickup waits at the branch; anything else is back out for delivery.
            const CambioEstado corregido =
                co_await CambioEstadoService::actualizar(nueva.id, *tenant, CambioEstadoService::registroEnReparto(),
                                                         PasosRepartidor::desde(PasoRepartidor::CorregirListo));
            // The local status changes only once the server has accepted the update. If it
            // refuses, the reload goes on with the status as it was read, and the page and the
            // cache agree with the server row.
            if (corregido.hecho())
                nueva.estado = EstadoOrden::EnReparto;
            else
                Log::warning(lcDetalle(), QStringLiteral("No se pudo corregir el estado: %1").arg(corregido.error));
        }
        // The cache is written after the correction, so a later offline visit sees the corrected
        // status and not the one first read.
        OrdenCacheService::updateCachedOrder(nueva);
        // The order and its proof are both replaced before the redraw, which reads nothing but the
        // fields.
        _ordenActual = nueva;
        _aplicarMezclaServidor(nueva);
        _redibujar();
        // The branch is loaded without waiting for it. The cards already show the reloaded order,
        // and the branch block is filled by a second redraw when the row arrives.
        if (_ordenActual.recogerEnSucursal && _ordenActual.sucursalId)
            _cargarSucursalInfo();
        Log::success(lcDetalle(), QStringLiteral("Orden %1 recargada").arg(nueva.numeroOrden));
    } catch (const std::exception &e) {
        Log::warning(lcDetalle(), QStringLiteral("No se pudo recargar la orden: %1").arg(ServiceText::forLog(e)));
        fallo = true;
    }
    // Runs outside the handler, where awaiting is allowed. When an exception came before
    // _ordenActual was replaced, the page still holds its earlier order and the cache is looked up
    // by that id.
    if (fallo)
        co_await _cargarDesdeCache();
    // The counter goes up before the signal, so a slot that reads it sees this reload counted.
    ++m_recargas;
    Q_EMIT ordenRecargada();
}

void DetalleOrdenScreen::_aplicarMezclaServidor(const Orden &nueva) {
    // The server's proof wins when it has one; a "local://" value waiting in the queue survives a row without it.
    if (nueva.fotoEntrega && !nueva.fotoEntrega->isEmpty() && nueva.fotoEntrega != _fotoEntrega)
        _fotoEntrega = nueva.fotoEntrega;
    // Photo and signature are merged one by one: a row that brings only a photo replaces the photo
    // and leaves a signature still waiting in the queue alone.
    if (nueva.firmaUrl && !nueva.firmaUrl->isEmpty() && nueva.firmaUrl != _firmaUrl)
        _firmaUrl = nueva.firmaUrl;
}

PageTask<> DetalleOrdenScreen::_cargarDesdeCache() {
    try {
        // Looked up by the id of the order on the page. A miss is not an error: _ordenActual stays
        // as it is, and the courier is told that the data at hand is being used.
        const std::optional<Orden> cacheada = OrdenCacheService::getCachedOrderById(_ordenActual.id);
        if (!cacheada) {
            _redibujar();
            _mostrarMensaje(QStringLiteral("⚠️ Sin conexión - Usando datos disponibles"));
            co_return;
        }
        _ordenActual = *cacheada;
        // The order of preference is the reverse of the one used for a server row. What the page
        // already holds wins, and the cached value only fills a gap, because the page may have a
        // newer proof than the cache.
        if (!_fotoEntrega || _fotoEntrega->isEmpty())
            _fotoEntrega = cacheada->fotoEntrega;
        if (!_firmaUrl || _firmaUrl->isEmpty())
            _firmaUrl = cacheada->firmaUrl;
        _redibujar();
        // The branch is not taken from the cached order; it is asked for here without being
        // awaited, and it redraws on its own when it is done.
        if (_ordenActual.recogerEnSucursal && _ordenActual.sucursalId)
            _cargarSucursalInfo();
        _mostrarMensaje(QStringLiteral("📴 Modo offline - Mostrando datos en caché"));
    } catch (const std::exception &e) {
        Log::error(lcDetalle(), QStringLiteral("Error leyendo la caché: %1").arg(ServiceText::forLog(e)));
        _mostrarMensaje(QStringLiteral("⚠️ Error cargando datos - Usando información disponible"));
    }
}

PageTask<> DetalleOrdenScreen::_cargarSucursalInfo() {
    // Callers test for a branch first, but the dereference below relies on this check and not on
    // them.
    if (!_ordenActual.sucursalId)
        co_return;
    // The id is copied before the first co_await, since a reload may replace _ordenActual while
    // this coroutine is suspended.
    const QString sucursalId = *_ordenActual.sucursalId;
    std::optional<QJsonObject> fila;
    try {
        const std::optional<QString> tenant = co_await _obtenerTenantId();
        // Handled by the catch below like a failed query: it is logged and does not leave the
        // coroutine.
        if (!tenant)
            throw FalloPropio("no se pudo obtener la empresa del repartidor");
        fila = co_await supabase()
                   .from(QStringLiteral("sucursales"))
                   .select(QStringLiteral("*"))
                   .eq(QStringLiteral("id"), sucursalId)
                   .eq(QStringLiteral("tenant_id"), *tenant)
                   .single();
    } catch (const std::exception &e) {
        Log::warning(lcDetalle(), QStringLiteral("No se pudo leer la sucursal: %1").arg(ServiceText::forLog(e)));
    }
    // Set before the redraw, because _buildContactCard chooses between the loading line and the
    // branch details by looking at this field.
    _sucursalInfo = fila;
    _redibujar();
}

// ---- Formatting ----------------------------------------------------------------------------------------------

QString DetalleOrdenScreen::_formatearFecha(const std::optional<QDateTime> &fecha) {
    // A missing date and an invalid one read the same. Day and month carry no leading zeros, so
    // day 5 of month 3 begins "5/3/". The date is taken in the time zone the value already has,
    // without conversion.
    if (!fecha || !fecha->isValid())
        return QStringLiteral("No especificada");
    const QDate d = fecha->date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString DetalleOrdenScreen::_formatearDireccionSucursal(const QJsonObject &sucursal) {
    return Sucursal::direccionEnUnaLinea(sucursal);
}

PageTask<QString> DetalleOrdenScreen::_obtenerPaisOperacion() {
    // The country of the order's own company comes first, and the current one is asked only if
    // that answer is empty or the order has no company. An exception from either call skips the
    // rest and gives "Cuba". Callers therefore get a non-empty name and need no handling of their
    // own.
    try {
        if (_ordenActual.tenantId && !_ordenActual.tenantId->isEmpty()) {
            const QString pais = co_await PaisesService::obtenerPaisOperacion(*_ordenActual.tenantId);
            if (!pais.isEmpty())
                co_return pais;
        }
        const QString actual = co_await PaisesService::obtenerPaisOperacionActual();
        co_return actual.isEmpty() ? QStringLiteral("Cuba") : actual;
    } catch (const std::exception &) {
        co_return QStringLiteral("Cuba");
    }
}

// ---- Drawing -------------------------------------------------------------------------------------------------

void DetalleOrdenScreen::_redibujar() {
    // The whole column is built anew on each call, so no card has to update itself in place. The
    // scroll position is read before the old content goes, otherwise each redraw would throw the
    // courier back to the top.
    const int scroll = m_scroll->verticalScrollBar()->value();
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("tarjetasDetalle"));
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(16, 16, 16, 24);
    columna->setSpacing(16);
    columna->addWidget(_buildInfoCard());
    columna->addWidget(_buildContactCard());
    // A package card makes sense only for an order taken to an address, so pickups and orders
    // collected at a branch go without it.
    if (!m_orden.esRecogida() && !_ordenActual.recogerEnSucursal)
        columna->addWidget(_buildDeliveryCard());
    if (m_orden.requierePago)
        columna->addWidget(_buildPaymentCard());
    if (_ordenActual.tieneRemesa)
        columna->addWidget(_buildRemesaCard());
    columna->addWidget(_buildStatusHistoryCard());
    // Delivered and cancelled orders have no step left to take, so they get no buttons. An order
    // in PorEnviar passes this test and the next one, and gets the lock notice below the buttons.
    if (m_orden.estado != EstadoOrden::Entregado && m_orden.estado != EstadoOrden::Cancelada)
        columna->addWidget(_buildActionButtons());
    if (m_orden.estado == EstadoOrden::PorEnviar)
        columna->addWidget(_buildBloqueoCard());
    columna->addStretch();
    // A button may be the one whose click is running now: the old cards go when control is back in the loop.
    if (QWidget *viejo = m_scroll->takeWidget())
        viejo->deleteLater();
    // The old content had to be taken out first: QScrollArea deletes the widget it is replacing at
    // once, which would destroy a button in the middle of its own click.
    m_scroll->setWidget(contenido);
    m_contenido = contenido;
    // Restored after the new content is in, because the range of the bar depends on it. A value
    // beyond the new range is held to the nearest end, for instance when the new column is
    // shorter.
    m_scroll->verticalScrollBar()->setValue(scroll);
}

QWidget *DetalleOrdenScreen::_buildInfoRow(const QString &icono, const QString &etiqueta, const QString &valor) {
    // Created without a parent; the layout the caller adds it to gives it one. The same holds for
    // the cards that _redibujar places in its column.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(simbolo(row, icono, Colores::Gris, 20), 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(etiquetaDetalle(row, etiqueta, 0.85, false, QColor(0x75, 0x75, 0x75)));
    auto *value = etiquetaDetalle(row, valor, 1.05, false, Colores::Texto);
    // The value can be selected with the mouse, so an address or an order number can be copied
    // from the page.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textos->addWidget(value);
    layout->addLayout(textos, 1);
    return row;
}

QWidget *DetalleOrdenScreen::_buildStatusChip(const QString &estado) {
    // These defaults stay for a status that has no branch below, which then shows in grey with its
    // own text. The comparison is exact, with no trimming or change of case, unlike the one in
    // _buildStatusTimeline.
    QString icono = QStringLiteral("help");
    QColor color = Colores::Gris;
    if (estado == EstadoOrden::PorEnviar) {
        icono = QStringLiteral("schedule");
        color = Colores::Naranja;
    } else if (estado == EstadoOrden::EnTransito) {
        icono = QStringLiteral("truck");
        color = Colores::Azul;
    } else if (estado == EstadoOrden::EnReparto) {
        icono = QStringLiteral("scooter");
        color = Colores::Naranja;
    } else if (estado == EstadoOrden::ListoParaRecoger) {
        icono = QStringLiteral("store");
        color = Colores::Naranja;
    } else if (estado == EstadoOrden::Entregado) {
        icono = QStringLiteral("check_circle");
        color = Colores::Verde;
    } else if (estado == EstadoOrden::Cancelada) {
        icono = QStringLiteral("cancel");
        color = Colores::Rojo;
    }
    auto *chip = new RoundedCard(tinte(color, 0.10), 14);
    chip->setObjectName(QStringLiteral("chipEstado"));
    chip->setBorder(color, 1);
    // The colour is also kept as a dynamic property, so it can be read back from the chip without
    // looking at its pixels.
    chip->setProperty("color", color);
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(6);
    layout->addWidget(simbolo(chip, icono, color, 16));
    // The pickup status is shortened on the chip only, where the label does not wrap and shares
    // the line with the card's title. The timeline shows it in full.
    const QString text = estado == EstadoOrden::ListoParaRecoger ? QStringLiteral("LISTO PARA REC.") : estado;
    auto *label = etiquetaDetalle(chip, text, 0.8, true, color);
    label->setObjectName(QStringLiteral("textoChip"));
    label->setWordWrap(false);
    layout->addWidget(label);
    return chip;
}

QWidget *DetalleOrdenScreen::_buildInfoCard() {
    QVBoxLayout *cuerpo = nullptr;
    // The chip follows _ordenActual, so a reload or a corrected status shows up here. The rows
    // below it use the order the page was opened with. The chip has no parent until tarjetaDetalle
    // adopts it.
    auto *card = tarjetaDetalle(nullptr, QStringLiteral("tarjetaOrden"), QStringLiteral("Información de la Orden"),
                                &cuerpo, _buildStatusChip(_ordenActual.estado));
    cuerpo->addWidget(_buildInfoRow(QStringLiteral("qr"), QStringLiteral("Número de Orden"),
                                    QStringLiteral("#") + m_orden.numeroOrden));
    cuerpo->addWidget(_buildInfoRow(QStringLiteral("person"), QStringLiteral("Emisor"), m_orden.emisor));
    cuerpo->addWidget(_buildInfoRow(QStringLiteral("calendar"), QStringLiteral("Fecha de Creación"),
                                    _formatearFecha(m_orden.fechaCreacion)));
    // The row is left out when there is no such date, whereas the creation date always has a row
    // and reads "No especificada" when missing.
    if (m_orden.fechaEntrega)
        cuerpo->addWidget(_buildInfoRow(QStringLiteral("calendar"),
                                        m_orden.esRecogida() ? QStringLiteral("Fecha de Recogida")
                                                             : QStringLiteral("Fecha de Entrega"),
                                        _formatearFecha(m_orden.fechaEntrega)));
    cuerpo->addWidget(_buildInfoRow(QStringLiteral("list_alt"), QStringLiteral("Descripción"), m_orden.descripcion));
    if (m_orden.notas && !m_orden.notas->isEmpty())
        cuerpo->addWidget(_buildInfoRow(QStringLiteral("info"), QStringLiteral("Notas Adicionales"), *m_orden.notas));
    return card;
}

QWidget *DetalleOrdenScreen::_buildPaisRow() {
    // Draws the country known so far and starts the lookup without waiting, so building the card
    // does not depend on the network.
    auto *row = _buildInfoRow(QStringLiteral("map"), QStringLiteral("País"), m_pais);
    // Asked each time the card is drawn; the answer redraws only when it changes what is shown.
    _actualizarPais();
    return row;
}

PageTask<> DetalleOrdenScreen::_actualizarPais() {
    const QString pais = co_await _obtenerPaisOperacion();
    // This comparison ends the cycle. A redraw builds the row again, which asks again, but the
    // second answer equals m_pais and nothing more is drawn. m_pais has to change before the
    // redraw for that to hold.
    if (pais != m_pais) {
        m_pais = pais;
        _redibujar();
    }
}

QWidget *DetalleOrdenScreen::_buildContactCard() {
    // The reference is good only for this synchronous build. The click handlers below must not
    // capture it, since they run later, when the order may have been replaced.
    const Orden &o = _ordenActual;
    const bool recogida = o.esRecogida();
    QVBoxLayout *cuerpo = nullptr;
    auto *card = tarjetaDetalle(
        nullptr, QStringLiteral("tarjetaCliente"),
        recogida ? QStringLiteral("Información del Cliente") : QStringLiteral("Información del Destinatario"), &cuerpo);
    // In a pickup the courier visits the sender, so the client shown is the emisor; in a delivery
    // it is the receptor.
    cuerpo->addWidget(
        _buildInfoRow(QStringLiteral("person"), QStringLiteral("Nombre"), recogida ? o.emisor : o.receptor));

    auto *direccion = new QWidget(card);
    auto *dirLayout = new QHBoxLayout(direccion);
    dirLayout->setContentsMargins(0, 0, 0, 0);
    dirLayout->addWidget(
        _buildInfoRow(QStringLiteral("location"),
                      recogida ? QStringLiteral("Dirección de Recogida") : QStringLiteral("Dirección de Entrega"),
                      o.direccionDestino.isEmpty() ? QStringLiteral("No especificada") : o.direccionDestino),
        1);
    auto *gps = new QPushButton(direccion);
    gps->setObjectName(QStringLiteral("abrirGps"));
    gps->setToolTip(QStringLiteral("Abrir GPS con dirección completa"));
    gps->setIcon(Icons::icon(QStringLiteral("navigation"), Qt::white, 20));
    gps->setFixedSize(42, 42);
    gps->setCursor(Qt::PointingHandCursor);
    // The radius is half of the fixed 42 pixel side, which makes the button round; changing one
    // means changing the other.
    gps->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border-radius: 21px; }").arg(Colores::Verde.name()));
    connect(gps, &QPushButton::clicked, this, [this] { _abrirGPSConDireccion(); });
    dirLayout->addWidget(gps, 0, Qt::AlignVCenter);
    cuerpo->addWidget(direccion);

    cuerpo->addWidget(_buildInfoRow(QStringLiteral("map"), QStringLiteral("Provincia"),
                                    oSiVacio(o.provinciaDestino, QStringLiteral("No especificada"))));
    cuerpo->addWidget(_buildInfoRow(QStringLiteral("map"), QStringLiteral("Municipio"),
                                    oSiVacio(o.municipioDestino, QStringLiteral("No especificado"))));
    if (recogida)
        cuerpo->addWidget(_buildPaisRow());

    if (o.recogerEnSucursal) {
        auto *bloque = new RoundedCard(tinte(Colores::Verde, 0.08), 10, card);
        bloque->setObjectName(QStringLiteral("bloqueSucursal"));
        bloque->setBorder(Colores::Verde, 1);
        auto *b = new QVBoxLayout(bloque);
        b->setContentsMargins(12, 10, 12, 10);
        auto *cabecera = new QHBoxLayout;
        cabecera->addWidget(simbolo(bloque, QStringLiteral("store"), Colores::Verde, 20));
        cabecera->addWidget(
            etiquetaDetalle(bloque, QStringLiteral("Recogida en Sucursal"), 1.0, true, Colores::Verde.darker(130)), 1);
        b->addLayout(cabecera);
        // No branch row yet means that a loading line stands here. _cargarSucursalInfo stores the
        // row and redraws, and that draw takes the other path.
        if (!_sucursalInfo) {
            auto *cargando = new QHBoxLayout;
            auto *anillo = simbolo(bloque, QStringLiteral("refresh"), Colores::Naranja, 16);
            anillo->setObjectName(QStringLiteral("cargandoSucursal"));
            cargando->addWidget(anillo);
            cargando->addWidget(etiquetaDetalle(bloque, QStringLiteral("Cargando información de la sucursal..."), 0.9),
                                1);
            b->addLayout(cargando);
        } else {
            const QJsonObject &s = *_sucursalInfo;
            const QString nombre = ServiceText::ofValue(s.value(QStringLiteral("nombre")));
            b->addWidget(_buildInfoRow(QStringLiteral("store"), QStringLiteral("Sucursal"),
                                       nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre));
            b->addWidget(_buildInfoRow(QStringLiteral("location"), QStringLiteral("Dirección de Recogida"),
                                       _formatearDireccionSucursal(s)));
            // toBool gives false for a missing or null field, so the badge appears only when the
            // row says true.
            if (s.value(QStringLiteral("es_principal")).toBool()) {
                auto *badge = new RoundedCard(Colores::Verde, 10, bloque);
                auto *bl = new QHBoxLayout(badge);
                bl->setContentsMargins(8, 3, 8, 3);
                bl->addWidget(simbolo(badge, QStringLiteral("star"), Qt::white, 14));
                bl->addWidget(etiquetaDetalle(badge, QStringLiteral("Sucursal Principal"), 0.8, true, Qt::white));
                b->addWidget(badge, 0, Qt::AlignLeft);
            }
        }
        cuerpo->addWidget(bloque);
    }

    if (o.telefonoDestinatario && !o.telefonoDestinatario->isEmpty()) {
        // A copy, because the three handlers below keep the number for as long as their buttons
        // live.
        const QString telefono = *o.telefonoDestinatario;
        auto *fila = new QWidget(card);
        auto *f = new QHBoxLayout(fila);
        f->setContentsMargins(0, 0, 0, 0);
        f->addWidget(_buildInfoRow(QStringLiteral("phone"),
                                   recogida ? QStringLiteral("Teléfono del Cliente")
                                            : QStringLiteral("Teléfono del Destinatario"),
                                   telefono),
                     1);
        // Builds one round button at the end of the phone row and returns it for connecting, so
        // the order of the calls is the order on screen. The captures by reference are fine
        // because the lambda is used only while this block runs.
        const auto boton = [&](const QString &nombre, const QString &icono, const QColor &color, const QString &tip) {
            auto *b = new QPushButton(fila);
            b->setObjectName(nombre);
            b->setToolTip(tip);
            b->setIcon(Icons::icon(icono, Qt::white, 20));
            b->setFixedSize(40, 40);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 20px; }").arg(color.name()));
            f->addWidget(b);
            return b;
        };
        connect(boton(QStringLiteral("llamar"), QStringLiteral("call"), Colores::Verde, QStringLiteral("Llamar")),
                &QPushButton::clicked, this, [this, telefono] { _llamarDestinatario(telefono); });
        connect(
            boton(QStringLiteral("mensaje"), QStringLiteral("sms"), Colores::Azul, QStringLiteral("Enviar mensaje")),
            &QPushButton::clicked, this, [this, telefono] { _enviarMensajeDestinatario(telefono); });
        connect(boton(QStringLiteral("whatsapp"), QStringLiteral("whatsapp"), kWhatsApp, QStringLiteral("WhatsApp")),
                &QPushButton::clicked, this, [this, telefono] { _enviarWhatsAppDestinatario(telefono); });
        cuerpo->addWidget(fila);
    } else {
        auto *sinTelefono = new RoundedCard(QColor(0xF5, 0xF5, 0xF5), 8, card);
        auto *s = new QHBoxLayout(sinTelefono);
        s->setContentsMargins(10, 8, 10, 8);
        s->addWidget(simbolo(sinTelefono, QStringLiteral("phone_off"), Colores::Gris, 18));
        s->addWidget(
            etiquetaDetalle(sinTelefono, QStringLiteral("No hay teléfono disponible"), 0.95, false, Colores::Gris), 1);
        cuerpo->addWidget(sinTelefono);
    }
    return card;
}

QWidget *DetalleOrdenScreen::_buildDeliveryCard() {
    const Orden &o = _ordenActual;
    QVBoxLayout *cuerpo = nullptr;
    auto *card =
        tarjetaDetalle(nullptr, QStringLiteral("tarjetaPaquete"), QStringLiteral("Detalles del Paquete"), &cuerpo);
    cuerpo->addWidget(
        _buildInfoRow(QStringLiteral("inventory"), QStringLiteral("Cantidad de Bultos"), bultos(o.cantidadBultos)));
    // A weight that is missing, zero or negative reads as not specified; 2.5 reads "2.5 lb". The
    // test for a value comes first, so the optional is not read when empty.
    cuerpo->addWidget(_buildInfoRow(QStringLiteral("inventory"), QStringLiteral("Peso"),
                                    o.peso && *o.peso > 0 ? decimalConPunto(*o.peso) + QStringLiteral(" lb")
                                                          : QStringLiteral("No especificado")));
    // The size is shown only when all three sides are present and above zero: 30, 20 and 10 give
    // "30.0 x 20.0 x 10.0 cm", while 30, 20 and 0 give "No especificadas".
    const bool medidas = o.largo && o.ancho && o.alto && *o.largo > 0 && *o.ancho > 0 && *o.alto > 0;
    cuerpo->addWidget(_buildInfoRow(QStringLiteral("inventory"), QStringLiteral("Dimensiones"),
                                    medidas ? decimalConPunto(*o.largo) + QStringLiteral(" x ") +
                                                  decimalConPunto(*o.ancho) + QStringLiteral(" x ") +
                                                  decimalConPunto(*o.alto) + QStringLiteral(" cm")
                                            : QStringLiteral("No especificadas")));
    // An order may carry a remittance without an amount; the row still appears, so the courier
    // knows about it.
    if (o.tieneRemesa)
        cuerpo->addWidget(_buildInfoRow(QStringLiteral("money"), QStringLiteral("Remesa"),
                                        o.cantidadRemesa
                                            ? MonedaDe::texto(*o.cantidadRemesa, MonedaDe::Cifra::Remesa, o)
                                            : QStringLiteral("No especificada")));
    return card;
}

QWidget *DetalleOrdenScreen::_buildPaymentCard() {
    QVBoxLayout *cuerpo = nullptr;
    auto *card = tarjetaDetalle(nullptr, QStringLiteral("tarjetaPago"), QStringLiteral("Información de Pago"), &cuerpo);
    auto *caja = new RoundedCard(tinte(Colores::Verde, 0.10), 10, card);
    caja->setBorder(Colores::Verde, 1);
    auto *c = new QVBoxLayout(caja);
    c->setContentsMargins(14, 10, 14, 10);
    c->addWidget(etiquetaDetalle(caja, QStringLiteral("Monto a Cobrar"), 0.9, false, Colores::Verde.darker(140)));
    // The currency text comes from MonedaDe, chosen for this figure and this order, and follows
    // the amount. The remittance card instead leaves the whole text to MonedaDe::texto.
    c->addWidget(etiquetaDetalle(caja,
                                 QStringLiteral("$ ") + m_orden.montoCobrar.toString() + QStringLiteral(" ") +
                                     MonedaDe::cifra(MonedaDe::Cifra::MontoCobrar, m_orden),
                                 1.5, true, Colores::Verde.darker(130)));
    cuerpo->addWidget(caja);
    return card;
}

QWidget *DetalleOrdenScreen::_buildRemesaCard() {
    QVBoxLayout *cuerpo = nullptr;
    auto *card =
        tarjetaDetalle(nullptr, QStringLiteral("tarjetaRemesa"), QStringLiteral("Información de Remesa"), &cuerpo);
    auto *caja = new RoundedCard(tinte(Colores::Azul, 0.10), 10, card);
    caja->setBorder(Colores::Azul, 1);
    auto *c = new QVBoxLayout(caja);
    c->setContentsMargins(14, 10, 14, 10);
    c->addWidget(etiquetaDetalle(caja, QStringLiteral("Remesa a Entregar"), 0.9, false, Colores::Azul.darker(140)));
    // Without an amount a default Money is formatted, so the card and its reminder to hand over
    // the remittance are still drawn.
    c->addWidget(etiquetaDetalle(
        caja, MonedaDe::texto(_ordenActual.cantidadRemesa.value_or(Money()), MonedaDe::Cifra::Remesa, _ordenActual),
        1.5, true, Colores::Azul.darker(130)));
    cuerpo->addWidget(caja);
    cuerpo->addWidget(etiquetaDetalle(card,
                                      QStringLiteral("Debes entregar esta remesa al cliente al momento de la entrega"),
                                      0.9, true, Colores::Naranja.darker(120)));
    return card;
}

QWidget *DetalleOrdenScreen::_buildStatusHistoryCard() {
    QVBoxLayout *cuerpo = nullptr;
    auto *card =
        tarjetaDetalle(nullptr, QStringLiteral("tarjetaHistorial"), QStringLiteral("Historial de Estados"), &cuerpo);
    cuerpo->addWidget(_buildStatusTimeline());
    return card;
}

QWidget *DetalleOrdenScreen::_buildStatusTimeline() {
    // The path depends on the kind of order: three steps for a pickup, five when the recipient
    // collects at a branch, four for a home delivery. A pickup is tested first and so wins over
    // the branch flag.
    QStringList pasos;
    if (_ordenActual.esRecogida())
        pasos = {EstadoOrden::PorRecoger, EstadoOrden::EnCamino, EstadoOrden::Recogido};
    else if (_ordenActual.recogerEnSucursal)
        pasos = {EstadoOrden::PorEnviar, EstadoOrden::EnTransito, EstadoOrden::EnReparto, EstadoOrden::ListoParaRecoger,
                 EstadoOrden::Entregado};
    else
        pasos = {EstadoOrden::PorEnviar, EstadoOrden::EnTransito, EstadoOrden::EnReparto, EstadoOrden::Entregado};
    // Trimming and upper case let a status with stray blanks or small letters match. One that is
    // not on the path, such as a cancelled order, gives -1, and then no step is marked.
    const int actual = int(pasos.indexOf(_ordenActual.estado.trimmed().toUpper()));

    auto *linea = new QWidget;
    linea->setObjectName(QStringLiteral("lineaEstados"));
    auto *layout = new QVBoxLayout(linea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (int i = 0; i < pasos.size(); ++i) {
        // Steps up to and including the current one count as done. For a home delivery in
        // EnReparto the index is 2: steps 0, 1 and 2 are green, step 2 also has the blue ring, and
        // step 3 stays grey.
        const bool hecho = actual >= 0 && i <= actual;
        const bool esActual = i == actual;
        auto *fila = new QWidget(linea);
        // The object name and the two properties let the state of a step be found and read without
        // relying on its colours.
        fila->setObjectName(QStringLiteral("paso_") + pasos[i]);
        fila->setProperty("hecho", hecho);
        fila->setProperty("actual", esActual);
        auto *f = new QHBoxLayout(fila);
        f->setContentsMargins(0, 0, 0, 0);
        f->setSpacing(12);
        auto *circulo = new RoundedCard(hecho ? Colores::Verde : QColor(0xE0, 0xE0, 0xE0), 13, fila);
        circulo->setFixedSize(26, 26);
        if (esActual)
            circulo->setBorder(Colores::Azul, 3);
        auto *c = new QVBoxLayout(circulo);
        c->setContentsMargins(0, 0, 0, 0);
        if (hecho)
            c->addWidget(simbolo(circulo, QStringLiteral("check"), Qt::white, 16), 0, Qt::AlignCenter);
        f->addWidget(circulo, 0, Qt::AlignTop);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(0);
        textos->addWidget(etiquetaDetalle(fila, pasos[i], 1.0, esActual, hecho ? Colores::Texto : Colores::Gris));
        if (esActual)
            textos->addWidget(etiquetaDetalle(fila, QStringLiteral("Estado actual"), 0.85, false, Colores::Azul));
        f->addLayout(textos, 1);
        layout->addWidget(fila);
    }
    return linea;
}

QWidget *DetalleOrdenScreen::_buildBloqueoCard() {
    // A notice only: nothing here is connected. _redibujar decides when it is shown, and its
    // layout takes ownership of the card.
    auto *caja = new RoundedCard(tinte(Colores::Naranja, 0.10), 12);
    caja->setObjectName(QStringLiteral("ordenBloqueada"));
    caja->setBorder(Colores::Naranja, 1);
    auto *c = new QVBoxLayout(caja);
    c->setContentsMargins(16, 14, 16, 14);
    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(simbolo(caja, QStringLiteral("lock"), Colores::Naranja, 24));
    cabecera->addWidget(
        etiquetaDetalle(caja, QStringLiteral("Orden Bloqueada"), 1.1, true, Colores::Naranja.darker(130)), 1);
    c->addLayout(cabecera);
    c->addWidget(
        etiquetaDetalle(caja,
                        QStringLiteral("Esta orden aún está en la bodega de la empresa y no ha salido.\n\n"
                                       "Solo podrás interactuar con ella cuando el sistema la cambie a "
                                       "\"EN TRANSITO\".\n\n"
                                       "Esto evita marcar por error una orden como \"EN REPARTO\" cuando aún no ha "
                                       "salido de la bodega."),
                        0.95, false, QColor(0x5D, 0x40, 0x37)));
    return caja;
}

// ---- Contacts and maps ---------------------------------------------------------------------------------------

void DetalleOrdenScreen::_llamarDestinatario(QString telefono) {
    _abrirContacto(QStringLiteral("tel:"), telefono, QStringLiteral("No se puede realizar la llamada"),
                   QStringLiteral("Error al realizar la llamada: "));
}

void DetalleOrdenScreen::_enviarMensajeDestinatario(QString telefono) {
    _abrirContacto(QStringLiteral("sms:"), telefono, QStringLiteral("No se puede enviar mensaje"),
                   QStringLiteral("Error al enviar mensaje: "));
}

void DetalleOrdenScreen::_abrirContacto(const QString &esquema, const QString &telefono, const QString &noSePuede,
                                        const QString &error) {
    // The number is reduced to what can be dialled before it is joined to the scheme. A number
    // without a single digit ends here with a message, and no application is opened.
    const QString numero = soloMarcable(telefono);
    if (numero.isEmpty()) {
        _mostrarMensaje(QStringLiteral("Número de teléfono inválido"));
        return;
    }
    // Calls the opener directly instead of going through abrir, because the courier is told two
    // different things: noSePuede when the platform declines, and the error with its text when the
    // call throws.
    try {
        if (!urlOpener().open(QUrl(esquema + numero)))
            _mostrarMensaje(noSePuede);
    } catch (const std::exception &e) {
        _mostrarMensaje(error + ServiceText::forUser(e));
    }
}

void DetalleOrdenScreen::_enviarWhatsAppDestinatario(QString telefono) {
    // Both chat addresses take the number as bare digits, so the "+" that soloMarcable would keep
    // is not wanted here.
    const QString digitos = ReglasTelefono::soloDigitos(telefono);
    if (digitos.isEmpty()) {
        _mostrarMensaje(QStringLiteral("Número de teléfono inválido"));
        return;
    }
    // The direct chat address is tried first and the web client second. A setting that is missing
    // or is not a web address skips its attempt, and the message at the end appears only when
    // neither one opened.
    const std::optional<QString> chat = direccionDeAjuste(settings().whatsappUrl, QStringLiteral("/") + digitos);
    if (chat && abrir(QUrl(*chat)))
        return;
    const std::optional<QString> web =
        direccionDeAjuste(settings().whatsappWebUrl, QStringLiteral("/send?phone=") + digitos);
    if (web && abrir(QUrl(*web)))
        return;
    _mostrarMensaje(QStringLiteral("No se puede abrir WhatsApp. Verifica que esté instalado."));
}

PageTask<> DetalleOrdenScreen::_abrirGPSConDireccion() {
    // A copy of the order, because a reload may replace _ordenActual while the country is being
    // looked up.
    const Orden o = _ordenActual;
    QStringList partes;
    for (const std::optional<QString> &parte :
         {std::optional<QString>(o.direccionDestino), o.consejoPopularBatey, o.municipioDestino, o.provinciaDestino}) {
        // Blanks are trimmed only for the test; a part that has text goes in as it is written.
        if (parte && !parte->trimmed().isEmpty())
            partes << *parte;
    }
    QString pais;
    try {
        if (o.tenantId && !o.tenantId->isEmpty())
            pais = co_await PaisesService::obtenerPaisOperacion(*o.tenantId);
        else
            pais = co_await PaisesService::obtenerPaisOperacionActual();
    } catch (const std::exception &) {
        // A failed lookup is left empty, so it takes the same default as an empty answer and does
        // not stop the map from opening.
        pais.clear();
    }
    if (pais.isEmpty())
        pais = QStringLiteral("Cuba");
    // Tested before the country is added: the country is never empty at this point, and by itself
    // it is no place to drive to.
    if (partes.isEmpty()) {
        _mostrarMensaje(QStringLiteral("No hay dirección disponible para abrir en el GPS"));
        co_return;
    }
    // The country goes last. Parts "A" and "B" with "Cuba" give "A, B, Cuba", which is encoded
    // below as "A%2C%20B%2C%20Cuba". The plain text is kept for the final message.
    const QString completa = (partes + QStringList{pais}).join(QStringLiteral(", "));
    // As a URI component: everything but the unreserved characters is percent-encoded (a blank is %20).
    const QString cod = QString::fromLatin1(QUrl::toPercentEncoding(completa, "!'()*"));

    // Tried from top to bottom, and the first that opens ends the search. The web addresses come
    // from the settings and are none when unset, while the application schemes are always present
    // and depend on what the device can open.
    QList<std::pair<QString, std::optional<QString>>> intentos{
        {QStringLiteral("Google Maps Web"),
         direccionDeAjuste(settings().webMapsUrl, QStringLiteral("/maps/search/?api=1&query=") + cod)},
        {QStringLiteral("Google Maps App"), QStringLiteral("comgooglemaps://?q=") + cod},
        {QStringLiteral("Android Maps"), QStringLiteral("geo:0,0?q=") + cod},
        {QStringLiteral("Apple Maps"), direccionDeAjuste(settings().appleMapsUrl, QStringLiteral("?q=") + cod)},
        {QStringLiteral("Waze"), QStringLiteral("waze://?q=") + cod},
    };
    for (const auto &[nombre, direccion] : intentos) {
        // The query is already percent-encoded, so the address is parsed with fromEncoded, which
        // takes the codes as they stand instead of encoding them again. StrictMode gives an
        // invalid URL for malformed text, and abrir refuses that.
        if (direccion && abrir(QUrl::fromEncoded(direccion->toLatin1(), QUrl::StrictMode))) {
            Log::success(lcDetalle(), QStringLiteral("Dirección abierta con %1").arg(nombre));
            co_return;
        }
        Log::warning(lcDetalle(), QStringLiteral("%1 no pudo abrir la dirección").arg(nombre));
    }
    // The web address gets one more try after the whole list has failed. The reference points into
    // intentos, which lives until the coroutine ends.
    const std::optional<QString> &web = intentos.first().second;
    if (web && abrir(QUrl::fromEncoded(web->toLatin1(), QUrl::StrictMode)))
        co_return;
    // The full address goes into the message, so the courier can still type it into a map by hand.
    _mostrarMensaje(QStringLiteral("No se pudo abrir el GPS. Dirección: ") + completa);
}

PageTask<> DetalleOrdenScreen::_mostrarOpciones() {
    // As a popup the sheet closes on a click outside it. The result is then not 1, and the code
    // after the await does nothing.
    auto *hoja = new QDialog(this, Qt::Popup | Qt::FramelessWindowHint);
    hoja->setObjectName(QStringLiteral("hojaOpciones"));
    hoja->setAttribute(Qt::WA_StyledBackground);
    hoja->setStyleSheet(QStringLiteral("#hojaOpciones { background: white; border-top-left-radius: 16px;"
                                       " border-top-right-radius: 16px; }"));
    auto *layout = new QVBoxLayout(hoja);
    layout->setContentsMargins(16, 10, 16, 20);
    auto *agarre = new RoundedCard(QColor(0xBD, 0xBD, 0xBD), 2, hoja);
    agarre->setFixedSize(40, 4);
    layout->addWidget(agarre, 0, Qt::AlignHCenter);
    auto *llamar = new QPushButton(Icons::icon(QStringLiteral("call"), Colores::Verde, 22),
                                   QStringLiteral("Llamar al Destinatario"), hoja);
    llamar->setObjectName(QStringLiteral("opcionLlamar"));
    llamar->setFlat(true);
    llamar->setMinimumHeight(48);
    llamar->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; font-weight: bold;"
                                         " padding-left: 8px; }")
                              .arg(Colores::Verde.darker(120).name()));
    // 1 is the result that stands for "call"; the check after the await must use the same number,
    // and another option would need a number of its own.
    connect(llamar, &QPushButton::clicked, hoja, [hoja] { hoja->done(1); });
    layout->addWidget(llamar);
    // Against the bottom of its window, a phone's margin from its sides as every dialog (held to the window's whole
    // width, it touched both edges).
    const QWidget *ventana = window();
    const int margen = DialogPlacement::kPhoneMargin;
    // Adjusted first, so that the height used in the next two steps is that of the content.
    hoja->adjustSize();
    // With a margin of 16, a window 400 wide gives a sheet 368 wide. The minimum hint wins in a
    // narrow window, so the button text is not cut.
    hoja->resize(std::max(hoja->minimumSizeHint().width(), ventana->width() - 2 * margen), hoja->height());
    // A popup is placed in screen coordinates, hence mapToGlobal. Continuing the example, x is
    // (400 - 368) / 2 = 16, and y is the window height less that of the sheet, so its lower edge
    // meets the bottom.
    hoja->move(
        ventana->mapToGlobal(QPoint((ventana->width() - hoja->width()) / 2, ventana->height() - hoja->height())));
    const int eleccion = co_await Dialogs::open(hoja);
    if (eleccion != 1)
        co_return;
    // The number is checked only after the choice, so the option is offered even when the order
    // has no phone, and the message explains why no call starts.
    if (m_orden.telefonoDestinatario && !m_orden.telefonoDestinatario->isEmpty())
        _llamarDestinatario(*m_orden.telefonoDestinatario);
    else
        _mostrarMensaje(QStringLiteral("No hay teléfono disponible"));
}
