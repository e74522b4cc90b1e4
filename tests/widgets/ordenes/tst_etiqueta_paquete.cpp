// quenzar-test: timeout 180
#include "platform/pdf/document.h"
#include "support/pdf_tools.h"
#include "support/pictures.h"
#include "support/test_app.h"
#include "widgets/ordenes/etiqueta_paquete.h"

#include <QDir>

// The package label as a reader of the PDF sees it: page box, texts and their places, fonts, and the QR code
// read back by a scanner.
namespace {

// The QR tests compare the scanned text with this exact string, so the code must hold the bare id
// with nothing added around it.
const QString kId = QStringLiteral("3f2b8c1e-9a4d-4e2f-8b6a-1c2d3e4f5a6b");

// Fills the recipient, place, courier and parcel fields, so that a test can blank or replace one
// of them and blame a missing text on that change alone.
Orden ordenDePrueba() {
    Orden o;
    o.id = kId;
    o.numeroOrden = QStringLiteral("1042");
    o.receptor = QStringLiteral("María Pérez");
    o.direccionDestino = QStringLiteral("Calle 23 #456 entre B y C, Vedado");
    o.telefonoDestinatario = QStringLiteral("+53 5 123 4567");
    o.provinciaDestino = QStringLiteral("La Habana");
    o.municipioDestino = QStringLiteral("Plaza de la Revolución");
    o.repartidor = QStringLiteral("Carlos Gómez");
    o.cantidadBultos = 3;
    return o;
}

// One flat colour, with no text in it that could turn up in the page's text. Its grey value is
// 114, which darkArea would count as dark, so that measurement is made on a page without a logo.
QImage logoDePrueba() {
    QImage logo(64, 64, QImage::Format_RGB32);
    logo.fill(QColor(0x1E, 0x88, 0xE5));
    return logo;
}

// The starting point for tests that switch on one or two parts. Default options are not blank:
// they print the code, the recipient block and the order number. A new flag that defaults to on
// has to be cleared here too, or its part will show up in the tests that expect a nearly empty
// page.
OpcionesEtiqueta todoApagado() {
    OpcionesEtiqueta o;
    o.incluirQR = false;
    o.incluirDatosDestinatario = false;
    o.incluirSoloNombreDestinatario = false;
    o.incluirNumeroOrden = false;
    o.incluirLogoEmpresa = false;
    o.incluirNumeroBultos = false;
    o.incluirNombreEmpresa = false;
    o.incluirRepartidorAsignado = false;
    return o;
}

// The bounding box of pixels darker than mid grey, in pixels.
QRect darkArea(const QImage &image) {
    // The limits start inverted, so the first dark pixel sets all four of them, and a right edge
    // still at -1 afterwards means that no dark pixel was found.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // A QRect built from two points includes both corners: dark pixels from column 19 to column
    // 268 give a width of 250, not 249.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// Most tests follow one path: contenidoDe turns an order and its flags into label content, the
// test may add a company name, logo or date, pdf draws the page, and PdfTools reads the result
// back as text, words, fonts or pixels. The page measures 288 × 432 pt, so rendering at 72 dpi
// gives one pixel per point and pixel counts can be compared with sizes in points. Finer
// renderings serve the scanner and the colour check. The tests share no state, so they can run
// alone or in any order.
class TestEtiquetaPaquete : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // When a check fails here, Qt Test runs none of the tests, so a machine without the tools or
    // the font reports that one cause instead of a failure in test after test.
    void initTestCase() {
        const QString missing = PdfTools::missingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing tools: ") + missing));
        QVERIFY2(!Doc::fontFamily().isEmpty(), "no Helvetica-compatible font installed (fonts-liberation2)");
    }

    void pageIsFourBySixInchesWithHelveticaFaces() {
        ContenidoEtiqueta c = EtiquetaPaquete::contenidoDe(ordenDePrueba());
        c.opciones.incluirNumeroBultos = true;
        c.opciones.incluirRepartidorAsignado = true;
        const QByteArray pdf = EtiquetaPaquete::pdf(c);
        QString errors;
        // Four by six inches at 72 points to the inch is 288 × 432.
        QCOMPARE(PdfTools::pageSize(pdf, &errors), QSizeF(288, 432));
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QCOMPARE(PdfTools::pageCount(pdf), 1);
        const QStringList fonts = PdfTools::fonts(pdf);
        // The loop below would pass on an empty list without checking anything, so a page without
        // fonts has to fail first.
        QVERIFY2(!fonts.isEmpty(), "the label carries no font: its texts would not print");
        for (const QString &font : fonts)
            QVERIFY2(font.contains(QStringLiteral("LiberationSans")) || font.contains(QStringLiteral("NimbusSans")),
                     qPrintable(font));
        // The names are joined because it doesn't matter which of the faces is the bold one, as
        // long as the page carries one.
        QVERIFY(fonts.join(' ').contains(QStringLiteral("Bold")));
    }

    // Which texts each combination of include flags puts on the page, and whether the code is there.
    void flagsDecideTheContent_data() {
        // The types and names here must match the QFETCH lines of the test. The strings in "shown"
        // and "absent" are looked up as parts of the page's whole text, so a short one such as
        // "Rep:" matches wherever it stands.
        QTest::addColumn<OpcionesEtiqueta>("opciones");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("bultos");
        QTest::addColumn<QString>("repartidor");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<bool>("code");

        const Orden o = ordenDePrueba();
        // The company name is among the absent texts although the test supplies one, which shows
        // that its flag is off by default, as are those for parcels and courier.
        QTest::newRow("defaults") << OpcionesEtiqueta{} << kId << 3 << o.repartidor.value()
                                  << QStringList{"#1042",
                                                 "PARA:",
                                                 "MARÍA PÉREZ",
                                                 "Tel: +53 5 123 4567",
                                                 "Plaza de la Revolución, La Habana",
                                                 "Impreso:"}
                                  << QStringList{"Bultos:", "Rep:", "Envíos Caribe", "QR no disponible"} << true;

        OpcionesEtiqueta all;
        all.incluirLogoEmpresa = all.incluirNumeroBultos = all.incluirNombreEmpresa = all.incluirRepartidorAsignado =
            true;
        QTest::newRow("everything") << all << kId << 3 << o.repartidor.value()
                                    << QStringList{"Envíos Caribe",     "#1042", "Bultos: 3",
                                                   "Rep: Carlos Gómez", "PARA:", "Impreso:"}
                                    << QStringList{"QR no disponible"} << true;

        // The print date has no flag: with everything off it is the one text expected on the page.
        QTest::newRow("all off") << todoApagado() << kId << 3 << o.repartidor.value() << QStringList{"Impreso:"}
                                 << QStringList{"#1042", "PARA:", "MARÍA", "QR no disponible"} << false;

        // The flag stays on while there is nothing to encode, so the notice takes the code's place
        // and the scanner must find nothing.
        OpcionesEtiqueta onlyQr = todoApagado();
        onlyQr.incluirQR = true;
        QTest::newRow("only the code, empty id")
            << onlyQr << QString() << 3 << o.repartidor.value() << QStringList{"QR no disponible", "Impreso:"}
            << QStringList{"#1042", "PARA:"} << false;

        OpcionesEtiqueta both;
        both.incluirSoloNombreDestinatario = true;
        QTest::newRow("block and name alone")
            << both << kId << 3 << o.repartidor.value() << QStringList{"PARA:", "MARÍA PÉREZ", "Tel: +53 5 123 4567"}
            << QStringList{} << true;

        // The name moves out of the recipient block: it must still be printed, but without the
        // heading, the phone and the place. The order number stays because its flag is on by
        // default.
        OpcionesEtiqueta nameOnly;
        nameOnly.incluirDatosDestinatario = false;
        nameOnly.incluirSoloNombreDestinatario = true;
        QTest::newRow("name alone") << nameOnly << kId << 3 << o.repartidor.value()
                                    << QStringList{"MARÍA PÉREZ", "#1042"}
                                    << QStringList{"PARA:", "Tel:", "Plaza de la Revolución"} << true;

        // Zero parcels and an empty courier name count as nothing to print, even with both flags
        // on, so no label is left standing without its value.
        OpcionesEtiqueta parcels;
        parcels.incluirNumeroBultos = true;
        parcels.incluirRepartidorAsignado = true;
        QTest::newRow("no parcels, no courier")
            << parcels << kId << 0 << QString() << QStringList{"#1042"} << QStringList{"Bultos:", "Rep:"} << true;
    }

    void flagsDecideTheContent() {
        QFETCH(OpcionesEtiqueta, opciones);
        QFETCH(QString, id);
        QFETCH(int, bultos);
        QFETCH(QString, repartidor);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        QFETCH(bool, code);

        Orden orden = ordenDePrueba();
        orden.id = id;
        orden.cantidadBultos = bultos;
        orden.repartidor = repartidor;
        // The company name, logo and date are given whatever the row's flags say. A company name
        // missing from the page is then the work of its flag and not of empty data.
        ContenidoEtiqueta c = EtiquetaPaquete::contenidoDe(orden, opciones);
        c.nombreEmpresa = QStringLiteral("Envíos Caribe");
        c.logo = logoDePrueba();
        c.impreso = QDate(2026, 3, 2);
        const QByteArray pdf = EtiquetaPaquete::pdf(c);

        const QString text = PdfTools::text(pdf);
        for (const QString &t : shown)
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing from:\n") + text));
        for (const QString &t : absent)
            QVERIFY2(!text.contains(t), qPrintable(t + QStringLiteral(" present in:\n") + text));
        // "Impreso" and "QR no disponible" are each printed at most once.
        QVERIFY(text.count(QStringLiteral("Impreso:")) <= 1);
        QVERIFY(text.count(QStringLiteral("PARA:")) <= 1);

        // At 200 dpi the page becomes 800 × 1200 pixels. Scanning the whole page, not the code's
        // image, shows that the code can be read as placed and scaled. Comparing complete lists
        // also rules out a second code.
        const QStringList codes = PdfTools::decodeQr(PdfTools::render(pdf, 200));
        if (code)
            QCOMPARE(codes, QStringList{kId});
        else
            QVERIFY(codes.isEmpty());
    }

    void bothRecipientFlagsGiveOneRuleAndTheBlock() {
        OpcionesEtiqueta both;
        // The recipient block is on by default, so setting this one flag is enough to have both
        // on.
        both.incluirSoloNombreDestinatario = true;
        ContenidoEtiqueta c = EtiquetaPaquete::contenidoDe(ordenDePrueba(), both);
        // The name appears once: in the block, not again alone in bold 12.
        const QString text = PdfTools::text(EtiquetaPaquete::pdf(c));
        QCOMPARE(text.count(QStringLiteral("MARÍA PÉREZ")), 1);
    }

    // Word boxes are in points, measured from the top of the page. The bottom margin of 10.8 pt
    // puts the limit at 432 - 10.8 = 421.2, and the date's lower edge may lie between 418.2 and
    // 421.7.
    void printedDateSitsAtTheBottom() {
        ContenidoEtiqueta c = EtiquetaPaquete::contenidoDe(ordenDePrueba(), todoApagado());
        c.impreso = QDate(2026, 3, 2);
        const auto words = PdfTools::words(EtiquetaPaquete::pdf(c));
        // The date is looked up as a word of its own, apart from its label. 2 March must read
        // 02/03, with the day first.
        const PdfTools::Word date = PdfTools::word(words, QStringLiteral("02/03/2026"));
        QVERIFY2(!date.box.isEmpty(), "no date on the page");
        // Regular 5 pt, ending just above the bottom margin, centred.
        QVERIFY2(date.box.bottom() > 432 - 10.8 - 3 && date.box.bottom() <= 432 - 10.8 + 0.5,
                 qPrintable(QString::number(date.box.bottom())));
        QVERIFY(date.box.height() < 7);
        const PdfTools::Word label = PdfTools::word(words, QStringLiteral("Impreso:"));
        // Label and date form one line, so its middle lies halfway between the label's left edge
        // and the date's right edge. Half of the 288 pt page width is 144.
        const qreal middle = (label.box.left() + date.box.right()) / 2;
        QVERIFY2(qAbs(middle - 144) < 1.5, qPrintable(QString::number(middle)));
    }

    // Only the code: the 250-pt box with its 2-pt border, centred, and nothing else on the page.
    void codeAloneFillsTheMiddleOfThePage() {
        OpcionesEtiqueta onlyQr = todoApagado();
        onlyQr.incluirQR = true;
        // No print date is set on this content, so the date line is left out as well and the page
        // must have no text at all.
        const QByteArray pdf = EtiquetaPaquete::pdf(EtiquetaPaquete::contenidoDe(ordenDePrueba(), onlyQr));
        QVERIFY(PdfTools::text(pdf).trimmed().isEmpty());
        const QImage page = PdfTools::render(pdf, 72);
        QCOMPARE(page.size(), QSize(288, 432));
        // The border is the outermost dark thing on the page, so the bounding box of the dark
        // pixels is the box itself. The two pixels of tolerance here and below take up blurred
        // edges and the rounding of QRect::center().
        const QRect dark = darkArea(page);
        QVERIFY2(qAbs(dark.width() - 250) <= 2 && qAbs(dark.height() - 250) <= 2,
                 qPrintable(QStringLiteral("%1 × %2").arg(dark.width()).arg(dark.height())));
        QVERIFY(qAbs(dark.center().x() - 144) <= 2);
        QVERIFY(qAbs(dark.center().y() - 216) <= 2);
        QCOMPARE(PdfTools::decodeQr(PdfTools::render(pdf, 200)), QStringList{kId});
    }

    // With another part on the page, the code is drawn in a box of 180 pt instead of the 250 pt it
    // gets alone.
    void codeInTheColumnIsAHundredAndEightyPoints() {
        OpcionesEtiqueta qrAndNumber = todoApagado();
        qrAndNumber.incluirQR = true;
        qrAndNumber.incluirNumeroOrden = true;
        const QImage page =
            PdfTools::render(EtiquetaPaquete::pdf(EtiquetaPaquete::contenidoDe(ordenDePrueba(), qrAndNumber)), 72);
        // The code's box: 180 × 180 with a black border, centred across.
        int top = -1, bottom = -1;
        // A centred box 180 wide starts at x = 54, so column 144 - 89 = 55 runs down its left
        // border and is black from the top edge to the bottom one. The limit of 64 lets the black
        // border through but not the slate modules, whose grey value is 66. Rows 100 to 279 would
        // give 279 - 100 + 1 = 180.
        for (int y = 0; y < page.height(); ++y)
            if (qGray(page.pixel(144 - 89, y)) < 64) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        // When no row was dark enough, top is still -1, and the first condition fails before the
        // height is looked at.
        QVERIFY2(top > 0 && qAbs(bottom - top + 1 - 180) <= 2,
                 qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));
    }

