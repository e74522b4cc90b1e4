// A failed QCOMPARE of the program's own values prints them (support/compare_text.h): a receipt's lines compared as
// lists printed "<null>" for the line that differed, and two amounts only "Compared values are not the same". Each
// compare fails in a test program of its own (this program, started again with --compare), whose report is read.
#include "models/money.h"
#include "models/orden.h"
#include "models/peso.h"
#include "models/recibo_desglose.h"
#include "models/seguimiento_orden.h"
#include "support/test_app.h"
#include "widgets/mapa_teselas.h"

#include <QCoreApplication>
#include <QProcess>

#include <optional>

// A class as the program declares them (outside any namespace), with nothing to print it by.
struct SinTexto {
    int n = 0;
    bool operator==(const SinTexto &) const = default;
};

// What a compare finds when it looks for a value's text, as QtTest's own compare does (its toString and those
// beside the type).
namespace ComoQtTest {
using QTest::toString;
template <typename T>
concept Imprime = requires(const T &value) {
    toString(value);
};
} // namespace ComoQtTest

// A class of the program without a text does not compile in a compare (its printer is missing); those with one do.
static_assert(ComoQtTest::Imprime<Money> && ComoQtTest::Imprime<Orden> && ComoQtTest::Imprime<LineaDesglose>);
static_assert(!ComoQtTest::Imprime<::SinTexto>, "a class of the program without a text compares printing nothing");

namespace {

// The failing compares, run in the child.
class Comparaciones : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineasDelRecibo() {
        const QList<LineaDesglose> hechas{{"Peso (2.5 lb)", "$12.50 USD"}, {"Envío", "$5.00 USD"}};
        const QList<LineaDesglose> esperadas{{"Peso (2.5 lb)", "$12.50 USD"}, {"Envío", "$6.00 USD"}};
        QCOMPARE(hechas, esperadas);
    }
    void importes() { QCOMPARE(Money::fromCents(1250), Money::fromCents(1251)); }
    void listaDeImportes() {
        QCOMPARE((QList<Money>{Money::fromCents(100), Money::fromCents(200)}),
                 (QList<Money>{Money::fromCents(100), Money::fromCents(250)}));
    }
    void importeOpcional() { QCOMPARE(std::optional<Money>(), std::optional<Money>(Money::fromCents(700))); }
    void pesos() { QCOMPARE(Peso::deMilesimas(125), Peso::deMilesimas(126)); }
    void ordenes() {
        Orden hecha;
        hecha.numeroOrden = QStringLiteral("A-1");
        Orden esperada = hecha;
        esperada.numeroOrden = QStringLiteral("A-2");
        QCOMPARE(hecha, esperada);
    }
    void coordenadas() {
        QCOMPARE((SeguimientoOrden::Coordenada{21.5, -77.5}), (SeguimientoOrden::Coordenada{21.5, -77.75}));
    }
    void teselas() { QCOMPARE((Tesela{3, 4, 5}), (Tesela{3, 4, 6})); }
};

int correrComparaciones(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    Comparaciones comparaciones;
    char *solo[] = {argv[0], nullptr};
    return QTest::qExec(&comparaciones, 1, solo);
}

} // namespace

class TestCompareText : public QObject {
    Q_OBJECT

    QString m_informe;

private Q_SLOTS:
    void initTestCase() {
        QProcess hijo;
        hijo.setProcessChannelMode(QProcess::MergedChannels);
        hijo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--compare")});
        QVERIFY(hijo.waitForFinished(kEsperaLarga));
        m_informe = QString::fromUtf8(hijo.readAll());
        QVERIFY2(m_informe.contains(QLatin1String("Totals: 2 passed, 8 failed")), qPrintable(m_informe));
    }

    void aFailedCompareShowsBothValues_data() {
        QTest::addColumn<QString>("funcion");
        QTest::addColumn<QString>("hecho");
        QTest::addColumn<QString>("esperado");
        // QtTest writes a text's letters past ASCII as escapes.
        QTest::newRow("a receipt's lines") << "lineasDelRecibo"
                                           << R"({etiqueta: "Env\u00EDo", importe: "$5.00 USD"})"
                                           << R"({etiqueta: "Env\u00EDo", importe: "$6.00 USD"})";
        QTest::newRow("amounts") << "importes"
                                 << "12.50"
                                 << "12.51";
        QTest::newRow("a list of amounts") << "listaDeImportes"
                                           << "2.00"
                                           << "2.50";
        QTest::newRow("an optional amount") << "importeOpcional"
                                            << "nullopt"
                                            << "optional(7.00)";
        QTest::newRow("weights") << "pesos"
                                 << "0.125 lb"
                                 << "0.126 lb";
        QTest::newRow("orders, as their JSON") << "ordenes"
                                               << R"("numero_orden":"A-1")"
                                               << R"("numero_orden":"A-2")";
        QTest::newRow("a type in a namespace") << "coordenadas"
                                               << "longitud: -77.5}"
                                               << "longitud: -77.75}";
        QTest::newRow("map tiles") << "teselas"
                                   << "3/4/5"
                                   << "3/4/6";
    }
    void aFailedCompareShowsBothValues() {
        QFETCH(QString, funcion);
        QFETCH(QString, hecho);
        QFETCH(QString, esperado);
        // The function's report: from its FAIL line up to the next test function's line.
        const qsizetype desde = m_informe.indexOf(QStringLiteral("FAIL!  : Comparaciones::") + funcion + "()");
        QVERIFY2(desde >= 0, qPrintable(m_informe));
        const qsizetype hasta = m_informe.indexOf(QStringLiteral("Comparaciones::"), desde + 25);
        const QString informe = m_informe.mid(desde, hasta < 0 ? -1 : hasta - desde);
        QVERIFY2(!informe.contains(QLatin1String("<null>")), qPrintable(informe));
        const QStringList lineas = informe.split(QLatin1Char('\n'));
        const auto linea = [&](const QString &cual) {
            for (const QString &l : lineas)
                if (l.trimmed().startsWith(cual))
                    return l;
            return QString();
        };
        QVERIFY2(linea(QStringLiteral("Actual")).contains(hecho), qPrintable(informe));
        QVERIFY2(linea(QStringLiteral("Expected")).contains(esperado), qPrintable(informe));
    }
};

int main(int argc, char **argv) {
    if (argc == 2 && qstrcmp(argv[1], "--compare") == 0)
        return correrComparaciones(argc, argv);
    QCoreApplication app(argc, argv);
    reportCrashes();
    TestCompareText test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_compare_text.moc"
