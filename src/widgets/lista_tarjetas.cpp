/*
 * Draws long lists of cards from plain descriptions and shows them in a box that switches between
 * loading, notice and cards. ModeloTarjetas holds only a count and a function; each time a view
 * measures, paints or hit-tests a row, the card is described afresh. DelegadoTarjeta and
 * VistaTarjetas both get the geometry from `disponer`, so what is painted and what answers the
 * pointer agree as long as they pass the same rectangle and font. A button press travels from the
 * delegate's `editorEvent` through the view's own signal. ListaTarjetas puts this view, or a
 * column of real widgets, on the pages of one stack.
 */
#include "widgets/lista_tarjetas.h"

#include "platform/ui/icons.h"
#include "platform/ui/network_image.h"
#include "platform/ui/spinner.h"
#include "widgets/profile_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMargenTarjeta = 14;      // inside the card
constexpr int kEspacioLineas = 4;       // between lines
constexpr int kSeparacionTarjetas = 10; // between cards
constexpr int kIcono = 16;
constexpr int kEspacioAvatarTarjeta = 12; // between the avatar and the lines
constexpr int kEspacioBotones = 10;       // above the buttons' row
constexpr int kAltoBoton = 34;
constexpr int kIconoBoton = 18;

// Scale 1.0 leaves the size untouched, which also keeps a font sized in pixels, whose point size
// reads as -1, as it was.
QFont fuenteDe(const QFont &base, qreal escala, bool negrita, bool cursiva) {
    QFont f = base;
    if (escala != 1.0)
        f.setPointSizeF(f.pointSizeF() * escala);
    f.setBold(negrita);
    f.setItalic(cursiva);
    return f;
}

QFont fuenteIzquierda(const QFont &base, const LineaTarjeta &l) {
    return fuenteDe(base, l.escala, l.negrita, l.cursiva);
}

// Each attribute falls back on its own: a line of scale 1.2 with only `negritaDerecha` set to true
// gets a right text at 1.2, bold, and as slanted as the left one.
QFont fuenteDerecha(const QFont &base, const LineaTarjeta &l) {
    return fuenteDe(base, l.escalaDerecha.value_or(l.escala), l.negritaDerecha.value_or(l.negrita),
                    l.cursivaDerecha.value_or(l.cursiva));
}

bool derechaPropia(const LineaTarjeta &l) {
    return l.escalaDerecha || l.negritaDerecha || l.cursivaDerecha;
}

// The one source of a line's height: `disponer` adds these up and `paint` steps down by them. A
// height worked out elsewhere would make the drawn lines drift from the room the row was given.
int altoDe(const QFont &base, const LineaTarjeta &l) {
    if (l.regla)
        return 9;
    int texto = QFontMetrics(fuenteIzquierda(base, l)).height();
    // A right text of its own size sets the line's height even while it is empty, so cards of one kind stay alike.
    if (derechaPropia(l))
        texto = std::max(texto, QFontMetrics(fuenteDerecha(base, l)).height());
    // A badge needs 3 pixels above and below its text, and a symbol sets a floor of 16. A text 17
    // high gives 17 with a symbol and 23 with a badge.
    return std::max(texto + (l.insignia ? 6 : 0), l.icono.isEmpty() && l.iconoDerecha.isEmpty() ? 0 : kIcono);
}

// Used both to measure and to draw: bold text is wider, so measuring with the plain font would
// make the button too narrow.
QFont fuenteBoton(const QFont &base, const BotonTarjeta &b) {
    QFont f = base;
    f.setBold(b.lleno);
    return f;
}

// Where the parts of a card drawn in `rect` go.
struct DisposicionTarjeta {
    // The card's outline, a pixel inside the row so that its border is not cut, and without the
    // gap below.
    QRectF marco;
    QRect avatar;
    int izquierda = 0; // of the lines
    int derecha = 0;
    // Top of the first line; lower than the card's inner top when the avatar is taller than the
    // lines.
    int yLineas = 0;
    QList<QRect> botones; // in the order of Tarjeta::botones
    int alto = 0;         // the row's, gap under the card included
};

