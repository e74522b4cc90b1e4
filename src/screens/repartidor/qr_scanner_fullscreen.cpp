/*
 * Turns a scanned label into an action on its order. Codes from the camera enter at _onDetect,
 * which lets one through at a time; _manejar then validates it, reads the order within the
 * courier's company and chooses a dialog, a write or the detail page by the order's courier and
 * state. The flag _procesando spans that whole path: it is set before the first wait, cleared
 * where the page stays open for another scan, and left set where the detail page takes over. The
 * company key is kept in m_tenantId once read, and the reason for a failed read in m_errorTenant.
 */
#include "screens/repartidor/qr_scanner_fullscreen.h"

#include "models/id_orden.h"
#include "models/orden_valores.h"
#include "platform/clock.h"
#include "platform/code_scanner.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/panel/page_registry.h"
#include "services/cambio_estado_service.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "widgets/repartidor/colores.h"
#include "widgets/repartidor/dialogo_orden.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcScannerPage, "quenzar.courier.scanner")

using namespace std::chrono_literals;

namespace {

// Answers of the dialogs.
constexpr int kCodigoCerrar = 1;
// Shared by the master dialog and the pickup dialog. Codes need to differ only within one dialog,
// because the caller compares the answer of the dialog it opened itself; an answer that matches
// none of the tested codes leads to no write.
constexpr int kAceptar = 2;
constexpr int kNoMolestar = 3;
constexpr int kChequear = 4;
constexpr int kRecibir = 5;
constexpr int kVer = 6;
constexpr int kDenegar = 7;

// Makes courier names comparable whatever their case or outer spaces: " Ana Ruiz " and "ANA RUIZ"
// both give "ANA RUIZ". No name gives an empty string, so callers test for a missing name first.
QString normalizado(const std::optional<QString> &nombre) {
    return nombre ? nombre->trimmed().toUpper() : QString();
}

// A full-window layer of black at 70 % with a green disc and a white check: the receive went through.
class Confirmacion : public QDialog {
public:
    // The parent must not be null, since its window gives the geometry. A dialog is a window of
    // its own, so the corner is mapped to screen coordinates for the layer to cover the
    // application window exactly.
    explicit Confirmacion(QWidget *parent)
        : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
        setObjectName(QStringLiteral("confirmacionEscaneo"));
        setAttribute(Qt::WA_TranslucentBackground);
        const QWidget *ventana = parent->window();
        setGeometry(QRect(ventana->mapToGlobal(QPoint(0, 0)), ventana->size()));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, 178));
        const int d = 120;
        // With d = 120 the disc is centred on the layer, and the 20-pixel inset on each side
        // leaves 80 pixels for the check, the same size as the pixmap asked for (d - 40), so it is
        // drawn without scaling.
        const QRect disco(rect().center() - QPoint(d / 2, d / 2), QSize(d, d));
        p.setBrush(Colores::Verde);
        p.setPen(Qt::NoPen);
        p.drawEllipse(disco);
        p.drawPixmap(disco.adjusted(20, 20, -20, -20), Icons::pixmap(QStringLiteral("check"), Qt::white, d - 40));
    }
    // QDialog would close on Escape here; swallowing the keys keeps the layer up for its full
    // time. As closeEvent refuses too, the layer goes only when _mostrarIconoConfirmacion deletes
    // it or its parent is destroyed.
    void keyPressEvent(QKeyEvent *) override {} // does not close on a tap or a key
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// The button belongs to `parent` and is placed later by _colocar, whose fixed height of 48 matches
// the minimum set here.
QPushButton *botonInferior(QWidget *parent, const QString &texto, const QString &icono, const QColor &color) {
    auto *b = new QPushButton(Icons::icon(icono, Qt::white, 22), texto, parent);
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                    " font-weight: bold; padding: 0 18px; }")
                         .arg(color.name()));
    return b;
}

} // namespace

