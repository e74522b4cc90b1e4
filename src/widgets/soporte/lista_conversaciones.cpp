/*
 * Shows the support conversations as rows of fixed height, each with an avatar, name, state tag,
 * email, message preview, time and an optional menu button. The model holds the entries and the
 * rule for which of them have a menu; the delegate paints a row and turns clicks into `abrir` or
 * `menu` signals. Painting favours speed: pieces that look the same in many rows are drawn once
 * and taken from a pixmap cache. Photos come from a store that starts a download when first asked,
 * and its change signal repaints the list.
 */
#include "widgets/soporte/lista_conversaciones.h"

#include "platform/clock.h"
#include "platform/ui/icons.h"
#include "platform/ui/network_image.h"
#include "services/chat_soporte_service.h"
#include "services/soporte/tiempos_soporte.h"
#include "widgets/soporte/estilo_soporte.h"
#include "widgets/soporte/imagenes_remotas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>

namespace {

// sizeHint, the avatar's position and the menu button all count on this height, so the row's
// contents have to fit in it whatever the text.
constexpr int kAltoConversacion = 92;
constexpr int kPad = 16;
constexpr int kAvatarConversacion = 48;
constexpr int kLargoVista = 60;

const QColor kRojoClaro(0xFF, 0xEB, 0xEE);
const QColor kRojoSuave(0xFF, 0xCD, 0xD2);
const QColor kDivisor(0xEE, 0xEE, 0xEE);

QFont fuenteConversacion(QFont f, qreal escala, bool negrita = false) {
    f.setPointSizeF(f.pointSizeF() * escala);
    f.setBold(negrita);
    // A burst of messages redraws every visible row at once, and shaping its texts was most of a row's cost. Latin
    // text then goes without kerning; scripts that need shaping still get it.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// One line of text whose box of the font's height starts at (x, y), drawn at its baseline: a text drawn into a
// rectangle is laid out by Qt first (line breaking and all), which a line already cut to its width does not need.
void linea(QPainter *p, const QFontMetrics &fm, int x, int y, const QString &t) {
    p->drawText(QPoint(x, y + fm.ascent()), t);
}

// A piece that many rows show alike (an initial on its circle, a count, a tag), drawn once into a picture of
// `area`'s size and kept under `clave`: a burst of messages redraws every visible row at once.
template <typename Dibujo> void dibujarGuardado(QPainter *p, const QRect &area, const QString &clave, Dibujo dibujo) {
    const qreal escala = p->device()->devicePixelRatioF();
    // The key has to name all that affects the pixels: size and pixel ratio are added here, while
    // text, colours and font must be in `clave`. Leaving one out would show another row's picture.
    // The prefix is there because QPixmapCache is shared by the whole application.
    const QString llave =
        QStringLiteral("conversacion:%1:%2x%3@%4").arg(clave).arg(area.width()).arg(area.height()).arg(escala);
    QPixmap pieza;
    // The cache may drop entries when it fills up, so a miss can happen at any time and simply
    // draws the piece again.
    if (!QPixmapCache::find(llave, &pieza)) {
        pieza = QPixmap(area.size() * escala);
        pieza.setDevicePixelRatio(escala);
        pieza.fill(Qt::transparent);
        QPainter q(&pieza);
        q.setRenderHint(QPainter::Antialiasing);
        // Drawn from (0, 0) and not at the row's position, so that one picture serves rows
        // anywhere in the list.
        dibujo(q, QRect(QPoint(0, 0), area.size()));
        // The painter has to let go of the pixmap before it is handed to the cache.
        q.end();
        QPixmapCache::insert(llave, pieza);
    }
    p->drawPixmap(area.topLeft(), pieza);
}

QString claveDeColor(const QColor &color) {
    // Includes the alpha, so two colours that differ only in transparency get different keys.
    return color.name(QColor::HexArgb);
}

// A rounded tag; answers its width.
int etiquetaConversacion(QPainter *p, int x, int y, const QString &t, const QColor &fondo, const QColor &color,
                         const QFont &f) {
    const QFontMetrics fm(f);
    // 6 at each side: a text 40 wide makes a tag of 52. The caller uses the answer to place what
    // follows.
    const int w = fm.horizontalAdvance(t) + 12;
    const int h = fm.height() + 2;
    const QString clave =
        QStringLiteral("etiqueta:%1:%2:%3:%4").arg(t, claveDeColor(fondo), claveDeColor(color), f.key());
    dibujarGuardado(p, QRect(x, y, w, h), clave, [&](QPainter &q, const QRect &r) {
        q.setPen(Qt::NoPen);
        q.setBrush(fondo);
        q.drawRoundedRect(QRectF(r), 4, 4);
        q.setFont(f);
        q.setPen(color);
        q.drawText(r, Qt::AlignCenter, t);
    });
    return w;
}

} // namespace

// ---- model ----

int ConversacionesModel::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_entradas.size());
}

