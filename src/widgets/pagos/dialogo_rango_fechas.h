#pragma once

#include "platform/ui/dialogs.h"

#include <QDate>
#include <QDialog>

#include <optional>

class QCalendarWidget;

// The first and last day of a range, both included; the earlier one first.
struct RangoFechas {
    QDate desde;
    QDate hasta;
};

// Picks a range of days on two calendars (first and last day, both included), from 1 January 2000 to today.
class DialogoRangoFechas : public QDialog, public Dialogs::Collects<RangoFechas> {
    Q_OBJECT
public:
    DialogoRangoFechas(const QDate &hoy, std::optional<QDate> desde, std::optional<QDate> hasta,
                       QWidget *parent = nullptr);
    QCalendarWidget *calendarioDesde() const { return m_desde; }
    QCalendarWidget *calendarioHasta() const { return m_hasta; }

private:
    RangoFechas collected() const override;

    QCalendarWidget *m_desde;
    QCalendarWidget *m_hasta;
};
