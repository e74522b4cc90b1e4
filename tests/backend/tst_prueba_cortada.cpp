// quenzar-test: timeout 300
// quenzar-test: cost 150
// A test ended from outside leaves nothing running and keeps no CTest waiting: its private backend (PostgreSQL and
// the gateway, daemons of their own) and its extra gateways end with it, however it ends — CTest's time limit, the
// test's own watchdog, a SIGKILL — and nothing it started holds CTest's pipes, which CTest reads to their end before
// it reports the test (held, it waited out the test's whole limit and called a test that had ended a time-out). A
// private cluster of a stopped test once served on for an hour and a half. Each road runs this program again as a
// test of a CTest run of its own, which starts a private backend and an extra gateway and then hangs; everything it
// started carries its own temporary folder in its environment, which is how what is left of it is found.
#include "private_backend.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTime>

#include <csignal>

namespace {

// The test that is ended from outside: a private backend, an extra gateway over it, what it started said in
// `informe` as it goes, then a hang.
int correrVictima(int argc, char **argv, const QString &informe) {
    QCoreApplication app(argc, argv);
    reportCrashes();
    QFile salida(informe);
    if (!salida.open(QIODevice::WriteOnly | QIODevice::Append))
        return 2;
    const auto decir = [&](const QString &linea) {
        salida.write(linea.toUtf8() + '\n');
        salida.flush();
    };
    decir(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()));
    PrivateBackend backend;
    if (!backend.ok()) {
        decir(QStringLiteral("fallo ") + backend.problema().simplified());
        return 1;
    }
    QFile cluster(QFileInfo(backend.envFile()).dir().filePath(QStringLiteral("cluster")));
    if (cluster.open(QIODevice::ReadOnly))
        decir(QStringLiteral("cluster ") + QString::fromUtf8(cluster.readAll().trimmed()));
    ExtraGateway extra(backend);
    if (extra.url().isEmpty()) {
        decir(QStringLiteral("fallo ") + extra.failure().simplified());
        return 1;
    }
    decir(QStringLiteral("extra %1").arg(extra.pid()));
    decir(QStringLiteral("listo"));
    QEventLoop().exec();
    return 0;
}

// What a victim said, by the first word of each line.
QHash<QString, QString> leerInforme(const QString &ruta) {
    QHash<QString, QString> dicho;
    QFile f(ruta);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &linea : f.readAll().split('\n')) {
            const QString texto = QString::fromUtf8(linea);
            const qsizetype espacio = texto.indexOf(QLatin1Char(' '));
            if (!texto.isEmpty())
                dicho.insert(texto.left(espacio), espacio < 0 ? QString() : texto.mid(espacio + 1));
        }
    }
    return dicho;
}

// The live processes (a zombie is not one) whose environment holds `variable`, with their command lines.
QStringList procesosCon(const QByteArray &variable) {
    QStringList vivos;
    const QStringList entradas = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : entradas) {
        bool numero = false;
        pid.toLongLong(&numero);
        if (!numero || pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        QFile entorno(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!entorno.open(QIODevice::ReadOnly) || !entorno.readAll().split('\0').contains(variable))
            continue;
        QFile estado(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!estado.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = estado.readAll();
        const QByteArray letra = stat.mid(stat.lastIndexOf(')') + 2, 1);
        if (letra == "Z" || letra == "X")
            continue;
        QFile orden(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QByteArray linea = orden.open(QIODevice::ReadOnly) ? orden.readAll().replace('\0', ' ') : QByteArray();
        vivos << pid + QStringLiteral(" ") + QString::fromUtf8(linea.trimmed());
    }
    return vivos;
}

QString comillas(const QString &texto) {
    QString t = texto;
    return QLatin1Char('"') +
           t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\"")) + QLatin1Char('"');
}

} // namespace

