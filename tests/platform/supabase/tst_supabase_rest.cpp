// The table interface on the wire: how filters, values and writes are encoded, and how answers and refusals
// come back, checked against a loopback server that records each request.
#include "platform/supabase/fake_http_server.h"
#include "platform/supabase/supabase_client.h"
#include "support/await_helpers.h"
#include "support/test_app.h"

#include <QRegularExpression>

using BuilderStep = std::function<void(PostgrestFilterBuilder &)>;
// Registers the function type with Qt's meta-type system, which QTest::addColumn and QFETCH need
// to carry a builder step in a data row.
Q_DECLARE_METATYPE(BuilderStep)

namespace {

const QByteArray kJson = "application/json";

// Reads a list the way the backend's grammar does: items end at "," or ")", a quoted item may hold anything,
// with \x standing for x inside quotes.
QStringList parseList(const QString &text) {
    QStringList items;
    // Text without its outer parentheses gives a marker item in place of an empty list, so a
    // comparison with the expected items fails and shows the reason.
    if (!text.startsWith('(') || !text.endsWith(')'))
        return {QStringLiteral("<not a list>")};
    const QString inner = text.mid(1, text.size() - 2);
    qsizetype i = 0;
    // The bound includes the end so that empty items count. "()" gives one empty item, and "(a,)"
    // gives "a" and an empty one: after the comma i equals the size and the loop runs once more.
    while (i <= inner.size()) {
        QString item;
        if (i < inner.size() && inner.at(i) == '"') {
            ++i;
            while (i < inner.size() && inner.at(i) != '"') {
                // The backslash is skipped and the next character taken as it is, even a quote,
                // which therefore does not end the item: q\"x inside quotes reads as q"x. The size
                // check keeps a backslash at the very end from reading past the text.
                if (inner.at(i) == '\\' && i + 1 < inner.size())
                    ++i;
                item += inner.at(i++);
            }
            ++i; // closing quote
        } else {
            // Outside quotes a backslash or a quote in the middle has no special meaning; the item
            // runs up to the next comma.
            while (i < inner.size() && inner.at(i) != ',')
                item += inner.at(i++);
        }
        items << item;
        // Ending here, before the step over the comma, keeps a list without a trailing comma from
        // gaining an empty item.
        if (i >= inner.size())
            break;
        ++i; // comma
    }
    return items;
}

} // namespace

// Sends real requests from the client to a loopback server and judges them by what the server
// recorded. A test may set the server's handler to choose the answer, then builds a request, lets
// awaitTask run it to its end, and reads method, path, headers, query and body through
// lastRequest. The order matters: the handler must be in place before the request starts, and the
// request must have ended before it is inspected. Tests with a _data companion run once per row,
// with a fresh server and client from init.
class TestSupabaseRest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<SupabaseClient> m_client;

    // Gives an empty request when none was recorded, so a request that was not sent shows up as a
    // failed comparison and not as a read from an empty list.
    RecordedRequest lastRequest() const {
        return m_server->requests.isEmpty() ? RecordedRequest() : m_server->requests.last();
    }