    void qrImageIsThreeHundredPixelsInSlateOnWhite() {
        const QByteArray png = EtiquetaPaquete::generarQRBytes(kId);
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage image = QImage::fromData(png, "PNG");
        QCOMPARE(image.size(), QSize(300, 300));
        // Every third pixel in both directions gives 10,000 samples. The mask drops the alpha
        // byte, so that colours are compared by red, green and blue alone.
        QSet<QRgb> colours;
        for (int y = 0; y < 300; y += 3)
            for (int x = 0; x < 300; x += 3)
                colours.insert(image.pixel(x, y) & 0xFFFFFF);
        // Exactly two colours means that the modules have hard edges, without the in-between
        // shades that smoothing would add.
        QCOMPARE(colours, (QSet<QRgb>{0x37474F, 0xFFFFFF}));
        QCOMPARE(PdfTools::decodeQr(image), QStringList{kId});
        // An empty text has no code and throws, while a label whose id is empty prints the notice
        // instead.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, EtiquetaPaquete::generarQRBytes(QString()));

        // On the page the modules keep their exact colour: the code is not stored as a lossy photo.
        OpcionesEtiqueta onlyQr = todoApagado();
        onlyQr.incluirQR = true;
        const QImage code =
            PdfTools::render(EtiquetaPaquete::pdf(EtiquetaPaquete::contenidoDe(ordenDePrueba(), onlyQr)), 150);
        // "dark" counts pixels below mid grey except pure black, which leaves out the border;
        // slate, with a grey value of 66, is among them. "exact" counts the pixels that are slate
        // to the last bit. Pixels on module edges may blend with the white, so more than half is
        // asked for, not all.
        int exact = 0, dark = 0;
        for (int y = 0; y < code.height(); ++y)
            for (int x = 0; x < code.width(); ++x) {
                const QRgb p = code.pixel(x, y) & 0xFFFFFF;
                exact += p == 0x37474F;
                dark += qGray(p) < 128 && p != 0;
            }
        QVERIFY2(exact > dark / 2, qPrintable(QStringLiteral("%1 exact of %2 dark").arg(exact).arg(dark)));
    }

