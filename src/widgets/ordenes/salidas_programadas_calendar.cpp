/*
 * Lets the user pick departure days on a calendar and save them for one tenant, in a dialog of
 * fixed width. The set m_fechas is the shared state: a load replaces it, clicks on days and chips
 * change it, and the cell painter, the chip list and the save read it. The constructor builds the
 * widgets and starts the load, which ends on the calendar page or on a notice that offers a retry.
 * Whatever changes the set must then call _actualizarLista, or the calendar and the chips show old
 * days. A successful save closes the dialog; a failed one keeps it open and explains the error in
 * a second dialog.
 */
#include "widgets/ordenes/salidas_programadas_calendar.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui/calendar_view.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fitted_scroll_area.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "widgets/ajustes/aviso_carga.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcSalidasEditor, "quenzar.salidas_editor")

namespace {

// Shared by the dialog and its scroll area, so both stop growing at the same height and the area
// scrolls from there on.
constexpr int kAltoMaximoSalidas = 700;

// Texts from the service pass through here too, so the format is fixed to plain text: a "<" or "&"
// in an error message is shown as typed and not read as markup.
QLabel *parrafo(const QString &texto, QWidget *parent, const QString &estilo = {}) {
    auto *label = new QLabel(texto, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (!estilo.isEmpty())
        label->setStyleSheet(estilo);
    return label;
}

// A hint box: its heading and numbered steps.
QWidget *cajaSolucion(QWidget *parent, const QString &titulo, const QStringList &pasos, const QString &fondo,
                      const QString &borde) {
    auto *caja = new QFrame(parent);
    // The style below selects by this name, which keeps the background and border on the box
    // itself and off the labels inside it.
    caja->setObjectName(QStringLiteral("cajaSolucion"));
    caja->setStyleSheet(QStringLiteral("#cajaSolucion { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(fondo, borde));
    auto *layout = new QVBoxLayout(caja);
    auto *cabecera = new QHBoxLayout;
    // A heading that brings its own bulb gets no icon: "💡 Solución:" is shown as it is, while
    // "Solución:" gets the help icon in front.
    if (!titulo.startsWith(QStringLiteral("💡"))) {
        auto *bombilla = new QLabel(caja);
        bombilla->setPixmap(Icons::crisp(QStringLiteral("help"), QColor(0xF5, 0x7F, 0x17), 18, 1.0));
        cabecera->addWidget(bombilla);
    }
    cabecera->addWidget(parrafo(titulo, caja, QStringLiteral("font-weight: bold;")), 1);
    layout->addLayout(cabecera);
    // Steps count from 1. The step text goes in with the last arg(), so a "%1" inside it would not
    // be taken for a placeholder.
    for (int i = 0; i < pasos.size(); ++i)
        layout->addWidget(parrafo(QStringLiteral("%1. %2").arg(i + 1).arg(pasos.at(i)), caja));
    return caja;
}

} // namespace

SalidasProgramadasCalendar::SalidasProgramadasCalendar(QString tenantId, std::optional<QString> usuarioId,
                                                       QWidget *parent)
    : QDialog(parent)
    , m_tenantId(std::move(tenantId))
    , m_usuarioId(std::move(usuarioId)) {
    setObjectName(QStringLiteral("SalidasProgramadasCalendar"));
    setWindowTitle(QStringLiteral("Salidas Programadas"));
    setFixedWidth(600);
    setMaximumHeight(kAltoMaximoSalidas);
    setStyleSheet(QStringLiteral("QDialog#SalidasProgramadasCalendar { background: white; }"));

    // As tall as what it shows (a month, two weeks or a week, with or without chosen days), scrolling only past
    // its maximum.
    auto *exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(0, 0, 0, 0);
    auto *area = new FittedScrollArea(this);
    area->setMaximumHeight(kAltoMaximoSalidas);
    exterior->addWidget(area);
    auto *contenido = new QWidget;
    area->setWidget(contenido);
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(12);

    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(contenido);
    icono->setPixmap(Icons::crisp(QStringLiteral("calendar"), Palette::kNaranja, 26, devicePixelRatioF()));
    cabecera->addWidget(icono);
    auto *titulo = new QLabel(QStringLiteral("Salidas Programadas"), contenido);
    titulo->setObjectName(QStringLiteral("dialogTitle"));
    titulo->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: bold; color: #212121;"));
    cabecera->addWidget(titulo, 1);
    auto *cerrar = new QToolButton(contenido);
    cerrar->setObjectName(QStringLiteral("cerrarSalidas"));
    cerrar->setAutoRaise(true);
    cerrar->setIcon(Icons::icon(QStringLiteral("close"), QColor(0x61, 0x61, 0x61), 20));
    connect(cerrar, &QToolButton::clicked, this, &QDialog::reject);
    cabecera->addWidget(cerrar);
    layout->addLayout(cabecera);
    layout->addWidget(parrafo(Subtitulo, contenido, QStringLiteral("color: #616161;")));

    m_pila = new QStackedWidget(contenido);
    auto *espera = new QWidget(m_pila);
    auto *esperaLayout = new QVBoxLayout(espera);
    esperaLayout->addWidget(new Spinner(espera, 36, Palette::kNaranja), 0, Qt::AlignCenter);
    // The order in which pages are added matters: the wait is index 0 and the calendar index 1,
    // and both numbers are used directly here, in the retry and in _cargarSalidasExistentes. A
    // page inserted before them would shift those numbers.
    m_pila->addWidget(espera);
    m_calendario = new CalendarView(m_pila);
    m_calendario->setObjectName(QStringLiteral("calendarioSalidas"));
    const QDate hoy = appClock().now().date();
    // The selectable days run from today to 365 days ahead, fixed when the dialog is built.
    // _onDaySelected reads the clock again, because the first day of this range can be in the past
    // if the dialog stays open over midnight.
    m_calendario->setRange(hoy, appClock().now().addDays(365).date());
    m_calendario->setFocusedDay(hoy);
    m_calendario->setAvailableFormats({CalendarFormat::Month, CalendarFormat::TwoWeeks, CalendarFormat::Week});
    m_calendario->setFormat(CalendarFormat::Month);
    m_calendario->setOutsideDaysInMonth(true);
    // Looks the day up in m_fechas at each call instead of holding a copy, so a change to the set
    // needs only a repaint.
    m_calendario->setSelectedDayPredicate([this](QDate dia) { return m_fechas.contains(dia); });
    m_calendario->setCellPainter([this](QPainter &painter, const QRect &rect, const CalendarCell &cell) {
        return pintarCelda(painter, rect, cell);
    });
    connect(m_calendario, &CalendarView::daySelected, this, &SalidasProgramadasCalendar::_onDaySelected);
    m_pila->addWidget(m_calendario);
    m_avisoCarga = new AvisoCarga(m_pila);
    // The wait page returns before the new load starts; the load itself changes the page only when
    // it ends.
    connect(m_avisoCarga, &AvisoCarga::reintentar, this, [this] {
        m_pila->setCurrentIndex(0);
        _cargarSalidasExistentes();
    });
    m_pila->addWidget(m_avisoCarga);
    m_pila->setCurrentIndex(0);
    layout->addWidget(m_pila);

    m_caja = new QFrame(contenido);
    m_caja->setObjectName(QStringLiteral("cajaFechas"));
    m_caja->setStyleSheet(QStringLiteral("#cajaFechas { background: #F5F5F5; border-radius: 8px; }"));
    auto *cajaLayout = new QVBoxLayout(m_caja);
    m_cantidad = new QLabel(m_caja);
    m_cantidad->setObjectName(QStringLiteral("cantidadFechas"));
    m_cantidad->setStyleSheet(QStringLiteral("font-weight: bold; color: #424242;"));
    cajaLayout->addWidget(m_cantidad);
    m_chips = new QWidget(m_caja);
    // _actualizarLista casts this layout to QGridLayout without a check, so another kind of layout
    // here would break it.
    new QGridLayout(m_chips);
    cajaLayout->addWidget(m_chips);
    m_caja->hide();
    layout->addWidget(m_caja);

    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), contenido);
    m_cancelar->setObjectName(QStringLiteral("dialogButton_Cancelar"));
    m_cancelar->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; padding: 8px 16px; color: #424242; }"));
    connect(m_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    botones->addWidget(m_cancelar);
    m_guardar = new QPushButton(QStringLiteral("Guardar Salidas"), contenido);
    m_guardar->setObjectName(QStringLiteral("dialogButton_Guardar Salidas"));
    // While saving, the text is emptied and only the spinner is shown; the minimum width keeps the
    // button from collapsing then.
    m_guardar->setMinimumWidth(150);
    m_guardar->setStyleSheet(QStringLiteral("QPushButton { background: #FF9800; color: white; border: none;"
                                            " border-radius: 6px; padding: 8px 16px; font-weight: bold; }"
                                            "QPushButton:disabled { background: #FFCC80; }"));
    Dialogs::setPrimary(m_guardar);
    auto *guardarLayout = new QHBoxLayout(m_guardar);
    guardarLayout->setContentsMargins(0, 0, 0, 0);
    m_guardarSpinner = new Spinner(m_guardar, 18, Qt::white);
    m_guardarSpinner->hide();
    guardarLayout->addWidget(m_guardarSpinner, 0, Qt::AlignCenter);
    connect(m_guardar, &QPushButton::clicked, this, [this] { _guardarSalidas(); });
    botones->addWidget(m_guardar);
    layout->addWidget(Dialogs::checkLabel(this));
    layout->addLayout(botones);

    // Comes last because the load finishes by using the pages, the save button and the chip box,
    // which must all exist by then. The task is not awaited; its outcome shows in the page it
    // selects and in salidasCargadas.
    _cargarSalidasExistentes();
}

bool SalidasProgramadasCalendar::event(QEvent *event) {
    // The base class handles the event first and its answer is returned unchanged; the resize is
    // only an addition. The height is compared with the hint so that a layout request that leaves
    // it right causes no resize.
    const bool handled = QDialog::event(event);
    // The layout lets the dialog grow with its content; it shrinks back here (fewer weeks, fewer chips).
    if (event->type() == QEvent::LayoutRequest && height() != sizeHint().height())
        resize(width(), sizeHint().height());
    return handled;
}

// Day, month and year without padding: 5 March 2025 gives "5/3/2025". The chips use it for their
// object names as well as their text, so a new format changes those names too.
QString SalidasProgramadasCalendar::etiquetaDia(QDate dia) {
    return QStringLiteral("%1/%2/%3").arg(dia.day()).arg(dia.month()).arg(dia.year());
}

// Returns whether it drew the cell. The order of the cases sets their priority: a chosen day looks
// chosen even if it is today, and today keeps its green circle even when it lies outside the
// focused month. Disabled cells are left alone before the painter is touched.
bool SalidasProgramadasCalendar::pintarCelda(QPainter &painter, const QRect &rect, const CalendarCell &cell) const {
    if (!cell.enabled)
        return false;
    const int d = qMin(rect.width(), rect.height()) - 8;
    // QRect::center() rounds down for even sizes, which the + 1 makes up for. In a 60 x 40 cell at
    // the origin, d is 32 and the center is (29, 19), so the circle starts at (14, 4) and leaves
    // 14 pixels on both sides and 4 above and below.
    const QRect circulo(rect.center().x() - d / 2 + 1, rect.center().y() - d / 2 + 1, d, d);
    QFont f = painter.font();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_fechas.contains(cell.date)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::kNaranja);
        painter.drawEllipse(circulo);
        f.setBold(true);
        painter.setFont(f);
        painter.setPen(Qt::white);
        painter.drawText(rect, Qt::AlignCenter, QString::number(cell.date.day()));
        // A quarter of the cell height, but at least 9 pixels: a height of 40 gives 10, and
        // anything lower gives 9. The icon is requested at twice that size and scaled down into
        // its square at the circle's lower right.
        const int lado = qMax(9, rect.height() / 4);
        painter.drawPixmap(QRect(circulo.right() - lado + 2, circulo.bottom() - lado + 2, lado, lado),
                           Icons::pixmap(QStringLiteral("flight_takeoff"), Qt::white, lado * 2));
        return true;
    }
    if (cell.today) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xC8, 0xE6, 0xC9));
        painter.drawEllipse(circulo);
        painter.setPen(QColor(0x1B, 0x5E, 0x20));
        painter.drawText(rect, Qt::AlignCenter, QString::number(cell.date.day()));
        return true;
    }
    // Only the month format greys the days of neighbouring months; in the week formats, a week
    // that crosses into another month has no outside days. Comparing the month number without the
    // year is enough, because a month page shows only adjacent months besides its own.
    if (cell.date.month() != m_calendario->focusedDay().month() && m_calendario->format() == CalendarFormat::Month) {
        painter.setPen(QColor(0x9E, 0x9E, 0x9E));
        painter.drawText(rect, Qt::AlignCenter, QString::number(cell.date.day()));
        return true;
    }
    return false;
}

