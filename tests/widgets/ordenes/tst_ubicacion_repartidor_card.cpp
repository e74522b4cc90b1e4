// quenzar-test: backend
// quenzar-test: timeout 240
#include "models/usuario.h"
#include "platform/settings.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/ordenes_table_rig.h"
#include "support/pictures.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/ordenes/ubicacion_repartidor_card.h"

#include <QLabel>

using namespace std::chrono_literals;

// The live courier card against the local backend: the first fix and the 10 s poll under the fake clock, the
// view kept or renewed by position, the feed's end when the order leaves delivery, and couriers it must not use.
class TestUbicacionRepartidorCard : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // One company, its courier and the order as the card receives it. The row is put together by
    // hand and also holds pais_destino, which the order inserted in the backend is not given.
    struct Escena {
        TestBackend::Company company;
        TestBackend::User courier;
        QJsonObject fila;
    };

    // The courier is always created as Carlos Gómez; nombreRepartidor goes only to the order. A
    // test can therefore make the two disagree and see whether the card still finds him.
    Escena escena(const QString &nombreRepartidor = QStringLiteral("Carlos Gómez"),
                  const QString &pais = QStringLiteral("Cuba")) {
        Escena e;
        e.company = backend.createCompany();
        e.courier = backend.createUser({.rol = Rol::Repartidor,
                                        .tenantId = e.company.id,
                                        .nombre = QStringLiteral("Carlos Gómez"),
                                        .extra = {{"foto_perfil", "https://fotos.invalid/carlos.png"}}});
        const auto admin = backend.createUser(e.company, Rol::Administrador);
        // QVERIFY cannot be used in a function that returns a value, so a failed sign-in ends the
        // whole run here.
        if (!signInClient(admin.email, admin.password))
            qFatal("sign-in failed");
        // The same number goes into the backend's order and into the card's row, which ties the
        // two together.
        const QString numero = QString::number(QRandomGenerator::global()->bounded(100000, 999999));
        rig::insertOrden(e.company.id,
                         {{"numero_orden", numero}, {"estado", "EN REPARTO"}, {"repartidor_nombre", nombreRepartidor}});
        e.fila = {{"numero_orden", numero},
                  {"estado", "EN REPARTO"},
                  {"repartidor_nombre", nombreRepartidor},
                  {"pais_destino", pais}};
        return e;
    }

    // Writes one position with the time the caller chooses, sent in UTC with milliseconds. Without
    // courierId it belongs to the courier of the scene. Calls must take the time from the fake
    // clock, as the card's ages are checked against it.
    void fix(const Escena &e, double lat, double lon, const QDateTime &when, const QString &courierId = {}) {
        QString error;
        QVERIFY2(
            backend.exec(QStringLiteral("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, "
                                        "longitude, ubicacion_timestamp) values (?, ?::uuid, ?, ?, ?::timestamptz)"),
                         {courierId.isEmpty() ? e.courier.usuarioId : courierId, e.company.id, lat, lon,
                          when.toUTC().toString(Qt::ISODateWithMs)},
                         &error),
            qPrintable(error));
    }

    // Both the headline and one line of its list must be visible for the warning to count.
    static bool showsWarning(UbicacionRepartidorCard *card) {
        return Ui::showsText(card, QStringLiteral("No se detecta ubicación del repartidor")) &&
               Ui::showsText(card, QStringLiteral("• El rastreo esté funcionando"));
    }

