/*
 * Shows a fixed list of outside services as cards in a centred, scrolling column under a title bar
 * with a back arrow. The constructor walks integraciones() and has _buildIntegracionTile make one
 * card per entry, with the picture drawn by logo(). The entry's conectada flag decides how its
 * switch behaves: a connected one springs back to on, the others spring back to off and open a
 * notice. The page keeps no state of its own beyond its widgets, and interruptor() finds a switch
 * through its object name, which is the entry's title.
 */
#include "screens/ajustes/integraciones_screen.h"

#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/toggle_switch.h"
#include "widgets/ajustes/ajustes_tiles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

// Side of a logo in logical pixels; logo() multiplies it by the screen's ratio, and the label that
// shows the picture is fixed to the same size.
constexpr int kLado = 48;

} // namespace

// The list is built on the first call and lives until the program ends, so references to it and
// its entries stay valid. Its order is the order of the cards, and its titles must stay distinct
// because interruptor() looks switches up by them.
const QList<IntegracionesScreen::Integracion> &IntegracionesScreen::integraciones() {
    static const QList<Integracion> lista{
        {QStringLiteral("Twilio - Mensajería / WhatsApp"), QStringLiteral("Envío de notificaciones por WhatsApp y SMS"),
         QStringLiteral(":/assets/integraciones/twilio.svg"), true},
        {QStringLiteral("Resend - Email"), QStringLiteral("Envío de notificaciones por correo electrónico"),
         QStringLiteral(":/assets/integraciones/resend.svg"), true},
        {QStringLiteral("Stripe - Pasarela de Pago"), QStringLiteral("Procesamiento de pagos en línea"),
         QStringLiteral(":/assets/integraciones/stripe.svg"), false},
        {QStringLiteral("GoodBarber - Creador de App"),
         QStringLiteral("Integración con GoodBarber para crear aplicaciones móviles"),
         QStringLiteral(":/assets/integraciones/goodbarber.svg"), false},
        {QStringLiteral("Shopify - E-commerce"), QStringLiteral("Integración con tiendas Shopify"),
         QStringLiteral(":/assets/integraciones/shopify.svg"), false},
        {QStringLiteral("Square - Pasarela de Pago"), QStringLiteral("Procesamiento de pagos con Square"),
         QStringLiteral(":/assets/integraciones/square.svg"), false},
        {QStringLiteral("PayPal - Pasarela de Pago"), QStringLiteral("Procesamiento de pagos con PayPal"),
         QStringLiteral(":/assets/integraciones/paypal.svg"), false},
    };
    return lista;
}

QPixmap IntegracionesScreen::logo(const QString &recurso, qreal devicePixelRatio) {
    // The picture is drawn in device pixels: at a ratio of 2 the 48-pixel logo becomes a 96-pixel
    // pixmap, with corners of 19.2 and a margin of 9.6 around the drawing.
    const int px = qRound(kLado * devicePixelRatio);
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(0, 0, px, px), px * 0.2, px * 0.2);
    painter.fillPath(forma, QColor(0xEE, 0xEE, 0xEE));
    QSvgRenderer svg(recurso);
    if (svg.isValid()) {
        // The clip keeps a drawing that reaches into the corners inside the rounded square.
        painter.setClipPath(forma);
        svg.render(&painter, QRectF(px * 0.1, px * 0.1, px * 0.8, px * 0.8));
    } else {
        // The link symbol takes half the side and is centred by its real width and height.
        const QPixmap enlace = Icons::pixmap(QStringLiteral("link"), QColor(0x9E, 0x9E, 0x9E), px / 2);
        painter.drawPixmap((px - enlace.width()) / 2, (px - enlace.height()) / 2, enlace);
    }
    painter.end();
    // The ratio is set only after painting has ended, so that the coordinates above count device
    // pixels; with it the pixmap measures 48 logical pixels again.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

IntegracionesScreen::IntegracionesScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("IntegracionesScreen"));
    AjustesUi::fondoPagina(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *barra = new RoundedCard(Qt::white, 0, this);
    barra->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *barraLayout = new QHBoxLayout(barra);
    barraLayout->setContentsMargins(12, 10, 16, 10);
    auto *atras =
        new QPushButton(Icons::icon(QStringLiteral("arrow_back"), QColor(0x42, 0x42, 0x42), 22), QString(), barra);
    atras->setObjectName(QStringLiteral("volverIntegraciones"));
    atras->setFlat(true);
    atras->setIconSize(QSize(22, 22));
    connect(atras, &QPushButton::clicked, this, &IntegracionesScreen::volver);
    barraLayout->addWidget(atras);
    barraLayout->addWidget(AjustesUi::titulo(QStringLiteral("Integraciones"), 15, barra), 1);
    layout->addWidget(barra);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *fondo = new QWidget(scroll);
    auto *fondoLayout = new QHBoxLayout(fondo);
    fondoLayout->setContentsMargins(24, 24, 24, 24);
    auto *columna = new QWidget(fondo);
    columna->setMaximumWidth(800);
    auto *col = new QVBoxLayout(columna);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(AjustesUi::titulo(QStringLiteral("Servicios Conectados"), 16, columna));
    col->addWidget(AjustesUi::nota(QStringLiteral("Gestiona las integraciones con servicios externos para mejorar la "
                                                  "funcionalidad de tu sistema."),
                                   columna));
    col->addSpacing(8);
    for (const Integracion &i : integraciones())
        col->addWidget(_buildIntegracionTile(i, columna));
    col->addStretch();
    // The column takes the width first, through its stretch of 100, up to its maximum of 800; what
    // is left then goes to the two equal spacers, which centre it on a wide window.
    fondoLayout->addStretch();
    fondoLayout->addWidget(columna, 100);
    fondoLayout->addStretch();
    scroll->setWidget(fondo);
    layout->addWidget(scroll, 1);
}