// Places everything from the card, the rectangle and the font alone. `alto` does not depend on the
// rectangle's height, which is why `sizeHint` may pass a height of 0, nor on its width, because
// lines are cut short and never wrapped. Anything that changes a card's size has to be counted
// here.
DisposicionTarjeta disponer(const Tarjeta &t, const QRect &rect, const QFont &font) {
    DisposicionTarjeta d;
    // In a row of 300 by 100 at the origin the outline runs from 1 to 299 across and from 1 to 89
    // down, so the contents go from x 15 to x 285.
    d.marco = QRectF(rect).adjusted(1, 1, -1, -1 - kSeparacionTarjetas);
    const int top = rect.top() + 1 + kMargenTarjeta;
    d.izquierda = rect.left() + 1 + kMargenTarjeta;
    d.derecha = int(d.marco.right()) - kMargenTarjeta;
    int altoLineas = 0;
    for (int i = 0; i < t.lineas.size(); ++i)
        altoLineas += altoDe(font, t.lineas.at(i)) + (i > 0 ? kEspacioLineas : 0);
    int altoCuerpo = altoLineas;
    d.yLineas = top;
    if (t.avatar.tamano > 0) {
        const int lado = t.avatar.tamano;
        // The shorter of avatar and lines is centred beside the taller: lines of 40 next to an
        // avatar of 48 start 4 pixels lower, and the left edge moves past the avatar and its gap.
        altoCuerpo = std::max(altoLineas, lado);
        d.avatar = QRect(d.izquierda, top + (altoCuerpo - lado) / 2, lado, lado);
        d.yLineas = top + (altoCuerpo - altoLineas) / 2;
        d.izquierda += lado + kEspacioAvatarTarjeta;
    }
    int y = top + altoCuerpo;
    // The row is filled from the right, last button first. Starting one past `derecha` makes the
    // last button end exactly on it, since QRect's right() is inclusive: a width of 100 from 286
    // covers 186 to 285. Prepending restores the order of `Tarjeta::botones`, which callers rely
    // on to use one index for both lists.
    if (!t.botones.isEmpty()) {
        y += kEspacioBotones;
        int x = d.derecha + 1;
        for (qsizetype i = t.botones.size() - 1; i >= 0; --i) {
            const BotonTarjeta &b = t.botones.at(i);
            // The 32 is the 16 pixels of padding at each side that `pintarBoton` also assumes. A
            // text 50 wide needs 82, or 106 with a symbol.
            const int ancho = QFontMetrics(fuenteBoton(font, b)).horizontalAdvance(b.texto) + 32 +
                              (b.icono.isEmpty() ? 0 : kIconoBoton + 6);
            x -= ancho;
            d.botones.prepend(QRect(x, y, ancho, kAltoBoton));
            x -= 8;
        }
        y += kAltoBoton;
    }
    // Lines of 40 over a row of buttons give 40 + 10 + 34 = 84, and the row becomes 84 + 28 + 10 =
    // 122 high.
    d.alto = y - top + 2 * kMargenTarjeta + kSeparacionTarjetas;
    return d;
}

// The half pixel inset centres the one pixel outline on whole pixels, so it is drawn sharp instead
// of smeared over two.
void pintarBoton(QPainter *painter, const BotonTarjeta &b, const QRect &r, const QFont &font, qreal dpr) {
    QPainterPath forma;
    forma.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (b.lleno) {
        painter->fillPath(forma, b.color);
    } else {
        painter->fillPath(forma, Qt::white);
        painter->setPen(QPen(b.color, 1));
        painter->drawPath(forma);
    }
    const QColor tinta = b.lleno ? QColor(Qt::white) : b.color;
    const QFont f = fuenteBoton(font, b);
    const int anchoTexto = QFontMetrics(f).horizontalAdvance(b.texto);
    int x = r.left() + 16;
    if (!b.icono.isEmpty()) {
        painter->drawPixmap(x, r.top() + (r.height() - kIconoBoton) / 2,
                            Icons::crisp(b.icono, tinta, kIconoBoton, dpr));
        x += kIconoBoton + 6;
    }
    painter->setFont(f);
    painter->setPen(tinta);
    // No ellipsis is needed, as `disponer` sized the button from this same text and font.
    painter->drawText(QRect(x, r.top(), anchoTexto + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, b.texto);
}

} // namespace

