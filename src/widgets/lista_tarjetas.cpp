#include "widgets/lista_tarjetas.h"

#include "platform/ui/icons.h"
#include "platform/ui/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMargen = 14;     // inside the card
constexpr int kEspacio = 4;     // between lines
constexpr int kSeparacion = 10; // between cards
constexpr int kIcono = 16;

QFont fuenteDe(const QFont &base, const LineaTarjeta &l) {
    QFont f = base;
    if (l.escala != 1.0)
        f.setPointSizeF(f.pointSizeF() * l.escala);
    f.setBold(l.negrita);
    f.setItalic(l.cursiva);
    return f;
}

int altoDe(const QFont &base, const LineaTarjeta &l) {
    if (l.regla)
        return 9;
    const int texto = QFontMetrics(fuenteDe(base, l)).height();
    return std::max(texto + (l.insignia ? 6 : 0), l.icono.isEmpty() && l.iconoDerecha.isEmpty() ? 0 : kIcono);
}

} // namespace

QString Tarjeta::texto() const {
    QStringList out;
    for (const LineaTarjeta &l : lineas) {
        if (l.regla)
            continue;
        const QString linea = (l.izquierda + QLatin1Char(' ') + l.derecha).trimmed();
        if (!linea.isEmpty())
            out << linea;
    }
    return out.join(QLatin1Char('\n'));
}

ModeloTarjetas::ModeloTarjetas(QObject *parent)
    : QAbstractListModel(parent)
    , m_fuente([](int) { return Tarjeta(); }) {}

void ModeloTarjetas::mostrar(int cantidad, Fuente fuente) {
    beginResetModel();
    m_cantidad = cantidad;
    m_fuente = std::move(fuente);
    endResetModel();
}

int ModeloTarjetas::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_cantidad;
}

QVariant ModeloTarjetas::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_cantidad)
        return {};
    if (role == Qt::DisplayRole)
        return m_fuente(index.row()).texto();
    if (role == TarjetaRole)
        return QVariant::fromValue(m_fuente(index.row()));
    return {};
}

QSize DelegadoTarjeta::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const Tarjeta t = index.data(ModeloTarjetas::TarjetaRole).value<Tarjeta>();
    int alto = 2 * kMargen + kSeparacion;
    for (int i = 0; i < t.lineas.size(); ++i) {
        alto += altoDe(option.font, t.lineas.at(i));
        if (i > 0)
            alto += kEspacio;
    }
    return {std::max(200, option.rect.width()), alto};
}

void DelegadoTarjeta::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const Tarjeta t = index.data(ModeloTarjetas::TarjetaRole).value<Tarjeta>();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF marco = QRectF(option.rect).adjusted(1, 1, -1, -1 - kSeparacion);
    QPainterPath forma;
    forma.addRoundedRect(marco, 12, 12);
    painter->fillPath(forma, t.fondo);
    if (t.borde.isValid()) {
        painter->setPen(QPen(t.borde, 1.5));
        painter->drawPath(forma);
    }
    const QColor tinta = option.palette.color(QPalette::Text);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int izquierda = int(marco.left()) + kMargen;
    const int derecha = int(marco.right()) - kMargen;
    int y = int(marco.top()) + kMargen;
    for (int i = 0; i < t.lineas.size(); ++i) {
        const LineaTarjeta &l = t.lineas.at(i);
        if (i > 0)
            y += kEspacio;
        const int alto = altoDe(option.font, l);
        if (l.caja) {
            // One grey box behind a run of box lines.
            const bool primera = i == 0 || !t.lineas.at(i - 1).caja;
            const bool ultima = i + 1 == t.lineas.size() || !t.lineas.at(i + 1).caja;
            QRectF caja(izquierda - 6, y - (primera ? 6 : kEspacio), derecha - izquierda + 12,
                        alto + (primera ? 6 : kEspacio) + (ultima ? 6 : 0));
            painter->fillRect(caja, QColor(0xF5, 0xF5, 0xF5));
        }
        if (l.regla) {
            painter->setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
            painter->drawLine(izquierda, y + 4, derecha, y + 4);
            y += alto;
            continue;
        }
        painter->setFont(fuenteDe(option.font, l));
        const QColor color = l.color.isValid() ? l.color : tinta;
        const QColor colorDerecha = l.colorDerecha.isValid() ? l.colorDerecha : color;
        const QRect fila(izquierda, y, derecha - izquierda, alto);
        int x = izquierda;
        if (!l.icono.isEmpty()) {
            painter->drawPixmap(x, y + (alto - kIcono) / 2, Icons::crisp(l.icono, color, kIcono, dpr));
            x += kIcono + 6;
        }
        const QFontMetrics fm(painter->font());
        // The right text keeps its place; the left one is cut short with an ellipsis before it.
        int finIzquierda = derecha;
        if (!l.derecha.isEmpty()) {
            const int ancho = fm.horizontalAdvance(l.derecha);
            QRect texto(fila.right() - ancho, y, ancho, alto);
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
            painter->drawText(texto, Qt::AlignRight | Qt::AlignVCenter, l.derecha);
            finIzquierda = texto.left() - (l.insignia ? 8 : 0) - 12;
            if (!l.iconoDerecha.isEmpty()) {
                painter->drawPixmap(texto.left() - kIcono - 6, y + (alto - kIcono) / 2,
                                    Icons::crisp(l.iconoDerecha, colorDerecha, kIcono, dpr));
                finIzquierda -= kIcono + 6;
            }
        }
        painter->setPen(color);
        painter->drawText(QRect(x, y, std::max(0, finIzquierda - x), alto), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(l.izquierda, Qt::ElideRight, std::max(0, finIzquierda - x)));
        y += alto;
    }
    painter->restore();
}

VistaTarjetas::VistaTarjetas(ModeloTarjetas *modelo, QWidget *parent)
    : QListView(parent)
    , m_modelo(modelo) {
    setModel(modelo);
    setItemDelegate(new DelegadoTarjeta(this));
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    setResizeMode(QListView::Adjust);
    // Cards are as wide as the list: never scrolled sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
}

bool VistaTarjetas::viewportEvent(QEvent *event) {
    // The list's own size stays when its scroll bar comes or goes, the cards' room does not: lay them out again
    // at the new width, or they keep the old one and their right edge is cut.
    if (event->type() == QEvent::Resize && viewport()->width() != m_anchoVista) {
        m_anchoVista = viewport()->width();
        scheduleDelayedItemsLayout();
    }
    return QListView::viewportEvent(event);
}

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
    m_pila->setCurrentIndex(1);
}

void ListaTarjetas::setAnchoMaximo(int ancho) {
    m_pila->setMaximumWidth(ancho);
}

void ListaTarjetas::mostrarCargando() {
    m_pila->setCurrentIndex(0);
}

void ListaTarjetas::mostrar(int cantidad, ModeloTarjetas::Fuente fuente) {
    m_modelo->mostrar(cantidad, std::move(fuente));
    m_pila->setCurrentIndex(cantidad == 0 ? 1 : 2);
}

void ListaTarjetas::mostrarWidgets(int cuantas, const std::function<QWidget *(QWidget *, int)> &crear) {
    while (QLayoutItem *item = m_columna->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (int i = 0; i < cuantas; ++i)
        m_columna->addWidget(crear(m_tarjetas, i));
    m_columna->addStretch();
    m_pila->setCurrentIndex(cuantas == 0 ? 1 : 3);
}
