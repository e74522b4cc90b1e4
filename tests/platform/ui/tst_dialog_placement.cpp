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
struct Pantalla {
    const char *nombre;
    QSize tamano;
};
constexpr Pantalla kPantallas[] = {
    {"grande", {1920, 1080}}, {"portatil", {1366, 768}}, {"telefono", {412, 860}}, {"escritorio", {1280, 800}}};

void usarPantallas() {
    QStringList lista;
    int x = 0;
    for (const Pantalla &p : kPantallas) {
        lista << QStringLiteral("{\"name\": \"%1\", \"x\": %2, \"y\": 0, \"width\": %3, \"height\": %4,"
                                " \"logicalDpi\": 96, \"logicalBaseDpi\": 96}")
                     .arg(QString::fromLatin1(p.nombre))
                     .arg(x)
                     .arg(p.tamano.width())
                     .arg(p.tamano.height());
        x += p.tamano.width();
    }
    const QString file =
        QDir::temp().filePath(QStringLiteral("quenzar-dialog-screens-%1.json").arg(QCoreApplication::applicationPid()));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file));
    out.write((QStringLiteral("{\"screens\": [") + lista.join(QLatin1Char(',')) + QStringLiteral("]}")).toUtf8());
    out.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(file));
}

QScreen *pantalla(const QString &nombre) {
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == nombre)
            return s;
    return nullptr;
}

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
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint, sinMarco);
        window.setScreen(screen);
        window.move(screen->geometry().topLeft());
        window.resize(ventana);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SignaturePadController pad;
        QPointer<QDialog> dialog;
        if (dialogo == QLatin1String("Crear Nueva Empresa")) {
            dialog = new DialogoEmpresa(DialogoEmpresa::Modo::Crear, {}, &window);
        } else if (dialogo.startsWith(QLatin1String("Editar: "))) {
            dialog = new DialogoEmpresa(DialogoEmpresa::Modo::Editar, {{"nombre", dialogo.mid(8)}}, &window);
        } else if (dialogo.contains(QLatin1String("VoIP"))) {
            dialog = new DialogoVoip({{"nombre", QStringLiteral("Mensajería del Sur")}}, &window);
        } else if (dialogo == QLatin1String("Firma del Cliente")) {
            dialog = new FirmaDialogWidget(
                &window, &pad, QStringLiteral("o-1"), true, [](QString) {}, {},
                [] { return std::optional<QString>(); });
        } else {
            // As the order detail builds its confirmations.
            auto *orden = new DialogoOrden(&window, QStringLiteral("payment"), QColor(0xFF, 0x98, 0x00), dialogo);
            orden->addText(QStringLiteral("💰 Antes de continuar, verifica:"));
            orden->addAmountBox(QColor(0xFF, 0x98, 0x00), QStringLiteral("Monto a Cobrar:"),
                                QStringLiteral("$125.50 USD"));
            orden->addNote(QColor(0x4C, 0xAF, 0x50), QStringLiteral("check"),
                           QStringLiteral("¿Cobraste el monto correctamente al cliente?"));
            orden->addButton(QStringLiteral("Cancelar"), 0);
            orden->addButton(QStringLiteral("Sí, Confirmar"), 1, QColor(0x4C, 0xAF, 0x50));
            dialog = orden;
        }
        const auto cerrar = qScopeGuard([&] { delete dialog; });
        Dialogs::open(dialog.data());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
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

    // Every phone dialog lies inside a 360 px phone's window, its buttons too ("Permiso de Ubicación en Segundo
    // Plano" was 385 px wide: past a 375 px window, and "Aceptar" past a 360 px one).
    void cabeEnElTelefono_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QString>("dialogo");
        for (const int ancho : {360, 375}) {
            for (const char *d : {"aviso de ubicación", "permiso de ubicación", "Confirmar Cobro", "Firma del Cliente",
                                  "Cerrar Sesión"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 px").arg(QLatin1String(d)).arg(ancho)))
                    << ancho << QString::fromUtf8(d);
        }
    }

    void cabeEnElTelefono() {
        QFETCH(int, ancho);
        QFETCH(QString, dialogo);
        setAppForm(AppForm::Phone);
        const auto escritorio = qScopeGuard([] { setAppForm(AppForm::Desktop); });
        QScreen *screen = ::pantalla(QStringLiteral("telefono"));
        QVERIFY(screen);
        QWidget window;
        window.setScreen(screen);
        window.move(screen->geometry().topLeft());
        window.resize(ancho, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SignaturePadController pad;
        QPointer<QDialog> dialog;
        if (dialogo == QLatin1String("aviso de ubicación")) {
            dialog = new AvisoUbicacionSegundoPlanoDialog(&window);
        } else if (dialogo == QLatin1String("permiso de ubicación")) {
            // As the board asks for the permission to run in the background.
            auto *m = new MessageDialog(
                &window, QStringLiteral("Permiso de Ubicación en Segundo Plano"),
                QStringLiteral(
                    "Para rastrear tu ubicación mientras manejas (con el teléfono en el bolsillo), necesitas "
                    "cambiar el permiso de ubicación a \"Permitir todo el tiempo\".\n\n¿Quieres ir a "
                    "Configuración ahora para cambiar este permiso?"));
            m->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
            m->addButton(QStringLiteral("Ir a Configuración"), QDialog::Accepted, true);
            dialog = m;
        } else if (dialogo == QLatin1String("Firma del Cliente")) {
            dialog = new FirmaDialogWidget(
                &window, &pad, QStringLiteral("o-1"), true, [](QString) {}, {},
                [] { return std::optional<QString>(); });
        } else if (dialogo == QLatin1String("Cerrar Sesión")) {
            auto *m =
                new MessageDialog(&window, dialogo, QStringLiteral("¿Estás seguro de que quieres cerrar sesión?"));
            m->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
            m->addButton(QStringLiteral("Cerrar Sesión"), QDialog::Accepted, true, true);
            dialog = m;
        } else {
            auto *orden = new DialogoOrden(&window, QStringLiteral("payment"), QColor(0xFF, 0x98, 0x00), dialogo);
            orden->addText(QStringLiteral("💰 Antes de continuar, verifica:"));
            orden->addAmountBox(QColor(0xFF, 0x98, 0x00), QStringLiteral("Monto a Cobrar:"),
                                QStringLiteral("$125.50 USD"));
            orden->addButton(QStringLiteral("Cancelar"), 0);
            orden->addButton(QStringLiteral("Sí, Confirmar"), 1, QColor(0x4C, 0xAF, 0x50));
            dialog = orden;
        }
        const auto cerrar = qScopeGuard([&] { delete dialog; });
        Dialogs::open(dialog.data());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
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
