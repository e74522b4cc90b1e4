// quenzar-test: backend
// quenzar-test: timeout 240
#include "platform/app_form.h"
#include "platform/clock.h"
#include "platform/ui/calendar_view.h"
#include "platform/ui/snack_bar.h"
#include "support/fake_platform.h"
#include "support/ordenes_table_rig.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"
#include "support/write_fault.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"
#include "widgets/ordenes/salidas_programadas_calendar.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace rig;

namespace {

// Gives the text of the newest snack bar found for w, or an empty string while there is none, so a
// QTRY_ comparison can call it again and again until the bar appears.
QString snack(QWidget *w) {
    SnackBar *bar = Ui::newestSnack(w);
    return bar ? bar->text() : QString();
}

// Asks the backend itself for the company's departure days instead of trusting the editor. Rows
// with activa false are left out, so one comparison shows both that the kept days stay and that
// the dropped ones are gone. The order by makes the list ascending, so expected lists must be
// written from the earliest day on.
QStringList diasGuardados(const QString &tenantId) {
    QStringList dias;
    for (const auto &fila : TestBackend::instance().query(
             QStringLiteral("select fecha_salida::text as d from salidas_programadas where tenant_id = ?::uuid and "
                            "activa order by fecha_salida"),
             {tenantId}))
        dias << fila.value("d").toString();
    return dias;
}

// Clicks the middle of the day's cell with a real mouse event. The day must be on the page being
// drawn: an empty cellRect fails with the date in the message. QVERIFY2 returns only from this
// helper, so the calling test is marked as failed but still runs its next line.
void tocarDia(CalendarView *calendario, QDate dia) {
    const QRect celda = calendario->cellRect(dia);
    QVERIFY2(!celda.isEmpty(), qPrintable(dia.toString(Qt::ISODate)));
    QTest::mouseClick(calendario, Qt::LeftButton, {}, celda.center());
}

} // namespace

// Each test creates its own company, and since every query here filters by tenant_id or by an
// order's id, rows left by other tests do not count. The editor is reached in two ways: through
// the button of a real orders table (abrirEditor), where the table's reaction matters too, or
// built directly on a plain host after signInClient, where only the editor is of interest.
class TestSalidasProgramadasCalendar : public QObject {
    Q_OBJECT

    TestBackend &be = TestBackend::instance();

    // The editor opened from the orders table's header button, loaded.
    SalidasProgramadasCalendar *abrirEditor(Mesa &mesa) {
        // A button that cannot be clicked gives nullptr at once, without the long wait below;
        // callers check the result with QVERIFY before using it.
        if (!Ui::click(mesa.page, QStringLiteral("Salidas Programadas")))
            return nullptr;
        SalidasProgramadasCalendar *editor = nullptr;
        // The dialog is looked up afresh on each turn because it may not exist yet right after the
        // click. Waiting for cargando() to end as well matters: the saved days come with that
        // load, and a test that looked earlier would compare an incomplete selection.
        const bool abierto = QTest::qWaitFor(
            [&] {
                editor = qobject_cast<SalidasProgramadasCalendar *>(Ui::dialog(QStringLiteral("Salidas Programadas")));
                return editor && !editor->cargando();
            },
            kEsperaLarga);
        // After a timeout the variable may still point at a dialog that is loading, so the outcome
        // of the wait decides, not the pointer.
        return abierto ? editor : nullptr;
    }

