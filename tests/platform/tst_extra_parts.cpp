#include "platform/code_scanner.h"
#include "platform/credential_store.h"
#include "platform/extra_parts.h"
#include "platform/position_provider.h"
#include "platform/print_service.h"
#include "platform/qr_code.h"
#include "support/mapped_libraries.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <optional>

namespace {

QCoro::Task<void> imprimir(QWidget *parent, std::optional<PrintOutcome> *out, QByteArray pdf = {}) {
    PrintRequest request(QStringLiteral("Recibo"), QStringLiteral("Imprimir Recibo"));
    request.pageSizePt = QSizeF(226, 400);
    request.pdf = pdf;
    *out = co_await extraParts()->printService()->printPdf(parent, request);
}

// The system print dialog while it is shown.
QDialog *dialogoDeImpresion() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QPrintDialog") && w->isVisible())
            return qobject_cast<QDialog *>(w);
    return nullptr;
}

// Shows `page` and the print dialog the service opens over it (nullptr when none shows).
QDialog *abrirImpresion(QWidget *page, std::optional<PrintOutcome> *out, QByteArray pdf = {}) {
    page->show();
    imprimir(page, out, pdf);
    QDialog *dialogo = nullptr;
    const bool abierto = QTest::qWaitFor([&] { return (dialogo = dialogoDeImpresion()) != nullptr; }, kEsperaLarga);
    return abierto ? dialogo : nullptr;
}

} // namespace

// Printing, positions and codes come from a module of their own, loaded on first use.
class TestExtraParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first. The libraries they need held up the program's first page: nothing before their first use
    // loads them, and the first use of any one part brings them all.
    void librariesLoadOnlyWithTheirFirstUse() {
#ifdef QUENZAR_EXTRAS_BUILT_IN
        QSKIP("the static library holds these parts itself");
#endif
        const QByteArrayList libraries{"libQt6PrintSupport", "libQt6Positioning", "libqt6keychain", "libZXing",
                                       "libqrencode"};
        if (!libraryMapped("libQt6Core"))
            QSKIP("no /proc/self/maps here");
        for (const QByteArray &library : libraries)
            QVERIFY2(!*libraryMapped(library), qPrintable(library + " was loaded before any of its parts was used"));
        QVERIFY(QrCode::encode(QStringLiteral("x")));
        for (const QByteArray &library : libraries)
            QVERIFY2(*libraryMapped(library), library.constData());
        QCOMPARE(extraParts(), extraParts());
    }

    // Each part works through the module: a QR code drawn reads back, and the module gives the real print service,
    // position provider and credential store (not the stand-ins of a module that failed to load).
    void partsWorkThroughTheModule() {
        const QString text = QStringLiteral("orden ñ-42");
        const std::optional<QrCode> code = QrCode::encode(text, QrCode::Ecc::H);
        QVERIFY(code);
        QCOMPARE(CodeScanner::decode(code->toImage(240, Qt::black, Qt::white, 4)), QStringList{text});
        QVERIFY(!QrCode::encode(QString(8000, QLatin1Char('x'))));
        QVERIFY(extraParts());
        QVERIFY(extraParts()->printService());
        QVERIFY(extraParts()->positionProvider());
        QVERIFY(extraParts()->credentialStore());
    }

    // The system print dialog speaks the program's language (Qt's own catalogue, loaded at start-up), and its
    // "Cancelar" prints nothing.
    void thePrintDialogSpeaksSpanish() {
        QWidget page;
        page.resize(800, 600);
        std::optional<PrintOutcome> outcome;
        QDialog *dialogo = abrirImpresion(&page, &outcome);
        QVERIFY(dialogo);
        QStringList textos;
        for (QAbstractButton *b : dialogo->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(dialogo) && !b->text().isEmpty())
                textos << b->text().remove(QLatin1Char('&'));
        QVERIFY2(textos.contains(QStringLiteral("Imprimir")), qPrintable(textos.join(QStringLiteral(", "))));
        QVERIFY2(!textos.contains(QStringLiteral("Print")) && !textos.contains(QStringLiteral("Cancel")),
                 qPrintable(textos.join(QStringLiteral(", "))));
        for (QAbstractButton *b : dialogo->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(dialogo) && b->text().remove(QLatin1Char('&')) == QLatin1String("Cancelar")) {
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome, PrintOutcome::Cancelled);
    }

    // Its options too: Qt's catalogue lacks a few of them, which the program supplies.
    void thePrintOptionsSpeakSpanish() {
        QWidget page;
        std::optional<PrintOutcome> outcome;
        QDialog *dialogo = abrirImpresion(&page, &outcome);
        QVERIFY(dialogo);
        QStringList textos;
        for (QWidget *w : dialogo->findChildren<QWidget *>()) {
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                textos << b->text().remove(QLatin1Char('&'));
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                textos << g->title();
            if (!w->toolTip().isEmpty())
                textos << w->toolTip();
        }
        dialogo->reject();
        QTRY_VERIFY(outcome.has_value());
        const QString todos = textos.join(QStringLiteral(" | "));
        for (const char *ingles :
             {"Pages", "Double Sided Printing", "Off", "Long side binding", "Short side binding", "Specify pages"})
            QVERIFY2(!std::any_of(textos.cbegin(), textos.cend(),
                                  [&](const QString &t) { return t.startsWith(QLatin1String(ingles)); }),
                     qPrintable(QStringLiteral("«%1» in: %2").arg(QLatin1String(ingles), todos)));
        QVERIFY2(textos.contains(QStringLiteral("Páginas")), qPrintable(todos));
        QVERIFY2(textos.contains(QStringLiteral("Impresión a doble cara")), qPrintable(todos));
    }

    // Qt's own dialog keeps Qt's keys: Return and the keypad's Enter print (here, into the PDF file typed in).
    void thePrintDialogPrintsOnReturn_data() {
        QTest::addColumn<int>("tecla");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void thePrintDialogPrintsOnReturn() {
        QFETCH(int, tecla);
        QTemporaryDir carpeta;
        QWidget page;
        std::optional<PrintOutcome> outcome;
        const QByteArray pdf("%PDF-1.4 un recibo");
        QDialog *dialogo = abrirImpresion(&page, &outcome, pdf);
        QVERIFY(dialogo);
        dialogo->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == dialogo);
        // No printer here: it offers a PDF file, whose name the user types.
        auto *archivo = dialogo->findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(archivo && archivo->isVisible());
        const QString destino = carpeta.filePath(QStringLiteral("recibo.pdf"));
        archivo->setFocus();
        archivo->selectAll();
        QTest::keyClicks(archivo, destino);
        QTest::keyClick(archivo, Qt::Key(tecla), tecla == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome, PrintOutcome::Accepted);
        QFile escrito(destino);
        QVERIFY(escrito.open(QIODevice::ReadOnly));
        QCOMPARE(escrito.readAll(), pdf);
    }
};

QUENZAR_TEST_MAIN(TestExtraParts)
#include "tst_extra_parts.moc"
