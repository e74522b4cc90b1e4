/*
 * Builds the dialogs of the orders table: two pickers, for a state and for a person, and a set of
 * message and confirmation boxes. A picker stores the choice in a member and then calls submit(),
 * so the member is meaningful only after a choice was made. The boxes share one route:
 * marcoDialogo() makes the frame, parrafoDialogo() fills the body and botonDialogo() adds buttons
 * that end the dialog with a result code. They are returned without being shown, and none of them
 * touches an order; acting on the result is up to the caller.
 */
#include "screens/ordenes/ordenes_table_dialogos.h"
#include "platform/ui/dialogs.h"

#include "models/orden_valores.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "widgets/profile_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// QColor::name() without a format gives "#rrggbb", so any transparency in fondo is dropped:
// QColor(0x21, 0x96, 0xF3) becomes "#2196f3".
QString estiloBotonDialogo(const QColor &fondo) {
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                          " padding: 8px 16px; font-weight: bold; }")
        .arg(fondo.name());
}

QString estiloBotonPlano() {
    return QStringLiteral("QPushButton { background: transparent; color: #424242; border: none; padding: 8px 16px; }");
}

// A dialog with an icon before its title, a body and a row of buttons at the right.
struct MarcoDialogo {
    // Owns both layouts below and the widgets put in them; the struct itself is only a set of
    // pointers and may be copied or dropped freely.
    QDialog *dialogo;
    // Filled from top to bottom, between the title and the buttons.
    QVBoxLayout *cuerpo;
    // Already holds a stretch, so buttons gather at the right in the order they are added.
    QHBoxLayout *botones;
};

// The dialog belongs to parent, or to the caller when parent is null. It is not set to delete
// itself on closing, so it lives on until its owner deletes it.
MarcoDialogo marcoDialogo(QWidget *parent, const QString &icono, const QColor &color, const QString &titulo,
                          int ancho = 440) {
    auto *dialogo = new QDialog(parent);
    dialogo->setWindowTitle(titulo);
    dialogo->setMinimumWidth(ancho);
    auto *layout = new QVBoxLayout(dialogo);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    auto *cabecera = new QHBoxLayout;
    auto *imagen = new QLabel(dialogo);
    imagen->setPixmap(Icons::crisp(icono, color, 28, dialogo->devicePixelRatioF()));
    cabecera->addWidget(imagen);
    auto *texto = new QLabel(titulo, dialogo);
    texto->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = texto->font();
    // Scales the inherited size instead of fixing one, so the title grows with the application
    // font: 10 pt becomes 13 pt.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    texto->setFont(f);
    // The stretch factor gives the title all the width left beside the icon.
    cabecera->addWidget(texto, 1);
    layout->addLayout(cabecera);
    auto *cuerpo = new QVBoxLayout;
    cuerpo->setSpacing(8);
    layout->addLayout(cuerpo);
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    layout->addLayout(botones);
    return {dialogo, cuerpo, botones};
}

// Plain text is forced because some paragraphs carry order data: a name such as "<b>Ana</b>"
// appears as typed instead of being read as markup, and "\n" still breaks the line.
QLabel *parrafoDialogo(const QString &texto, QWidget *parent, const QString &estilo = {}) {
    auto *label = new QLabel(texto, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (!estilo.isEmpty())
        label->setStyleSheet(estilo);
    return label;
}

// Adds a button that closes the dialog with resultado as its result code. The object name is built
// from the visible label, as in "dialogButton_Continuar", so rewording a button also renames it
// for any code that looks it up.
QPushButton *botonDialogo(const MarcoDialogo &m, const QString &texto, int resultado, const QString &estilo) {
    auto *b = new QPushButton(texto, m.dialogo);
    b->setObjectName(QStringLiteral("dialogButton_") + texto);
    b->setStyleSheet(estilo);
    b->setCursor(Qt::PointingHandCursor);
    // Only the accepting button is handed to Dialogs::setPrimary(); cancel buttons are left as
    // they are.
    if (resultado == QDialog::Accepted)
        Dialogs::setPrimary(b);
    // Captures the dialog pointer and the code by value because m is a local of the calling
    // function and is gone by the time of the click. With the dialog as context, the connection
    // ends with it.
    QObject::connect(b, &QPushButton::clicked, m.dialogo, [d = m.dialogo, resultado] { d->done(resultado); });
    m.botones->addWidget(b);
    return b;
}

} // namespace

