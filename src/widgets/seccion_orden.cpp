/*
 * Builds the pieces of the order form: a white titled card, a text row with a switch, and small
 * factories for fields, labels, dialogs and page bodies. Every `cambiado` of the form state runs
 * the card's `refrescar()`, while user input travels the other way through the widgets' own
 * signals. `fijar()` and `fijarTexto()` write with those signals blocked, so that a refresh does
 * not come back as an edit. The factories only build and arrange: apart from Cancel and the amount
 * filter they connect nothing, so the caller wires the buttons they return.
 */
#include "widgets/seccion_orden.h"

#include "models/orden_valores.h"
#include "platform/ui/dialogs.h"

#include "platform/ui/icons.h"
#include "platform/ui/spinner.h"
#include "platform/ui/toggle_switch.h"
#include "widgets/orden_form_estado.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

SeccionOrden::SeccionOrden(OrdenFormEstado *estado, const QString &titulo, const QString &icono, QWidget *parent)
    : RoundedCard(Qt::white, 12, parent)
    , m_estado(estado) {
    setBorder(QColor(0xE0, 0xE0, 0xE0));
    // A long form in a scroll area: a section is as tall as its content needs at the width it gets (its layout's
    // height for that width), which the column gives it whole. Held to its size hint instead (a fixed height), it
    // was as tall as its wrapped texts at the hint's width, a line or two more than they take, and that height
    // moved with any hint inside: the price field's thicker frame while it had the focus lifted the save button
    // under a pointer as the field lost it, and the click fell beside the button.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(8);
    if (!icono.isEmpty()) {
        auto *simbolo = new QLabel(this);
        simbolo->setPixmap(Icons::crisp(icono, QColor(0x37, 0x47, 0x4F), 22, devicePixelRatioF()));
        cabecera->addWidget(simbolo);
    }
    m_titulo = new QLabel(titulo, this);
    m_titulo->setObjectName(QStringLiteral("tituloSeccion"));
    QFont f = m_titulo->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    m_titulo->setFont(f);
    cabecera->addWidget(m_titulo, 1);
    layout->addLayout(cabecera);
    // A layout of its own, so whatever is added later always lands under the heading with its own
    // spacing.
    m_contenido = new QVBoxLayout;
    m_contenido->setSpacing(10);
    layout->addLayout(m_contenido);
    // This only subscribes: nothing here calls `refrescar()`, so the card shows no state until the
    // first `cambiado` or a direct call. With `this` as context, the connection ends with the
    // section even if the state lives longer.
    connect(estado, &OrdenFormEstado::cambiado, this, [this] { refrescar(); });
}

QString SeccionOrden::titulo() const {
    return m_titulo->text();
}

void SeccionOrden::setTitulo(const QString &titulo) {
    m_titulo->setText(titulo);
}

FilaInterruptor::FilaInterruptor(const QString &objectName, const QString &titulo, const QString &subtitulo,
                                 QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    m_titulo = new QLabel(titulo, this);
    m_titulo->setWordWrap(true);
    m_subtitulo = new QLabel(subtitulo, this);
    m_subtitulo->setWordWrap(true);
    m_subtitulo->setStyleSheet(QStringLiteral("color: #757575;"));
    // Hidden rather than left empty, so a row without a subtitle does not keep a blank line and
    // its spacing.
    m_subtitulo->setVisible(!subtitulo.isEmpty());
    textos->addWidget(m_titulo);
    textos->addWidget(m_subtitulo);
    m_caja = new ToggleSwitch(this);
    m_caja->setObjectName(objectName);
    layout->addLayout(textos, 1);
    layout->addWidget(m_caja);
    connect(m_caja, &QCheckBox::toggled, this, &FilaInterruptor::cambiado);
}

void FilaInterruptor::setSubtitulo(const QString &subtitulo) {
    m_subtitulo->setText(subtitulo);
    m_subtitulo->setVisible(!subtitulo.isEmpty());
}

// Sets the switch from code. As `cambiado` is only the forwarded `toggled` of the box, blocking
// the box keeps this row silent too; without that, showing a stored value would look like a user's
// choice.
void FilaInterruptor::fijar(bool valor) {
    const QSignalBlocker bloqueo(m_caja);
    m_caja->setChecked(valor);
}

