// quenzar-test: backend
#include "platform/ui/calendar_view.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

namespace {

// Looks among the top-level widgets, because the calendar opens as a window of its own. Returns
// nullptr while none is visible, so tests poll it with QTRY_VERIFY before using the pointer. The
// visibility check also passes over a calendar that was closed but still exists, which matters
// when one test opens two in a row.
CalendarioFechaEntrega *abierto() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<CalendarioFechaEntrega *>(w); c && c->isVisible())
            return c;
    return nullptr;
}

// Clicks the centre of the day's cell in `view`. A day that has no cell in the page shown fails
// the check, and that returns from this helper only: no click is sent and the caller goes on with
// its next line. A disabled day of the month shown still has a cell, so it can be tapped to prove
// that nothing happens.
void tocar(CalendarView *view, QDate day) {
    const QRect cell = view->cellRect(day);
    QVERIFY2(!cell.isEmpty(), qPrintable(day.toString(Qt::ISODate)));
    QTest::mouseClick(view, Qt::LeftButton, {}, cell.center());
}

// Share of pixels of `cell` close to `color`.
double parte(const QImage &image, const QRect &cell, const QColor &color) {
    // `bottom()` and `right()` are the last pixels inside a QRect, hence the `<=` in both loops.
    // An empty cell runs neither loop and gives 0.0 instead of dividing by zero.
    int n = 0;
    int total = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ++total;
            // Each channel may differ by up to 39, which takes in the softened edges of a drawn
            // line. For `kNaranja` (255, 152, 0) that means red from 216, green 113 to 191 and
            // blue up to 39.
            if (qAbs(c.red() - color.red()) < 40 && qAbs(c.green() - color.green()) < 40 &&
                qAbs(c.blue() - color.blue()) < 40)
                ++n;
        }
    return total ? double(n) / total : 0.0;
}

// The two colours lie far enough apart that no pixel counts for both: orange needs a red of at
// least 216, blue one of at most 64.
const QColor kNaranja(0xFF, 0x98, 0x00);
const QColor kAzul(0x19, 0x76, 0xD2);

} // namespace

// The tests that open the dialog follow one sequence: fix the clock at 5 March 2026, 10:30, start
// the harness with a bare page, call `abrir()`, wait for `abierto()`, act on the calendar and wait
// for `terminado`. The clock is declared before the harness, so it is destroyed after it and the
// date holds for as long as the harness lives.
class TestCalendarioFechaEntrega : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // What one opening of the calendar answered.
    struct Apertura {
        // Needed beside `valor`, which is empty both before the dialog answers and after it closes
        // without a choice.
        bool terminado = false;
        std::optional<QDateTime> valor;
    };

    // A coroutine that waits for the dialog while the test goes on driving it. The arguments come
    // by value so that they live in the coroutine across the wait, and the shared pointer keeps
    // the result alive even if a failed check makes the test function return first.
    PageTask<> abrir(QWidget *contexto, QDateTime first, QDateTime initial, QDateTime last,
                     std::optional<QString> tenant, std::optional<QString> titulo, std::shared_ptr<Apertura> out) {
        out->valor = co_await mostrarCalendarioFechaEntrega(contexto, first, initial, last, tenant, titulo);
        // Set last: once a test sees it true, `valor` is final.
        out->terminado = true;
    }