QVariant ConversacionesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_entradas.size())
        return {};
    const ConversacionChat &c = m_entradas.at(index.row());
    if (role == Qt::DisplayRole)
        return nombre(c);
    if (role == Qt::UserRole)
        return c.id;
    return {};
}

void ConversacionesModel::setEntradas(QList<ConversacionChat> entradas) {
    beginResetModel();
    m_entradas = std::move(entradas);
    endResetModel();
}

void ConversacionesModel::setConMenu(std::function<bool(const ConversacionChat &)> conMenu) {
    // The rule is consulted on each paint and each click, not stored per row, so a repaint is
    // enough to show or hide the buttons.
    m_conMenu = std::move(conMenu);
    repintar();
}

void ConversacionesModel::repintar() {
    // An empty list has no first or last index to report, so nothing is sent.
    if (!m_entradas.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entradas.size()) - 1));
}

QString ConversacionesModel::nombre(const ConversacionChat &c) {
    // The generic word stands in when there is no courier or no name was given; a name that is
    // present but empty is kept as it is.
    if (c.repartidor && c.repartidor->nombre)
        return *c.repartidor->nombre;
    return QStringLiteral("Repartidor");
}

QString ConversacionesModel::vistaPrevia(const ConversacionChat &c) {
    // One line of the row: a message's line breaks show as spaces.
    QString t = c.ultimoMensaje.value_or(QStringLiteral("Sin mensajes"));
    // Characters are replaced one for one, so a carriage return followed by a line feed becomes
    // two spaces.
    for (QChar &ch : t)
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::LineSeparator ||
            ch == QChar::ParagraphSeparator)
            ch = QLatin1Char(' ');
    // A text of 60 characters stays whole, while one of 61 becomes its first 60 and three dots.
    // The painter may shorten it further to the pixels it has.
    return t.size() > kLargoVista ? t.left(kLargoVista) + QStringLiteral("...") : t;
}

QString ConversacionesModel::badge(int noLeidos) {
    // 9 shows as "9" and 10 as "9+", which keeps the text short enough for the small circle.
    return noLeidos > 9 ? QStringLiteral("9+") : QString::number(noLeidos);
}

// ---- delegate ----

ConversacionDelegate::ConversacionDelegate(ImagenesRemotas *imagenes, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_imagenes(imagenes) {}

QRect ConversacionDelegate::botonMenu(const QRect &rect) {
    // Painting and clicking both take the button from here, so the area that reacts is the one
    // drawn. For a row from 0 to 399 across with its top at 0, it is the 32 pixel square at (355,
    // 50).
    return QRect(rect.right() - kPad - 28, rect.top() + kAltoConversacion - 14 - 28, 32, 32);
}

QSize ConversacionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    // As wide as the list shows, its scroll bar aside: wider rows would put their menu under the bar.
    const auto *vista = qobject_cast<const QAbstractItemView *>(parent());
    return {vista ? vista->viewport()->width() : option.rect.width(), kAltoConversacion};
}

void ConversacionDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const ConversacionesModel *>(index.model());
    if (!model)
        return;
    const ConversacionChat &c = model->at(index.row());
    // The unread messages decide the whole look of the row: with one or more it turns red, gains
    // the count and the tag, and shows its preview in bold.
    const int n = int(c.noLeidos.size());
    const bool destacada = n > 0;
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    if (destacada) {
        p->setPen(QPen(EstiloSoporte::Rojo, 1.5));
        p->setBrush(kRojoClaro);
        // Inset by 2, so that the outline, 1.5 thick, stays inside the row.
        p->drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 8, 8);
    } else {
        p->fillRect(r, Qt::white);
        p->setPen(kDivisor);
        p->drawLine(r.left() + kPad, r.bottom(), r.right() - kPad, r.bottom());
    }

    // Avatar and badge.
    const QRect av(r.left() + kPad, r.top() + (kAltoConversacion - kAvatarConversacion) / 2, kAvatarConversacion,
                   kAvatarConversacion);
    const QString nombre = ConversacionesModel::nombre(c);
    const QString foto = c.repartidor ? c.repartidor->foto : QString();
    bool conFoto = false;
    if (!foto.isEmpty()) {
        // The first request starts the download. While it runs, or if it fails, the initial is
        // drawn instead, and the store's signal brings the row back here.
        const ImagenesRemotas::Imagen img = m_imagenes->pedir(foto);
        if (img.estado == ImagenesRemotas::Estado::Lista) {
            p->drawPixmap(av, circularCover(img.pixmap, kAvatarConversacion, p->device()->devicePixelRatioF()));
            conFoto = true;
        }
    }
    if (!conFoto) {
        const QColor fondo = destacada ? kRojoSuave : EstiloSoporte::Naranja;
        const QColor color = destacada ? EstiloSoporte::Rojo : QColor(Qt::white);
        const QFont fuente = fuenteConversacion(option.font, 1.4, true);
        const QString inicial = EstiloSoporte::inicial(nombre, QStringLiteral("R"));
        // The key lists the initial, both colours and the font, which is all that the drawing
        // below depends on, so couriers with the same initial share one picture.
        dibujarGuardado(
            p, av,
            QStringLiteral("inicial:%1:%2:%3:%4").arg(inicial, claveDeColor(fondo), claveDeColor(color), fuente.key()),
            [&](QPainter &q, const QRect &a) {
                q.setPen(Qt::NoPen);
                q.setBrush(fondo);
                q.drawEllipse(a);
                q.setFont(fuente);
                q.setPen(color);
                q.drawText(a, Qt::AlignCenter, inicial);
            });
    }
    if (destacada) {
        // The circle's white ring reaches a pixel past it on each side.
        const QRect b(av.right() - 14, av.top() - 4, 20, 20);
        const QFont fuente = fuenteConversacion(option.font, 0.75, true);
        const QString cuenta = ConversacionesModel::badge(n);
        // The area is 22 across to leave room for the ring, and the drawing shrinks it back to 20.
        // Only the count and the font are in the key because the colours are fixed.
        dibujarGuardado(p, b.adjusted(-1, -1, 1, 1), QStringLiteral("cuenta:%1:%2").arg(cuenta, fuente.key()),
                        [&](QPainter &q, const QRect &a) {
                            const QRect circulo = a.adjusted(1, 1, -1, -1);
                            q.setPen(QPen(Qt::white, 2));
                            q.setBrush(EstiloSoporte::Rojo);
                            q.drawEllipse(circulo);
                            q.setFont(fuente);
                            q.setPen(Qt::white);
                            q.drawText(circulo, Qt::AlignCenter, cuenta);
                        });
    }

    // Right column: time and actions button.
    const QFont chica = fuenteConversacion(option.font, 0.85);
    const QFontMetrics fmChica(chica);
    int derecha = r.right() - kPad;
    if (c.ultimoMensajeFecha) {
        // Worked out against the application's clock at each paint, so the label catches up
        // whenever the row is redrawn.
        const QString hora = TiemposSoporte::etiquetaLista(*c.ultimoMensajeFecha, appClock().now());
        p->setFont(chica);
        p->setPen(destacada ? EstiloSoporte::Rojo : EstiloSoporte::TextoSuave);
        // Its right end one pixel past the column's, as the text's exact width puts it.
        p->drawText(
            QPointF(derecha + 1 - QFontMetricsF(chica).horizontalAdvance(hora), r.top() + 14 + fmChica.ascent()), hora);
    }
    if (model->conMenu(c)) {
        const QRect m = botonMenu(r);
        // The icon is 24 in a square of 32, hence the 4 on each side.
        p->drawPixmap(m.x() + 4, m.y() + 4, Icons::pixmap(QStringLiteral("more_vert"), EstiloSoporte::TextoSuave, 24));
    }
    // The column's 70 pixels are set aside even when the row has no time or menu, so that the
    // texts of all rows end at the same place.
    derecha -= 70;

    // Text column.
    const int x = av.right() + 14;
    // In a row 400 wide the text starts at 77 and the right column at 313, leaving 236. The floor
    // of 40 keeps a width to work with in a very narrow list.
    const int ancho = std::max(40, derecha - x);
    const QFont fNombre = fuenteConversacion(option.font, 1.05, true);
    const QFontMetrics fmNombre(fNombre);
    int y = r.top() + 12;
    // The 90 held back are for the state tag, which follows the name on the same line.
    const QString nombreCorto = fmNombre.elidedText(nombre, Qt::ElideRight, ancho - 90);
    p->setFont(fNombre);
    p->setPen(destacada ? EstiloSoporte::Rojo : EstiloSoporte::Texto);
    linea(p, fmNombre, x, y, nombreCorto);
    const bool abierta = c.estado == ChatSoporte::kAbierta;
    etiquetaConversacion(
        p, x + fmNombre.horizontalAdvance(nombreCorto) + 8, y + (fmNombre.height() - fmChica.height() - 2) / 2,
        abierta ? QStringLiteral("ABIERTA") : QStringLiteral("CERRADA"),
        abierta ? QColor(0xE8, 0xF5, 0xE9) : QColor(0xEE, 0xEE, 0xEE),
        abierta ? QColor(0x2E, 0x7D, 0x32) : QColor(0x61, 0x61, 0x61), fuenteConversacion(option.font, 0.75, true));
    y += fmNombre.height() + 2;
    p->setFont(chica);
    p->setPen(EstiloSoporte::TextoSuave);
    const QString email = c.repartidor ? c.repartidor->email : QString();
    linea(p, fmChica, x, y, fmChica.elidedText(email, Qt::ElideRight, ancho));
    y += fmChica.height() + 4;
    // The preview starts after the tag when there is one. With a tag 45 wide it moves from 77 to
    // 128 and its width drops from 236 to 185, so its right end stays put.
    int xm = x;
    if (destacada)
        xm += etiquetaConversacion(p, x, y, QStringLiteral("NUEVO"), EstiloSoporte::Rojo, Qt::white,
                                   fuenteConversacion(option.font, 0.7, true)) +
              6;
    const QFont fMensaje = fuenteConversacion(option.font, 0.95, destacada);
    const QFontMetrics fmMensaje(fMensaje);
    p->setFont(fMensaje);
    p->setPen(destacada ? EstiloSoporte::Texto : EstiloSoporte::TextoSuave);
    linea(p, fmMensaje, xm, y,
          fmMensaje.elidedText(ConversacionesModel::vistaPrevia(c), Qt::ElideRight, x + ancho - xm));
    p->restore();
}

