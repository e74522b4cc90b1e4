// quenzar-test: backend
// quenzar-test: timeout 240
#include "models/usuario.h"
#include "platform/app_form.h"
#include "screens/ordenes/ver_orden_screen.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/local_http_server.h"
#include "support/ordenes_table_rig.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextLayout>

using namespace rig;

namespace {

// The order as the table hands it over: its stored row, read as the table reads rows.
Orden ordenDe(const QString &id) {
    // row_to_json packs the whole row into one text column, so the keys reaching Orden::fromJson
    // are the table's own column names and no column list has to be kept up to date here. The id
    // is bound as text and cast to uuid in the query.
    const auto filas =
        backend().query(QStringLiteral("select row_to_json(o)::text as j from ordenes o where id = ?::uuid"), {id});
    // An id without a row gives a default Orden. The check has to come before first(), which must
    // not be called on an empty list.
    if (filas.isEmpty())
        return {};
    return Orden::fromJson(QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object());
}

// The section titles a user sees, top to bottom.
QStringList titulos(const QWidget *page) {
    // findChildren walks the object tree, so the list follows the order of the labels in that tree
    // and not their y positions. The comparison in sections() therefore relies on the page
    // building its sections from top to bottom.
    QStringList lista;
    // isVisibleTo(window) leaves out labels that are hidden, or that sit in a hidden parent below
    // the window. A title that is merely scrolled out of view still counts.
    for (QLabel *l : page->findChildren<QLabel *>(QStringLiteral("tituloSeccion")))
        if (l->isVisibleTo(page->window()))
            lista << l->text();
    return lista;
}

// These titles are compared as whole strings, accents included, so a change of wording on the page
// has to be repeated here.
const QString kGeneral = QStringLiteral("Información General");
const QString kEmisor = QStringLiteral("Información del Emisor");
const QString kCliente = QStringLiteral("Información del Cliente");
const QString kDestinatario = QStringLiteral("Información del Destinatario");
const QString kEstado = QStringLiteral("Estado y Fechas");
const QString kRemesa = QStringLiteral("Remesa");
const QString kItems = QStringLiteral("Items Adicionales");
const QString kRepartidor = QStringLiteral("Repartidor Asignado");
const QString kRecolector = QStringLiteral("Recolector Asignado");
const QString kNotas = QStringLiteral("Notas Adicionales");
const QString kPrecio = QStringLiteral("Precio Total del Envío");
const QString kPago = QStringLiteral("Información de Pago");
const QString kFoto = QStringLiteral("Foto de Entrega");
const QString kFirma = QStringLiteral("Firma del Cliente");

// One item for each way of charging, plus one that comes to nothing: 2.5 lb at 3 is 7.50, the
// fixed price is 25, and 0 lb at 3 is 0. "Vacío" is there to be left out by the page.
const char *kItemsLb =
    "[{\"nombre\":\"Zapatos\",\"tipo\":\"LB\",\"precio_por_libra\":3,\"peso\":2.5,\"precio_fijo\":0},"
    "{\"nombre\":\"Televisor\",\"tipo\":\"PRECIO_FIJO\",\"precio_por_libra\":0,\"peso\":0,\"precio_fijo\":25},"
    "{\"nombre\":\"Vacío\",\"tipo\":\"LB\",\"precio_por_libra\":3,\"peso\":0,\"precio_fijo\":0}]";

} // namespace

// Each test stores its own rows in the backend, opens the page on an Orden read back with
// ordenDe(), waits for the reload to end and then looks at the widgets. init() runs before every
// data row, so the rows share neither company nor client. The test-only server, in contrast, is
// set up once in initTestCase() and serves the pictures to the whole run.
class TestVerOrdenScreen : public QObject {
    Q_OBJECT

    TestBackend &be = TestBackend::instance();
    // Its addresses are written into foto_entrega and firma_url by images(), which also looks at
    // the list of requests it received.
    LocalHttpServer server;
    // Replaced in init() before every row. orden() inserts under this id, so its orders belong to
    // the company of the signed-in administrator.
    TestBackend::Company company;

    // Signs in an administrator of `company`, then opens the page over a first page, as the table does.
    VerOrdenScreen *abrir(AppHarness &app, const Orden &orden) {
        // A fixed size gives the geometry checks and the kept pictures the same starting point in
        // each row. It is set before the page exists, so the first layout already uses it.
        app.window()->resize(1000, 900);
        // The empty page underneath gives "Aceptar" something to go back to; sections() checks
        // that the current page changes after the click.
        app.start(new QWidget);
        auto *page = new VerOrdenScreen(orden);
        app.navigator()->push(page, Transition::None);
        // QTRY_VERIFY_WITH_TIMEOUT does a bare `return;` when it fails, which does not compile in
        // a function returning a pointer. The lambda gives it a void function to leave. After a
        // timeout the failure is recorded, but abrir() itself goes on and still returns the page.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!page->cargando(), kEsperaLarga); }();
        ESPERAR_LAYOUT_O_FALLAR();
        return page;
    }

    // Stores an order of `company` and returns its id. The defaults are enough for a complete
    // page, so a data row names only the columns it is about.
    QString orden(const QVariantMap &columnas) {
        QVariantMap todas{{"emisor_nombre", "Rosa Díaz"},
                          {"destinatario_nombre", "Pedro Pérez"},
                          {"direccion_destino", "Calle 23 #456"},
                          {"descripcion", "Paquete de Rosa Díaz para Pedro Pérez"},
                          {"fecha_creacion", "2025-03-05T10:00:00"}};
        // insert() replaces the value of a key that is already there, so the caller's columns win.
        // For example {"direccion_destino", ""} turns the default "Calle 23 #456" into an empty
        // address, which is how the row "pickup without an address" gets one.
        for (auto it = columnas.cbegin(); it != columnas.cend(); ++it)
            todas.insert(it.key(), it.value());
        return insertOrden(company.id, todas);
    }