private Q_SLOTS:
    // No handler is set here. Tests that look at the request alone use the server's own answer,
    // which they expect to count as success.
    void init() {
        m_server = std::make_unique<FakeHttpServer>();
        SupabaseClientOptions options;
        options.persistSession = false;
        // A long timeout, so that a slow machine does not turn an encoding test into a timeout
        // failure.
        options.requestTimeoutMs = kEsperaLarga;
        m_client = std::make_unique<SupabaseClient>(m_server->url(), QStringLiteral("anon-key"), options);
    }

    void cleanup() {
        // The client is destroyed while the server still exists, the reverse of the order in which
        // init makes them.
        m_client.reset();
        m_server.reset();
    }

    // Key names the query parameter to look up and decoded is its value after percent-decoding, so
    // the rows stay readable and the test checks the wire form on its own.
    void filterValuesAreEncoded_data() {
        QTest::addColumn<BuilderStep>("step");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("decoded");

        // The helper's parameter types convert each literal and lambda to the exact column type.
        // QTest's << operator takes the type from its argument, so a bare lambda or string literal
        // could land in a column of another type.
        auto row = [](const char *name, BuilderStep step, QByteArray key, QString decoded) {
            QTest::newRow(name) << step << key << decoded;
        };
        row(
            "plus", [](auto &b) { b.eq("nombre", "a+b"); }, "nombre", "eq.a+b");
        row(
            "ampersand and equals", [](auto &b) { b.eq("nombre", "a&b=c"); }, "nombre", "eq.a&b=c");
        row(
            "hash", [](auto &b) { b.eq("nombre", "#1"); }, "nombre", "eq.#1");
        row(
            "percent", [](auto &b) { b.eq("nombre", "100%"); }, "nombre", "eq.100%");
        // A plain filter takes the rest of the parameter as its value, so commas and parentheses
        // need no quotes. Within or=(...) the same characters separate conditions and are quoted,
        // as further rows show.
        row(
            "comma and parentheses", [](auto &b) { b.eq("nombre", "a,b(c)"); }, "nombre", "eq.a,b(c)");
        row(
            "quotes and backslash", [](auto &b) { b.eq("nombre", "say \"hi\" \\o/"); }, "nombre", "eq.say \"hi\" \\o/");
        row(
            "blanks kept", [](auto &b) { b.eq("nombre", "  two  words "); }, "nombre", "eq.  two  words ");
        row(
            "non-ascii", [](auto &b) { b.eq("municipio", "Camagüey ñ"); }, "municipio", "eq.Camagüey ñ");
        row(
            "ilike pattern", [](auto &b) { b.ilike("nombre", "%a,b (c)%"); }, "nombre", "ilike.%a,b (c)%");
        row(
            "like", [](auto &b) { b.like("nombre", "Jo%"); }, "nombre", "like.Jo%");
        row(
            "neq bool", [](auto &b) { b.neq("activo", true); }, "activo", "neq.true");
        row(
            "gte date", [](auto &b) { b.gte("fecha", QDate(2026, 3, 2)); }, "fecha", "gte.2026-03-02");
        // The 20 milliseconds are written with three digits, .020; without the padding they would
        // read as a fifth of a second.
        row(
            "gt datetime", [](auto &b) { b.gt("t", QDateTime(QDate(2026, 3, 2), QTime(9, 5, 1, 20))); }, "t",
            "gt.2026-03-02T09:05:01.020");
        row(
            "lt decimal", [](auto &b) { b.lt("peso", 2.5); }, "peso", "lt.2.5");
        row(
            "lte integer", [](auto &b) { b.lte("n", 7); }, "n", "lte.7");
        // QUuid's default text form has braces around it, which must not reach the filter.
        row(
            "uuid without braces", [](auto &b) { b.eq("id", QUuid("{6f1c2a9e-1111-4222-8333-944445555666}")); }, "id",
            "eq.6f1c2a9e-1111-4222-8333-944445555666");
        row(
            "is null", [](auto &b) { b.isNull("repartidor_nombre"); }, "repartidor_nombre", "is.null");
        row(
            "is false", [](auto &b) { b.is("leido", false); }, "leido", "is.false");
        row(
            "in plain",
            [](auto &b) {
                // Items without special characters go unquoted, so the quotes in the next row come
                // from the items and not from the list form.
                b.in("estado", QStringList{"A", "B"});
            },
            "estado", "in.(A,B)");
        row(
            "in quoted",
            [](auto &b) {
                // A blank, a comma, a quote, a backslash, a dot or no text at all makes an item
                // quoted. Inside the quotes a backslash goes before each quote and backslash: q"x
                // becomes "q\"x" and b\s becomes "b\\s". An unquoted a,b would be read as two
                // items.
                b.in("estado", QStringList{"POR ENVIAR", "a,b", "q\"x", "b\\s", "", "x.y"});
            },
            "estado", "in.(\"POR ENVIAR\",\"a,b\",\"q\\\"x\",\"b\\\\s\",\"\",\"x.y\")");
        row(
            "not in",
            [](auto &b) {
                // The negation is a prefix to the operator, and the list behind it is quoted by
                // the same rules as for a plain in.
                b.notFilter("estado", FilterOp::In, QVariantList{"ENTREGADO", "a b"});
            },
            "estado", "not.in.(ENTREGADO,\"a b\")");
        // An invalid QVariant stands for SQL null and is written as the word null.
        row(
            "not is null", [](auto &b) { b.notFilter("x", FilterOp::Is, QVariant()); }, "x", "not.is.null");
        row(
            "or of typed conditions",
            [](auto &b) {
                // Here commas and parentheses belong to the grammar of the group, so a value that
                // contains them must be quoted or it would split the condition.
                b.or_({Condition::ilike("nombre", "%a,b%"), Condition::eq("telefono", "+53 (5)")});
            },
            "or", "(nombre.ilike.\"%a,b%\",telefono.eq.\"+53 (5)\")");
        row(
            "or nested and negated",
            [](auto &b) {
                // A negated group has not. in front of its and(...). A negated single condition
                // has it between column and operator, as in a.not.eq.x.
                b.or_({Condition::eq("id", 14),
                       Condition::and_({Condition::gte("id", 11), Condition::lte("id", 17)}).negated()});
            },
            "or", "(id.eq.14,not.and(id.gte.11,id.lte.17))");
        row(
            "or with list and null",
            [](auto &b) {
                // Inside a group the list keeps its own parentheses and its items are quoted one
                // by one; quoting the list as a whole would turn it into a single text value.
                b.or_({Condition::in("estado", {"A", "B C"}), Condition::isNull("x")});
            },
            "or", "(estado.in.(A,\"B C\"),x.is.null)");
        row(
            "or negated condition", [](auto &b) { b.or_({Condition::eq("a", "x").negated()}); }, "or", "(a.not.eq.x)");
        // Without further arguments the order is descending with nulls last, so a caller who wants
        // ascending order has to ask for it.
        row(
            "order default", [](auto &b) { b.order("created_at"); }, "order", "created_at.desc.nullslast");
        // A second call adds to the same parameter and does not replace it; the third argument
        // puts nulls first.
        row(
            "order two keys", [](auto &b) { b.order("a", true).order("b", false, true); }, "order",
            "a.asc.nullslast,b.desc.nullsfirst");
        row(
            "limit", [](auto &b) { b.limit(100); }, "limit", "100");
    }

    void filterValuesAreEncoded() {
        QFETCH(BuilderStep, step);
        QFETCH(QByteArray, key);
        QFETCH(QString, decoded);

        PostgrestFilterBuilder builder = m_client->from("ordenes").select("id");
        // The step changes the builder in place through the reference, so the return value of the
        // chained call can be dropped.
        step(builder);
        QVERIFY(awaitTask(builder.rows()).ok());

        const QByteArrayList raw = lastRequest().rawParams(key);
        // Exactly one parameter of this name: two calls to order must end up joined in one value.
        QCOMPARE(raw.size(), 1);
        // Only unreserved characters and %XX on the wire: nothing the query syntax could read.
        static const QRegularExpression safe(QStringLiteral("^([A-Za-z0-9._~*-]|%[0-9A-F]{2})*$"));
        // The raw bytes are checked before decoding, because decoding leaves a bare + as it is and
        // would hide it. For a+b the wire must hold a%2Bb, since a query parser may read + as a
        // blank.
        QVERIFY2(safe.match(QString::fromLatin1(raw.first())).hasMatch(), raw.first().constData());
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(raw.first())), decoded);
    }

    // These values go straight into the list encoder, with no request, and are read back by
    // parseList. The check therefore does not depend on how the encoder chooses to quote, just on
    // whether the items survive.
    void listItemsSurviveTheGrammar_data() {
        QTest::addColumn<QStringList>("values");
        QTest::newRow("plain") << QStringList{"a", "b"};
        QTest::newRow("separators") << QStringList{"a,b", "(x)", "p.q", "k:v"};
        // Without the C++ escapes the items are one quote, one backslash, a backslash followed by
        // a quote between a and b, and two backslashes.
        QTest::newRow("quotes and backslashes") << QStringList{"\"", "\\", "a\\\"b", "\\\\"};
        QTest::newRow("blanks and empty") << QStringList{" ", "", "two words", "tab\there"};
        QTest::newRow("url characters") << QStringList{"a+b", "c&d", "#", "100%", "e=f"};
        QTest::newRow("the word null") << QStringList{"null", "NULL", "nullish"};
    }

    void listItemsSurviveTheGrammar() {
        QFETCH(QStringList, values);
        QVariantList list;
        for (const QString &v : values)
            list << v;
        // Compares the items in order and number, so an item split at a comma or an empty item
        // that got lost is noticed.
        QCOMPARE(parseList(PostgrestEncoding::list(list)), values);
    }

    void selectDropsBlanksOutsideQuotes() {
        // Blanks around column names are there for the reader and must go, while the one in "my
        // col" is part of a quoted name and has to stay.
        QVERIFY(
            awaitTask(m_client->from("ordenes").select(" id, nombre ,\"my col\", d:destinatarios!left(nombre)").rows())
                .ok());
        const QByteArrayList raw = lastRequest().rawParams("select");
        QCOMPARE(raw.size(), 1);
        QCOMPARE(QByteArray::fromPercentEncoding(raw.first()), "id,nombre,\"my col\",d:destinatarios!left(nombre)");
        QCOMPARE(lastRequest().method, "GET");
        QCOMPARE(lastRequest().path(), "/rest/v1/ordenes");
    }

    void rangeSetsOffsetAndLimit() {
        // Both ends of the range count, so 10 to 19 gives a limit of 19 - 10 + 1 = 10. The range
        // also replaces the earlier limit of 5, and no second limit parameter may be left.
        QVERIFY(awaitTask(m_client->from("ordenes").select().limit(5).range(10, 19).rows()).ok());
        QCOMPARE(lastRequest().rawParams("offset"), QByteArrayList{"10"});
        QCOMPARE(lastRequest().rawParams("limit"), QByteArrayList{"10"});
    }

    void writesSendMethodPreferAndBody_data() {
        QTest::addColumn<BuilderStep>("unused");
        // Selects the case in the switch of writesSendMethodPreferAndBody; a new row needs a
        // number that has a case there.
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("prefer");
        QTest::addColumn<QStringList>("params"); // decoded key=value, in order
        QTest::addColumn<QByteArray>("body");

        // A plain insert asks for nothing back, so there is neither a Prefer header nor a select
        // parameter.
        QTest::newRow("insert") << BuilderStep() << 0 << QByteArray("POST") << QByteArray() << QStringList()
                                << QByteArray("{\"a\":1}");
        QTest::newRow("insert returning")
            << BuilderStep() << 1 << QByteArray("POST") << QByteArray("return=representation")
            << QStringList{"select=id,numero_orden"} << QByteArray("{\"a\":1}");
        // The rows have different keys, so the columns parameter names the union of them, a and b,
        // each in quotes. A single object, as in the row above, needs no such list.
        QTest::newRow("insert rows names their columns")
            << BuilderStep() << 2 << QByteArray("POST") << QByteArray() << QStringList{"columns=\"a\",\"b\""}
            << QByteArray("[{\"a\":1},{\"b\":2}]");
        // The false passed to insert asks the backend to fill missing columns with their defaults,
        // and not with null.
        QTest::newRow("insert with defaults")
            << BuilderStep() << 3 << QByteArray("POST") << QByteArray("missing=default") << QStringList()
            << QByteArray("{\"a\":1}");
        // Two preferences share one header, and the parameters are compared in the order sent,
        // select before on_conflict. The blank in "tenant_id, fecha_salida" is gone.
        QTest::newRow("upsert on conflict")
            << BuilderStep() << 4 << QByteArray("POST")
            << QByteArray("resolution=merge-duplicates, return=representation")
            << QStringList{"select=*", "on_conflict=tenant_id,fecha_salida"} << QByteArray("{\"a\":1}");
        QTest::newRow("upsert ignoring duplicates")
            << BuilderStep() << 5 << QByteArray("POST") << QByteArray("resolution=ignore-duplicates") << QStringList()
            << QByteArray("{\"a\":1}");
        QTest::newRow("update filtered") << BuilderStep() << 6 << QByteArray("PATCH") << QByteArray()
                                         << QStringList{"id=eq.7", "tenant_id=eq.t 1"}
                                         << QByteArray("{\"estado\":\"EN REPARTO\"}");
        // The filter is chained before select in this case, yet select comes first on the wire.
        QTest::newRow("delete returning")
            << BuilderStep() << 7 << QByteArray("DELETE") << QByteArray("return=representation")
            << QStringList{"select=id", "id=eq.7"} << QByteArray();
    }

    void writesSendMethodPreferAndBody() {
        QFETCH(int, which);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, prefer);
        QFETCH(QStringList, params);
        QFETCH(QByteArray, body);

        // A write that returns nothing is answered with 201 and no body. This must count as
        // success with zero rows, not as unreadable JSON.
        m_server->handler = [](const RecordedRequest &) { return CannedResponse{201, "", {}}; };
        const QJsonObject row{{"a", 1}};
        // Each case fills the optional, and builder is dereferenced afterwards without a check, so
        // which has to stay within 0 to 7.
        std::optional<PostgrestFilterBuilder> builder;
        switch (which) {
        case 0:
            builder = m_client->from("t").insert(row);
            break;
        case 1:
            builder = m_client->from("t").insert(row).select("id, numero_orden");
            break;
        case 2:
            builder = m_client->from("t").insert(QJsonArray{QJsonObject{{"a", 1}}, QJsonObject{{"b", 2}}});
            break;
        case 3:
            builder = m_client->from("t").insert(row, false);
            break;
        case 4:
            builder = m_client->from("t").upsert(row, "tenant_id, fecha_salida").select();
            break;
        case 5:
            builder = m_client->from("t").upsert(row, {}, true);
            break;
        case 6:
            // Filters are sent in the order they were chained, and the blank in the value t 1
            // comes back after decoding.
            builder = m_client->from("t").update({{"estado", "EN REPARTO"}}).eq("id", 7).eq("tenant_id", "t 1");
            break;
        case 7:
            builder = m_client->from("t").remove().eq("id", 7).select("id");
            break;
        }
        const auto result = awaitTask(builder->rows());
        QVERIFY2(result.ok(), qPrintable(result.errorText()));
        QCOMPARE(result.value->size(), 0); // empty answer of a write

        const RecordedRequest request = lastRequest();
        QCOMPARE(request.method, method);
        QCOMPARE(request.header("prefer"), prefer);
        QStringList decoded;
        // Splitting an empty query would give one empty entry, which would not equal the empty
        // list expected for a plain insert.
        if (!request.query().isEmpty()) {
            // Pairs are split before they are decoded; done the other way round, an encoded &
            // inside a value would look like a separator.
            for (const QByteArray &pair : request.query().split('&'))
                decoded << QString::fromUtf8(QByteArray::fromPercentEncoding(pair));
        }
        QCOMPARE(decoded, params);
        QCOMPARE(request.body, body);
        // The delete has no body, so its content type is not looked at.
        if (!body.isEmpty())
            QCOMPARE(request.header("content-type"), kJson);
    }

    void writtenRowsComeBack() {
        m_server->handler = [](const RecordedRequest &) {
            return CannedResponse{201, "[{\"id\":\"x\",\"numero_orden\":\"A-17\"}]", {{"Content-Type", kJson}}};
        };
        // With single() the written row comes back as an object and not as an array with one
        // element, so the values can be read without an index.
        const auto row = awaitTask(m_client->from("ordenes")
                                       .insert(QJsonObject{{"estado", "POR ENVIAR"}})
                                       .select("numero_orden, id")
                                       .single());
        QVERIFY2(row.ok(), qPrintable(row.errorText()));
        QCOMPARE(row.value->value("numero_orden").toString(), QStringLiteral("A-17"));
        // This Accept value is how PostgREST is asked for exactly one object; the rows form uses
        // plain application/json.
        QCOMPARE(lastRequest().header("accept"), QByteArray("application/vnd.pgrst.object+json"));
    }

    // Both expectations are empty in the rows where no record exists and that is allowed:
    // maybeSingle then succeeds without a value.
    void singleAndMaybeSingle_data() {
        QTest::addColumn<bool>("maybe");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expectedId");   // empty: none
        QTest::addColumn<QString>("expectedCode"); // a failure with this code

        // This body and the next have the same code and message and differ in the details alone. A
        // maybeSingle on a write has to tell them apart there: no rows is an allowed result, two
        // rows remain an error.
        const QByteArray noRows =
            "{\"code\":\"PGRST116\",\"details\":\"The result contains 0 rows\",\"hint\":null,\"message\":\"Cannot "
            "coerce the result to a single JSON object\"}";
        const QByteArray twoRows =
            "{\"code\":\"PGRST116\",\"details\":\"The result contains 2 rows\",\"hint\":null,\"message\":\"Cannot "
            "coerce the result to a single JSON object\"}";
        QTest::newRow("single one") << false << QByteArray("GET") << 200 << QByteArray("{\"id\":\"a\"}") << "a"
                                    << "";
        QTest::newRow("single none") << false << QByteArray("GET") << 406 << noRows << ""
                                     << "PGRST116";
        QTest::newRow("single two") << false << QByteArray("GET") << 406 << twoRows << ""
                                    << "PGRST116";
        // The server ignores the request for one object and sends two rows with status 200. The
        // client must notice this itself and report the same code as the backend would.
        QTest::newRow("single from a server that answers arrays")
            << false << QByteArray("GET") << 200 << QByteArray("[{\"id\":\"a\"},{\"id\":\"b\"}]") << ""
            << "PGRST116";
        QTest::newRow("maybe none") << true << QByteArray("GET") << 200 << QByteArray("[]") << ""
                                    << "";
        QTest::newRow("maybe one") << true << QByteArray("GET") << 200 << QByteArray("[{\"id\":\"a\"}]") << "a"
                                   << "";
        // For a GET the client receives the array and counts it, so the failure arises on this
        // side although the status is 200.
        QTest::newRow("maybe two") << true << QByteArray("GET") << 200 << QByteArray("[{\"id\":\"a\"},{\"id\":\"b\"}]")
                                   << ""
                                   << "PGRST116";
        // The backend refuses with 406 when no row was changed, and maybeSingle turns this refusal
        // into success without a value.
        QTest::newRow("maybe write none") << true << QByteArray("PATCH") << 406 << noRows << ""
                                          << "";
        QTest::newRow("maybe write two") << true << QByteArray("PATCH") << 406 << twoRows << ""
                                         << "PGRST116";
    }

    void singleAndMaybeSingle() {
        QFETCH(bool, maybe);
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expectedId);
        QFETCH(QString, expectedCode);

        // Status and body are captured by reference, which works because the request is awaited
        // before this function returns.
        m_server->handler = [&](const RecordedRequest &) {
            return CannedResponse{status, body, {{"Content-Type", kJson}}};
        };
        // The update needs select("id") as well: without it the backend would not be asked to
        // return the changed row.
        PostgrestFilterBuilder builder = method == "GET"
                                             ? m_client->from("usuarios").select("id").eq("email", "a@b.c")
                                             : m_client->from("usuarios").update({{"x", 1}}).eq("id", 1).select("id");
        QString gotId;
        std::optional<PostgrestException> failure;
        if (maybe) {
            const auto result = awaitTask(builder.maybeSingle());
            failure = result.errorAs<PostgrestException>();
            // Two levels are checked: whether the call succeeded, and whether it found a row. An
            // empty inner value leaves gotId empty, just like a failure, so the code comparison
            // below tells the two apart.
            if (result.ok() && *result.value)
                gotId = (*result.value)->value("id").toString();
            // A GET asks for rows and decides here; a write asks the backend for one object.
            QCOMPARE(lastRequest().header("accept"), method == "GET" ? QByteArray("application/json")
                                                                     : QByteArray("application/vnd.pgrst.object+json"));
        } else {
            const auto result = awaitTask(builder.single());
            failure = result.errorAs<PostgrestException>();
            if (result.ok())
                gotId = result.value->value("id").toString();
            QCOMPARE(lastRequest().header("accept"), QByteArray("application/vnd.pgrst.object+json"));
        }
        QCOMPARE(gotId, expectedId);
        QCOMPARE(failure ? failure->code() : QString(), expectedCode);
        // The 406 holds also for the rows answered with 200, where the client itself found too
        // many rows. Callers can thus treat both origins alike.
        if (failure)
            QCOMPARE(failure->status(), 406);
    }

    // textHas is a piece that must appear in the text for the log; the other columns are compared
    // whole with the fields of the exception.
    void refusalsCarryTheBackendFields_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("textHas");

        QTest::newRow("unique violation") << 409
                                          << QByteArray("{\"code\":\"23505\",\"details\":\"Key (slug)=(x) already "
                                                        "exists.\",\"hint\":null,\"message\":\"duplicate key value "
                                                        "violates unique constraint \\\"tenants_slug_key\\\"\"}")
                                          << "23505"
                                          << "duplicate key value violates unique constraint \"tenants_slug_key\""
                                          << "Key (slug)=(x) already exists."
                                          << "code: 23505";
        // The details are null in this answer and read as empty text, in contrast to the row
        // above, where they carry the key.
        QTest::newRow("row security") << 403
                                      << QByteArray(
                                             "{\"code\":\"42501\",\"details\":null,\"hint\":null,\"message\":\"new row "
                                             "violates row-level security policy for table \\\"ordenes\\\"\"}")
                                      << "42501"
                                      << "new row violates row-level security policy for table \"ordenes\""
                                      << ""
                                      << "42501";
        // This answer has no code field, so the code is empty; the message must still be taken
        // from the JSON.
        QTest::newRow("gateway key refusal") << 401
                                             << QByteArray("{\"message\":\"Invalid API key\",\"hint\":\"Double check "
                                                           "your Supabase `anon` or `service_role` API key.\"}")
                                             << ""
                                             << "Invalid API key"
                                             << ""
                                             << "Invalid API key";
        // A body that is not JSON becomes the message as it stands, so what a proxy said is not
        // lost.
        QTest::newRow("html from a proxy") << 502 << QByteArray("<html>Bad Gateway</html>") << ""
                                           << "<html>Bad Gateway</html>"
                                           << ""
                                           << "Bad Gateway";
        // With nothing to quote, the message is made from the status.
        QTest::newRow("empty body") << 500 << QByteArray() << ""
                                    << "HTTP 500"
                                    << ""
                                    << "HTTP 500";
    }

    void refusalsCarryTheBackendFields() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, details);
        QFETCH(QString, textHas);

        m_server->handler = [&](const RecordedRequest &) { return CannedResponse{status, body, {}}; };
        const auto result = awaitTask(m_client->from("tenants").insert(QJsonObject{{"slug", "x"}}).rows());
        const auto failure = result.errorAs<PostgrestException>();
        // This shows that the failure has the expected type, and it stops the test before the
        // lines below dereference an empty result.
        QVERIFY(failure);
        QCOMPARE(failure->code(), code);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->details().toString(), details);
        QCOMPARE(failure->status(), status);
        QVERIFY2(failure->registro().contains(textHas), qPrintable(failure->registro()));
        QVERIFY(failure->registro().startsWith(QLatin1String("PostgrestException(")));
    }

    void countReadsTheTotal() {
        m_server->handler = [](const RecordedRequest &) {
            // Status 206 is a success that carries part of the rows. Content-Range 0-1/57 means
            // rows 0 to 1 out of 57, so the count is 57 while the data holds 2.
            return CannedResponse{
                206, "[{\"id\":1},{\"id\":2}]", {{"Content-Type", kJson}, {"Content-Range", "0-1/57"}}};
        };
        const auto result = awaitTask(m_client->from("mensajes_soporte").select("id").eq("leido", false).count());
        QVERIFY2(result.ok(), qPrintable(result.errorText()));
        QCOMPARE(result.value->count, std::optional<qint64>(57));
        QCOMPARE(result.value->data.toArray().size(), 2);
        // The total is counted by the backend on request, so count() has to send this preference.
        QCOMPARE(lastRequest().header("prefer"), QByteArray("count=exact"));

        // Without count() the header's total is not read.
        const auto plain = awaitTask(m_client->from("mensajes_soporte").select("id").execute());
        QVERIFY(plain.ok());
        QVERIFY(!plain.value->count);
    }

    void rpcAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("expected");
        QTest::addColumn<QString>("errorCode");
        QTest::newRow("number") << 200 << QByteArray("1234.5") << QJsonValue(1234.5) << "";
        QTest::newRow("text") << 200 << QByteArray("\"hecho\"") << QJsonValue("hecho") << "";
        QTest::newRow("rows") << 200 << QByteArray("[{\"id\":1}]") << QJsonValue(QJsonArray{QJsonObject{{"id", 1}}})
                              << "";
        // A function without a result is answered with 204 and no body, which must give JSON null
        // and not a parse error.
        QTest::newRow("void") << 204 << QByteArray() << QJsonValue(QJsonValue::Null) << "";
        // The expected value is a filler here; rpcAnswers compares the code when errorCode is not
        // empty.
        QTest::newRow("missing function")
            << 404
            << QByteArray("{\"code\":\"PGRST202\",\"details\":null,\"hint\":null,\"message\":\"Could not find the "
                          "function public.x in the schema cache\"}")
            << QJsonValue() << "PGRST202";
    }

    void rpcAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, expected);
        QFETCH(QString, errorCode);

        m_server->handler = [&](const RecordedRequest &) {
            return CannedResponse{status, body, {{"Content-Type", kJson}}};
        };
        // The arguments travel as a JSON body in a POST, not in the query, so the blank in t 1
        // needs no encoding.
        const auto result = awaitTask(m_client->rpc("get_recaudacion_actual", {{"p_tenant_id", "t 1"}}));
        QCOMPARE(lastRequest().method, QByteArray("POST"));
        QCOMPARE(lastRequest().path(), QByteArray("/rest/v1/rpc/get_recaudacion_actual"));
        QCOMPARE(lastRequest().body, QByteArray("{\"p_tenant_id\":\"t 1\"}"));
        // An empty errorCode marks the rows that must succeed.
        if (errorCode.isEmpty()) {
            QVERIFY2(result.ok(), qPrintable(result.errorText()));
            QCOMPARE(*result.value, expected);
        } else {
            QCOMPARE(result.errorAs<PostgrestException>()->code(), errorCode);
        }
    }

    // With no session the public key is sent twice, as apikey and as bearer token; the realtime
    // join does the same with its access_token.
    void signedOutRequestsUseThePublicKey() {
        QVERIFY(awaitTask(m_client->from("paises").select().rows()).ok());
        QCOMPARE(lastRequest().header("apikey"), QByteArray("anon-key"));
        QCOMPARE(lastRequest().header("authorization"), QByteArray("Bearer anon-key"));
    }

    void awaitingTheBuilderGivesRows() {
        m_server->handler = [](const RecordedRequest &) {
            return CannedResponse{200, "[{\"id\":1},{\"id\":2},{\"id\":3}]", {{"Content-Type", kJson}}};
        };
        // The client is passed as a parameter and not captured. Parameters are copied into the
        // coroutine's frame, whereas the lambda object is a temporary that is gone after this
        // statement, so a capture would dangle once the coroutine resumes.
        auto task = [](SupabaseClient *client) -> QCoro::Task<int> {
            // The builder is awaited directly, with no call to rows(), and yields the array of
            // rows.
            const QJsonArray rows = co_await client->from("ordenes").select("id").eq("tenant_id", "t").limit(3);
            co_return int(rows.size());
        }(m_client.get());
        // A QCoro task cannot be copied, so it is moved into the helper that runs it.
        const auto result = awaitTask(std::move(task));
        QVERIFY(result.ok());
        QCOMPARE(*result.value, 3);
    }

    void unreadableAnswerIsAnError() {
        m_server->handler = [](const RecordedRequest &) {
            // The status says success but the JSON is cut off. The caller must get an error, since
            // an empty result would look like a table without rows.
            return CannedResponse{200, "[{\"id\":", {{"Content-Type", kJson}}};
        };
        const auto result = awaitTask(m_client->from("ordenes").select().rows());
        QVERIFY(result.errorAs<PostgrestException>());
    }
};

QUENZAR_TEST_MAIN(TestSupabaseRest)
#include "tst_supabase_rest.moc"
