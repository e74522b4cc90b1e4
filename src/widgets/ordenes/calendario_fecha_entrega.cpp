/*
 * Builds a dialog around a month view and keeps the picked day in m_seleccionado until the dialog
 * submits it. The view asks a predicate about that field when it needs to know which day is
 * chosen, so a tap changes the field and repaints. The constructor ends by starting an
 * asynchronous read of the departure days; its answer fills m_salidas, which the cell painter
 * consults for each enabled day. Until then the dialog already works, only without marks. Two free
 * functions open it and wait for the result, the second with a range counted from the clock.
 */
#include "widgets/ordenes/calendario_fecha_entrega.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui/calendar_view.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "services/current_user.h"
#include "services/salidas_programadas_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCalendarioEntrega, "quenzar.calendario_entrega")

namespace {

// Orange stands for a departure, the same shade as the legend's square. Blue fills the chosen day
// and, half transparent, a departure day that is today.
const QColor kNaranja(0xFF, 0x98, 0x00);
const QColor kAzul(0x19, 0x76, 0xD2);

// Compares dates only, whatever the time of day. An invalid moment matches no day, not even a null
// one.
bool mismoDia(const QDateTime &a, QDate b) {
    return a.isValid() && a.date() == b;
}

// The icon's side is a quarter of the cell's height but at least 9: a cell 40 high gives 10, one
// 30 high gives 9 instead of 7. The pixmap is requested at twice that side and drawn scaled down,
// which keeps it sharp on dense screens.
void avion(QPainter &painter, const QRect &celda, const QColor &color) {
    const int lado = qMax(9, celda.height() / 4);
    const QRect donde(celda.right() - lado - 4, celda.bottom() - lado - 3, lado, lado);
    painter.drawPixmap(donde, Icons::pixmap(QStringLiteral("flight_takeoff"), color, lado * 2));
}

} // namespace

CalendarioFechaEntrega::CalendarioFechaEntrega(QDateTime initialDate, QDateTime firstDay, QDateTime lastDay,
                                               std::optional<QString> tenantId, std::optional<QString> titulo,
                                               QWidget *parent)
    : QDialog(parent)
    , m_tenantId(std::move(tenantId))
    , m_seleccionado(initialDate) {
    setObjectName(QStringLiteral("CalendarioFechaEntrega"));
    const QString textoTitulo = titulo.value_or(TituloPorDefecto);
    setWindowTitle(textoTitulo);
    setMaximumWidth(400);
    setMinimumWidth(340);
    setStyleSheet(QStringLiteral("QDialog#CalendarioFechaEntrega { background: white; border-radius: 16px; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    auto *cabecera = new QHBoxLayout;
    auto *tituloLabel = new QLabel(textoTitulo, this);
    tituloLabel->setObjectName(QStringLiteral("dialogTitle"));
    QFont tf = tituloLabel->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    tituloLabel->setFont(tf);
    tituloLabel->setWordWrap(true);
    auto *cerrar = new QToolButton(this);
    cerrar->setObjectName(QStringLiteral("cerrarCalendario"));
    cerrar->setAutoRaise(true);
    cerrar->setIcon(Icons::icon(QStringLiteral("close"), QColor(0x61, 0x61, 0x61), 20));
    connect(cerrar, &QToolButton::clicked, this, &QDialog::reject);
    cabecera->addWidget(tituloLabel, 1);
    cabecera->addWidget(cerrar);
    layout->addLayout(cabecera);

    m_leyenda = new QWidget(this);
    m_leyenda->setObjectName(QStringLiteral("leyendaSalidas"));
    m_leyenda->setStyleSheet(QStringLiteral("QWidget#leyendaSalidas { background: #FFF3E0; border-radius: 8px; }"));
    auto *leyenda = new QHBoxLayout(m_leyenda);
    leyenda->setContentsMargins(10, 6, 10, 6);
    auto *cuadro = new QLabel(m_leyenda);
    cuadro->setFixedSize(12, 12);
    cuadro->setStyleSheet(QStringLiteral("background: #FF9800; border-radius: 2px;"));
    auto *textoLeyenda = new QLabel(TextoLeyenda, m_leyenda);
    textoLeyenda->setWordWrap(true);
    leyenda->addWidget(cuadro);
    leyenda->addWidget(textoLeyenda, 1);
    // Hidden until the read finds at least one departure, so the legend never explains marks that
    // are not there.
    m_leyenda->hide();
    layout->addWidget(m_leyenda);

    m_calendario = new CalendarView(this);
    // Only the dates are passed on: with `firstDay` at 15:40 the range still starts with that
    // whole day.
    m_calendario->setRange(firstDay.date(), lastDay.date());
    m_calendario->setFocusedDay(initialDate.date());
    m_calendario->setSelectedDayPredicate([this](QDate day) { return mismoDia(m_seleccionado, day); });
    m_calendario->setCellPainter([this](QPainter &painter, const QRect &rect, const CalendarCell &cell) {
        return pintarCelda(painter, rect, cell);
    });
    connect(m_calendario, &CalendarView::daySelected, this, [this](const QDateTime &day, QDate) { onDiaTocado(day); });
    connect(m_calendario, &CalendarView::pageChanged, this, [this] { ajustarAltura(); });
    layout->addWidget(m_calendario);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("cancelarCalendario"));
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter could
    // trigger "Cancelar".
    cancelar->setAutoDefault(false);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    m_seleccionar = new QPushButton(QStringLiteral("Seleccionar"), this);
    m_seleccionar->setObjectName(QStringLiteral("seleccionarFecha"));
    m_seleccionar->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; border-radius: 6px;"
                                                " padding: 6px 16px; } QPushButton:disabled { background: #BDBDBD; }"));
    // An invalid `initialDate` leaves nothing to submit, so the button waits for the first tap.
    // The click handler tests the same condition again before it submits.
    m_seleccionar->setEnabled(m_seleccionado.isValid());
    connect(m_seleccionar, &QPushButton::clicked, this, [this] {
        if (m_seleccionado.isValid())
            submit();
    });
    botones->addWidget(cancelar);
    botones->addWidget(m_seleccionar);
    Dialogs::setPrimary(m_seleccionar);
    layout->addLayout(botones);

    // Runs last because its final steps use m_leyenda and m_calendario. With no company and no
    // signed-in user it gets there without waiting for any answer.
    _cargarSalidasProgramadas();
}

