/*
 * Holds one child widget at a capped width and reports the height it needs at that width. A layout
 * request on the column queues a refit, which resizes this widget when that height changed;
 * placing the column then follows. Measuring and placing both go through columnWidth, so the
 * height asked for matches the width given.
 */
#include "platform/ui/centered_column.h"

#include <QEvent>
#include <QLayout>
#include <QMetaObject>

CenteredColumn::CenteredColumn(QWidget *column, int maxWidth, QMargins margins, QWidget *parent)
    : QWidget(parent)
    , m_column(column)
    , m_maxWidth(maxWidth)
    , m_margins(margins) {
    column->setParent(this);
    column->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int CenteredColumn::columnWidth(int width) const {
    // With a maximum of 600 and side margins of 16, a width of 400 gives 368 and 1000 gives 600;
    // less than the margins gives 0.
    return qMax(0, qMin(m_maxWidth, width - m_margins.left() - m_margins.right()));
}

int CenteredColumn::heightForWidth(int width) const {
    const int w = columnWidth(width);
    int h = m_column->hasHeightForWidth() ? m_column->heightForWidth(w) : m_column->sizeHint().height();
    h = qMax(h, m_column->minimumSizeHint().height());
    return h + m_margins.top() + m_margins.bottom();
}

QSize CenteredColumn::sizeHint() const {
    const QSize column = m_column->sizeHint();
    const int width = qMin(m_maxWidth, column.width()) + m_margins.left() + m_margins.right();
    return QSize(width, heightForWidth(width));
}

QSize CenteredColumn::minimumSizeHint() const {
    const QSize column = m_column->minimumSizeHint();
    return QSize(column.width() + m_margins.left() + m_margins.right(), 0);
}

bool CenteredColumn::eventFilter(QObject *watched, QEvent *event) {
    // Once the layouts have been redone this widget takes the column's new height. A scroll area learns of that
    // from this widget's resize (its viewport passes no layout requests on) and measures it again.
    if (watched == m_column && event->type() == QEvent::LayoutRequest && !m_refitPending) {
        // Requests arriving before refit runs are covered by the one already queued.
        m_refitPending = true;
        QMetaObject::invokeMethod(this, &CenteredColumn::refit, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void CenteredColumn::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void CenteredColumn::refit() {
    // Cleared first, so a request raised by the steps below can queue another refit.
    m_refitPending = false;
    if (QLayout *layout = m_column->layout())
        layout->activate();
    updateGeometry();
    const int h = heightForWidth(width());
    if (h != height())
        resize(width(), h);
    // An unchanged height brings no resize event, so the column is placed here.
    place();
}

void CenteredColumn::place() {
    const int w = columnWidth(width());
    const int h = height() - m_margins.top() - m_margins.bottom();
    // For width 1000, margins 16 and column 600: 16 + (968 - 600) / 2 = 200.
    const int left = m_margins.left() + (width() - m_margins.left() - m_margins.right() - w) / 2;
    m_column->setGeometry(left, m_margins.top(), w, qMax(h, 0));
}