    void placeLine_data() {
        QTest::addColumn<QString>("municipio");
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<QString>("linea");
        // In these rows a null QString stands for a value that is absent, and "" for one that is
        // present but empty. Both must be left out of the line together with the comma.
        QTest::newRow("both") << "Playa"
                              << "La Habana"
                              << "Playa, La Habana";
        QTest::newRow("province only") << QString() << "La Habana"
                                       << "La Habana";
        QTest::newRow("municipality only") << "Playa" << QString() << "Playa";
        QTest::newRow("empty province text") << "Playa"
                                             << ""
                                             << "Playa";
        QTest::newRow("neither") << QString() << QString() << "";
    }

    void placeLine() {
        QFETCH(QString, municipio);
        QFETCH(QString, provincia);
        QFETCH(QString, linea);
        // Only a null string becomes nullopt. The "" of "empty province text" arrives as a value,
        // so lineaLugar has to deal with the empty text itself.
        const auto opt = [](const QString &s) { return s.isNull() ? std::nullopt : std::optional<QString>(s); };
        QCOMPARE(EtiquetaPaquete::lineaLugar(opt(municipio), opt(provincia)), linea);
    }

    void provinceAloneOnTheLabel() {
        Orden orden = ordenDePrueba();
        // The street address doesn't mention La Habana, so finding it on the page proves that the
        // place line was printed, and the second check that no comma was left in front of it.
        orden.municipioDestino.reset();
        const QString text = PdfTools::text(EtiquetaPaquete::pdf(EtiquetaPaquete::contenidoDe(orden)));
        QVERIFY(text.contains(QStringLiteral("La Habana")));
        QVERIFY(!text.contains(QStringLiteral(", La Habana")));
    }

