/*
 * Puts the background-location notice in front of the courier and turns his answer into a bool for
 * the caller. The entry is mostrarSiNecesario, which first looks at the stored preference and the
 * page's visibility, then lays a veil over the window, opens the dialog and waits for its result
 * code. Inside the dialog both buttons lead to responder, while the key and close handlers hold
 * back Escape, back and close requests until an answer is being carried out. Only an acceptance is
 * stored, so a refusal lets the notice appear again on a later call.
 */
#include "screens/repartidor/aviso_ubicacion_segundo_plano_screen.h"

#include "platform/fallo_propio.h"
#include "platform/preferences.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The black veil behind the dialog, over the whole window.
class Barrera : public QWidget {
public:
    // The window is the parent, not the page, so the veil also covers whatever surrounds the page,
    // and the window deletes it if nothing else did so earlier.
    explicit Barrera(QWidget *window)
        : QWidget(window) {
        // Has Qt paint the style sheet's background for this bare widget, which has no paint code
        // of its own.
        setAttribute(Qt::WA_StyledBackground);
        // An alpha of 222 out of 255 is about 87 % opaque, so the page stays faintly visible
        // behind.
        setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 222);"));
        setGeometry(window->rect());
        // A child added to a window that is already visible stays hidden until it is shown; raise
        // then puts it above its siblings.
        show();
        raise();
    }
};

// The text label takes the stretch and wraps, so a long line grows downwards while the icon keeps
// its width. The row belongs to `parent`.
QWidget *item(const QString &icono, const QString &texto, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    auto *ic = new QLabel(row);
    ic->setPixmap(Icons::pixmap(icono, QColor(0x4C, 0xAF, 0x50), 18));
    h->addWidget(ic);
    auto *t = new QLabel(texto, row);
    t->setStyleSheet(QStringLiteral("color: #616161;"));
    t->setWordWrap(true);
    h->addWidget(t, 1);
    return row;
}

} // namespace

// The explanation sits in a scroll area and the buttons outside it, so on a short screen the text
// scrolls while both answers stay in view.
AvisoUbicacionSegundoPlanoDialog::AvisoUbicacionSegundoPlanoDialog(QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AvisoUbicacionSegundoPlanoDialog"));
    setWindowTitle(QStringLiteral("Permiso de Ubicación en Segundo Plano"));
    // The id selector limits the white rounded box to the dialog itself; a bare declaration would
    // be inherited by the labels and buttons inside.
    setStyleSheet(QStringLiteral("#AvisoUbicacionSegundoPlanoDialog { background: white; border-radius: 16px; }"));
    setMaximumWidth(420);
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto *v = new QVBoxLayout(content);
    v->setSpacing(12);
    auto *pin = new QLabel(content);
    pin->setFixedSize(80, 80);
    pin->setAlignment(Qt::AlignCenter);
    // A radius of 40 is half of the fixed 80 pixel side, which makes the square label a circle.
    pin->setStyleSheet(QStringLiteral("background: #E8F5E9; border-radius: 40px;"));
    pin->setPixmap(Icons::pixmap(QStringLiteral("location"), QColor(0x4C, 0xAF, 0x50), 44));
    v->addWidget(pin, 0, Qt::AlignHCenter);
    auto *titulo = new QLabel(QStringLiteral("Permiso de Ubicación en Segundo Plano"), content);
    titulo->setWordWrap(true);
    titulo->setAlignment(Qt::AlignCenter);
    titulo->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    v->addWidget(titulo);
    auto *texto = new QLabel(QStringLiteral("Quenzar Pro recopila datos de ubicación para habilitar el rastreo de "
                                            "entregas en tiempo real, incluso cuando la app está cerrada o no está "
                                            "en uso."),
                             content);
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    v->addWidget(texto);
    auto *items = new QWidget(content);
    items->setObjectName(QStringLiteral("items"));
    items->setAttribute(Qt::WA_StyledBackground);
    items->setStyleSheet(QStringLiteral("#items { background: #F5F5F5; border-radius: 10px; }"));
    auto *iv = new QVBoxLayout(items);
    iv->addWidget(item(QStringLiteral("check"), QStringLiteral("Solo durante tu jornada laboral"), items));
    iv->addWidget(item(QStringLiteral("lock"), QStringLiteral("Datos protegidos y cifrados"), items));
    iv->addWidget(item(QStringLiteral("business"), QStringLiteral("Compartido únicamente con tu agencia"), items));
    v->addWidget(items);
    auto *aviso = new QWidget(content);
    aviso->setObjectName(QStringLiteral("avisoSiguiente"));
    aviso->setAttribute(Qt::WA_StyledBackground);
    aviso->setStyleSheet(QStringLiteral("#avisoSiguiente { background: #FFF3E0; border-radius: 10px; }"));
    auto *ah = new QHBoxLayout(aviso);
    auto *ai = new QLabel(aviso);
    ai->setPixmap(Icons::pixmap(QStringLiteral("info"), QColor(0xFF, 0x98, 0x00), 20));
    ah->addWidget(ai);
    auto *at = new QLabel(QStringLiteral("En la siguiente ventana, selecciona \"Permitir todo el tiempo\""), aviso);
    at->setWordWrap(true);
    ah->addWidget(at, 1);
    v->addWidget(aviso);

    auto *botones = new QHBoxLayout;
    m_rechazar = new QPushButton(QStringLiteral("Rechazar"), this);
    m_rechazar->setObjectName(QStringLiteral("rechazar"));
    m_rechazar->setMinimumHeight(44);
    m_rechazar->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #DC2626; border: 2px solid "
                                             "#DC2626; border-radius: 8px; font-weight: bold; }"));
    m_aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    m_aceptar->setObjectName(QStringLiteral("aceptar"));
    Dialogs::setPrimary(m_aceptar);
    m_aceptar->setMinimumHeight(44);
    m_aceptar->setStyleSheet(QStringLiteral("QPushButton { background: #4CAF50; color: white; border: none;"
                                            " border-radius: 8px; font-weight: bold; }"));
    botones->addWidget(m_rechazar, 1);
    botones->addWidget(m_aceptar, 1);
    outer->addLayout(botones);
    connect(m_rechazar, &QPushButton::clicked, this, [this] { responder(false); });
    connect(m_aceptar, &QPushButton::clicked, this, [this] { responder(true); });
}