// Lists the states on offer in the order they are shown. soloRecogidas is tested first and returns
// its own three states, so todasEnSucursal has no effect on pickups. Otherwise there are six
// states, or seven with todasEnSucursal, where ListoParaRecoger comes fourth, between EnReparto
// and Entregado.
QList<OpcionEstado> SelectorEstadoDialog::opciones(bool soloRecogidas, bool todasEnSucursal) {
    const QColor gris(0x9E, 0x9E, 0x9E);
    const QColor azul(0x21, 0x96, 0xF3);
    if (soloRecogidas)
        return {{EstadoOrden::PorRecoger, QStringLiteral("package"), gris},
                {EstadoOrden::EnCamino, QStringLiteral("truck"), azul},
                {EstadoOrden::Recogido, QStringLiteral("check_circle"), Palette::kVerde}};
    QList<OpcionEstado> lista{{EstadoOrden::PorEnviar, QStringLiteral("package"), gris},
                              {EstadoOrden::EnTransito, QStringLiteral("truck"), azul},
                              {EstadoOrden::EnReparto, QStringLiteral("scooter"), Palette::kNaranja}};
    if (todasEnSucursal)
        lista.append({EstadoOrden::ListoParaRecoger, QStringLiteral("store"), Palette::kNaranja});
    lista.append({EstadoOrden::Entregado, QStringLiteral("check_circle"), Palette::kVerde});
    lista.append({EstadoOrden::Cancelada, QStringLiteral("cancel"), Palette::kRojoError});
    lista.append({EstadoOrden::Atrasado, QStringLiteral("warning"), QColor(0xFF, 0x57, 0x22)});
    return lista;
}

// Puts one clickable row per allowed state under the title. There is no cancel button; m_elegido
// is written only when a row is clicked, so closing the window leaves it as it was.
SelectorEstadoDialog::SelectorEstadoDialog(bool soloRecogidas, bool todasEnSucursal, QWidget *parent)
    : QDialog(parent) {
    const QString titulo =
        soloRecogidas ? QStringLiteral("Seleccionar Estado (Recogida)") : QStringLiteral("Seleccionar Estado");
    setWindowTitle(titulo);
    setObjectName(QStringLiteral("selectorEstado"));
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(8);
    auto *cabecera = new QHBoxLayout;
    auto *imagen = new QLabel(this);
    imagen->setPixmap(Icons::crisp(QStringLiteral("swap"), Palette::kNaranja, 26, devicePixelRatioF()));
    cabecera->addWidget(imagen);
    auto *texto = new QLabel(titulo, this);
    texto->setObjectName(QStringLiteral("dialogTitle"));
    texto->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    cabecera->addWidget(texto, 1);
    layout->addLayout(cabecera);
    for (const OpcionEstado &opcion : opciones(soloRecogidas, todasEnSucursal))
        layout->addWidget(_buildOpcionEstado(opcion));
}

