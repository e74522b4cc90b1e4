/*
 * Draws the stock calendar cell, then fades it when its date lies outside the allowed range.
 */
#include "platform/ui/month_calendar.h"

#include "platform/ui/theme.h"

#include <QPainter>

MonthCalendar::MonthCalendar(QWidget *parent)
    : QCalendarWidget(parent) {
    setLocale(Theme::calendarLocale());
    setFirstDayOfWeek(Qt::Sunday);
}

void MonthCalendar::paintCell(QPainter *painter, const QRect &rect, QDate date) const {
    QCalendarWidget::paintCell(painter, rect, date);
    // Painted last, white at alpha 190 hides about three quarters of the finished cell.
    if (date < minimumDate() || date > maximumDate())
        painter->fillRect(rect, QColor(255, 255, 255, 190));
}
