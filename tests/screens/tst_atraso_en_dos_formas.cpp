// quenzar-test: backend
// quenzar-test: timeout 300
// quenzar-test: cost 40
// The desktop form and the phone form at once, as two programs of one company: an administrator's orders table
// stays open (its channel joined; a child process, this same binary started with "--mesa") and marks late orders
// on every load, while a courier starts and delivers a late order, and a collector finishes a late pickup, on
// the phone (this process). Every change of the courier comes back to the table as a live event and a reload.
// The table once wrote "ATRASADO" over the courier's "EN REPARTO" on that reload and told the sender again; the
// courier's detail then offered "Iniciar Reparto" once more and never "Marcar Entregado". A late pickup on its
// way was marked as soon as the table opened, and the collector's board offered nothing for it; nor did it for a
// pickup marked late before he set out.
#include "models/orden_valores.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "screens/ordenes/ordenes_table_model.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "support/app_harness.h"
#include "support/courier_fixture.h"
#include "support/courier_ui.h"
#include "support/ordenes_table_rig.h"
#include "support/page_probe.h"
#include "support/programa_aparte.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"

#include <QListView>

namespace {

// ---- The desktop program (child) --------------------------------------------------------------------------

// "--mesa EMAIL PASSWORD ID…": the administrator signs in on the desktop form and opens the orders table. Once
// its channel joined and its first load ended it says "en-vivo", then after every load "carga ID=STATE;…" (the
// stored state its rows hold for the given orders). On "fin" (or the end of its input) it waits for what its
// loads started, says "fin" and ends with 0. Anything that stops it says "error <why>" and ends with 1.
int runMesa(const QStringList &args) {
    if (!Aparte::entrarEnEscritorio(args.value(0), args.value(1)))
        return 1;
    const QStringList ids = args.mid(2);
    AppHarness app;
    OrdenesTableScreen *page = Aparte::mesaEnVivo(app);
    if (!page)
        return 1;
    const auto informar = [page, ids] {
        QStringList estados;
        for (const QString &id : ids) {
            const Orden *orden = page->modelo()->ordenPorId(id);
            estados << id + QLatin1Char('=') + (orden ? orden->estado : QStringLiteral("?"));
        }
        Aparte::decir(QStringLiteral("carga ") + estados.join(QLatin1Char(';')));
    };
    QObject::connect(page, &OrdenesTableScreen::ordenesCargadas, page, informar);
    Aparte::decir(QStringLiteral("en-vivo"));
    informar();
    return Aparte::atenderHastaFin([](const QString &) {}, QStringLiteral("la tabla no terminó"),
                                   [page] { return !page->cargando(); });
}

// ---- The phone (this process) -----------------------------------------------------------------------------

// The administrator's orders table in its own program, and what it said.
class MesaAparte : public ProgramaAparte {
public:
    // Starts it for `admin`, following `ids`; true once its table is live.
    [[nodiscard]] bool abrir(const TestBackend::User &admin, const QStringList &ids) {
        return iniciar(QStringList{QStringLiteral("--mesa"), admin.email, admin.password} + ids,
                       QStringLiteral("en-vivo"), kEsperaLarga);
    }

    // The state the table's rows held for `id` after each of its loads so far, in order.
    QStringList estadosMostrados(const QString &id) {
        QStringList estados;
        for (const QString &linea : lineas()) {
            if (!linea.startsWith(QLatin1String("carga ")))
                continue;
            for (const QString &par : linea.mid(6).split(QLatin1Char(';')))
                if (par.section(QLatin1Char('='), 0, 0) == id)
                    estados << par.section(QLatin1Char('='), 1);
        }
        return estados;
    }
};

// The sender's overdue notices of `ordenId` the notice function `funcion` was asked for.
int avisosDeAtraso(TestBackend &backend, const QString &funcion, const QString &tenantId, const QString &ordenId) {
    int n = 0;
    for (const QJsonObject &llamada : backend.functionRequests(funcion, tenantId)) {
        const QJsonObject orden =
            llamada.value(QLatin1String("payload")).toObject().value(QLatin1String("orden")).toObject();
        if (orden.value(QLatin1String("id")).toString() == ordenId &&
            orden.value(QLatin1String("estado")).toString() == EstadoOrden::Atrasado)
            ++n;
    }
    return n;
}

} // namespace

class TestAtrasoEnDosFormas : public QObject {
    Q_OBJECT

    CourierDevice *device = nullptr;
    CourierFixture fx;