ScannerOverlayPainter::ScannerOverlayPainter(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("capaEscaner"));
    // The layer covers the camera view entirely, so mouse events have to pass through it to what
    // lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ScannerOverlayPainter::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The dark area is the full rectangle minus the rounded window, filled as one path. Painting
    // the window clear afterwards would not work, because the camera view is a separate widget
    // underneath and a painted pixel cannot be taken back that way.
    QPainterPath fuera;
    fuera.addRect(rect());
    QPainterPath ventana;
    ventana.addRoundedRect(m_window, kRadius, kRadius);
    p.fillPath(fuera.subtracted(ventana), QColor(0, 0, 0, 230));

    p.setPen(QPen(Colores::Verde, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(m_window, kRadius, kRadius);
    QColor cruz = Colores::Verde;
    cruz.setAlphaF(0.8);
    p.setPen(QPen(cruz, 1));
    // The centre is taken in floating point, so a window with an odd side, such as 259, gets its
    // cross at the true middle (129.5 from the edge) and not half a pixel off.
    const QPointF c = QRectF(m_window).center();
    p.drawLine(QPointF(c.x() - 30, c.y()), QPointF(c.x() + 30, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 30), QPointF(c.x(), c.y() + 30));
}

QRScannerFullscreen::QRScannerFullscreen(std::optional<QString> nombre, bool esMaster, QWidget *parent)
    : QWidget(parent)
    , m_nombre(std::move(nombre))
    , m_esMaster(esMaster)
    , _controller(createCodeScanner(this)) {
    setObjectName(QStringLiteral("QRScannerFullscreen"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#QRScannerFullscreen { background: black; }"));

    m_vista = _controller->createView(this);
    m_capa = new ScannerOverlayPainter(this);
    m_etiqueta = new QLabel(QStringLiteral("Escanea el paquete"), this);
    m_etiqueta->setObjectName(QStringLiteral("etiquetaEscanear"));
    m_etiqueta->setAlignment(Qt::AlignCenter);
    m_etiqueta->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 140);"
                                             " border-radius: 10px; padding: 8px 16px; font-size: 15px; }"));
    m_flash = botonInferior(this, QStringLiteral("Flash"), QStringLiteral("flash"), QColor(0x37, 0x47, 0x4F));
    m_flash->setObjectName(QStringLiteral("flash"));
    m_cerrar = botonInferior(this, QStringLiteral("Cerrar"), QStringLiteral("close"), Colores::Rojo);
    m_cerrar->setObjectName(QStringLiteral("cerrar"));
    connect(m_flash, &QPushButton::clicked, this, [this] { _controller->toggleTorch(); });
    connect(m_cerrar, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->popPage(this);
    });
    // Connected before start(), so that no early detection is missed. The task is not awaited: its
    // result is its effect on the page.
    connect(_controller, &CodeScanner::detected, this, [this](const QStringList &codes) { _onDetect(codes); });
    // All child widgets must exist by now, because _colocar positions every one of them; later
    // calls come from resizeEvent.
    _colocar();
    _controller->start();
    // Reads the company key ahead of the first scan. A scan that comes before the answer does not
    // depend on this call: _manejar awaits a read of its own.
    _obtenerTenantId();
}

// Detection stops before the base class destructor deletes the child widgets, whichever way the
// page goes away.
QRScannerFullscreen::~QRScannerFullscreen() {
    _controller->stop();
}

QRect QRScannerFullscreen::scanWindow() const {
    return m_capa->scanWindow();
}

void QRScannerFullscreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _colocar();
}