// Trimming removes the joining space when one side is empty, so "Total" with nothing on the right
// stays "Total". Rules and lines without text leave no blank line behind.
QString Tarjeta::texto() const {
    QStringList out;
    for (const LineaTarjeta &l : lineas) {
        if (l.regla)
            continue;
        const QString linea = (l.izquierda + QLatin1Char(' ') + l.derecha).trimmed();
        if (!linea.isEmpty())
            out << linea;
    }
    QStringList textosBotones;
    for (const BotonTarjeta &b : botones)
        textosBotones << b.texto;
    if (!textosBotones.isEmpty())
        out << textosBotones.join(QLatin1Char(' '));
    return out.join(QLatin1Char('\n'));
}

// The initial source returns an empty card, so that `tarjeta` never calls an empty std::function,
// which would throw, before the first `mostrar`.
ModeloTarjetas::ModeloTarjetas(QObject *parent)
    : QAbstractListModel(parent)
    , m_fuente([](int) { return Tarjeta(); }) {}

// Count and source change inside one reset, so a view cannot ask the new source for a row of the
// old list. The source is kept and called later, again and again: whatever it captures must stay
// alive until it is replaced or the model goes.
void ModeloTarjetas::mostrar(int cantidad, Fuente fuente) {
    beginResetModel();
    m_cantidad = cantidad;
    m_fuente = std::move(fuente);
    endResetModel();
}

// A flat list: rows have no children.
int ModeloTarjetas::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_cantidad;
}

// With no cards there is no last index to name, hence the check. No roles are given, which tells
// the views that all of a card may have changed.
void ModeloTarjetas::repintar() {
    if (m_cantidad > 0)
        Q_EMIT dataChanged(index(0), index(m_cantidad - 1));
}

// Nothing is cached: every request runs the source again, and painting a row asks at least once.
// The source should therefore be cheap and free of side effects.
QVariant ModeloTarjetas::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_cantidad)
        return {};
    if (role == Qt::DisplayRole)
        return m_fuente(index.row()).texto();
    if (role == TarjetaRole)
        return QVariant::fromValue(m_fuente(index.row()));
    return {};
}

// The width has a floor of 200, for a view that has not yet been given its real size.
QSize DelegadoTarjeta::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const Tarjeta t = index.data(ModeloTarjetas::TarjetaRole).value<Tarjeta>();
    const QRect ancho(0, 0, std::max(200, option.rect.width()), 0);
    return {ancho.width(), disponer(t, ancho, option.font).alto};
}

// When two buttons share an action the first one is returned. The result is right only for the
// rectangle and font the card was painted with.
QRect DelegadoTarjeta::rectBoton(const Tarjeta &tarjeta, const QRect &rect, const QFont &font, const QString &accion) {
    const DisposicionTarjeta d = disponer(tarjeta, rect, font);
    for (qsizetype i = 0; i < tarjeta.botones.size(); ++i) {
        if (tarjeta.botones.at(i).accion == accion)
            return d.botones.at(i);
    }
    return {};
}

// A button fires when the left mouse button is released over it. Returning true marks the event as
// handled; other event types keep the base class's behaviour.
bool DelegadoTarjeta::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const Tarjeta t = index.data(ModeloTarjetas::TarjetaRole).value<Tarjeta>();
    if (t.botones.isEmpty())
        return false;
    const DisposicionTarjeta d = disponer(t, option.rect, option.font);
    for (qsizetype i = 0; i < t.botones.size(); ++i) {
        // Both the pointer and `option.rect` are in the viewport's coordinates, so they compare
        // directly even when the list is scrolled.
        if (d.botones.at(i).contains(mouse->position().toPoint())) {
            Q_EMIT botonPulsado(index.row(), t.botones.at(i).accion);
            return true;
        }
    }
    return false;
}