    // Turns pages forward until the day has a cell, then clicks it; a second call with the same
    // day takes the choice back.
    static void marcarDiaEnVista(SalidasProgramadasCalendar *editor, QDate dia) {
        CalendarView *c = editor->calendario();
        // The second condition ends the loop once the view has reached or passed the day. A day
        // lying before the view therefore fails in tocarDia instead of turning pages without end.
        while (c->cellRect(dia).isEmpty() && c->lastVisibleDay() < dia)
            c->nextPage();
        tocarDia(c, dia);
    }

private Q_SLOTS:
    // Qt runs this before each test function and each of its data rows, and skips the body when a
    // check here fails. The desktop form, the credential store and the backend client are
    // therefore set anew for every row.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void texts() {
        // Day first and no leading zeros: 5 March 2026 reads 5/3/2026. The chips' object names are
        // built from this same text, so a change of format also changes how the tests below find
        // them.
        QCOMPARE(SalidasProgramadasCalendar::etiquetaDia(QDate(2026, 3, 5)), QStringLiteral("5/3/2026"));
        ResultadoSalidas r;
        r.success = true;
        r.guardadas = 2;
        r.desactivadas = 1;
        QCOMPARE(
            SalidasProgramadasCalendar::mensajeExito(r),
            QStringLiteral("✅ 2 salida(s) programada(s) guardada(s) exitosamente\n🗑️ 1 fecha(s) eliminada(s) de "
                           "las salidas programadas"));
        // Counts of zero leave their lines out. With nothing saved and nothing switched off, the
        // first line becomes the general success text, and only the three moved orders add a line
        // of their own.
        r.guardadas = 0;
        r.desactivadas = 0;
        r.ordenesActualizadas = 3;
        QCOMPARE(SalidasProgramadasCalendar::mensajeExito(r),
                 QStringLiteral("✅ Cambios guardados exitosamente\n🚚 3 orden(es) actualizada(s) a \"EN TRANSITO\""));
    }

    // Which failures point at the courier-statistics trigger.
    void triggerRelatedErrors_data() {
        // The first two columns are the two arguments of esErrorDeTrigger, the general error and
        // the list of errors per day; the third is the expected answer.
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("errores");
        QTest::addColumn<bool>("trigger");
        // The column name in the general error is enough by itself, with an empty list.
        QTest::newRow("repartidor_id in the text") << "column repartidor_id does not exist" << QStringList() << true;
        // Here the general error says nothing of a trigger; the mark is found only inside an entry
        // of the list, behind its date.
        QTest::newRow("record \"new\" in the list")
            << "No se pudo guardar ninguna salida programada"
            << QStringList({"2026-01-01: record \"new\" has no field \"x\""}) << true;
        // The quotes around new belong to the mark: without them the same words do not count.
        QTest::newRow("record new without quotes") << "record new" << QStringList() << false;
        QTest::newRow("table missing") << SalidasProgramadasService::ErrorSinTabla << QStringList() << false;
    }

    void triggerRelatedErrors() {
        QFETCH(QString, error);
        QFETCH(QStringList, errores);
        QFETCH(bool, trigger);
        QCOMPARE(SalidasProgramadasCalendar::esErrorDeTrigger(error, errores), trigger);
    }

    // No days saved: no list, and an empty set cannot be saved; days toggle; a past day is refused.
    void chooseAndRefuse() {
        const auto company = be.createCompany();
        Mesa mesa;
        QVERIFY(mesa.abrir(be.createUser(company, Rol::Administrador)));
        SalidasProgramadasCalendar *editor = abrirEditor(mesa);
        QVERIFY(editor);
        QVERIFY(Ui::showsText(editor, SalidasProgramadasCalendar::Subtitulo));
        // The box for the chosen days exists from the start and is only hidden, so the test asks
        // for its visibility and not for its existence.
        QVERIFY(!editor->findChild<QWidget *>("cajaFechas")->isVisible());
        QVERIFY(Ui::click(editor, QStringLiteral("Guardar Salidas")));
        QCOMPARE(Ui::dialogCheck(editor), QStringLiteral("Selecciona al menos una fecha de salida"));

        // Tomorrow is the nearest day that is not today and can be chosen. On the last day of a
        // month it may lie on the next page, which is why it is clicked through marcarDiaEnVista.
        const QDate hoy = QDate::currentDate();
        const QDate manana = hoy.addDays(1);
        marcarDiaEnVista(editor, manana);
        QCOMPARE(editor->fechasSeleccionadas(), QSet<QDate>({manana}));
        QVERIFY(Ui::showsText(editor, QStringLiteral("1 fecha(s) seleccionada(s):")));
        QVERIFY(Ui::showsText(editor, SalidasProgramadasCalendar::etiquetaDia(manana)));
        // The same click again removes the day, leaving the selection empty for the next check.
        marcarDiaEnVista(editor, manana);
        QVERIFY(editor->fechasSeleccionadas().isEmpty());
        // A day that became past while the dialog stayed open is refused even where it is drawn enabled.
        editor->_onDaySelected(QDateTime(hoy.addDays(-1), QTime(0, 0), Qt::UTC), hoy);
        // The handler was called directly with yesterday, because a click depends on how the
        // calendar draws that day. The refusal must show its message and leave the selection as it
        // was, which is empty here.
        QCOMPARE(Ui::dialogCheck(editor), QStringLiteral("No se pueden seleccionar fechas pasadas"));
        QVERIFY(editor->fechasSeleccionadas().isEmpty());
        // Removing the last chip and saving is refused the same way.
        marcarDiaEnVista(editor, manana);
        // A chip is named after its day's label, for example chipFecha_5/3/2026, and is looked up
        // only after the day has been chosen again, since the earlier toggle took the day away.
        auto *chip = editor->findChild<QPushButton *>(QStringLiteral("chipFecha_") +
                                                      SalidasProgramadasCalendar::etiquetaDia(manana));
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        QVERIFY(editor->fechasSeleccionadas().isEmpty());
        QVERIFY(Ui::click(editor, QStringLiteral("Guardar Salidas")));
        QCOMPARE(Ui::dialogCheck(editor), QStringLiteral("Selecciona al menos una fecha de salida"));
        QVERIFY(Ui::click(editor, QStringLiteral("Cancelar")));
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Salidas Programadas")));
        // Two refused saves and a cancel later, the backend must still have no active day for this
        // company.
        QVERIFY(diasGuardados(company.id).isEmpty());
    }

    // A save keeps the chosen days, switches off the dropped ones, moves today's waiting orders and reloads the
    // table; a past day loaded from the backend is listed and saved again.
    void saveWithToday() {
        const auto company = be.createCompany();
        const QDate hoy = QDate::currentDate();
        // The rows are written straight to the backend because the editor refuses past days: three
        // days ago could not be chosen through it. The day five days ahead is there to be dropped.
        QVERIFY(be.exec(
            QStringLiteral("insert into salidas_programadas (tenant_id, fecha_salida, activa) values "
                           "(?::uuid, ?::date, true), (?::uuid, ?::date, true)"),
            {company.id, hoy.addDays(-3).toString(Qt::ISODate), company.id, hoy.addDays(5).toString(Qt::ISODate)}));
        // With no values given, the order starts as POR ENVIAR, which the check on the model below
        // confirms; that is the state a departure today moves to EN TRANSITO.
        const QString espera = insertOrden(company.id);
        // Set before the table is opened, so the hold is already in place when the page asks to
        // join its channel.
        be.setChannelJoin(QStringLiteral("ordenes_changes_") + company.id, QStringLiteral("withhold"));
        Mesa mesa;
        QVERIFY(mesa.abrir(be.createUser(company, Rol::Administrador)));
        // The channel is held back, so only the editor's report can reload the table.
        QCOMPARE(mesa.modelo()->ordenPorId(espera)->estado, QStringLiteral("POR ENVIAR"));
        SalidasProgramadasCalendar *editor = abrirEditor(mesa);
        QVERIFY(editor);
        QCOMPARE(editor->fechasSeleccionadas(), QSet<QDate>({hoy.addDays(-3), hoy.addDays(5)}));
        QVERIFY(Ui::showsText(editor, SalidasProgramadasCalendar::etiquetaDia(hoy.addDays(-3))));
        // The past day is in the selection although the calendar does not offer it: loading saved
        // days does not go through the refusal that clicks meet.
        QVERIFY(!editor->calendario()->isEnabledDay(hoy.addDays(-3)));
        // Drop +5, add today.
        auto *chip = editor->findChild<QPushButton *>(QStringLiteral("chipFecha_") +
                                                      SalidasProgramadasCalendar::etiquetaDia(hoy.addDays(5)));
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        // No page is turned here: today has to be on the page the editor opens with, or tocarDia
        // fails.
        tocarDia(editor->calendario(), hoy);
        // The load count and the snack mark are taken just before the click, so the checks below
        // see only what this save causes and not the table's first load or an older message.
        const int cargas = mesa.page->cargasEjecutadas();
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(editor, QStringLiteral("Guardar Salidas")));
        QTRY_VERIFY_WITH_TIMEOUT(!Ui::dialog(QStringLiteral("Salidas Programadas")), kEsperaLarga);
        // The counts follow from the selection: two saved are the day three days ago and today,
        // one removed is the day five days ahead, and one order moves because today is among the
        // saved days.
        QTRY_COMPARE(Ui::newestSnackSince(marca),
                     QStringLiteral("✅ 2 salida(s) programada(s) guardada(s) exitosamente\n🗑️ 1 "
                                    "fecha(s) eliminada(s) de las salidas programadas\n🚚 1 orden(es) "
                                    "actualizada(s) a \"EN TRANSITO\""));
        QCOMPARE(diasGuardados(company.id),
                 QStringList({hoy.addDays(-3).toString(Qt::ISODate), hoy.toString(Qt::ISODate)}));
        QCOMPARE(columna(espera, "estado"), QStringLiteral("EN TRANSITO"));
        // Both conditions are needed: the higher count shows that a load came after the click, and
        // cargando() being false shows that none is still running, so the model read next is
        // settled.
        QTRY_VERIFY_WITH_TIMEOUT(mesa.page->cargasEjecutadas() > cargas && !mesa.page->cargando(), kEsperaLarga);
        QCOMPARE(mesa.modelo()->ordenPorId(espera)->estado, QStringLiteral("EN TRANSITO"));
        be.setChannelJoin(QStringLiteral("ordenes_changes_") + company.id, QString());
    }

    // A save that fails for every day opens "Error al Guardar" with the first paragraph and the hint the error
    // calls for; the editor stays open with its days.
    void saveErrors_data() {
        // The first column does double duty: it starts the company's name and it selects which
        // fault the test sets up. The second is the text that only the matching hint is expected
        // to bring.
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QString>("pista");
        QTest::newRow("trigger fault") << "Disparador roto"
                                       << "Solución:";
        QTest::newRow("refused by the rules") << "Reglas"
                                              << "Errores específicos:";
    }

    void saveErrors() {
        QFETCH(QString, empresa);
        QFETCH(QString, pista);
        // The random token keeps the names of companies from different rows and runs apart.
        const auto company = be.createCompany({.nombre = empresa + QStringLiteral(" ") + TestBackend::randomToken()});
        // A broken trigger of the backend, as its error reads, on this company's departure days.
        std::optional<WriteFault> roto;
        // Only the trigger row fills the optional, which lives until the function ends, so the
        // fault object is there throughout the save. Its failure is tied to this company's
        // tenant_id and covers both INSERT and UPDATE. The message holds both marks that
        // esErrorDeTrigger is tested for above, so the dialog must show the solution hint.
        if (empresa == QLatin1String("Disparador roto"))
            roto.emplace(QStringLiteral("salidas_programadas"), QStringLiteral("tenant_id"), company.id,
                         WriteFault::failure(QStringLiteral("record \"new\" has no field \"repartidor_id\""), {},
                                             {"INSERT", "UPDATE"}));
        // An employee of the company writes departure days; a courier may not (the rules refuse him).
        const auto user =
            be.createUser(company, empresa == QLatin1String("Reglas") ? Rol::Repartidor : Rol::Administrador);
        // There is no Mesa in this test to sign the user in, so it is done here, before the editor
        // exists and starts its load.
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        auto *host = new QWidget;
        app.start(host);
        auto *editor = new SalidasProgramadasCalendar(company.id, user.usuarioId, host);
        editor->show();
        QTRY_VERIFY(!editor->cargando());
        marcarDiaEnVista(editor, QDate::currentDate().addDays(2));
        QVERIFY(Ui::click(editor, QStringLiteral("Guardar Salidas")));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::dialog(QStringLiteral("Error al Guardar")), kEsperaLarga);
        QDialog *error = Ui::dialog(QStringLiteral("Error al Guardar"));
        // This paragraph is the same in both rows; the hint checked next is what tells them apart.
        // When the hint is missing, the failure prints every visible text of the dialog.
        QVERIFY(Ui::showsText(error, QStringLiteral("No se pudo guardar ninguna salida programada")));
        QVERIFY2(Ui::showsText(error, pista), qPrintable(Ui::visibleTexts(error).join(" | ")));
        QVERIFY(Ui::click(error, QStringLiteral("Entendido")));
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Error al Guardar")));
        // Closing the error must give back a usable editor: still open, its one day still chosen,
        // no save marked as running and the cancel button enabled, so the user can try again or
        // leave.
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->fechasSeleccionadas().size(), 1);
        QVERIFY(!editor->guardando());
        QVERIFY(Ui::button(editor, QStringLiteral("Cancelar"))->isEnabled());
    }

    // The dialog is as tall as what it shows, in each layout and with chosen days or none: below its buttons only
    // its margin (it once ended in 150 px of white), and everything it holds inside it.
    void fitsWhatItShows() {
        const auto company = be.createCompany();
        Mesa mesa;
        QVERIFY(mesa.abrir(be.createUser(company, Rol::Administrador)));
        SalidasProgramadasCalendar *editor = abrirEditor(mesa);
        QVERIFY(editor);
        QAbstractButton *guardar = Ui::button(editor, QStringLiteral("Guardar Salidas"));
        QVERIFY(guardar);
        // Measures from the lower edge of the save button to the lower edge of the dialog. With a
        // dialog 600 px high and a button ending at 580 the result is 20; a negative result means
        // the button reaches past the dialog's edge.
        const auto bajoLosBotones = [&] {
            return editor->height() - guardar->mapTo(editor, QPoint(0, guardar->height())).y();
        };
        // From 0 to 30 px is accepted, so neither a cut button nor a wide empty strip passes.
        const auto ajustado = [&] { return bajoLosBotones() >= 0 && bajoLosBotones() <= 30; };
        // The strings only label failures and pictures. The layout itself changes with the click
        // on the format button that ends each pass, so their order must match the order in which
        // that button moves on; the third click leads back to the month.
        for (const char *formato : {"mes", "dos-semanas", "semana"}) {
            QTRY_VERIFY2(ajustado(), qPrintable(QStringLiteral("%1: %2 px").arg(formato).arg(bajoLosBotones())));
            const QStringList faltas = WindowFit::contentProblems(editor, editor);
            QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join('\n')));
            keepPicture(editor, QStringLiteral("salidas-ajustada-") + QString::fromLatin1(formato));
            auto *boton = editor->calendario()->findChild<QPushButton *>("calendarFormatButton");
            QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
        }
        // Back to the month; a chosen day adds its box, which the dialog makes room for, and gives back.
        QTRY_VERIFY(ajustado());
        // The height with no day chosen is the measure for both directions: the dialog must grow
        // beyond it with a day and return to exactly this value without one.
        const int sinDias = editor->height();
        marcarDiaEnVista(editor, QDate::currentDate().addDays(1));
        QVERIFY(editor->findChild<QWidget *>("cajaFechas")->isVisible());
        QTRY_VERIFY2(ajustado() && editor->height() > sinDias, qPrintable(QString::number(bajoLosBotones())));
        // A second click on the same day takes it away again and the box with it.
        marcarDiaEnVista(editor, QDate::currentDate().addDays(1));
        QTRY_VERIFY2(ajustado() && editor->height() == sinDias, qPrintable(QString::number(bajoLosBotones())));
    }

    // Pictures of the three layouts (QUENZAR_SCREENSHOT_DIR).
    void pictures() {
        // Without a folder for the pictures the test has nothing to produce, so it is reported as
        // skipped before any company is created.
        if (qEnvironmentVariableIsEmpty("QUENZAR_SCREENSHOT_DIR"))
            QSKIP("no QUENZAR_SCREENSHOT_DIR");
        const auto company = be.createCompany();
        const QDate hoy = QDate::currentDate();
        // The series from 1 to 20 in steps of 4 gives 1, 5, 9, 13 and 17, so five active days are
        // saved, from tomorrow to seventeen days ahead.
        QVERIFY(be.exec(QStringLiteral("insert into salidas_programadas (tenant_id, fecha_salida, activa) select "
                                       "?::uuid, ?::date + g, true from generate_series(1, 20, 4) g"),
                        {company.id, hoy.toString(Qt::ISODate)}));
        const auto user = be.createUser(company, Rol::Administrador);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        auto *host = new QWidget;
        app.start(host);
        auto *editor = new SalidasProgramadasCalendar(company.id, user.usuarioId, host);
        editor->show();
        QTRY_VERIFY(!editor->cargando());
        // The picture is taken before the click, so each name goes with the layout on screen at
        // that moment.
        for (const char *nombre : {"mes", "dos-semanas", "semana"}) {
            keepPicture(editor, QStringLiteral("salidas-") + QString::fromLatin1(nombre));
            auto *boton = editor->calendario()->findChild<QPushButton *>("calendarFormatButton");
            QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
        }
    }

    // The bulk date action: the calendar's day goes into every order, an overdue order waits again.
    void bulkDeliveryDate_data() {
        QTest::addColumn<bool>("recogidas");
        QTest::newRow("shipments") << false;
        QTest::newRow("pickups") << true;
    }

    void bulkDeliveryDate() {
        QFETCH(bool, recogidas);
        const auto company = be.createCompany();
        QVariantMap base;
        // For shipments the map stays empty and the orders take the default kind; for pickups both
        // orders carry RECOGIDA.
        if (recogidas)
            base = {{"tipo_orden", "RECOGIDA"}};
        QVariantMap atrasada = base;
        atrasada.insert("estado", "ATRASADO");
        QVariantMap normal = base;
        // The second order is not overdue, so it shows whether the action leaves other states
        // alone.
        normal.insert("estado", recogidas ? "POR RECOGER" : "EN TRANSITO");
        const QString a = insertOrden(company.id, atrasada);
        const QString b = insertOrden(company.id, normal);
        Mesa mesa;
        QVERIFY(mesa.abrir(be.createUser(company, Rol::Administrador)));
        // The two orders are in different states, so the chip for all states is touched before
        // they are marked.
        mesa.tocar("chipEstado_TODAS");
        QVERIFY(mesa.marcar(a));
        QVERIFY(mesa.marcar(b));
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionFecha);
        // The dialog's title depends on the kind of the marked orders, so finding it under this
        // title already shows that the page recognised pickups.
        const QString titulo = recogidas ? QStringLiteral("Seleccionar Fecha de Recogida")
                                         : QStringLiteral("Seleccionar Fecha de Entrega");
        QTRY_VERIFY(Ui::dialog(titulo));
        auto *calendario = qobject_cast<CalendarioFechaEntrega *>(Ui::dialog(titulo));
        QVERIFY(calendario);
        const QDate dia = QDate::currentDate().addDays(3);
        // The day is three days ahead, so turning pages forward reaches it.
        while (calendario->calendario()->cellRect(dia).isEmpty())
            calendario->calendario()->nextPage();
        tocarDia(calendario->calendario(), dia);
        QVERIFY(Ui::click(calendario, QStringLiteral("Seleccionar")));
        QTRY_VERIFY(mesa.page->fechaSeleccionada());
        // The chosen day is kept as midnight in UTC, not local time, so it reads as the same date
        // whatever the machine's time zone.
        QCOMPARE(*mesa.page->fechaSeleccionada(), QDateTime(dia, QTime(0, 0), Qt::UTC));
        QTRY_COMPARE(mesa.page->findChild<QLabel *>("textoAccion")->text(),
                     (recogidas ? QStringLiteral("Fecha de recogida: ") : QStringLiteral("Fecha de entrega: ")) +
                         dia.toString(Qt::ISODate));
        mesa.page->_ejecutarAccion();
        // The message speaks of delivery for pickups too, so both rows expect the same text; the
        // count is the two marked orders.
        QTRY_COMPARE_WITH_TIMEOUT(snack(mesa.page), QStringLiteral("Fecha de entrega actualizada en 2 órdenes"),
                                  kEsperaLarga);
        QCOMPARE(columna(a, "fecha_entrega"), dia.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"));
        QCOMPARE(columna(b, "fecha_entrega"), dia.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"));
        // A pickup waits again as a pickup.
        QCOMPARE(columna(a, "estado"), recogidas ? QStringLiteral("POR RECOGER") : QStringLiteral("POR ENVIAR"));
        // Only the overdue state is reset: the second order keeps the one it was inserted with, in
        // both rows.
        QCOMPARE(columna(b, "estado"), recogidas ? QStringLiteral("POR RECOGER") : QStringLiteral("EN TRANSITO"));
        // A finished action leaves neither its date nor its marks behind, so the next action
        // starts from nothing.
        QVERIFY(!mesa.page->fechaSeleccionada());
        QVERIFY(mesa.modelo()->seleccion().isEmpty());
    }
};

QUENZAR_TEST_MAIN(TestSalidasProgramadasCalendar)
#include "tst_salidas_programadas_calendar.moc"
