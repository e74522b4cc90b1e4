/*
 * Checks the functions that turn an order row into progress steps, sentences, date texts,
 * visibility conditions and map data. The step tests pass a state, a JSON row, an optional phone
 * and a fallback phone to getPasosSeguimiento, then compare the flags, names and descriptions of
 * the list it returns. Other tests call the smaller formatters and conditions directly with their
 * own rows. The tests share no mutable state, so they can run in any order, and expected texts are
 * compared character by character, blanks and accents included.
 */
#include "models/seguimiento_orden.h"
#include "support/test_app.h"

// The search results' progress steps and the texts in their sentences, read from an order row.
namespace {

using namespace SeguimientoOrden;

// Per step: d = done, c = current, dc = both, - = neither.
QString marcas(const QList<PasoSeguimiento> &pasos) {
    QStringList out;
    // The test for both flags comes first: a step that is done and current would otherwise match
    // the next branch and be written as plain d.
    for (const PasoSeguimiento &p : pasos)
        out << (p.completado && p.actual ? QStringLiteral("dc")
                : p.completado           ? QStringLiteral("d")
                : p.actual               ? QStringLiteral("c")
                                         : QStringLiteral("-"));
    return out.join(QLatin1Char(' '));
}

QJsonObject filaCompleta() {
    return {{"numero_orden", "1042"},
            {"destinatario_nombre", "Ana López"},
            {"provincia_destino", "Matanzas"},
            {"pais_destino", "Cuba"},
            {"repartidor_nombre", "Carlos Gómez"},
            {"fecha_estimada_entrega", "2025-03-07"},
            {"fecha_entrega", "2025-03-05T09:05:00"}};
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which fill the table for
// the slot of the same name. A slot and its _data partner must therefore be renamed together.
class TestSeguimientoOrden : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected marks pin down how a state is normalised before it is matched: outer blanks,
    // case, the accent in "tránsito" and one doubled blank make no difference. EN TRANSITO
    // completes three steps and leaves none current, unlike EN REPARTO, whose fourth step is both.
    // A state without a progress of its own, the empty one included, falls back to the first step
    // alone.
    void stepsFollowTheNormalisedState_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("marcas");
        QTest::newRow("por enviar") << "POR ENVIAR"
                                    << "d c - - -";
        QTest::newRow("en transito, no current step") << "EN TRANSITO"
                                                      << "d d d - -";
        QTest::newRow("en tránsito accented, lower") << "en tránsito"
                                                     << "d d d - -";
        QTest::newRow("en reparto") << "EN REPARTO"
                                    << "d d d dc -";
        QTest::newRow("en reparto lower, padded") << "  en reparto "
                                                  << "d d d dc -";
        QTest::newRow("en reparto doubled blank") << "EN  REPARTO"
                                                  << "d d d dc -";
        QTest::newRow("entregado") << "ENTREGADO"
                                   << "d d d d dc";
        QTest::newRow("entregado lower") << "entregado"
                                         << "d d d d dc";
        // Doubled blanks are reduced in a single pass: three blanks become two, the text still
        // differs from "EN REPARTO", and the steps fall back to the first one.
        QTest::newRow("three blanks stay two") << "EN   REPARTO"
                                               << "dc - - - -";
        QTest::newRow("listo para recoger") << "LISTO PARA RECOGER"
                                            << "dc - - - -";
        QTest::newRow("por recoger") << "POR RECOGER"
                                     << "dc - - - -";
        QTest::newRow("recogido") << "RECOGIDO"
                                  << "dc - - - -";
        QTest::newRow("empty") << ""
                               << "dc - - - -";
    }