// Paints from back to front: background, border, avatar, lines, buttons. The painter is shared
// with the other rows, so its state is saved and restored around the card.
void DelegadoTarjeta::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const Tarjeta t = index.data(ModeloTarjetas::TarjetaRole).value<Tarjeta>();
    const DisposicionTarjeta d = disponer(t, option.rect, option.font);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF marco = d.marco;
    QPainterPath forma;
    forma.addRoundedRect(marco, 12, 12);
    painter->fillPath(forma, t.fondo);
    // An invalid border colour, the default, means no border.
    if (t.borde.isValid()) {
        painter->setPen(QPen(t.borde, t.grosorBorde));
        painter->drawPath(forma);
    }
    const QColor tinta = option.palette.color(QPalette::Text);
    // Symbols and photos are made for the pixel density of the device painted on, or they would
    // look blurred on a scaled screen.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (t.avatar.tamano > 0) {
        if (!t.avatar.foto.isNull())
            painter->drawPixmap(d.avatar, circularCover(t.avatar.foto, t.avatar.tamano, dpr));
        else
            ProfileAvatar::pintarInicial(*painter, d.avatar, t.avatar.fondo, t.avatar.letra, Qt::white,
                                         t.avatar.tamano * 0.4);
    }
    const int izquierda = d.izquierda;
    const int derecha = d.derecha;
    // From here `y` must advance by the same heights and gaps that `disponer` added up.
    int y = d.yLineas;
    for (int i = 0; i < t.lineas.size(); ++i) {
        const LineaTarjeta &l = t.lineas.at(i);
        if (i > 0)
            y += kEspacioLineas;
        const int alto = altoDe(option.font, l);
        if (l.caja) {
            // One grey box behind a run of box lines.
            const bool primera = i == 0 || !t.lineas.at(i - 1).caja;
            const bool ultima = i + 1 == t.lineas.size() || !t.lineas.at(i + 1).caja;
            QRectF caja(izquierda - 6, y - (primera ? 6 : kEspacioLineas), derecha - izquierda + 12,
                        alto + (primera ? 6 : kEspacioLineas) + (ultima ? 6 : 0));
            painter->fillRect(caja, QColor(0xF5, 0xF5, 0xF5));
        }
        // Comes after the box so that a rule inside one lies on the grey. `y` has to advance
        // before `continue`, or the next line would be drawn over the rule.
        if (l.regla) {
            painter->setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
            painter->drawLine(izquierda, y + 4, derecha, y + 4);
            y += alto;
            continue;
        }
        // The right text takes its own colour, else the line's, else the palette's.
        const QColor color = l.color.isValid() ? l.color : tinta;
        const QColor colorDerecha = l.colorDerecha.isValid() ? l.colorDerecha : color;
        const QRect fila(izquierda, y, derecha - izquierda, alto);
        int x = izquierda;
        if (!l.icono.isEmpty()) {
            painter->drawPixmap(x, y + (alto - kIcono) / 2, Icons::crisp(l.icono, color, kIcono, dpr));
            x += kIcono + 6;
        }
        // The right text keeps its place; the left one is cut short with an ellipsis before it, down to its first
        // letters: a right text that would leave it less (or run past the card's left edge) is cut with "…" too.
        int finIzquierda = derecha;
        if (!l.derecha.isEmpty()) {
            const QFontMetrics fmIzquierda(fuenteIzquierda(option.font, l));
            // The left text is promised its whole width or that of "Mm…", whichever is less, plus
            // a gap of 12. With "Mm…" 28 wide, a left text of 200 reserves 40 and one of 10
            // reserves 22.
            const int minimoIzquierda = l.izquierda.isEmpty()
                                            ? 0
                                            : std::min(fmIzquierda.horizontalAdvance(l.izquierda),
                                                       fmIzquierda.horizontalAdvance(QStringLiteral("Mm…"))) +
                                                  12;
            // For a line from 15 to 284 with 40 reserved and a badge, the right text gets 284 - 15
            // - 40 - 16 = 213 pixels. It stops at 0 on a card too narrow for both.
            const int cabe = std::max(0, fila.right() - x - minimoIzquierda - (l.insignia ? 16 : 0) -
                                             (l.iconoDerecha.isEmpty() ? 0 : kIcono + 6));
            painter->setFont(fuenteDerecha(option.font, l));
            const QString textoDerecha = QFontMetrics(painter->font()).elidedText(l.derecha, Qt::ElideRight, cabe);
            const int ancho = QFontMetrics(painter->font()).horizontalAdvance(textoDerecha);
            QRect texto(fila.right() - ancho, y, ancho, alto);
            // The text moves 8 pixels left so that the badge's padding, not the text, ends at the
            // line's right edge. The fill is the text's colour at a tenth of its opacity.
            if (l.insignia) {
                texto.translate(-8, 0);
                const QRectF insignia = QRectF(texto).adjusted(-8, 1, 8, -1);
                QColor fondo = colorDerecha;
                fondo.setAlphaF(0.1);
                QPainterPath p;
                p.addRoundedRect(insignia, 10, 10);
                painter->fillPath(p, fondo);
                painter->setPen(QPen(colorDerecha, 1));
                painter->drawPath(p);
            }
            painter->setPen(colorDerecha);
            painter->drawText(texto, Qt::AlignRight | Qt::AlignVCenter, textoDerecha);
            // The left text stops 12 pixels before whatever stands leftmost on the right: the
            // text, its badge or, further down, its symbol.
            finIzquierda = texto.left() - (l.insignia ? 8 : 0) - 12;
            if (!l.iconoDerecha.isEmpty()) {
                painter->drawPixmap(texto.left() - kIcono - 6, y + (alto - kIcono) / 2,
                                    Icons::crisp(l.iconoDerecha, colorDerecha, kIcono, dpr));
                finIzquierda -= kIcono + 6;
            }
        }
        // The font is set again because the right text may have left its own on the painter.
        painter->setFont(fuenteIzquierda(option.font, l));
        const QFontMetrics fm(painter->font());
        painter->setPen(color);
        painter->drawText(QRect(x, y, std::max(0, finIzquierda - x), alto), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(l.izquierda, Qt::ElideRight, std::max(0, finIzquierda - x)));
        y += alto;
    }
    for (qsizetype i = 0; i < t.botones.size(); ++i)
        pintarBoton(painter, t.botones.at(i), d.botones.at(i), option.font, dpr);
    painter->restore();
}

