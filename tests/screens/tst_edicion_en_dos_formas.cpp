// quenzar-test: backend
// quenzar-test: timeout 900
// quenzar-test: cost 200
// An administrator's "Editar Orden" stays open (a child process of this same binary started with "--editor": the
// desktop form, the orders table and the edit page opened from its row) while someone else writes the same order:
// the courier delivers it on the phone (this process), the collector collects a pickup, the phone's queue brings in
// the proof photo and the delivery, another administrator (a second child) changes the courier or the price, or the
// table under the edit page marks the order late. Then the edit page's user changes one thing and saves. The edit
// page used to write every column it showed: the courier's "ENTREGADO" went back to "EN REPARTO", a collected pickup
// to "EN CAMINO", the other administrator's courier and price to what the page had read, the late marking to "EN
// TRANSITO". Now the save writes only its own change, or, where that change meets what moved on, writes nothing,
// says what changed and shows the order as it now stands, and a second save then goes through.
#include "models/orden_valores.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/ui/calendar_view.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/editar_orden_screen.h"
#include "screens/ordenes/ordenes_table_model.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "support/app_harness.h"
#include "support/courier_fixture.h"
#include "support/courier_ui.h"
#include "support/fake_capture.h"
#include "support/orden_form_driver.h"
#include "support/ordenes_table_rig.h"
#include "support/page_probe.h"
#include "support/pictures.h"
#include "support/programa_aparte.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/orden_form_estado.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"
#include "widgets/ordenes/seccion_bultos.h"
#include "widgets/ordenes/seccion_cliente.h"
#include "widgets/ordenes/seccion_estado.h"
#include "widgets/ordenes/seccion_fecha_entrega.h"
#include "widgets/ordenes/seccion_pago.h"
#include "widgets/ordenes/seccion_repartidor.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>

using namespace OrdenFormDriver;

namespace {

// ---- The desktop program (child) --------------------------------------------------------------------------

// Types `texto` into a text box as a user would, over what it held.
void escribirEn(QPlainTextEdit *campo, const QString &texto) {
    campo->setFocus();
    campo->selectAll();
    QTest::keyClick(campo, Qt::Key_Backspace);
    QTest::keyClicks(campo, texto);
}

// One administrator at the desktop form: the orders table, and the edit page opened from an order's row.
class Editor {
public:
    explicit Editor(AppHarness &app, OrdenesTableScreen *mesa)
        : m_app(app)
        , m_mesa(mesa) {}

    // Runs one command; answers the line the test reads.
    QString ejecutar(const QString &orden) {
        const QString verbo = orden.section(QLatin1Char(' '), 0, 0);
        const QString resto = orden.section(QLatin1Char(' '), 1);
        if (verbo == QLatin1String("abrir"))
            return abrir(resto);
        if (!m_page)
            return QStringLiteral("error no hay página de edición");
        if (verbo == QLatin1String("notas"))
            escribirEn(m_page->findChild<QPlainTextEdit *>(QStringLiteral("campoNotas")), resto);
        else if (verbo == QLatin1String("notaspago"))
            escribirEn(m_page->seccionPago()->notasPago(), resto);
        else if (verbo == QLatin1String("peso"))
            escribir(m_page->seccionBultos()->peso(), resto);
        else if (verbo == QLatin1String("precio"))
            escribir(m_page->seccionPago()->precio(), resto);
        else if (verbo == QLatin1String("repartidor"))
            return repartidor(resto);
        else if (verbo == QLatin1String("emisor"))
            return emisor(resto);
        else if (verbo == QLatin1String("fecha"))
            return fecha(resto.toInt());
        else if (verbo == QLatin1String("guardar"))
            return guardar();
        else
            return QStringLiteral("error orden desconocida: ") + orden;
        return QStringLiteral("hecho");
    }

private:
    QString abrir(const QString &id) {
        rig::Tabla tabla{m_mesa};
        if (!QTest::qWaitFor([&] { return tabla.filaDe(id) >= 0; }, kEsperaLarga))
            return QStringLiteral("error la tabla no muestra la orden");
        if (!tabla.pulsarAccion(id, OrdenesTabla::AccionFila::Editar))
            return QStringLiteral("error la fila no ofrece editar");
        const bool lista = QTest::qWaitFor(
            [this] {
                m_page = m_app.window()->findChild<EditarOrdenScreen *>();
                return m_page && m_page->isVisible() && !m_page->estado()->cargando;
            },
            kEsperaLarga);
        return lista ? QStringLiteral("abierta") : QStringLiteral("error la página no terminó de cargar");
    }

