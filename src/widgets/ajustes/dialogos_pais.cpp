/*
 * Builds two modal notices as coroutines that put together a dialog, wait for it to close and
 * return a bool. Both start from dialogo, which makes the frame and header and hands back the
 * layout, then stack texts and tinted boxes from the small helpers below it. The buttons are wired
 * to QDialog's accept or reject, and the answer is worked out after Dialogs::open returns. sancion
 * ignores the result and answers false, while licenciaCuba compares it with Accepted.
 */
#include "widgets/ajustes/dialogos_pais.h"

#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "widgets/ajustes/ajustes_tiles.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Returns the dialog and, through contenido, its vertical layout with the header row already in
// it, so whatever the caller adds lands below the title. contenido must point to a valid pointer,
// as it is written without a check. The dialog is a child of parent.
QDialog *dialogo(QWidget *parent, const QString &objectName, const QString &icono, const QColor &color,
                 const QString &titulo, QVBoxLayout **contenido) {
    auto *d = new QDialog(parent);
    d->setObjectName(objectName);
    d->setWindowTitle(titulo);
    Dialogs::applyCardLook(d);
    // Caps the width so that long legal sentences wrap instead of stretching the dialog; this
    // relies on the labels from texto having word wrap on.
    d->setMaximumWidth(520);
    auto *layout = new QVBoxLayout(d);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);
    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(AjustesUi::simbolo(icono, color, 26, d));
    cabecera->addWidget(AjustesUi::titulo(titulo, 13, d), 1);
    layout->addLayout(cabecera);
    *contenido = layout;
    return d;
}

QLabel *texto(const QString &t, QWidget *parent, const QString &estilo = {}) {
    auto *l = new QLabel(t, parent);
    l->setWordWrap(true);
    // With no style given the label keeps the look it inherits from the dialog.
    if (!estilo.isEmpty())
        l->setStyleSheet(estilo);
    return l;
}

// A tinted box with an optional symbol, a bold heading and its lines.
RoundedCard *caja(const QColor &color, const QString &icono, const QString &titulo, const QStringList &lineas,
                  QWidget *parent) {
    // The fill is the same colour at an alpha of 28 out of 255, about 11 percent, so dark text
    // stays readable on it while the border uses the colour as given.
    auto *c = new RoundedCard(QColor(color.red(), color.green(), color.blue(), 28), 8, parent);
    c->setBorder(color);
    auto *fila = new QHBoxLayout(c);
    fila->setContentsMargins(12, 10, 12, 10);
    fila->setSpacing(10);
    // An empty icon or heading adds no widget at all, so no gap is left for it and the lines start
    // at the box's margin.
    if (!icono.isEmpty())
        fila->addWidget(AjustesUi::simbolo(icono, color, 20, c), 0, Qt::AlignTop);
    auto *columna = new QVBoxLayout;
    columna->setSpacing(4);
    if (!titulo.isEmpty())
        columna->addWidget(texto(titulo, c, QStringLiteral("font-weight: bold;")));
    // One label for each line, so a wrapped line stays apart from the next by the column's
    // spacing.
    for (const QString &linea : lineas)
        columna->addWidget(texto(linea, c));
    fila->addLayout(columna, 1);
    return c;
}

QPushButton *boton(const QString &t, const QString &objectName, const QString &estilo, QWidget *parent) {
    auto *b = new QPushButton(t, parent);
    b->setObjectName(objectName);
    b->setStyleSheet(estilo);
    return b;
}

} // namespace

