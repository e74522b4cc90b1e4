/*
 * Shows a full-page notice explaining why location data is collected, ahead of the system's own
 * permission request. The constructor lays out the whole page inside a scroll area, and its button
 * leads to continuar(). That method records the acceptance, closes the page through the Navigator
 * and, a moment later, runs the callback received at construction. The order matters: nothing
 * closes unless the acceptance was stored, and the callback must not depend on the page still
 * existing.
 */
#include "screens/repartidor/aviso_ubicacion_destacado_screen.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Label with word wrap on. The texts of this page are long, and without wrapping each would ask
// for its full length as minimum width.
QLabel *notaAviso(const QString &t, QWidget *parent, const QString &style) {
    auto *l = new QLabel(t, parent);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

// One reason of the list: an icon in a tinted square, with a title above its description. The
// parent passed in owns the row and everything in it.
QWidget *razon(const QString &icono, const QString &titulo, const QString &descripcion, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(10);
    auto *ic = new QLabel(row);
    ic->setFixedSize(36, 36);
    ic->setAlignment(Qt::AlignCenter);
    ic->setStyleSheet(QStringLiteral("background: #C8E6C9; border-radius: 8px;"));
    ic->setPixmap(Icons::pixmap(icono, QColor(0x2E, 0x7D, 0x32), 22));
    h->addWidget(ic, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(notaAviso(titulo, row, QStringLiteral("font-weight: bold; color: #212121;")));
    v->addWidget(notaAviso(descripcion, row, QStringLiteral("color: #616161; font-size: 12px;")));
    // The stretch of 1 gives the texts all the width left beside the fixed 36-pixel icon, which is
    // the width they wrap to.
    h->addLayout(v, 1);
    return row;
}

} // namespace

AvisoUbicacionDestacadoScreen::AvisoUbicacionDestacadoScreen(std::function<void()> onContinuar, QWidget *parent)
    : QWidget(parent)
    , m_onContinuar(std::move(onContinuar)) {
    setObjectName(QStringLiteral("AvisoUbicacionDestacadoScreen"));
    // Turns down going back, so the notice is left through its button, where the acceptance is
    // stored.
    Navigator::refuseBack(this);
    // A QWidget subclass does not paint a style sheet background unless this attribute is set. The
    // selector by object name below keeps the white from being applied to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#AvisoUbicacionDestacadoScreen { background: white; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the scroll area, so the labels wrap to the screen and only
    // vertical scrolling is needed; the horizontal bar is switched off for that reason.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("contenido"));
    content->setStyleSheet(QStringLiteral("#contenido { background: white; }"));
    scroll->setWidget(content);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(24, 32, 24, 24);
    v->setSpacing(16);

    auto *pin = new QLabel(content);
    pin->setFixedSize(112, 112);
    pin->setAlignment(Qt::AlignCenter);
    // The radius is half of the fixed 112 pixels, which turns the square label into a circle. The
    // two values have to change together.
    pin->setStyleSheet(QStringLiteral("background: #E8F5E9; border-radius: 56px;"));
    pin->setPixmap(Icons::pixmap(QStringLiteral("location"), QColor(0x4C, 0xAF, 0x50), 64));
    v->addWidget(pin, 0, Qt::AlignHCenter);
    auto *titulo = notaAviso(QStringLiteral("Acceso a Ubicación Requerido"), content,
                             QStringLiteral("font-size: 22px; font-weight: bold; color: #212121;"));
    titulo->setAlignment(Qt::AlignCenter);
    v->addWidget(titulo);
    auto *intro =
        notaAviso(QStringLiteral("Quenzar Pro recopila datos de ubicación para habilitar el rastreo de entregas "
                                 "en tiempo real durante tu jornada laboral."),
                  content, QStringLiteral("color: #424242; font-size: 14px;"));
    intro->setAlignment(Qt::AlignCenter);
    v->addWidget(intro);

    auto *razones = new QWidget(content);
    razones->setObjectName(QStringLiteral("razones"));
    razones->setAttribute(Qt::WA_StyledBackground);
    razones->setStyleSheet(
        QStringLiteral("#razones { background: #F1F8E9; border: 1px solid #81C784; border-radius: 12px; }"));
    auto *rv = new QVBoxLayout(razones);
    rv->setContentsMargins(14, 14, 14, 14);
    auto *cabecera = new QHBoxLayout;
    auto *info = new QLabel(razones);
    info->setPixmap(Icons::pixmap(QStringLiteral("info"), QColor(0x2E, 0x7D, 0x32), 20));
    cabecera->addWidget(info);
    cabecera->addWidget(notaAviso(QStringLiteral("¿Por qué necesitamos tu ubicación?"), razones,
                                  QStringLiteral("font-weight: bold; color: #2E7D32;")),
                        1);
    rv->addLayout(cabecera);
    rv->addWidget(razon(QStringLiteral("scooter"), QStringLiteral("Rastreo de Entregas"),
                        QStringLiteral("Permite rastrear tus entregas en tiempo real durante tu jornada laboral"),
                        razones));
    rv->addWidget(razon(QStringLiteral("search"), QStringLiteral("Visibilidad para Clientes"),
                        QStringLiteral("Los clientes pueden ver la ubicación de sus paquetes en tiempo real"),
                        razones));
    rv->addWidget(razon(QStringLiteral("lock"), QStringLiteral("Seguridad"),
                        QStringLiteral("Garantiza tu seguridad durante las entregas al permitir que tu agencia "
                                       "conozca tu ubicación"),
                        razones));
    rv->addWidget(razon(QStringLiteral("map"), QStringLiteral("Optimización de Rutas"),
                        QStringLiteral("Ayuda a optimizar rutas y mejorar la eficiencia operativa"), razones));
    v->addWidget(razones);

    auto *privacidad = new QWidget(content);
    privacidad->setObjectName(QStringLiteral("privacidad"));
    privacidad->setAttribute(Qt::WA_StyledBackground);
    privacidad->setStyleSheet(QStringLiteral("#privacidad { background: #F5F5F5; border-radius: 12px; }"));
    auto *ph = new QHBoxLayout(privacidad);
    ph->setContentsMargins(14, 12, 14, 12);
    auto *candado = new QLabel(privacidad);
    candado->setPixmap(Icons::pixmap(QStringLiteral("lock"), QColor(0x61, 0x61, 0x61), 20));
    ph->addWidget(candado, 0, Qt::AlignTop);
    ph->addWidget(
        notaAviso(QStringLiteral("Los datos de ubicación se recopilan y transmiten únicamente durante tu jornada "
                                 "laboral activa y se comparten exclusivamente con tu agencia para gestionar "
                                 "las entregas."),
                  privacidad, QStringLiteral("color: #616161; font-size: 12px;")),
        1);
    v->addWidget(privacidad);

    auto *boton = new QPushButton(QStringLiteral("Continuar"), content);
    boton->setObjectName(QStringLiteral("continuar"));
    boton->setIcon(Icons::icon(QStringLiteral("arrow_forward"), Qt::white, 20));
    boton->setMinimumHeight(50);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: #4CAF50; color: white; border: none;"
                                        " border-radius: 10px; font-weight: bold; font-size: 16px; }"));
    connect(boton, &QPushButton::clicked, this, [this] { continuar(); });
    v->addWidget(boton);
    auto *nota =
        notaAviso(QStringLiteral("Al continuar, se te solicitará el permiso de ubicación del sistema. Este aviso "
                                 "cumple con los requisitos de Google Play para transparencia en el uso de datos."),
                  content, QStringLiteral("color: #9E9E9E; font-size: 11px; font-style: italic;"));
    nota->setAlignment(Qt::AlignCenter);
    v->addWidget(nota);
    // Takes up the spare height on tall screens, so the blocks stay together at the top instead of
    // spreading apart.
    v->addStretch();
}