namespace FormularioOrden {

QLineEdit *campo(QWidget *parent, const QString &objectName, const QString &hint, const QString &icono) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(38);
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #B0BEC5; border-radius: 8px; padding: 0 8px;"
                                       " background: white; } QLineEdit:focus { border: 2px solid #1E88E5; }"
                                       " QLineEdit:disabled { background: #EEEEEE; color: #616161; }"));
    if (!icono.isEmpty())
        edit->addAction(Icons::icon(icono, QColor(0x60, 0x7D, 0x8B), 18), QLineEdit::LeadingPosition);
    return edit;
}

// Anything other than USD, an empty text included, gets the coin. Colour and size match the
// leading icon of `campo()`, so one can take the other's place.
QIcon iconoMoneda(const QString &moneda) {
    return Icons::icon(moneda == Moneda::USD ? QStringLiteral("dollar") : QStringLiteral("coin"),
                       QColor(0x60, 0x7D, 0x8B), 18);
}

QLabel *etiqueta(const QString &texto, QWidget *parent, bool negrita) {
    auto *label = new QLabel(texto, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #546E7A;"));
    if (negrita) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

// Reserves the height of one text line, so a label that is emptied later does not shrink and shift
// what lies below. A short sample is measured at the largest possible width, where it cannot wrap,
// and the real text is then put back. The measure uses the font of the moment: make the label bold
// or larger before calling. It is a minimum only, so longer texts can still wrap and grow.
void conservarLinea(QLabel *etiqueta) {
    const QString texto = etiqueta->text();
    etiqueta->setText(QStringLiteral("Total"));
    etiqueta->setMinimumHeight(etiqueta->heightForWidth(QWIDGETSIZE_MAX));
    etiqueta->setText(texto);
}

EleccionMoneda eleccionMoneda(const QString &nombre, const QString &textoCup, const QString &textoUsd,
                              QWidget *parent) {
    EleccionMoneda m{new QRadioButton(textoCup, parent), new QRadioButton(textoUsd, parent), new QHBoxLayout};
    // The group makes these two exclusive between themselves; without it they would also exclude
    // any other ungrouped radio button under the same parent. Neither starts checked, and the
    // currency is read back from the button's property rather than from its text.
    auto *grupo = new QButtonGroup(parent);
    for (auto [boton, moneda] : {std::pair{m.cup, Moneda::CUP}, std::pair{m.usd, Moneda::USD}}) {
        boton->setObjectName(nombre + moneda);
        boton->setProperty(kPropiedadMoneda, moneda);
        grupo->addButton(boton);
        m.fila->addWidget(boton);
    }
    m.fila->addStretch();
    return m;
}

// Installs the dialog's main layout, so call it once per dialog. The caller adds the fields to the
// returned layout and then passes it to `botonesDialogoCrear()`, which must come last to keep the
// buttons at the bottom.
QVBoxLayout *marcoDialogoCrear(QDialog *dialog, const QString &titulo) {
    dialog->setWindowTitle(titulo);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *cabecera = new QLabel(titulo, dialog);
    cabecera->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = cabecera->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    cabecera->setFont(f);
    layout->addWidget(cabecera);
    return layout;
}

QPushButton *botonesDialogoCrear(QDialog *dialog, QVBoxLayout *layout, const QString &objectName) {
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancelar->setObjectName(QStringLiteral("cancelarDialogoCrear"));
    // Keeps Cancel from becoming the default button when it has the focus, so Enter stays with the
    // primary one.
    cancelar->setAutoDefault(false);
    auto *crear = new QPushButton(QStringLiteral("Crear"), dialog);
    crear->setObjectName(objectName);
    botones->addWidget(cancelar);
    botones->addWidget(crear);
    Dialogs::setPrimary(crear);
    layout->addWidget(Dialogs::checkLabel(dialog));
    layout->addLayout(botones);
    QObject::connect(cancelar, &QPushButton::clicked, dialog, &QDialog::reject);
    // Left unconnected: the caller decides what a press checks and when the dialog is accepted.
    return crear;
}

QWidget *conEtiqueta(const QString &texto, QWidget *campo, QWidget *parent) {
    auto *caja = new QWidget(parent);
    auto *layout = new QVBoxLayout(caja);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(etiqueta(texto, caja));
    // The box takes over ownership of the field, so hiding or deleting the box does the same to
    // label and field together.
    campo->setParent(caja);
    layout->addWidget(campo);
    return caja;
}

// An equal text returns early because `setText()` would move the cursor to the end and drop the
// undo history while the user types. With signals blocked, the filter of `limitarAImporte()` does
// not run either: what is written here is not cut.
void fijarTexto(QLineEdit *campo, const QString &texto) {
    if (campo->text() == texto)
        return;
    const QSignalBlocker bloqueo(campo);
    campo->setText(texto);
}

// Keeps the longest valid start of an amount: digits, then optionally a point and up to two
// decimals. "12.345" gives "12.34", "12,50" gives "12", and "12." stays so that decimals can still
// be typed. A text that does not start with a digit, such as ".5" or "-3", gives an empty one.
QString recortarImporte(const QString &texto) {
    static const QRegularExpression inicio(QStringLiteral(R"(^\d+\.?\d{0,2})"));
    const QRegularExpressionMatch m = inicio.match(texto);
    return m.hasMatch() ? m.captured(0) : QString();
}

void limitarAImporte(QLineEdit *campo) {
    QObject::connect(campo, &QLineEdit::textChanged, campo, [campo](const QString &texto) {
        // The nested call ends by itself, as cutting an already cut text changes nothing: "12.345"
        // becomes "12.34", which passes unchanged. A slot connected after this one hears the
        // nested signal first and then the outer one with the uncut argument, so `campo->text()`
        // is the value to rely on.
        const QString recortado = recortarImporte(texto);
        if (recortado != texto)
            campo->setText(recortado); // emits again with the cut text
    });
}

QToolButton *cabeceraPagina(QHBoxLayout *fila, const QString &titulo, QWidget *parent, qreal escala) {
    auto *volver = new QToolButton(parent);
    volver->setObjectName(QStringLiteral("volverAtras"));
    volver->setAutoRaise(true);
    volver->setIcon(Icons::icon(QStringLiteral("arrow_back"), QColor(0x37, 0x47, 0x4F), 24));
    auto *label = new QLabel(titulo, parent);
    label->setObjectName(QStringLiteral("tituloPagina"));
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * escala);
    label->setFont(f);
    fila->addWidget(volver);
    fila->addWidget(label, 1);
    return volver;
}

// Both widgets come back without a parent, and the form is not yet inside the scroll area: that
// takes `setWidget()`, which also hands its ownership over.
Desplazable desplazable(const QString &objectName) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *form = new QWidget;
    auto *columna = new QVBoxLayout(form);
    columna->setContentsMargins(0, 0, 0, 0);
    // Nested in the column so that sections added later stay above the stretch that closes it.
    auto *secciones = new QVBoxLayout;
    secciones->setSpacing(14);
    columna->addLayout(secciones);
    // A short form leaves the rest of the page below it: the sections keep their height.
    columna->addStretch(1);
    return {scroll, form, secciones};
}

// Stacks the content and a waiting sheet in the same place, both kept visible by the layout. The
// content is added first and so is the current, topmost layer: the sheet covers it only once it is
// made current or raised.
CuerpoConEspera cuerpoConEspera(QWidget *contenido, const QString &esperaNombre, QWidget *parent) {
    auto *cuerpo = new QWidget(parent);
    auto *capas = new QStackedLayout(cuerpo);
    capas->setStackingMode(QStackedLayout::StackAll);
    auto *espera = new QWidget(cuerpo);
    espera->setObjectName(esperaNombre);
    // Without a filled background the content would show through around the spinner.
    espera->setAutoFillBackground(true);
    auto *esperaLayout = new QVBoxLayout(espera);
    auto *spinner = new Spinner(espera, 40);
    esperaLayout->addWidget(spinner, 0, Qt::AlignCenter);
    capas->addWidget(contenido);
    capas->addWidget(espera);
    return {cuerpo, espera, spinner};
}

} // namespace FormularioOrden
