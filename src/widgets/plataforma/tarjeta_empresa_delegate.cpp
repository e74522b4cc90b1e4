/*
 * Paints a company row as a card and turns left-button releases into signals. Whether the card is
 * open, its statistics and its logo all come from EmpresasModel's roles, not from state kept here.
 * Geometry ties the methods together: paint draws and editorEvent hit-tests with the same static
 * rectangles, while sizeHint reserves the height that paint fills, so a changed pixel figure must
 * be carried through all three. The owner has to keep setAncho in step with the view's width,
 * because sizeHint takes its column count from there. Painting also fills two caches: rendered
 * icons and logo addresses already asked for.
 */
#include "widgets/plataforma/tarjeta_empresa_delegate.h"

#include "platform/ui/icons.h"
#include "platform/ui/network_image.h"
#include "platform/ui/palette.h"
#include "services/plataforma/reglas_plataforma.h"
#include "services/service_text.h"
#include "widgets/plataforma/empresas_model.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kTintaEmpresa(0x33, 0x41, 0x55);
const QColor kTextoGris(0x75, 0x75, 0x75);
constexpr int kMargenEmpresa = 16;
constexpr int kSeparacionMinis = 24;
const QString kBotonUsuarios = QStringLiteral("Administrar Usuarios de esta Empresa");

// The columns are read by name from the statistics row; an empty text is shown as "0", so a
// counter cell is not left blank.
QString conteo(const QJsonObject &stats, const char *columna) {
    const QJsonValue v = stats.value(QLatin1String(columna));
    const QString texto = ServiceText::ofValue(v);
    return texto.isEmpty() ? QStringLiteral("0") : texto;
}

QFont fuenteNegrita(QFont f, qreal puntos) {
    f.setBold(true);
    f.setPointSizeF(puntos);
    return f;
}

// n columns need n * 150 + (n - 1) * 24 pixels, so adding one gap to the inner width lets a plain
// division by 174 count them. A 792 px card has 760 inside: 784 / 174 gives 4. The floor of 1
// keeps very narrow cards drawable and keeps altoExpandida from dividing by zero.
int columnasMini(int ancho) {
    const int interior = ancho - 2 * kMargenEmpresa;
    return std::max(1, (interior + kSeparacionMinis) / (TarjetaEmpresaDelegate::kAnchoMini + kSeparacionMinis));
}

} // namespace

TarjetaEmpresaDelegate::TarjetaEmpresaDelegate(QObject *parent)
    : QStyledItemDelegate(parent) {}

QList<TarjetaEmpresaDelegate::MiniStat> TarjetaEmpresaDelegate::miniStats(const QJsonObject &s, const QString &mes) {
    // An empty colour ({}) is an invalid QColor, which paint replaces with the slate tint.
    // altoExpandida has the number of entries written in as 8, so adding or removing one here
    // means changing it there too.
    return {
        {QStringLiteral("Usuarios"), conteo(s, "total_usuarios"), QStringLiteral("group"), {}},
        {QStringLiteral("Órdenes"), conteo(s, "total_ordenes"), QStringLiteral("inventory"), {}},
        {QStringLiteral("Activas"), conteo(s, "ordenes_activas"), QStringLiteral("truck"), {}},
        {QStringLiteral("Entregadas"), conteo(s, "ordenes_entregadas"), QStringLiteral("check_circle"), {}},
        {QStringLiteral("Emisores"), conteo(s, "total_emisores"), QStringLiteral("send"), {}},
        {QStringLiteral("Destinatarios"), conteo(s, "total_destinatarios"), QStringLiteral("location"), {}},
        {QStringLiteral("Dinero Órdenes (Mes)"),
         ReglasPlataforma::formatearDineroDelMes(s.value(QLatin1String("total_dinero_ordenes_mes")), mes),
         QStringLiteral("money"), Palette::kVerde600},
        {QStringLiteral("Dinero Remesas (Mes)"),
         ReglasPlataforma::formatearDineroDelMes(s.value(QLatin1String("total_dinero_remesas_mes")), mes),
         QStringLiteral("payment"), Palette::kNaranja600},
    };
}

QString TarjetaEmpresaDelegate::inicial(const QJsonObject &empresa) {
    const QString nombre = empresa.value(QLatin1String("nombre")).toString();
    return nombre.isEmpty() ? QStringLiteral("E") : nombre.left(1).toUpper();
}

