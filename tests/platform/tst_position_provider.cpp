// The process's position provider replaying an NMEA log (the demo's drive): the replay starts again from its
// first fix once it has handed over its last, instead of leaving the courier without positions. A source that
// gives no fix is told in words the courier can act on, never by the source's bare code.
#include "platform/position_provider.h"
#include "support/run_task.h"
#include "support/test_app.h"

#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// An RMC sentence with its checksum, `segundo` seconds after noon of a day long past (a recent fix would be
// answered again instead of waiting for the next one).
QByteArray rmc(int segundo, const char *latitud) {
    const QByteArray cuerpo = QStringLiteral("GPRMC,1200%1.00,A,%2,N,08221.9960,W,8.5,54.0,141220,,,A")
                                  .arg(segundo, 2, 10, QLatin1Char('0'))
                                  .arg(QLatin1String(latitud))
                                  .toLatin1();
    char suma = 0;
    for (char c : cuerpo)
        suma ^= c;
    return "$" + cuerpo + "*" + QByteArray::number(quint8(suma), 16).toUpper().rightJustified(2, '0') + "\r\n";
}

} // namespace

class TestPositionProvider : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // First, while the process's provider is still unmade: a source that hands over no fix at all (an empty log;
    // the next case's log replaces it, as a replay that ended is made again).
    void aSourceWithoutFixesSaysWhatToDo() {
        QFile log(dir.filePath(QStringLiteral("sin_senal.nmea")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.close();
        qputenv("QUENZAR_NMEA_FILE", log.fileName().toLocal8Bit());
        QString mensaje;
        try {
            runTask(positionProvider().currentPosition(true, 1s));
        } catch (const PositionError &e) {
            mensaje = QString::fromUtf8(e.what());
        }
        QVERIFY2(!mensaje.isEmpty(), "a log without fixes gave a position");
        QVERIFY2(!mensaje.contains(QRegularExpression(QStringLiteral("\\d"))), qPrintable(mensaje));
        QVERIFY2(mensaje.contains(QStringLiteral("inténtalo de nuevo")), qPrintable(mensaje));
    }

    void theReplayLoops() {
        QFile log(dir.filePath(QStringLiteral("ruta.nmea")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(rmc(0, "2306.8160") + rmc(1, "2306.8190") + rmc(2, "2306.8220"));
        log.close();
        qputenv("QUENZAR_NMEA_FILE", log.fileName().toLocal8Bit());
        PositionProvider &gps = positionProvider();
        QVERIFY(runTask(gps.isLocationServiceEnabled()));
        const PositionFix primera = runTask(gps.currentPosition(true, 3s));
        QCOMPARE(qRound(primera.latitude * 10000), qRound((23 + 6.8160 / 60) * 10000));
        // Past the log's end (two seconds of fixes), fixes still come: the drive starts again at its first. Each
        // read waits for the next fix the replay hands over, however slowly the machine runs it.
        QStringList horas;
        for (int i = 0; i < 8 && !horas.contains(QStringLiteral("00")); ++i)
            horas << runTask(gps.currentPosition(true, 10s)).timestamp.toUTC().time().toString(QStringLiteral("ss"));
        QVERIFY2(horas.contains(QStringLiteral("00")), qPrintable(horas.join(QLatin1Char(' '))));
    }
};

QUENZAR_TEST_MAIN(TestPositionProvider)
#include "tst_position_provider.moc"