private Q_SLOTS:
    // Runs once before the tests; when it fails, Qt Test runs none of them.
    void initTestCase() {
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // What "Seleccionar" hands back: the initial value untouched, or midnight UTC of a tapped day.
    void resultado_data() {
        QTest::addColumn<int>("tocarDias"); // days after the initial day to tap; -1: none
        QTest::addColumn<bool>("seleccionar");
        QTest::newRow("select without a tap") << -1 << true;
        QTest::newRow("tap the selected day, select") << 0 << true;
        QTest::newRow("tap another day, select") << 3 << true;
        QTest::newRow("tap another day, cancel") << 3 << false;
    }
    void resultado() {
        QFETCH(int, tocarDias);
        QFETCH(bool, seleccionar);
        FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 30)));
        AppHarness app;
        auto *page = new QWidget;
        app.start(page);
        const QDateTime now = clock.now();
        // 6 March at 10:30 local time. The odd time of day tells the untouched initial value from
        // a tapped day, which comes back as midnight.
        const QDateTime initial = now.addSecs(24 * 3600);
        auto out = std::make_shared<Apertura>();
        abrir(page, now, initial, now.addDays(365), QStringLiteral("00000000-0000-0000-0000-000000000000"),
              std::nullopt, out);
        QTRY_VERIFY(abierto());
        CalendarioFechaEntrega *cal = abierto();
        // The dialog is visible before its load has ended, so the tap waits for the load.
        QTRY_VERIFY(!cal->cargando());
        if (tocarDias >= 0)
            tocar(cal->calendario(), initial.date().addDays(tocarDias));
        QVERIFY(Ui::click(cal, seleccionar ? QStringLiteral("Seleccionar") : QStringLiteral("Cancelar")));
        QTRY_VERIFY(out->terminado);
        if (!seleccionar) {
            // In this row 9 March was tapped before "Cancelar", so the tap alone must not produce
            // a value.
            QVERIFY(!out->valor);
            return;
        }
        QVERIFY(out->valor);
        if (tocarDias <= 0) {
            QCOMPARE(*out->valor, initial);
            // QDateTime compares moments, so the comparison above would also accept the same
            // instant expressed in UTC. The time and the spec are checked to show that the value
            // is still the local one passed in.
            QCOMPARE(out->valor->time(), QTime(10, 30));
            QCOMPARE(out->valor->timeSpec(), Qt::LocalTime);
        } else {
            // 6 March plus the 3 days of `tocarDias` is 9 March. The 10:30 of the initial value is
            // dropped and the day is given in UTC.
            QCOMPARE(*out->valor, QDateTime(QDate(2026, 3, 9), QTime(0, 0), Qt::UTC));
        }
    }

    // Ways of closing without a choice: the close button and a tap outside.
    void cerrarSinElegir_data() {
        QTest::addColumn<bool>("fuera");
        QTest::newRow("close button") << false;
        QTest::newRow("tap outside") << true;
    }
    void cerrarSinElegir() {
        QFETCH(bool, fuera);
        FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 30)));
        AppHarness app;
        auto *page = new QWidget;
        app.start(page);
        app.window()->resize(800, 600);
        auto out = std::make_shared<Apertura>();
        abrir(page, clock.now(), clock.now().addDays(1), clock.now().addDays(365), std::nullopt, std::nullopt, out);
        QTRY_VERIFY(abierto());
        CalendarioFechaEntrega *cal = abierto();
        // Chooses another day first, so that closing has a pending choice to discard.
        tocar(cal->calendario(), QDate(2026, 3, 20));
        if (fuera) {
            QWidget *barrier = app.window()->findChild<QWidget *>(QStringLiteral("dialogBarrier"));
            QVERIFY(barrier);
            // The click is sent to the barrier itself, near its top left corner.
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            QTest::mouseClick(cal->findChild<QWidget *>(QStringLiteral("cerrarCalendario")), Qt::LeftButton);
        }
        QTRY_VERIFY(out->terminado);
        QVERIFY(!out->valor);
        // The barrier's removal gets its own wait, as it may come after the result.
        QTRY_VERIFY(!app.window()->findChild<QWidget *>(QStringLiteral("dialogBarrier")));
    }

    // The selectable range: today up to a year ahead; earlier days are drawn grey and refuse taps.
    void rangoYTitulo() {
        FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 30)));
        AppHarness app;
        auto *page = new QWidget;
        app.start(page);
        auto out = std::make_shared<Apertura>();
        abrir(page, clock.now(), clock.now().addDays(1), clock.now().addDays(365), std::nullopt,
              QStringLiteral("Seleccionar Fecha de Recogida"), out);
        QTRY_VERIFY(abierto());
        CalendarioFechaEntrega *cal = abierto();
        QVERIFY(Ui::showsText(cal, QStringLiteral("Seleccionar Fecha de Recogida")));
        CalendarView *view = cal->calendario();
        QCOMPARE(view->title(), QStringLiteral("Marzo 2026"));
        // Both ends of the range can be chosen: 5 March 2026 is the first day, and 365 days later
        // is 5 March 2027. The days just outside are refused.
        QVERIFY(!view->isEnabledDay(QDate(2026, 3, 4)));
        QVERIFY(view->isEnabledDay(QDate(2026, 3, 5)));
        QVERIFY(view->isEnabledDay(QDate(2027, 3, 5)));
        QVERIFY(!view->isEnabledDay(QDate(2027, 3, 6)));
        // The first month cannot go back; neighbouring months' days are empty cells.
        QVERIFY(!view->findChild<QWidget *>(QStringLiteral("calendarPrevious"))->isEnabled());
        QVERIFY(view->cellRect(QDate(2026, 2, 28)).isEmpty());
        QVERIFY(view->cellRect(QDate(2026, 4, 1)).isEmpty());
        tocar(view, QDate(2026, 3, 2)); // before the first day: ignored
        // Still 6 March at 10:30, the initial value with its time.
        QCOMPARE(cal->diaSeleccionado(), clock.now().addDays(1));
        QTest::mouseClick(view->findChild<QWidget *>(QStringLiteral("calendarNext")), Qt::LeftButton);
        QCOMPARE(view->title(), QStringLiteral("Abril 2026"));
        QVERIFY(!view->findChild<QWidget *>(QStringLiteral("calendarFormatButton"))->isVisible());
        QVERIFY(Ui::click(cal, QStringLiteral("Cancelar")));
        QTRY_VERIFY(out->terminado);
    }

    // Departure days of the company: marked in orange, with the legend; a departure before the first day is
    // drawn as a disabled day; one after the last day still brings the legend.
    void salidasMarcadas() {
        FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 30)));
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, QStringLiteral("ADMINISTRADOR"));
        QVERIFY(signInClient(admin.email, admin.password));
        // Four departures, of which only 20 March is stored as inactive. 3 March lies before the
        // first selectable day and 5 March is that day itself.
        for (const QString &dia : {QStringLiteral("2026-03-03"), QStringLiteral("2026-03-05"),
                                   QStringLiteral("2026-03-12"), QStringLiteral("2026-03-20")})
            QVERIFY(backend.exec(QStringLiteral("insert into salidas_programadas (tenant_id, fecha_salida, activa) "
                                                "values (?::uuid, ?::date, ?)"),
                                 {company.id, dia, dia != QLatin1String("2026-03-20")}));
        AppHarness app;
        auto *page = new QWidget;
        app.start(page);
        auto out = std::make_shared<Apertura>();
        // No company passed: the signed-in user's is used.
        abrir(page, clock.now(), clock.now().addDays(1), clock.now().addDays(365), std::nullopt, std::nullopt, out);
        QTRY_VERIFY(abierto());
        CalendarioFechaEntrega *cal = abierto();
        QVERIFY(Ui::showsText(cal, CalendarioFechaEntrega::TituloPorDefecto));
        QTRY_VERIFY(!cal->cargando());
        // The set keeps 3 March although that day cannot be chosen: the range affects how a day is
        // drawn, not what is loaded. The inactive 20 March is left out.
        QCOMPARE(cal->salidasProgramadas(), (QSet<QDate>{QDate(2026, 3, 3), QDate(2026, 3, 5), QDate(2026, 3, 12)}));
        QVERIFY(Ui::showsText(cal, CalendarioFechaEntrega::TextoLeyenda));

        CalendarView *view = cal->calendario();
        // A fixed width keeps the size of the cells, and so the measured shares, independent of
        // the dialog's layout.
        view->resize(350, view->sizeHint().height());
        // Grabs the view and not the dialog, so that the image has the same origin as
        // `cellRect()`.
        const QImage image = view->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        // `cellRect()` is in logical pixels and the image in device pixels. At a ratio of 2, a
        // cell of 50 × 48 at (50, 40) is read as 100 × 96 at (100, 80).
        auto celda = [&](QDate d) {
            const QRect r = view->cellRect(d);
            return QRect((r.topLeft() * dpr), r.size() * dpr);
        };
        // An ordinary departure: orange border, no blue.
        QVERIFY(parte(image, celda(QDate(2026, 3, 12)), kNaranja) > 0.03);
        QVERIFY(parte(image, celda(QDate(2026, 3, 12)), kAzul) < 0.01);
        // Today, a departure, not selected: an orange border around a paler blue.
        QVERIFY(parte(image, celda(QDate(2026, 3, 5)), kNaranja) > 0.03);
        // Before the first day: no highlight.
        QVERIFY(parte(image, celda(QDate(2026, 3, 3)), kNaranja) < 0.005);
        // The selected day (tomorrow): the filled blue circle.
        QVERIFY(parte(image, celda(QDate(2026, 3, 6)), kAzul) > 0.2);
        // An inactive departure is no departure.
        QVERIFY(parte(image, celda(QDate(2026, 3, 20)), kNaranja) < 0.005);

        // Selecting today's departure turns it into the filled blue circle, still with the orange border.
        tocar(view, QDate(2026, 3, 5));
        // The first image is a snapshot from before the tap, so the view must be grabbed again.
        const QImage after = view->grab().toImage();
        QVERIFY(parte(after, celda(QDate(2026, 3, 5)), kAzul) > 0.2);
        QVERIFY(parte(after, celda(QDate(2026, 3, 5)), kNaranja) > 0.03);
        // The picture is written only when the variable names a directory, which is created if it
        // does not exist.
        const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            cal->grab().save(QDir(dir).filePath(QStringLiteral("calendario_fecha_entrega.png")));
        QVERIFY(Ui::click(cal, QStringLiteral("Cancelar")));
        QTRY_VERIFY(out->terminado);
    }

    // The legend arrives after the dialog is up, and months have four to six weeks: the dialog grows so that every
    // week of the month shown stays in view, whatever came in after it opened.
    void cadaSemanaSeVe() {
        FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 30)));
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, QStringLiteral("ADMINISTRADOR"));
        QVERIFY(signInClient(admin.email, admin.password));
        QVERIFY(backend.exec(QStringLiteral("insert into salidas_programadas (tenant_id, fecha_salida, activa) "
                                            "values (?::uuid, '2026-03-12'::date, true)"),
                             {company.id}));
        AppHarness app;
        auto *page = new QWidget;
        app.start(page);
        auto out = std::make_shared<Apertura>();
        abrir(page, clock.now(), clock.now().addDays(1), clock.now().addDays(365), company.id, std::nullopt, out);
        QTRY_VERIFY(abierto());
        CalendarioFechaEntrega *cal = abierto();
        QTRY_VERIFY(!cal->cargando());
        QVERIFY(Ui::showsText(cal, CalendarioFechaEntrega::TextoLeyenda));
        CalendarView *view = cal->calendario();
        // Retried because the layout may settle only after the legend has come in.
        QTRY_VERIFY2(view->height() >= view->sizeHint().height(),
                     qPrintable(QStringLiteral("%1 < %2").arg(view->height()).arg(view->sizeHint().height())));
        // May 2026 spreads over six weeks (Friday the 1st to Sunday the 31st).
        view->nextPage();
        // Two pages on from March. Weeks start on Sunday here, so March and April 2026 take five
        // rows, while 31 May falls alone in a sixth: the dialog has to grow after it was laid out
        // for five.
        view->nextPage();
        QCOMPARE(view->focusedDay().month(), 5);
        QTRY_VERIFY2(view->height() >= view->sizeHint().height(),
                     qPrintable(QStringLiteral("%1 < %2").arg(view->height()).arg(view->sizeHint().height())));
        // `bottom()` is the cell's last pixel row, so it must be below the height, not equal to
        // it.
        QVERIFY(view->cellRect(QDate(2026, 5, 31)).bottom() < view->height());
        QVERIFY(Ui::click(cal, QStringLiteral("Cancelar")));
        QTRY_VERIFY(out->terminado);
    }

    // Opens the calendar twice for one company: first with no departures, then with a single one
    // on 1 June 2027, past the last selectable day of 5 March 2027. The legend therefore depends
    // on the company having a departure, not on a marked day being in range.
    void sinSalidasNoHayLeyenda() {
        FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 30)));
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, QStringLiteral("ADMINISTRADOR"));
        QVERIFY(signInClient(admin.email, admin.password));
        AppHarness app;
        auto *page = new QWidget;
        app.start(page);
        auto out = std::make_shared<Apertura>();
        abrir(page, clock.now(), clock.now().addDays(1), clock.now().addDays(365), company.id, std::nullopt, out);
        QTRY_VERIFY(abierto());
        CalendarioFechaEntrega *cal = abierto();
        QTRY_VERIFY(!cal->cargando());
        QVERIFY(!Ui::showsText(cal, CalendarioFechaEntrega::TextoLeyenda));
        // A departure after the last day alone brings the legend.
        QVERIFY(backend.exec(QStringLiteral("insert into salidas_programadas (tenant_id, fecha_salida) values "
                                            "(?::uuid, '2027-06-01')"),
                             {company.id}));
        QVERIFY(Ui::click(cal, QStringLiteral("Cancelar")));
        QTRY_VERIFY(out->terminado);
        // A fresh result is needed: `terminado` is already true in the first one, so waiting on it
        // again would pass at once.
        auto again = std::make_shared<Apertura>();
        abrir(page, clock.now(), clock.now().addDays(1), clock.now().addDays(365), company.id, std::nullopt, again);
        QTRY_VERIFY(abierto());
        // The earlier pointer belongs to the dialog that was closed.
        cal = abierto();
        QTRY_VERIFY(!cal->cargando());
        QVERIFY(Ui::showsText(cal, CalendarioFechaEntrega::TextoLeyenda));
        QVERIFY(Ui::click(cal, QStringLiteral("Cancelar")));
        QTRY_VERIFY(again->terminado);
    }

    // The layouts the departures editor uses: two weeks and one week of consecutive days, paging by their length.
    void formatosCortos() {
        FakeClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 30)));
        CalendarView view;
        view.setRange(QDate(2026, 1, 1), QDate(2026, 12, 31));
        view.setFocusedDay(QDate(2026, 3, 31));
        view.setAvailableFormats({CalendarFormat::Month, CalendarFormat::TwoWeeks, CalendarFormat::Week});
        view.resize(350, 400);
        QSignalSpy formats(&view, &CalendarView::formatChanged);
        auto *button = view.findChild<QPushButton *>(QStringLiteral("calendarFormatButton"));
        // The view is never shown in this test, so `isVisible()` would be false for its children
        // whatever their state. `isHidden()` tells whether the button itself was hidden.
        QVERIFY(button && !button->isHidden());
        // The button names the format a click leads to, not the current one: it reads "2 semanas"
        // while the month is shown. Clicks go from month to two weeks to week and back to month.
        QCOMPARE(button->text(), QStringLiteral("2 semanas"));
        button->click();
        QCOMPARE(view.format(), CalendarFormat::TwoWeeks);
        QCOMPARE(formats.size(), 1);
        // The page starts on the Sunday on or before the focused day: 31 March is a Tuesday, so it
        // runs from 29 March through 11 April, 14 days.
        QCOMPARE(view.firstVisibleDay(), QDate(2026, 3, 29));
        QCOMPARE(view.lastVisibleDay(), QDate(2026, 4, 11));
        QVERIFY(!view.cellRect(QDate(2026, 4, 2)).isEmpty()); // the next month's days are shown here
        QSignalSpy picked(&view, &CalendarView::daySelected);
        QTest::mouseClick(&view, Qt::LeftButton, {}, view.cellRect(QDate(2026, 4, 8)).center());
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).toDateTime(), QDateTime(QDate(2026, 4, 8), QTime(0, 0), Qt::UTC));
        // 8 April is in the second of the two weeks shown; selecting it must not move its week to
        // the top.
        QCOMPARE(view.firstVisibleDay(), QDate(2026, 3, 29)); // the page stays
        view.nextPage();
        QCOMPARE(view.firstVisibleDay(), QDate(2026, 4, 12));
        button->click();
        QCOMPARE(view.format(), CalendarFormat::Week);
        QCOMPARE(view.lastVisibleDay(), view.firstVisibleDay().addDays(6));
        view.previousPage();
        // One week back from the week of 12 April: paging now moves by 7 days, where the two-week
        // page moved by 14.
        QCOMPARE(view.firstVisibleDay(), QDate(2026, 4, 5));
        button->click();
        QCOMPARE(view.format(), CalendarFormat::Month);
    }
};

QUENZAR_TEST_MAIN(TestCalendarioFechaEntrega)
#include "tst_calendario_fecha_entrega.moc"