// The card leaves 4 px free on each side of its item, so it is 8 px narrower and 8 px lower than
// the item. sizeHint accounts for both: it takes 8 from the width and adds 8 to the height.
QRect TarjetaEmpresaDelegate::tarjetaRect(const QRect &item) {
    return item.adjusted(4, 4, -4, -4);
}

QRect TarjetaEmpresaDelegate::menuRect(const QRect &item) {
    const QRect t = tarjetaRect(item);
    // Centred 32 px below the card's top, level with the avatar: (72 - 8 - 36) / 2 = 14 above a 36
    // px button, against 12 above the 40 px disc.
    return QRect(t.right() - 8 - 36, t.top() + (kCabecera - 8 - 36) / 2, 36, 36);
}

// Takes the card's width but returns the item's height; the final 8 is the outer margin. The terms
// follow paint from top to bottom: header, title line, body, gap, button, bottom margin. At 792 px
// with statistics there are 2 rows, so the body is 2 * 90 + 12 = 192 and the total 368; without
// statistics the body is one 24 px line and the total 200.
int TarjetaEmpresaDelegate::altoExpandida(int ancho, bool conStats) {
    // Rounds up, so a last row that is only partly filled still gets its full height: 8 cells in 3
    // columns make 10 / 3 = 3 rows.
    const int filas = (8 + columnasMini(ancho) - 1) / columnasMini(ancho);
    const int cuerpo = conStats ? filas * kAltoMini + (filas - 1) * 12 : 24;
    return kCabecera + 28 + cuerpo + 16 + 36 + kMargenEmpresa + 8;
}

QRect TarjetaEmpresaDelegate::botonUsuariosRect(const QRect &item, bool conStats) {
    const QRect t = tarjetaRect(item);
    // Hangs from the card's bottom edge, so it lands below the statistics only when the item has
    // the height altoExpandida gave. QRect::bottom() is the last pixel inside, hence the + 1: a
    // card from 4 to 363 puts the button at 312 to 347 and leaves 16 px under it.
    return QRect(t.left() + kMargenEmpresa, t.bottom() - kMargenEmpresa - 36 + 1, 330, 36);
}

// The height depends on m_ancho, not on the option's rectangle. setAncho only stores the number,
// so after a change of width the view must be made to ask for its sizes again.
QSize TarjetaEmpresaDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    const bool abierta = index.data(EmpresasModel::ExpandidaRole).toBool();
    const int alto =
        abierta ? altoExpandida(m_ancho - 8, index.data(EmpresasModel::TieneStatsRole).toBool()) : kCabecera + 8;
    // The width is the view's: a card never asks for more than it is given.
    return QSize(1, alto);
}

QPixmap TarjetaEmpresaDelegate::icono(const QString &nombre, const QColor &color, int size, qreal ratio) const {
    // Everything that changes the rendered picture goes into the key, for example
    // "more_vert#334155241" for 24 px at ratio 1. A screen with another pixel ratio thus gets its
    // own crisp copy, and repaints reuse what is stored.
    const QString clave = nombre + color.name() + QString::number(size) + QString::number(ratio);
    auto it = m_iconos.find(clave);
    if (it == m_iconos.end())
        it = m_iconos.insert(clave, Icons::crisp(nombre, color, size, ratio));
    return *it;
}

void TarjetaEmpresaDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QJsonObject empresa = index.data(EmpresasModel::EmpresaRole).toJsonObject();
    const bool activa = ReglasPlataforma::activo(empresa);
    const bool abierta = index.data(EmpresasModel::ExpandidaRole).toBool();
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QRect t = tarjetaRect(option.rect);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QColor(0xE0, 0xE0, 0xE0));
    p->setBrush(Qt::white);
    // The half-pixel inset puts the centre of the one-pixel border on whole pixels, so
    // antialiasing does not smear it over two.
    p->drawRoundedRect(QRectF(t).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    // Avatar: the logo on a green (active) or grey disc, else the initial.
    const QRect avatar(t.left() + kMargenEmpresa, t.top() + (kCabecera - 8 - 40) / 2, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(activa ? Palette::kVerde600 : Palette::kGris500);
    p->drawEllipse(avatar);
    const QString logoUrl = empresa.value(QLatin1String("logo_url")).toString();
    const QPixmap logo = index.data(EmpresasModel::LogoRole).value<QPixmap>();
    if (!logoUrl.isEmpty() && !logo.isNull()) {
        p->drawPixmap(avatar, circularCover(logo, 40, ratio));
    } else {
        // Each address is requested once in the delegate's life, however often the card is
        // repainted, since nothing removes it from the set. The signal goes out in the middle of
        // painting, so a directly connected slot runs before this card is finished. The initial is
        // drawn in the meantime.
        if (!logoUrl.isEmpty() && !m_logosPedidos.contains(logoUrl)) {
            m_logosPedidos.insert(logoUrl);
            emit logoNecesario(logoUrl);
        }
        p->setPen(Qt::white);
        p->setFont(fuenteNegrita(option.font, 14));
        p->drawText(avatar, Qt::AlignCenter, inicial(empresa));
    }

    // Status chip and menu button on the right.
    const QRect menu = menuRect(option.rect);
    p->drawPixmap(menu.center() - QPoint(12, 12), icono(QStringLiteral("more_vert"), kTintaEmpresa, 24, ratio));
    const QString estado = activa ? QStringLiteral("ACTIVO") : QStringLiteral("INACTIVO");
    const QFont chipFont = fuenteNegrita(option.font, 9);
    // The chip is measured from its own text, with 10 px of padding at each end, and placed
    // leftwards from the menu button. It therefore has to be laid out before the name, which gets
    // the width left between avatar and chip.
    const int anchoChip = QFontMetrics(chipFont).horizontalAdvance(estado) + 20;
    const QRect chip(menu.left() - 8 - anchoChip, menu.center().y() - 12, anchoChip, 24);
    p->setPen(Qt::NoPen);
    p->setBrush(activa ? Palette::kVerde600 : Palette::kRojo);
    p->drawRoundedRect(chip, 12, 12);
    p->setPen(Qt::white);
    p->setFont(chipFont);
    p->drawText(chip, Qt::AlignCenter, estado);

    // Name and slug.
    const int textoX = avatar.right() + 16;
    const int textoAncho = chip.left() - 12 - textoX;
    const QString nombre = empresa.value(QLatin1String("nombre")).toString();
    p->setPen(QColor(0x21, 0x21, 0x21));
    p->setFont(fuenteNegrita(option.font, 12));
    const QFontMetrics fmTitulo(p->font());
    p->drawText(
        QRect(textoX, avatar.top() - 2, textoAncho, 24), Qt::AlignLeft | Qt::AlignVCenter,
        fmTitulo.elidedText(nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre, Qt::ElideRight, textoAncho));
    QFont subFont = option.font;
    subFont.setPointSizeF(10);
    // An inactive company is marked here a second time, with a heavier red slug, besides the grey
    // disc and the red chip.
    subFont.setWeight(activa ? QFont::Normal : QFont::DemiBold);
    p->setFont(subFont);
    p->setPen(activa ? kTextoGris : Palette::kRojo);
    p->drawText(
        QRect(textoX, avatar.top() + 22, textoAncho, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(subFont).elidedText(QStringLiteral("Slug: ") + empresa.value(QLatin1String("slug")).toString(),
                                         Qt::ElideRight, textoAncho));

    if (abierta) {
        const bool conStats = index.data(EmpresasModel::TieneStatsRole).toBool();
        // From here y walks down the same steps that altoExpandida adds up: 72 for the header, 28
        // for the title, then the body. A step changed only here would push the cells into the
        // button.
        int y = t.top() + kCabecera;
        p->setPen(QColor(0xEE, 0xEE, 0xEE));
        p->drawLine(t.left() + kMargenEmpresa, y - 4, t.right() - kMargenEmpresa, y - 4);
        p->setPen(QColor(0x21, 0x21, 0x21));
        p->setFont(fuenteNegrita(option.font, 11));
        p->drawText(QRect(t.left() + kMargenEmpresa, y, t.width() - 2 * kMargenEmpresa, 24),
                    Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Estadísticas"));
        y += 28;
        if (!conStats) {
            p->setPen(kTextoGris);
            p->setFont(option.font);
            p->drawText(QRect(t.left() + kMargenEmpresa, y, t.width() - 2 * kMargenEmpresa, 24),
                        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("No hay estadísticas disponibles"));
        } else {
            // Gives the same count as altoExpandida as long as setAncho holds the item's width,
            // because t.width() is that width less 8. With fewer columns here than there, the
            // extra rows would run past the reserved height.
            const int columnas = columnasMini(t.width());
            const QList<MiniStat> minis = miniStats(index.data(EmpresasModel::StatsRole).toJsonObject(),
                                                    index.data(EmpresasModel::MesRole).toString());
            QFont valorFont = fuenteNegrita(option.font, 12);
            QFont etiquetaFont = option.font;
            etiquetaFont.setPointSizeF(9);
            for (int i = 0; i < minis.size(); ++i) {
                const MiniStat &m = minis[i];
                // Cells fill row by row. With 4 columns, cell 5 is in column 1 of row 1: 174 px to
                // the right of the first and 102 px below it.
                const QRect celda(t.left() + kMargenEmpresa + (i % columnas) * (kAnchoMini + kSeparacionMinis),
                                  y + (i / columnas) * (kAltoMini + 12), kAnchoMini, kAltoMini);
                const QColor color = m.color.isValid() ? m.color : kTintaEmpresa;
                p->drawPixmap(QPoint(celda.center().x() - 11, celda.top()), icono(m.icono, color, 22, ratio));
                p->setPen(color);
                p->setFont(valorFont);
                // Room for two lines (one per currency); a single line sits in its middle.
                const QFontMetrics fmValor(valorFont);
                QStringList lineas;
                // Elided line by line, so that a long amount in one currency is shortened without
                // touching the line of the other.
                for (const QString &linea : m.valor.split(QLatin1Char('\n')))
                    lineas << fmValor.elidedText(linea, Qt::ElideRight, celda.width());
                p->drawText(QRect(celda.left(), celda.top() + 24, celda.width(), 42), Qt::AlignCenter,
                            lineas.join(QLatin1Char('\n')));
                p->setPen(kTextoGris);
                p->setFont(etiquetaFont);
                p->drawText(QRect(celda.left(), celda.top() + 68, celda.width(), 20), Qt::AlignCenter, m.etiqueta);
            }
        }
        const QRect boton = botonUsuariosRect(option.rect, conStats);
        p->setPen(Qt::NoPen);
        p->setBrush(Palette::kNaranja600);
        p->drawRoundedRect(boton, 6, 6);
        p->drawPixmap(QPoint(boton.left() + 12, boton.center().y() - 9),
                      icono(QStringLiteral("group"), Qt::white, 18, ratio));
        p->setPen(Qt::white);
        p->setFont(fuenteNegrita(option.font, 10));
        p->drawText(boton.adjusted(36, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, kBotonUsuarios);
    }
    p->restore();
}

// The areas are tested from the most specific to the widest. The menu button lies inside the
// header, so testing the header first would open or close the card instead of showing the menu.
bool TarjetaEmpresaDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // position() is in the same viewport coordinates as option.rect, so it can be compared with
    // the card's rectangles; the menu signal carries the screen position instead.
    const QPoint punto = mouse->position().toPoint();
    const QJsonObject empresa = index.data(EmpresasModel::EmpresaRole).toJsonObject();
    const QString id = empresa.value(QLatin1String("id")).toString();
    if (menuRect(option.rect).contains(punto)) {
        emit menuPulsado(id, mouse->globalPosition().toPoint());
        return true;
    }
    const bool abierta = index.data(EmpresasModel::ExpandidaRole).toBool();
    // The button exists only on an open card. Without the check on `abierta`, its rectangle, which
    // is counted from the bottom edge, would fall on the header of a closed card and catch its
    // taps.
    if (abierta && botonUsuariosRect(option.rect, index.data(EmpresasModel::TieneStatsRole).toBool()).contains(punto)) {
        emit usuariosPulsado(id);
        return true;
    }
    // Only the top 72 px of the item toggle the card, so a tap among the statistics of an open one
    // leaves it open.
    if (QRect(option.rect.topLeft(), QSize(option.rect.width(), kCabecera)).contains(punto)) {
        emit alternarPulsado(id);
        return true;
    }
    return false;
}
