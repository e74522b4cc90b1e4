/*
 * Feeds short texts to the parsers for REST query strings, realtime filters and frames, and
 * storage object keys, and checks what is accepted, what is refused and what comes out. Most tests
 * are table-driven, with a data slot listing the rows and a slot of the same stem checking one row
 * at a time. The REST tests climb from one filter value through select lists, logic trees and
 * order terms to a whole query string. The realtime tests also cover writing: frames are
 * serialized and read back, and change frames built from pieces are compared with frames encoded
 * whole. Each test builds its own results and errors, so the order they run in does not matter.
 */
#include "http_types.h"
#include "postgrest_grammar.h"
#include "realtime_protocol.h"
#include "storage_service.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Rest;

// QtTest finds the tests as private slots and pairs X with X_data by name, so renaming one of a
// pair without the other leaves the test without its rows.
class TestPostgrestGrammar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows with ok false carry blank op, operand and list: filterValues returns before it reads
    // them, so they state nothing about the parser.
    void filterValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("negated");
        QTest::addColumn<QString>("operand");
        QTest::addColumn<QStringList>("list");

        // Only the first dot separates operator from operand, and a comma or parenthesis means
        // nothing to eq. The list therefore stays empty.
        QTest::newRow("eq keeps the rest verbatim")
            << "eq.a,b(c)" << true << "eq" << false << "a,b(c)" << QStringList{};
        QTest::newRow("eq with dots in the value") << "eq.1.5.2" << true << "eq" << false << "1.5.2" << QStringList{};
        // The "not." prefix sets negated and is cut from op. The operand keeps its raw text,
        // parentheses included, beside the split list.
        QTest::newRow("negated in") << "not.in.(a,b)" << true << "in" << true << "(a,b)" << QStringList{"a", "b"};
        // Inside quotes a comma does not split and a backslash escapes the next character, so the
        // second item becomes c"d. The unquoted third item keeps both of its backslashes.
        QTest::newRow("in with quoted comma and escapes")
            << "in.(\"a,b\",\"c\\\"d\",e\\\\f)" << true << "in" << false << "(\"a,b\",\"c\\\"d\",e\\\\f)"
            << QStringList{"a,b", "c\"d", "e\\\\f"};
        // Empty parentheses must give a list of no items, not a list holding one empty string.
        QTest::newRow("in with an empty list") << "in.()" << true << "in" << false << "()" << QStringList{};
        QTest::newRow("in without parentheses") << "in.a,b" << false << "" << false << "" << QStringList{};
        // The word is matched without regard to case, but the operand keeps the case it was
        // written in.
        QTest::newRow("is null in any case") << "is.NULL" << true << "is" << false << "NULL" << QStringList{};
        QTest::newRow("is with a wrong word") << "is.maybe" << false << "" << false << "" << QStringList{};
        // With a quantifier the items stand in braces instead of parentheses, and op is the bare
        // "like".
        QTest::newRow("like any") << "like(any).{a*,b*}" << true << "like" << false << "{a*,b*}"
                                  << QStringList{"a*", "b*"};
        // Null is a word that "is" accepts, so what gets this refused is the quantifier.
        QTest::newRow("quantifier on is") << "is(any).{null}" << false << "" << false << "" << QStringList{};
        // Parentheses after fts hold a language, not a quantifier: op loses them and the operand
        // is not split into a list.
        QTest::newRow("fts with a language") << "fts(english).cat" << true << "fts" << false << "cat" << QStringList{};
        QTest::newRow("unknown operator") << "equals.5" << false << "" << false << "" << QStringList{};
        QTest::newRow("operator without value") << "eq" << false << "" << false << "" << QStringList{};
        // The dot makes the difference from the row above: "eq" has no operand and fails, while
        // "eq." compares with the empty string.
        QTest::newRow("empty value") << "eq." << true << "eq" << false << "" << QStringList{};
    }

    void filterValues() {
        QFETCH(QString, value);
        QFETCH(bool, ok);
        Filter f;
        ParseError e;
        // The column name is passed in apart from the value, so the rows cover just the text to
        // the right of the equals sign.
        QCOMPARE(parseFilter(QStringLiteral("col"), value, &f, &e), ok);
        if (!ok) {
            // A refusal must come with a message. The filter is not looked at then, so nothing is
            // promised about its content after a failure.
            QVERIFY(!e.message.isEmpty());
            return;
        }
        QFETCH(QString, op);
        QFETCH(bool, negated);
        QFETCH(QString, operand);
        QFETCH(QStringList, list);
        QCOMPARE(f.op, op);
        QCOMPARE(f.negated, negated);
        QCOMPARE(f.value, operand);
        QCOMPARE(f.list, list);
    }

    // Shapes are the text that describe() in selectLists builds. A plain id gives "C::id:" because
    // its alias and cast are empty, and an embed joined as inner starts with "E!".
    void selectLists_data() {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("shape"); // kind:alias:name:cast[children] per item
        QTest::newRow("columns") << "id,numero_orden"
                                 << "C::id:|C::numero_orden:";
        // A single colon puts the alias before the name, a double colon puts the cast after it.
        QTest::newRow("alias and cast") << "emisor:emisor_nombre,total::text"
                                        << "C:emisor:emisor_nombre:|C::total:text";
        // The hint is taken off the relation name. Of the two, inner is what shows in the shape;
        // left prints as a plain E.
        QTest::newRow("star and embeds with hints")
            << "*,destinatarios!left(nombre,telefono),sucursales!inner(nombre)"
            << "*|E::destinatarios:[C::nombre:|C::telefono:]|E!::sucursales:[C::nombre:]";
        // The text after the colon goes into relation as written, here the key column tenant_id,
        // and the alias holds tenants.
        QTest::newRow("embed by key column with alias") << "tenants:tenant_id(nombre,slug)"
                                                        << "E:tenants:tenant_id:[C::nombre:|C::slug:]";
        QTest::newRow("nested embeds") << "id,a(b,c(d))"
                                       << "C::id:|E::a:[C::b:|E::c:[C::d:]]";
        // The shape prints field.name, which is data without the path behind it. The alias is
        // expected to stay empty.
        QTest::newRow("json path takes the last key") << "data->a->>b"
                                                      << "C::data:";
        QTest::newRow("spaces are ignored") << " id , nombre "
                                            << "C::id:|C::nombre:";
    }

    void selectLists() {
        QFETCH(QString, select);
        QFETCH(QString, shape);
        ParseError e;
        const QList<SelectItem> items = parseSelect(select, &e);
        QVERIFY2(e.message.isEmpty(), qPrintable(e.message));
        // A std::function rather than auto, because the lambda calls itself for the children of an
        // embed and needs a name it can capture.
        std::function<QString(const QList<SelectItem> &)> describe = [&](const QList<SelectItem> &list) {
            QStringList parts;
            for (const SelectItem &i : list) {
                if (i.kind == SelectItem::Kind::Star)
                    parts << QStringLiteral("*");
                else if (i.kind == SelectItem::Kind::Column)
                    parts << QStringLiteral("C:%1:%2:%3").arg(i.alias, i.field.name, i.cast);
                else
                    parts << QStringLiteral("E%1:%2:%3:[%4]")
                                 .arg(i.inner ? "!" : "", i.alias, i.relation, describe(i.children));
            }
            return parts.join(QLatin1Char('|'));
        };
        QCOMPARE(describe(items), shape);
    }

    void badSelects_data() {
        QTest::addColumn<QString>("select");
        QTest::newRow("unbalanced") << "id,a(b";
        QTest::newRow("stray close") << "id)";
        QTest::newRow("empty item") << "id,,nombre";
        QTest::newRow("unclosed quote") << "\"id";
        QTest::newRow("spread is not served") << "...a(b)";
    }

    // The returned list is ignored: callers learn of a bad select from the message, so it must be
    // filled for each of these rows.
    void badSelects() {
        QFETCH(QString, select);
        ParseError e;
        parseSelect(select, &e);
        QVERIFY(!e.message.isEmpty());
    }

    void logicTrees() {
        Condition c;
        ParseError e;
        // Commas split conditions only outside quotes and inner parentheses, so this text has four
        // children: two on tipo_repartidor, the negated and-group with its two id bounds, and
        // nombre.
        QVERIFY(parseLogic(QStringLiteral("(tipo_repartidor.is.null,tipo_repartidor.eq.REPARTIDOR,"
                                          "not.and(id.gte.11,id.lte.17),nombre.eq.\"a,b\")"),
                           true, false, &c, &e));
        QCOMPARE(c.kind, Condition::Kind::Or);
        // A failed QCOMPARE leaves the test, which keeps the indexing below within the list.
        QCOMPARE(int(c.children.size()), 4);
        QCOMPARE(c.children[0].filter.op, QStringLiteral("is"));
        QCOMPARE(c.children[2].kind, Condition::Kind::And);
        QVERIFY(c.children[2].negated);
        QCOMPARE(int(c.children[2].children.size()), 2);
        // Here the value must be quoted to hold a comma, and the quotes are gone from the parsed
        // value.
        QCOMPARE(c.children[3].filter.value, QStringLiteral("a,b"));

        Condition inList;
        // The commas inside in.(...) belong to the list, not to the tree. A space needs no quotes,
        // as EN TRANSITO shows.
        QVERIFY(parseLogic(QStringLiteral("(estado.in.(\"POR ENVIAR\",EN TRANSITO),pagada.is.null)"), true, false,
                           &inList, &e));
        QCOMPARE(inList.children[0].filter.list, (QStringList{"POR ENVIAR", "EN TRANSITO"}));

        // In order: no parentheses, one left open, a column without operator, an unknown operator,
        // and an empty group.
        for (const QString &bad : {QStringLiteral("a.eq.1"), QStringLiteral("(a.eq.1"), QStringLiteral("(a)"),
                                   QStringLiteral("(a.zz.1)"), QStringLiteral("()")}) {
            Condition x;
            ParseError err;
            QVERIFY2(!parseLogic(bad, true, false, &x, &err), qPrintable(bad));
        }
    }

    void orderTerms() {
        ParseError e;
        // The second term leaves out both direction and nulls: it must come out ascending with
        // Nulls::Default, which is kept distinct from an explicit first or last. The third splits
        // into relation and field.
        const QList<OrderTerm> terms =
            parseOrder(QStringLiteral("es_principal.desc.nullslast,nombre,directors(last_name).asc.nullsfirst"), &e);
        QCOMPARE(terms.size(), 3);
        QVERIFY(terms[0].desc);
        QCOMPARE(terms[0].nulls, OrderTerm::Nulls::Last);
        QVERIFY(!terms[1].desc);
        QCOMPARE(terms[1].nulls, OrderTerm::Nulls::Default);
        QCOMPARE(terms[2].relation, QStringLiteral("directors"));
        QCOMPARE(terms[2].field.name, QStringLiteral("last_name"));
        QCOMPARE(terms[2].nulls, OrderTerm::Nulls::First);
    }

    void queryParameters() {
        // A dotted key such as destinatarios.nombre belongs to the embed named before the dot, and
        // destinatarios.order is that embed's ordering, not a filter on a column called order.
        const auto params =
            HttpRequest::parseQuery("select=id&tenant_id=eq.T&or=(a.eq.1,b.eq.2)&destinatarios.nombre=ilike.*x*"
                                    "&destinatarios.order=nombre.desc&limit=5&offset=10&columns=a");
        ParsedQuery q;
        ParseError e;
        // The names in the second argument are not read as column filters; otherwise columns=a
        // would count as one.
        QVERIFY(parseQuery(params, {QStringLiteral("columns")}, &q, &e));
        const ResourceQuery *root = q.find(QString());
        QVERIFY(root);
        // The two are the tenant_id filter and the or-group, which counts as one child however
        // many conditions it holds.
        QCOMPARE(int(root->where.children.size()), 2);
        QCOMPARE(*root->limit, 5);
        QCOMPARE(*root->offset, 10);
        const ResourceQuery *embedded = q.find(QStringLiteral("destinatarios"));
        QVERIFY(embedded);
        QCOMPARE(embedded->where.children[0].filter.op, QStringLiteral("ilike"));
        QCOMPARE(embedded->order.size(), 1);

        ParsedQuery bad;
        // A limit has to be a whole number and not negative, so both a minus sign and a word make
        // the whole query fail.
        QVERIFY(!parseQuery(HttpRequest::parseQuery("limit=-1"), {}, &bad, &e));
        QVERIFY(!parseQuery(HttpRequest::parseQuery("limit=ten"), {}, &bad, &e));
    }

    void realtimeFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("eq") << "tenant_id=eq.abc" << true << "tenant_id" << QStringList{};
        // The column ends at the first equals sign; later equals signs and dots belong to the
        // value.
        QTest::newRow("value with dots and equals") << "nombre=eq.a.b=c" << true << "nombre" << QStringList{};
        QTest::newRow("in") << "id=in.(1,2,3)" << true << "id" << QStringList{"1", "2", "3"};
        QTest::newRow("in without parentheses") << "id=in.1,2" << false << "" << QStringList{};
        // Realtime takes fewer operators than the REST filters, where like is accepted.
        QTest::newRow("like is not served") << "nombre=like.a*" << false << "" << QStringList{};
        QTest::newRow("no operator") << "tenant_id=abc" << false << "" << QStringList{};
        QTest::newRow("no column") << "=eq.1" << false << "" << QStringList{};
    }

    void realtimeFilters() {
        QFETCH(QString, filter);
        QFETCH(bool, ok);
        Realtime::ChangeFilter f;
        QString error;
        QCOMPARE(Realtime::parseChangeFilter(filter, &f, &error), ok);
        if (ok) {
            QFETCH(QString, column);
            QFETCH(QStringList, list);
            QCOMPARE(f.column, column);
            QCOMPARE(f.list, list);
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    // The object form names its members, while the array form goes by position: join reference,
    // reference, topic, event, payload. Hence an array of two is refused.
    void phoenixFrames_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("v1 object")
            << QByteArray("{\"topic\":\"realtime:a\",\"event\":\"phx_join\",\"payload\":{},\"ref\":\"1\"}") << true;
        QTest::newRow("v2 array") << QByteArray("[\"1\",\"1\",\"realtime:a\",\"phx_join\",{}]") << true;
        QTest::newRow("numeric ref") << QByteArray(
                                            "{\"topic\":\"phoenix\",\"event\":\"heartbeat\",\"payload\":{},\"ref\":7}")
                                     << true;
        QTest::newRow("not json") << QByteArray("hello") << false;
        QTest::newRow("short array") << QByteArray("[\"1\",\"realtime:a\"]") << false;
        QTest::newRow("payload not an object")
            << QByteArray("{\"topic\":\"t\",\"event\":\"e\",\"payload\":[1]}") << false;
        QTest::newRow("no topic") << QByteArray("{\"event\":\"e\",\"payload\":{}}") << false;
        QTest::newRow("object ref") << QByteArray("{\"topic\":\"t\",\"event\":\"e\",\"payload\":{},\"ref\":{}}")
                                    << false;
    }

    void phoenixFrames() {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        Realtime::Frame f;
        QString error;
        QCOMPARE(Realtime::parseFrame(text, &f, &error), ok);
        if (ok) {
            // What we write back parses to the same frame.
            Realtime::Frame again;
            // The first character of the input picks the form to write, so each row makes the
            // round trip in the protocol form it came in.
            QVERIFY(Realtime::parseFrame(Realtime::serialize(f, text.startsWith('[')), &again, &error));
            QCOMPARE(again.topic, f.topic);
            QCOMPARE(again.ref, f.ref);
        }
    }

    // A change is encoded once and framed per subscriber: each frame must be the very text of the frame encoded
    // whole, in both protocol forms, whatever its topic, reference and change hold.
    void changeFramesMatchWholeFrames_data() {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QJsonValue>("joinRef");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("plain") << "realtime:ordenes_changes_1" << QJsonValue("1") << QList<qint64>{12345};
        // Covers characters that JSON must escape, plus accents and one beyond 16 bits, in both
        // topic and reference, where hand-built text could differ from the encoder's.
        QTest::newRow("quotes, slashes, control, accents")
            << QString("realtime:\"a\\b\"\t\x01ñ€😀/x") << QJsonValue("r\"\\") << QList<qint64>{7, 2147483647, 0};
        // Without ids the frame must still hold an empty array, and a missing join reference is
        // written as JSON null.
        QTest::newRow("no join ref, no ids") << "realtime:x" << QJsonValue(QJsonValue::Null) << QList<qint64>{};
    }
    void changeFramesMatchWholeFrames() {
        QFETCH(QString, topic);
        QFETCH(QJsonValue, joinRef);
        QFETCH(QList<qint64>, ids);
        // The texts are compared byte for byte, so escapes, number format and member order all
        // count. QJsonObject sorts its keys, so the order written here has no effect.
        const QJsonObject data{{"schema", "public"},
                               {"table", "ordenes"},
                               {"type", "UPDATE"},
                               {"errors", QJsonValue::Null},
                               {"record", QJsonObject{{"notas", "línea\n\"dos\" \\ \u0007"}, {"monto", 0.1}}},
                               {"old_record", QJsonObject{{"id", "x"}}},
                               {"columns", QJsonArray{QJsonObject{{"name", "id"}, {"type", "uuid"}}}}};
        QJsonArray idArray;
        for (qint64 id : ids)
            idArray.append(id);
        for (const bool arrayForm : {false, true}) {
            Realtime::Frame f;
            f.topic = topic;
            f.event = "postgres_changes";
            f.payload = QJsonObject{{"ids", idArray}, {"data", data}};
            f.ref = QJsonValue::Null;
            // The object form is expected without the join reference, although changeFrame is
            // handed it in both forms.
            f.joinRef = arrayForm ? joinRef : QJsonValue(QJsonValue::Null);
            // Topic, join reference and change go in already encoded as JSON; this is what lets
            // one encoded change serve many subscribers.
            const QByteArray framed =
                Realtime::changeFrame(Realtime::jsonText(topic), Realtime::jsonText(joinRef), ids,
                                      QJsonDocument(data).toJson(QJsonDocument::Compact), arrayForm);
            QCOMPARE(framed, Realtime::serialize(f, arrayForm));
        }
    }

    // Change frames are written past the WebSocket: their headers must be what a client's WebSocket reads.
    void textFrameHeaders_data() {
        // The first byte, 81, marks a final text frame. The second holds the length up to 125, or
        // 7e or 7f to say that two or eight bytes of length follow, highest byte first. So 126
        // becomes 7e 007e.
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("empty") << qint64(0) << QByteArray::fromHex("8100");
        QTest::newRow("longest in one byte") << qint64(125) << QByteArray::fromHex("817d");
        QTest::newRow("shortest in two bytes") << qint64(126) << QByteArray::fromHex("817e007e");
        QTest::newRow("longest in two bytes") << qint64(65535) << QByteArray::fromHex("817effff");
        QTest::newRow("shortest in eight bytes") << qint64(65536) << QByteArray::fromHex("817f0000000000010000");
        // A length cut to 32 bits would lose the leading 12 and announce 0x3456789a bytes.
        QTest::newRow("beyond 32 bits") << qint64(0x123456789a) << QByteArray::fromHex("817f000000123456789a");
    }
    void textFrameHeaders() {
        QFETCH(qint64, length);
        QFETCH(QByteArray, header);
        QCOMPARE(Realtime::textFrameHeader(length).toHex(), header.toHex());
    }

    // A key is judged segment by segment between slashes: empty, "." and ".." segments are
    // refused, and so is a leading slash. Backslashes and control characters are refused wherever
    // they stand.
    void objectKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "foto.jpg" << true;
        QTest::newRow("folder") << "logos/logo_1.jpg" << true;
        QTest::newRow("unicode and spaces") << "adjuntos/1700_Factura de mayo ñ.pdf" << true;
        QTest::newRow("parent") << "../secret" << false;
        QTest::newRow("parent inside") << "a/../../b" << false;
        QTest::newRow("dot segment") << "a/./b" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        // Split at slashes this is a single segment that is not "..", so the backslash itself has
        // to be refused.
        QTest::newRow("backslash") << "a\\..\\b" << false;
        QTest::newRow("empty segment") << "a//b" << false;
        QTest::newRow("control character") << QString("a\nb") << false;
        QTest::newRow("empty") << "" << false;
    }

    void objectKeys() {
        QFETCH(QString, key);
        QFETCH(bool, ok);
        QCOMPARE(StorageService::validObjectKey(key), ok);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file rather
// than in a header.
QUENZAR_TEST_MAIN(TestPostgrestGrammar)
#include "tst_postgrest_grammar.moc"
