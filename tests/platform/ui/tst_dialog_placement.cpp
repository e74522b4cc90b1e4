// A dialog whose content arrives after it opened (the label and receipt dialogs, a logo's welcome) grows about
// its centre: it stays inside its window where it fits there, else inside its screen, and is never larger than
// the screen. Qt centres a small dialog over its window when it opens; grown from that place without moving, the
// label dialog put its buttons below a 1280 × 800 window (and below a laptop's screen). A dialog that nearly fills
// its window opens centred over it like a small one: Qt's centring of one taller than the window put it against
// the top, and one resized while it shows (laid out for a phone's width) was left against the left edge.
#include "platform/app_form.h"
#include "platform/signature_pad.h"
#include "platform/ui/dialogs.h"
#include "screens/repartidor/aviso_ubicacion_segundo_plano_screen.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "support/test_app.h"
#include "support/virtual_screens.h"
#include "widgets/plataforma/dialogos_consola.h"
#include "widgets/plataforma/dialogos_empresa.h"
#include "widgets/repartidor/dialogo_orden.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

namespace {

// Screens larger and smaller than the windows on them.
void usarPantallas() {
    VirtualScreens::use({{QStringLiteral("grande"), {1920, 1080}},
                         {QStringLiteral("portatil"), {1366, 768}},
                         {QStringLiteral("telefono"), {412, 860}},
                         {QStringLiteral("escritorio"), {1280, 800}}});
}

QScreen *pantalla(const QString &nombre) {
    return VirtualScreens::named(nombre);
}

// One of the program's dialogs, built as its page builds it, over `window`.
QDialog *dialogoDelPrograma(const QString &dialogo, QWidget *window, SignaturePadController *pad) {
    if (dialogo == QLatin1String("Crear Nueva Empresa"))
        return new DialogoEmpresa(DialogoEmpresa::Modo::Crear, {}, window);
    if (dialogo.startsWith(QLatin1String("Editar: ")))
        return new DialogoEmpresa(DialogoEmpresa::Modo::Editar, {{"nombre", dialogo.mid(8)}}, window);
    if (dialogo.contains(QLatin1String("VoIP")))
        return new DialogoVoip({{"nombre", QStringLiteral("Mensajería del Sur")}}, window);
    if (dialogo == QLatin1String("Firma del Cliente"))
        return new FirmaDialogWidget(
            window, pad, QStringLiteral("o-1"), true, [](QString) {}, {}, [] { return std::optional<QString>(); });
    if (dialogo == QStringLiteral("aviso de ubicación"))
        return new AvisoUbicacionSegundoPlanoDialog(window);
    if (dialogo == QStringLiteral("permiso de ubicación")) {
        // As the board asks for the permission to run in the background.
        auto *m = new MessageDialog(
            window, QStringLiteral("Permiso de Ubicación en Segundo Plano"),
            QStringLiteral("Para rastrear tu ubicación mientras manejas (con el teléfono en el bolsillo), necesitas "
                           "cambiar el permiso de ubicación a \"Permitir todo el tiempo\".\n\n¿Quieres ir a "
                           "Configuración ahora para cambiar este permiso?"));
        m->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
        m->addButton(QStringLiteral("Ir a Configuración"), QDialog::Accepted, true);
        return m;
    }
    if (dialogo == QStringLiteral("Cerrar Sesión")) {
        auto *m = new MessageDialog(window, dialogo, QStringLiteral("¿Estás seguro de que quieres cerrar sesión?"));
        m->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
        m->addButton(QStringLiteral("Cerrar Sesión"), QDialog::Accepted, true, true);
        return m;
    }
    // As the order detail builds its confirmations ("Confirmar Cobro", "Confirmar Entrega de Remesa").
    auto *orden = new DialogoOrden(window, QStringLiteral("payment"), QColor(0xFF, 0x98, 0x00), dialogo);
    orden->addText(QStringLiteral("💰 Antes de continuar, verifica:"));
    orden->addAmountBox(QColor(0xFF, 0x98, 0x00), QStringLiteral("Monto a Cobrar:"), QStringLiteral("$125.50 USD"));
    orden->addNote(QColor(0x4C, 0xAF, 0x50), QStringLiteral("check"),
                   QStringLiteral("¿Cobraste el monto correctamente al cliente?"));
    orden->addButton(QStringLiteral("Cancelar"), 0);
    orden->addButton(QStringLiteral("Sí, Confirmar"), 1, QColor(0x4C, 0xAF, 0x50));
    return orden;
}

// A window of a size on a screen, with one of the program's dialogs opened over it by the kit.
struct VentanaConDialogo {
    QWidget window;
    SignaturePadController pad;
    QPointer<QDialog> dialog;