// Places everything from the window's size. At 360 by 640 the scan window has a side of 259 (72 %
// of the width), its left edge at 50 and its top at 190; the label goes to y = 130 and the buttons
// to y = 489. Without a camera the message gets 77 pixels of height from y = 202, ending about 10
// above the cross.
void QRScannerFullscreen::_colocar() {
    const int w = width();
    const int h = height();
    const int s = int(0.72 * w);
    const int t = (h - s) / 2;
    const QRect ventana((w - s) / 2, t, s, s);
    // Without a camera the view is only its message: it sits in the window's upper half, clear of the frame
    // and of the cross at its centre.
    m_vista->setGeometry(
        _controller->hasCamera() ? rect() : QRect(ventana.left() + 16, ventana.top() + 12, s - 32, s / 2 - 12 - 40));
    m_capa->setGeometry(rect());
    m_capa->setScanWindow(ventana);
    m_etiqueta->adjustSize();
    // The label needs its final width for centring, hence adjustSize first. Where there is too
    // little room above the scan window it goes to the top edge, never to a negative position.
    m_etiqueta->move((w - m_etiqueta->width()) / 2, t > 56 ? t - 60 : 0);
    const int top = t + s + 40;
    // Two margins of 24 and a gap of 24 are taken off before halving: 360 pixels leave 144 for
    // each button, at x = 24 and x = 192.
    const int ancho = (w - 2 * 24 - 24) / 2;
    m_flash->setGeometry(24, top, ancho, 48);
    m_cerrar->setGeometry(w - 24 - ancho, top, ancho, 48);
    // The stacking order counts: the dark layer goes above the camera view, and the label and
    // buttons above the layer, or they would appear dimmed by it.
    m_capa->raise();
    m_etiqueta->raise();
    m_flash->raise();
    m_cerrar->raise();
}

// Returns the cached key, or reads it. A failure is not cached as an answer: m_tenantId stays
// unset, so the next scan tries again, while m_errorTenant keeps the text that _manejar sorts into
// offline, timeout or other.
PageTask<std::optional<QString>> QRScannerFullscreen::_obtenerTenantId() {
    if (m_tenantId)
        co_return m_tenantId;
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (usuario.tenantId() && !usuario.tenantId()->isEmpty())
        m_tenantId = usuario.tenantId();
    else
        m_errorTenant = usuario.registro.isEmpty() ? QStringLiteral("no se pudo obtener la empresa del repartidor")
                                                   : usuario.registro;
    co_return m_tenantId;
}

// A connection failure stays a second longer than the rest and carries its own icon.
void QRScannerFullscreen::_mostrarFallo(const QString &texto, bool sinConexion) {
    SnackBar::show(this, texto, SnackKind::Error, sinConexion ? 4s : 3s,
                   sinConexion ? QStringLiteral("wifi_off") : QStringLiteral("error"));
}

// The codes are taken by value because the task can outlive the signal that delivered them.
// Detections that arrive while an order is being handled are dropped, not queued; otherwise a
// label held before the camera would open one dialog after another.
PageTask<> QRScannerFullscreen::_onDetect(QStringList codes) {
    if (_procesando)
        co_return;
    // The first code that is not empty wins and the rest are ignored: for ["", "A", "B"] it is
    // "A".
    QString codigo;
    for (const QString &c : std::as_const(codes)) {
        if (!c.isEmpty()) {
            codigo = c;
            break;
        }
    }
    if (codigo.isEmpty())
        co_return;
    // Set before the first wait, so a second detection that comes while the order is still loading
    // finds the flag already up.
    _procesando = true;
    co_await _manejar(codigo);
}