bool ConversacionDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) {
    // A click counts on release; other events go to the base class.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto *modelo = qobject_cast<const ConversacionesModel *>(model);
    // Where the rule gives no menu, the button's area belongs to the row, and a click there opens
    // the conversation.
    if (modelo && modelo->conMenu(modelo->at(index.row())) &&
        botonMenu(option.rect).contains(mouse->position().toPoint())) {
        // The row goes with the screen position, not the list's own, so that a popup can be placed
        // directly at the pointer.
        Q_EMIT menu(index.row(), mouse->globalPosition().toPoint());
        return true;
    }
    Q_EMIT abrir(index.row());
    return true;
}

// ---- view ----

ListaConversaciones::ListaConversaciones(QWidget *parent)
    : ListClearOfButton(parent)
    , m_modelo(new ConversacionesModel(this))
    , m_imagenes(new ImagenesRemotas(this)) {
    setObjectName(QStringLiteral("conversaciones"));
    setModel(m_modelo);
    m_delegado = new ConversacionDelegate(m_imagenes, this);
    setItemDelegate(m_delegado);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are asked their width again when the list's changes (a cached size would keep the old one).
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::NoFrame);
    // The address is dropped and the whole list repainted: painting costs little thanks to the
    // cached pieces, and the model need not search for the rows concerned. With the model as
    // context, the connection ends when it is destroyed.
    connect(m_imagenes, &ImagenesRemotas::cambio, m_modelo, [this] { m_modelo->repintar(); });
}