// Makes the whole row a single button, with the icon, the state's name and an arrow laid over it
// as labels. The state's value serves three times: as visible text, as part of the object name and
// as the result.
QWidget *SelectorEstadoDialog::_buildOpcionEstado(const OpcionEstado &opcion) {
    auto *fila = new QPushButton(this);
    fila->setObjectName(QStringLiteral("opcionEstado_") + opcion.estado);
    fila->setCursor(Qt::PointingHandCursor);
    fila->setMinimumHeight(52);
    QColor tinte = opcion.color;
    // One base colour gives the row its three shades: 8% for the background, 40% for the border
    // and 15% for the square behind the icon.
    tinte.setAlphaF(0.08);
    QColor borde = opcion.color;
    borde.setAlphaF(0.4);
    // HexArgb keeps the alpha in the style sheet; the default format would paint solid colours.
    // Blue 2196F3 at 40% is written as "#662196f3".
    fila->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(tinte.name(QColor::HexArgb), borde.name(QColor::HexArgb)));
    auto *layout = new QHBoxLayout(fila);
    layout->setContentsMargins(10, 6, 10, 6);
    auto *cuadro = new QLabel(fila);
    QColor fondo = opcion.color;
    fondo.setAlphaF(0.15);
    cuadro->setFixedSize(36, 36);
    cuadro->setAlignment(Qt::AlignCenter);
    cuadro->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(fondo.name(QColor::HexArgb)));
    cuadro->setPixmap(Icons::crisp(opcion.icono, opcion.color, 20, devicePixelRatioF()));
    layout->addWidget(cuadro);
    auto *nombre = new QLabel(opcion.estado, fila);
    nombre->setStyleSheet(QStringLiteral("font-weight: bold; color: #212121; background: transparent;"));
    layout->addWidget(nombre, 1);
    auto *flecha = new QLabel(fila);
    flecha->setPixmap(Icons::crisp(QStringLiteral("chevron_right"), opcion.color, 18, devicePixelRatioF()));
    layout->addWidget(flecha);
    // The labels cover most of the button, so they let the mouse through; clicks then land on the
    // button itself.
    for (QLabel *label : {cuadro, nombre, flecha})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // opcion refers to an element of a temporary list that is gone once the constructor's loop
    // ends, while the click comes later, so the handler needs its own copy.
    const QString estado = opcion.estado;
    connect(fila, &QPushButton::clicked, this, [this, estado] {
        // Stored before submit(), so that whatever runs from there already finds the choice.
        m_elegido = estado;
        submit();
    });
    return fila;
}

