// The system print dialog as the user meets it: in Spanish throughout, its properties' window too, and titled and
// named as the print asks.
#include "platform/extra_parts.h"
#include "platform/print_service.h"
#include "support/test_app.h"
#include "support/toolkit_texts.h"

#include <QApplication>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabBar>

#include <optional>

namespace {

QCoro::Task<void> imprimir(QWidget *parent, QString nombre, QString titulo, std::optional<PrintOutcome> *out) {
    PrintRequest request(nombre, titulo);
    request.pageSizePt = QSizeF(595, 842);
    *out = co_await printService().printPdf(parent, request);
}

QPrintDialog *dialogoDeImpresion() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QPrintDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class TestPrintDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        ToolkitTexts::listen();
        QVERIFY(extraParts());
    }

    // What the dialog, and the window its "Propiedades" opens, show: no text of Qt's left in English; the
    // properties' three tabs are the page, the job's options and the advanced ones.
    void everythingItShowsIsSpanish() {
        QWidget pagina;
        pagina.resize(800, 600);
        pagina.show();
        std::optional<PrintOutcome> resultado;
        imprimir(&pagina, QStringLiteral("Document"), QStringLiteral("Imprimir Recibo"), &resultado);
        QPrintDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = dialogoDeImpresion()));
        QVERIFY(QTest::qWaitForWindowExposed(dialogo, kEsperaLarga));
        const QString carpeta = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
        if (!carpeta.isEmpty() && QDir().mkpath(carpeta))
            dialogo->grab().save(QDir(carpeta).filePath(QStringLiteral("impresion.png")));
        QStringList ingles = ToolkitTexts::english(dialogo);
        QStringList pestanas;
        QVERIFY(ToolkitTexts::withPrintProperties(dialogo, [&](QDialog *propiedades) {
            ingles << ToolkitTexts::english(propiedades);
            for (QTabBar *t : propiedades->findChildren<QTabBar *>())
                for (int i = 0; i < t->count(); ++i)
                    pestanas << t->tabText(i);
            if (!carpeta.isEmpty() && QDir().mkpath(carpeta))
                propiedades->grab().save(QDir(carpeta).filePath(QStringLiteral("propiedades_impresion.png")));
        }));
        dialogo->reject();
        QTRY_VERIFY(resultado.has_value());
        QCOMPARE(*resultado, PrintOutcome::Cancelled);
        QVERIFY2(ingles.isEmpty(), qPrintable(ingles.join(QLatin1Char('\n'))));
        QCOMPARE(pestanas, (QStringList{QStringLiteral("Página"), QStringLiteral("Opciones de trabajo"),
                                        QStringLiteral("Avanzado")}));
    }

    // The name a print is given reaches the print system as the document's (the queue's job and, printed to a
    // file, the suggested file name); the dialog has the Spanish title the print gives, never the job's name.
    void itGoesByTheNameItIsGiven_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("a receipt") << "Document"
                                   << "Imprimir Recibo";
        QTest::newRow("the self-service QR sheet") << "QR de Autoservicio"
                                                   << "Imprimir QR de Autoservicio";
    }
    void itGoesByTheNameItIsGiven() {
        QFETCH(QString, nombre);
        QFETCH(QString, titulo);
        QWidget pagina;
        pagina.show();
        std::optional<PrintOutcome> resultado;
        imprimir(&pagina, nombre, titulo, &resultado);
        QPrintDialog *dialogo = nullptr;
        QTRY_VERIFY((dialogo = dialogoDeImpresion()));
        QCOMPARE(dialogo->printer()->docName(), nombre);
        QCOMPARE(dialogo->windowTitle(), titulo);
        dialogo->reject();
        QTRY_VERIFY(resultado.has_value());
    }
};

QUENZAR_TEST_MAIN(TestPrintDialog)
#include "tst_print_dialog.moc"