namespace DialogosPais {

// The country's name is copied into the coroutine, so it does not depend on the caller's string
// living on. It goes into the message as given and is not checked against any list here: the
// caller decides that the country is refused.
QCoro::Task<bool> sancion(QWidget *parent, QString pais) {
    QVBoxLayout *layout = nullptr;
    QDialog *d = dialogo(parent, QStringLiteral("dialogoSancion"), QStringLiteral("warning"), AjustesUi::kRojo,
                         QStringLiteral("País Sancionado"), &layout);
    layout->addWidget(texto(QStringLiteral("El país \"") + pais +
                                QStringLiteral("\" está prohibido por las sanciones de Estados Unidos."),
                            d));
    layout->addWidget(caja(AjustesUi::kRojo, {}, {},
                           {QStringLiteral("No se permite operar nuestro software en este país debido a las "
                                           "restricciones de sanciones de Estados Unidos.")},
                           d));
    layout->addWidget(texto(QStringLiteral("Por favor, selecciona otro país para continuar."), d));
    QPushButton *entendido =
        boton(QStringLiteral("Entendido"), QStringLiteral("entendido"), AjustesUi::estiloBoton(AjustesUi::kRojo), d);
    // The sole button rejects, as there is nothing to accept.
    QObject::connect(entendido, &QPushButton::clicked, d, &QDialog::reject);
    layout->addWidget(entendido, 0, Qt::AlignRight);
    // The result is dropped on purpose: however the dialog is closed, the country stays refused.
    co_await Dialogs::open(d);
    co_return false;
}

// Puts the long text in a scroll area and leaves the buttons outside it, so Cancelar and Confirmar
// stay in view wherever the reader has scrolled to.
QCoro::Task<bool> licenciaCuba(QWidget *parent) {
    QVBoxLayout *layout = nullptr;
    QDialog *d = dialogo(parent, QStringLiteral("dialogoLicencia"), QStringLiteral("verified"), AjustesUi::kVerde,
                         QStringLiteral("Cuba - Licencia OFAC"), &layout);
    auto *scroll = new QScrollArea(d);
    // Lets the body follow the width of the view, so the texts wrap to it rather than run off to
    // the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(360);
    auto *cuerpo = new QWidget(scroll);
    auto *c = new QVBoxLayout(cuerpo);
    // The 6 pixels on the right keep the boxes clear of the vertical scroll bar.
    c->setContentsMargins(0, 0, 6, 0);
    c->setSpacing(12);
    c->addWidget(texto(QStringLiteral("Información sobre Sanciones y Licencias OFAC"), cuerpo,
                       QStringLiteral("font-weight: bold; font-size: 14px;")));
    c->addWidget(caja(AjustesUi::kNaranja, {}, QStringLiteral("Situación Regulatoria:"),
                      {QStringLiteral("Cuba está sujeto a sanciones administradas por la Oficina de Control de Activos "
                                      "Extranjeros (OFAC) del Departamento del Tesoro de Estados Unidos. Sin embargo, "
                                      "existen excepciones y licencias generales que permiten ciertos tipos de "
                                      "transacciones.")},
                      cuerpo));
    c->addWidget(caja(AjustesUi::kVerde, QStringLiteral("check_circle"),
                      QStringLiteral("Licencia de Ayuda Humanitaria:"),
                      {QStringLiteral("Los servicios logísticos para el envío de paquetes y ayuda humanitaria a Cuba "
                                      "pueden estar permitidos bajo licencias generales específicas de OFAC (31 CFR "
                                      "Part 515). Estas licencias permiten transacciones relacionadas con remesas "
                                      "familiares y exportaciones de bienes de apoyo humanitario.")},
                      cuerpo));
    // The heading and the five strings become six labels in one column: the heading, the
    // introduction and four bulleted commitments. The bullets are plain characters in the texts,
    // so a new commitment needs its own.
    c->addWidget(caja(
        AjustesUi::kRojo, QStringLiteral("warning"), QStringLiteral("Responsabilidad de la Empresa:"),
        {QStringLiteral("Al seleccionar Cuba como país de operación, usted confirma que su empresa:"),
         QStringLiteral("• Posee la documentación legal necesaria y licencias OFAC aplicables para operar servicios "
                        "logísticos en Cuba."),
         QStringLiteral("• Cumple con todas las regulaciones y restricciones establecidas por OFAC."),
         QStringLiteral("• Entiende que es su responsabilidad verificar continuamente el cumplimiento de las "
                        "normativas vigentes."),
         QStringLiteral("• Se compromete a mantener registros adecuados de todas las transacciones relacionadas.")},
        cuerpo));
    c->addWidget(texto(QStringLiteral("Para más información sobre las licencias OFAC, consulte el sitio web oficial de "
                                      "OFAC o contacte a un asesor legal especializado."),
                       cuerpo, QStringLiteral("color: #616161; font-size: 11px;")));
    // Takes up spare height when the view is taller than the text, so the boxes stay at the top
    // and are not pulled apart.
    c->addStretch(1);
    scroll->setWidget(cuerpo);
    // The stretch gives extra dialog height to the text and none to the button row.
    layout->addWidget(scroll, 1);
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    QPushButton *cancelar = boton(QStringLiteral("Cancelar"), QStringLiteral("cancelar"),
                                  AjustesUi::estiloBotonContorno(AjustesUi::kGrisTexto), d);
    QPushButton *confirmar = boton(QStringLiteral("Confirmar y Continuar"), QStringLiteral("confirmar"),
                                   AjustesUi::estiloBoton(AjustesUi::kVerde), d);
    // Cancelar rejects, as Escape does by default in a QDialog, so both give false below;
    // confirmar is the one button here that accepts.
    QObject::connect(cancelar, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(confirmar, &QPushButton::clicked, d, &QDialog::accept);
    Dialogs::setPrimary(confirmar);
    botones->addWidget(cancelar);
    botones->addWidget(confirmar);
    layout->addLayout(botones);
    co_return co_await Dialogs::open(d) == QDialog::Accepted;
}

} // namespace DialogosPais