// Runs one scan from code to outcome. A return that keeps the page open must clear _procesando
// first, or the scanner would ignore all later labels; the returns after _abrirDetalle leave it
// set, since the page is then being replaced.
PageTask<> QRScannerFullscreen::_manejar(QString codigo) {
    // A label's code is an order id; anything else never reaches a query.
    if (!IdOrden::esValido(codigo.trimmed())) {
        // The log gets the length alone, so the scanned text itself is not written there.
        Log::warning(lcScannerPage(),
                     QStringLiteral("Código que no es de una orden (%1 caracteres)").arg(codigo.size()));
        _procesando = false;
        _mostrarFallo(QStringLiteral("QR inválido o orden no existe"), false);
        co_return;
    }
    codigo = codigo.trimmed();

    std::optional<Orden> leida;
    QString fallo;
    bool sinConexion = false;
    try {
        const std::optional<QString> tenant = co_await _obtenerTenantId();
        if (!tenant) {
            // The company key is read with the backend client too: its failure says what kind it was.
            sinConexion = m_errorTenant.startsWith(QLatin1String("NetworkException")) &&
                          !m_errorTenant.contains(QLatin1String("no respondió"));
            // Rethrown as an ordinary exception so that a missing company key ends in the same
            // handling as a failed read of the order. The word "timeout" is what the message rules
            // below look for.
            throw std::runtime_error(
                m_errorTenant.contains(QLatin1String("no respondió")) ? "timeout" : m_errorTenant.toStdString());
        }
        // The company filter makes another company's order look like one that does not exist.
        // single() treats anything but exactly one row as an error, so an unknown id arrives in
        // the catch blocks and not as an empty object.
        const QJsonObject fila = co_await supabase()
                                     .from(QStringLiteral("ordenes"))
                                     .select(QStringLiteral("*"))
                                     .eq(QStringLiteral("id"), codigo)
                                     .eq(QStringLiteral("tenant_id"), *tenant)
                                     .single();
        leida = Orden::fromJson(fila);
    } catch (const NetworkException &e) {
        sinConexion = !e.timedOut();
        fallo = e.timedOut() ? QStringLiteral("timeout") : e.registro();
    } catch (const std::exception &e) {
        // Read by the rules below and logged; the courier reads only their messages.
        fallo = ServiceText::forLog(e);
    }
    if (!leida) {
        _procesando = false;
        Log::warning(lcScannerPage(), QStringLiteral("No se pudo leer la orden escaneada: %1").arg(fallo));
        // The order of these tests matters: a lost connection is known from the flag and wins over
        // the text, then come the row-count errors of single(), then timeouts. What matches none
        // of them gets the general message.
        if (sinConexion)
            _mostrarFallo(QStringLiteral("Sin conexión a internet. Verifica tu conexión e intenta nuevamente."), true);
        else if (fallo.contains(QLatin1String("multiple")) || fallo.contains(QLatin1String("0 rows")))
            _mostrarFallo(QStringLiteral("QR inválido o orden no existe"), false);
        else if (fallo.contains(QLatin1String("timeout"), Qt::CaseInsensitive))
            _mostrarFallo(QStringLiteral("Tiempo de espera agotado. Intenta nuevamente."), false);
        else
            _mostrarFallo(QStringLiteral("No se encontró la orden"), false);
        co_return;
    }
    const Orden orden = *leida;

    // An unassigned order skips the ownership dialogs and goes straight to the state rules. If the
    // courier's own name is missing, an assigned order counts as someone else's.
    const bool asignada = RepartidorOrden::estaAsignado(orden.repartidor);
    const bool propia = asignada && m_nombre && normalizado(orden.repartidor) == normalizado(m_nombre);
    if (asignada && !propia) {
        if (!m_esMaster) {
            co_await _mostrarModalOrdenNoAsignada(orden.numeroOrden, *orden.repartidor);
            _procesando = false;
            co_return;
        }
        // A master courier who agrees goes on to the same state rules as the owner; refusing or
        // dismissing ends the scan.
        const bool seguir = co_await _mostrarModalRepartidorMaster(orden.numeroOrden, *orden.repartidor);
        if (!seguir) {
            _procesando = false;
            co_return;
        }
    }

    if (orden.estado == EstadoOrden::EnTransito) {
        const QString respuesta = co_await _mostrarModalConfirmacionRecibir(orden);
        if (respuesta == QLatin1String("chequear")) {
            _abrirDetalle(orden);
            co_return;
        }
        if (respuesta == QLatin1String("recibir"))
            co_await _recibirOrden(orden);
        _procesando = false;
        co_return;
    }
    // Only branch pickups that are already out for delivery get this dialog. "Denegar" and a
    // dismissed dialog both end the scan without a write.
    if (orden.estado == EstadoOrden::EnReparto && orden.recogerEnSucursal) {
        const QString respuesta = co_await _mostrarModalListoParaRecoger(orden);
        if (respuesta == QLatin1String("ver")) {
            _abrirDetalle(orden);
            co_return;
        }
        if (respuesta == QLatin1String("aceptar"))
            co_await _marcarComoListoParaRecoger(orden);
        _procesando = false;
        co_return;
    }
    // The remaining states, and deliveries that are not branch pickups, have no quick action, so
    // the order's page opens at once.
    _abrirDetalle(orden);
}

void QRScannerFullscreen::_abrirDetalle(const Orden &orden) {
    // The scanner gives way to the order's page; closing that page returns to the board.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushReplacement(PageRegistry::createDetalleOrden(orden));
}

