#pragma once

#include <QCalendarWidget>

// The toolkit's month calendar in the program's language: Spanish month and weekday names, weeks from Sunday,
// and days outside the selectable range (minimumDate() … maximumDate(), however it was set) washed out, so only
// the days a tap can pick look pickable.
class MonthCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit MonthCalendar(QWidget *parent = nullptr);

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
};