void CalendarioFechaEntrega::onDiaTocado(const QDateTime &day) {
    // A tap on the day already chosen keeps the value as it was, with its time of day.
    if (m_seleccionado.isValid() && m_seleccionado.date() == day.date())
        return;
    // The time given at opening is lost here. Opened on the 10th at 15:40, a tap on the 12th and
    // then one on the 10th leaves the view's own value for the 10th, not 15:40.
    m_seleccionado = day;
    m_seleccionar->setEnabled(true);
    m_calendario->update();
}

// Returns true when it has drawn the whole cell, number included, and false to leave the cell to
// the view. Disabled days are turned away first, so a departure on one of them gets no mark.
bool CalendarioFechaEntrega::pintarCelda(QPainter &painter, const QRect &rect, const CalendarCell &cell) const {
    if (!cell.enabled)
        return false;
    const bool salida = _esSalidaProgramada(cell.date);
    if (!salida && !cell.selected)
        return false; // today and ordinary days: the view's own look
    // QRect::center() rounds down for even sizes, which the +1 makes up for. In a 40 by 40 cell at
    // the origin d is 32 and the centre 19, so the circle runs from 4 to 36 with a margin of 4 on
    // both sides.
    const int d = qMin(rect.width(), rect.height()) - 8;
    const QRectF circulo(rect.center().x() - d / 2.0 + 1, rect.center().y() - d / 2.0 + 1, d, d);
    QFont f = font();
    painter.setRenderHint(QPainter::Antialiasing);
    // A day that is today but not chosen gets this far only if it has a departure; it takes the
    // paler fill, so the chosen day still stands out.
    if (cell.selected || cell.today) {
        QColor relleno = kAzul;
        if (!cell.selected)
            relleno.setAlphaF(0.5);
        painter.setBrush(relleno);
        painter.setPen(salida ? QPen(kNaranja, 2) : Qt::NoPen);
        painter.drawEllipse(circulo);
        f.setBold(true);
        painter.setFont(f);
        // The ellipse may have been drawn with Qt::NoPen, and text drawn without a pen would not
        // show.
        painter.setPen(Qt::white);
        painter.drawText(rect, Qt::AlignCenter, QString::number(cell.date.day()));
        if (salida)
            avion(painter, rect, Qt::white);
        return true;
    }
    // What remains is a departure day that is neither chosen nor today: an orange outline without
    // fill. Its rectangle is drawn in by 1 because half of the 2-pixel stroke falls outside the
    // path.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kNaranja, 2));
    painter.drawRoundedRect(circulo.adjusted(1, 1, -1, -1), 8, 8);
    painter.setFont(f);
    painter.setPen(QColor(0x42, 0x42, 0x42));
    painter.drawText(rect, Qt::AlignCenter, QString::number(cell.date.day()));
    avion(painter, rect, kNaranja);
    return true;
}