// Replaces the whole set with the saved days, so days picked but not saved are lost. m_errorCarga
// keeps its old value until the read returns; during a retry the earlier error therefore still
// makes _guardarSalidas refuse.
PageTask<> SalidasProgramadasCalendar::_cargarSalidasExistentes() {
    m_cargando = true;
    const SalidasProgramadasService::LecturaSalidas lectura =
        co_await SalidasProgramadasService::leerSalidasProgramadas(m_tenantId);
    m_errorCarga = lectura.error;
    m_fechas.clear();
    // Only the date is kept, so several departures on one day become a single entry.
    for (const QDateTime &fecha : lectura.fechas)
        m_fechas.insert(fecha.date());
    m_cargando = false;
    m_guardar->setEnabled(m_errorCarga.isEmpty());
    if (m_errorCarga.isEmpty()) {
        m_avisoCarga->ocultar();
        m_pila->setCurrentIndex(1);
    } else {
        m_avisoCarga->mostrar(QStringLiteral("Error al cargar las salidas programadas"), m_errorCarga);
        m_pila->setCurrentWidget(m_avisoCarga);
    }
    // Runs after a failure as well, so that the chips match the replaced set; the signal that
    // follows is also sent in both cases.
    _actualizarLista();
    Q_EMIT salidasCargadas();
}

