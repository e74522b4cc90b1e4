/*
 * Draws a conversation as a scrolling list of speech bubbles. The model holds the messages, the
 * delegate measures and paints each one through a single routine, and the view ties them to a
 * shared store of remote pictures. Painting asks that store for a picture, which may start its
 * download; when the store reports a change, the model marks the rows that show the address and
 * they are painted again. Row heights depend on the list's width, so a resize schedules a new
 * layout.
 */
#include "widgets/soporte/lista_burbujas.h"

#include "platform/ui/icons.h"
#include "platform/ui/network_image.h"
#include "widgets/soporte/imagenes_remotas.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextLayout>

namespace {

constexpr int kMargenX = 12;
constexpr int kMargenY = 5;
constexpr int kAvatarBurbuja = 32;
constexpr int kEspacioAvatar = 8;
constexpr int kPadX = 12;
constexpr int kPadY = 9;
constexpr int kFoto = 200;
constexpr int kRadioBurbuja = 16;
constexpr int kRadioPico = 4;

QFont escalada(QFont f, qreal escala, bool negrita = false) {
    f.setPointSizeF(f.pointSizeF() * escala);
    f.setBold(negrita);
    return f;
}

// The widest text a bubble holds in a row of `width`.
int anchoTextoBurbuja(int width) {
    // In a row of 400: 400 - 24 - 32 - 8 = 336, of which 78% is 262, leaving 238 for text once the
    // padding is off. From a row of 654 on, the cap of 460 holds and the text gets 436.
    const int maxBurbuja = std::min(460, (width - 2 * kMargenX - kAvatarBurbuja - kEspacioAvatar) * 78 / 100);
    return maxBurbuja - 2 * kPadX;
}

// Wraps `text` within `width` (at word boundaries, or anywhere for a word longer than the line); answers the
// height and, with a painter, draws it at `origin`.
int parrafoBurbuja(QPainter *p, const QString &text, const QFont &font, int width, QPoint origin, const QColor &color,
                   int *usado = nullptr, QStringList *lineas = nullptr) {
    // Measuring and drawing go through this same layout, so a height measured without a painter
    // matches what is drawn later with the same font and width.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    qreal ancho = 0;
    while (true) {
        QTextLine line = layout.createLine();
        // An invalid line means the text is used up.
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line; its height, natural width and text range can
        // be read only afterwards.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The widest line's natural width lets a short message have a narrow bubble instead of one
        // as wide as the limit.
        ancho = std::max(ancho, line.naturalTextWidth());
        if (lineas)
            *lineas << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (usado)
        *usado = int(std::ceil(ancho));
    if (p) {
        p->save();
        p->setPen(color);
        layout.draw(p, origin);
        p->restore();
    }
    return int(std::ceil(y));
}

QPainterPath forma(const QRectF &r, bool propio) {
    // Rounded everywhere but the lower corner on the speaker's side.
    const qreal bl = propio ? kRadioBurbuja : kRadioPico;
    // An own bubble gets 16 at the lower left and 4 at the lower right, where its avatar stands;
    // the other side's is the mirror image.
    const qreal br = propio ? kRadioPico : kRadioBurbuja;
    QPainterPath path;
    // Runs clockwise from the top left; each corner is a curve whose control point is the
    // rectangle's own corner.
    path.moveTo(r.left() + kRadioBurbuja, r.top());
    path.lineTo(r.right() - kRadioBurbuja, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + kRadioBurbuja));
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.bottomRight(), QPointF(r.right() - br, r.bottom()));
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - bl));
    path.lineTo(r.left(), r.top() + kRadioBurbuja);
    path.quadTo(r.topLeft(), QPointF(r.left() + kRadioBurbuja, r.top()));
    path.closeSubpath();
    return path;
}

void avatarBurbuja(QPainter *p, ImagenesRemotas *imagenes, const AvatarBurbuja &a, const QRect &r) {
    if (!a.foto.isEmpty()) {
        // Asking starts the download the first time. Until the photo is ready, or if it fails, the
        // code below draws the icon or letter in its place.
        const ImagenesRemotas::Imagen img = imagenes->pedir(a.foto);
        if (img.estado == ImagenesRemotas::Estado::Lista) {
            p->drawPixmap(r, circularCover(img.pixmap, r.width(), p->device()->devicePixelRatioF()));
            return;
        }
    }
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(a.fondo);
    p->drawEllipse(r);
    if (!a.icono.isEmpty()) {
        // For the 32 pixel avatar this gives an 18 pixel icon, inset by 7.
        const int s = r.width() * 9 / 16;
        p->drawPixmap(r.x() + (r.width() - s) / 2, r.y() + (r.height() - s) / 2, Icons::pixmap(a.icono, Qt::white, s));
    } else {
        QFont f = p->font();
        f.setBold(true);
        // Sized in pixels from the circle, so the letter does not grow with the list's font.
        f.setPixelSize(r.height() / 2);
        p->setFont(f);
        p->setPen(Qt::white);
        p->drawText(r, Qt::AlignCenter, a.letra);
    }
    p->restore();
}

