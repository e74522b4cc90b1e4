#pragma once

#include "platform/ui/dialogs.h"
#include "platform/ui/page_task.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class CalendarView;
struct CalendarCell;
class QLabel;
class QPushButton;
class QWidget;

// The delivery-date calendar: a dialog in which the user picks one day between `firstDay` and `lastDay`, with
// the company's scheduled departure days highlighted. "Seleccionar" submits the day: either `initialDate` exactly
// as given (when no other day was tapped) or midnight UTC of the tapped day's date. The close button, "Cancelar"
// and a tap outside close it without one.
class CalendarioFechaEntrega : public QDialog, public Dialogs::Collects<QDateTime> {
    Q_OBJECT
public:
    static inline const QString TituloPorDefecto = QStringLiteral("Seleccionar Fecha de Entrega");
    static inline const QString TextoLeyenda =
        QStringLiteral("Fechas resaltadas indican salidas programadas de bodega");

    // `tenantId`: the company whose departure days are marked; none: the signed-in user's company, if any.
    CalendarioFechaEntrega(QDateTime initialDate, QDateTime firstDay, QDateTime lastDay,
                           std::optional<QString> tenantId, std::optional<QString> titulo, QWidget *parent = nullptr);

    CalendarView *calendario() const { return m_calendario; }
    // The day marked now, while the dialog is open.
    const QDateTime &diaSeleccionado() const { return m_seleccionado; }
    bool cargando() const { return m_cargando; }
    const QSet<QDate> &salidasProgramadas() const { return m_salidas; }
    bool _esSalidaProgramada(QDate day) const { return m_salidas.contains(day); }

Q_SIGNALS:
    // The departure days were read (or given up).
    void salidasCargadas();

private:
    QDateTime collected() const override { return m_seleccionado; }
    PageTask<> _cargarSalidasProgramadas();
    void onDiaTocado(const QDateTime &day);
    void ajustarAltura();
    bool pintarCelda(QPainter &painter, const QRect &rect, const CalendarCell &cell) const;

    std::optional<QString> m_tenantId;
    QDateTime m_seleccionado;
    QSet<QDate> m_salidas;
    bool m_cargando = true;

    CalendarView *m_calendario;
    QWidget *m_leyenda;
    QPushButton *m_seleccionar;
};

// Opens the delivery-date calendar over `context` and completes, once it has closed, with the chosen day, or
// none when it closed without a choice.
PageTask<std::optional<QDateTime>> mostrarCalendarioFechaEntrega(QWidget *context, QDateTime firstDay,
                                                                 QDateTime initialDate, QDateTime lastDay,
                                                                 std::optional<QString> tenantId,
                                                                 std::optional<QString> titulo = std::nullopt);

// The order pages' day: from now to a year ahead, opening on `actual` or, without one, this time tomorrow.
PageTask<std::optional<QDateTime>> elegirDiaHastaUnAno(QWidget *context, std::optional<QDateTime> actual,
                                                       std::optional<QString> tenantId);