// Toggles the clicked day. The focus moves before the check, so a refused past day still becomes
// the focused one, but the set stays as it was.
void SalidasProgramadasCalendar::_onDaySelected(const QDateTime &dia, QDate focusedDay) {
    m_calendario->setFocusedDay(focusedDay);
    const QDate fecha = dia.date();
    const QDate hoy = appClock().now().date();
    if (fecha < hoy) {
        Dialogs::showCheck(this, QStringLiteral("No se pueden seleccionar fechas pasadas"));
        return;
    }
    // An empty text clears the message that an earlier refused click or save may have left.
    Dialogs::showCheck(this, {});
    // remove() tells whether the day was in the set: a chosen day is taken out and the insert is
    // skipped, any other day is added.
    if (!m_fechas.remove(fecha))
        m_fechas.insert(fecha);
    _actualizarLista();
}

void SalidasProgramadasCalendar::_actualizarLista() {
    // Must come before the early return below, or taking out the last day would leave its circle
    // painted.
    m_calendario->update();
    auto *grid = static_cast<QGridLayout *>(m_chips->layout());
    while (QLayoutItem *item = grid->takeAt(0)) {
        // A layout item does not own its widget, so deleting the item alone would leave the old
        // chip as a child of m_chips.
        delete item->widget();
        delete item;
    }
    m_caja->setVisible(!m_fechas.isEmpty());
    if (m_fechas.isEmpty())
        return;
    m_cantidad->setText(QString::number(m_fechas.size()) + QStringLiteral(" fecha(s) seleccionada(s):"));
    // A set has no useful order, so the days are copied to a list and sorted to put the chips in
    // date order.
    QList<QDate> ordenadas(m_fechas.cbegin(), m_fechas.cend());
    std::sort(ordenadas.begin(), ordenadas.end());
    for (int i = 0; i < ordenadas.size(); ++i) {
        const QDate dia = ordenadas.at(i);
        auto *chip = new QPushButton(Icons::icon(QStringLiteral("close"), QColor(0xE6, 0x51, 0x00), 14),
                                     etiquetaDia(dia), m_chips);
        chip->setObjectName(QStringLiteral("chipFecha_") + etiquetaDia(dia));
        // Reversing the direction puts the close icon to the right of the date.
        chip->setLayoutDirection(Qt::RightToLeft);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setToolTip(QStringLiteral("Quitar"));
        chip->setStyleSheet(QStringLiteral("QPushButton { background: #FFE0B2; color: #E65100; border: none;"
                                           " border-radius: 12px; padding: 4px 10px; }"));
        connect(chip, &QPushButton::clicked, this, [this, dia] {
            m_fechas.remove(dia);
            _actualizarLista();
        });
        // Four chips to a row: the sixth one (i = 5) goes to row 1, column 1.
        grid->addWidget(chip, i / 4, i % 4);
        chip->show();
    }
}

