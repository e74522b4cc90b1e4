// quenzar-test: backend
// quenzar-test: timeout 300
#include "models/usuario.h"
#include "platform/ui/document_view.h"
#include "screens/ordenes/ver_orden_screen.h"
#include "screens/pagos/historial_transacciones_remesas_screen.h"
#include "support/app_harness.h"
#include "support/pdf_tools.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/ordenes/etiqueta_paquete.h"
#include "widgets/ordenes/recibo_documento.h"
#include "widgets/ordenes/recibo_print_modal.h"

#include <QJsonDocument>
#include <QSignalSpy>

// One order's weights in every place that prints them. A weight beside its charge is printed as Peso keeps it and
// charged as printed: 12.05 lb prints "12.05" (the thousandths' leading zero kept, not "12.5"), 1.05 lb "1.05",
// and an extra item of 2.0004 lb at $100 a pound prints "2" and is charged $200.00, the printed weight times the
// price, in its line and in the totals (not $200.04).
namespace {

enum class Lugar { ReciboVistaPrevia, ReciboPagina, Etiqueta, VistaOrden, Reporte, ReporteTotales };

const char *kItems = "[{\"nombre\":\"Radio\",\"tipo\":\"LB\",\"precio_por_libra\":100,\"peso\":2.0004,"
                     "\"precio_fijo\":0},"
                     "{\"nombre\":\"Zapatos\",\"tipo\":\"LB\",\"precio_por_libra\":10,\"peso\":1.05,"
                     "\"precio_fijo\":0}]";

} // namespace

Q_DECLARE_METATYPE(Lugar)

