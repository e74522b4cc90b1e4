// A dialog whose content arrives after it opened (the label and receipt dialogs, a logo's welcome) grows about
// its centre: it stays inside its window where it fits there, else inside its screen, and is never larger than
// the screen. Qt centres a small dialog over its window when it opens; grown from that place without moving, the
// label dialog put its buttons below a 1280 × 800 window (and below a laptop's screen).
#include "platform/ui/dialogs.h"
#include "support/test_app.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>

namespace {

// Screens larger and smaller than the windows on them.
struct Pantalla {
    const char *nombre;
    QSize tamano;
};
constexpr Pantalla kPantallas[] = {{"grande", {1920, 1080}}, {"portatil", {1366, 768}}, {"telefono", {412, 860}}};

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
};

int main(int argc, char **argv) {
    usarPantallas();
    QApplication app(argc, argv);
    prepareTestApplication();
    TestDialogPlacement test;
    return testApplicationResult(QTest::qExec(&test, argc, argv));
}

#include "tst_dialog_placement.moc"