void foto(QPainter *p, ImagenesRemotas *imagenes, const Burbuja &b, const QRect &r) {
    const ImagenesRemotas::Imagen img = imagenes->pedir(b.fotoUrl);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(r, 10, 10);
    if (img.estado == ImagenesRemotas::Estado::Lista) {
        // The picture is scaled to cover the square, so its longer side sticks out; the clip cuts
        // that off and rounds the corners. A 400 × 200 picture keeps that size in a square of 200
        // and starts 100 to the left of it.
        p->setClipPath(clip);
        const QSize scaled = img.pixmap.size().scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawPixmap(QRect(r.x() + (r.width() - scaled.width()) / 2, r.y() + (r.height() - scaled.height()) / 2,
                            scaled.width(), scaled.height()),
                      img.pixmap);
        p->restore();
        return;
    }
    // The grey square stands in while the picture loads and stays behind the sign when it fails,
    // so the row keeps its height in all three states.
    p->fillPath(clip, QColor(0xE0, 0xE0, 0xE0));
    if (img.estado == ImagenesRemotas::Estado::Fallida) {
        const QColor color = b.colorFotoFallida.isValid() ? b.colorFotoFallida : QColor(0x9E, 0x9E, 0x9E);
        p->drawPixmap(r.center().x() - 24, r.center().y() - 24, Icons::pixmap(QStringLiteral("error"), color, 48));
    } else {
        // The loaded fraction when the size is known, a quarter arc otherwise.
        const QRect ring(r.center().x() - 18, r.center().y() - 18, 36, 36);
        p->setPen(QPen(QColor(0x19, 0x76, 0xD2), 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree. Half the bytes give 2880, or 180 degrees.
        // Testing for a total above zero covers the unknown size of -1 and also avoids dividing by
        // zero.
        const int span = img.total > 0 ? int(360 * 16 * double(img.recibido) / double(img.total)) : 90 * 16;
        // Starts at twelve o'clock and runs clockwise, as the negative span asks; at least one
        // degree is drawn, so a download at zero bytes still shows a dot.
        p->drawArc(ring, 90 * 16, -std::max(span, 16));
    }
    p->restore();
}

} // namespace

// ---- model ----

int BurbujasModel::rowCount(const QModelIndex &parent) const {
    // A flat list: rows have no children, so a valid parent answers 0.
    return parent.isValid() ? 0 : int(m_burbujas.size());
}

QVariant BurbujasModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_burbujas.size())
        return {};
    const Burbuja &b = m_burbujas.at(index.row());
    if (role == Qt::DisplayRole)
        return b.texto;
    if (role == Qt::UserRole)
        return b.id;
    return {};
}

void BurbujasModel::setBurbujas(QList<Burbuja> burbujas) {
    // The list is replaced as given, between the two reset calls that tell the view to forget its
    // old rows. The check for a repeated id belongs to agregar.
    beginResetModel();
    m_burbujas = std::move(burbujas);
    endResetModel();
}

bool BurbujasModel::contiene(const QString &id) const {
    return std::any_of(m_burbujas.cbegin(), m_burbujas.cend(), [&](const Burbuja &b) { return b.id == id; });
}

bool BurbujasModel::agregar(const Burbuja &burbuja) {
    // A message without an id is not compared with the others, so several of them can stand in the
    // list together.
    if (!burbuja.id.isEmpty() && contiene(burbuja.id))
        return false;
    // The view must be told before the list grows. First and last are the same row: with three
    // messages shown, the new one is row 3.
    beginInsertRows({}, int(m_burbujas.size()), int(m_burbujas.size()));
    m_burbujas << burbuja;
    endInsertRows();
    return true;
}

bool BurbujasModel::reemplazar(const Burbuja &burbuja) {
    for (int i = 0; i < m_burbujas.size(); ++i) {
        if (m_burbujas[i].id != burbuja.id)
            continue;
        // The message keeps its place in the order, and the search stops at the first match.
        m_burbujas[i] = burbuja;
        Q_EMIT dataChanged(index(i), index(i));
        return true;
    }
    return false;
}

void BurbujasModel::repintar(const QString &url) {
    // Goes through the whole list, since several messages can share an avatar's address. It runs
    // for download progress as well as for the final result, which is what moves the ring in foto.
    for (int i = 0; i < m_burbujas.size(); ++i)
        if (m_burbujas[i].fotoUrl == url || m_burbujas[i].avatar.foto == url)
            Q_EMIT dataChanged(index(i), index(i));
}