void SalidasProgramadasCalendar::_mostrarMensaje(const QString &texto, const QColor &color, int ms) {
    SnackBar::show(this, texto, color, std::chrono::milliseconds(ms));
}

// Builds one line for each count above zero. With 3 saved, 1 switched off and 2 orders updated
// there are three lines; with nothing saved or switched off, a general sentence stands in for the
// first two. The orders line can begin with a line break because some text precedes it by then.
QString SalidasProgramadasCalendar::mensajeExito(const ResultadoSalidas &resultado) {
    QString mensaje;
    if (resultado.guardadas > 0)
        mensaje = QStringLiteral("✅ %1 salida(s) programada(s) guardada(s) exitosamente").arg(resultado.guardadas);
    if (resultado.desactivadas > 0) {
        if (!mensaje.isEmpty())
            mensaje += QLatin1Char('\n');
        mensaje +=
            QStringLiteral("🗑️ %1 fecha(s) eliminada(s) de las salidas programadas").arg(resultado.desactivadas);
    }
    if (resultado.guardadas == 0 && resultado.desactivadas == 0)
        mensaje = QStringLiteral("✅ Cambios guardados exitosamente");
    if (resultado.ordenesActualizadas > 0)
        mensaje +=
            QStringLiteral("\n🚚 %1 orden(es) actualizada(s) a \"EN TRANSITO\"").arg(resultado.ordenesActualizadas);
    return mensaje;
}