    QString repartidor(const QString &nombre) {
        if (!m_page->seccionRepartidor()->manual()->isChecked())
            tocar(m_page->seccionRepartidor()->manual());
        return elegirEnLista(m_page->seccionRepartidor()->lista(), nombre) ? QStringLiteral("hecho")
                                                                           : QStringLiteral("error sin ") + nombre;
    }

    QString emisor(const QString &nombre) {
        tocar(m_page->findChild<QAbstractButton *>(QStringLiteral("emisorQuitar")));
        SelectorCliente *selector = m_page->seccionEmisor()->selector();
        escribir(selector->busqueda(), nombre);
        return elegir(selector, nombre) ? QStringLiteral("hecho") : QStringLiteral("error sin ") + nombre;
    }

    // The day `dias` from today, through the calendar.
    QString fecha(int dias) {
        const std::optional<QDateTime> antes = m_page->estado()->fechaEntrega;
        tocar(m_page->seccionFecha()->campo());
        CalendarioFechaEntrega *cal = nullptr;
        const bool abierto = QTest::qWaitFor(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<CalendarioFechaEntrega *>(w); d && d->isVisible())
                        cal = d;
                return cal != nullptr;
            },
            kEsperaLarga);
        if (!abierto)
            return QStringLiteral("error sin calendario");
        const QDate dia = QDate::currentDate().addDays(dias);
        while (cal->calendario()->cellRect(dia).isEmpty())
            cal->calendario()->nextPage();
        QTest::mouseClick(cal->calendario(), Qt::LeftButton, {}, cal->calendario()->cellRect(dia).center());
        if (!Ui::click(cal, QStringLiteral("Seleccionar")))
            return QStringLiteral("error sin botón Seleccionar");
        const bool elegida =
            QTest::qWaitFor([&] { return m_page && m_page->estado()->fechaEntrega != antes; }, kEsperaLarga);
        return elegida ? QStringLiteral("hecho") : QStringLiteral("error la fecha no cambió");
    }

    // "guardada\t<message>", or "detenida\t<message>\t<state shown>\t<courier shown>\t<price shown>".
    QString guardar() {
        for (SnackBar *bar : SnackBar::inLine(m_app.window()))
            bar->dismiss();
        QPointer<EditarOrdenScreen> pagina = m_page;
        QSignalSpy detenida(pagina.data(), &EditarOrdenScreen::guardadoDetenido);
        const qsizetype marca = Ui::snackMark();
        tocar(pagina->botonGuardar());
        const bool termino = QTest::qWaitFor(
            [&] { return !pagina || (!detenida.isEmpty() && !pagina->estado()->cargando); }, kEsperaLarga);
        if (!termino)
            return QStringLiteral("error el guardado no terminó");
        // Every save says how it went; by the time the page has gone, its message may have gone too.
        if (!QTest::qWaitFor([&] { return !Ui::newestSnackSince(marca).isEmpty(); }, kEsperaLarga))
            return QStringLiteral("error el guardado no dijo nada");
        const QString mensaje = Ui::newestSnackSince(marca);
        if (!pagina)
            return QStringLiteral("guardada\t") + mensaje;
        Pictures::keep(m_app.window(), QStringLiteral("edicion_detenida"));
        QStringList linea{QStringLiteral("detenida"), mensaje, pagina->seccionEstado()->lista()->currentText()};
        linea << (pagina->seccionRepartidor() ? pagina->seccionRepartidor()->lista()->currentText() : QString())
              << (pagina->seccionPago() ? pagina->seccionPago()->precio()->text() : QString());
        return linea.join(QLatin1Char('\t'));
    }

    AppHarness &m_app;
    OrdenesTableScreen *m_mesa;
    QPointer<EditarOrdenScreen> m_page;
};