// ---- delegate ----

BurbujaDelegate::BurbujaDelegate(ImagenesRemotas *imagenes, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_imagenes(imagenes) {}

QStringList BurbujaDelegate::lineasTexto(const Burbuja &b, int width, const QFont &font) const {
    QStringList lineas;
    // Uses the same font scale and text width as dibujar, so the breaks are the ones on screen. An
    // empty text gives an empty list.
    if (!b.texto.isEmpty())
        parrafoBurbuja(nullptr, b.texto, escalada(font, 1.0), anchoTextoBurbuja(width), {}, {}, nullptr, &lineas);
    return lineas;
}

int BurbujaDelegate::dibujar(QPainter *p, const Burbuja &b, int top, int left, int width, const QFont &font) const {
    const QFont fuenteTexto = escalada(font, 1.0);
    const QFont fuenteNombre = escalada(font, 0.85, true);
    const QFont fuenteHora = escalada(font, 0.78);
    // The time is wrapped within this same limit, so neither piece can make the bubble wider than
    // the row allows.
    const int maxTexto = anchoTextoBurbuja(width);

    int anchoTexto = 0;
    // First pass, without a painter: only the height and the widest line are wanted.
    const int altoTexto =
        b.texto.isEmpty() ? 0 : parrafoBurbuja(nullptr, b.texto, fuenteTexto, maxTexto, {}, {}, &anchoTexto);
    int anchoHora = 0;
    const int altoHora =
        b.hora.isEmpty() ? 0 : parrafoBurbuja(nullptr, b.hora, fuenteHora, maxTexto, {}, {}, &anchoHora);
    // A time under the bubble does not widen it. With a text 120 wide, a time 40 wide inside and a
    // photo, the content is 200 and the bubble 224.
    int contenido = std::max(anchoTexto, b.horaDentro ? anchoHora : 0);
    if (!b.fotoUrl.isEmpty())
        contenido = std::max(contenido, kFoto);
    const int anchoBurbuja = contenido + 2 * kPadX;
    // Adds the pieces from top to bottom. A photo over a text 34 high, with a time 12 high inside,
    // makes 18 + 34 + 200 + 6 + 12 + 3 = 273.
    int altoBurbuja = 2 * kPadY + altoTexto;
    if (!b.fotoUrl.isEmpty())
        altoBurbuja += kFoto + (altoTexto > 0 ? 6 : 0);
    if (b.horaDentro && altoHora > 0)
        altoBurbuja += altoHora + 3;
    const int altoNombre = b.nombre.isEmpty() ? 0 : QFontMetrics(fuenteNombre).height() + 3;
    const int altoHoraFuera = (!b.horaDentro && altoHora > 0) ? altoHora + 3 : 0;
    // A bubble lower than the avatar still gets the avatar's height, so a row is at least 42 high.
    const int alto = kMargenY * 2 + std::max(altoNombre + altoBurbuja + altoHoraFuera, kAvatarBurbuja);
    // sizeHint stops here. Painting goes on from the same numbers, which keeps the drawing within
    // the height the view was given.
    if (!p)
        return alto;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const int y0 = top + kMargenY;
    // The avatar starts level with the bubble's top, below the name line. In a row of 400 it
    // stands at 356 for an own message and at 12 for the other side.
    const QRect avatarRect =
        b.propio ? QRect(left + width - kMargenX - kAvatarBurbuja, y0 + altoNombre, kAvatarBurbuja, kAvatarBurbuja)
                 : QRect(left + kMargenX, y0 + altoNombre, kAvatarBurbuja, kAvatarBurbuja);
    avatarBurbuja(p, m_imagenes, b.avatar, avatarRect);
    // QRect::right() is the last pixel inside, hence the + 1. In that row of 400, an own bubble
    // 224 wide starts at 356 - 8 - 224 = 124, and the other side's starts at 52.
    const int x =
        b.propio ? avatarRect.left() - kEspacioAvatar - anchoBurbuja : avatarRect.right() + 1 + kEspacioAvatar;
    if (altoNombre > 0) {
        p->setFont(fuenteNombre);
        p->setPen(b.colorNombre.isValid() ? b.colorNombre : QColor(0x75, 0x75, 0x75));
        const QFontMetrics fm(fuenteNombre);
        const int anchoNombre = fm.horizontalAdvance(b.nombre);
        // An own name ends at the bubble's right edge; the other side's starts 2 in from the left.
        const int nx = b.propio ? x + anchoBurbuja - anchoNombre : x + 2;
        p->drawText(QRect(nx, y0, anchoNombre + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, b.nombre);
        if (b.verificado) {
            const int s = fm.height() - 2;
            // Takes the colour from the pen set for the name, so it has to be drawn before the pen
            // changes.
            p->drawPixmap(nx + anchoNombre + 4, y0 + 1, Icons::pixmap(QStringLiteral("verified"), p->pen().color(), s));
        }
    }
    const QRect burbuja(x, y0 + altoNombre, anchoBurbuja, altoBurbuja);
    const QPainterPath path = forma(burbuja, b.propio);
    p->fillPath(path, b.fondo);
    if (b.borde.isValid()) {
        p->setPen(QPen(b.borde, 1));
        p->drawPath(path);
    }
    // From here `cy` moves down by the same pieces and gaps that were added into altoBurbuja; a
    // change to one needs the same change in the other.
    int cy = burbuja.top() + kPadY;
    if (!b.fotoUrl.isEmpty()) {
        foto(p, m_imagenes, b, QRect(burbuja.left() + kPadX, cy, kFoto, kFoto));
        cy += kFoto + (altoTexto > 0 ? 6 : 0);
    }
    if (altoTexto > 0) {
        // Drawn with the full text limit and not the bubble's narrower width, so the lines break
        // where they did when measured.
        parrafoBurbuja(p, b.texto, fuenteTexto, maxTexto, QPoint(burbuja.left() + kPadX, cy), b.colorTexto);
        cy += altoTexto;
    }
    if (altoHora > 0) {
        const QColor color = b.colorHora.isValid() ? b.colorHora : QColor(0x9E, 0x9E, 0x9E);
        if (b.horaDentro) {
            parrafoBurbuja(p, b.hora, fuenteHora, maxTexto, QPoint(burbuja.left() + kPadX, cy + 3), color);
        } else {
            const int hx = b.propio ? burbuja.right() + 1 - anchoHora : burbuja.left() + 2;
            // bottom() is the last pixel inside, so + 4 leaves the 3 pixel gap counted in
            // altoHoraFuera.
            parrafoBurbuja(p, b.hora, fuenteHora, maxTexto, QPoint(hx, burbuja.bottom() + 4), color);
        }
    }
    p->restore();
    return alto;
}

void BurbujaDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const BurbujasModel *>(index.model());
    if (!model)
        return;
    dibujar(painter, model->at(index.row()), option.rect.top(), option.rect.left(), option.rect.width(), option.font);
}

QSize BurbujaDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const BurbujasModel *>(index.model());
    const auto *view = qobject_cast<const QListView *>(parent());
    // The width comes from the list that is the delegate's parent, since the row's rectangle may
    // not be settled when sizes are asked. For a parent that is not a QListView, the option's own
    // width is used.
    const int width = view ? view->viewport()->width() : option.rect.width();
    // A foreign model gets rows of no height, matching paint, which draws nothing for it.
    if (!model)
        return {width, 0};
    return {width, dibujar(nullptr, model->at(index.row()), 0, 0, width, option.font)};
}