// Builds one card, parented to the column. The switch gets its state before its signal is
// connected, so setting up a connected service does not run the handler.
QWidget *IntegracionesScreen::_buildIntegracionTile(const Integracion &integracion, QWidget *parent) {
    auto *fila = new RoundedCard(Qt::white, 12, parent);
    fila->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *layout = new QHBoxLayout(fila);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(14);
    auto *imagen = new QLabel(fila);
    imagen->setObjectName(QStringLiteral("logoIntegracion"));
    imagen->setPixmap(logo(integracion.logo, devicePixelRatioF()));
    imagen->setFixedSize(kLado, kLado);
    layout->addWidget(imagen);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(AjustesUi::titulo(integracion.titulo, 11, fila));
    textos->addWidget(AjustesUi::nota(integracion.descripcion, fila));
    layout->addLayout(textos, 1);
    auto *interruptor = new ToggleSwitch(fila);
    // The title doubles as the object name that interruptor() searches for.
    interruptor->setObjectName(integracion.titulo);
    interruptor->setChecked(integracion.conectada);
    if (integracion.conectada) {
        // Connected services stay on: the switch shows it and does not react.
        interruptor->setFocusPolicy(Qt::NoFocus);
        connect(interruptor, &QCheckBox::toggled, this, [interruptor](bool on) {
            if (!on) {
                // Without the blocker, putting the switch back on would emit toggled a second
                // time.
                const QSignalBlocker bloqueo(interruptor);
                interruptor->setChecked(true);
            }
        });
    } else {
        // The lambda outlives this call, so it holds its own copy of the title instead of the
        // reference.
        const QString titulo = integracion.titulo;
        connect(interruptor, &QCheckBox::toggled, this, [this, titulo, interruptor](bool on) {
            if (on)
                _mostrarModalIntegracionEnCurso(titulo, interruptor);
        });
    }
    layout->addWidget(interruptor);
    return fila;
}

// Returns null when no checkbox below this page carries that title; the text must match exactly.
QCheckBox *IntegracionesScreen::interruptor(const QString &titulo) const {
    return findChild<QCheckBox *>(titulo);
}

// Puts the switch back to off and then tells the user that the service is still to come. The title
// is taken by value because a coroutine's reference parameter could dangle once it suspends.
PageTask<> IntegracionesScreen::_mostrarModalIntegracionEnCurso(QString titulo, QCheckBox *interruptor) {
    {
        // The switch stays off: the service is not there yet.
        const QSignalBlocker bloqueo(interruptor);
        interruptor->setChecked(false);
    }
    auto *dialogo = new QDialog(this);
    dialogo->setObjectName(QStringLiteral("integracionEnCurso"));
    Dialogs::applyCardLook(dialogo);
    dialogo->setMaximumWidth(400);
    auto *layout = new QVBoxLayout(dialogo);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);
    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(AjustesUi::simbolo(QStringLiteral("info"), AjustesUi::kNaranja, 26, dialogo));
    cabecera->addWidget(AjustesUi::titulo(QStringLiteral("Integración en Curso"), 13, dialogo), 1);
    layout->addLayout(cabecera);
    auto *texto =
        new QLabel(QStringLiteral("Estamos trabajando para terminar la integración con ") + titulo +
                       QStringLiteral(" y nuestro sistema. Esta funcionalidad estará disponible próximamente."),
                   dialogo);
    texto->setObjectName(QStringLiteral("textoIntegracion"));
    texto->setWordWrap(true);
    layout->addWidget(texto);
    auto *entendido = new QPushButton(QStringLiteral("Entendido"), dialogo);
    entendido->setObjectName(QStringLiteral("entendido"));
    entendido->setStyleSheet(AjustesUi::estiloBoton(AjustesUi::kNaranja));
    connect(entendido, &QPushButton::clicked, dialogo, &QDialog::accept);
    layout->addWidget(entendido, 0, Qt::AlignRight);
    co_await Dialogs::openDismissible(dialogo);
}

// Leaves the page by popping the navigator's current page, which may be this widget or a frame
// around it. Without a navigator nothing happens.
void IntegracionesScreen::volver() {
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    QWidget *arriba = navigator->current();
    // If another page is on top, it is left alone: only a page that is or contains this screen is
    // popped.
    if (arriba && (arriba == this || arriba->isAncestorOf(this)))
        navigator->popPage(arriba);
}