    // Creates the user in the given company and signs the client in as that user. The result is
    // returned for the caller to verify, because QVERIFY cannot be used in a function that returns
    // bool.
    bool entrar(const TestBackend::Company &c) {
        const auto user = be.createUser(c, Rol::Administrador);
        return signInClient(user.email, user.password);
    }

private Q_SLOTS:
    // Runs once, before the first init(). The answers are fixed per path, so a data row picks its
    // outcome by choosing a path.
    void initTestCase() {
        QVERIFY(server.listen());
        // The photo is deliberately not square: at 300 × 200 it can fill the square frame checked
        // in images() only after being cropped.
        server.setResponse(QStringLiteral("/foto.png"), {200, Pictures::png(QColor(0x4C, 0xAF, 0x50), {300, 200})});
        server.setResponse(QStringLiteral("/firma.png"), {200, Pictures::png(QColor(0x7B, 0x1F, 0xA2), {400, 100})});
        // A 404 whose body is no picture either, used for both the photo and the signature.
        server.setResponse(QStringLiteral("/roto.png"), {404, "no"});
        // Bigger than the cap, with no length announced and the connection kept open.
        LocalHttpServer::Response enorme{200, QByteArray(21 * 1024 * 1024, 'x')};
        // Without a length the size cannot be judged beforehand, and since the connection stays
        // open the end of the body never arrives. The row using this path can finish only if the
        // page gives up on the download by itself.
        enorme.declaredLength = -2;
        enorme.stall = true;
        server.setResponse(QStringLiteral("/enorme.png"), enorme);
    }

