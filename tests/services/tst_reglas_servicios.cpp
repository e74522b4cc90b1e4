/*
 * Feeds hand-made exceptions, JSON records and lists to static service functions and compares the
 * answers with fixed values. Most checks are tables: a _data slot fills the rows, and Qt Test runs
 * the slot of the same name once for each row, which fetches its columns by name. Coroutines are
 * run to their end with QCoro::waitFor. No slot signs in or leaves state behind for another, so
 * their order does not matter, and the last test counts on that when it expects no session.
 */
#include "platform/supabase/supabase_exception.h"
#include "services/cambio_estado_service.h"
#include "services/configuracion_service.h"
#include "services/current_user.h"
#include "services/empresa_service.h"
#include "services/paises_service.h"
#include "services/salidas_programadas_service.h"
#include "support/test_app.h"

#include <qcoro/qcorotask.h>

// The parts of the shared services that need no backend: audience switches, the Cuban fallback of the address
// pickers, the departures editor's failure texts and result shapes, the logo's storage object, which failed order
// writes wait in the offline queue.
class TestReglasServicios : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A write waits in the offline queue only when a retry may cure it. The REST statuses follow the hosted table
    // (a program limit is a 500 there, as a lost database is a 503): the SQLSTATE in the body tells them apart.
    void transportFailures_data() {
        // The marker "network" picks the exception type in the test below; its status 0 is only a
        // filler that is never read.
        QTest::addColumn<QString>("code"); // "network": no answer at all
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("transporte");
        QTest::newRow("no answer") << "network" << 0 << true;
        QTest::newRow("database lost") << "PGRST000" << 503 << true;
        // With no code to go by, the gateway status alone has to make this a transport failure.
        QTest::newRow("a proxy's gateway error, no body") << "" << 502 << true;
        // The next four rows share status 500 and differ only in their code: 40001 and 57014 may
        // pass on another try, while 54000 and 54001 would hit the same limit again. A rule based
        // on the status alone would fail two of them.
        QTest::newRow("serialization failure") << "40001" << 500 << true;
        QTest::newRow("statement time limit") << "57014" << 500 << true;
        QTest::newRow("program limit") << "54000" << 500 << false;
        QTest::newRow("statement too complex") << "54001" << 500 << false;
        // The server did answer and refused the data or the user, so sending the same write again
        // would not help.
        QTest::newRow("check violation") << "23514" << 400 << false;
        QTest::newRow("row rules") << "42501" << 403 << false;
    }
    void transportFailures() {
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(bool, transporte);
        // A request without an answer has neither code nor status, so it needs its own exception
        // type. The return keeps the marker from being passed on as a backend code.
        if (code == QLatin1String("network")) {
            QCOMPARE(CambioEstadoService::esFalloDeTransporte(NetworkException(QStringLiteral("sin red"))), transporte);
            return;
        }
        // Message, details and hint are the same in every row, so a difference in the answer can
        // come only from the code and the status.
        const PostgrestException e(code, QStringLiteral("fallo"), QJsonValue::Null, QJsonValue::Null, status);
        QCOMPARE(CambioEstadoService::esFalloDeTransporte(e), transporte);
    }

    void audienceSwitches_data() {
        QTest::addColumn<QJsonObject>("registro");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("habilitado");
        // This record has no key for destinatarios, so the row that expects false for it tests a
        // missing entry.
        const QJsonObject defaults = ConfiguracionService::registroPorDefecto();
        // A null counts like a missing key: emisores and repartidores fall back to on,
        // destinatarios to off.
        const QJsonObject nulls{{"notificaciones_emisores", QJsonValue::Null},
                                {"notificaciones_destinatarios", QJsonValue::Null},
                                {"notificaciones_repartidores", QJsonValue::Null}};
        // Each value is the opposite of its fallback, so a switch that ignored the stored row
        // would fail all three checks.
        const QJsonObject off{{"notificaciones_emisores", false},
                              {"notificaciones_destinatarios", true},
                              {"notificaciones_repartidores", false}};
        QTest::newRow("defaults: emisores") << defaults << "emisores" << true;
        QTest::newRow("defaults: destinatarios") << defaults << "destinatarios" << false;
        QTest::newRow("defaults: repartidores") << defaults << "repartidores" << true;
        QTest::newRow("nulls: emisores") << nulls << "emisores" << true;
        QTest::newRow("nulls: destinatarios") << nulls << "destinatarios" << false;
        QTest::newRow("nulls: repartidores") << nulls << "repartidores" << true;
        QTest::newRow("row: emisores off") << off << "emisores" << false;
        QTest::newRow("row: destinatarios on") << off << "destinatarios" << true;
        QTest::newRow("row: repartidores off") << off << "repartidores" << false;
        QTest::newRow("other audience") << off << "administradores" << false;
        // The name is matched with its case: "emisores" is on in this same record, but "Emisores"
        // is an unknown audience and therefore off.
        QTest::newRow("other audience with defaults") << defaults << "Emisores" << false;
        QTest::newRow("empty audience") << defaults << "" << false;
        // The text "false" is not a JSON boolean, so it is passed over and the fallback for
        // emisores, on, applies.
        QTest::newRow("text is no truth value")
            << QJsonObject{{"notificaciones_emisores", "false"}} << "emisores" << true;
    }
    void audienceSwitches() {
        QFETCH(QJsonObject, registro);
        QFETCH(QString, tipo);
        QFETCH(bool, habilitado);
        QCOMPARE(ConfiguracionService::interruptor(registro, tipo), habilitado);
    }

    void logoObject_data() {
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("objeto");
        // The key is lowered in both places where it appears, the folder and the file name. The
        // number passed by the test, 1700000000123, ends the name before the extension.
        QTest::newRow("company key") << "6F1F0C1E-1111-4222-8333-944444444444"
                                     << "6f1f0c1e-1111-4222-8333-944444444444/logos/logo_6f1f0c1e-1111-4222-8333-"
                                        "944444444444_1700000000123.jpg";
        // Text that is not a company key gives an empty name, so the dots and slashes never become
        // part of an object path.
        QTest::newRow("a path for a key") << "../../otra"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void logoObject() {
        QFETCH(QString, tenant);
        QFETCH(QString, objeto);
        QCOMPARE(EmpresaService::objetoLogo(tenant, 1700000000123), objeto);
    }

    void defaultsRecordHasExactlyTwoEntries() {
        const QJsonObject defaults = ConfiguracionService::registroPorDefecto();
        // QJsonObject returns its keys sorted, so the comparison does not depend on insertion
        // order. An added destinatarios entry would fail here, even with the value false.
        QCOMPARE(defaults.keys(), (QStringList{"notificaciones_emisores", "notificaciones_repartidores"}));
        QCOMPARE(defaults.value("notificaciones_emisores"), QJsonValue(true));
    }

    void cubanFallbackOfTheAddressPickers_data() {
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<QStringList>("delBackend");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        // The built-in list has its own order: Playa comes first, which an alphabetical sort of 15
        // names would hardly give.
        QTest::newRow("Cuba, backend empty") << "Cuba"
                                             << "La Habana" << QStringList() << 15 << "Playa";
        QTest::newRow("Cuba, Granma without backend municipalities") << "Cuba"
                                                                     << "Granma" << QStringList() << 13 << "Bayamo";
        // A backend list replaces the built-in one and is not merged with it: two names stay two,
        // not 13, and Yara stays first.
        QTest::newRow("Cuba, backend has a list") << "Cuba"
                                                  << "Granma" << QStringList{"Yara", "Bayamo"} << 2 << "Yara";
        QTest::newRow("México, backend empty") << "México"
                                               << "Jalisco" << QStringList() << 0 << "";
        QTest::newRow("cuba in lower case is another country") << "cuba"
                                                               << "Granma" << QStringList() << 0 << "";
        // The province has to match exactly as well: "Habana" does not find "La Habana" and gives
        // an empty list.
        QTest::newRow("Cuba, unknown province") << "Cuba"
                                                << "Habana" << QStringList() << 0 << "";
    }
    void cubanFallbackOfTheAddressPickers() {
        QFETCH(QString, pais);
        QFETCH(QString, provincia);
        QFETCH(QStringList, delBackend);
        QFETCH(int, count);
        QFETCH(QString, first);
        const QStringList municipios = PaisesService::municipiosConRespaldo(pais, provincia, delBackend);
        QCOMPARE(municipios.size(), count);
        // first() must not be called on an empty list. The size check above has already ended the
        // test if the list is shorter than expected, so a positive count is enough here.
        if (count > 0)
            QCOMPARE(municipios.first(), first);
    }

    void provincesFallBackForCubaOnly() {
        QCOMPARE(PaisesService::provinciasConRespaldo("Cuba", {}).size(), 16);
        // Villa Clara stays ahead of Artemisa: the backend's order is kept, and none of the 16
        // built-in provinces are added.
        QCOMPARE(PaisesService::provinciasConRespaldo("Cuba", {"Villa Clara", "Artemisa"}),
                 (QStringList{"Villa Clara", "Artemisa"}));
        QVERIFY(PaisesService::provinciasConRespaldo("México", {}).isEmpty());
    }

    void pickerLoadsWithoutACompanyOrProvince() {
        // No backend is reached for these: the answer is fixed by the missing input.
        QCOMPARE(QCoro::waitFor(PaisesService::cargarPaisOperacion(std::nullopt)), QStringLiteral("Cuba"));
        // A null string counts as no company, just like the missing optional above.
        QCOMPARE(QCoro::waitFor(PaisesService::cargarPaisOperacion(QString())), QStringLiteral("Cuba"));
        QVERIFY(
            QCoro::waitFor(PaisesService::cargarMunicipiosPorProvincia(QStringLiteral("Cuba"), QString())).isEmpty());
        // A missing country is not taken for Cuba, although Granma is a Cuban province with a
        // built-in list.
        QVERIFY(QCoro::waitFor(PaisesService::cargarMunicipiosPorProvincia(std::nullopt, QStringLiteral("Granma")))
                    .isEmpty());
    }

    // What the user reads of each failure goes into the text; the repair hints follow the backend's words, which only
    // the failures' whole texts hold.
    void failureTextWhenNothingWasSaved_data() {
        // Both lists run in parallel, one entry per failed date: errores holds what the user
        // reads, registros the full text that is searched for the hints.
        QTest::addColumn<QStringList>("errores");
        QTest::addColumn<QStringList>("registros");
        QTest::addColumn<QString>("texto");
        const QString head = QStringLiteral("No se pudo guardar ninguna salida programada");
        const QString rls = SalidasProgramadasService::kSolucionPermiso;
        const QString trigger = SalidasProgramadasService::kSolucionServidor;
        const QString sinPermiso = QStringLiteral("No tienes permiso para hacer esta operación.");
        QTest::newRow("no error at all") << QStringList() << QStringList()
                                         << head + QStringLiteral(
                                                       "\n\nNo se recibieron errores específicos. Verifica la consola "
                                                       "del navegador (F12) para más detalles.");
        // A single error gets no total line, and a timeout calls for neither hint.
        QTest::newRow("one plain error")
            << QStringList{"2026-04-01: El servidor no respondió a tiempo."}
            << QStringList{"2026-04-01: NetworkException(message: timeout)"}
            << head + QStringLiteral("\n\nError detallado:\n2026-04-01: El servidor no respondió a tiempo.");
        // Only the first error is printed, and the hint appears once although both entries call
        // for it. The total tells the user that there are more.
        QTest::newRow("two permission errors")
            << QStringList{"2026-04-01: " + sinPermiso, "2026-04-02: " + sinPermiso}
            << QStringList{"2026-04-01: permission denied for table", "2026-04-02: permission denied for table"}
            << head + "\n\nError detallado:\n2026-04-01: " + sinPermiso + rls +
                   QStringLiteral("\n\nTotal de errores: 2");
        // The hint comes from the second entry while the printed error is the first, so the search
        // has to cover all of registros.
        QTest::newRow("policy in the second error")
            << QStringList{"2026-04-01: x", "2026-04-02: " + sinPermiso}
            << QStringList{"2026-04-01: x", "2026-04-02: new row violates row-level security policy"}
            << head + QStringLiteral("\n\nError detallado:\n2026-04-01: x") + rls +
                   QStringLiteral("\n\nTotal de errores: 2");
        // Both hints can follow one error, the trigger's before the permission's. The bare word
        // "RLS" is enough to bring up the latter.
        QTest::newRow("trigger error, then RLS")
            << QStringList{"2026-04-01: Algún dato no es válido.", "2026-04-02: " + sinPermiso}
            << QStringList{"2026-04-01: record \"new\" has no field \"repartidor_id\"", "2026-04-02: RLS"}
            << head + QStringLiteral("\n\nError detallado:\n2026-04-01: Algún dato no es válido.") + trigger + rls +
                   QStringLiteral("\n\nTotal de errores: 2");
        QTest::newRow("the backend's words shown nowhere")
            << QStringList{"2026-04-01: " + sinPermiso}
            << QStringList{"2026-04-01: PostgrestException(message: new row violates row-level security policy, code: "
                           "42501, details: null, hint: null)"}
            << head + "\n\nError detallado:\n2026-04-01: " + sinPermiso + rls;
    }
    void failureTextWhenNothingWasSaved() {
        QFETCH(QStringList, errores);
        QFETCH(QStringList, registros);
        QFETCH(QString, texto);
        QCOMPARE(SalidasProgramadasService::textoSinCambios(errores, registros), texto);
    }

    void resultMapShapes() {
        ResultadoSalidas ok;
        ok.success = true;
        ok.guardadas = 3;
        ok.desactivadas = 1;
        ok.total = 3;
        ok.ordenesActualizadas = 4;
        QVariantMap map = ok.toMap();
        // QVariantMap sorts its keys, so this list is alphabetical. A success keeps the errores
        // key even without errors, with a null value.
        QCOMPARE(map.keys(),
                 (QStringList{"desactivadas", "errores", "guardadas", "ordenes_actualizadas", "success", "total"}));
        QVERIFY(map.value("errores").isNull());
        QCOMPARE(map.value("ordenes_actualizadas").toInt(), 4);
        ok.errores = QStringList{"2026-04-01: x"};
        QCOMPARE(ok.toMap().value("errores").toStringList(), (QStringList{"2026-04-01: x"}));

        // Setting an error switches to the short shape: the counters are left out, and details
        // appears because it was filled. success was not touched and reads false.
        ResultadoSalidas sinTabla;
        sinTabla.error = SalidasProgramadasService::ErrorSinTabla;
        sinTabla.details = QStringLiteral("relation does not exist");
        map = sinTabla.toMap();
        QCOMPARE(map.keys(), (QStringList{"details", "error", "success"}));
        QCOMPARE(map.value("success").toBool(), false);

        ResultadoSalidas sinCambios;
        sinCambios.error = QStringLiteral("No se pudo guardar ninguna salida programada");
        // An empty list is not the same as an unset one: in the failure shape it brings in the
        // errores key, which the record above does not have.
        sinCambios.errores = QStringList();
        QCOMPARE(sinCambios.toMap().keys(), (QStringList{"error", "errores", "success"}));
    }

    // Having no session is a status of its own, SinSesion, so callers can tell it from a failed
    // read.
    void withoutASessionNothingIsRead() {
        QVERIFY(!CurrentUser::authId().has_value());
        const CurrentUserResult result = QCoro::waitFor(CurrentUser::loadCurrentTenantId());
        QCOMPARE(result.status, CurrentUserResult::Status::SinSesion);
        QVERIFY(!result.tenantId());
    }
};

QUENZAR_TEST_MAIN(TestReglasServicios)
#include "tst_reglas_servicios.moc"