VistaTarjetas::VistaTarjetas(ModeloTarjetas *modelo, QWidget *parent)
    : QListView(parent)
    , m_modelo(modelo) {
    setModel(modelo);
    // The view does not own a delegate it is given; having the view as parent is what deletes it.
    auto *delegado = new DelegadoTarjeta(this);
    setItemDelegate(delegado);
    connect(delegado, &DelegadoTarjeta::botonPulsado, this, &VistaTarjetas::botonPulsado);
    // Rows are laid out 100 at a time between events, so the total height grows while a long list
    // is still being laid out.
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // The pointer turns into a hand over a card's button.
    viewport()->setMouseTracking(true);
    setResizeMode(QListView::Adjust);
    // Cards are as wide as the list: never scrolled sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
}

// Without its own scroll bar the view depends on its height following the cards, so the geometry
// is updated at once instead of at the next layout.
void VistaTarjetas::setAltoSegunTarjetas(bool segun) {
    m_altoSegunTarjetas = segun;
    setVerticalScrollBarPolicy(segun ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateGeometries();
}

void VistaTarjetas::updateGeometries() {
    QListView::updateGeometries();
    if (m_altoSegunTarjetas) {
        // The gap under the last card is the page's to give.
        const int alto = std::max(0, contentsSize().height() - kSeparacionTarjetas) + 2 * frameWidth();
        // Fixing the height resizes the view, which leads back here; the comparison ends that loop
        // once the height fits.
        if (alto != height())
            setFixedHeight(alto);
    }
}

// The index is checked before the card is asked for, because `tarjeta` passes any row on to the
// source. A card scrolled out of sight gives a rectangle outside the viewport.
QRect VistaTarjetas::rectBoton(int fila, const QString &accion) const {
    const QModelIndex index = m_modelo->index(fila);
    if (!index.isValid())
        return {};
    return DelegadoTarjeta::rectBoton(m_modelo->tarjeta(fila), visualRect(index), font(), accion);
}

bool VistaTarjetas::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::MouseMove) {
        const QPoint punto = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = indexAt(punto);
        bool sobreBoton = false;
        if (index.isValid()) {
            // The card is described and laid out for each move of the pointer, another reason to
            // keep the source cheap.
            const Tarjeta t = m_modelo->tarjeta(index.row());
            const DisposicionTarjeta d = disponer(t, visualRect(index), font());
            sobreBoton =
                std::any_of(d.botones.cbegin(), d.botones.cend(), [&](const QRect &r) { return r.contains(punto); });
        }
        if (sobreBoton)
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
    }
    // The list's own size stays when its scroll bar comes or goes, the cards' room does not: lay them out again
    // at the new width, or they keep the old one and their right edge is cut.
    if (event->type() == QEvent::Resize && viewport()->width() != m_anchoVista) {
        // Starts at -1, so the first resize always counts; changes of height alone cause no new
        // layout. It is scheduled rather than run here, in the middle of the resize.
        m_anchoVista = viewport()->width();
        scheduleDelayedItemsLayout();
    }
    return QListView::viewportEvent(event);
}