// One match in either the main error or any of the records is enough. The search is by substring
// and is case-sensitive, so it depends on the exact wording of the server's messages.
bool SalidasProgramadasCalendar::esErrorDeTrigger(const QString &error, const QStringList &registros) {
    const auto apunta = [](const QString &texto) {
        return texto.contains(QStringLiteral("repartidor_id")) || texto.contains(QStringLiteral("record \"new\""));
    };
    return apunta(error) || std::any_of(registros.cbegin(), registros.cend(), apunta);
}

PageTask<> SalidasProgramadasCalendar::_guardarSalidas() {
    // Without the saved days the chosen ones are not the company's: the save would switch the others off.
    if (!m_errorCarga.isEmpty()) {
        Dialogs::showCheck(this,
                           QStringLiteral("No se pueden guardar las salidas: no se pudieron cargar las guardadas. ") +
                               m_errorCarga);
        co_return;
    }
    // An empty set is refused, so this dialog cannot be used to remove every saved day; at least
    // one must stay chosen.
    if (m_fechas.isEmpty()) {
        Dialogs::showCheck(this, QStringLiteral("Selecciona al menos una fecha de salida"));
        co_return;
    }
    m_guardando = true;
    // Both buttons stay disabled until the service answers, so a second press cannot start another
    // save meanwhile.
    m_cancelar->setEnabled(false);
    m_guardar->setEnabled(false);
    m_guardar->setText(QString());
    m_guardarSpinner->show();
    // The days are copied before the wait, each as midnight local time, so a click on the calendar
    // during the save does not alter what is sent.
    QList<QDateTime> fechas;
    for (const QDate &dia : std::as_const(m_fechas))
        fechas.append(QDateTime(dia, QTime(0, 0)));
    const ResultadoSalidas resultado =
        co_await SalidasProgramadasService::guardarSalidasProgramadas(fechas, m_tenantId, m_usuarioId);
    m_guardando = false;
    m_cancelar->setEnabled(true);
    m_guardar->setEnabled(m_errorCarga.isEmpty());
    m_guardarSpinner->hide();
    m_guardar->setText(QStringLiteral("Guardar Salidas"));
    if (resultado.success) {
        _mostrarMensaje(mensajeExito(resultado), Palette::kVerde, 5000);
        accept();
        co_return;
    }
    // The service may fail without a text; the fallback keeps the log entry and the error dialog
    // from being empty.
    const QString error = resultado.error.isEmpty() ? QStringLiteral("Error desconocido") : resultado.error;
    Log::error(lcSalidasEditor(), QStringLiteral("Error al guardar salidas: %1").arg(error));
    if (resultado.details)
        Log::error(lcSalidasEditor(), QStringLiteral("Detalles: %1").arg(*resultado.details));
    const QStringList errores = resultado.errores.value_or(QStringList());
    // The records go to the log in full. The error dialog does not display them and uses them only
    // to choose its hint.
    for (const QString &e : resultado.registros)
        Log::error(lcSalidasEditor(), QStringLiteral("• %1").arg(e));
    co_await _mostrarErrorGuardar(error, errores, resultado.registros);
}

