/*
 * Lays out the body of a detail page and provides a card that reacts to clicks. The body is a
 * stack of two pages, a spinner and a scrolling column of fields, and the busy flag picks which
 * one is shown. The owner fills the fields through the accessors, supplies the avatar and appends
 * its own widgets to the same column. The card paints its own frame and runs the callback it was
 * given.
 */
#include "widgets/personal/hoja_detalle.h"

#include "platform/ui/spinner.h"
#include "widgets/personal/personal_ui.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QWidget *espera(QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->addWidget(new Spinner(w), 0, Qt::AlignCenter);
    return w;
}

} // namespace

HojaDetalle::HojaDetalle(QWidget *parent)
    : QWidget(parent) {
    auto *fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    m_pila = new QStackedWidget(this);
    fuera->addWidget(m_pila);
    // Must be added first: setOcupado() counts on the spinner being index 0 and the scroll area
    // index 1.
    m_pila->addWidget(espera(m_pila));
    auto *scroll = new QScrollArea(m_pila);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *hoja = new QWidget(scroll);
    auto *hojaLayout = new QHBoxLayout(hoja);
    auto *columna = new QWidget(hoja);
    columna->setMaximumWidth(600);
    hojaLayout->addStretch();
    // Only the column has a stretch factor, so it takes the available width first, up to its
    // maximum of 600; what is left over goes to the two sides and keeps it centred.
    hojaLayout->addWidget(columna, 1);
    hojaLayout->addStretch();
    scroll->setWidget(hoja);
    m_pila->addWidget(scroll);
    m_pila->setCurrentIndex(1);

    m_columna = new QVBoxLayout(columna);
    m_columna->setContentsMargins(16, 16, 16, 24);
    m_columna->setSpacing(8);
    m_marcoAvatar = new QWidget(columna);
    m_marcoAvatar->setFixedSize(88, 88);
    m_foto = PersonalUi::botonRedondo(QStringLiteral("camera"), Qt::white, QColor(0x19, 0x76, 0xD2), 30,
                                      QStringLiteral("Cambiar foto"), m_marcoAvatar);
    m_foto->setObjectName(QStringLiteral("botonFoto"));
    // Puts the button flush with the lower right corner of the frame: 58 + 30 = 88. Changing the
    // diameter or the frame means changing this position too.
    m_foto->move(58, 58);
    m_columna->addWidget(m_marcoAvatar, 0, Qt::AlignHCenter);

    auto *encabezado = PersonalUi::titulo(QStringLiteral("Información Personal"), 13, columna);
    encabezado->setContentsMargins(0, 12, 0, 0);
    m_columna->addWidget(encabezado);
    m_nombre = PersonalUi::campo(QStringLiteral("nombre"), columna);
    m_email = PersonalUi::campo(QStringLiteral("email"), columna);
    m_email->setReadOnly(true);
    m_telefono = PersonalUi::campo(QStringLiteral("telefono"), columna);
    m_telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_direccion = PersonalUi::campoDireccion(columna);
    m_columna->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Nombre completo"), m_nombre, columna));
    m_columna->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Email"), m_email, columna));
    m_columna->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Teléfono"), m_telefono, columna));
    m_columna->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Dirección"), m_direccion, columna));
}

void HojaDetalle::setOcupado(bool ocupado) {
    m_pila->setCurrentIndex(ocupado ? 0 : 1);
}

// The earlier avatar is found by the object name that this method gives each one, so the camera
// button is left alone. It is deleted first, hence `avatar` must not be the widget already in the
// frame. The frame becomes the owner of the new one.
void HojaDetalle::ponerAvatar(QWidget *avatar) {
    for (QWidget *w : m_marcoAvatar->findChildren<QWidget *>(QStringLiteral("avatar"), Qt::FindDirectChildrenOnly))
        delete w;
    avatar->setParent(m_marcoAvatar);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->move(4, 4);
    // setParent() hides a widget, so it has to be shown again; as the newest child it would also
    // cover the camera button, which is why that one is raised next.
    avatar->show();
    m_foto->raise();
}

// `alTocar` must hold a function, because it is called without a check and an empty std::function
// throws.
TarjetaTocable::TarjetaTocable(std::function<void()> alTocar, QWidget *parent)
    : QWidget(parent)
    , m_alTocar(std::move(alTocar)) {
    setCursor(Qt::PointingHandCursor);
}

// Acts on release and only inside the card, so a user who pressed by mistake can drag away before
// letting go. Other mouse buttons are ignored.
void TarjetaTocable::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_alTocar();
}

void TarjetaTocable::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xE0, 0xE0, 0xE0));
    p.setBrush(Qt::white);
    // A line of width 1 is centred on its path, so the rectangle is drawn in by half a pixel. For
    // a width of 100 the path runs from 0.5 to 99.5 and the line fills 0 to 100 without being cut
    // off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