// "--editor EMAIL PASSWORD": an administrator signs in on the desktop form and opens the orders table; once its
// channel joined and its first load ended it says "lista", then runs each line it reads (Editor::ejecutar) and
// says its answer. On "fin" (or the end of its input) it waits for what it started, says "fin" and ends with 0.
int runEditor(const QStringList &args) {
    if (!Aparte::entrarEnEscritorio(args.value(0), args.value(1)))
        return 1;
    AppHarness app;
    app.window()->resize(1600, 900);
    OrdenesTableScreen *mesa = Aparte::mesaEnVivo(app);
    if (!mesa)
        return 1;
    Aparte::decir(QStringLiteral("lista"));

    Editor editor(app, mesa);
    return Aparte::atenderHastaFin([&editor](const QString &orden) { Aparte::decir(editor.ejecutar(orden)); },
                                   QStringLiteral("el cliente no terminó"));
}

// ---- The test (this process: the phone) --------------------------------------------------------------------

// An administrator's desktop program, and what it answered.
class EditorAparte : public ProgramaAparte {
public:
    // Starts it for `admin`; true once its table is live.
    [[nodiscard]] bool abrir(const TestBackend::User &admin) {
        return iniciar({QStringLiteral("--editor"), admin.email, admin.password}, QStringLiteral("lista"),
                       3 * kEsperaLarga);
    }

    // Sends one command and answers its reply (empty when none came). A command's own waits are bounded by
    // kEsperaLarga each (opening the page takes two of them).
    QString pedir(const QString &orden) {
        enviar(orden);
        return siguiente(3 * kEsperaLarga);
    }
};

const QString kCola = QStringLiteral(" mientras la editabas; se muestra como está ahora.");

} // namespace

class TestEdicionEnDosFormas : public QObject {
    Q_OBJECT

    CourierDevice *device = nullptr;
    CourierFixture fx;
    FakeImagePicker *picker = nullptr;
    QString emisorId;
    QString destinatarioId;

    // A shipment of the company for the courier, with a sender and a recipient the edit page finds, a price and a
    // planned day; `columnas` over those.
    QString envio(const QVariantMap &columnas = {}) {
        QVariantMap fila{{"emisor_id", emisorId},
                         {"emisor_nombre", "Ana Emisora"},
                         {"destinatario_id", destinatarioId},
                         {"destinatario_nombre", "Luis Destino"},
                         {"direccion_destino", "Calle 1"},
                         {"telefono_destinatario", "+5352345678"},
                         {"provincia_destino", "Granma"},
                         {"municipio_destino", "Bayamo"},
                         {"precio_total_envio", 30},
                         {"moneda_precio_total_envio", "USD"},
                         {"monto_cobrar", 30},
                         {"moneda", "USD"},
                         {"fecha_entrega", rig::dentroDe(2 * 24 * 3600)}};
        for (auto it = columnas.cbegin(); it != columnas.cend(); ++it)
            fila.insert(it.key(), it.value());
        return fx.insertOrder(fila);
    }

