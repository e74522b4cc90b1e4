// quenzar-test: timeout 180
// quenzar-test: cost 45
#include "platform/qr_code.h"
#include "support/pdf_tools.h"
#include "support/pictures.h"
#include "support/test_app.h"
#include "widgets/ordenes/recibo_documento.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrlQuery>

// The A4 receipt as a reader of the PDF sees it.
namespace {

// The base order of the page tests. It sets no remittance, no amount to collect and no extra
// items. A call returns a new value, so a test can change its own copy without touching the
// others.
Orden ordenDePrueba() {
    Orden o;
    o.id = QStringLiteral("0b7c9a1e-2f3d-4c5b-9e8f-7a6b5c4d3e2f");
    o.numeroOrden = QStringLiteral("2077");
    o.emisor = QStringLiteral("Pedro Sánchez");
    o.receptor = QStringLiteral("Ana López");
    o.direccionDestino = QStringLiteral("Ave. 31 #1204, Marianao");
    // A whole number keeps the base sums easy to follow: 4 lb × 2.50 = 10.00, and with 5.00 for
    // delivery the total is 15.00.
    o.peso = 4;
    o.moneda = QStringLiteral("USD");
    return o;
}

DatosEmpresa empresaDePrueba() {
    DatosEmpresa e;
    e.nombre = QStringLiteral("Envíos Caribe");
    e.direccion = QStringLiteral("8th St 1200, Miami");
    e.telefono = QStringLiteral("+1 305 555 0100");
    e.emailContacto = QStringLiteral("hola@caribe.example");
    e.sitioWeb = QStringLiteral("caribe.example");
    return e;
}

// A code picture as the outside service would send it.
QImage codigo(const QString &texto) {
    // The picture holds the given text itself, so decoding the rendered page tells which picture
    // was drawn. The result of encode is used without a check, so pass only text that fits in a
    // code.
    return QrCode::encode(texto)->toImage(200, Qt::black, Qt::white, 4);
}

// Leaves the logo and the code pictures unset. A test that wants a code on the page has to set
// one, or the page gets the missing-code box.
ContenidoRecibo contenidoDePrueba() {
    ContenidoRecibo c;
    c.orden = ordenDePrueba();
    c.empresa = empresaDePrueba();
    // These prices count in dollars whatever currency the order has: contentOfTheReceipt()
    // switches the order to pesos and the lines stay in USD.
    c.precios.precioPorLibra = 2.5;
    c.precios.costoEnvio = 5;
    return c;
}

} // namespace

