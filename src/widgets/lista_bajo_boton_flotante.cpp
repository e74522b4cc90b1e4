#include "widgets/lista_bajo_boton_flotante.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

namespace {
constexpr int kHolguraSobreBoton = 12; // between the last row and the button's top
} // namespace

ListaBajoBotonFlotante::ListaBajoBotonFlotante(QWidget *parent)
    : QListView(parent) {}

void ListaBajoBotonFlotante::dejarLibre(QWidget *boton) {
    if (m_boton)
        m_boton->removeEventFilter(this);
    m_boton = boton;
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (m_boton)
        m_boton->installEventFilter(this);
    medir();
}

bool ListaBajoBotonFlotante::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_boton) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            medir();
            break;
        default:
            break;
        }
    }
    return QListView::eventFilter(watched, event);
}

void ListaBajoBotonFlotante::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    // The scroll bar may show for the room alone, after the rows were laid out: they take the narrower width
    // (a list laid out top to bottom does not follow a change of width by itself).
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
    medir();
}

void ListaBajoBotonFlotante::moveEvent(QMoveEvent *event) {
    QListView::moveEvent(event);
    medir();
}

void ListaBajoBotonFlotante::medir() {
    int espacio = 0;
    if (m_boton && m_boton->isVisibleTo(m_boton->window())) {
        // Both in the window's coordinates: the button is no child of the list.
        const QRect boton(m_boton->mapTo(m_boton->window(), QPoint(0, 0)), m_boton->size());
        const QRect vista(viewport()->mapTo(window(), QPoint(0, 0)), viewport()->size());
        if (m_boton->window() == window() && boton.left() <= vista.right() && boton.right() >= vista.left())
            espacio = std::max(0, vista.bottom() - boton.top() + 1 + kHolguraSobreBoton);
    }
    if (espacio == m_espacio)
        return;
    m_espacio = espacio;
    updateGeometries();
}

void ListaBajoBotonFlotante::updateGeometries() {
    QListView::updateGeometries();
    if (m_espacio <= 0 || verticalScrollMode() != QAbstractItemView::ScrollPerPixel)
        return;
    // Room past the rows: the bar reaches further than the rows' height alone.
    const int maximo = std::max(0, contentsSize().height() + m_espacio - viewport()->height());
    if (verticalScrollBar()->maximum() != maximo)
        verticalScrollBar()->setRange(0, maximo);
}