PageTask<> CalendarioFechaEntrega::_cargarSalidasProgramadas() {
    // The signed-in user's company is looked up only when none was given. A company given as an
    // empty string is not replaced: it ends in the branch that marks nothing.
    std::optional<QString> empresa = m_tenantId;
    if (!empresa && CurrentUser::authId()) {
        const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId(FilasUsuario::ComoMuchoUna);
        empresa = usuario.tenantId();
    }
    if (!empresa || empresa->isEmpty()) {
        Log::info(lcCalendarioEntrega(), QStringLiteral("Sin empresa: el calendario no marca salidas"));
    } else {
        const QList<QDateTime> dias = co_await SalidasProgramadasService::getSalidasProgramadas(*empresa);
        // Several departures on one date become one entry, so 08:00 and 17:00 on the same day
        // count as one in the log too.
        QSet<QDate> salidas;
        for (const QDateTime &dia : dias)
            salidas.insert(dia.date());
        m_salidas = salidas;
        Log::success(lcCalendarioEntrega(), QStringLiteral("%1 salidas programadas marcadas").arg(salidas.size()));
    }
    // Both branches end here, and the signal comes last, so whoever receives it finds cargando()
    // false, the days in place and the height settled.
    m_cargando = false;
    m_leyenda->setVisible(!m_salidas.isEmpty());
    ajustarAltura();
    m_calendario->update();
    Q_EMIT salidasCargadas();
}

// What arrives after the dialog is up (the legend, a month of six weeks) makes the dialog grow, not the calendar
// shrink and hide its last weeks.
void CalendarioFechaEntrega::ajustarAltura() {
    // Lets the layout take in a legend or month that has just changed before sizeHint() is read.
    // The dialog only grows: at 420 with 468 needed it becomes 468, and a later month that needs
    // 430 leaves it there.
    layout()->activate();
    const int necesaria = sizeHint().height();
    if (height() < necesaria)
        resize(width(), necesaria);
}

// The first two dates come in the opposite order to the constructor's, which takes `initialDate`
// before `firstDay`. All are QDateTime, so the compiler would not notice a swap.
PageTask<std::optional<QDateTime>> mostrarCalendarioFechaEntrega(QWidget *context, QDateTime firstDay,
                                                                 QDateTime initialDate, QDateTime lastDay,
                                                                 std::optional<QString> tenantId,
                                                                 std::optional<QString> titulo) {
    const std::optional<QDateTime> elegido = co_await Dialogs::ask(
        new CalendarioFechaEntrega(initialDate, firstDay, lastDay, std::move(tenantId), std::move(titulo), context),
        Dialogs::TapOutside::Closes);
    co_return elegido;
}

// The year is 365 days of 24 hours, so across a 29 February the last day falls one date short:
// from 10 January 2024 it is 9 January 2025.
PageTask<std::optional<QDateTime>> elegirDiaHastaUnAno(QWidget *context, std::optional<QDateTime> actual,
                                                       std::optional<QString> tenantId) {
    const QDateTime ahora = appClock().now();
    const std::optional<QDateTime> elegido =
        co_await mostrarCalendarioFechaEntrega(context, ahora, actual.value_or(ahora.addSecs(24 * 3600)),
                                               ahora.addSecs(qint64(365) * 24 * 3600), std::move(tenantId));
    co_return elegido;
}