    void stepsFollowTheNormalisedState() {
        QFETCH(QString, estado);
        QFETCH(QString, marcas);
        const auto pasos = getPasosSeguimiento(estado, filaCompleta(), QStringLiteral("+1 305"), QStringLiteral("X"));
        QCOMPARE(pasos.size(), 5);
        // The :: is needed because QFETCH has just declared a local QString called marcas, which
        // hides the helper function.
        QCOMPARE(::marcas(pasos), marcas);
        QStringList nombres;
        for (const auto &p : pasos) {
            QVERIFY(!p.especial);
            nombres << p.nombre;
        }
        // The five names and their order hold for every state in the table; only the flags move.
        QCOMPARE(nombres, QStringList({"Orden Creada", "En Proceso", "En Tránsito", "En Reparto", "Entregado"}));
    }

    // A late or cancelled order replaces the usual five steps with one special step that is done
    // and current at once. The column "final" holds just the end of its sentence, where the phone
    // number lands.
    void specialStepsStandAlone_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<std::optional<QString>>("telefono");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("final");
        QTest::newRow("atrasado") << "ATRASADO" << std::optional<QString>() << "En Atraso"
                                  << "al tanto del estado de la orden";
        QTest::newRow("cancelada with phone")
            << "Cancelada" << std::optional<QString>("+1 305 555 0100") << "Orden Cancelada"
            << "número de teléfono +1 305 555 0100";
        // An optional holding empty text still counts as a phone, so the sentence ends right after
        // the blank. Only an optional without a value brings in the fallback number, as the next
        // row shows.
        QTest::newRow("cancelado, phone empty text") << "CANCELADO" << std::optional<QString>("") << "Orden Cancelada"
                                                     << "número de teléfono ";
        QTest::newRow("cancelada, no phone: fallback") << "CANCELADA" << std::optional<QString>() << "Orden Cancelada"
                                                       << "número de teléfono +53 7 000 0000";
    }

    void specialStepsStandAlone() {
        QFETCH(QString, estado);
        QFETCH(std::optional<QString>, telefono);
        QFETCH(QString, nombre);
        QFETCH(QString, final);
        const auto pasos = getPasosSeguimiento(estado, filaCompleta(), telefono, QStringLiteral("+53 7 000 0000"));
        QCOMPARE(pasos.size(), 1);
        QCOMPARE(pasos[0].nombre, nombre);
        QVERIFY(pasos[0].completado && pasos[0].actual && pasos[0].especial);
        // The whole description is printed on failure, since a failed endsWith alone would not
        // tell which text came back.
        QVERIFY2(pasos[0].descripcion.endsWith(final), qPrintable(pasos[0].descripcion));
    }

    void sentencesCarryTheRow() {
        // Descriptions are built for all steps whatever the state: the order is still EN REPARTO
        // here, yet step 4 already tells of the delivery.
        const auto pasos = getPasosSeguimiento("EN REPARTO", filaCompleta(), std::nullopt, {});
        QCOMPARE(pasos[2].descripcion,
                 QStringLiteral("Ya su paquete salió de nuestro almacén camino a su destino en Matanzas, Cuba. Su "
                                "paquete debe ser entregado el día 7/3/2025"));
        QCOMPARE(pasos[3].descripcion,
                 QStringLiteral("¡Felicitaciones! Ya su paquete 1042 está en reparto en buenas manos con nuestro "
                                "repartidor Carlos Gómez, el cual entregará personalmente a su familiar Ana López en "
                                "tiempo récord"));
        QCOMPARE(pasos[4].descripcion,
                 QStringLiteral("Nuestro repartidor Carlos Gómez ya entregó su paquete a las 5/3/2025 a las 9:05"));
        // The first " a las " belongs to the sentence and the second to the formatted date,
        // "5/3/2025 a las 9:05". Changing either text alone breaks this count.
        QCOMPARE(pasos[4].descripcion.count(QStringLiteral(" a las ")), 2);
    }

    void missingColumnsTakeTheirStandIns() {
        // One column is null and the others are absent, so both kinds of gap are covered. The null
        // order number becomes empty text, which leaves the two blanks in "paquete  está" below,
        // while names, places and dates get wording of their own.
        const QJsonObject fila{{"numero_orden", QJsonValue::Null}};
        const auto pasos = getPasosSeguimiento("ENTREGADO", fila, std::nullopt, {});
        QCOMPARE(pasos[2].descripcion,
                 QStringLiteral("Ya su paquete salió de nuestro almacén camino a su destino en la provincia de "
                                "destino, Cuba. Su paquete debe ser entregado el día No especificada"));
        QCOMPARE(pasos[3].descripcion,
                 QStringLiteral("¡Felicitaciones! Ya su paquete  está en reparto en buenas manos con nuestro "
                                "repartidor del equipo, el cual entregará personalmente a su familiar su destinatario "
                                "en tiempo récord"));
        QCOMPARE(pasos[4].descripcion,
                 QStringLiteral("Nuestro repartidor del equipo ya entregó su paquete a las hora de entrega"));
    }

    // Each value goes through two formatters that part ways on bad input: getFechaEntrega hands
    // back unreadable text as it stands, while formatearFechaEntrega answers "No especificada"
    // both for that and for null.
    void deliveryDates_data() {
        QTest::addColumn<QJsonValue>("valor");
        QTest::addColumn<QString>("fechaEntrega");
        QTest::addColumn<QString>("fechaEstimada");
        QTest::newRow("local, no zeros") << QJsonValue("2025-03-05T09:05:00") << "5/3/2025 a las 9:05"
                                         << "5/3/2025";
        // 23:30 at five hours behind UTC is 4:30 UTC on the following day, so the day changes
        // along with the hour.
        QTest::newRow("offset written in UTC") << QJsonValue("2025-03-05T23:30:00-05:00") << "6/3/2025 a las 4:30"
                                               << "6/3/2025";
        QTest::newRow("Z") << QJsonValue("2025-12-31T12:00:00.123Z") << "31/12/2025 a las 12:00"
                           << "31/12/2025";
        // A value without a time is read as midnight, hence 0:00.
        QTest::newRow("day only") << QJsonValue("2025-03-05") << "5/3/2025 a las 0:00"
                                  << "5/3/2025";
        QTest::newRow("unreadable") << QJsonValue("mañana") << "mañana"
                                    << "No especificada";
        QTest::newRow("null") << QJsonValue() << "hora de entrega"
                              << "No especificada";
    }

    void deliveryDates() {
        QFETCH(QJsonValue, valor);
        QFETCH(QString, fechaEntrega);
        QFETCH(QString, fechaEstimada);
        QCOMPARE(getFechaEntrega(QJsonObject{{"fecha_entrega", valor}}), fechaEntrega);
        QCOMPARE(formatearFechaEntrega(valor), fechaEstimada);
    }

    void photoOnlyUnderAStoredDelivered() {
        const QJsonObject entregado{{"estado", "ENTREGADO"}, {"foto_entrega", "https://x/f.jpg"}};
        QVERIFY(muestraFotoEntrega(entregado, getPasosSeguimiento("ENTREGADO", entregado, {}, {})));
        const QJsonObject minusculas{{"estado", "entregado"}};
        // The steps accept the lower-case state and mark the last one as delivered, yet the photo
        // stays hidden: finished steps alone are not enough to show it.
        const auto pasos = getPasosSeguimiento("entregado", minusculas, {}, {});
        QCOMPARE(marcas(pasos), QStringLiteral("d d d d dc"));
        QVERIFY(!muestraFotoEntrega(minusculas, pasos));
    }

    // Two things are needed: a state that equals EN REPARTO after trimming and upper-casing, and a
    // courier name that isn't empty. The name itself is not judged, so a stored "Sin asignar"
    // passes.
    void liveSectionCondition_data() {
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<bool>("muestra");
        QTest::newRow("en reparto with courier")
            << QJsonObject{{"estado", "EN REPARTO"}, {"repartidor_nombre", "C"}} << true;
        QTest::newRow("lower, padded") << QJsonObject{{"estado", " en reparto "}, {"repartidor_nombre", "C"}} << true;
        QTest::newRow("stored Sin asignar counts")
            << QJsonObject{{"estado", "EN REPARTO"}, {"repartidor_nombre", "Sin asignar"}} << true;
        QTest::newRow("no courier") << QJsonObject{{"estado", "EN REPARTO"}} << false;
        QTest::newRow("empty courier") << QJsonObject{{"estado", "EN REPARTO"}, {"repartidor_nombre", ""}} << false;
        // This differs from the progress steps, which do accept the doubled blank as EN REPARTO.
        QTest::newRow("doubled blank is not normalised")
            << QJsonObject{{"estado", "EN  REPARTO"}, {"repartidor_nombre", "C"}} << false;
        QTest::newRow("entregado") << QJsonObject{{"estado", "ENTREGADO"}, {"repartidor_nombre", "C"}} << false;
    }

    void liveSectionCondition() {
        QFETCH(QJsonObject, fila);
        QFETCH(bool, muestra);
        QCOMPARE(muestraUbicacion(fila), muestra);
    }

    // Units are whole and cut off, never rounded up: 3599 seconds give 59 minutes, and 90 seconds
    // give 1. A time in the future falls into the "less than a minute" text, and the plural word
    // stays even for 1.
    void relativeTimes_data() {
        QTest::addColumn<qint64>("segundosAtras");
        QTest::addColumn<QString>("texto");
        QTest::newRow("30 s") << qint64(30) << "Hace menos de un minuto";
        QTest::newRow("future") << qint64(-120) << "Hace menos de un minuto";
        QTest::newRow("90 s") << qint64(90) << "Hace 1 minutos";
        QTest::newRow("59 min") << qint64(59 * 60 + 59) << "Hace 59 minutos";
        QTest::newRow("1 h") << qint64(3600) << "Hace 1 horas";
        QTest::newRow("3 h") << qint64(3 * 3600 + 10) << "Hace 3 horas";
        QTest::newRow("2 days") << qint64(2 * 86400 + 5) << "Hace 2 días";
    }

    void relativeTimes() {
        QFETCH(qint64, segundosAtras);
        QFETCH(QString, texto);
        // A fixed "now" keeps the result independent of the clock. A negative segundosAtras moves
        // the timestamp ahead of it, so -120 lies two minutes in the future.
        const QDateTime ahora(QDate(2026, 3, 2), QTime(9, 0));
        const QDateTime fix = ahora.addSecs(-segundosAtras);
        QCOMPARE(formatearTimestamp(fix.toString(Qt::ISODate), ahora), texto);
        // The same instant written in UTC with a zone reads alike.
        QCOMPARE(formatearTimestamp(fix.toUTC().toString(Qt::ISODateWithMs), ahora), texto);
    }

    void unreadableTimestampComesBack() {
        QCOMPARE(formatearTimestamp(QStringLiteral("ayer"), QDateTime::currentDateTime()), QStringLiteral("ayer"));
    }

    void defaultCentreAndWebLink() {
        // The extra parentheses around Coordenada{...} keep the macro from splitting its arguments
        // at the comma inside the braces.
        QCOMPARE(centroPorDefecto({{"pais_destino", "Uruguay"}}), (Coordenada{-34.9011, -56.1645}));
        QCOMPARE(centroPorDefecto({{"pais_destino", "Cuba"}}), (Coordenada{21.5218, -77.7819}));
        QCOMPARE(centroPorDefecto({}), (Coordenada{21.5218, -77.7819}));
        QCOMPARE(enlaceMapaWeb("https://maps.example/search", 21.5218, -77.7819),
                 QStringLiteral("https://maps.example/search?q=21.5218,-77.7819"));
        // Coordinates are written with as many digits as it takes to read the same double back,
        // and no more: 0.1 + 0.2 needs seventeen, while 10 gets no decimals.
        QCOMPARE(enlaceMapaWeb("m", 0.1 + 0.2, 10), QStringLiteral("m?q=0.30000000000000004,10"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc file has to be included after it, as the
// next line does.
QUENZAR_TEST_MAIN(TestSeguimientoOrden)
#include "tst_seguimiento_orden.moc"