    ~VentanaConDialogo() { delete dialog; }
    bool abrir(QScreen *screen, QSize tamano, const QString &nombre, bool sinMarco = false) {
        window.setWindowFlag(Qt::FramelessWindowHint, sinMarco);
        window.setScreen(screen);
        window.move(screen->geometry().topLeft());
        window.resize(tamano);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        dialog = dialogoDelPrograma(nombre, &window, &pad);
        Dialogs::open(dialog.data());
        return QTest::qWaitForWindowExposed(dialog);
    }
};

QString rect(const QRect &r) {
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestDialogPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void creceSinSalirDeSuVentanaNiDeLaPantalla_data() {
        QTest::addColumn<QString>("pantalla");
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<QSize>("final");
        QTest::addColumn<bool>("conElKit"); // opened by Dialogs::open, or shown by hand
        QTest::newRow("label dialog, 1280×800 window on a larger screen")
            << "grande" << QSize(1280, 800) << QSize(480, 720) << true;
        QTest::newRow("shown outside the kit") << "grande" << QSize(1280, 800) << QSize(480, 720) << false;
        QTest::newRow("taller than its window, 1024×700 on a laptop")
            << "portatil" << QSize(1024, 700) << QSize(480, 720) << true;
        QTest::newRow("taller than the screen") << "portatil" << QSize(1024, 700) << QSize(480, 1200) << true;
        QTest::newRow("phone, 360×640 window") << "telefono" << QSize(360, 640) << QSize(340, 560) << true;
    }

    void creceSinSalirDeSuVentanaNiDeLaPantalla() {
        QFETCH(QString, pantalla);
        QFETCH(QSize, ventana);
        QFETCH(QSize, final);
        QFETCH(bool, conElKit);
        QScreen *screen = ::pantalla(pantalla);
        QVERIFY(screen);
        QWidget window;
        window.setScreen(screen);
        window.move(screen->geometry().topLeft());
        window.resize(ventana);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<QDialog> dialog = new QDialog(&window);
        dialog->resize(300, 100); // "loading"
        const auto cerrar = qScopeGuard([&] { delete dialog; });
        if (conElKit) {
            Dialogs::open(dialog.data());
        } else {
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->resize(final); // its content is in
        const QRect disponible = screen->availableGeometry();
        const QRect suVentana = window.frameGeometry();
        const bool cabe = final.width() <= ventana.width() && final.height() <= ventana.height();
        const auto donde = [&] {
            return rect(dialog->frameGeometry()) + QStringLiteral(" over the window ") + rect(suVentana) +
                   QStringLiteral(" on the screen ") + rect(disponible);
        };
        QTRY_VERIFY2(disponible.contains(dialog->frameGeometry()), qPrintable(donde()));
        QVERIFY2(dialog->height() <= disponible.height(), qPrintable(donde()));
        if (cabe) {
            QVERIFY2(suVentana.contains(dialog->frameGeometry()), qPrintable(donde()));
            // Centred over it, as it opened.
            const QPoint desvio = dialog->frameGeometry().center() - suVentana.center();
            QVERIFY2(desvio.manhattanLength() <= 2, qPrintable(donde()));
        }
    }

    // The program's dialogs that nearly fill their window, each opened as its page opens it.
    void abreCentradoSobreSuVentana_data() {
        QTest::addColumn<QString>("pantalla");
        QTest::addColumn<QSize>("ventana");
        QTest::addColumn<QString>("dialogo");
        QTest::addColumn<bool>("sinMarco"); // a window system that draws no frame (Qt then guesses a 40 px one)
        for (const bool sinMarco : {false, true}) {
            const QString marco = sinMarco ? QStringLiteral(", no frame") : QString();
            for (const char *d : {"Crear Nueva Empresa", "Editar: Mensajería del Sur", "Editar Configuración VoIP"}) {
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, 1280×800 on a larger screen%2").arg(QString::fromUtf8(d), marco)))
                    << "grande" << QSize(1280, 800) << QString::fromUtf8(d) << sinMarco;
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, 1280×800 filling its screen%2").arg(QString::fromUtf8(d), marco)))
                    << "escritorio" << QSize(1280, 800) << QString::fromUtf8(d) << sinMarco;
                QTest::newRow(qPrintable(QStringLiteral("%1, 1024×700 on a laptop%2").arg(QString::fromUtf8(d), marco)))
                    << "portatil" << QSize(1024, 700) << QString::fromUtf8(d) << sinMarco;
            }
            for (const char *d : {"Confirmar Cobro", "Confirmar Entrega de Remesa", "Firma del Cliente"}) {
                for (const int ancho : {360, 412})
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1, phone %2 px%3").arg(QString::fromUtf8(d)).arg(ancho).arg(marco)))
                        << "telefono" << QSize(ancho, 640) << QString::fromUtf8(d) << sinMarco;
            }
        }
    }

    void abreCentradoSobreSuVentana() {
        QFETCH(QString, pantalla);
        QFETCH(QSize, ventana);
        QFETCH(QString, dialogo);
        QFETCH(bool, sinMarco);
        QScreen *screen = ::pantalla(pantalla);
        QVERIFY(screen);
        VentanaConDialogo abierto;
        QVERIFY(abierto.abrir(screen, ventana, dialogo, sinMarco));
        QWidget &window = abierto.window;
        QPointer<QDialog> &dialog = abierto.dialog;
        const QRect suVentana = window.frameGeometry();
        const auto donde = [&] {
            return dialogo + QStringLiteral(": ") + rect(dialog->frameGeometry()) + QStringLiteral(" over ") +
                   rect(suVentana);
        };
        // It nearly fills its window.
        QVERIFY2(dialog->frameGeometry().width() > suVentana.width() * 3 / 10 &&
                     (dialog->frameGeometry().width() > suVentana.width() - 80 ||
                      dialog->frameGeometry().height() > suVentana.height() / 2),
                 qPrintable(donde()));
        QTRY_VERIFY2(suVentana.contains(dialog->frameGeometry()), qPrintable(donde()));
        const QPoint desvio = dialog->frameGeometry().center() - suVentana.center();
        QTRY_VERIFY2(std::abs(desvio.x()) <= 2 && std::abs(desvio.y()) <= 2, qPrintable(donde()));
    }

    // Every phone dialog lies inside a 360 px phone's window, its buttons too, also when the window becomes
    // narrower while it is open ("Permiso de Ubicación en Segundo Plano", opened at 412 px, stayed 385 px wide:
    // past a 375 px window, and "Aceptar" past a 360 px one).
    void cabeEnElTelefono_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QString>("dialogo");
        QTest::addColumn<bool>("estrechada"); // opened at 412 px, the window then made `ancho` wide
        for (const bool estrechada : {false, true}) {
            for (const int ancho : {360, 375}) {
                for (const char *d : {"aviso de ubicación", "permiso de ubicación", "Confirmar Cobro",
                                      "Firma del Cliente", "Cerrar Sesión"})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2 px%3")
                                                 .arg(QString::fromUtf8(d))
                                                 .arg(ancho)
                                                 .arg(estrechada ? QStringLiteral(", made narrower") : QString())))
                        << ancho << QString::fromUtf8(d) << estrechada;
            }
        }
    }

    void cabeEnElTelefono() {
        QFETCH(int, ancho);
        QFETCH(QString, dialogo);
        QFETCH(bool, estrechada);
        setAppForm(AppForm::Phone);
        const auto escritorio = qScopeGuard([] { setAppForm(AppForm::Desktop); });
        QScreen *screen = ::pantalla(QStringLiteral("telefono"));
        QVERIFY(screen);
        VentanaConDialogo abierto;
        QVERIFY(abierto.abrir(screen, QSize(estrechada ? 412 : ancho, 640), dialogo));
        QWidget &window = abierto.window;
        QPointer<QDialog> &dialog = abierto.dialog;
        if (estrechada) {
            QTRY_VERIFY(window.frameGeometry().contains(dialog->frameGeometry()));
            window.resize(ancho, 640);
            QTRY_COMPARE(window.width(), ancho);
        }
        const QRect suVentana = window.frameGeometry();
        const auto fuera = [&] {
            QStringList out;
            if (!suVentana.contains(dialog->frameGeometry()))
                out << QStringLiteral("the dialog at %1 over %2").arg(rect(dialog->frameGeometry()), rect(suVentana));
            for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
                const QRect donde(b->mapToGlobal(QPoint(0, 0)), b->size());
                if (b->isVisible() && !suVentana.contains(donde))
                    out << QStringLiteral("\"%1\" at %2").arg(b->text(), rect(donde));
            }
            return out;
        };
        QTRY_VERIFY2(fuera().isEmpty(), qPrintable(fuera().join(QStringLiteral("; "))));
    }
};

int main(int argc, char **argv) {
    usarPantallas();
    QApplication app(argc, argv);
    prepareTestApplication();
    TestDialogPlacement test;
    return testApplicationResult(QTest::qExec(&test, argc, argv));
}

#include "tst_dialog_placement.moc"