// The first answer wins: m_procesando is never set back, so a second press returns at once and a
// dialog serves for one question.
void AvisoUbicacionSegundoPlanoDialog::responder(bool aceptado) {
    if (m_procesando)
        return;
    m_procesando = true;
    m_rechazar->setText(QStringLiteral("Cerrando..."));
    m_aceptar->setText(QStringLiteral("Cerrando..."));
    // The zero timer lets the click handler return before the dialog ends. With `this` as context,
    // the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this, aceptado] {
        // Must precede done, so that a close event arriving while the dialog finishes is let
        // through by closeEvent.
        m_cerrando = true;
        done(aceptado ? QDialog::Accepted : QDialog::Rejected);
    });
}

// QDialog would turn Escape into a rejection, which the caller could not tell from a pressed
// "Rechazar". Other keys keep the normal handling.
void AvisoUbicacionSegundoPlanoDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

// An ignored close event leaves the dialog open, so a close request before an answer has no
// effect.
void AvisoUbicacionSegundoPlanoDialog::closeEvent(QCloseEvent *event) {
    if (!m_cerrando) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// False has several meanings: accepted on an earlier occasion, page not visible, or refused just
// now. A caller must not read it as a refusal.
PageTask<bool> AvisoUbicacionSegundoPlanoScreen::mostrarSiNecesario(QWidget *pagina) {
    if (preferences().getBool(kPreferencia))
        co_return false;
    // Leaves the preference untouched, so a later call with the page visible can still ask.
    if (!pagina->isVisible())
        co_return false;
    auto *barrera = new Barrera(pagina->window());
    auto *dialog = new AvisoUbicacionSegundoPlanoDialog(pagina);
    // The veil's life hangs on the dialog's destruction and not on the code after the wait, so it
    // also goes away when the dialog is deleted together with the page.
    QObject::connect(dialog, &QObject::destroyed, barrera, &QObject::deleteLater);
    const int resultado = co_await Dialogs::open(dialog);
    const bool aceptado = resultado == QDialog::Accepted;
    // A failed save reaches the caller as an exception instead of true, even though the courier
    // accepted; the notice would come up again next time.
    if (aceptado && !preferences().setBool(kPreferencia, true))
        throw FalloPropio("no se pudo guardar la preferencia de ubicación en segundo plano");
    co_return aceptado;
}
