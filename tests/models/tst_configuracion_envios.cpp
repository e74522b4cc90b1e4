#include "models/configuracion_envios.h"
#include "models/precio_envio.h"
#include "models/recibo_desglose.h"
#include "models/tablero_ordenes.h"
#include "support/test_app.h"
#include "widgets/ordenes/etiqueta_paquete.h"
#include "widgets/ordenes/recibo_documento.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The shipping settings record: its defaults, how readers and the settings page take a stored row, what a save
// writes, the label's exclusive switches, and that the narrower settings of the order forms, labels, receipts and
// the courier board read the same values from it.
class TestConfiguracionEnvios : public QObject {
    Q_OBJECT

    static QJsonObject json(const char *texto) { return QJsonDocument::fromJson(texto).object(); }

private Q_SLOTS:
    void theDefaultsOfAnEmptyRow() {
        const ConfiguracionEnvios c = ConfiguracionEnvios::desdeFila({});
        QCOMPARE(c, ConfiguracionEnvios());
        // The values the readers and the page take for a company without a row.
        const QJsonObject fila = c.aFila();
        QCOMPARE(fila.size(), 39);
        const QJsonObject esperados = json(R"({
            "prioridad_urgentes": true, "ordenar_por_fecha": false, "ordenar_por_distancia": true,
            "incluir_qr": true, "incluir_datos_destinatario": true, "incluir_solo_nombre_destinatario": false,
            "incluir_numero_orden": true, "incluir_logo_empresa": false, "incluir_numero_bultos": false,
            "incluir_nombre_empresa": false, "incluir_repartidor_asignado": false,
            "mostrar_rastreo_usuarios": true, "rastreo_tiempo_real": false, "intervalo_actualizacion": 30,
            "notificaciones_emisores": true, "notificaciones_repartidores": true,
            "confirmacion_entrega": true, "foto_entrega_obligatoria": true, "firma_digital": false,
            "geolocalizacion_obligatoria": true, "radio_entrega": 100,
            "calculo_automatico_por_libras": false, "precio_por_libra": 0, "costo_envio": 0,
            "cobrar_fee_remesa": false, "tipo_fee_remesa": "porcentaje", "porcentaje_fee_remesa": 0,
            "fee_fijo_remesa": 0, "mostrar_qr_recibo": true, "activar_qr1_recibo": false,
            "activar_qr2_recibo": false, "url_qr1_recibo": "", "url_qr2_recibo": "",
            "texto_qr1_recibo": "Escanea para descargar", "texto_qr2_recibo": "Escanea para descargar",
            "mostrar_texto_promocional_recibo": true, "texto_promocional_recibo": "",
            "desestimar_cargo_envio_recogida": false, "recoger_en_sucursal_solo_master": false})");
        QCOMPARE(fila, esperados);
        QVERIFY(!c.notificacionesDestinatarios);
        QCOMPARE(ConfiguracionEnvios::columnas().size(), 39);
    }

    // A save writes each setting with its column's type: the interval as a whole number, amounts as numbers.
    void whatASaveWrites() {
        ConfiguracionEnvios c;
        c.intervaloActualizacion = 48;
        c.radioEntrega = 47.5;
        c.precioPorLibra = 7.25;
        c.textoPromocionalRecibo = QStringLiteral("Gracias");
        const QJsonObject fila = c.aFila();
        QVERIFY(fila.value("intervalo_actualizacion").isDouble());
        QCOMPARE(
            QJsonDocument(QJsonObject{{"i", fila.value("intervalo_actualizacion")}}).toJson(QJsonDocument::Compact),
            QByteArray(R"({"i":48})"));
        QCOMPARE(fila.value("radio_entrega").toDouble(), 47.5);
        QCOMPARE(fila.value("precio_por_libra").toDouble(), 7.25);
        QCOMPARE(fila.value("texto_promocional_recibo").toString(), QStringLiteral("Gracias"));
        QVERIFY(!fila.contains("notificaciones_destinatarios"));
        QVERIFY(!fila.contains("actualizacion_windows_version"));
        // What is written reads back the same, strictly.
        QCOMPARE(ConfiguracionEnvios::desdeFilaEstricta(fila), std::optional<ConfiguracionEnvios>(c));
    }

    // The settings page refuses a row whose values have another type than their column's; readers take what
    // they can and the defaults for the rest.
    void strictAndLenientReads_data() {
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<bool>("paginaLee");
        QTest::addColumn<QString>("error");
        QTest::newRow("nulls are defaults")
            << json(R"({"incluir_qr": null, "radio_entrega": null, "tipo_fee_remesa": null})") << true << "";
        QTest::newRow("radius as an integer") << json(R"({"radio_entrega": 150})") << true << "";
        QTest::newRow("text in a boolean column")
            << json(R"({"firma_digital": "true"})") << false << "valor inválido en firma_digital";
        QTest::newRow("fractional interval")
            << json(R"({"intervalo_actualizacion": 47.6})") << false << "valor inválido en intervalo_actualizacion";
        QTest::newRow("number as text") << json(R"({"costo_envio": "2.5"})") << false
                                        << "valor inválido en costo_envio";
        QTest::newRow("number in a text column")
            << json(R"({"url_qr1_recibo": 5})") << false << "valor inválido en url_qr1_recibo";
        QTest::newRow("promotional text takes any value") << json(R"({"texto_promocional_recibo": 42})") << true << "";
    }
    void strictAndLenientReads() {
        QFETCH(QJsonObject, fila);
        QFETCH(bool, paginaLee);
        QFETCH(QString, error);
        QString porque;
        const std::optional<ConfiguracionEnvios> estricta = ConfiguracionEnvios::desdeFilaEstricta(fila, &porque);
        QCOMPARE(estricta.has_value(), paginaLee);
        QCOMPARE(porque, error);
        // A reader never fails: what it cannot read takes the default.
        const ConfiguracionEnvios lectora = ConfiguracionEnvios::desdeFila(fila);
        if (estricta) {
            QCOMPARE(lectora, *estricta);
        } else {
            QVERIFY(!lectora.firmaDigital);
            QCOMPARE(lectora.intervaloActualizacion, 30);
            QCOMPARE(lectora.urlQr1Recibo, fila.contains("url_qr1_recibo") ? QStringLiteral("5") : QString());
            // Amounts kept as numeric text by older rows still read for the printed prices.
            QCOMPARE(lectora.costoEnvio, fila.contains("costo_envio") ? 2.5 : 0.0);
        }
    }

    void pageTrimsThePromotionalText() {
        const auto c = ConfiguracionEnvios::desdeFilaEstricta(json(R"({"texto_promocional_recibo": "  Hola \n"})"));
        QVERIFY(c);
        QCOMPARE(c->textoPromocionalRecibo, QStringLiteral("Hola"));
        QCOMPARE(ConfiguracionEnvios::desdeFilaEstricta(json(R"({"radio_entrega": 150})"))->radioEntrega, 150.0);
    }

    // The label's switches: the code and the recipient's block exclude each other; the block excludes the name
    // alone; the code and the name alone go together. Turning a switch off touches nothing else.
    void labelSwitches_data() {
        QTest::addColumn<QString>("cual");
        QTest::addColumn<bool>("valor");
        QTest::addColumn<QList<bool>>("antes"); // qr, datos, soloNombre
        QTest::addColumn<QList<bool>>("despues");
        QTest::newRow("block on turns code and name off")
            << "datos" << true << QList<bool>{true, false, true} << QList<bool>{false, true, false};
        QTest::newRow("code on turns the block off, keeps the name")
            << "qr" << true << QList<bool>{false, true, false} << QList<bool>{true, false, false};
        QTest::newRow("code on keeps the name alone")
            << "qr" << true << QList<bool>{false, false, true} << QList<bool>{true, false, true};
        QTest::newRow("name on turns the block off")
            << "nombre" << true << QList<bool>{false, true, false} << QList<bool>{false, false, true};
        QTest::newRow("code off touches nothing else")
            << "qr" << false << QList<bool>{true, false, true} << QList<bool>{false, false, true};
        QTest::newRow("block off touches nothing else")
            << "datos" << false << QList<bool>{false, true, false} << QList<bool>{false, false, false};
    }
    void labelSwitches() {
        QFETCH(QString, cual);
        QFETCH(bool, valor);
        QFETCH(QList<bool>, antes);
        QFETCH(QList<bool>, despues);
        ConfiguracionEnvios c;
        c.incluirQr = antes[0];
        c.incluirDatosDestinatario = antes[1];
        c.incluirSoloNombreDestinatario = antes[2];
        if (cual == "qr")
            c.setIncluirQr(valor);
        else if (cual == "datos")
            c.setIncluirDatosDestinatario(valor);
        else
            c.setIncluirSoloNombreDestinatario(valor);
        QCOMPARE((QList<bool>{c.incluirQr, c.incluirDatosDestinatario, c.incluirSoloNombreDestinatario}), despues);
    }

    void aLoadedRowWithCodeAndBlockShowsTheBlockOff() {
        ConfiguracionEnvios c = ConfiguracionEnvios::desdeFila(json(R"({"incluir_qr": true})"));
        QVERIFY(c.incluirQr && c.incluirDatosDestinatario); // the defaults have both
        c.aplicarExclusionAlCargar();
        QVERIFY(c.incluirQr);
        QVERIFY(!c.incluirDatosDestinatario);
    }

    // The order forms, labels, receipts and the courier board read their settings from the record.
    void everyReaderSeesTheRecord() {
        const QJsonObject fila = json(R"({"precio_por_libra": 4.5, "costo_envio": 3, "cobrar_fee_remesa": true,
            "tipo_fee_remesa": "fijo", "fee_fijo_remesa": 2, "incluir_qr": false, "incluir_numero_bultos": true,
            "prioridad_urgentes": false, "ordenar_por_fecha": true, "mostrar_qr_recibo": false,
            "texto_qr1_recibo": null, "texto_promocional_recibo": "Visítanos"})");
        const ConfiguracionPrecios precios = ConfiguracionPrecios::fromJson(fila);
        QCOMPARE(precios.precioPorLibra, 4.5);
        QCOMPARE(precios.tipoFeeRemesa, QStringLiteral("fijo"));
        QCOMPARE(precios, ConfiguracionPrecios::desde(ConfiguracionEnvios::desdeFila(fila)));
        QCOMPARE(precios.costoEnvio, 3.0);
        QCOMPARE(precios.feeFijoRemesa, 2.0);
        const OpcionesEtiqueta etiqueta = OpcionesEtiqueta::desdeConfiguracion(fila);
        QVERIFY(!etiqueta.incluirQR && etiqueta.incluirNumeroBultos && etiqueta.incluirDatosDestinatario);
        const PrioridadTablero prioridad = PrioridadTablero::fromRow(fila);
        QCOMPARE(prioridad, (PrioridadTablero{false, true, true}));
        const ConfiguracionQRRecibo qr = ConfiguracionQRRecibo::desdeConfiguracion(fila);
        QVERIFY(!qr.mostrarQRRecibo);
        QCOMPARE(qr.textoQR1Recibo, QStringLiteral("Escanea para descargar"));
        QCOMPARE(qr.textoPromocional, QStringLiteral("Visítanos"));
        // Each reader's column list names columns of the record only.
        const QStringList todas = ConfiguracionEnvios::columnas();
        for (const QString &lista : {ConfiguracionPrecios::columnas(), OpcionesEtiqueta::columnas(),
                                     PrioridadTablero::columnas(), ConfiguracionQRRecibo::columnas()}) {
            for (const QString &columna : lista.split(QStringLiteral(", ")))
                QVERIFY2(todas.contains(columna), qPrintable(columna));
        }
    }
};

QUENZAR_GUILESS_TEST_MAIN(TestConfiguracionEnvios)
#include "tst_configuracion_envios.moc"