// The pages are known by their position: 0 waiting, 1 notice, 2 drawn cards, 3 widgets. The
// `mostrar` methods use these numbers, so the order of the `addWidget` calls below must not
// change.
ListaTarjetas::ListaTarjetas(const Aviso &aviso, QWidget *parent)
    : QWidget(parent) {
    // A row of one: a narrower column stays centred.
    auto *fuera = new QHBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    m_pila = new QStackedWidget(this);
    fuera->addWidget(m_pila);

    auto *espera = new QWidget(m_pila);
    (new QVBoxLayout(espera))->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    m_pila->addWidget(espera);

    auto *vacio = new QWidget(m_pila);
    auto *v = new QVBoxLayout(vacio);
    v->addStretch();
    if (!aviso.icono.isEmpty()) {
        auto *simbolo = new QLabel(vacio);
        simbolo->setPixmap(Icons::crisp(aviso.icono, QColor(0xBD, 0xBD, 0xBD), aviso.tamanoIcono, devicePixelRatioF()));
        v->addWidget(simbolo, 0, Qt::AlignHCenter);
    }
    auto *texto = new QLabel(aviso.texto, vacio);
    texto->setObjectName(aviso.nombre);
    texto->setAlignment(Qt::AlignCenter);
    texto->setWordWrap(true);
    texto->setStyleSheet(QStringLiteral("color: #757575;"));
    v->addWidget(texto);
    v->addStretch();
    m_pila->addWidget(vacio);

    m_modelo = new ModeloTarjetas(this);
    m_vista = new VistaTarjetas(m_modelo, m_pila);
    m_pila->addWidget(m_vista);

    // The page for cards built as widgets; the column inside follows the scroll area's width and
    // grows downwards.
    auto *scroll = new QScrollArea(m_pila);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    m_tarjetas = new QWidget(scroll);
    m_columna = new QVBoxLayout(m_tarjetas);
    m_columna->setContentsMargins(4, 4, 4, 4);
    m_columna->setSpacing(8);
    scroll->setWidget(m_tarjetas);
    m_pila->addWidget(scroll);
    // The notice shows until the first call to one of the `mostrar` methods.
    m_pila->setCurrentIndex(1);
}

// The limit is set on the stack, not on this widget, which can still fill its place on the page.
void ListaTarjetas::setAnchoMaximo(int ancho) {
    m_pila->setMaximumWidth(ancho);
}

// Only the page changes; the model keeps its earlier cards meanwhile.
void ListaTarjetas::mostrarCargando() {
    m_pila->setCurrentIndex(0);
}

// The model is filled before the page is turned, so the old cards are not shown again in between.
void ListaTarjetas::mostrar(int cantidad, ModeloTarjetas::Fuente fuente) {
    m_modelo->mostrar(cantidad, std::move(fuente));
    m_pila->setCurrentIndex(cantidad == 0 ? 1 : 2);
}

// A taken item belongs to the caller and is deleted here, while its widget goes through
// deleteLater: the call may come from a button of one of those very cards, which must survive
// until its handler returns. The closing stretch is an item without a widget.
void ListaTarjetas::mostrarWidgets(int cuantas, const std::function<QWidget *(QWidget *, int)> &crear) {
    while (QLayoutItem *item = m_columna->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (int i = 0; i < cuantas; ++i)
        m_columna->addWidget(crear(m_tarjetas, i));
    // The stretch keeps a few cards at the top instead of spread over the height; the loop above
    // removes it next time.
    m_columna->addStretch();
    m_pila->setCurrentIndex(cuantas == 0 ? 1 : 3);
}