// The parameters are taken by value so that the coroutine holds its own copies and does not depend
// on the caller's strings while suspended.
PageTask<> SalidasProgramadasCalendar::_mostrarErrorGuardar(QString error, QStringList errores, QStringList registros) {
    auto *dialogo = new QDialog(this);
    dialogo->setObjectName(QStringLiteral("errorGuardarSalidas"));
    dialogo->setWindowTitle(QStringLiteral("Error al Guardar"));
    dialogo->setMinimumWidth(460);
    auto *layout = new QVBoxLayout(dialogo);
    layout->setContentsMargins(24, 20, 24, 16);
    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(dialogo);
    icono->setPixmap(Icons::crisp(QStringLiteral("error"), Palette::kRojoError, 26, devicePixelRatioF()));
    cabecera->addWidget(icono);
    auto *titulo = parrafo(QStringLiteral("Error al Guardar"), dialogo,
                           QStringLiteral("color: #DC2626; font-size: 18px; font-weight: bold;"));
    titulo->setObjectName(QStringLiteral("dialogTitle"));
    cabecera->addWidget(titulo, 1);
    layout->addLayout(cabecera);
    // Shows only what comes before the first blank line: "A\n\nB" is shown as "A". The hints below
    // still test the whole text, which the caller has already logged.
    const int corte = error.indexOf(QStringLiteral("\n\n"));
    layout->addWidget(parrafo(corte < 0 ? error : error.left(corte), dialogo));
    // At most one of the three blocks appears, and the order decides: a trigger error wins even
    // when specific errors came with it. The missing-table case needs the text to equal the
    // service's constant exactly, so adding anything to that message would lose the hint.
    if (esErrorDeTrigger(error, registros)) {
        layout->addWidget(cajaSolucion(
            dialogo, QStringLiteral("Solución:"),
            {QStringLiteral("Avisa al soporte de la plataforma: el servidor necesita una corrección para guardar "
                            "salidas programadas."),
             QStringLiteral("Inténtalo de nuevo cuando lo hayan corregido.")},
            QStringLiteral("#FFFDE7"), QStringLiteral("#FBC02D")));
    } else if (error == SalidasProgramadasService::ErrorSinTabla) {
        layout->addWidget(cajaSolucion(dialogo, QStringLiteral("💡 Solución:"),
                                       {QStringLiteral("Revisa tu conexión a internet e inténtalo de nuevo."),
                                        QStringLiteral("Si sigue fallando, avisa al soporte de la plataforma.")},
                                       QStringLiteral("#FFF3E0"), QStringLiteral("#FFB74D")));
    } else if (!errores.isEmpty()) {
        layout->addWidget(
            parrafo(QStringLiteral("Errores específicos:"), dialogo, QStringLiteral("font-weight: bold;")));
        // Lists the first three errors at most; with five, the last two are not shown.
        for (int i = 0; i < std::min<int>(3, int(errores.size())); ++i)
            layout->addWidget(parrafo(QStringLiteral("• ") + errores.at(i), dialogo));
    }
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    auto *entendido = new QPushButton(QStringLiteral("Entendido"), dialogo);
    entendido->setObjectName(QStringLiteral("dialogButton_Entendido"));
    connect(entendido, &QPushButton::clicked, dialogo, &QDialog::accept);
    botones->addWidget(entendido);
    layout->addLayout(botones);
    co_await Dialogs::open(dialogo);
}