// The page tests fill a ContenidoRecibo, turn it into bytes with ReciboDocumento::pdf and read
// those back with PdfTools, as text, word boxes or a rendered picture. The class has no fields, so
// nothing carries over from one test to the next.
class TestReciboDocumento : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // When this check fails, Qt Test skips the test functions, so a machine without the PDF tools
    // gives one clear message instead of a failure in test after test.
    void initTestCase() {
        const QString missing = PdfTools::missingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing tools: ") + missing));
    }

    void pageIsExactlyA4() {
        const QByteArray pdf = ReciboDocumento::pdf(contenidoDePrueba());
        QString errors;
        // A4 in points: 210 mm / 25.4 × 72 = 595.28 and 297 mm / 25.4 × 72 = 841.89. A page
        // rounded to 595 × 842 fails here.
        QCOMPARE(PdfTools::pageSize(pdf, &errors), QSizeF(595.28, 841.89));
        // The rewritten page box leaves a document every reader takes without repair.
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QCOMPARE(PdfTools::pageCount(pdf), 1);
        // The names are joined with blanks below, so one search covers the whole list whatever
        // order the fonts come in.
        const QStringList fonts = PdfTools::fonts(pdf);
        QVERIFY(fonts.join(' ').contains(QStringLiteral("LiberationSans-Bold")));
        QVERIFY(fonts.join(' ').contains(QStringLiteral("LiberationSans-Italic")));
        // The regular face needs a stricter search, since its name is also the start of the bold
        // and italic names. The pattern wants the start, a blank or a plus sign before it and a
        // blank or the end after it. The plus sign closes the prefix that PDF writers put on
        // embedded font subsets, as in ABCDEF+LiberationSans.
        QVERIFY2(fonts.join(' ').contains(QRegularExpression(QStringLiteral("(^|[ +])LiberationSans( |$)"))),
                 qPrintable(fonts.join(' ')));
        const auto words = PdfTools::words(pdf);
        const PdfTools::Word orden = PdfTools::word(words, QStringLiteral("Orden:"));
        QVERIFY2(qAbs(orden.box.left() - 40) < 1, qPrintable(QString::number(orden.box.left())));
    }

    void contentOfTheReceipt() {
        ContenidoRecibo c = contenidoDePrueba();
        // Remittance, cash on delivery and promotional text are switched on together, so their
        // blocks have to share one page. 15000 cents print as $150.00 and 2500 as $25.00.
        c.orden.tieneRemesa = true;
        c.orden.cantidadRemesa = Money::fromCents(15000);
        c.orden.requierePago = true;
        c.orden.montoCobrar = Money::fromCents(2500);
        // This one currency serves both the remittance and the amount to collect. The total
        // therefore has two parts, 10.00 + 5.00 = 15.00 USD and 150.00 CUP, joined by a plus sign.
        c.orden.moneda = QStringLiteral("CUP");
        c.orden.notasPago = QStringLiteral("Cobrar en efectivo");
        c.qr.textoPromocional = QStringLiteral("¡Envíos cada martes y viernes!");
        c.qrPorDefecto = codigo(QStringLiteral("https://caribe.example/app"));
        const QByteArray pdf = ReciboDocumento::pdf(c);
        // simplified() turns line breaks and runs of blanks into single blanks, so a sentence
        // wrapped over several lines on the page is still found as one string.
        const QString text = PdfTools::text(pdf).simplified();
        // The remittance is in the order's pesos, the lines in the settings' dollars: never one figure.
        for (const QString &t :
             {QStringLiteral("E"),
              QStringLiteral("Envíos Caribe"),
              QStringLiteral("Gracias por preferir a Envíos Caribe la agencia más rápida en envíos a Cuba, en nuestras "
                             "manos tu paquete llega volando!!"),
              QStringLiteral("RECIBO DE ENVÍO"),
              QStringLiteral("Orden: #2077"),
              QStringLiteral("Emisor: Pedro Sánchez"),
              QStringLiteral("Destinatario: Ana López"),
              QStringLiteral("Dirección: Ave. 31 #1204, Marianao"),
              QStringLiteral("DESGLOSE DE PRECIOS"),
              QStringLiteral("4 LB a $2.50 USD $10.00 USD"),
              QStringLiteral("Entrega / Delivery $5.00 USD"),
              QStringLiteral("Remesa $150.00 CUP"),
              QStringLiteral("PRECIO TOTAL: $15.00 USD + $150.00 CUP"),
              QStringLiteral("Remesa Enviada"),
              QStringLiteral("El cliente envió $150.00 CUP a Ana López"),
              QStringLiteral("PAGO CONTRA ENTREGA"),
              QStringLiteral("IMPORTANTE: El destinatario debe pagar al recibir la orden"),
              QStringLiteral("MONTO A COBRAR: $25.00 CUP"),
              QStringLiteral("Nota: Cobrar en efectivo"),
              QStringLiteral("Datos de Contacto"),
              QStringLiteral("Empresa: Envíos Caribe"),
              QStringLiteral("Teléfono: +1 305 555 0100"),
              QStringLiteral("Email: hola@caribe.example"),
              QStringLiteral("Sitio Web: caribe.example"),
              QStringLiteral("¡Envíos cada martes y viernes!"),
              QStringLiteral("Escanea para descargar")})
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral("\n--- in ---\n") + text));
        // Comparing with a list of one also proves that no second code can be read from the page.
        QCOMPARE(PdfTools::decodeQr(PdfTools::render(pdf, 200)), QStringList{"https://caribe.example/app"});
        Pictures::keep(PdfTools::render(pdf, 100), QStringLiteral("recibo-completo"));
    }

    // A weight with decimals prints as it is charged, on the order's line and an extra item's, so each line
    // multiplies out on the paper (it printed "13 LB a $2.50 USD $31.25 USD").
    void weightAsCharged() {
        ContenidoRecibo c = contenidoDePrueba();
        // Without a delivery charge the total is just the two weighed lines: 31.25 + 9.00 = 40.25.
        c.precios.costoEnvio = 0;
        c.orden.peso = 12.5;
        // An item of type LB is charged by weight, 2.25 × 4 = 9.00; its fixed price of 0 adds
        // nothing.
        c.orden.itemsAdicionales = QList<QJsonObject>{
            {{"nombre", "TV"}, {"tipo", "LB"}, {"precio_por_libra", 4}, {"peso", 2.25}, {"precio_fijo", 0}}};
        const QByteArray pdf = ReciboDocumento::pdf(c);
        const QString text = PdfTools::text(pdf).simplified();
        for (const QString &t :
             {QStringLiteral("12.5 LB a $2.50 USD $31.25 USD"), QStringLiteral("TV (2.25 LB a $4.00 USD) $9.00 USD"),
              QStringLiteral("PRECIO TOTAL: $40.25 USD")})
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral("\n--- in ---\n") + text));
        Pictures::keep(PdfTools::render(pdf, 100), QStringLiteral("recibo-peso-con-decimales"));
    }

    void withoutCompany() {
        ContenidoRecibo c = contenidoDePrueba();
        // With no company the heading falls back to the word Empresa, with its first letter in the
        // box, and the thanks use a sentence that needs no name.
        c.empresa.reset();
        const QString text = PdfTools::text(ReciboDocumento::pdf(c)).simplified();
        QVERIFY(text.startsWith(QStringLiteral("E Empresa Gracias por preferir nuestros servicios de envío.")));
        // The colon matters: the heading already prints Empresa, while the label in the contact
        // block ends in a colon.
        QVERIFY(!text.contains(QStringLiteral("Empresa:")));
        // No web-app address, no code: the missing-code box.
        QVERIFY(text.contains(QStringLiteral("QR no disponible")));
    }

    void logoReplacesTheLetterBox() {
        ContenidoRecibo c = contenidoDePrueba();
        // Wider than high, so covering the box means cropping: 120 × 80 scales to 90 × 60 and
        // loses 15 on each side. A square picture could not tell covering from fitting.
        c.logo = QImage(120, 80, QImage::Format_RGB32);
        c.logo.fill(QColor(0x1E, 0x88, 0xE5));
        const QByteArray pdf = ReciboDocumento::pdf(c);
        // At a resolution of 72 one pixel is one point, so the coordinates below are page points.
        // The box spans x 267 to 327 and y 40 to 100.
        const QImage page = PdfTools::render(pdf, 72);
        // Covered 60 × 60 at the top centre, 40 pt down (the writer may store pictures compressed, so nearly).
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) < 6 && qAbs(a.green() - b.green()) < 6 && qAbs(a.blue() - b.blue()) < 6;
        };
        QVERIFY(near(page.pixelColor(297, 70), QColor(0x1E, 0x88, 0xE5)));
        // Just inside the top left corner, at (269, 42). A picture fitted into the box would be 60
        // × 40, start at y = 50 and leave this point uncoloured.
        QVERIFY(near(page.pixelColor(297 - 28, 42), QColor(0x1E, 0x88, 0xE5)));
        // At x = 265, just left of the box. An uncropped picture 90 wide would start at x = 252
        // and colour this point.
        QVERIFY(!near(page.pixelColor(297 - 32, 70), QColor(0x1E, 0x88, 0xE5)));
        QVERIFY(!PdfTools::text(pdf).startsWith(QStringLiteral("E")));
    }

    // The codes' row by which codes are on and which images arrived.
    void codeRow_data() {
        // uno and dos switch the custom codes on, and the Llego columns say whether a picture is
        // put into the content. codes lists what must be decoded from the page, missingBox says
        // whether the notice must appear, and captions holds what must be found in the text.
        QTest::addColumn<bool>("uno");
        QTest::addColumn<bool>("unoLlego");
        QTest::addColumn<bool>("dos");
        QTest::addColumn<bool>("dosLlego");
        QTest::addColumn<bool>("porDefectoLlego");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("missingBox");
        QTest::addColumn<QStringList>("captions");

        QTest::newRow("default only") << false << false << false << false << true << QStringList{"web"} << false
                                      << QStringList{"Escanea para descargar"};
        QTest::newRow("default missing") << false << false << false << false << false << QStringList{} << true
                                         << QStringList{};
        QTest::newRow("both custom, default ignored")
            << true << true << true << true << true << QStringList{"uno", "dos"} << false
            << QStringList{"Catálogo", "Escanea para descargar"};
        // Custom codes that fail do not bring back the default one, though its picture has
        // arrived: the row shows the notice instead.
        QTest::newRow("both custom failing")
            << true << false << true << false << true << QStringList{} << true << QStringList{};
        // A failed code does not take the other with it: the one that arrived is drawn, and the
        // notice appears as well.
        QTest::newRow("one arrived, two failed")
            << true << true << true << false << true << QStringList{"uno"} << true << QStringList{"Catálogo"};
        // Either custom code is enough to drop the default one, here the second alone.
        QTest::newRow("only code two") << false << false << true << true << true << QStringList{"dos"} << false
                                       << QStringList{"Escanea para descargar"};
    }

    void codeRow() {
        QFETCH(bool, uno);
        QFETCH(bool, unoLlego);
        QFETCH(bool, dos);
        QFETCH(bool, dosLlego);
        QFETCH(bool, porDefectoLlego);
        QFETCH(QStringList, codes);
        QFETCH(bool, missingBox);
        QFETCH(QStringList, captions);

        ContenidoRecibo c = contenidoDePrueba();
        c.qr.activarQR1Recibo = uno;
        c.qr.activarQR2Recibo = dos;
        // Each address equals the text encoded in its picture, so a decoded uno or dos names the
        // code it belongs to.
        c.qr.urlQR1Recibo = QStringLiteral("uno");
        c.qr.urlQR2Recibo = QStringLiteral("dos");
        c.qr.textoQR1Recibo = QStringLiteral("Catálogo");
        c.qr.textoQR2Recibo = QString(); // an empty caption reads as the default one
        // A picture left null stands for one that did not arrive.
        if (unoLlego)
            c.qr1 = codigo(QStringLiteral("uno"));
        if (dosLlego)
            c.qr2 = codigo(QStringLiteral("dos"));
        if (porDefectoLlego)
            c.qrPorDefecto = codigo(QStringLiteral("web"));
        const QByteArray pdf = ReciboDocumento::pdf(c);
        QStringList found = PdfTools::decodeQr(PdfTools::render(pdf, 200));
        // Both lists are sorted because the order of decoding is not under test; a missing or
        // extra code still makes them differ.
        found.sort();
        QStringList expected = codes;
        expected.sort();
        QCOMPARE(found, expected);
        const QString text = PdfTools::text(pdf);
        // When both custom codes fail, the page still has a single notice, not two.
        QCOMPARE(text.count(QStringLiteral("QR no disponible")), missingBox ? 1 : 0);
        for (const QString &caption : captions)
            QVERIFY2(text.contains(caption), qPrintable(caption));

        if (codes.size() == 2) {
            // Two tiles of 70 pt, 8 apart, centred on the page.
            const auto words = PdfTools::words(pdf);
            // The row is 70 + 8 + 70 = 148 wide, so the first tile runs from about 223 to 293 with
            // its centre near 258. The bounds 219 and 297 hold its caption to the left half of the
            // row.
            const PdfTools::Word first = PdfTools::word(words, QStringLiteral("Catálogo"));
            QVERIFY(first.box.center().x() < 297 && first.box.center().x() > 297 - 78);
        }
    }

    void codesOffMeansNoRow() {
        ContenidoRecibo c = contenidoDePrueba();
        // Switched off differs from failed: neither the picture, which has arrived, nor the notice
        // for a missing code may appear.
        c.qr.mostrarQRRecibo = false;
        c.qrPorDefecto = codigo(QStringLiteral("web"));
        const QByteArray pdf = ReciboDocumento::pdf(c);
        QVERIFY(PdfTools::decodeQr(PdfTools::render(pdf, 200)).isEmpty());
        QVERIFY(!PdfTools::text(pdf).contains(QStringLiteral("QR no disponible")));
    }

    void promotionalTextKeepsFourLines() {
        ContenidoRecibo c = contenidoDePrueba();
        // Six lines go in; finding the fourth and not the fifth fixes the limit at four.
        c.qr.textoPromocional = QStringLiteral("uno\ndos\ntres\ncuatro\ncinco\nseis");
        QString text = PdfTools::text(ReciboDocumento::pdf(c));
        QVERIFY(text.contains(QStringLiteral("cuatro")));
        QVERIFY(!text.contains(QStringLiteral("cinco")));
        // The text itself stays set, so its absence from the second page is due to the switch
        // alone.
        c.qr.mostrarTextoPromocional = false;
        text = PdfTools::text(ReciboDocumento::pdf(c));
        QVERIFY(!text.contains(QStringLiteral("uno")));
    }

    void paidOrderHasNoCashOnDeliveryBox() {
        ContenidoRecibo c = contenidoDePrueba();
        // The box needs payment to be required and not yet made. contentOfTheReceipt() has the
        // unpaid case.
        c.orden.requierePago = true;
        c.orden.pagado = true;
        QVERIFY(!PdfTools::text(ReciboDocumento::pdf(c)).contains(QStringLiteral("PAGO CONTRA ENTREGA")));
        // The flag is set without an amount, so the sentence has to say so in words.
        c.orden.tieneRemesa = true;
        const QString text = PdfTools::text(ReciboDocumento::pdf(c)).simplified();
        QVERIFY(text.contains(QStringLiteral("El cliente envió una cantidad no especificada a Ana López")));
    }

    void contentTallerThanThePageIsShrunkOntoIt() {
        ContenidoRecibo c = contenidoDePrueba();
        QList<QJsonObject> items;
        for (int i = 0; i < 60; ++i)
            items << QJsonObject{
                {"nombre", QStringLiteral("Artículo %1").arg(i)}, {"tipo", "PRECIO_FIJO"}, {"precio_fijo", 1}};
        c.orden.itemsAdicionales = items;
        c.qrPorDefecto = codigo(QStringLiteral("web"));
        const QByteArray pdf = ReciboDocumento::pdf(c);
        // A page cut off at the bottom would also count as one page, so the last item and the
        // code's caption are looked for as well.
        QCOMPARE(PdfTools::pageCount(pdf), 1);
        const QString text = PdfTools::text(pdf);
        QVERIFY(text.contains(QStringLiteral("Artículo 59")));
        QVERIFY(text.contains(QStringLiteral("Escanea para descargar")));
    }

    void webAppAddress_data() {
        QTest::addColumn<QString>("sitio");
        QTest::addColumn<QString>("direccion");
        // The rows fix the rules: blanks around the address are cut, https is added where no
        // scheme is given, and /app is added where it is not there yet. When no address is left,
        // the fallback takes over.
        QTest::newRow("no scheme") << "caribe.example"
                                   << "https://caribe.example/app";
        QTest::newRow("with http") << "http://caribe.example"
                                   << "http://caribe.example/app";
        QTest::newRow("already /app") << "https://caribe.example/app"
                                      << "https://caribe.example/app";
        QTest::newRow("blanks around") << "  caribe.example  "
                                       << "https://caribe.example/app";
        QTest::newRow("blank") << "   "
                               << "https://web.quenzar.example/app";
        QTest::newRow("none") << QString() << "https://web.quenzar.example/app";
    }

    void webAppAddress() {
        QFETCH(QString, sitio);
        QFETCH(QString, direccion);
        // The column holds plain strings, so a null one stands for no value. The row of blanks is
        // not null and goes in as a real value.
        const std::optional<QString> valor = sitio.isNull() ? std::nullopt : std::optional<QString>(sitio);
        // The fallback ends in a slash and the expected address has just one before app, so the
        // slash must not be doubled.
        QCOMPARE(ReciboDocumento::direccionWebApp(valor, QStringLiteral("https://web.quenzar.example/")), direccion);
    }

    void serviceAddressCarriesTheWholeText() {
        // Holds characters that break a query when left as they are: & separates parameters, #
        // starts the fragment, and + can be read as a blank.
        const QString texto = QStringLiteral("https://x.example/a?b=1&c=2#frag ñ+");
        const QUrl url = ReciboDocumento::direccionQR(QStringLiteral("http://127.0.0.1:9/qr/"), texto);
        QVERIFY(url.isValid());
        QCOMPARE(url.path(), QStringLiteral("/qr/v1/create-qr-code/"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("size")), QStringLiteral("200x200"));
        QCOMPARE(query.queryItemValue(QStringLiteral("data"), QUrl::FullyDecoded), texto);
        QVERIFY(!url.hasFragment());
        // Looks at the encoded form because QUrlQuery leaves a bare + alone, while many servers
        // read it as a blank. Here & is %26, = is %3D, # is %23, the blank is %20, ñ is its two
        // UTF-8 bytes %C3%B1 and + is %2B.
        QVERIFY(url.toEncoded().contains("%26c%3D2%23frag%20%C3%B1%2B"));
        // An unusable base, here one with a file scheme, is reported through an invalid url, so a
        // caller has to check isValid() before asking.
        QVERIFY(!ReciboDocumento::direccionQR(QStringLiteral("file:///tmp"), texto).isValid());
        QVERIFY(!ReciboDocumento::direccionQR(QString(), texto).isValid());
    }
};

QUENZAR_TEST_MAIN(TestReciboDocumento)
#include "tst_recibo_documento.moc"
