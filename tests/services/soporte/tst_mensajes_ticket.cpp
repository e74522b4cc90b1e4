#include "services/soporte/mensajes_ticket.h"
#include "support/test_app.h"

#include <QHash>

// What a ticket page shows while its reads and its live channel overlap. Each case is a run of steps:
//   "leer a"        a read named a begins
//   "fin+ a m1,m2"  read a ends having found m1 and m2, and shows them ("fin-": it is dropped)
//   "falla a"       read a fails
//   "vivo m3"       m3 comes from the live channel
//   "otro"          another ticket is picked
//   "= m1,m3"       the page shows exactly these rows, in this order
class TestMensajesTicket : public QObject {
    Q_OBJECT

    static QList<QJsonObject> filas(const QString &ids) {
        QList<QJsonObject> out;
        for (const QString &id : ids.split(',', Qt::SkipEmptyParts))
            out << QJsonObject{{"id", id}};
        return out;
    }
    static QString mostradas(const MensajesTicket &m) {
        QStringList ids;
        for (const QJsonObject &f : m.filas())
            ids << f.value("id").toString();
        return ids.join(',');
    }

private Q_SLOTS:
    void overlappingReads_data() {
        QTest::addColumn<QStringList>("pasos");
        QTest::newRow("an older read that ends first shows until the newer one ends")
            << QStringList{"leer a", "leer b", "fin+ a m1", "= m1", "fin+ b m1,m2", "= m1,m2"};
        QTest::newRow("an older read that ends last is dropped")
            << QStringList{"leer a", "leer b", "fin+ b m1,m2", "fin- a m1", "= m1,m2"};
        QTest::newRow("the newer read fails: the older one's rows show")
            << QStringList{"leer a", "leer b", "falla b", "fin+ a m1", "= m1"};
        QTest::newRow("a live row during the read is put back after it")
            << QStringList{"leer a", "vivo m2", "fin+ a m1", "= m1,m2"};
        QTest::newRow("a live row the read found too shows once")
            << QStringList{"leer a", "vivo m2", "fin+ a m1,m2", "= m1,m2"};
        QTest::newRow("a live row outlives the older read until the newer one ends")
            << QStringList{"leer a", "leer b", "vivo m3", "fin+ a m1", "= m1,m3", "fin+ b m1,m2", "= m1,m2,m3"};
        QTest::newRow("another ticket drops the reads begun before") << QStringList{"leer a", "otro", "fin- a m1", "="};
        QTest::newRow("another ticket's first read shows")
            << QStringList{"leer a", "otro", "leer b", "fin- a m1", "fin+ b m5", "= m5"};
    }
    void overlappingReads() {
        QFETCH(QStringList, pasos);
        MensajesTicket m;
        QHash<QString, int> lecturas;
        for (const QString &paso : pasos) {
            const QStringList p = paso.split(' ');
            const QString arg = p.value(1);
            if (p[0] == "leer") {
                lecturas.insert(arg, m.empezarLectura());
            } else if (p[0] == "fin+" || p[0] == "fin-") {
                QVERIFY2(m.terminarLectura(lecturas.value(arg), filas(p.value(2))) == (p[0] == "fin+"),
                         qPrintable(paso));
            } else if (p[0] == "falla") {
                m.lecturaFallida();
            } else if (p[0] == "vivo") {
                m.agregar(filas(arg).first());
            } else if (p[0] == "otro") {
                m.reiniciar();
            } else {
                QCOMPARE(mostradas(m), arg);
            }
        }
    }
};

QUENZAR_TEST_MAIN(TestMensajesTicket)
#include "tst_mensajes_ticket.moc"