    // The courier delivers the order from his board, as a finger would.
    void repartidorEntrega(AppHarness &app, const QString &id) {
        RepartidorMobileScreen *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto() && CourierUi::cardAction(board, id) == "Marcar Entregado",
                                 kEsperaLarga);
        QVERIFY(CourierUi::tapCardAction(board, id));
        QVERIFY(Probe::answer({{QStringLiteral("Confirmar Entrega"), QStringLiteral("Confirmar")}}));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), QStringLiteral("✅ Orden entregada exitosamente"),
                                  kEsperaLarga);
    }

    // The collector, signed in on this phone, marks the pickup collected from his board.
    void recolectorRecoge(AppHarness &app, const TestBackend::User &recolector, const QString &id) {
        QVERIFY(signInClient(recolector.email, recolector.password));
        device->attach();
        RepartidorMobileScreen *board = CourierUi::openBoard(app);
        QTRY_VERIFY_WITH_TIMEOUT(board->arranqueCompleto() && CourierUi::cardAction(board, id) == "Marcar Recogido",
                                 kEsperaLarga);
        QVERIFY(CourierUi::tapCardAction(board, id));
        QVERIFY(Probe::answer({{QStringLiteral("Marcar Recogido"), QStringLiteral("Confirmar")}}));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), QStringLiteral("✅ Orden marcada como \"Recogido\""),
                                  kEsperaLarga);
    }

    // Without a connection the courier takes the proof photo and delivers; the phone comes back and its queue
    // brings the photo and the delivery in.
    void llegaLaPrueba(AppHarness &app, const QString &id) {
        QVERIFY(
            fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = true where tenant_id = ?::uuid",
                            {fx.company.id}));
        const CourierUi::DetalleAbierto detalle = CourierUi::openDetail(app, fx.orden(id));
        device->setOnline(false);
        QVERIFY(Probe::pressWhenEnabled(detalle.page, QStringLiteral("Marcar Entregado")));
        QVERIFY(Probe::answer({{QStringLiteral("No se puede entregar"), QStringLiteral("Tomar Foto")}}));
        QTRY_COMPARE_WITH_TIMEOUT(CourierUi::snack(app.window()), QStringLiteral("✅ Foto guardada (modo offline)"),
                                  kEsperaLarga);
        QVERIFY(Probe::pressWhenEnabled(detalle.page, QStringLiteral("Marcar Entregado")));
        QVERIFY(Probe::answer({{QStringLiteral("Confirmar Entrega"), QStringLiteral("Confirmar")}}));
        QTRY_VERIFY_WITH_TIMEOUT(detalle.result->has_value(), kEsperaLarga);
        QCOMPARE(Probe::queued(id).size(), 2);
        device->setOnline(true);
        QTRY_VERIFY_WITH_TIMEOUT(Probe::queued(id).isEmpty(), kEsperaLarga);
    }

    // Another administrator, in a program of his own, makes `cambio` on the order's edit page and saves it.
    void otroAdministrador(const QString &id, const QString &cambio) {
        EditorAparte otro;
        QVERIFY2(otro.abrir(fx.backend.createUser(fx.company, Rol::Administrador)), qPrintable(otro.todo()));
        QCOMPARE(otro.pedir(QStringLiteral("abrir ") + id), QStringLiteral("abierta"));
        QCOMPARE(otro.pedir(cambio), QStringLiteral("hecho"));
        const QString guardado = otro.pedir(QStringLiteral("guardar"));
        QVERIFY2(guardado.startsWith(QStringLiteral("guardada\t")), qPrintable(otro.todo()));
        QVERIFY2(otro.cerrar(), qPrintable(otro.todo()));
    }