    // The row mixes the cases: null where the default is on (QR), null where it is off (company
    // name), both explicit values, and a key that isn't there at all (order number), which takes
    // its default too.
    void settingsRowTakesNullAsDefault() {
        const QJsonObject fila{{"incluir_qr", QJsonValue::Null},
                               {"incluir_datos_destinatario", false},
                               {"incluir_numero_bultos", true},
                               {"incluir_nombre_empresa", QJsonValue::Null}};
        const OpcionesEtiqueta o = OpcionesEtiqueta::desdeConfiguracion(fila);
        QVERIFY(o.incluirQR);
        QVERIFY(!o.incluirDatosDestinatario);
        QVERIFY(o.incluirNumeroBultos);
        QVERIFY(!o.incluirNombreEmpresa);
        QVERIFY(o.incluirNumeroOrden);
        // trasError must switch on the code, the recipient block and the order number even from
        // options that had them off, and keep the request for the name alone. The other four were
        // off and stay off.
        OpcionesEtiqueta soloNombre = todoApagado();
        soloNombre.incluirSoloNombreDestinatario = true;
        const OpcionesEtiqueta after = soloNombre.trasError();
        QVERIFY(after.incluirQR && after.incluirDatosDestinatario && after.incluirNumeroOrden);
        QVERIFY(after.incluirSoloNombreDestinatario);
        QVERIFY(!after.incluirLogoEmpresa && !after.incluirNumeroBultos && !after.incluirNombreEmpresa &&
                !after.incluirRepartidorAsignado);
    }