// ---- Dialogs -------------------------------------------------------------------------------------------------

PageTask<> QRScannerFullscreen::_mostrarModalOrdenNoAsignada(QString numeroOrden, QString repartidorNombre) {
    auto *d = new DialogoOrden(this, QStringLiteral("warning"), Colores::Rojo, QStringLiteral("Orden no asignada"));
    d->addText(QStringLiteral("Lo sentimos, esta orden no está asignada a ti."));
    d->addBox(QColor(0x75, 0x75, 0x75),
              {QStringLiteral("Orden: ") + numeroOrden, QStringLiteral("Asignada a: ") + repartidorNombre});
    d->addText(QStringLiteral("Por favor contactar con ese repartidor antes de entregar esta orden."));
    d->addButton(QStringLiteral("Cerrar"), kCodigoCerrar);
    co_await DialogoOrden::abrir(d);
}

// True means the scan may go on. Once "No molestar más" has been stored, it is true without a
// dialog, for any order and any courier.
PageTask<bool> QRScannerFullscreen::_mostrarModalRepartidorMaster(QString numeroOrden, QString repartidorNombre) {
    if (preferences().getBool(PreferenciaNoMolestar))
        co_return true;
    auto *d = new DialogoOrden(this, QStringLiteral("verified"), Colores::Naranja, QStringLiteral("Repartidor Master"));
    d->addText(QStringLiteral("Puedes entregar esta orden como repartidor master."));
    d->addBox(Colores::Naranja,
              {QStringLiteral("Orden: ") + numeroOrden, QStringLiteral("Pertenece a: ") + repartidorNombre});
    d->addText(QStringLiteral("Tener en cuenta que esta orden pertenece al repartidor ") + repartidorNombre +
               QStringLiteral("."));
    d->addButton(QStringLiteral("No molestar más"), kNoMolestar);
    d->addButton(QStringLiteral("Aceptar"), kAceptar, Colores::Naranja);
    const int codigo = co_await DialogoOrden::abrir(d);
    // Declining further notices also accepts this order; the courier is not asked a second time.
    if (codigo == kNoMolestar) {
        preferences().setBool(PreferenciaNoMolestar, true);
        co_return true;
    }
    co_return codigo == kAceptar;
}

// The answer comes back as a word that _manejar compares: "chequear", "recibir", or empty when the
// dialog ended in another way.
PageTask<QString> QRScannerFullscreen::_mostrarModalConfirmacionRecibir(Orden orden) {
    auto *d = new DialogoOrden(this, QStringLiteral("truck"), Colores::Azul, QStringLiteral("Orden Escaneada"));
    d->addText(QStringLiteral("Has escaneado una orden en tránsito. ¿Qué deseas hacer?"));
    d->addBox(Colores::Azul,
              {QStringLiteral("Orden: #") + orden.numeroOrden, QStringLiteral("Emisor: ") + orden.emisor});
    d->addButton(QStringLiteral("Chequear Orden"), kChequear);
    d->addButton(QStringLiteral("Recibir Orden"), kRecibir, Colores::Verde);
    const int codigo = co_await DialogoOrden::abrir(d);
    if (codigo == kChequear)
        co_return QStringLiteral("chequear");
    if (codigo == kRecibir)
        co_return QStringLiteral("recibir");
    co_return QString();
}

PageTask<QString> QRScannerFullscreen::_mostrarModalListoParaRecoger(Orden orden) {
    auto *d = new DialogoOrden(this, QStringLiteral("store"), Colores::Naranja, QStringLiteral("Orden Escaneada"));
    d->addText(QStringLiteral("La orden está lista para que el destinatario ") + orden.receptor +
               QStringLiteral(" pase a recogerla en la sucursal. ¿Qué deseas hacer?"));
    d->addBox(Colores::Naranja,
              {QStringLiteral("Orden: #") + orden.numeroOrden, QStringLiteral("Destinatario: ") + orden.receptor});
    d->addButton(QStringLiteral("Ver Orden"), kVer);
    d->addButton(QStringLiteral("Denegar"), kDenegar);
    d->addButton(QStringLiteral("Aceptar"), kAceptar, Colores::Naranja);
    const int codigo = co_await DialogoOrden::abrir(d);
    if (codigo == kVer)
        co_return QStringLiteral("ver");
    if (codigo == kDenegar)
        co_return QStringLiteral("denegar");
    if (codigo == kAceptar)
        co_return QStringLiteral("aceptar");
    co_return QString();
}

