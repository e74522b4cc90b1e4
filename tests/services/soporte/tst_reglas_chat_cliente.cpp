// The chat's rules that need no backend: the read test, the time labels in local time across midnight, what an
// entry shows of a message and a count, the initials, and the names of stored photos.
#include "models/fecha_iso.h"
#include "screens/soporte/chat_repartidor_lista_screen.h"
#include "services/chat_soporte_service.h"
#include "services/prueba_entrega_service.h"
#include "services/soporte/tiempos_soporte.h"
#include "support/test_app.h"
#include "widgets/soporte/estilo_soporte.h"
#include "widgets/soporte/lista_conversaciones.h"

#include <QJsonValue>

#include <ctime>

// Each function ending in _data fills a table, and the test of the same name runs once per row,
// fetching columns by the names given to addColumn. The time label functions take the current time
// as an argument, so the labels do not depend on when the tests run. They do depend on
// initTestCase, since the QDateTime values built here without a zone are local. Only the row
// drawing test needs a widget on screen.
class TestReglasChatCliente : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A zone whose clock differs from UTC by hours and whose summer time moves it: a label that shows the UTC
        // reading, or counts days in UTC, is wrong here.
        qputenv("TZ", "America/Havana");
        // Changing the environment is not enough by itself: tzset() makes the C library read TZ
        // again, and this has to happen before the first local time is worked out.
        tzset();
    }

    void leido_data() {
        QTest::addColumn<QJsonValue>("valor");
        QTest::addColumn<bool>("leido");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("text TRUE") << QJsonValue(QStringLiteral("TRUE")) << true;
        QTest::newRow("text true") << QJsonValue(QStringLiteral("true")) << true;
        QTest::newRow("text 1") << QJsonValue(QStringLiteral("1")) << false;
        QTest::newRow("number 1") << QJsonValue(1) << true;
        QTest::newRow("number 0") << QJsonValue(0) << false;
        QTest::newRow("number 2") << QJsonValue(2) << false;
        // Cutting 1.5 down to an integer would give 1 and pass as read, so the number has to equal
        // 1 exactly.
        QTest::newRow("number 1.5") << QJsonValue(1.5) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void leido() {
        QFETCH(QJsonValue, valor);
        QFETCH(bool, leido);
        QCOMPARE(ChatSoporte::leido(valor), leido);
    }

    // Local dates decide "today" and "yesterday"; the clock shows local time.
    void etiquetas_data() {
        QTest::addColumn<QString>("fecha"); // as the backend writes it
        QTest::addColumn<QDateTime>("ahora");
        QTest::addColumn<QString>("lista");
        QTest::addColumn<QString>("burbuja");
        QTest::addColumn<QString>("repartidor");
        const QDateTime mayo1(QDate(2024, 5, 1), QTime(0, 1)); // local, summer time (UTC-4)
        // 03:59 UTC is 23:59 on 30 April in Havana. Only two minutes have passed by 00:01, and in
        // UTC both fall on 1 May, yet the label has to be yesterday's.
        QTest::newRow("a minute before local midnight, read after it") << "2024-05-01T03:59:00+00:00" << mayo1 << "Ayer"
                                                                       << "Ayer"
                                                                       << "Ayer";
        QTest::newRow("local midnight, read the same night")
            << "2024-05-01T04:00:00Z" << QDateTime(QDate(2024, 5, 1), QTime(23, 59)) << "00:00"
            << "00:00"
            << "Hoy 00:00";
        QTest::newRow("23 hours earlier on the previous local day")
            << "2024-05-01T02:30:00Z" << QDateTime(QDate(2024, 5, 1), QTime(21, 30)) << "Ayer"
            << "Ayer"
            << "Ayer";
        QTest::newRow("without a zone: local as written")
            << "2024-05-01T09:05:00" << QDateTime(QDate(2024, 5, 1), QTime(10, 0)) << "09:05"
            << "09:05"
            << "Hoy 09:05";
        // 15:00 UTC is 11:00 local on 25 April, about five and a half days before now. Dividing
        // elapsed time by 24 hours would give 5; counting calendar dates gives 6.
        QTest::newRow("six days") << "2024-04-25T15:00:00Z" << mayo1 << "6d"
                                  << "6 días"
                                  << "6 días";
        // From seven dates back the date itself is shown, with no leading zero in the month; the
        // list leaves the year out.
        QTest::newRow("seven days") << "2024-04-24T15:00:00Z" << mayo1 << "24/4"
                                    << "24/4/2024"
                                    << "24/4/2024";
        // This is 01:00 local against a clock at 00:01. A message 59 minutes ahead is shown as one
        // of today, not with a negative age.
        QTest::newRow("ahead of the device's clock") << "2024-05-01T05:00:00Z" << mayo1 << "01:00"
                                                     << "01:00"
                                                     << "Hoy 01:00";
    }
    void etiquetas() {
        QFETCH(QString, fecha);
        QFETCH(QDateTime, ahora);
        QFETCH(QString, lista);
        QFETCH(QString, burbuja);
        QFETCH(QString, repartidor);
        const std::optional<QDateTime> t = FechaIso::parse(fecha);
        QVERIFY(t);
        QCOMPARE(TiemposSoporte::etiquetaLista(*t, ahora), lista);
        QCOMPARE(TiemposSoporte::etiquetaBurbuja(*t, ahora), burbuja);
        QCOMPARE(TiemposSoporte::etiquetaRepartidor(*t, ahora), repartidor);
    }

    void edad_data() {
        QTest::addColumn<qint64>("segundos"); // how long ago
        QTest::addColumn<QString>("etiqueta");
        QTest::newRow("59 s") << qint64(59) << "Ahora";
        QTest::newRow("61 s") << qint64(61) << "1m";
        QTest::newRow("59 min") << qint64(59 * 60) << "59m";
        QTest::newRow("60 min") << qint64(60 * 60) << "1h";
        // Units are rounded down: 86,340 seconds is 23.98 hours and reads 23h, and one minute more
        // moves on to days.
        QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "23h";
        QTest::newRow("24 h") << qint64(24 * 3600) << "1d";
        QTest::newRow("3 days") << qint64(3 * 86400 + 5) << "3d";
        QTest::newRow("a few minutes ahead") << qint64(-300) << "Ahora";
    }
    void edad() {
        QFETCH(qint64, segundos);
        QFETCH(QString, etiqueta);
        // Havana's clocks went forward on this date. Noon is 16:00 UTC, so 23 h 59 min earlier is
        // 11:01 local the day before, 24 h 59 min by the wall clock; a label worked out from local
        // readings would say 1d instead of 23h.
        const QDateTime ahora(QDate(2024, 3, 10), QTime(12, 0));
        const QString fecha = FechaIso::format(ahora.toUTC().addSecs(-segundos));
        QCOMPARE(TiemposSoporte::edad(fecha, ahora), etiqueta);
        QCOMPARE(TiemposSoporte::edad(QStringLiteral("ayer"), ahora), QString());
    }

    void vistaPrevia_data() {
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("vista");
        const QString sesenta(60, QLatin1Char('a'));
        QTest::newRow("60 characters whole") << sesenta << sesenta;
        QTest::newRow("61 cut at 60") << sesenta + "b" << sesenta + "...";
        QTest::newRow("no messages") << QString() << "Sin mensajes";
        // The row has room for one line: a message's line breaks read as spaces, and nothing else changes.
        QTest::newRow("line breaks") << "Llegué\nestoy abajo\r\nbaja por favor"
                                     << "Llegué estoy abajo  baja por favor";
        // Each separator becomes one space, one for one. That is also why the \r\n in the row
        // above leaves two spaces.
        QTest::newRow("unicode line and paragraph separators")
            << QString("uno") + QChar::LineSeparator + "dos" + QChar::ParagraphSeparator + "tres"
            << "uno dos tres";
        QTest::newRow("spaces kept") << "  a   b "
                                     << "  a   b ";
    }
    void vistaPrevia() {
        QFETCH(QString, mensaje);
        QFETCH(QString, vista);
        ConversacionChat c;
        // The row with no text leaves the field unset, which is how a conversation without
        // messages looks.
        if (!mensaje.isEmpty())
            c.ultimoMensaje = mensaje;
        QCOMPARE(ConversacionesModel::vistaPrevia(c), vista);
    }

    // The staff's list keeps the drawn pieces its rows share (an initial on its circle, the unread count, the tags):
    // each row still shows its own colour and count.
    void filaMuestraSuEstadoYSuCuenta() {
        ListaConversaciones lista;
        // The pixel positions below hold only for the row as it is laid out now; a change to its
        // height, its avatar or its margins means measuring them again.
        lista.resize(600, 300);
        lista.show();
        // Draws the same conversation with the given number of unread messages. The ids m0, m1 and
        // so on are distinct, so the collection holds exactly that many, and the events are
        // processed before the grab so that the new entries are in the picture.
        const auto fila = [&lista](int noLeidos) {
            ConversacionChat c;
            c.id = QStringLiteral("c1");
            c.estado = ChatSoporte::kAbierta;
            PersonaChat p;
            p.nombre = QStringLiteral("Ana");
            c.repartidor = p;
            for (int i = 0; i < noLeidos; ++i)
                c.noLeidos.insert(QStringLiteral("m%1").arg(i));
            lista.modelo()->setEntradas({c});
            QApplication::processEvents();
            return lista.viewport()->grab().toImage();
        };
        // Inside the avatar's circle, left of its initial; and the count's circle above its right side.
        const QPoint enElCirculo(24, 46);
        const QRect cuenta(48, 17, 22, 22);
        // The order matters: read, one, two, then read and one again. A shared piece stored
        // without its colour or count would come back wrong in the last two pictures, after
        // another state had been drawn.
        const QImage leida = fila(0), una = fila(1), dos = fila(2), otraVezLeida = fila(0), otraVezUna = fila(1);
        QCOMPARE(leida.pixelColor(enElCirculo), EstiloSoporte::Naranja);
        QCOMPARE(una.pixelColor(enElCirculo), QColor(0xFF, 0xCD, 0xD2));
        QCOMPARE(otraVezLeida.pixelColor(enElCirculo), EstiloSoporte::Naranja);
        QVERIFY(una.copy(cuenta) != dos.copy(cuenta));
        QCOMPARE(otraVezUna.copy(cuenta), una.copy(cuenta));
        QVERIFY(leida.copy(cuenta) != una.copy(cuenta));
    }

    void contadores() {
        // Two ceilings: the staff's list stops at 9, the courier's list screen at 99.
        QCOMPARE(ConversacionesModel::badge(9), QStringLiteral("9"));
        QCOMPARE(ConversacionesModel::badge(10), QStringLiteral("9+"));
        QCOMPARE(ChatRepartidorListaScreen::contador(99), QStringLiteral("99"));
        QCOMPARE(ChatRepartidorListaScreen::contador(100), QStringLiteral("99+"));
    }

    void iniciales_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("inicial");
        QTest::newRow("a name") << "ana"
                                << "A";
        QTest::newRow("blanks first") << "  ñico"
                                      << "Ñ";
        // One letter anywhere in the name is enough for its first non-blank character to be used,
        // even a digit. With no letter at all, the caller's fallback, here R, is shown.
        QTest::newRow("starts with a digit, has letters") << "2do turno"
                                                          << "2";
        QTest::newRow("digits only") << "12345"
                                     << "R";
        QTest::newRow("symbols only") << "🚚 --"
                                      << "R";
        QTest::newRow("empty") << ""
                               << "R";
    }
    void iniciales() {
        QFETCH(QString, nombre);
        QFETCH(QString, inicial);
        QCOMPARE(EstiloSoporte::inicial(nombre, QStringLiteral("R")), inicial);
    }

    void nombreDeFoto() {
        const QString tenant = QStringLiteral("8F14E45F-CEEA-467A-9575-6B8B5A1F2C3D");
        const QString conversacion = QStringLiteral("1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f");
        const QString autor = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
        // The ids come out in lower case, though the tenant was given in capitals, and the number,
        // too large for 32 bits, comes out digit for digit.
        QCOMPARE(ChatSoporte::nombreFoto(tenant, conversacion, 1714521600123, autor),
                 QStringLiteral("8f14e45f-ceea-467a-9575-6b8b5a1f2c3d/chat/1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f/"
                                "chat_1714521600123_0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.jpg"));
        // Keys that are not of the backend's shape never become part of a stored name.
        QVERIFY_THROWS_EXCEPTION(ClaveInvalida,
                                 ChatSoporte::nombreFoto(QStringLiteral("../otra"), conversacion, 1, autor));
        // Each call spoils one argument and keeps the others valid, so the exception can only come
        // from that one. A slash or .. let through would change the folder the name points to.
        QVERIFY_THROWS_EXCEPTION(ClaveInvalida, ChatSoporte::nombreFoto(QString(), conversacion, 1, autor));
        QVERIFY_THROWS_EXCEPTION(ClaveInvalida, ChatSoporte::nombreFoto(tenant, QStringLiteral(".."), 1, autor));
        QVERIFY_THROWS_EXCEPTION(ClaveInvalida,
                                 ChatSoporte::nombreFoto(tenant, conversacion, 1, QStringLiteral("a/b")));
    }

    void textoDeFoto() {
        QCOMPARE(ChatSoporte::textoDeFoto(QStringLiteral("   ")), QStringLiteral("📷 Foto"));
        QCOMPARE(ChatSoporte::textoDeFoto(QString()), QStringLiteral("📷 Foto"));
        QCOMPARE(ChatSoporte::textoDeFoto(QStringLiteral("  mira esto \n")), QStringLiteral("mira esto"));
    }

    // Unread first, then the newest last message; no message counts as 1970.
    void ordenDeLaLista() {
        const auto conversacion = [](const QString &id, std::optional<QString> fecha, int noLeidos) {
            ConversacionChat c;
            c.id = id;
            if (fecha)
                c.ultimoMensajeFecha = FechaIso::parse(*fecha);
            for (int i = 0; i < noLeidos; ++i)
                c.noLeidos.insert(id + QString::number(i));
            return c;
        };
        QList<ConversacionChat> lista{conversacion("vacia", std::nullopt, 0),
                                      conversacion("reciente", "2024-05-01T10:00:00Z", 0),
                                      conversacion("vieja sin leer", "2024-01-01T10:00:00Z", 1),
                                      conversacion("nueva sin leer", "2024-04-01T10:00:00Z", 3),
                                      conversacion("antigua", "1999-01-01T10:00:00Z", 0)};
        ConversacionesSoporteService::ordenar(lista);
        QStringList ids;
        for (const ConversacionChat &c : lista)
            ids << c.id;
        // Being unread outranks the date: the unread one from January comes before the read one
        // from May. The 1999 message comes before the conversation with none, because 1999 is
        // later than 1970.
        QCOMPARE(ids, QStringList({"nueva sin leer", "vieja sin leer", "reciente", "antigua", "vacia"}));
    }
};

QUENZAR_TEST_MAIN(TestReglasChatCliente)
#include "tst_reglas_chat_cliente.moc"
