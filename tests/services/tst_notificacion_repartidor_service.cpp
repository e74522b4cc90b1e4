// quenzar-test: backend
// quenzar-test: timeout 180
#include "models/usuario.h"
#include "services/notificacion_repartidor_service.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"

using Duplicados = NotificacionRepartidorService::Duplicados;

// Calls the notice service as a signed-in user and compares the boolean it answers with the rows
// then found in the notice tables for couriers and collectors. Each test starts from two new
// companies and a session of the first one's administrator, adds the people and orders it needs
// through the backend object, and then runs the service call. The service takes its company from
// that session or from what the call is given, so a test that changes the session also changes
// what can be found. One test leaves the service out and writes to the tables directly, because
// the rule it checks is kept by the backend for every writer.
class TestNotificacionRepartidor : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Both are replaced before each test and each data row, so names like "Rosa" can be used
    // again: couriers left by an earlier row belong to another company.
    TestBackend::Company company;
    TestBackend::Company otherCompany;

    // A collector has the same role as a courier and differs only in tipo_repartidor, so both
    // kinds come from this helper.
    TestBackend::User courier(const TestBackend::Company &c, const QString &nombre, bool recolector = false) {
        TestBackend::UserOptions options;
        options.rol = Rol::Repartidor;
        options.tenantId = c.id;
        options.nombre = nombre;
        // For a plain courier the column is not mentioned at all, rather than set to some other
        // kind.
        if (recolector)
            options.extra.insert(QStringLiteral("tipo_repartidor"), QStringLiteral("RECOLECTOR"));
        return backend.createUser(options);
    }

    // A new order of `c`; answers {id, numero_orden}.
    QVariantMap order(const TestBackend::Company &c) {
        // The insert gives no number; the backend assigns numero_orden and returns it. Tests
        // therefore compare with the returned value and not with a fixed one.
        const auto rows = backend.query(
            QStringLiteral(
                "insert into ordenes (tenant_id, emisor_nombre, estado) values (?::uuid, 'Ana', 'POR ENVIAR') "
                "returning id::text, numero_orden"),
            {c.id});
        // If the insert fails there is no row, and value(0) then answers an empty map instead of
        // reading past the end. The test fails later, on an empty id.
        return rows.value(0);
    }

    // Notices of a table for one person, oldest first.
    QList<QVariantMap> notices(const QString &table, const QString &column, const QString &personId) {
        // One query serves both tables: the placeholder repartidor_col stands in the select list
        // and in the where clause, and replace changes both to the real column. The id in the
        // ordering settles notices that share a created_at, so indexes into the result are stable.
        return backend.query(QStringLiteral("select repartidor_col, tenant_id::text as tenant_id, tipo, titulo, "
                                            "mensaje, orden_id::text as orden_id, numero_orden, leida, pago_id, "
                                            "tiene_adjunto, to_char(created_at, 'YYYY-MM-DD\"T\"HH24:MI:SS') as creada "
                                            "from %1 where repartidor_col = ? order by created_at, id")
                                 .arg(table)
                                 .replace(QStringLiteral("repartidor_col"), column),
                             {personId});
    }
    QList<QVariantMap> courierNotices(const QString &usuarioId) {
        return notices(QStringLiteral("notificaciones_repartidores"), QStringLiteral("repartidor_id"), usuarioId);
    }
    // Takes the same user id as the courier lookup, so one person can be checked in both tables,
    // as collectorTwin does.
    QList<QVariantMap> collectorNotices(const QString &usuarioId) {
        return notices(QStringLiteral("notificaciones_recolectores"), QStringLiteral("recolector_id"), usuarioId);
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and again for every data row. The order
    // matters: the client must be fresh before the sign-in at the end, and the administrator needs
    // the company made before.
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        company = backend.createCompany();
        otherCompany = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        // The service calls that carry no company key depend on this session, since the company is
        // then that of the signed-in user.
        QVERIFY(signInClient(admin.email, admin.password));
    }

    void writesTheExactRowOnce() {
        // Set before the service is called, so the notice's created_at can be compared with a
        // literal time, to the second.
        FakeClock clock(QDateTime(QDate(2026, 5, 4), QTime(14, 30, 15)));
        const auto pedro = courier(company, QStringLiteral("Pedro Pérez"));
        const QVariantMap o = order(company);
        QVERIFY(runTask(NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
            o["id"].toString(), QStringLiteral("Pedro Pérez"), Duplicados::Omitir)));
        const auto rows = courierNotices(pedro.usuarioId);
        // A failed QCOMPARE leaves the test function, so first() below is not reached with an
        // empty list.
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first();
        const QString numero = o["numero_orden"].toString();
        QCOMPARE(row["tenant_id"].toString(), company.id);
        QCOMPARE(row["tipo"].toString(), QStringLiteral("nueva_orden"));
        QCOMPARE(row["titulo"].toString(), QStringLiteral("Nueva Orden Asignada"));
        // The call was given only the order's id, so a matching number shows that the service read
        // it from the stored order.
        QCOMPARE(row["mensaje"].toString(), QStringLiteral("Nueva orden asignada: Orden #") + numero);
        QCOMPARE(row["orden_id"].toString(), o["id"].toString());
        QCOMPARE(row["numero_orden"].toString(), numero);
        QCOMPARE(row["leida"].toBool(), false);
        // Both columns stay null in an assignment notice; a false in tiene_adjunto would fail here
        // too.
        QVERIFY(row["pago_id"].isNull());
        QVERIFY(row["tiene_adjunto"].isNull());
        // The client's own local time, without a zone, as the backend stored it.
        QCOMPARE(row["creada"].toString(), QStringLiteral("2026-05-04T14:30:15"));
    }

    // Together the rows give the order of preference: one exact match wins, several exact matches
    // mean nobody, and without an exact one the oldest match wins that differs only in letter case
    // or outer blanks.
    void findsTheCourierByName_data() {
        QTest::addColumn<QStringList>("stored"); // couriers of the company, in creation order
        QTest::addColumn<QString>("given");      // the name on the order
        QTest::addColumn<int>("receiver");       // index into `stored`, -1 = nobody
        QTest::addColumn<int>("backdated");      // index into `stored` of a row then made an hour older, or -1
        QTest::newRow("exact") << QStringList{"Luis", "Ana"} << "Ana" << 1 << -1;
        QTest::newRow("blanks around the given name") << QStringList{"Luis", "Ana"} << "  Ana  " << 1 << -1;
        QTest::newRow("other letter case") << QStringList{"Luis", "Ana María"} << "ana maría" << 1 << -1;
        QTest::newRow("stored with blanks") << QStringList{"  Ana  "} << "ANA" << 0 << -1;
        // The oldest, which the read asks for: unordered, rows come back where they lie, and other companies' rows
        // coming and going change that.
        QTest::newRow("case twins, neither exact: the oldest") << QStringList{"ANA", "Ana"} << "ana" << 0 << -1;
        // "Ana" is created first, but "ANA" at index 1 is then made an hour older, so index 1 is
        // expected. Creation order and age disagree here, which the row above cannot show.
        QTest::newRow("case twins, the oldest made last") << QStringList{"Ana", "ANA"} << "ana" << 1 << 1;
        // The exact "Ana" at index 1 wins although "ANA" is older: age counts only when no name is
        // exact.
        QTest::newRow("case twins, one exact") << QStringList{"ANA", "Ana"} << "Ana" << 1 << -1;
        // Nothing tells the two apart, so no notice is written, not even to the older one.
        QTest::newRow("two with exactly the name") << QStringList{"Ana", "Ana"} << "Ana" << -1 << -1;
        QTest::newRow("unknown name") << QStringList{"Luis"} << "Ana" << -1 << -1;
        // Only letter case and outer blanks are ignored; "A" and "Á" remain different letters.
        QTest::newRow("accent matters") << QStringList{"Angel"} << "Ángel" << -1 << -1;
    }

    void findsTheCourierByName() {
        QFETCH(QStringList, stored);
        QFETCH(QString, given);
        QFETCH(int, receiver);
        QFETCH(int, backdated);
        QList<TestBackend::User> couriers;
        for (const QString &name : stored)
            couriers << courier(company, name);
        // The age is changed after all couriers exist, because the helper has no way to choose
        // created_at.
        if (backdated >= 0)
            QVERIFY(backend.exec(
                QStringLiteral("update usuarios set created_at = created_at - interval '1 hour' where id::text = ?"),
                {couriers[backdated].usuarioId}));
        const QVariantMap o = order(company);
        // No courier has a notice yet, so the answer depends on the name lookup alone.
        const bool written = runTask(NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
            o["id"].toString(), given, Duplicados::Escribir));
        QCOMPARE(written, receiver >= 0);
        // Every courier is counted, not only the receiver, so a notice sent to the wrong twin or
        // to both fails as well.
        for (int i = 0; i < couriers.size(); ++i)
            QCOMPARE(courierNotices(couriers[i].usuarioId).size(), i == receiver ? 1 : 0);
    }

    // Three calls with the same name, each with one condition unmet: the courier is in another
    // company for the first two, and the person in the right company has another role for the
    // third.
    void aCourierOfAnotherCompanyIsNeverFound() {
        const auto outsider = courier(otherCompany, QStringLiteral("Carlos"));
        const QVariantMap o = order(company);
        QVERIFY(!runTask(NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
            o["id"].toString(), QStringLiteral("Carlos"), Duplicados::Escribir)));
        // Not through the self-service form either, which is given the company key.
        QVERIFY(!runTask(NotificacionRepartidorService::crearNotificacionOrdenNueva(
            o["id"].toString(), o["numero_orden"].toString(), QStringLiteral("carlos"), company.id)));
        // Counted after both calls, so it covers the lookup through the session and the one
        // through the given key.
        QCOMPARE(courierNotices(outsider.usuarioId).size(), 0);
        // Staff and other roles of the company with the name are not couriers.
        TestBackend::UserOptions staff;
        staff.rol = Rol::Empleado;
        staff.tenantId = company.id;
        staff.nombre = QStringLiteral("Carlos");
        const auto employee = backend.createUser(staff);
        // By now two people are called Carlos, one with the right role and one with the right
        // company. Neither meets both conditions, so nobody is found.
        QVERIFY(!runTask(NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
            o["id"].toString(), QStringLiteral("Carlos"), Duplicados::Escribir)));
        QCOMPARE(courierNotices(employee.usuarioId).size(), 0);
    }

    // The edit page skips the notice while the courier has an unread one for the order; the orders table writes
    // without looking, and the backend refuses it, which the service takes as done.
    void unreadDuplicateCheck_data() {
        QTest::addColumn<QString>("earlierTipo"); // "" = no earlier notice
        QTest::addColumn<bool>("earlierRead");
        QTest::addColumn<bool>("otherOrder");
        QTest::addColumn<int>("duplicados");
        QTest::addColumn<bool>("written");
        // The enum travels through the data table as an int and is cast back at the call.
        const int omitir = int(Duplicados::Omitir);
        const int escribir = int(Duplicados::Escribir);
        QTest::newRow("none yet") << "" << false << false << omitir << true;
        QTest::newRow("unread nueva_orden") << "nueva_orden" << false << false << omitir << false;
        // Both spellings of the assignment notice block a new one, whichever of them is stored.
        QTest::newRow("unread ORDEN_NUEVA") << "ORDEN_NUEVA" << false << false << omitir << false;
        QTest::newRow("read nueva_orden") << "nueva_orden" << true << false << omitir << true;
        // A payment notice says nothing about the assignment, so it does not block one even for
        // the same order and unread.
        QTest::newRow("unread of another kind") << "PAGO_ACEPTADO" << false << false << omitir << true;
        QTest::newRow("unread of another order") << "nueva_orden" << false << true << omitir << true;
        // The answer equals that of the skipping mode but is reached differently: the insert is
        // tried and refused, and the caller gets false, not an error.
        QTest::newRow("orders table, unread nueva_orden") << "nueva_orden" << false << false << escribir << false;
        QTest::newRow("orders table, the phone's unread ORDEN_NUEVA")
            << "ORDEN_NUEVA" << false << false << escribir << false;
        QTest::newRow("orders table, read nueva_orden") << "nueva_orden" << true << false << escribir << true;
        QTest::newRow("orders table, unread of another kind") << "PAGO_ACEPTADO" << false << false << escribir << true;
    }

    void unreadDuplicateCheck() {
        QFETCH(QString, earlierTipo);
        QFETCH(bool, earlierRead);
        QFETCH(bool, otherOrder);
        QFETCH(int, duplicados);
        QFETCH(bool, written);
        const auto bruno = courier(company, QStringLiteral("Bruno"));
        const QVariantMap o = order(company);
        const QVariantMap other = order(company);
        // The earlier notice is inserted directly, because the cases need kinds and a read state
        // that the service call does not offer.
        if (!earlierTipo.isEmpty())
            QVERIFY(backend.exec(
                QStringLiteral("insert into notificaciones_repartidores (repartidor_id, tenant_id, "
                               "tipo, orden_id, leida) values (?, ?::uuid, ?, ?::uuid, ?)"),
                {bruno.usuarioId, company.id, earlierTipo, (otherOrder ? other : o)["id"].toString(), earlierRead}));
        // The earlier notice counts too: with a read nueva_orden the count goes from 1 to 2, with
        // an unread one it stays 1, and with none it goes from 0 to 1.
        const int before = courierNotices(bruno.usuarioId).size();
        QCOMPARE(runTask(NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
                     o["id"].toString(), QStringLiteral("Bruno"), Duplicados(duplicados))),
                 written);
        QCOMPARE(courierNotices(bruno.usuarioId).size(), before + (written ? 1 : 0));
    }

    // Whoever writes (the office, the phone, a script), a person holds one unread assignment notice per order: the
    // kinds "nueva_orden" and "ORDEN_NUEVA" tell of the same event. Read ones, other orders, other kinds and
    // notices without an order are free.
    void theBackendKeepsOneUnreadAssignmentNotice_data() {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QString>("primero"); // tipo of the stored notice
        QTest::addColumn<bool>("primeroLeido");
        QTest::addColumn<QString>("segundo"); // tipo of the one written after it
        QTest::addColumn<bool>("mismaOrden"); // of the same order; false: another order
        QTest::addColumn<bool>("conOrden");   // both carry the order; false: neither does
        QTest::addColumn<bool>("aceptado");
        // The same seven cases run for both tables, since each has to keep the rule by itself. The
        // prefix in the row name tells which table a failure belongs to.
        for (const QString &tabla :
             {QStringLiteral("notificaciones_repartidores"), QStringLiteral("notificaciones_recolectores")}) {
            const QByteArray t = tabla.endsWith(QLatin1String("recolectores")) ? "collector " : "courier ";
            QTest::newRow(t + "office twice")
                << tabla << "nueva_orden" << false << "nueva_orden" << true << true << false;
            QTest::newRow(t + "office, then phone")
                << tabla << "nueva_orden" << false << "ORDEN_NUEVA" << true << true << false;
            QTest::newRow(t + "phone, then office")
                << tabla << "ORDEN_NUEVA" << false << "nueva_orden" << true << true << false;
            QTest::newRow(t + "after the first was read")
                << tabla << "nueva_orden" << true << "nueva_orden" << true << true << true;
            QTest::newRow(t + "another order")
                << tabla << "nueva_orden" << false << "nueva_orden" << false << true << true;
            // mismaOrden has no effect here, because neither notice carries an order. Two unread
            // ones are then accepted.
            QTest::newRow(t + "without an order")
                << tabla << "ORDEN_NUEVA" << false << "ORDEN_NUEVA" << true << false << true;
            QTest::newRow(t + "a payment notice beside it")
                << tabla << "nueva_orden" << false << "PAGO_ACEPTADO" << true << true << true;
        }
    }

    void theBackendKeepsOneUnreadAssignmentNotice() {
        QFETCH(QString, tabla);
        QFETCH(QString, primero);
        QFETCH(bool, primeroLeido);
        QFETCH(QString, segundo);
        QFETCH(bool, mismaOrden);
        QFETCH(bool, conOrden);
        QFETCH(bool, aceptado);
        // Bruno is a plain courier, yet his id is used in the collectors' table as well; the rule
        // depends on the person's id, not on the kind of courier.
        const auto bruno = courier(company, QStringLiteral("Bruno"));
        const QString columna = tabla.endsWith(QLatin1String("recolectores")) ? QStringLiteral("recolector_id")
                                                                              : QStringLiteral("repartidor_id");
        const QVariantMap o = order(company);
        const QVariantMap otra = order(company);
        // A null that still has the type QString, bound as the SQL null for orden_id.
        const QVariant sinOrden(QMetaType::fromType<QString>());
        // Writes past the service, so a refusal can only come from the backend itself. It answers
        // false when the insert is refused, which is the expected result in some rows.
        const auto insertar = [&](const QString &tipo, const QVariant &orden, bool leida) {
            return backend.exec(QStringLiteral("insert into %1 (%2, tenant_id, tipo, orden_id, leida) values "
                                               "(?, ?::uuid, ?, ?::uuid, ?)")
                                    .arg(tabla, columna),
                                {bruno.usuarioId, company.id, tipo, orden, leida});
        };
        // The first notice must be accepted in every row; only the second one is judged.
        QVERIFY(insertar(primero, conOrden ? o["id"] : sinOrden, primeroLeido));
        // conOrden is looked at first: without it the order is null whatever mismaOrden says. The
        // second notice is always unread, so only the first one's read state varies.
        QCOMPARE(insertar(segundo, !conOrden ? sinOrden : mismaOrden ? o["id"] : otra["id"], false), aceptado);
        // A refused second notice must leave the first in place: one row, not zero.
        QCOMPARE(notices(tabla, columna, bruno.usuarioId).size(), aceptado ? 2 : 1);
    }

    // The same call is made three times: it writes, is skipped while the notice is unread, and
    // writes again once it is read. The read notice stays, hence two rows at the end.
    void reassigningAfterReadingWritesANewNotice() {
        const auto bruno = courier(company, QStringLiteral("Bruno"));
        const QVariantMap o = order(company);
        const auto send = [&] {
            return runTask(NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
                o["id"].toString(), QStringLiteral("Bruno"), Duplicados::Omitir));
        };
        QVERIFY(send());
        QVERIFY(!send());
        QVERIFY(
            backend.exec(QStringLiteral("update notificaciones_repartidores set leida = true where repartidor_id = ?"),
                         {bruno.usuarioId}));
        QVERIFY(send());
        QCOMPARE(courierNotices(bruno.usuarioId).size(), 2);
    }

    // An order gives a notice only if its state is POR ENVIAR and it names a courier; null, an
    // empty name and the text "Sin asignar" all count as no courier.
    void createPageVariant_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QVariant>("repartidor"); // invalid = null
        QTest::addColumn<QVariant>("numero");     // invalid = no number
        QTest::addColumn<QString>("mensaje");     // "" = no row
        QTest::newRow("waiting order") << "POR ENVIAR" << QVariant("Rosa") << QVariant("A-17")
                                       << "Nueva orden asignada: Orden #A-17";
        // The number may arrive as a JSON number; 42 must read "42" in the message, without
        // decimals.
        QTest::newRow("number as a number")
            << "POR ENVIAR" << QVariant("Rosa") << QVariant(42) << "Nueva orden asignada: Orden #42";
        QTest::newRow("without number") << "POR ENVIAR" << QVariant("Rosa") << QVariant()
                                        << "Nueva orden asignada: Orden #N/A";
        QTest::newRow("not waiting") << "EN TRANSITO" << QVariant("Rosa") << QVariant("A-17") << "";
        QTest::newRow("Sin asignar") << "POR ENVIAR" << QVariant("Sin asignar") << QVariant("A-17") << "";
        QTest::newRow("empty courier") << "POR ENVIAR" << QVariant("") << QVariant("A-17") << "";
        QTest::newRow("null courier") << "POR ENVIAR" << QVariant() << QVariant("A-17") << "";
    }

    void createPageVariant() {
        QFETCH(QString, estado);
        QFETCH(QVariant, repartidor);
        QFETCH(QVariant, numero);
        QFETCH(QString, mensaje);
        const auto rosa = courier(company, QStringLiteral("Rosa"));
        const QVariantMap o = order(company);
        // Built by hand instead of read back: the stored order is always POR ENVIAR, so "EN
        // TRANSITO" exists only in this object. The service has to judge the object it is given.
        QJsonObject row{{"id", o["id"].toString()}, {"estado", estado}, {"tenant_id", company.id}};
        // A missing courier is an explicit JSON null here, while a missing number below leaves its
        // key out altogether.
        row.insert("repartidor_nombre", repartidor.isValid() ? QJsonValue::fromVariant(repartidor) : QJsonValue());
        if (numero.isValid())
            row.insert("numero_orden", QJsonValue::fromVariant(numero));
        QCOMPARE(runTask(NotificacionRepartidorService::enviarNotificacionPushRepartidores(row)), !mensaje.isEmpty());
        const auto rows = courierNotices(rosa.usuarioId);
        QCOMPARE(rows.size(), mensaje.isEmpty() ? 0 : 1);
        if (!mensaje.isEmpty()) {
            QCOMPARE(rows.first()["mensaje"].toString(), mensaje);
            // section('#', 1) is the text after the first '#': "A-17" from "Nueva orden asignada:
            // Orden #A-17". For an order without a number, the column therefore holds "N/A" too.
            QCOMPARE(rows.first()["numero_orden"].toString(), mensaje.section('#', 1));
        }
    }

    void selfServiceVariant_data() {
        QTest::addColumn<QString>("repartidor");
        QTest::addColumn<bool>("withCompany");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("mensaje"); // "" = no row
        QTest::newRow("written") << "Rosa" << true << "B-3"
                                 << "Nueva orden asignada: Orden #B-3";
        QTest::newRow("empty number") << "Rosa" << true << ""
                                      << "Nueva orden asignada: Orden #N/A";
        // An administrator of the company is signed in during this row, yet nothing is written:
        // this form does not fall back to the session's company when the key is empty.
        QTest::newRow("no company key") << "Rosa" << false << "B-3"
                                        << "";
        QTest::newRow("no courier") << "" << true << "B-3"
                                    << "";
    }

    void selfServiceVariant() {
        QFETCH(QString, repartidor);
        QFETCH(bool, withCompany);
        QFETCH(QString, numero);
        QFETCH(QString, mensaje);
        const auto rosa = courier(company, QStringLiteral("Rosa"));
        const QVariantMap o = order(company);
        // The number is taken as given: "B-3" is not what the backend assigned to the order, and
        // it is still what the message must show.
        QCOMPARE(runTask(NotificacionRepartidorService::crearNotificacionOrdenNueva(
                     o["id"].toString(), numero, repartidor, withCompany ? company.id : QString())),
                 !mensaje.isEmpty());
        const auto rows = courierNotices(rosa.usuarioId);
        QCOMPARE(rows.size(), mensaje.isEmpty() ? 0 : 1);
        if (!mensaje.isEmpty())
            QCOMPARE(rows.first()["mensaje"].toString(), mensaje);
    }

    // The courier and the order exist and belong together, so only the caller's missing company or
    // session can explain the false answers.
    void nothingWithoutASignedInUserOrCompany() {
        const auto rosa = courier(company, QStringLiteral("Rosa"));
        const QVariantMap o = order(company);
        // A signed-in user without a company.
        TestBackend::UserOptions loose;
        loose.rol = Rol::Administrador;
        const auto noCompany = backend.createUser(loose);
        // Replaces the administrator's session from init; this user was created without a
        // tenantId.
        QVERIFY(signInClient(noCompany.email, noCompany.password));
        QVERIFY(!runTask(NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
            o["id"].toString(), QStringLiteral("Rosa"), Duplicados::Escribir)));
        // Nobody signed in.
        QVERIFY(freshBackendClient());
        // The fresh client has no session, so there is no user to take a company from.
        QVERIFY(!runTask(NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
            o["id"].toString(), QStringLiteral("Rosa"), Duplicados::Escribir)));
        QCOMPARE(courierNotices(rosa.usuarioId).size(), 0);
    }

    void aMissingOrderWritesNothing() {
        const auto rosa = courier(company, QStringLiteral("Rosa"));
        // A well-formed UUID that no order has, so the lookup runs and finds nothing instead of
        // failing on the format. The courier does exist.
        QVERIFY(!runTask(NotificacionRepartidorService::enviarNotificacionPushRepartidorAsignado(
            QStringLiteral("00000000-0000-4000-8000-000000000000"), QStringLiteral("Rosa"), Duplicados::Escribir)));
        QCOMPARE(courierNotices(rosa.usuarioId).size(), 0);
    }

    void collectorTwin() {
        // The plain Mario is created before the collector, so a lookup that ignored
        // tipo_repartidor could settle on him as the oldest.
        const auto plain = courier(company, QStringLiteral("Mario"));
        const auto collector = courier(company, QStringLiteral("Mario"), true);
        const auto other = courier(company, QStringLiteral("Tomás"), true);
        const QVariantMap o = order(company);
        // Pickup page: the number is given; the plain courier of the same name is not a collector.
        QVERIFY(runTask(NotificacionRepartidorService::enviarNotificacionPushRecolector(
            QStringLiteral("R-9"), o["id"].toString(), QStringLiteral(" mario "))));
        // Orders table: the number is read from the order. For the same order while the first is unread, the
        // backend keeps the first.
        QVERIFY(!runTask(NotificacionRepartidorService::enviarNotificacionPushRecolectorAsignado(
            o["id"].toString(), QStringLiteral("Mario"))));
        QCOMPARE(collectorNotices(collector.usuarioId).size(), 1);
        // A second order is needed to see a write succeed, because the first order's notice is
        // still unread.
        const QVariantMap o2 = order(company);
        QVERIFY(runTask(NotificacionRepartidorService::enviarNotificacionPushRecolectorAsignado(
            o2["id"].toString(), QStringLiteral("Mario"))));
        const auto rows = collectorNotices(collector.usuarioId);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]["titulo"].toString(), QStringLiteral("Nueva Orden de Recogida Asignada"));
        // "R-9" was handed over by the caller and is used as it came, although the order has a
        // number of its own.
        QCOMPARE(rows[0]["mensaje"].toString(), QStringLiteral("Nueva orden de recogida asignada: Orden #R-9"));
        QCOMPARE(rows[0]["tipo"].toString(), QStringLiteral("nueva_orden"));
        QCOMPARE(rows[1]["numero_orden"].toString(), o2["numero_orden"].toString());
        QCOMPARE(rows[1]["tenant_id"].toString(), company.id);
        // The two tables are kept apart: a collector's notice must not appear among the couriers'
        // ones, neither for him nor for his namesake.
        QCOMPARE(courierNotices(plain.usuarioId).size(), 0);
        QCOMPARE(courierNotices(collector.usuarioId).size(), 0);
        QCOMPARE(collectorNotices(other.usuarioId).size(), 0);
        // An order of another company is not read for its number.
        const QVariantMap foreign = order(otherCompany);
        // The collector is found by name, but the order lies outside the signed-in user's company,
        // so its number cannot be read and the count stays at 2.
        QVERIFY(!runTask(NotificacionRepartidorService::enviarNotificacionPushRecolectorAsignado(
            foreign["id"].toString(), QStringLiteral("Mario"))));
        QCOMPARE(collectorNotices(collector.usuarioId).size(), 2);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included
// after it.
QUENZAR_TEST_MAIN(TestNotificacionRepartidor)
#include "tst_notificacion_repartidor_service.moc"
