// The support tickets' rules that need no backend: which states each filter passes, the desk's unread test, the
// counted lines, the badges and chips of known and unknown values, what a list entry names and how a message row
// is drawn.
#include "services/soporte/tickets_soporte_service.h"
#include "support/test_app.h"
#include "widgets/soporte/estilo_tickets.h"
#include "widgets/soporte/lista_burbujas.h"
#include "widgets/soporte/lista_tickets.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLabel>

using namespace TicketsSoporte;

// States, priorities and sender types arrive as plain text, so the tables pair the known values
// with unknown ones, which must fall back and not fail. The badge, chip and bubble tests ask for
// their drawing data directly, with no list on screen.
class TestReglasTicketsCliente : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filtros_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("pasan"); // T(odos) P(endientes) A(biertos) C(errados)
        QTest::newRow("pendiente") << "pendiente"
                                   << "TP";
        QTest::newRow("abierto") << "abierto"
                                 << "TA";
        QTest::newRow("en_progreso") << "en_progreso"
                                     << "TA";
        QTest::newRow("cerrado") << "cerrado"
                                 << "TC";
        QTest::newRow("unknown") << "aceptado"
                                 << "T";
        QTest::newRow("capitals are another value") << "ABIERTO"
                                                    << "T";
    }
    void filtros() {
        QFETCH(QString, estado);
        QFETCH(QString, pasan);
        QString out;
        for (auto [f, letra] : {std::pair{Filtro::Todos, 'T'}, std::pair{Filtro::Pendientes, 'P'},
                                std::pair{Filtro::Abiertos, 'A'}, std::pair{Filtro::Cerrados, 'C'}})
            if (pasaFiltro(f, estado))
                out += QLatin1Char(letra);
        QCOMPARE(out, pasan);
        // Messages go only to accepted tickets; a state outside the four does not stop them.
        QCOMPARE(admiteMensajes(estado), estado != "pendiente" && estado != "cerrado");
    }

    void noLeidos_data() {
        QTest::addColumn<QJsonObject>("mensaje");
        QTest::addColumn<bool>("noLeido");
        const QJsonObject empresa{{"sender_type", "empresa"}, {"sender_id", "otro"}};
        QTest::newRow("company message, mark missing") << empresa << true;
        // Each row stores its own copy of m, so changing the mark afterwards leaves the rows
        // already added alone.
        QJsonObject m = empresa;
        m.insert("leido", false);
        QTest::newRow("company message, unread") << m << true;
        // Only a true mark makes a company message read: false, null and no mark at all count as
        // unread.
        m.insert("leido", QJsonValue::Null);
        QTest::newRow("company message, null mark") << m << true;
        m.insert("leido", true);
        QTest::newRow("company message, read") << m << false;
        // The test passes yo as the reader's id; what that person wrote is not unread to them,
        // even with a false mark.
        QTest::newRow("the operator's own company message")
            << QJsonObject{{"sender_type", "empresa"}, {"sender_id", "yo"}, {"leido", false}} << false;
        // Messages from the desk's side do not count for the desk, even when someone other than
        // the reader wrote them.
        QTest::newRow("a desk message") << QJsonObject{{"sender_type", "soporte"},
                                                       {"sender_id", "otro"},
                                                       {"leido", false}}
                                        << false;
    }
    void noLeidos() {
        QFETCH(QJsonObject, mensaje);
        QFETCH(bool, noLeido);
        // The namespace has to be written out: the bool fetched above has the function's name and
        // hides it here.
        QCOMPARE(TicketsSoporte::noLeido(mensaje, QStringLiteral("yo")), noLeido);
    }

    void lineas_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("pendientes");
        QTest::addColumn<QString>("sinLeer");
        QTest::newRow("one") << 1 << "1 ticket esperando tu revisión"
                             << "1 mensaje nuevo sin leer";
        QTest::newRow("two") << 2 << "2 tickets esperando tu revisión"
                             << "2 mensajes nuevos sin leer";
        // Eleven ends in 1 but is plural: the singular belongs to exactly 1. In the second line
        // both noun and adjective change, mensaje nuevo to mensajes nuevos.
        QTest::newRow("eleven") << 11 << "11 tickets esperando tu revisión"
                                << "11 mensajes nuevos sin leer";
    }
    void lineas() {
        QFETCH(int, n);
        QFETCH(QString, pendientes);
        QFETCH(QString, sinLeer);
        QCOMPARE(lineaPendientes(n), pendientes);
        QCOMPARE(lineaSinLeer(n), sinLeer);
    }

    void insignias_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("icono");
        QTest::newRow("pendiente") << "pendiente"
                                   << "#f59e0b"
                                   << "pending";
        QTest::newRow("abierto") << "abierto"
                                 << "#3b82f6"
                                 << "mark_email_unread";
        QTest::newRow("en_progreso") << "en_progreso"
                                     << "#f59e0b"
                                     << "hourglass";
        QTest::newRow("cerrado") << "cerrado"
                                 << "#10b981"
                                 << "check_circle";
        QTest::newRow("unknown") << "revisado"
                                 << "#6b7280"
                                 << "help";
        // An empty state is treated like an unknown one: grey with the help symbol.
        QTest::newRow("missing") << ""
                                 << "#6b7280"
                                 << "help";
    }
    void insignias() {
        QFETCH(QString, estado);
        QFETCH(QString, color);
        QFETCH(QString, icono);
        // QColor::name() gives lower-case #rrggbb, so the colours in the table must be written
        // that way.
        QCOMPARE(EstiloTickets::colorEstado(estado).name(), color);
        QCOMPARE(EstiloTickets::iconoEstado(estado), icono);
        // Every symbol exists: a missing one would draw an empty badge.
        const QPixmap pm = EstiloTickets::insigniaEstado(estado, 40);
        // The badge must be exactly 40 by 40 real pixels, since the positions below index its
        // image directly.
        QCOMPARE(pm.size(), QSize(40, 40));
        const QImage img = pm.toImage();
        QCOMPARE(img.pixelColor(20, 2).name(), color); // the ring
        // Looks for one near-white pixel in the middle 24 by 24 square, from 8 to 31 each way. The
        // badge colours cannot pass for it: lightness is the mean of the largest and smallest
        // channel, so #3b82f6, the lightest here, gives (59 + 246) / 2, about 152, well under 240.
        bool blanco = false;
        for (int y = 8; y < 32 && !blanco; ++y)
            for (int x = 8; x < 32 && !blanco; ++x)
                blanco = img.pixelColor(x, y).lightness() > 240;
        QVERIFY2(blanco, "the symbol is drawn in white");
    }

    void chips_data() {
        QTest::addColumn<QString>("prioridad");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("texto");
        QTest::newRow("baja") << "baja"
                              << "#10b981"
                              << "BAJA";
        QTest::newRow("media") << "media"
                               << "#3b82f6"
                               << "MEDIA";
        QTest::newRow("alta") << "alta"
                              << "#f59e0b"
                              << "ALTA";
        QTest::newRow("urgente") << "urgente"
                                 << "#dc2626"
                                 << "URGENTE";
        // An unknown priority keeps its own text, in capitals, and takes the colour of baja.
        QTest::newRow("unknown") << "critica"
                                 << "#10b981"
                                 << "CRITICA";
    }
    void chips() {
        QFETCH(QString, prioridad);
        QFETCH(QString, color);
        QFETCH(QString, texto);
        QCOMPARE(EstiloTickets::colorPrioridad(prioridad).name(), color);
        // With no parent given, nothing else deletes the label, so the unique_ptr owns it.
        std::unique_ptr<QLabel> chip(EstiloTickets::chipPrioridad(prioridad, nullptr));
        QCOMPARE(chip->text(), texto);
        QVERIFY(chip->styleSheet().contains(color));
    }

    // What the line under a title names in each list, with and without the value.
    void subtitulos() {
        // One ticket reads differently in each list: the company's shows the kind of problem, the
        // desk's shows the tenant's name.
        TicketsModel empresa(TicketsModel::Vista::Empresa, nullptr);
        TicketsModel escritorio(TicketsModel::Vista::Escritorio, nullptr);
        const QJsonObject completo{{"tipo_problema", "Otro"}, {"tenants", QJsonObject{{"nombre", "Envíos Sol"}}}};
        // Covers two kinds of absence at once: tipo_problema is present but null, and tenants is
        // not there at all. Each must lead to the fallback text and not to an empty line.
        const QJsonObject vacio{{"tipo_problema", QJsonValue::Null}};
        QCOMPARE(empresa.subtitulo(completo), QStringLiteral("Otro"));
        QCOMPARE(empresa.subtitulo(vacio), QStringLiteral("Sin categoría"));
        QCOMPARE(escritorio.subtitulo(completo), QStringLiteral("Envíos Sol"));
        QCOMPARE(escritorio.subtitulo(vacio), QStringLiteral("Empresa desconocida"));
    }

    // The desk's messages stand at the right in blue after which the support badge comes; any other at the left
    // after a blue "E", in grey; whoever looks at them.
    void burbujas() {
        const QDateTime ahora = QDateTime::currentDateTimeUtc();
        // 125 seconds is two whole minutes, hence 2m below. The same ahora goes into both the
        // stamp and the call, so a slow run does not change the label.
        const QString hace = ahora.addSecs(-125).toString(Qt::ISODateWithMs);
        const Burbuja s = EstiloTickets::burbuja(
            {{"id", "1"}, {"sender_type", "soporte"}, {"mensaje", "Hola"}, {"created_at", hace}}, ahora);
        QVERIFY(s.propio);
        QCOMPARE(s.fondo.name(), QStringLiteral("#5170ff"));
        QCOMPARE(s.colorTexto, QColor(Qt::white));
        QCOMPARE(s.avatar.fondo.name(), QStringLiteral("#10b981"));
        QCOMPARE(s.avatar.icono, QStringLiteral("support_agent"));
        QCOMPARE(s.hora, QStringLiteral("2m"));
        QVERIFY(s.horaDentro);
        // Only soporte counts as the desk. An empty or unknown sender type falls on the company's
        // side, drawn like empresa.
        for (const QString tipo : {"empresa", "", "otro"}) {
            const Burbuja e = EstiloTickets::burbuja(
                {{"id", "2"}, {"sender_type", tipo}, {"mensaje", "Ayuda"}, {"created_at", hace}}, ahora);
            QVERIFY(!e.propio);
            QCOMPARE(e.fondo.name(), QStringLiteral("#f3f4f6"));
            QCOMPARE(e.avatar.letra, QStringLiteral("E"));
            QCOMPARE(e.avatar.fondo.name(), QStringLiteral("#5170ff"));
            QCOMPARE(e.texto, QStringLiteral("Ayuda"));
        }
    }
};

QUENZAR_TEST_MAIN(TestReglasTicketsCliente)
#include "tst_reglas_tickets_cliente.moc"