class TestPruebaCortada : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nadaQuedaDeUnaPruebaTerminadaDesdeFuera() {
        QElapsedTimer reloj;
        reloj.start();
        QTemporaryDir trabajo;
        QVERIFY(trabajo.isValid());
        // The database's own user passes through the victims' folders (PrivateBackend).
        QFile::setPermissions(trabajo.path(),
                              QFile::permissions(trabajo.path()) | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        // A victim's limit: what a private backend's start takes on a busy machine, for the roads that end it at a
        // time of their own (CTest's limit, the watchdog). Whether it was ended before or after its backend was up,
        // nothing may stay; the SIGKILL comes once everything is up. CTest's limit for the other two is what CTest
        // waits at most on pipes held open after them.
        const int limite = enEscala(20);
        const int resto = 3 * limite;
        struct Camino {
            QString nombre;
            int limiteCtest;        // CTest's TIMEOUT
            int limitePrueba;       // QUENZAR_TEST_TIMEOUT, the watchdog's (0: none)
            QString esperado;       // what CTest calls its end
            QString retenerEn = {}; // a point its backend's start is held at until this test lets it go
        };
        // The held one gives up on its backend's start when its time runs out, and ends by itself while the start
        // still runs: the start's folder must outlive it, or its keeper finds nothing to stop.
        const QList<Camino> caminos{
            {QStringLiteral("limite_de_ctest"), limite, 0, QStringLiteral("Timeout")},
            {QStringLiteral("vigilante"), resto, limite, QStringLiteral("Failed")},
            {QStringLiteral("sigkill"), resto, 0, QStringLiteral("Subprocess killed")},
            {QStringLiteral("arranque_retenido"), resto, limite, QStringLiteral("Failed"),
             QStringLiteral("gateway-up")},
        };
        const auto retencion = [&](const Camino &c) { return trabajo.filePath(c.nombre + QStringLiteral(".retener")); };
        QString pruebas;
        for (const Camino &c : caminos) {
            const QString carpeta = trabajo.filePath(c.nombre);
            QVERIFY(QDir().mkpath(carpeta));
            QFile::setPermissions(carpeta, QFile::permissions(carpeta) | QFileDevice::ExeGroup | QFileDevice::ExeOther);
            pruebas += QStringLiteral("add_test(%1 %2 --victima %3)\n")
                           .arg(c.nombre, comillas(QCoreApplication::applicationFilePath()),
                                comillas(trabajo.filePath(c.nombre + QStringLiteral(".informe"))));
            QString entorno = QStringLiteral("TMPDIR=%1;QUENZAR_TEST_TIMEOUT=%2").arg(carpeta).arg(c.limitePrueba);
            if (!c.retenerEn.isEmpty())
                entorno += QStringLiteral(";QUENZAR_BACKEND_HOLD=%1;QUENZAR_BACKEND_HOLD_AT=%2")
                               .arg(retencion(c), c.retenerEn);
            pruebas += QStringLiteral("set_tests_properties(%1 PROPERTIES TIMEOUT %2 ENVIRONMENT %3)\n")
                           .arg(c.nombre)
                           .arg(c.limiteCtest)
                           .arg(comillas(entorno));
        }
        const QString proyecto = trabajo.filePath(QStringLiteral("ctest"));
        QVERIFY(QDir().mkpath(proyecto));
        {
            QFile f(QDir(proyecto).filePath(QStringLiteral("CTestTestfile.cmake")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(pruebas.toUtf8());
        }
        // What the victims left, however this test ends.
        const auto restos = [&] {
            QStringList todos;
            for (const Camino &c : caminos)
                for (const QString &p : procesosCon("TMPDIR=" + QFile::encodeName(trabajo.filePath(c.nombre))))
                    todos << c.nombre + QStringLiteral(": ") + p;
            return todos;
        };
        const auto limpiar = qScopeGuard([&] {
            for (const Camino &c : caminos) {
                const QString carpeta = trabajo.filePath(c.nombre);
                for (const QString &dentro : QDir(carpeta).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    QProcess parar;
                    parar.start(qEnvironmentVariable("QUENZAR_SOURCE_DIR") + QStringLiteral("/scripts/local-backend"),
                                {QStringLiteral("stop"), QDir(carpeta).filePath(dentro + QStringLiteral("/b"))});
                    if (!esperarFinDeProceso(parar))
                        qWarning("a victim's backend did not stop");
                }
            }
            for (const QString &p : restos())
                ::kill(pid_t(p.section(QLatin1Char(' '), 1, 1).toLongLong()), SIGKILL);
        });

        QProcess ctest;
        ctest.setWorkingDirectory(proyecto);
        ctest.setProcessChannelMode(QProcess::MergedChannels);
        ctest.start(QStringLiteral("ctest"),
                    {QStringLiteral("-j%1").arg(caminos.size()), QStringLiteral("--output-on-failure")});
        QVERIFY2(ctest.waitForStarted(kEsperaLarga), qPrintable(ctest.errorString()));
        // The SIGKILL once its backend and extra gateway are up.
        const QString informeMatada = trabajo.filePath(QStringLiteral("sigkill.informe"));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const auto dicho = leerInforme(informeMatada);
                         return dicho.contains(QStringLiteral("listo")) || dicho.contains(QStringLiteral("fallo"));
                     },
                     tiempoQueQuedaMs()),
                 qPrintable(QStringLiteral("the victim to kill never got its backend up: ") +
                            QString::fromUtf8(ctest.readAll())));
        const QHash<QString, QString> matada = leerInforme(informeMatada);
        QVERIFY2(matada.contains(QStringLiteral("listo")), qPrintable(matada.value(QStringLiteral("fallo"))));
        QCOMPARE(::kill(pid_t(matada.value(QStringLiteral("pid")).toLongLong()), SIGKILL), 0);