private Q_SLOTS:
    void initTestCase() {
        setAppForm(AppForm::Phone);
        device = new CourierDevice;
    }

    void init() {
        CourierUi::installPhoneFakes();
        picker = FakeImagePicker::install();
        QImage foto(800, 600, QImage::Format_RGB32);
        foto.fill(QColor(0x60, 0x90, 0x40));
        picker->picture = foto;
        QString problema;
        QVERIFY2(freshBackendClient(&problema), qPrintable(problema));
        device->attach();
        device->setOnline(true);
        QVERIFY(fx.create({{"foto_entrega_obligatoria", false}, {"calculo_automatico_por_libras", false}}));
        emisorId = fx.insertSender(QStringLiteral("Ana Emisora"), QStringLiteral("ana@emisora.example"));
        fx.insertSender(QStringLiteral("Bruno Otro"), QStringLiteral("bruno@emisora.example"));
        destinatarioId =
            fx.backend
                .query("insert into destinatarios (tenant_id, nombre, telefono, direccion, provincia, municipio) "
                       "values (?::uuid, 'Luis Destino', '+5352345678', 'Calle 1', 'Granma', 'Bayamo') "
                       "returning id::text",
                       {fx.company.id})
                .value(0)
                .value("id")
                .toString();
        QVERIFY(!emisorId.isEmpty() && !destinatarioId.isEmpty());
        fx.otherCourier(QStringLiteral("Beto Segundo"));
        fx.otherCourier(QStringLiteral("Ciro Tercero"));
    }

    void cleanup() { device->setOnline(true); }

    // One row per meeting: who writes the order while the edit page is open, what the page's user changes, and
    // whether the save goes through (only its own change is written: `propias` are the only columns that differ
    // from the row as the other side left it) or stops with the sentence, the row as the other side left it, the
    // page showing the order as it now stands; a second save of the same change then goes through.
    void unaEdicionNoDeshaceLoDeOtros_data() {
        QTest::addColumn<QString>("otro");
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QStringList>("propias");
        QTest::addColumn<QString>("frase"); // empty: the save goes through
        const QStringList fecha{"fecha_entrega", "fecha_estimada_entrega"};
        QTest::newRow("the courier delivers; notes")
            << "entrega"
            << "notas Llamar antes de llegar" << QStringList{"notas"} << QString();
        QTest::newRow("the courier delivers; date")
            << "entrega"
            << "fecha 3" << fecha << "El repartidor marcó la orden como entregada" + kCola;
        QTest::newRow("the collector collects; sender")
            << "recogida"
            << "emisor Bruno Otro"
            << QStringList{"emisor_id",         "emisor_nombre",    "direccion_destino", "telefono_destinatario",
                           "provincia_destino", "municipio_destino"}
            << QString();
        QTest::newRow("the collector collects; date")
            << "recogida"
            << "fecha 3" << fecha << "El recolector marcó la orden como recogida" + kCola;
        QTest::newRow("the proof photo and the delivery arrive; weight")
            << "prueba"
            << "peso 4.5" << QStringList{"peso"} << QString();
        QTest::newRow("another administrator changes the courier; notes")
            << "repartidor Beto Segundo"
            << "notas Con cuidado" << QStringList{"notas"} << QString();
        QTest::newRow("another administrator changes the courier; courier")
            << "repartidor Beto Segundo"
            << "repartidor Ciro Tercero" << QStringList{"repartidor_nombre"}
            << "La orden se asignó a Beto Segundo" + kCola;
        QTest::newRow("another administrator changes the price; payment note")
            << "precio 45"
            << "notaspago Paga en la puerta" << QStringList{"notas_pago"} << QString();
        QTest::newRow("another administrator changes the price; price")
            << "precio 45"
            << "precio 50" << QStringList{"precio_total_envio", "moneda_precio_total_envio", "monto_cobrar", "moneda"}
            << "Otro usuario cambió el precio" + kCola;
        QTest::newRow("the table marks it late; date") << "atraso"
                                                       << "fecha 3" << fecha << QString();
    }
    void unaEdicionNoDeshaceLoDeOtros() {
        QFETCH(QString, otro);
        QFETCH(QString, cambio);
        QFETCH(QStringList, propias);
        QFETCH(QString, frase);

        TestBackend::User recolector;
        QString id;
        if (otro == QLatin1String("recogida")) {
            recolector = fx.otherCourier(QStringLiteral("Rosa Recolectora"), {{"tipo_repartidor", "RECOLECTOR"}});
            id = fx.insertOrder({{"tipo_orden", "RECOGIDA"},
                                 {"estado", "EN CAMINO"},
                                 {"repartidor_nombre", recolector.nombre},
                                 {"emisor_id", emisorId},
                                 {"emisor_nombre", "Ana Emisora"},
                                 {"fecha_entrega", rig::dentroDe(2 * 24 * 3600)}});
        } else if (otro == QLatin1String("atraso")) {
            id = envio({{"estado", "EN TRANSITO"}, {"fecha_estimada_entrega", rig::dentroDe(3600)}});
        } else {
            id = envio();
        }
        QVERIFY(!id.isEmpty());

        EditorAparte editor;
        QVERIFY2(editor.abrir(fx.backend.createUser(fx.company, Rol::Administrador)), qPrintable(editor.todo()));
        QCOMPARE(editor.pedir(QStringLiteral("abrir ") + id), QStringLiteral("abierta"));

        // The other side writes the order while the page holds what it read.
        const QJsonObject antes = fx.row(id);
        AppHarness app;
        if (otro == QLatin1String("entrega")) {
            repartidorEntrega(app, id);
            QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("ENTREGADO"));
        } else if (otro == QLatin1String("recogida")) {
            recolectorRecoge(app, recolector, id);
            QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("RECOGIDO"));
        } else if (otro == QLatin1String("prueba")) {
            llegaLaPrueba(app, id);
            QCOMPARE(fx.row(id).value("estado").toString(), QStringLiteral("ENTREGADO"));
            QVERIFY(!fx.row(id).value("foto_entrega").toString().isEmpty());
        } else if (otro == QLatin1String("atraso")) {
            // The moment passes; the change reaches the table under the edit page, which marks the order late.
            fx.update(id, {{"fecha_estimada_entrega", rig::dentroDe(-3600)}});
            QTRY_COMPARE_WITH_TIMEOUT(fx.row(id).value("estado").toString(), QStringLiteral("ATRASADO"), kEsperaLarga);
        } else {
            otroAdministrador(id, otro);
        }
        if (QTest::currentTestFailed())
            return;
        const QJsonObject otraParte = fx.row(id);
        QVERIFY(otraParte != antes);

        QCOMPARE(editor.pedir(cambio), QStringLiteral("hecho"));
        const QStringList guardado = editor.pedir(QStringLiteral("guardar")).split(QLatin1Char('\t'));
        const QJsonObject despues = fx.row(id);
        if (frase.isEmpty()) {
            QCOMPARE(guardado.value(0), QStringLiteral("guardada"));
            QCOMPARE(guardado.value(1), EditarOrdenScreen::MensajeExito);
            // Only the page's own change is written; everything the other side wrote stands.
            QStringList distintas;
            for (auto it = despues.constBegin(); it != despues.constEnd(); ++it)
                if (otraParte.value(it.key()) != it.value())
                    distintas << it.key();
            distintas.sort();
            QStringList esperadas = propias;
            esperadas.sort();
            for (const QString &c : distintas)
                QVERIFY2(esperadas.contains(c),
                         qPrintable(c + QStringLiteral(" was written back: ") + antes.value(c).toVariant().toString() +
                                    " -> " + otraParte.value(c).toVariant().toString() + " -> " +
                                    despues.value(c).toVariant().toString()));
            QVERIFY2(distintas.contains(propias.first()), qPrintable(distintas.join(", ")));
        } else {
            QCOMPARE(guardado.value(0), QStringLiteral("detenida"));
            QCOMPARE(guardado.value(1), frase);
            QCOMPARE(despues, otraParte); // nothing written
            // The page shows the order as it now stands.
            QCOMPARE(guardado.value(2), despues.value("estado").toString());
            if (otro.startsWith(QLatin1String("repartidor ")))
                QCOMPARE(guardado.value(3), despues.value("repartidor_nombre").toString());
            if (otro.startsWith(QLatin1String("precio ")))
                QCOMPARE(guardado.value(4), QStringLiteral("45.0"));
            // The user stays on the page; the same change saved again goes through, over the order as it is now.
            QCOMPARE(editor.pedir(cambio), QStringLiteral("hecho"));
            QCOMPARE(editor.pedir(QStringLiteral("guardar")).section(QLatin1Char('\t'), 0, 0),
                     QStringLiteral("guardada"));
            const QJsonObject luego = fx.row(id);
            QVERIFY(luego.value(propias.first()) != despues.value(propias.first()));
            QCOMPARE(luego.value("estado"), despues.value("estado"));
        }
        QVERIFY2(editor.cerrar(), qPrintable(editor.todo()));
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--editor"))
        return runEditor(args.mid(2));
    prepareTestApplication();
    TestEdicionEnDosFormas test;
    return testApplicationResult(QTest::qExec(&test, argc, argv));
}

#include "tst_edicion_en_dos_formas.moc"