// ---- Writes --------------------------------------------------------------------------------------------------

PageTask<> QRScannerFullscreen::_recibirOrden(Orden orden) {
    CambioEstado cambio;
    if (RepartidorOrden::estaAsignado(orden.repartidor)) {
        // His own order, or, for a master courier, another's that keeps its courier: only its state changes, and
        // only while it still names the courier the dialog showed.
        const std::optional<QString> tenant = co_await _obtenerTenantId();
        // The name is used exactly as read from the row, not through normalizado: the filter
        // compares it literally with the column, and a trimmed or upper-case form could match
        // nothing.
        const QString nombre = *orden.repartidor;
        if (!tenant) {
            // The missing key is put in the form of a rejected change, so the failure branch below
            // reports it like a refused write.
            cambio.resultado = ResultadoCambio::Rechazado;
            cambio.error = QStringLiteral("no se pudo obtener la empresa del repartidor");
        } else {
            cambio = co_await CambioEstadoService::actualizar(
                orden.id, *tenant, CambioEstadoService::registroEnReparto(), {EstadoOrden::EnTransito},
                [nombre](PostgrestFilterBuilder &q) { q.eq(QStringLiteral("repartidor_nombre"), nombre); });
        }
    } else {
        // An order nobody holds becomes the scanning courier's in the same write, so it is never out for
        // delivery without a courier.
        cambio = co_await CambioEstadoService::recibirSinRepartidor(orden.id);
    }
    if (!cambio.hecho()) {
        _procesando = false;
        if (cambio.transporte)
            _mostrarFallo(QStringLiteral("Sin conexión. No se pudo recibir la orden."), true);
        else
            _mostrarFallo(QStringLiteral("Error al recibir orden: ") + cambio.error, false);
        co_return;
    }
    Log::success(lcScannerPage(), QStringLiteral("Orden %1 recibida: EN REPARTO").arg(orden.numeroOrden));
    // The flag stays up while the check is shown, so the label that is probably still in front of
    // the camera does not start a second scan during those 1.5 seconds.
    co_await _mostrarIconoConfirmacion();
    _procesando = false;
}

// Unlike a receive, this write does not filter on the courier; it passes EnReparto as the state
// the order has to be in.
PageTask<> QRScannerFullscreen::_marcarComoListoParaRecoger(Orden orden) {
    CambioEstado cambio;
    const std::optional<QString> tenant = co_await _obtenerTenantId();
    if (!tenant) {
        cambio.resultado = ResultadoCambio::Rechazado;
        cambio.error = QStringLiteral("no se pudo obtener la empresa del repartidor");
    } else {
        cambio = co_await CambioEstadoService::actualizar(
            orden.id, *tenant, CambioEstadoService::registroListoParaRecoger(), {EstadoOrden::EnReparto});
    }
    if (!cambio.hecho()) {
        _procesando = false;
        if (cambio.transporte)
            _mostrarFallo(QStringLiteral("Sin conexión. No se pudo marcar como listo para recoger."), true);
        else
            _mostrarFallo(QStringLiteral("Error al marcar como listo para recoger: ") + cambio.error, false);
        co_return;
    }
    co_await _mostrarIconoConfirmacion();
    _procesando = false;
}

PageTask<> QRScannerFullscreen::_mostrarIconoConfirmacion() {
    auto *confirmacion = new Confirmacion(this);
    confirmacion->setAttribute(Qt::WA_DeleteOnClose);
    confirmacion->show();
    // The layer is a child of this page and can be destroyed with it during the wait; the guarded
    // pointer then turns null and the deletion is skipped.
    QPointer<Confirmacion> vigente(confirmacion);
    co_await sleepFor(1500ms);
    if (vigente)
        vigente->deleteLater();
}
