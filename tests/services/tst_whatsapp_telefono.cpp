/*
 * Checks how WhatsAppService::normalizarTelefono() turns a typed phone number into one form.
 * normalises_data() lists inputs with their expected results, and Qt Test runs normalises() once
 * for each row. Input that fits no rule comes back stripped of separators but without a plus, not
 * as an error.
 */
#include "services/whatsapp_service.h"
#include "support/test_app.h"

class TestWhatsAppTelefono : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalises_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Rule 1 strips, then the first matching rule decides.
        QTest::newRow("north american, brackets blanks hyphen") << "(305) 555-1234"
                                                                << "+13055551234";
        QTest::newRow("north american with leading 1") << "1 (305) 555-1234"
                                                       << "+13055551234";
        QTest::newRow("eleven digits starting 1") << "13055551234"
                                                  << "+13055551234";
        QTest::newRow("eight digits") << "5555 1234"
                                      << "+5355551234";
        QTest::newRow("seven digits") << "7-123456"
                                      << "+537123456";
        // A number that already starts with 53 gains only the plus, where the two rows above gain
        // +53.
        QTest::newRow("eight digits starting 53") << "53123456"
                                                  << "+53123456";
        QTest::newRow("seven digits starting 53") << "5312345"
                                                  << "+5312345";
        QTest::newRow("nine digits starting 53") << "53 123 4567"
                                                 << "+531234567";
        // The ten-digit rule wins over the leading 53: 5355551234 becomes +1 and the number, not
        // just a plus and the number.
        QTest::newRow("ten digits starting 53 are north american") << "5355551234"
                                                                   << "+15355551234";
        QTest::newRow("plus keeps its digits") << "+53 (5) 555-1234"
                                               << "+5355551234";
        QTest::newRow("plus with letters kept") << "+1 800 FLOWERS"
                                                << "+1800FLOWERS";
        // Ten digits starting with 0 or 1 do not count as North American, so no +1 is added.
        QTest::newRow("ten digits starting 0") << "0305551234"
                                               << "0305551234";
        QTest::newRow("ten digits starting 1") << "1305551234"
                                               << "1305551234";
        QTest::newRow("six digits") << "123456"
                                    << "123456";
        QTest::newRow("twelve digits") << "123456789012"
                                       << "123456789012";
        QTest::newRow("twelve digits starting 53") << "531234567890"
                                                   << "+531234567890";
        // The dot is not a separator here; it survives the stripping and the prefix goes in front
        // of it.
        QTest::newRow("dots stay") << "555.1234"
                                   << "+53555.1234";
        QTest::newRow("tabs and non-breaking spaces go") << "5555\t1234\u00a0"
                                                         << "+5355551234";
        QTest::newRow("only separators") << " ( ) - "
                                         << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalises() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(WhatsAppService::normalizarTelefono(input), expected);
    }
};

// The Q_OBJECT class lives in this .cpp, so its moc output is included after it.
QUENZAR_TEST_MAIN(TestWhatsAppTelefono)
#include "tst_whatsapp_telefono.moc"
