/*
 * Lets the user pick a range of days on two calendars side by side and hands it back as one
 * ordered pair. The calendars stay independent while the user picks, and collected() puts the two
 * days in order at the end, so neither choice limits the other.
 */
#include "widgets/pagos/dialogo_rango_fechas.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/month_calendar.h"
#include "platform/ui/palette.h"
#include "widgets/pagos/pagos_ui.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DialogoRangoFechas::DialogoRangoFechas(const QDate &hoy, std::optional<QDate> desde, std::optional<QDate> hasta,
                                       QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("DialogoRangoFechas"));
    setWindowTitle(QStringLiteral("Seleccionar Rango"));
    Dialogs::applyCardLook(this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(PagosUi::conIcono(QStringLiteral("calendar"), Palette::kNaranja600,
                                        QStringLiteral("Seleccionar Rango"), this, 1.1, 22));
    auto *calendarios = new QHBoxLayout;
    const auto calendario = [&](const QString &titulo, const QString &nombre, const QDate &dia) {
        auto *columna = new QVBoxLayout;
        columna->addWidget(PagosUi::texto(titulo, this, 0.9, true));
        auto *c = new MonthCalendar(this);
        c->setObjectName(nombre);
        // The limits go in before the day, so QCalendarWidget holds the day between 1 January 2000
        // and hoy.
        c->setMinimumDate(QDate(2000, 1, 1));
        c->setMaximumDate(hoy);
        c->setGridVisible(false);
        c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        c->setSelectedDate(dia);
        columna->addWidget(c);
        calendarios->addLayout(columna);
        return c;
    };
    // A range with just one end counts as none, and both calendars then start on hoy.
    const bool conRango = desde && hasta;
    m_desde = calendario(QStringLiteral("Desde"), QStringLiteral("calendarioDesde"), conRango ? *desde : hoy);
    m_hasta = calendario(QStringLiteral("Hasta"), QStringLiteral("calendarioHasta"), conRango ? *hasta : hoy);
    layout->addLayout(calendarios);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = PagosUi::botonContorno(QStringLiteral("Cancelar"), Palette::kGris, this);
    auto *aceptar = PagosUi::botonLleno(QStringLiteral("Aceptar"), Palette::kNaranja600, this);
    botones->addWidget(cancelar);
    botones->addWidget(aceptar);
    Dialogs::setPrimary(aceptar);
    layout->addLayout(botones);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(aceptar, &QPushButton::clicked, this, [this] { submit(); });
}

// Picking 20 May under Desde and 5 May under Hasta gives 5 May to 20 May; the same day in both
// gives a one-day range.
RangoFechas DialogoRangoFechas::collected() const {
    return {std::min(m_desde->selectedDate(), m_hasta->selectedDate()),
            std::max(m_desde->selectedDate(), m_hasta->selectedDate())};
}