private Q_SLOTS:
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        // Changes only two addresses in a copy of the current settings; the rest stays as it was.
        // The fixed maps address lets a test compare the opened link in full.
        DeploymentSettings s = settings();
        s.webMapsUrl = QStringLiteral("https://maps.example/search");
        // The local backend's stand-in tile server, which refuses requests that do not name the program.
        s.tileServer = backend.url() + QStringLiteral("/outside/tiles/{z}/{x}/{y}.png");
        setSettings(s);
    }

    void followsTheCourierUntilTheOrderIsDelivered() {
        const Escena e = escena();
        FakeClock clock(QDateTime::currentDateTime());
        // Two positions, ten minutes and ninety seconds old: the card must take the newer one,
        // 23.11. Its age of 90 seconds reads as 1 minute, since the part of a minute is dropped.
        fix(e, 23.10, -82.30, clock.now().addSecs(-600));
        fix(e, 23.11, -82.31, clock.now().addSecs(-90));
        QWidget host;
        host.resize(700, 600);
        auto *card = new UbicacionRepartidorCard(e.fila, &host);
        card->resize(680, 480);
        host.show();
        // Checked right after showing, before a QTRY_ wait lets the event loop bring the first
        // answer.
        QCOMPARE(card->estadoFeed(), UbicacionRepartidorCard::EstadoFeed::Esperando);
        QVERIFY(showsWarning(card));
        QTRY_COMPARE_WITH_TIMEOUT(card->estadoFeed(), UbicacionRepartidorCard::EstadoFeed::Entregando, kEsperaLarga);
        QCOMPARE(card->ubicacion()->latitud, 23.11);
        QTRY_VERIFY(Ui::showsText(card, QStringLiteral("Repartidor: Carlos Gómez")));
        QTRY_VERIFY(Ui::showsText(card, QStringLiteral("Última actualización: Hace 1 minutos")));
        QVERIFY(!showsWarning(card));
        QCOMPARE(card->identidadMapa(), QStringLiteral("mapa_23.11_-82.31_active"));
        // The QPointer turns null when the view is destroyed, which is how the end of the test can
        // tell that the old view was deleted and not just replaced.
        QPointer<MapaConMarcadorCentrado> mapa = card->mapa();
        QVERIFY(mapa->tieneUbicacion());
        // The view settles at street zoom after its first frame.
        QTRY_COMPARE(mapa->zoom(), 15);
        // No requests in flight is also true before the first one is made, so the count of
        // requested tiles has to be above zero as well.
        QTRY_VERIFY_WITH_TIMEOUT(mapa->pedidas() > 0 && mapa->enVuelo() == 0, kEsperaLarga);
        QVERIFY(!CacheTeselas::instancia().buscar(mapa->teselasVisibles().first().clave()).isNull());
        Pictures::keep(card, QStringLiteral("tarjeta-ubicacion"));

        // The user zooms; the same position on the next cycle keeps his view.
        mapa->mover(23.11, -82.31, 17);
        fix(e, 23.11, -82.31, clock.now());
        // The new row has the same coordinates but a later time. The identity stays the same, so
        // the view and its zoom of 17 are kept, while the age shown drops to 10 seconds.
        clock.advance(10s);
        QTRY_COMPARE_WITH_TIMEOUT(card->ciclos(), 1, kEsperaLarga);
        QCOMPARE(card->mapa(), mapa.data());
        QCOMPARE(mapa->zoom(), 17);
        QTRY_VERIFY(Ui::showsText(card, QStringLiteral("Última actualización: Hace menos de un minuto")));

        // A new position makes a new view centred on it.
        fix(e, 23.12, -82.32, clock.now().addSecs(5));
        // The position was dated 5 seconds ahead of the clock; after this step of 10 seconds it
        // lies 5 seconds in the past and is the newest one.
        clock.advance(10s);
        QTRY_COMPARE_WITH_TIMEOUT(card->ciclos(), 2, kEsperaLarga);
        QVERIFY(card->mapa() != mapa.data());
        QCOMPARE(card->identidadMapa(), QStringLiteral("mapa_23.12_-82.32_active"));
        QTRY_VERIFY(!mapa);

        // Delivered meanwhile: the next cycle ends the feed at the default centre, and nothing polls after it.
        QVERIFY(backend.exec(QStringLiteral("update ordenes set estado = 'ENTREGADO' where tenant_id = ?::uuid"),
                             {e.company.id}));
        // The company has only this one order, so the update by tenant_id reaches exactly the
        // card's order.
        clock.advance(10s);
        QTRY_COMPARE_WITH_TIMEOUT(card->estadoFeed(), UbicacionRepartidorCard::EstadoFeed::Terminado, kEsperaLarga);
        QVERIFY(!card->ubicacion());
        QVERIFY(showsWarning(card));
        QCOMPARE(card->identidadMapa(), QStringLiteral("mapa_21.5218_-77.7819_done"));
        const int ciclos = card->ciclos();
        // Thirty seconds cover three poll periods, so a timer still running would have raised the
        // count.
        clock.advance(30s);
        QCOMPARE(card->ciclos(), ciclos);
    }

    void noFixOrNoCourierEndsWithoutPolling_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("fixes");
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("identidad");
        // The courier has a position here, but the order names someone else, so the map falls back
        // to the default centre of the order's country.
        QTest::newRow("name matches no courier") << "Nadie Conocido" << true << "Cuba"
                                                 << "mapa_21.5218_-77.7819_done";
        // The default centre follows pais_destino: Uruguay gives other coordinates than the Cuban
        // rows.
        QTest::newRow("courier never sent a fix") << "Carlos Gómez" << false << "Uruguay"
                                                  << "mapa_-34.9011_-56.1645_done";
        // Part of the name, another case: the courier is found by containment.
        QTest::newRow("found by part of the name") << "carlos" << true << "Cuba"
                                                   << "mapa_23.1_-82.3_active";
        // A pattern character in the name matches itself only.
        QTest::newRow("wildcard is literal") << "C%s" << true << "Cuba"
                                             << "mapa_21.5218_-77.7819_done";
    }

    void noFixOrNoCourierEndsWithoutPolling() {
        QFETCH(QString, nombre);
        QFETCH(bool, fixes);
        QFETCH(QString, pais);
        QFETCH(QString, identidad);
        auto *opener = FakeUrlOpener::install();
        const Escena e = escena(nombre, pais);
        FakeClock clock(QDateTime::currentDateTime());
        if (fixes)
            fix(e, 23.1, -82.3, clock.now().addSecs(-30));
        QWidget host;
        auto *card = new UbicacionRepartidorCard(e.fila, &host);
        host.show();
        // The identity holds both the position and the ending, so this single wait serves the rows
        // that find the courier and those that do not.
        QTRY_COMPARE_WITH_TIMEOUT(card->identidadMapa(), identidad, kEsperaLarga);
        if (identidad.endsWith(QLatin1String("_done"))) {
            QVERIFY(showsWarning(card));
            // Two poll periods pass and the count stays at 0: the feed ended with its first
            // answer.
            clock.advance(20s);
            QCOMPARE(card->ciclos(), 0);
            QVERIFY(Ui::click(card, QStringLiteral("Abrir en Google Maps")));
            // Cuts the five characters of mapa_ from the front and the five of _done from the end,
            // so mapa_21.5218_-77.7819_done becomes 21.5218,-77.7819, the form the link takes.
            const QString coords = identidad.mid(5).chopped(5).replace(QLatin1Char('_'), QLatin1Char(','));
            QCOMPARE(opener->opened, QList<QUrl>{QUrl(QStringLiteral("https://maps.example/search?q=") + coords)});
        }
    }

    // Another company's courier of the same name, with fixes, is never shown.
    void anotherCompanysCourierIsNotUsed() {
        const Escena ajena = escena();
        FakeClock clock(QDateTime::currentDateTime());
        fix(ajena, 40.0, -3.0, clock.now());
        // The second scene signs in its own administrator, so the card below works for this
        // company and not for the one with the position.
        const Escena e = escena(QStringLiteral("Carlos Gómez"));
        // With its own courier removed, the only Carlos Gómez left from these scenes belongs to
        // the other company; a search by name alone would find him and show 40.0, -3.0.
        backend.exec(QStringLiteral("delete from usuarios where id = ?::uuid"), {e.courier.usuarioId});
        QWidget host;
        auto *card = new UbicacionRepartidorCard(e.fila, &host);
        host.show();
        QTRY_COMPARE_WITH_TIMEOUT(card->estadoFeed(), UbicacionRepartidorCard::EstadoFeed::Terminado, kEsperaLarga);
        QVERIFY(!card->ubicacion());
        QVERIFY(showsWarning(card));
    }

    void aGoneCardStopsPolling() {
        const Escena e = escena();
        FakeClock clock(QDateTime::currentDateTime());
        fix(e, 23.1, -82.3, clock.now());
        // Held by a unique_ptr so the test can choose the moment of destruction; the card goes
        // with its parent.
        auto host = std::make_unique<QWidget>();
        auto *card = new UbicacionRepartidorCard(e.fila, host.get());
        host->show();
        QTRY_COMPARE_WITH_TIMEOUT(card->estadoFeed(), UbicacionRepartidorCard::EstadoFeed::Entregando, kEsperaLarga);
        // Counted while the feed is delivering and its poll is armed. A count above zero gives the
        // comparison after the reset its meaning.
        const int antes = clock.armedTimers();
        QVERIFY(antes > 0);
        host.reset();
        QVERIFY(clock.armedTimers() < antes);
        // Lets any timer that is left come due: one still tied to the destroyed card would run
        // now, inside the test.
        clock.advance(30s);
    }
};

QUENZAR_TEST_MAIN(TestUbicacionRepartidorCard)
#include "tst_ubicacion_repartidor_card.moc"
