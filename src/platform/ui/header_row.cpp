/*
 * Keeps both widgets in one box layout and turns its direction on resize; that direction is the
 * only record of the stacking.
 */
#include "platform/ui/header_row.h"

#include <QBoxLayout>
#include <QResizeEvent>

HeaderRow::HeaderRow(QWidget *lead, QWidget *actions, int spacing, QWidget *parent)
    : QWidget(parent)
    , m_lead(lead)
    , m_actions(actions)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    m_layout->addWidget(lead, 1);
    m_layout->addWidget(actions, 0, Qt::AlignRight);
}

bool HeaderRow::stacked() const {
    return m_layout->direction() == QBoxLayout::TopToBottom;
}

QSize HeaderRow::minimumSizeHint() const {
    // Stacked, it is as narrow as the wider part allows.
    const QSize lead = m_lead->minimumSizeHint();
    const QSize actions = m_actions->sizeHint();
    // The wider part, not the sum: a minimum width of both side by side would stop the row from
    // ever getting narrow enough to stack.
    return {std::max(lead.width(), actions.width()), stacked() ? lead.height() + m_layout->spacing() + actions.height()
                                                               : std::max(lead.height(), actions.height())};
}

void HeaderRow::resizeEvent(QResizeEvent *event) {
    arrange(event->size().width());
    QWidget::resizeEvent(event);
}

void HeaderRow::arrange(int width) {
    // With a lead of 120, a spacing of 12 and actions of 200, 332 pixels fit and 331 stack.
    const bool fits = width >= m_lead->minimumSizeHint().width() + m_layout->spacing() + m_actions->sizeHint().width();
    const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_layout->direction() == direction)
        return;
    m_layout->setDirection(direction);
    updateGeometry(); // another height
}