// ---- view ----

ListaBurbujas::ListaBurbujas(QWidget *parent)
    : QListView(parent)
    , m_modelo(new BurbujasModel(this))
    , m_imagenes(new ImagenesRemotas(this)) {
    setObjectName(QStringLiteral("mensajes"));
    setModel(m_modelo);
    setItemDelegate(new BurbujaDelegate(m_imagenes, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Rows can be as tall as a photo with text, so scrolling by whole rows would jump.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    // Closes the loop: a painted row asks for a picture, its change arrives here, and the rows
    // with that address are painted again with the new state.
    connect(m_imagenes, &ImagenesRemotas::cambio, m_modelo, &BurbujasModel::repintar);
}

void ListaBurbujas::desplazarAlFinal(std::chrono::milliseconds duracion) {
    if (!isVisible())
        return;
    QScrollBar *bar = verticalScrollBar();
    // One animation is made at first use and kept, so repeated calls do not leave several of them
    // pulling at the bar.
    if (!m_animacion) {
        m_animacion = new QPropertyAnimation(bar, "value", this);
        m_animacion->setEasingCurve(QEasingCurve::OutCubic);
    }
    // A call during a running scroll takes over from where the bar is now, so the list does not
    // jump back.
    m_animacion->stop();
    m_animacion->setDuration(int(duracion.count()));
    m_animacion->setStartValue(bar->value());
    // The end is the bar's maximum at this moment; rows laid out after the call are not part of
    // the way.
    m_animacion->setEndValue(bar->maximum());
    m_animacion->start();
}

void ListaBurbujas::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    // Row heights follow the width.
    scheduleDelayedItemsLayout();
}