    // Waits until a load of the table has shown the order in `estado`, or the order left that state (the table
    // set it back); false when neither happened.
    [[nodiscard]] bool esperarQueLaMesaLoVea(MesaAparte &mesa, const QString &id, const QString &estado) {
        return QTest::qWaitFor(
            [&] {
                return mesa.estadosMostrados(id).contains(estado) || fx.row(id).value("estado").toString() != estado;
            },
            kEsperaLarga);
    }

    // Waits until a load of the table has shown the order in `estado`. The table marks a late order on the load that
    // finds it so, and shows the mark on that load's end; a mark that failed on a loaded machine is made by a later
    // load, so what the table shows is read once it shows it, never right after it opened.
    [[nodiscard]] static bool esperarQueLaMesaMuestre(MesaAparte &mesa, const QString &id, const QString &estado) {
        return QTest::qWaitFor([&] { return mesa.estadosMostrados(id).contains(estado); }, kEsperaLarga);
    }

    // The order is stored in `estado` and the live table has shown it so.
    void quedaYSeVe(MesaAparte &mesa, const QString &id, const QString &estado) {
        const bool visto = esperarQueLaMesaLoVea(mesa, id, estado);
        QCOMPARE(fx.row(id).value("estado").toString(), estado);
        QVERIFY2(visto && mesa.estadosMostrados(id).contains(estado), qPrintable(mesa.todo()));
    }

private Q_SLOTS:
    void initTestCase() {
        setAppForm(AppForm::Phone);
        device = new CourierDevice;
    }

    void init() {
        CourierUi::installPhoneFakes();
        QString problema;
        QVERIFY2(freshBackendClient(&problema), qPrintable(problema));
        device->attach();
        device->setOnline(true);
        QVERIFY(fx.create({{"foto_entrega_obligatoria", false}}));
        QVERIFY(!fx.backend
                     .query("insert into emisores (tenant_id, nombre, email, telefono) values (?::uuid, 'Ana Emisora', "
                            "'ana@emisora.example', '+5355551234') returning id",
                            {fx.company.id})
                     .isEmpty());
    }

    // A late order: the table marks it "ATRASADO" and its sender hears of it once. The courier starts it from
    // "ATRASADO"; the table sees "EN REPARTO" live and leaves it so; the courier's detail offers "Marcar
    // Entregado" and the order ends "ENTREGADO". No second overdue notice.
    void aCourierDeliversALateOrderWhileTheTableIsOpen() {
        const QString id =
            fx.insertOrder({{"estado", "EN TRANSITO"}, {"fecha_estimada_entrega", rig::dentroDe(-3600)}});
        QVERIFY(!id.isEmpty());
        MesaAparte mesa;
        QVERIFY2(mesa.abrir(fx.backend.createUser(fx.company, Rol::Administrador), {id}), qPrintable(mesa.todo()));
        QVERIFY2(esperarQueLaMesaMuestre(mesa, id, QStringLiteral("ATRASADO")), qPrintable(mesa.todo()));
        QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("ATRASADO"));

        AppHarness app;
        {
            const CourierUi::DetalleAbierto detalle = CourierUi::openDetail(app, fx.orden(id));
            QVERIFY(Probe::pressWhenEnabled(detalle.page, QStringLiteral("Iniciar Reparto")));
            QVERIFY(Probe::answer({{QStringLiteral("Iniciar Reparto"), QStringLiteral("Confirmar")}}));
            QTRY_VERIFY_WITH_TIMEOUT(detalle.result->has_value(), kEsperaLarga);
            QCOMPARE(detalle.result->value().toBool(), true);
        }
        quedaYSeVe(mesa, id, QStringLiteral("EN REPARTO"));
        if (QTest::currentTestFailed())
            return;

        {
            const CourierUi::DetalleAbierto detalle = CourierUi::openDetail(app, fx.orden(id));
            QVERIFY2(Ui::button(detalle.page, QStringLiteral("Marcar Entregado")),
                     qPrintable(QStringLiteral("the detail offers: ") + Ui::visibleTexts(detalle.page).join(" | ")));
            QVERIFY(Probe::pressWhenEnabled(detalle.page, QStringLiteral("Marcar Entregado")));
            QVERIFY(Probe::answer({{QStringLiteral("Confirmar Entrega"), QStringLiteral("Confirmar")}}));
            QTRY_VERIFY_WITH_TIMEOUT(detalle.result->has_value(), kEsperaLarga);
            QCOMPARE(detalle.result->value().toBool(), true);
        }
        quedaYSeVe(mesa, id, QStringLiteral("ENTREGADO"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(mesa.cerrar(), qPrintable(mesa.todo()));
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("ENTREGADO"));
        QCOMPARE(avisosDeAtraso(fx.backend, "send-order-email", fx.company.id, id), 1);
        QCOMPARE(avisosDeAtraso(fx.backend, "send-order-whatsapp", fx.company.id, id), 1);
    }