class TestPesoEnDocumentos : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    TestBackend::Company company;
    TestBackend::User admin;
    QString ordenId;

    // The order as the orders table hands it to its dialogs and pages: its stored row.
    Orden orden() const {
        const auto filas = backend.query(
            QStringLiteral("select row_to_json(o)::text as j from ordenes o where id = ?::uuid"), {ordenId});
        if (filas.isEmpty())
            return {};
        return Orden::fromJson(QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object());
    }

    ReciboPrintModal *abrirRecibo(QWidget *host) const {
        auto *modal = new ReciboPrintModal(orden(), host);
        modal->show();
        ESPERAR_O_FALLAR([modal] { return !modal->cargando() && modal->preciosCargados(); }, kEsperaLarga);
        return modal;
    }

    // What a reader of `lugar` sees of the order, as one text.
    QString leer(Lugar lugar) const {
        switch (lugar) {
        case Lugar::ReciboVistaPrevia: {
            QWidget host;
            host.resize(900, 800);
            host.show();
            ReciboPrintModal *modal = abrirRecibo(&host);
            if (!waitForLayout())
                return QStringLiteral("<la vista previa no se asentó>");
            Pictures::keep(modal->vistaPrevia(), QStringLiteral("peso-recibo-vista-previa"));
            return modal->vistaPrevia()->texts().join(u'\n');
        }
        case Lugar::ReciboPagina: {
            QWidget host;
            ReciboPrintModal *modal = abrirRecibo(&host);
            // What "Imprimir Recibo" draws: the page of the dialog's content.
            const QByteArray pdf = ReciboDocumento::pdf(modal->contenido());
            Pictures::keep(PdfTools::render(pdf, 100), QStringLiteral("peso-recibo-pagina"));
            return PdfTools::text(pdf).simplified();
        }
        case Lugar::Etiqueta:
            return PdfTools::text(EtiquetaPaquete::pdfDeOrden(orden())).simplified();
        case Lugar::VistaOrden: {
            AppHarness app;
            app.window()->resize(1000, 900);
            app.start(new QWidget);
            auto *page = new VerOrdenScreen(orden());
            app.navigator()->push(page, Transition::None);
            if (!QTest::qWaitFor([page] { return !page->cargando(); }, kEsperaLarga))
                return QStringLiteral("<la vista de la orden no cargó>");
            return Ui::visibleTexts(page).join(u'\n');
        }
        case Lugar::Reporte:
        case Lugar::ReporteTotales: {
            AppHarness app;
            app.window()->resize(1366, 900);
            auto *page = new HistorialTransaccionesRemesasScreen;
            QSignalSpy precios(page, &HistorialTransaccionesRemesasScreen::preciosCargados);
            app.start(page);
            app.window()->show();
            if (!QTest::qWaitFor([page] { return page->cargado(); }, kEsperaLarga) ||
                !(precios.size() > 0 || precios.wait(kEsperaLarga)))
                return QStringLiteral("<el reporte no cargó>");
            // The order's own card, or the totals card that closes the list.
            QStringList tarjetas;
            ModeloTarjetas *modelo = page->modeloTransacciones();
            for (int i = 0; i < modelo->rowCount(); ++i) {
                const QString tarjeta = modelo->index(i).data().toString();
                if (tarjeta.startsWith(QStringLiteral("Orden #")) == (lugar == Lugar::Reporte))
                    tarjetas << tarjeta;
            }
            return tarjetas.join(u'\n');
        }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        QVERIFY(PdfTools::missingTools().isEmpty());
        company = backend.createCompany({.settingsColumns = {{"precio_por_libra", 2}, {"costo_envio", 0}}});
        admin = backend.createUser(company, Rol::Administrador);
        // No stored price: the receipt's and the report's totals are the charges themselves.
        const auto filas = backend.query(
            QStringLiteral("insert into ordenes (tenant_id, emisor_nombre, destinatario_nombre, direccion_destino, "
                           "fecha_creacion, moneda, peso, items_adicionales) values (?::uuid, 'Rosa Díaz', "
                           "'Pedro Pérez', 'Calle 23 #456', localtimestamp, 'USD', 12.05, ?::jsonb) "
                           "returning id::text"),
            {company.id, QString::fromLatin1(kItems)});
        QCOMPARE(filas.size(), 1);
        ordenId = filas.first().value("id").toString();
    }

    void init() {
        prepararEscritorio();
        QVERIFY(signInClient(admin.email, admin.password));
    }

    void weightsAsCharged_data() {
        QTest::addColumn<Lugar>("lugar");
        QTest::addColumn<QStringList>("muestra");
        QTest::addColumn<QStringList>("noMuestra");
        // Misprints and charges of the raw weight, wherever they could stand.
        const QStringList malos{"12.5 LB", "12.5 lb",     "1.5 LB",      "2.0004",
                                "2.0 LB",  "$200.04 USD", "$234.64 USD", "$25.00 USD"};
        QTest::newRow("receipt preview") << Lugar::ReciboVistaPrevia << QStringList{"12.05 LB a $2.00 USD",
                                                                                    "$24.10 USD",
                                                                                    "Radio (2 LB a $100.00 USD)",
                                                                                    "$200.00 USD",
                                                                                    "Zapatos (1.05 LB a $10.00 USD)",
                                                                                    "$10.50 USD",
                                                                                    "$234.60 USD"}
                                         << malos;
        QTest::newRow("receipt page") << Lugar::ReciboPagina
                                      << QStringList{"12.05 LB a $2.00 USD $24.10 USD",
                                                     "Radio (2 LB a $100.00 USD) $200.00 USD",
                                                     "Zapatos (1.05 LB a $10.00 USD) $10.50 USD",
                                                     "PRECIO TOTAL: $234.60 USD"}
                                      << malos;
        // The label prints no weight at all.
        QTest::newRow("package label") << Lugar::Etiqueta << QStringList{"PARA:"}
                                       << (malos + QStringList{"12.05", "1.05", "LB"});
        QTest::newRow("order view") << Lugar::VistaOrden
                                    << QStringList{"2 LB a $100.00 USD", "$200.00 USD", "1.05 LB a $10.00 USD",
                                                   "$10.50 USD"}
                                    << malos;
        // The report's card: the order's weight, and weight and items charged, which make its total.
        QTest::newRow("transactions report")
            << Lugar::Reporte << QStringList{"Total: $234.60 USD", "Libras: 12.05 lb", "Libras/Items: $234.60 USD"}
            << malos;
        // The totals card adds the orders' own weights, to the hundredth.
        QTest::newRow("transactions report totals")
            << Lugar::ReporteTotales << QStringList{"Total Libras: 12.05 lb", "Precio Total: $234.60 USD"} << malos;
    }

    void weightsAsCharged() {
        QFETCH(Lugar, lugar);
        QFETCH(QStringList, muestra);
        QFETCH(QStringList, noMuestra);
        const QString texto = leer(lugar);
        for (const QString &t : muestra)
            QVERIFY2(texto.contains(t), qPrintable(t + QStringLiteral("\n--- not in ---\n") + texto));
        for (const QString &t : noMuestra)
            QVERIFY2(!texto.contains(t), qPrintable(t + QStringLiteral("\n--- in ---\n") + texto));
    }
};

QUENZAR_TEST_MAIN(TestPesoEnDocumentos)
#include "tst_peso_en_documentos.moc"