// Shows a card per entry of personas, or a notice when the array is empty; the cancel button is
// there in both cases. recolectores changes only the wording and the title icon: the array is
// shown as given, so the caller must pass the people that match the flag.
SelectorPersonaDialog::SelectorPersonaDialog(bool recolectores, const QJsonArray &personas, QWidget *parent)
    : QDialog(parent) {
    const QString titulo =
        recolectores ? QStringLiteral("Seleccionar Recolector") : QStringLiteral("Seleccionar Repartidor");
    setWindowTitle(titulo);
    setObjectName(QStringLiteral("selectorPersona"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    auto *cabecera = new QHBoxLayout;
    auto *imagen = new QLabel(this);
    imagen->setPixmap(Icons::crisp(recolectores ? QStringLiteral("truck") : QStringLiteral("person"),
                                   recolectores ? Palette::kNaranja : Palette::kVerde, 26, devicePixelRatioF()));
    cabecera->addWidget(imagen);
    auto *texto = new QLabel(titulo, this);
    texto->setObjectName(QStringLiteral("dialogTitle"));
    texto->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    cabecera->addWidget(texto, 1);
    layout->addLayout(cabecera);

    if (personas.isEmpty()) {
        auto *vacio = new QLabel(this);
        vacio->setAlignment(Qt::AlignCenter);
        vacio->setPixmap(Icons::crisp(QStringLiteral("person_off"), QColor(0x9E, 0x9E, 0x9E), 48, devicePixelRatioF()));
        layout->addWidget(vacio);
        auto *textoVacio = new QLabel(recolectores ? QStringLiteral("No hay recolectores disponibles")
                                                   : QStringLiteral("No hay repartidores disponibles"),
                                      this);
        textoVacio->setAlignment(Qt::AlignCenter);
        textoVacio->setStyleSheet(QStringLiteral("color: #757575;"));
        layout->addWidget(textoVacio);
    } else {
        auto *area = new QScrollArea(this);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Created without a parent because setWidget() below hands it to the scroll area, which
        // then owns it.
        auto *lista = new QWidget;
        // The cards are 400 px wide inside an area of at least 420, which leaves 20 px for the
        // vertical scroll bar; the horizontal one is switched off.
        lista->setFixedWidth(400);
        auto *listaLayout = new QVBoxLayout(lista);
        listaLayout->setContentsMargins(0, 0, 0, 0);
        listaLayout->setSpacing(8);
        for (int i = 0; i < personas.size(); ++i) {
            // An entry that is not an object turns into an empty one, so it still gets a card,
            // with the fallback name and a blank email line.
            const QJsonObject fila = personas.at(i).toObject();
            const QJsonValue nombreValor = fila.value(QLatin1String("nombre"));
            // The fallback covers a name that is missing, null or not a string. An empty string
            // counts as a name and is shown as it is.
            const QString nombre = nombreValor.isString() ? nombreValor.toString() : QStringLiteral("Sin nombre");
            const QJsonValue foto = fila.value(QLatin1String("foto_perfil"));
            auto *tarjeta = new QPushButton(lista);
            tarjeta->setObjectName(QStringLiteral("persona_%1").arg(i));
            tarjeta->setCursor(Qt::PointingHandCursor);
            tarjeta->setMinimumHeight(68);
            tarjeta->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #E0E0E0;"
                                                  " border-radius: 10px; text-align: left; }"
                                                  "QPushButton:hover { background: #F5F5F5; }"));
            auto *tarjetaLayout = new QHBoxLayout(tarjeta);
            tarjetaLayout->setContentsMargins(10, 8, 10, 8);
            // Only a string counts as a photo; a null or missing value reaches the avatar as
            // nullopt, along with the person's name.
            auto *avatar = new ProfileAvatar(foto.isString() ? std::optional<QString>(foto.toString()) : std::nullopt,
                                             nombre, 24, Palette::kVerde, Qt::white, 16, tarjeta);
            tarjetaLayout->addWidget(avatar);
            auto *textos = new QVBoxLayout;
            // Names and addresses as long as users write them end in "…" at the card's width.
            auto *nombreLabel = new ElidedLabel(tarjeta);
            nombreLabel->setText(nombre);
            nombreLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: #212121;"));
            auto *email = new ElidedLabel(tarjeta);
            email->setText(fila.value(QLatin1String("email")).toString());
            email->setStyleSheet(QStringLiteral("color: #757575;"));
            textos->addWidget(nombreLabel);
            textos->addWidget(email);
            tarjetaLayout->addLayout(textos, 1);
            auto *flecha = new QLabel(tarjeta);
            flecha->setPixmap(
                Icons::crisp(QStringLiteral("arrow_forward"), QColor(0x9E, 0x9E, 0x9E), 18, devicePixelRatioF()));
            tarjetaLayout->addWidget(flecha);
            // The list type is spelled out because the widgets have different classes, and a bare
            // braced list would not deduce a common pointer type. As in the state rows, the
            // children must not catch the clicks meant for the card.
            for (QWidget *w : std::initializer_list<QWidget *>{avatar, nombreLabel, email, flecha})
                w->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The handler keeps a copy of the whole JSON row, so the result carries every field
            // received and not just those on the card. The fallback name is display only and is
            // not written into it.
            connect(tarjeta, &QPushButton::clicked, this, [this, fila] {
                m_elegida = fila;
                submit();
            });
            listaLayout->addWidget(tarjeta);
        }
        // Takes up the spare height, so a short list stays at the top instead of spreading its
        // cards out.
        listaLayout->addStretch(1);
        // Called after the list has its layout and cards: a scroll area does not show a widget
        // whose layout is added later.
        area->setWidget(lista);
        // A card counts as 76 px, its 68 px minimum height plus the 8 px spacing. Two people ask
        // for 160 px and five for 388; six would need 464, so the height stops at 420 and the list
        // scrolls.
        area->setMinimumSize(420, std::min<int>(int(personas.size()) * 76 + 8, 420));
        layout->addWidget(area);
    }
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    // Follows the naming pattern of botonDialogo(), so both kinds of dialog can be searched the
    // same way.
    cancelar->setObjectName(QStringLiteral("dialogButton_Cancelar"));
    cancelar->setStyleSheet(estiloBotonPlano());
    // Rejecting leaves m_elegida untouched, so the caller has to check the dialog's result before
    // it reads the person.
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    botones->addWidget(cancelar);
    layout->addLayout(botones);
}