    // Keeps the full label twice for comparison by eye, once rendered from the PDF and once drawn
    // straight to an image. The automatic checks are few: the page renders, and the image made
    // directly from an order can be scanned.
    void pictureForLooking() {
        OpcionesEtiqueta all;
        all.incluirLogoEmpresa = all.incluirNumeroBultos = all.incluirNombreEmpresa = all.incluirRepartidorAsignado =
            true;
        ContenidoEtiqueta c = EtiquetaPaquete::contenidoDe(ordenDePrueba(), all);
        c.nombreEmpresa = QStringLiteral("Envíos Caribe Express");
        c.logo = logoDePrueba();
        const QByteArray pdf = EtiquetaPaquete::pdf(c);
        const QImage page = PdfTools::render(pdf, 150);
        QVERIFY(!page.isNull());
        Pictures::keep(page, QStringLiteral("etiqueta-completa"));
        Pictures::keep(EtiquetaPaquete::pagina(c).toImage(150), QStringLiteral("etiqueta-completa-directa"));
        // The scanner's helper draws the same label.
        QCOMPARE(PdfTools::decodeQr(EtiquetaPaquete::imagenDeOrden(ordenDePrueba(), 200)), QStringList{kId});
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
QUENZAR_TEST_MAIN(TestEtiquetaPaquete)
#include "tst_etiqueta_paquete.moc"