        // CTest ends once each test has ended and nothing holds its pipes; what held them kept it to the test's limit.
        const bool termino = ctest.waitForFinished(tiempoQueQuedaMs());
        if (!termino) {
            const QString problema = informeDeProceso(ctest, QStringLiteral("still running at the test's time left"));
            ctest.kill();
            QVERIFY(ctest.waitForFinished(kEsperaLarga));
            QFAIL(qPrintable(problema));
        }
        const QString dicho = QString::fromUtf8(ctest.readAll());
        for (const Camino &c : caminos) {
            const QRegularExpression linea(QStringLiteral("\\d+ - %1 \\(([^)]+)\\)").arg(c.nombre));
            const QRegularExpressionMatch m = linea.match(dicho);
            QVERIFY2(m.hasMatch(), qPrintable(c.nombre + QStringLiteral(": ") + dicho.right(3000)));
            QVERIFY2(
                m.captured(1) == c.esperado,
                qPrintable(QStringLiteral("%1 ended as \"%2\" where \"%3\" was due: CTest waited on pipes something "
                                          "of the test kept open. CTest said:\n%4")
                               .arg(c.nombre, m.captured(1), c.esperado, dicho.right(3000))));
        }

        // The held start goes on only now, its test long gone.
        for (const Camino &c : caminos) {
            if (c.retenerEn.isEmpty())
                continue;
            const QString llegada = retencion(c) + QLatin1Char('.') + c.retenerEn;
            QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(llegada + QStringLiteral(".reached")); },
                                     tiempoQueQuedaMs()),
                     qPrintable(c.nombre + QStringLiteral(": its backend's start never reached ") + c.retenerEn));
            QFile soltar(llegada + QStringLiteral(".go"));
            QVERIFY(soltar.open(QIODevice::WriteOnly));
        }

        // What each victim started ends: its backend's stop comes after the test's end (after the start, for a
        // victim ended while its backend started).
        QStringList quedan;
        const bool nada = QTest::qWaitFor(
            [&] {
                quedan = restos();
                return quedan.isEmpty();
            },
            tiempoQueQuedaMs());
        if (!nada) {
            // What each victim's keeper did, and when (scripts/local-backend keep writes it beside the backend).
            QString custodios;
            for (const Camino &c : caminos) {
                const QString carpeta = trabajo.filePath(c.nombre);
                for (const QString &dentro : QDir(carpeta).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    QFile registro(QDir(carpeta).filePath(dentro + QStringLiteral("/b/kept.log")));
                    if (registro.open(QIODevice::ReadOnly))
                        custodios += c.nombre + QStringLiteral(" keeper:\n") + QString::fromUtf8(registro.readAll());
                }
            }
            QFAIL(qPrintable(
                QStringLiteral("still running after their test ended (%1 s into this test, now %2):\n%3\n%4")
                    .arg(reloj.elapsed() / 1000)
                    .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), quedan.join('\n'), custodios)));
        }
        for (const Camino &c : caminos) {
            const QString cluster =
                leerInforme(trabajo.filePath(c.nombre + QStringLiteral(".informe"))).value(QStringLiteral("cluster"));
            QVERIFY2(cluster.isEmpty() || !QFileInfo::exists(cluster),
                     qPrintable(c.nombre + QStringLiteral(": its cluster folder is still there: ") + cluster));
        }
    }
};

int main(int argc, char **argv) {
    if (argc == 3 && qstrcmp(argv[1], "--victima") == 0)
        return correrVictima(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    reportCrashes();
    TestPruebaCortada test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_prueba_cortada.moc"