namespace OrdenesTablaDialogos {

// A notice with nothing to decide: its one button accepts, while Escape rejects, so the result
// code should not be given a meaning.
QDialog *tiposMezclados(QWidget *parent) {
    MarcoDialogo m =
        marcoDialogo(parent, QStringLiteral("warning"), Palette::kNaranja, QStringLiteral("Tipos de Orden Mezclados"));
    m.cuerpo->addWidget(
        parrafoDialogo(QStringLiteral("Has seleccionado órdenes de diferentes tipos (envío y recogida). No "
                                      "puedes editar en masa órdenes de tipos diferentes.\n\nPor favor, "
                                      "selecciona solo órdenes del mismo tipo para realizar cambios en "
                                      "masa."),
                       m.dialogo));
    botonDialogo(m, QStringLiteral("Entendido"), QDialog::Accepted, estiloBotonDialogo(Palette::kNaranja));
    return m.dialogo;
}

// Asks before orders are marked as delivered from the panel. The caller should go on only when the
// result is Accepted; Cancel, Escape and closing the window all give Rejected.
QDialog *confirmacionEntregado(QWidget *parent) {
    MarcoDialogo m = marcoDialogo(parent, QStringLiteral("warning"), Palette::kNaranja, QStringLiteral("Advertencia"));
    m.cuerpo->addWidget(parrafoDialogo(
        QStringLiteral("⚠️ Estás marcando órdenes como ENTREGADAS desde el panel de administración.\n\n"
                       "Esto omite las validaciones de:\n• Foto de entrega obligatoria\n• Cobro de dinero al "
                       "cliente\n\n¿Estás seguro de que quieres continuar?"),
        m.dialogo));
    // Added first, so it sits to the left of the accepting button; the other confirmations keep
    // the same order.
    botonDialogo(m, QStringLiteral("Cancelar"), QDialog::Rejected, estiloBotonPlano());
    botonDialogo(m, QStringLiteral("Continuar"), QDialog::Accepted, estiloBotonDialogo(Palette::kNaranja));
    return m.dialogo;
}

// cantidad goes into the text unchecked, and the "orden(es)" wording serves for one or many. The
// caller keeps the list of orders, since the dialog knows only how many there are.
QDialog *confirmacionEliminarLote(int cantidad, QWidget *parent) {
    MarcoDialogo m =
        marcoDialogo(parent, QStringLiteral("delete"), Palette::kRojoError, QStringLiteral("Eliminar órdenes"));
    m.cuerpo->addWidget(
        parrafoDialogo(QStringLiteral("¿Seguro que deseas eliminar %1 orden(es)?").arg(cantidad), m.dialogo));
    m.cuerpo->addWidget(parrafoDialogo(QStringLiteral("Esta acción no se puede deshacer."), m.dialogo,
                                       QStringLiteral("color: #DC2626;")));
    botonDialogo(m, QStringLiteral("Cancelar"), QDialog::Rejected, estiloBotonPlano());
    botonDialogo(m, QStringLiteral("Eliminar"), QDialog::Accepted, estiloBotonDialogo(Palette::kRojoError));
    return m.dialogo;
}

// Copies the order's number, sender, recipient and state into labels while it is being built. It
// keeps no reference to orden, so the order may be reloaded or removed while the dialog is open.
QDialog *confirmacionEliminarOrden(const Orden &orden, QWidget *parent) {
    MarcoDialogo m =
        marcoDialogo(parent, QStringLiteral("delete"), Palette::kRojoError, QStringLiteral("Confirmar Eliminación"));
    m.cuerpo->addWidget(parrafoDialogo(QStringLiteral("¿Estás seguro de que deseas eliminar esta orden?"), m.dialogo));
    auto *caja = new QFrame(m.dialogo);
    caja->setObjectName(QStringLiteral("cajaOrden"));
    // The selector is tied to the object name set just above, so the grey box stays on this frame.
    // QLabel derives from QFrame, and a plain QFrame rule would style each line inside as well.
    caja->setStyleSheet(QStringLiteral("#cajaOrden { background: #F5F5F5; border-radius: 8px; }"));
    auto *cajaLayout = new QVBoxLayout(caja);
    cajaLayout->addWidget(
        parrafoDialogo(QStringLiteral("Orden #") + orden.numeroOrden, caja, QStringLiteral("font-weight: bold;")));
    cajaLayout->addWidget(parrafoDialogo(QStringLiteral("De: ") + orden.emisor, caja));
    cajaLayout->addWidget(parrafoDialogo(QStringLiteral("Para: ") + orden.receptor, caja));
    cajaLayout->addWidget(parrafoDialogo(QStringLiteral("Estado: ") + orden.estado, caja));
    m.cuerpo->addWidget(caja);
    m.cuerpo->addWidget(parrafoDialogo(QStringLiteral("Esta acción no se puede deshacer."), m.dialogo,
                                       QStringLiteral("color: #DC2626;")));
    botonDialogo(m, QStringLiteral("Cancelar"), QDialog::Rejected, estiloBotonPlano());
    botonDialogo(m, QStringLiteral("Eliminar"), QDialog::Accepted, estiloBotonDialogo(Palette::kRojoError));
    return m.dialogo;
}

// Describes the new order that would be made from this one but creates nothing; that is left to
// the caller after an Accepted result. It asks for 480 px instead of the usual 440 because its
// text has longer lines.
QDialog *confirmacionRecargar(const Orden &orden, QWidget *parent) {
    MarcoDialogo m =
        marcoDialogo(parent, QStringLiteral("replay"), Palette::kVerde, QStringLiteral("Recargar Orden"), 480);
    // The three values go in through a single arg() call, which replaces all markers in one pass.
    // With chained calls, a sender whose name contains "%3" would have that part replaced by the
    // recipient.
    m.cuerpo->addWidget(parrafoDialogo(
        QStringLiteral("¿Deseas crear una nueva orden basada en la orden #%1?\n\nLa nueva orden tendrá:\n"
                       "• Nuevo número de orden (generado automáticamente)\n• Estado: POR ENVIAR\n"
                       "• Mismo emisor: %2\n• Mismo destinatario: %3\n"
                       "• Todos los demás campos vacíos (sin remesas, firmas, items, etc.)\n\n"
                       "⚠️ Esta será una orden completamente nueva con un número diferente.\n"
                       "Esta nueva orden NO puede marcarse como \"Atrasada\" porque es nueva.")
            .arg(orden.numeroOrden, orden.emisor, orden.receptor),
        m.dialogo));
    botonDialogo(m, QStringLiteral("Cancelar"), QDialog::Rejected, estiloBotonPlano());
    botonDialogo(m, QStringLiteral("Crear Nueva Orden"), QDialog::Accepted, estiloBotonDialogo(Palette::kVerde));
    return m.dialogo;
}

} // namespace OrdenesTablaDialogos