    // A late pickup is the collector's to finish, whether it was on its way when the table opened (the table leaves
    // it "EN CAMINO" and tells nobody) or its moment passed before he set out (the table marks it "ATRASADO" and
    // tells the sender once; his board then offers "En Camino" for it, as a courier's offers "Iniciar Reparto" for
    // a late shipment). Each of his steps is seen live by the table and left as he set it, and the pickup ends
    // "RECOGIDO", also after the table's reload.
    void aCollectorFinishesALatePickupWhileTheTableIsOpen_data() {
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("trasAbrir"); // what the table left stored on its first load
        QTest::addColumn<QStringList>("botones");
        QTest::addColumn<int>("avisos"); // overdue notices to the sender, per channel
        QTest::newRow("on its way") << "EN CAMINO"
                                    << "EN CAMINO" << QStringList{"Marcar Recogido"} << 0;
        QTest::newRow("marked late before he set out")
            << "POR RECOGER"
            << "ATRASADO" << QStringList{"En Camino", "Marcar Recogido"} << 1;
    }
    void aCollectorFinishesALatePickupWhileTheTableIsOpen() {
        QFETCH(QString, desde);
        QFETCH(QString, trasAbrir);
        QFETCH(QStringList, botones);
        QFETCH(int, avisos);
        // Each control of the card: the question it asks, the state it writes, what the board says then.
        const QHash<QString, QStringList> kPasos{
            {"En Camino", {"Marcar En Camino", "EN CAMINO", "✅ Orden marcada como \"En Camino\""}},
            {"Marcar Recogido", {"Marcar Recogido", "RECOGIDO", "✅ Orden marcada como \"Recogido\""}},
        };
        const TestBackend::User recolector = fx.otherCourier(
            QStringLiteral("Rosa Recolectora ") + TestBackend::randomToken(4), {{"tipo_repartidor", "RECOLECTOR"}});
        const QString id = fx.insertOrder({{"estado", desde},
                                           {"tipo_orden", "RECOGIDA"},
                                           {"repartidor_nombre", recolector.nombre},
                                           {"fecha_estimada_entrega", rig::dentroDe(-3600)}});
        QVERIFY(!id.isEmpty());
        MesaAparte mesa;
        QVERIFY2(mesa.abrir(fx.backend.createUser(fx.company, Rol::Administrador), {id}), qPrintable(mesa.todo()));
        QVERIFY2(esperarQueLaMesaMuestre(mesa, id, trasAbrir), qPrintable(mesa.todo()));
        QCOMPARE(fx.row(id).value("estado").toString(), trasAbrir);

        QVERIFY(signInClient(recolector.email, recolector.password));
        device->attach();
        AppHarness app;
        RepartidorMobileScreen *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto() && board->modelo()->filaDe(id) >= 0, kEsperaLarga);
        for (const QString &boton : botones) {
            const QStringList paso = kPasos.value(boton);
            QTRY_VERIFY2_WITH_TIMEOUT(
                CourierUi::cardAction(board, id) == boton,
                qPrintable(QStringLiteral("the card offers \"") + CourierUi::cardAction(board, id) +
                           QStringLiteral("\"; the pickup is stored ") + fx.row(id).value("estado").toString()),
                kEsperaLarga);
            QVERIFY(CourierUi::tapCardAction(board, id));
            QVERIFY(Probe::answer({{paso[0], QStringLiteral("Confirmar")}}));
            QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), paso[2], kEsperaLarga);
            quedaYSeVe(mesa, id, paso[1]);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY2(mesa.cerrar(), qPrintable(mesa.todo()));
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("RECOGIDO"));
        QCOMPARE(avisosDeAtraso(fx.backend, "send-order-email", fx.company.id, id), avisos);
        QCOMPARE(avisosDeAtraso(fx.backend, "send-order-whatsapp", fx.company.id, id), avisos);
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--mesa"))
        return runMesa(args.mid(2));
    prepareTestApplication();
    TestAtrasoEnDosFormas test;
    return testApplicationResult(QTest::qExec(&test, argc, argv));
}

#include "tst_atraso_en_dos_formas.moc"
