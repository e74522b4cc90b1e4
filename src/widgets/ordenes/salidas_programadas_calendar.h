#pragma once

#include "platform/ui/page_task.h"
#include "services/salidas_programadas_service.h"

#include <QDate>
#include <QDialog>
#include <QSet>
#include <QString>

#include <optional>

class CalendarView;
struct CalendarCell;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class Spinner;
class FlowLayout;

// The scheduled-departures editor: the company's departure days (when packages leave the warehouse for the
// airport) on a calendar of month, two-week or week layout. Its chosen days are saved through
// SalidasProgramadasService; the dialog is accepted after a successful save (the opener then reloads) and
// rejected when it closes any other way.
class SalidasProgramadasCalendar : public QDialog {
    Q_OBJECT
public:
    static inline const QString Subtitulo =
        QStringLiteral("Selecciona las fechas en que los paquetes salen de la bodega rumbo al aeropuerto");

    SalidasProgramadasCalendar(QString tenantId, std::optional<QString> usuarioId, QWidget *parent = nullptr);

    CalendarView *calendario() const { return m_calendario; }
    const QSet<QDate> &fechasSeleccionadas() const { return m_fechas; }
    bool cargando() const { return m_cargando; }
    bool guardando() const { return m_guardando; }

    // The chips' label of a day: day/month/year without leading zeros.
    static QString etiquetaDia(QDate dia);
    // The success message of a save from its result.
    static QString mensajeExito(const ResultadoSalidas &resultado);
    // Whether a failed save points at the courier-statistics trigger, by the backend's words in its text or in the
    // failures' whole texts.
    static bool esErrorDeTrigger(const QString &error, const QStringList &registros);

    // A tap on an enabled day (what the calendar view reports).
    void _onDaySelected(const QDateTime &dia, QDate focusedDay);
    PageTask<> _guardarSalidas();

Q_SIGNALS:
    // The saved days were read (or given up).
    void salidasCargadas();

protected:
    bool event(QEvent *event) override;

private:
    PageTask<> _cargarSalidasExistentes();
    PageTask<> _mostrarErrorGuardar(QString error, QStringList errores, QStringList registros);
    void _actualizarLista();
    void _mostrarMensaje(const QString &texto, const QColor &color, int ms);
    bool pintarCelda(QPainter &painter, const QRect &rect, const CalendarCell &cell) const;

    QString m_tenantId;
    std::optional<QString> m_usuarioId;
    QSet<QDate> m_fechas;
    bool m_cargando = true;
    bool m_guardando = false;
    // Why the saved days could not be read (empty once they were): a save would switch off every stored day.
    QString m_errorCarga;
    class AvisoCarga *m_avisoCarga = nullptr;

    QStackedWidget *m_pila;
    CalendarView *m_calendario;
    QWidget *m_caja;
    QLabel *m_cantidad;
    QWidget *m_chips;
    QPushButton *m_cancelar;
    QPushButton *m_guardar;
    Spinner *m_guardarSpinner;
};