// Stores the acceptance, closes the page and schedules the callback. Each early return before
// m_cerrada is set leaves the page open with its button still working.
void AvisoUbicacionDestacadoScreen::continuar() {
    // A second click that arrives while the page is closing stops here, so the page is not popped
    // twice and the callback is not scheduled twice.
    if (m_cerrada)
        return;
    // Saved before anything closes. If the write fails the page stays, and another click tries
    // again.
    if (!preferences().setBool(kPreferencia, true)) {
        Log::warning(lcUi(), QStringLiteral("No se pudo guardar el aviso de ubicación: se puede volver a intentar"));
        return;
    }
    Navigator *navigator = Navigator::of(this);
    // With a depth of 1 this would be the only page, and popping it would leave nothing beneath to
    // return to. The acceptance is already stored by then.
    if (!navigator || navigator->depth() < 2)
        return;
    m_cerrada = true;
    // Copied to a local because the page may be destroyed once it is popped. The timer's lambda
    // captures this copy and not the page.
    std::function<void()> onContinuar = m_onContinuar;
    navigator->popPage(this, true);
    // Tied to the navigator, which stays after the page has gone. The 100 ms let the pop get under
    // way before the callback runs.
    ClockTimer::singleShot(100ms, navigator, [onContinuar] {
        // Calling an empty std::function throws, so a page built without a callback simply closes.
        if (onContinuar)
            onContinuar();
    });
}
