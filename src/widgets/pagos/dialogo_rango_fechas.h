#pragma once

#include <QDate>
#include <QDialog>

#include <optional>

class QCalendarWidget;

// Picks a range of days on two calendars (first and last day, both included), from 1 January 2000 to today.
class DialogoRangoFechas : public QDialog {
    Q_OBJECT
public:
    DialogoRangoFechas(const QDate &hoy, std::optional<QDate> desde, std::optional<QDate> hasta,
                       QWidget *parent = nullptr);
    QCalendarWidget *calendarioDesde() const { return m_desde; }
    QCalendarWidget *calendarioHasta() const { return m_hasta; }
    // The chosen range, the earlier day first.
    QDate desde() const;
    QDate hasta() const;

private:
    QCalendarWidget *m_desde;
    QCalendarWidget *m_hasta;
};