    // The order matters: the form and the credential store are in place before the client is made,
    // and the company exists before its administrator signs in. A failure here stops the row
    // before its test function runs.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        company = be.createCompany();
        QVERIFY(entrar(company));
    }

    // Which sections a given order shows, in page order; "Aceptar" closes every page.
    void sections_data() {
        // The map goes to orden() as it is, and the list is what titulos() must return, in the
        // same order and with nothing extra.
        QTest::addColumn<QVariantMap>("columnas");
        QTest::addColumn<QStringList>("esperadas");
        // Only the state is set. The eight sections here are the base of a shipment, and the photo
        // section is among them although the order is not delivered yet.
        QTest::newRow("plain shipment") << QVariantMap{{"estado", "POR ENVIAR"}}
                                        << QStringList{kGeneral,    kEmisor, kDestinatario, kEstado,
                                                       kRepartidor, kNotas,  kPrecio,       kFoto};
        // Each added section hangs on its own column: tiene_remesa, items_adicionales,
        // requiere_pago and requiere_firma bring one title each, taking the list from eight to
        // twelve. They appear between the base sections and not at the end, so their places are
        // checked as well.
        QTest::newRow("shipment with everything")
            << QVariantMap{{"estado", "EN REPARTO"},        {"tiene_remesa", true},  {"cantidad_remesa", 150},
                           {"items_adicionales", kItemsLb}, {"requiere_pago", true}, {"monto_cobrar", 40},
                           {"requiere_firma", true}}
            << QStringList{kGeneral,    kEmisor, kDestinatario, kEstado, kRemesa, kItems,
                           kRepartidor, kNotas,  kPrecio,       kPago,   kFoto,   kFirma};
        // A pickup swaps sender and recipient for a single client section and the delivery person
        // for a collector, and it has neither a price nor a photo section.
        QTest::newRow("pickup") << QVariantMap{{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}}
                                << QStringList{kGeneral, kCliente, kEstado, kRecolector, kNotas};
        // Payment and signature follow their own flags on a pickup too, whereas price and photo
        // stay away.
        QTest::newRow("pickup needing payment and signature")
            << QVariantMap{{"estado", "EN CAMINO"},
                           {"tipo_orden", "RECOGIDA"},
                           {"requiere_pago", true},
                           {"requiere_firma", true}}
            << QStringList{kGeneral, kCliente, kEstado, kRecolector, kNotas, kPago, kFirma};
        // Collecting at a branch brings the recipient section back, right after the client.
        QTest::newRow("pickup collected at a branch")
            << QVariantMap{{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}, {"recoger_en_sucursal", true}}
            << QStringList{kGeneral, kCliente, kDestinatario, kEstado, kRecolector, kNotas};
    }

    // A value sits right under its caption even when its neighbour in the row is taller (a long description).
    void valuesSitUnderTheirCaptions() {
        // Twelve copies make about 540 characters, enough to wrap the description over several
        // lines and so make its row much taller than a one-line value.
        QString descripcion;
        for (int i = 0; i < 12; ++i)
            descripcion += QStringLiteral("Ropa, medicinas y alimentos para la familia. ");
        const QString id = orden({{"estado", "EN TRANSITO"}, {"descripcion", descripcion}});
        AppHarness app;
        VerOrdenScreen *page = abrir(app, ordenDe(id));
        QLabel *etiqueta = nullptr;
        // The caption is found by its text, since the test knows no object name for it. If several
        // labels had this text, the last one would be used.
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->text() == QLatin1String("Fecha de Entrega"))
                etiqueta = l;
        QVERIFY(etiqueta);
        QLabel *valor = nullptr;
        // Caption and value are expected to share a parent. Restricting the search to direct
        // children keeps labels nested deeper from being taken for the value.
        for (QLabel *l : etiqueta->parentWidget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (l != etiqueta)
                valor = l;
        QVERIFY(valor);
        // The order was stored without a delivery date, so this text confirms that the right label
        // was picked before its position is measured.
        QCOMPARE(valor->text(), QStringLiteral("No especificada"));
        // Neither is stretched to the row's height (which would centre its text far from the other).
        for (QLabel *l : {etiqueta, valor})
            QVERIFY2(
                l->height() <= l->heightForWidth(l->width()) + 1,
                qPrintable(
                    QStringLiteral("%1: %2 > %3").arg(l->text()).arg(l->height()).arg(l->heightForWidth(l->width()))));
        // Both points are mapped to the page so they can be subtracted. The gap runs from the
        // bottom edge of the caption to the top of the value: a caption at y 100 with height 18
        // and a value at y 122 give 4. A negative gap would mean that they overlap.
        const int hueco = valor->mapTo(page, QPoint()).y() - etiqueta->mapTo(page, QPoint(0, etiqueta->height())).y();
        QVERIFY2(hueco >= 0 && hueco <= 6, qPrintable(QString::number(hueco)));
    }

    void sections() {
        QFETCH(QVariantMap, columnas);
        QFETCH(QStringList, esperadas);
        const QString id = orden(columnas);
        AppHarness app;
        VerOrdenScreen *page = abrir(app, ordenDe(id));
        // Comparing the whole list catches a missing section, an extra one and a wrong order in a
        // single step.
        QCOMPARE(titulos(page), esperadas);
        QVERIFY(Ui::button(page, QStringLiteral("Aceptar")));
        QCOMPARE(Ui::button(page, QStringLiteral("Aceptar"))->width(), 200);
        // Taken before the click, because "Aceptar" closes the page. The blanks of the row's name
        // become hyphens, as in "ver-orden-plain-shipment".
        Pictures::keep(app.window(),
                       QStringLiteral("ver-orden-") +
                           QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(Ui::click(page, QStringLiteral("Aceptar")));
        // After the click the page may already have been deleted, so its pointer is compared here
        // and never followed.
        QTRY_VERIFY(app.current() != page);
    }

    // What the sections say for one order, with the Part's exact texts.
    void texts_data() {
        // `muestra` and `noMuestra` hold complete label texts. texts() looks them up with
        // contains() on a list, which matches whole strings, case included, so "Urgente" is not
        // found inside "ORDEN URGENTE".
        QTest::addColumn<QVariantMap>("columnas");
        QTest::addColumn<QStringList>("muestra");
        QTest::addColumn<QStringList>("noMuestra");
        // The creation date 2025-03-05 reads "05/03/2025", day first and padded with zeros.
        // Delivery date, delivery person and notes are not given, which brings out the text the
        // page uses for each of them.
        QTest::newRow("urgent shipment") << QVariantMap{{"es_urgente", true},
                                                        {"estado", "EN TRANSITO"},
                                                        {"cantidad_bultos", 3}}
                                         << QStringList{"ORDEN URGENTE",
                                                        "Urgente",
                                                        "EN TRANSITO",
                                                        "3",
                                                        "05/03/2025",
                                                        "No especificada",
                                                        "Paquete de Rosa Díaz para Pedro Pérez",
                                                        "Sin asignar",
                                                        "Sin notas adicionales",
                                                        "Foto disponible al entregar",
                                                        "El repartidor tomará una foto al entregar"}
                                         << QStringList{"Normal"};
        // Once the order is delivered, a missing photo is no longer announced as still to come:
        // "Sin foto de entrega" takes the place of "Foto disponible al entregar".
        QTest::newRow("normal delivered order")
            << QVariantMap{{"estado", "ENTREGADO"},
                           {"fecha_entrega", "2025-03-09T16:30:00"},
                           {"repartidor_nombre", "Carlos"},
                           {"notas", "Dejar en portería"}}
            << QStringList{"Normal", "ENTREGADO", "09/03/2025", "Carlos", "Dejar en portería", "Sin foto de entrega"}
            << QStringList{"ORDEN URGENTE", "Urgente", "Sin notas adicionales", "Foto disponible al entregar"};
        // repartidor_nombre also holds the collector of a pickup; only the captions change, from
        // "Repartidor" to "Recolector" and from "Fecha de Entrega" to "Fecha de Recogida".
        QTest::newRow("pickup with an address")
            << QVariantMap{{"tipo_orden", "RECOGIDA"}, {"estado", "POR RECOGER"}, {"repartidor_nombre", "Rosa Rec"}}
            << QStringList{"Recolector", "Rosa Rec", "Fecha de Recogida", "Dirección", "Calle 23 #456"}
            << QStringList{"Repartidor", "Fecha de Entrega"};
        // An empty address removes the caption as well, instead of leaving "Dirección" with
        // nothing under it.
        QTest::newRow("pickup without an address") << QVariantMap{{"tipo_orden", "RECOGIDA"}, {"direccion_destino", ""}}
                                                   << QStringList{"Fecha de Recogida"} << QStringList{"Dirección"};
        // Without a stored price (nor settings to price it) it is charged what its receipt prints: the amount to
        // collect (the page showed "$ 0.00 CUP" beside the receipt's "$40.00 CUP").
        QTest::newRow("price missing, payment required")
            << QVariantMap{{"requiere_pago", true}, {"monto_cobrar", 40}, {"moneda", "CUP"}}
            << QStringList{"PENDIENTE DE PAGO", "Monto a cobrar", "$ 40.00 CUP", "Pesos Cubanos (CUP)"}
            << QStringList{"PAGADO", "Fecha de pago", "$ 0.00 CUP"};
        // The fallback to monto_cobrar does not depend on requiere_pago: 12.5 is shown as the
        // price although the order has no payment section.
        QTest::newRow("price missing, no payment") << QVariantMap{{"monto_cobrar", 12.5}, {"moneda", "USD"}}
                                                   << QStringList{"$ 12.50 USD"} << QStringList{"Información de Pago"};
        // The price has a currency column of its own, and that one wins over the order's: 66.25
        // reads in USD although `moneda` is CUP.
        QTest::newRow("price in its own currency")
            << QVariantMap{{"precio_total_envio", 66.25}, {"moneda_precio_total_envio", "USD"}, {"moneda", "CUP"}}
            << QStringList{"Precio Total Cobrado:", "$ 66.25 USD"} << QStringList{};
        // The payment date has a format different from the other dates: day, month and hour are
        // unpadded and the minutes keep two digits, so 2025-03-05T09:07 becomes "5/3/2025 9:07".
        QTest::newRow("paid with date and notes")
            << QVariantMap{{"requiere_pago", true},
                           {"pagado", true},
                           {"monto_cobrar", 35},
                           {"moneda", "USD"},
                           {"fecha_pago", "2025-03-05T09:07:00"},
                           {"notas_pago", "Pagó en efectivo"}}
            << QStringList{"PAGADO",        "$ 35.00 USD",    "Dólares (USD)",   "Fecha de pago",
                           "5/3/2025 9:07", "Notas del pago", "Pagó en efectivo"}
            << QStringList{"PENDIENTE DE PAGO"};
        // The paid state comes from `pagado` alone. Without a date, and with empty notes, their
        // captions disappear too.
        QTest::newRow("paid without a date")
            << QVariantMap{{"requiere_pago", true}, {"pagado", true}, {"notas_pago", ""}} << QStringList{"PAGADO"}
            << QStringList{"Fecha de pago", "Notas del pago"};
        // A remittance whose amount was not stored keeps its section and its caption, with a text
        // in place of the number.
        QTest::newRow("remittance without an amount")
            << QVariantMap{{"tiene_remesa", true}} << QStringList{"REMESA", "Cantidad de remesa", "No especificada"}
            << QStringList{};
        // "$150.00" in the forbidden list means a label with the bare amount. It does not clash
        // with "$150.00 CUP", because whole texts are compared.
        QTest::newRow("remittance amount") << QVariantMap{{"tiene_remesa", true}, {"cantidad_remesa", 150}}
                                           << QStringList{"$150.00 CUP"} << QStringList{"$150.00"};
        // With no currency stored for the remittance itself, the amount takes the order's.
        QTest::newRow("remittance amount in dollars")
            << QVariantMap{{"tiene_remesa", true}, {"cantidad_remesa", 150}, {"moneda", "USD"}}
            << QStringList{"$150.00 USD"} << QStringList{"$150.00 CUP"};
        // The fee kept with a remittance, in its currency, and where both stand in the total.
        QTest::newRow("a remittance and its fee beside the price")
            << QVariantMap{{"precio_total_envio", 30}, {"moneda_precio_total_envio", "USD"},
                           {"moneda", "CUP"},          {"tiene_remesa", true},
                           {"cantidad_remesa", 100},   {"moneda_remesa", "CUP"},
                           {"fee_remesa", 5},          {"moneda_fee_remesa", "CUP"}}
            << QStringList{"$100.00 CUP", "Fee de remesa", "$5.00 CUP",
                           "La remesa y su fee se cobran aparte del precio del envío."}
            << QStringList{"$5.00 USD"};
        // Price, amount and fee are all in USD, and the price of 133 already contains the 100 sent
        // and the fee of 3. Adding them once more would give 133 + 100 + 3 = 236, the total that
        // must not appear.
        QTest::newRow("a remittance and its fee inside the price")
            << QVariantMap{{"precio_total_envio", 133}, {"moneda_precio_total_envio", "USD"},
                           {"moneda", "USD"},           {"tiene_remesa", true},
                           {"cantidad_remesa", 100},    {"fee_remesa", 3},
                           {"moneda_fee_remesa", "USD"}}
            << QStringList{"$ 133.00 USD", "Fee de remesa", "$3.00 USD",
                           "La remesa y su fee están incluidos en el precio total cobrado."}
            << QStringList{"$ 236.00 USD"};
        // An order that keeps no fee was charged none beyond its price.
        QTest::newRow("a remittance inside the price, no fee kept")
            << QVariantMap{{"precio_total_envio", 129},
                           {"moneda_precio_total_envio", "USD"},
                           {"moneda", "USD"},
                           {"tiene_remesa", true},
                           {"cantidad_remesa", 100}}
            << QStringList{"$ 129.00 USD", "La remesa está incluida en el precio total cobrado."}
            << QStringList{"Fee de remesa"};
        // The charge of a weighed item is weight times price per pound, 2.5 × 3.00 = 7.50, next to
        // the weight and the rate it came from. A fixed-price item says "Precio fijo" instead of a
        // rate.
        QTest::newRow("extra items")
            << QVariantMap{{"items_adicionales", kItemsLb}}
            << QStringList{"Zapatos", "2.5 LB a $3.00 USD", "$7.50 USD", "Televisor", "Precio fijo", "$25.00 USD",
                          }
            << QStringList{"Vacío"};
        // An extra item's weight beside its charge, as charged: 2.25 × 4.00 = 9.00 (it showed "2.2 LB").
        QTest::newRow("extra item weighed to the hundredth")
            << QVariantMap{{"items_adicionales", "[{\"nombre\":\"Radio\",\"tipo\":\"LB\",\"precio_por_libra\":4,"
                                                 "\"peso\":2.25,\"precio_fijo\":0}]"}}
            << QStringList{"Radio", "2.25 LB a $4.00 USD", "$9.00 USD"} << QStringList{"2.2 LB a $4.00 USD"};
        // The signature is required but no firma_url is stored, which is what makes it pending.
        QTest::newRow("signature pending")
            << QVariantMap{{"requiere_firma", true}}
            << QStringList{"Firma requerida - Pendiente de obtener",
                           "El repartidor debe obtener la firma del cliente antes de entregar la orden"}
            << QStringList{"Firma obtenida del cliente"};
        // A state the page has no look for is printed just as stored; stateLook() covers the
        // neutral colour and icon it gets.
        QTest::newRow("state outside the table")
            << QVariantMap{{"estado", "LISTO PARA RECOGER"}} << QStringList{"LISTO PARA RECOGER"} << QStringList{};
    }

    void texts() {
        QFETCH(QVariantMap, columnas);
        QFETCH(QStringList, muestra);
        QFETCH(QStringList, noMuestra);
        const QString id = orden(columnas);
        AppHarness app;
        VerOrdenScreen *page = abrir(app, ordenDe(id));
        // Read once, after abrir() has waited for the reload, so the lookups below work on the
        // same picture of the page.
        const QStringList vistos = Ui::visibleTexts(page);
        // The failure message lists every text that was found, which usually shows at once what
        // the page said instead.
        for (const QString &t : muestra)
            QVERIFY2(vistos.contains(t), qPrintable(t + QStringLiteral(" not in ") + vistos.join(" | ")));
        for (const QString &t : noMuestra)
            QVERIFY2(!vistos.contains(t), qPrintable(t));
        // The order is named in three places: the heading and the "#" label use the short number
        // that numeroDe() makes from the id, and the full id is shown as well.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("tituloVerOrden"))->text(),
                 QStringLiteral("Detalles de la Orden #") + numeroDe(id));
        QVERIFY(vistos.contains(QStringLiteral("#") + numeroDe(id)));
        QVERIFY(vistos.contains(id));
    }

    // A total of two currencies is a line per currency, each read whole where the page is narrowest: wrapped at a
    // blank it read "$ 30.00 USD + $" over "105.00 CUP".
    void aTotalInTwoCurrenciesReadsWhole_data() {
        QTest::addColumn<int>("ancho");
        QTest::newRow("1024 px") << 1024;
        QTest::newRow("800 px") << 800;
    }
    void aTotalInTwoCurrenciesReadsWhole() {
        QFETCH(int, ancho);
        // The price is 30 USD, while the remittance of 100 and its fee of 5 are in CUP. Amounts of
        // different currencies cannot be added up, so the total has two parts: 30.00 USD and 100 +
        // 5 = 105.00 CUP.
        const QString id = orden({{"precio_total_envio", 30},
                                  {"moneda_precio_total_envio", "USD"},
                                  {"moneda", "CUP"},
                                  {"tiene_remesa", true},
                                  {"cantidad_remesa", 100},
                                  {"moneda_remesa", "CUP"},
                                  {"fee_remesa", 5},
                                  {"moneda_fee_remesa", "CUP"}});
        AppHarness app;
        VerOrdenScreen *page = abrir(app, ordenDe(id));
        // abrir() opens the window 1000 px wide, so the label has to be laid out again at the new
        // width before it is measured.
        app.window()->resize(ancho, 768);
        QVERIFY(waitForLayout());
        auto *total = page->findChild<QLabel *>(QStringLiteral("precioTotal"));
        QVERIFY(total);
        // The lines as drawn: a wrapping label breaks each paragraph where its width ends.
        QStringList lineas;
        // The width left for text inside the label's margins; both branches below measure against
        // it.
        const int anchoTexto = total->contentsRect().width();
        // The label's text separates the currencies with a line break, so each paragraph should
        // hold one complete amount.
        for (const QString &parrafo : total->text().split(u'\n')) {
            // A label that does not wrap draws the paragraph on one line and clips what does not
            // fit. The added "(cut at … px)" makes such a line differ from the expected one and
            // tells the reader why.
            if (!total->wordWrap()) {
                const bool cabe = QFontMetrics(total->font()).horizontalAdvance(parrafo) <= anchoTexto;
                lineas << (cabe ? parrafo : parrafo + QStringLiteral(" (cut at %1 px)").arg(anchoTexto));
                continue;
            }
            // Repeats the label's own wrapping with the same font and width, because QLabel offers
            // no way to ask where its lines break.
            QTextLayout layout(parrafo, total->font());
            QTextOption opcion;
            opcion.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(opcion);
            layout.beginLayout();
            // A line has no length until its width is set, so setLineWidth() must come before
            // textLength() is read. createLine() returns an invalid line once the paragraph is
            // used up, which ends the loop.
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                l.setLineWidth(anchoTexto);
                // trimmed() drops the blank at which a line was broken, so that the pieces compare
                // cleanly.
                lineas << parrafo.mid(l.textStart(), l.textLength()).trimmed();
            }
            layout.endLayout();
        }
        // Brings the total into the visible area for the picture below; the lines have been
        // computed already and do not depend on it.
        if (auto *scroll = page->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(total);
        Pictures::keep(app.window(), QStringLiteral("ver-orden-total-dos-monedas-%1").arg(ancho));
        // Any break inside an amount adds an entry: with "$ 105.00" and "CUP" on separate lines
        // the list would have three and the comparison would fail.
        QCOMPARE(lineas, QStringList({"$ 30.00 USD", "$ 105.00 CUP"}));
    }

    // The page shows the order as stored now, not as the table last read it; while it reads, only a spinner.
    void showsTheStoredOrder() {
        const QString id = orden({{"estado", "POR ENVIAR"}, {"notas", "vieja"}});
        // Read before the update below, so this copy still says POR ENVIAR and "vieja" when it is
        // handed to the page.
        const Orden pasada = ordenDe(id);
        QVERIFY(be.exec(QStringLiteral("update ordenes set estado = 'EN TRANSITO', notas = 'nueva' where id = ?::uuid"),
                        {id}));
        AppHarness app;
        // abrir() is not used here because it waits for the reload to end, and this test has to
        // see the page while it is still reading.
        app.start(new QWidget);
        auto *page = new VerOrdenScreen(pasada);
        app.navigator()->push(page, Transition::None);
        // These checks follow the push directly, with no waiting in between: once the event loop
        // runs, the reload may finish and the spinner state would be gone.
        QVERIFY(page->cargando());
        QVERIFY(titulos(page).isEmpty());
        QVERIFY(!page->findChild<QLabel *>(QStringLiteral("tituloVerOrden")));
        QTRY_VERIFY_WITH_TIMEOUT(!page->cargando(), kEsperaLarga);
        // Both the Orden kept by the page and the text on it have to be the new ones, since either
        // could be left behind without the other.
        QCOMPARE(page->orden().estado, QStringLiteral("EN TRANSITO"));
        QVERIFY(Ui::showsText(page, QStringLiteral("nueva")));
        QVERIFY(!Ui::showsText(page, QStringLiteral("vieja")));
    }

    // Another company's order (a crafted row, or one whose key was swapped for the user's own): the reload
    // finds nothing, so the page shows only what it was handed and reads no branch.
    void otherCompanysOrder_data() {
        QTest::addColumn<bool>("clavePropia");
        QTest::newRow("its own company key") << false;
        QTest::newRow("the user's company key") << true;
    }

    void otherCompanysOrder() {
        QFETCH(bool, clavePropia);
        // The client remains signed in as the administrator of `company`; the second company
        // merely owns the data.
        const auto otra = be.createCompany();
        const auto sucursal = be.query(QStringLiteral("insert into sucursales (tenant_id, nombre) values (?::uuid, "
                                                      "'Sucursal ajena') returning id::text as id"),
                                       {otra.id});
        // The order points to a branch of its own company, so the two rows match in the database.
        // If the page did look the branch up and got it, the name "Sucursal ajena" would show.
        const QString ajena = insertOrden(otra.id, {{"notas", "lo que ve la tabla"},
                                                    {"recoger_en_sucursal", true},
                                                    {"sucursal_id", sucursal.first().value("id")}});
        // Taken before the notes are changed below. The secret text therefore exists only in the
        // database, and could reach the page only through a reload that should have found nothing.
        Orden pasada = ordenDe(ajena);
        // Only the copy in memory gets the user's company key; the stored row keeps its real
        // owner. This covers a page that goes by the key it was handed.
        if (clavePropia)
            pasada.tenantId = company.id;
        QVERIFY(be.exec(QStringLiteral("update ordenes set notas = 'secreto de la otra empresa' where id = ?::uuid"),
                        {ajena}));
        AppHarness app;
        VerOrdenScreen *page = abrir(app, pasada);
        QVERIFY(Ui::showsText(page, QStringLiteral("lo que ve la tabla")));
        QVERIFY(!Ui::showsTextContaining(page, QStringLiteral("secreto")));
        // No branch was kept, and the box stays at its loading text, which is how the page looks
        // when it has nothing to show there.
        QVERIFY(!page->sucursalInfo());
        QVERIFY(Ui::showsText(page, QStringLiteral("Cargando información de la sucursal...")));
        QVERIFY(!Ui::showsText(page, QStringLiteral("Sucursal ajena")));
    }

    // A branch pickup names its branch once it is read; a branch of another company is never shown.
    void branchBox_data() {
        QTest::addColumn<QVariantMap>("sucursal");
        QTest::addColumn<bool>("deOtra");
        QTest::addColumn<QStringList>("muestra");
        // The four parts of the address become one line, and the main branch gets an extra label.
        QTest::newRow("main branch") << QVariantMap{{"nombre", "Sede Vedado"}, {"direccion", "Calle L #12"},
                                                    {"municipio", "Plaza"},    {"provincia", "La Habana"},
                                                    {"pais", "Cuba"},          {"es_principal", true}}
                                     << false << QStringList{"Recogida en Sucursal",
                                                             "Sucursal",
                                                             "Sede Vedado",
                                                             "Dirección de Recogida",
                                                             "Calle L #12, Plaza, La Habana, Cuba",
                                                             "Sucursal Principal"};
        // Without a name the box says "Sin nombre", and the address skips the missing street and
        // town rather than leaving empty commas.
        QTest::newRow("unnamed branch, province and country only")
            << QVariantMap{{"provincia", "Holguín"}, {"pais", "Cuba"}, {"es_principal", false}} << false
            << QStringList{"Sin nombre", "Holguín, Cuba"};
        // Here the order belongs to the user's company and only its sucursal_id points elsewhere,
        // unlike otherCompanysOrder(), where the order itself is foreign.
        QTest::newRow("another company's branch") << QVariantMap{{"nombre", "Sucursal ajena"}} << true
                                                  << QStringList{"Cargando información de la sucursal..."};
    }

    void branchBox() {
        QFETCH(QVariantMap, sucursal);
        QFETCH(bool, deOtra);
        QFETCH(QStringList, muestra);
        const QString dueno = deOtra ? be.createCompany().id : company.id;
        // Names, placeholders and values grow in step, so the nth value is bound to the nth
        // column. A map holding just `nombre` gives "(tenant_id, nombre) values (?::uuid, ?)". The
        // company key is a separate first entry because it needs the cast to uuid.
        QStringList nombres{"tenant_id"};
        QStringList marcas{"?::uuid"};
        QVariantList valores{dueno};
        for (auto it = sucursal.cbegin(); it != sucursal.cend(); ++it) {
            nombres << it.key();
            marcas << "?";
            valores << it.value();
        }
        const auto filas = be.query(QStringLiteral("insert into sucursales (%1) values (%2) returning id::text as id")
                                        .arg(nombres.join(", "), marcas.join(", ")),
                                    valores);
        // Checked before first() is used below, so a failed insert is reported here.
        QCOMPARE(filas.size(), 1);
        const QString id = orden({{"recoger_en_sucursal", true}, {"sucursal_id", filas.first().value("id")}});
        AppHarness app;
        app.window()->resize(1000, 900);
        app.start(new QWidget);
        auto *page = new VerOrdenScreen(ordenDe(id));
        // The spy must exist before the page is pushed, or the signal could be missed. That is why
        // this test opens the page by itself instead of through abrir().
        QSignalSpy terminada(page, &VerOrdenScreen::sucursalTerminada);
        app.navigator()->push(page, Transition::None);
        QTRY_VERIFY_WITH_TIMEOUT(!page->cargando(), kEsperaLarga);
        // The branch is read apart from the order, so the end of loading is not enough. The signal
        // also comes when no branch is found, which lets the row with the foreign branch finish
        // waiting.
        QTRY_COMPARE_WITH_TIMEOUT(terminada.count(), 1, kEsperaLarga);
        QVERIFY(waitForLayout());
        for (const QString &t : muestra)
            QVERIFY2(Ui::showsText(page, t), qPrintable(t));
        // Checked in both directions: the loading text must be gone once the branch is read, and
        // must remain for a branch of another company.
        QCOMPARE(Ui::showsText(page, QStringLiteral("Cargando información de la sucursal...")), deOtra);
        QCOMPARE(Ui::showsText(page, QStringLiteral("Sucursal ajena")), false);
        Pictures::keep(app.window(), QStringLiteral("ver-orden-sucursal-") +
                                         QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), '-'));
    }

    // Photo and signature come from their stored addresses; what cannot be had shows its placeholder, and a photo
    // that cannot be had is not said to be there ("Foto de entrega registrada" under "Sin foto de entrega").
    void images_data() {
        // `foto` and `firma` are short forms that images() turns into full addresses. `fotoVista`
        // and `firmaVista` say whether the picture itself ends up on the page.
        QTest::addColumn<QString>("foto");
        QTest::addColumn<QString>("firma");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("fotoVista");
        QTest::addColumn<bool>("firmaVista");
        QTest::addColumn<QStringList>("muestra");
        QTest::newRow("both load") << "/foto.png"
                                   << "/firma.png"
                                   << "ENTREGADO" << true << true
                                   << QStringList{"Foto de entrega registrada", "Firma obtenida del cliente",
                                                  "Firma del cliente registrada"};
        // The picture is missing from the backend's storage, not from the test server, and the
        // signature still loads: one failing does not hold up the other.
        QTest::newRow("photo gone from the storage, delivered")
            << "storage:entrega_borrada.jpg"
            << "/firma.png"
            << "ENTREGADO" << false << true << QStringList{"Sin foto de entrega", "Firma obtenida del cliente"};
        QTest::newRow("both missing on the server, delivered")
            << "/roto.png"
            << "/roto.png"
            << "ENTREGADO" << false << false << QStringList{"Sin foto de entrega", "Error al cargar la firma"};
        // The same missing photo as in the row before, but the order is not delivered yet, so the
        // page says that the photo is still to come.
        QTest::newRow("photo missing, out for delivery")
            << "/roto.png"
            << "/firma.png"
            << "EN REPARTO" << false << true
            << QStringList{"Foto disponible al entregar", "El repartidor tomará una foto al entregar"};
        // Neither file: nor ftp: is loaded, even though both are well-formed addresses; each image
        // falls back to its placeholder.
        QTest::newRow("not a web address")
            << "file:///etc/hostname"
            << "ftp://127.0.0.1/firma.png"
            << "ENTREGADO" << false << false << QStringList{"Sin foto de entrega", "Error al cargar la firma"};
        QTest::newRow("larger than the cap, no length")
            << "/enorme.png"
            << "/firma.png"
            << "ENTREGADO" << false << true << QStringList{"Sin foto de entrega"};
    }

    void images() {
        QFETCH(QString, foto);
        QFETCH(QString, firma);
        QFETCH(QString, estado);
        QFETCH(bool, fotoVista);
        QFETCH(bool, firmaVista);
        QFETCH(QStringList, muestra);
        // "storage:name": an object of the company's folder of the backend's storage that is not there.
        const auto direccion = [&](const QString &p) {
            // The prefix is 8 characters long, so mid(8) leaves the object's name:
            // "storage:entrega_borrada.jpg" ends in the company's id, a slash and
            // "entrega_borrada.jpg". A path such as "/foto.png" gets the test server's address in
            // front, and the rest passes unchanged.
            if (p.startsWith(QLatin1String("storage:")))
                return be.url() + QStringLiteral("/storage/v1/object/public/fotos-perfil/") + company.id + u'/' +
                       p.mid(8);
            return p.startsWith('/') ? server.url(p).toString() : p;
        };
        // requiere_firma is set in every row because the signature section, and with it the label
        // looked up below, depends on it.
        const QString id = orden({{"estado", estado},
                                  {"foto_entrega", direccion(foto)},
                                  {"requiere_firma", true},
                                  {"firma_url", direccion(firma)}});
        AppHarness app;
        VerOrdenScreen *page = abrir(app, ordenDe(id));
        // These labels are looked up once and still read after a placeholder has come in, so the
        // page has to hide them in that case and not delete them.
        auto *imagenFoto = page->findChild<QLabel *>(QStringLiteral("fotoEntrega"));
        auto *imagenFirma = page->findChild<QLabel *>(QStringLiteral("imagenFirma"));
        QVERIFY(imagenFoto && imagenFirma);
        // Each image ends either shown or replaced by its placeholder.
        QTRY_VERIFY_WITH_TIMEOUT(!imagenFoto->pixmap().isNull() ||
                                     page->findChild<QWidget *>(QStringLiteral("placeholderFoto")),
                                 kEsperaLarga);
        // The signature is waited for separately, as the two downloads can finish in either order.
        QTRY_VERIFY_WITH_TIMEOUT(!imagenFirma->pixmap().isNull() ||
                                     page->findChild<QWidget *>(QStringLiteral("placeholderFirma")),
                                 kEsperaLarga);
        QVERIFY(waitForLayout());
        // A picture counts as shown when its label is visible and holds a pixmap; a hidden label
        // or an empty one does not.
        QCOMPARE(imagenFoto->isVisibleTo(page->window()) && !imagenFoto->pixmap().isNull(), fotoVista);
        QCOMPARE(imagenFirma->isVisibleTo(page->window()) && !imagenFirma->pixmap().isNull(), firmaVista);
        if (fotoVista) { // cropped to fill the square frame, at most 400 × 400
            auto *marco = page->findChild<QWidget *>(QStringLiteral("marcoFoto"));
            QCOMPARE(marco->width(), marco->height());
            QVERIFY(marco->width() <= 400);
            // deviceIndependentSize() divides by the pixel ratio, so an 800 × 800 pixmap at ratio
            // 2 counts as 400 × 400 and matches the frame on a high-density screen too.
            QCOMPARE(imagenFoto->pixmap().deviceIndependentSize().toSize(), marco->size());
        }
        for (const QString &t : muestra)
            QVERIFY2(Ui::showsText(page, t), qPrintable(t));
        QCOMPARE(Ui::showsText(page, QStringLiteral("Foto de entrega registrada")), fotoVista);
        // The path of the file: address must not have been asked of the web server either.
        QVERIFY(!server.requests.contains(QStringLiteral("/etc/hostname")));
        // The whole column, photo and signature included.
        auto *area = page->findChild<QScrollArea *>();
        // The content is enlarged to its preferred size, since the scroll area would otherwise
        // limit the picture to the part in view.
        area->widget()->resize(area->widget()->sizeHint());
        Pictures::keep(area->widget(), QStringLiteral("ver-orden-imagenes-") +
                                           QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), '-'));
    }

    // The back arrow returns to the page below, like "Aceptar".
    void backArrowCloses() {
        const QString id = orden({});
        AppHarness app;
        app.start(new QWidget);
        // Kept before the push, so the end of the test can require this very page and not just a
        // different one.
        QWidget *debajo = app.current();
        auto *page = new VerOrdenScreen(ordenDe(id));
        app.navigator()->push(page, Transition::None);
        QTRY_VERIFY_WITH_TIMEOUT(!page->cargando(), kEsperaLarga);
        auto *volver = page->findChild<QAbstractButton *>(QStringLiteral("volver"));
        QVERIFY(volver);
        QTest::mouseClick(volver, Qt::LeftButton);
        QTRY_COMPARE(app.current(), debajo);
    }

    // The one-line branch address: the non-empty parts as they are, in order.
    void branchAddress_data() {
        QTest::addColumn<QVariantMap>("sucursal");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("all four") << QVariantMap{{"direccion", "Calle L #12"},
                                                 {"municipio", "Plaza"},
                                                 {"provincia", "La Habana"},
                                                 {"pais", "Cuba"}}
                                  << "Calle L #12, Plaza, La Habana, Cuba";
        QTest::newRow("province and country")
            << QVariantMap{{"provincia", "Holguín"}, {"pais", "Cuba"}} << "Holguín, Cuba";
        QTest::newRow("nothing") << QVariantMap{{"nombre", "X"}} << "Dirección no especificada";
        // An empty QVariant turns into a JSON null, and null and "" both count as missing; with no
        // part left, the fallback text is used.
        QTest::newRow("nulls and empties")
            << QVariantMap{{"direccion", QVariant()}, {"municipio", ""}, {"provincia", QVariant()}, {"pais", ""}}
            << "Dirección no especificada";
        // "Empty" means no characters at all. Two blanks are a part like any other, so "  " and "
        // Cuba " joined with ", " give "  ,  Cuba ".
        QTest::newRow("blanks kept untrimmed") << QVariantMap{{"direccion", "  "}, {"pais", " Cuba "}} << "  ,  Cuba ";
    }

    void branchAddress() {
        QFETCH(QVariantMap, sucursal);
        QFETCH(QString, esperada);
        // Called on the class, with no page or backend row involved; the map is turned into the
        // JSON object the function takes.
        QCOMPARE(VerOrdenScreen::_formatearDireccionSucursal(QJsonObject::fromVariantMap(sucursal)), esperada);
    }

    // State colours and icons, by the exact stored text.
    void stateLook_data() {
        // The colour is written the way QColor::name() returns it, "#" and six lower-case hex
        // digits; capitals here would never match.
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("icono");
        QTest::newRow("ENTREGADO") << "ENTREGADO"
                                   << "#4caf50"
                                   << "check_circle";
        QTest::newRow("RECOGIDO") << "RECOGIDO"
                                  << "#4caf50"
                                  << "check_circle";
        QTest::newRow("EN TRANSITO") << "EN TRANSITO"
                                     << "#2196f3"
                                     << "truck";
        QTest::newRow("EN CAMINO") << "EN CAMINO"
                                   << "#2196f3"
                                   << "truck";
        QTest::newRow("POR ENVIAR") << "POR ENVIAR"
                                    << "#9e9e9e"
                                    << "schedule";
        QTest::newRow("POR RECOGER") << "POR RECOGER"
                                     << "#9e9e9e"
                                     << "schedule";
        QTest::newRow("EN REPARTO") << "EN REPARTO"
                                    << "#ff9800"
                                    << "scooter";
        // The grey is the same as that of the waiting states, so the icon is what tells a
        // cancelled order apart.
        QTest::newRow("CANCELADA") << "CANCELADA"
                                   << "#9e9e9e"
                                   << "cancel";
        QTest::newRow("ATRASADO") << "ATRASADO"
                                  << "#dc2626"
                                  << "warning";
        // The fallback for a state without a look of its own.
        QTest::newRow("LISTO PARA RECOGER") << "LISTO PARA RECOGER"
                                            << "#666666"
                                            << "info";
        // No case folding takes place: "entregado" gets the fallback and not the green of
        // "ENTREGADO".
        QTest::newRow("lower case is another state") << "entregado"
                                                     << "#666666"
                                                     << "info";
    }

    void stateLook() {
        QFETCH(QString, estado);
        QFETCH(QString, color);
        QFETCH(QString, icono);
        QCOMPARE(VerOrdenScreen::_getStatusColor(estado).name(), color);
        QCOMPARE(VerOrdenScreen::_getStatusIcon(estado), icono);
    }
};

QUENZAR_TEST_MAIN(TestVerOrdenScreen)
#include "tst_ver_orden_screen.moc"
