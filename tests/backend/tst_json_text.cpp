#include "json_text.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A request body's members as they were written, which the gateway hands to the database so that numbers keep
// their digits: each value exactly, whatever strings, nesting, escapes and blanks surround it.
class TestJsonText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void members_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("written"); // empty: no such member
        QTest::newRow("number digits") << QByteArray("{\"a\":0.30,\"b\":1}") << "a" << QByteArray("0.30");
        QTest::newRow("big integer") << QByteArray("{\"a\": 12345678901234567890 }") << "a"
                                     << QByteArray("12345678901234567890");
        QTest::newRow("exponent, last member")
            << QByteArray("{\"x\":\"y\",\"a\":-1.5E+3}") << "a" << QByteArray("-1.5E+3");
        QTest::newRow("blanks and new lines")
            << QByteArray("\n{ \"a\" :\t[1, 2]\r\n}\n") << "a" << QByteArray("[1, 2]");
        QTest::newRow("string with braces and quotes")
            << QByteArray("{\"s\":\"} ] \\\" {\",\"a\":2.50}") << "a" << QByteArray("2.50");
        QTest::newRow("the string itself")
            << QByteArray("{\"s\":\"} ] \\\" {\",\"a\":2}") << "s" << QByteArray("\"} ] \\\" {\"");
        QTest::newRow("nested object with strings")
            << QByteArray("{\"o\":{\"k\":\"}\",\"n\":[0.10,{\"z\":\"]\"}]},\"a\":3}") << "o"
            << QByteArray("{\"k\":\"}\",\"n\":[0.10,{\"z\":\"]\"}]}");
        QTest::newRow("member after a nested one")
            << QByteArray("{\"o\":{\"k\":[[]]},\"a\":3.0}") << "a" << QByteArray("3.0");
        QTest::newRow("escaped key") << QByteArray("{\"p\\u005fa\":7.70}") << "p_a" << QByteArray("7.70");
        QTest::newRow("repeated key keeps the last")
            << QByteArray("{\"a\":1.10,\"a\":2.20}") << "a" << QByteArray("2.20");
        QTest::newRow("literals") << QByteArray("{\"t\":true,\"n\":null,\"a\":false}") << "n" << QByteArray("null");
        QTest::newRow("not an object") << QByteArray("[{\"a\":1}]") << "a" << QByteArray();
        QTest::newRow("empty object") << QByteArray("{}") << "a" << QByteArray();
    }
    void members() {
        QFETCH(QByteArray, body);
        QFETCH(QString, key);
        QFETCH(QByteArray, written);
        QJsonParseError error;
        QJsonDocument::fromJson(body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError); // the gateway reads only bodies that parse
        const QHash<QString, QByteArray> m = JsonText::members(body);
        QCOMPARE(m.value(key), written);
        // The text is the value the gateway's own parser took for that key (the last of repeated keys too).
        if (!written.isEmpty())
            QCOMPARE(QJsonDocument::fromJson("[" + written + "]").array().at(0),
                     QJsonDocument::fromJson(body).object().value(key));
    }
};

QUENZAR_TEST_MAIN(TestJsonText)
#include "tst_json_text.moc"
