/*
 * Holds the lookups of Cuban provinces and municipalities, and of countries with their dialling
 * codes, flags and shipping rules, to fixed expected values. Qt Test calls a _data slot first and
 * then runs the slot of the same name once per row, where QFETCH reads the columns by name. The
 * class has no fields, so the tests can run alone or in any order. A name the tables don't list
 * brings a fallback value, not an error: an empty list, +53, a shared flag string or false.
 * Changing a table means changing its rows and totals here too.
 */
#include "data/municipios_cuba.h"
#include "data/paises_provincias_municipios.h"
#include "support/test_app.h"

#include <QSet>

class TestGeografia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void provincesInTableOrder() {
        // The extra parentheses around the expected list are needed: the preprocessor doesn't see
        // braces as grouping, so QCOMPARE would take each comma as the start of a new argument.
        // Order counts as well as content, so two swapped provinces fail.
        QCOMPARE(MunicipiosCuba::getProvincias(),
                 (QStringList{"Pinar del Río", "Artemisa", "La Habana", "Mayabeque", "Matanzas", "Cienfuegos",
                              "Villa Clara", "Sancti Spíritus", "Ciego de Ávila", "Camagüey", "Las Tunas", "Granma",
                              "Holguín", "Santiago de Cuba", "Guantánamo", "Isla de la Juventud"}));
    }

    // The literals are converted from UTF-8 and stored as QString, so the columns must be declared
    // QString and this source must stay in UTF-8 for the accents to match.
    void municipalitiesOfEachProvince_data() {
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("sample");
        QTest::newRow("Pinar del Río") << "Pinar del Río" << 11 << "Pinar del Río"
                                       << "San Luis";
        QTest::newRow("Artemisa") << "Artemisa" << 11 << "Artemisa"
                                  << "San Cristóbal";
        // The first entry need not bear the province's name, nor come first in the alphabet:
        // sorting this list would put Cotorro ahead of Playa and fail the row.
        QTest::newRow("La Habana") << "La Habana" << 15 << "Playa"
                                   << "Cotorro";
        QTest::newRow("Mayabeque") << "Mayabeque" << 11 << "Batabanó"
                                   << "San José de las Lajas";
        QTest::newRow("Matanzas") << "Matanzas" << 13 << "Matanzas"
                                  << "Ciénaga de Zapata";
        QTest::newRow("Cienfuegos") << "Cienfuegos" << 8 << "Cienfuegos"
                                    << "Abreus";
        QTest::newRow("Villa Clara") << "Villa Clara" << 13 << "Santa Clara"
                                     << "Quemado de Güines";
        QTest::newRow("Sancti Spíritus") << "Sancti Spíritus" << 8 << "Sancti Spíritus"
                                         << "Trinidad";
        QTest::newRow("Ciego de Ávila") << "Ciego de Ávila" << 10 << "Ciego de Ávila"
                                        << "Venezuela";
        QTest::newRow("Camagüey") << "Camagüey" << 13 << "Camagüey"
                                  << "Sierra de Cubitas";
        QTest::newRow("Las Tunas") << "Las Tunas" << 8 << "Las Tunas"
                                   << "Puerto Padre";
        QTest::newRow("Granma") << "Granma" << 13 << "Bayamo"
                                << "Río Cauto";
        QTest::newRow("Holguín") << "Holguín" << 14 << "Holguín"
                                 << "Sagua de Tánamo";
        QTest::newRow("Santiago de Cuba") << "Santiago de Cuba" << 9 << "Santiago de Cuba"
                                          << "Songo-La Maya";
        QTest::newRow("Guantánamo") << "Guantánamo" << 10 << "Guantánamo"
                                    << "Maisí";
        // The smallest case: a single municipality named like its province, which serves as both
        // first and sample.
        QTest::newRow("Isla de la Juventud") << "Isla de la Juventud" << 1 << "Isla de la Juventud"
                                             << "Isla de la Juventud";
    }
    void municipalitiesOfEachProvince() {
        QFETCH(QString, provincia);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, sample);
        const QStringList municipios = MunicipiosCuba::getMunicipiosPorProvincia(provincia);
        // Has to come before first(), which must not be called on an empty list. A failed QCOMPARE
        // leaves the function, so a province that comes back empty is reported here.
        QCOMPARE(municipios.size(), count);
        QCOMPARE(municipios.first(), first);
        QVERIFY(municipios.contains(sample));
        // The set drops duplicates: a list of 11 names with one of them repeated would give 10.
        QCOMPARE(QSet<QString>(municipios.begin(), municipios.end()).size(), count); // no repeats
    }

    // A municipality belongs to one province; "San Luis" is the one name two provinces really share.
    void everyMunicipalityBelongsToOneProvince() {
        // Turns the tables round, from municipality to its provinces. Provinces are appended in
        // getProvincias() order, which is why the pair expected for San Luis has Pinar del Río
        // first.
        QHash<QString, QStringList> provinciasDe;
        int total = 0;
        for (const QString &provincia : MunicipiosCuba::getProvincias()) {
            for (const QString &municipio : MunicipiosCuba::getMunicipiosPorProvincia(provincia)) {
                provinciasDe[municipio].append(provincia);
                ++total;
            }
        }
        // The same figure as the sum of the counts in municipalitiesOfEachProvince_data. San Luis
        // is counted twice in it, so the hash ends up with 167 keys.
        QCOMPARE(total, 168);
        // QHash has no fixed iteration order, which doesn't matter here because each entry is
        // judged by itself.
        for (auto it = provinciasDe.cbegin(); it != provinciasDe.cend(); ++it) {
            if (it.key() == QLatin1String("San Luis"))
                QCOMPARE(it.value(), (QStringList{"Pinar del Río", "Santiago de Cuba"}));
            else
                QVERIFY2(it.value().size() == 1,
                         qPrintable(it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "))));
        }
    }

    // Near misses of listed names. The match is exact: "Habana" is not completed, "Holguin" does
    // not find "Holguín", and the blank after "Granma" is not trimmed. Callers must pass the
    // table's own spelling and be ready for an empty list.
    void unknownProvinceNamesGiveEmptyLists_data() {
        QTest::addColumn<QString>("provincia");
        QTest::newRow("short name") << "Habana";
        QTest::newRow("lower case") << "la habana";
        QTest::newRow("without accent") << "Holguin";
        QTest::newRow("trailing blank") << "Granma ";
        QTest::newRow("empty") << "";
    }
    void unknownProvinceNamesGiveEmptyLists() {
        QFETCH(QString, provincia);
        QVERIFY(MunicipiosCuba::getMunicipiosPorProvincia(provincia).isEmpty());
    }

    // Changes the returned lists and asks again. QStringList is implicitly shared, so clear() and
    // removeFirst() detach the local list and the next caller must still get 16 provinces and
    // Playa in first place.
    void callersGetTheirOwnCopies() {
        QStringList provincias = MunicipiosCuba::getProvincias();
        provincias.clear();
        QStringList habana = MunicipiosCuba::getMunicipiosPorProvincia(QStringLiteral("La Habana"));
        habana.removeFirst();
        QCOMPARE(MunicipiosCuba::getProvincias().size(), 16);
        QCOMPARE(MunicipiosCuba::getMunicipiosPorProvincia(QStringLiteral("La Habana")).first(),
                 QStringLiteral("Playa"));
    }

    // A country that isn't found gets +53, the same as Cuba, so a caller can't tell a miss from a
    // real answer by the code alone.
    void diallingCodes_data() {
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("codigo");
        QTest::newRow("Cuba") << "Cuba"
                              << "+53";
        QTest::newRow("México") << "México"
                                << "+52";
        // Without its accent the name is not found, so it gets +53 and not México's +52.
        QTest::newRow("Mexico without accent") << "Mexico"
                                               << "+53";
        QTest::newRow("Estados Unidos") << "Estados Unidos"
                                        << "+1";
        QTest::newRow("Canadá") << "Canadá"
                                << "+1";
        QTest::newRow("Ecuador") << "Ecuador"
                                 << "+593";
        QTest::newRow("España") << "España"
                                << "+34";
        QTest::newRow("Uruguay") << "Uruguay"
                                 << "+598";
        QTest::newRow("Curazao") << "Curazao"
                                 << "+599";
        QTest::newRow("Aruba") << "Aruba"
                               << "+297";
        QTest::newRow("Bermudas") << "Bermudas"
                                  << "+1";
        QTest::newRow("lower case") << "cuba"
                                    << "+53";
        QTest::newRow("unknown") << "Francia"
                                 << "+53";
        QTest::newRow("empty") << ""
                               << "+53";
    }
    void diallingCodes() {
        QFETCH(QString, pais);
        QFETCH(QString, codigo);
        QCOMPARE(PaisesProvinciasMunicipios::getCodigoTelefonoPorNombre(pais), codigo);
    }

    void countryNamesAllHaveTheirCode() {
        const QStringList nombres = PaisesProvinciasMunicipios::nombresPaises();
        QCOMPARE(nombres.size(), 34);
        QCOMPARE(nombres.first(), QStringLiteral("Cuba"));
        QCOMPARE(nombres.last(), QStringLiteral("Bermudas"));
        // Counting the +1 countries catches what the check for a leading plus can't: a name
        // without a code of its own would get +53, which also starts with a plus. If Canadá lost
        // its code, the count would drop to 10.
        int plusOne = 0;
        for (const QString &nombre : nombres) {
            const QString codigo = PaisesProvinciasMunicipios::getCodigoTelefonoPorNombre(nombre);
            QVERIFY(codigo.startsWith(u'+'));
            if (codigo == QLatin1String("+1"))
                ++plusOne;
        }
        QCOMPARE(plusOne, 11);
    }

    // The last four rows expect the same string, the one given for a code that isn't listed. Lower
    // case is not raised to "CU", and "CUB" is not cut to its first two letters.
    void flags_data() {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("bandera");
        QTest::newRow("CU") << "CU" << QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xBA");
        QTest::newRow("US") << "US" << QString::fromUtf8("\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8");
        QTest::newRow("BM (last)") << "BM" << QString::fromUtf8("\xF0\x9F\x87\xA7\xF0\x9F\x87\xB2");
        QTest::newRow("lower case") << "cu" << QString::fromUtf8("\xF0\x9F\x8C\x90");
        QTest::newRow("unlisted") << "FR" << QString::fromUtf8("\xF0\x9F\x8C\x90");
        QTest::newRow("empty") << "" << QString::fromUtf8("\xF0\x9F\x8C\x90");
        QTest::newRow("three letters") << "CUB" << QString::fromUtf8("\xF0\x9F\x8C\x90");
    }
    void flags() {
        QFETCH(QString, codigo);
        QFETCH(QString, bandera);
        QCOMPARE(PaisesProvinciasMunicipios::getBanderaPorCodigo(codigo), bandera);
    }

    // The two answers are independent columns: Cuba has the licence without being sanctioned,
    // Venezuela the reverse, and México neither. An unmatched spelling such as "venezuela" answers
    // false to both, so it passes as not sanctioned; the listed spelling matters here most.
    void shippingRules_data() {
        QTest::addColumn<QString>("pais");
        QTest::addColumn<bool>("licencia");
        QTest::addColumn<bool>("sancionado");
        QTest::newRow("Cuba") << "Cuba" << true << false;
        QTest::newRow("Venezuela") << "Venezuela" << false << true;
        QTest::newRow("México") << "México" << false << false;
        QTest::newRow("venezuela lower case") << "venezuela" << false << false;
    }
    void shippingRules() {
        QFETCH(QString, pais);
        QFETCH(bool, licencia);
        QFETCH(bool, sancionado);
        QCOMPARE(PaisesProvinciasMunicipios::tieneLicenciaEspecial(pais), licencia);
        QCOMPARE(PaisesProvinciasMunicipios::esPaisSancionado(pais), sancionado);
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output is included below, after the class it
// refers to. Without that include the meta-object would be undefined at link time.
QUENZAR_TEST_MAIN(TestGeografia)
#include "tst_geografia.moc"
