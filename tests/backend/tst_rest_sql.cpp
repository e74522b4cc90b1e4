/*
 * Checks, without a database, what request text becomes on its way to SQL and which byte streams
 * the HTTP guard lets through. A small two-table schema is built once before the tests run and
 * shared by those that generate SQL: they parse a query string, build a read from it and inspect
 * the text and its bound values. The guard tests feed raw request bytes and compare the final
 * verdict, reusing one helper that cuts the same stream in several ways. Others call the status
 * mapping and the route parser directly, and the last one sends a large upload through a real
 * local socket. Slots with a _data twin run once per row of it, and fetch their columns by name.
 */
#include "http_types.h"
#include "postgrest_grammar.h"
#include "request_guard.h"
#include "rest_service.h"
#include "rest_sql.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QTcpServer>
#include <QTcpSocket>

// The statements the gateway builds from a request, and the framing guard in front of its HTTP server: what a
// crafted request may and may not turn into, without a database.
class TestRestSql : public QObject {
    Q_OBJECT

    std::shared_ptr<const SchemaCache> schema;

    // The one type name fills both udtName and sqlType, so a fixture column has no separate
    // internal name; the other fields keep their defaults.
    static SchemaColumn column(const QString &name, const QString &type = QStringLiteral("text")) {
        SchemaColumn c;
        c.name = name;
        c.udtName = type;
        c.sqlType = type;
        return c;
    }

    // Builds the read of `table` for a query string; false with `error` when the request is refused.
    bool build(const QString &table, const QByteArray &queryString, SqlText *sql, QString *error) {
        // Runs in two stages that fail differently: the parser refuses bad grammar before the
        // schema is touched, and the builder refuses what parses but cannot be turned into a
        // statement. The error text starts with the code in both cases, so tests can tell the
        // stages apart by prefix.
        Rest::ParsedQuery query;
        Rest::ParseError perr;
        if (!Rest::parseQuery(HttpRequest::parseQuery(queryString), {}, &query, &perr)) {
            *error = QStringLiteral("PGRST100: ") + perr.message; // what the REST layer answers
            return false;
        }
        RestSqlBuilder builder(*schema, query);
        RestError rerr;
        // The relation is dereferenced without a check, so the table must be one of those
        // initTestCase puts in the schema. The final 1000 is the row cap that readsAreCapped
        // expects to see bound.
        if (!builder.selectStatement(*schema->relation(table), SqlText::ident(table), true, true, sql, &rerr, 1000)) {
            *error = rerr.code + QStringLiteral(": ") + rerr.message + QStringLiteral(" ") + rerr.details.toString();
            return false;
        }
        return true;
    }

    // The "?" outside quoted names, as the driver will number them.
    static int markers(const QString &text) {
        // A null quote means the scan is outside quotes. In "a?b" = ? the first mark is inside a
        // quoted name and is passed over, so the result is 1. A doubled quote inside a name closes
        // and at once reopens the quoted state, which leaves the count right.
        int n = 0;
        QChar quote;
        for (const QChar c : text) {
            if (!quote.isNull()) {
                // Only the character that opened the quoted part closes it, so an apostrophe
                // inside a double-quoted name does not end the name.
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('?')) {
                ++n;
            }
        }
        return n;
    }

    // The guard's verdict on the row's stream, fed whole, in pieces of 7 bytes and byte by byte; and so again with
    // the bytes it takes without looking (a body's) skipped, as the socket does.
    static void guardVerdict() {
        // Fetches its columns from the row of whichever test is running, so a data function that
        // uses this helper must name them stream and verdict. A failed comparison returns from
        // this helper only, which is why the slots calling it do nothing afterwards.
        QFETCH(QByteArray, stream);
        QFETCH(int, verdict);
        for (const bool skipping : {false, true}) {
            // The first piece size is larger than any stream here, so it feeds everything at once;
            // 7 and 1 put the cuts inside line ends, header names and chunk sizes, where a guard
            // that kept too little state between calls would give another verdict.
            for (const int piece : {1 << 30, 7, 1}) {
                // This leaves out the rows with bodies of half a megabyte and more; those with
                // 65,537 bytes of body still run byte by byte.
                if (piece == 1 && stream.size() > 200000)
                    continue; // byte by byte only for the small ones
                // In order: the request line, the headers, a body in general, and the body of a
                // function call. The rows below are computed from these numbers, so changing one
                // here means changing the sizes there. A new guard is made for each pass because
                // it carries state from one piece to the next.
                HttpRequestGuard guard({16 * 1024, 32 * 1024, 1024 * 1024, 64 * 1024});
                HttpRequestGuard::Verdict last = HttpRequestGuard::Verdict::Continue;
                // Stops at the first verdict other than Continue, so whatever follows a refusal in
                // the stream is never fed.
                for (qsizetype i = 0; i < stream.size() && last == HttpRequestGuard::Verdict::Continue;) {
                    qsizetype n = qMin<qsizetype>(piece, stream.size() - i);
                    if (skipping) {
                        // Capped at the current piece, so a skip never runs past the bytes that
                        // have arrived. With a piece of 7 and 3 blind bytes left, 3 are skipped
                        // and the other 4 are fed as the start of what follows the body.
                        const qint64 blind = qMin<qint64>(n, guard.blindBytes());
                        guard.skip(blind);
                        i += blind;
                        n -= blind;
                    }
                    // A piece that lies wholly within a body is skipped to its end and leaves
                    // nothing to feed; the verdict then stays Continue.
                    if (n > 0)
                        last = guard.feed(QByteArrayView(stream).sliced(i, n));
                    i += n;
                }
                // Compared after each pass, so a verdict that depends on how the bytes were cut,
                // or on whether body bytes were skipped, fails the row.
                QCOMPARE(int(last), verdict);
            }
        }
    }

private Q_SLOTS:
    // Qt Test calls this once before the other slots, so they can all read the schema; none of
    // them changes it.
    void initTestCase() {
        SchemaRelation paises;
        paises.name = QStringLiteral("paises");
        // The jsonb column is there for the ->> row, where the key chosen by the request has to go
        // into the statement.
        paises.columns = {column("id", "uuid"), column("nombre"), column("datos", "jsonb")};
        SchemaRelation provincias;
        provincias.name = QStringLiteral("provincias");
        provincias.columns = {column("id", "uuid"), column("pais_id", "uuid"), column("nombre")};
        // This key from provincias.pais_id to paises.id is what lets a read of paises embed
        // provincias.
        SchemaForeignKey key;
        key.name = QStringLiteral("provincias_pais_id_fkey");
        key.table = QStringLiteral("provincias");
        key.columns = {QStringLiteral("pais_id")};
        key.refTable = QStringLiteral("paises");
        key.refColumns = {QStringLiteral("id")};
        schema = SchemaCache::fromParts(QStringLiteral("public"), {paises, provincias}, {key});
    }

    // Names a request chooses (aliases, JSON keys) and values only ever end up quoted or bound: the text keeps
    // exactly one marker per value, whatever bytes the request held.
    void requestTextNeverBecomesSql_data() {
        // The queries are percent-encoded as they would be on the wire, so the dangerous
        // characters appear only after decoding: %3F is a question mark, %22 a double quote, %27
        // an apostrophe and %01 a control byte.
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("mustNotAppear"); // outside quoted names
        QTest::newRow("control byte as alias") << QByteArray("select=%01:id") << "";
        QTest::newRow("control bytes around an alias") << QByteArray("select=%01a%01:id,%01%01:nombre") << "";
        // The two aliases contain a question mark and the filter binds one value. Only the
        // filter's marker may count, so an alias left unquoted would make more markers than
        // values.
        QTest::newRow("marker in an alias") << QByteArray("select=%3F:id,a%3Fb:nombre&nombre=eq.x") << "";
        // Decodes to the alias a";select 1--" whose own quote would end the quoted name early
        // unless it is doubled.
        QTest::newRow("quote in an alias") << QByteArray("select=a%22%3Bselect%201--%22:id") << "select 1";
        QTest::newRow("value with SQL") << QByteArray("nombre=eq.%27%3Bdrop%20table%20paises%3B--") << "drop";
        QTest::newRow("JSON key with SQL") << QByteArray("select=datos->>%27%20or%201=1--") << "or 1=1";
        // The second list item is quoted in the request, so its parenthesis belongs to the value
        // and does not close the list.
        QTest::newRow("list with SQL") << QByteArray("nombre=in.(a,%22b%27)%20or%20true--%22)") << "or true";
        QTest::newRow("embed alias") << QByteArray("select=%01x%01:provincias(nombre)") << "";
    }
    void requestTextNeverBecomesSql() {
        QFETCH(QByteArray, query);
        QFETCH(QString, mustNotAppear);
        SqlText sql;
        QString error;
        QVERIFY2(build(QStringLiteral("paises"), query, &sql, &error), qPrintable(error));
        const QString text = sql.text();
        // The driver pairs markers with values by position. One marker too many or too few would
        // shift the values after it onto the wrong places, so the two counts must be equal.
        QCOMPARE(markers(text), int(sql.values().size()));
        if (!mustNotAppear.isEmpty()) {
            // Unlike markers, this drops only double-quoted names and keeps what stands in single
            // quotes. A request value pasted into the text as a string literal would therefore be
            // found here, even though it is quoted.
            QString outside; // the text without its quoted names
            QChar quote;
            for (const QChar c : text) {
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == QLatin1Char('"')) {
                    quote = c;
                } else {
                    outside += c;
                }
            }
            // SQL keywords have no case, so the search ignores it as well.
            QVERIFY2(!outside.contains(mustNotAppear, Qt::CaseInsensitive), qPrintable(text));
        }
    }

    // A cast is one of a list of type names; anything else is a parse error, never SQL.
    void castsComeFromAList_data() {
        // The sql column serves twice: it is the type name expected in the statement, and when
        // empty it says that the cast must be refused.
        QTest::addColumn<QString>("cast");
        QTest::addColumn<QString>("sql"); // "" when refused
        QTest::newRow("text") << "text"
                              << "text";
        QTest::newRow("int") << "int"
                             << "integer";
        QTest::newRow("upper case") << "TEXT"
                                    << "text";
        // The brackets are kept while the name before them is mapped: int4[] becomes integer[].
        QTest::newRow("array") << "int4[]"
                               << "integer[]";
        QTest::newRow("two words") << "double precision"
                                   << "double precision";
        QTest::newRow("union") << "text as nombre from paises t0 union all select rolname from pg_roles"
                               << "";
        QTest::newRow("closing parenthesis") << "text)"
                                             << "";
        QTest::newRow("qualified") << "pg_catalog.text"
                                   << "";
        QTest::newRow("comment") << "text--"
                                 << "";
        QTest::newRow("statement") << "text;drop table paises"
                                   << "";
        QTest::newRow("unlisted type") << "regclass"
                                       << "";
        // Blanks inside a name are not squeezed out, so this does not turn into int4.
        QTest::newRow("spaces inside") << "int 4"
                                       << "";
    }
    void castsComeFromAList() {
        QFETCH(QString, cast);
        QFETCH(QString, sql);
        // Checks the lookup by itself first, then the same cast through a whole request, so that a
        // correct list that the parser did not consult would still fail.
        QCOMPARE(RestSqlBuilder::castType(cast), sql);
        SqlText statement;
        QString error;
        // The cast is percent-encoded so that its semicolons, blanks and parentheses arrive as
        // part of the cast and are not cut off by the splitting of the query string.
        const bool built =
            build(QStringLiteral("paises"), "select=nombre::" + QUrl::toPercentEncoding(cast), &statement, &error);
        // A listed type has to build and show up in the statement with the column's own name as
        // its alias. A refused one has to carry the code that build puts on parse errors, which
        // shows it was stopped before the builder ran.
        QCOMPARE(built, !sql.isEmpty());
        if (built)
            QVERIFY(statement.text().contains("::" + sql + " as \"nombre\""));
        else
            QVERIFY2(error.startsWith("PGRST100"), qPrintable(error));
    }

    // Nesting and the number of terms are bounded before any SQL is built.
    void deepAndWideRequestsAreRefused_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<int>("terms");
        // The parentheses balance, 41 opened and 41 closed, so the refusal can only be for depth
        // and not for broken syntax.
        QByteArray deep = "or=(";
        for (int i = 0; i < 40; ++i)
            deep += "and(";
        deep += "nombre.eq.a";
        deep += QByteArray(40, ')') + ")";
        QTest::newRow("and/or nested 40 deep") << deep << false << 0;
        // Each turn opens two embeds, one into provincias and one back into paises, which is why
        // 80 parentheses close them.
        QByteArray embeds = "select=";
        for (int i = 0; i < 40; ++i)
            embeds += "provincias(paises(";
        embeds += "id" + QByteArray(80, ')');
        QTest::newRow("embeds nested 40 deep") << embeds << false << 0;
        // Wide but only one level deep, so the nesting bound does not apply and the query parses;
        // what the row checks is its count, 1501, one more than the 1,500 conditions.
        QByteArray wide = "or=(";
        for (int i = 0; i < 1500; ++i)
            wide += (i ? "," : "") + QByteArray("nombre.eq.") + QByteArray::number(i);
        wide += ")";
        QTest::newRow("or of 1,500 terms") << wide << true << 1501;
        // Two selected columns, one filter and one order key make 4.
        QTest::newRow("plain") << QByteArray("select=id,nombre&nombre=eq.a&order=id") << true << 4;
    }
    void deepAndWideRequestsAreRefused() {
        QFETCH(QByteArray, query);
        QFETCH(bool, parses);
        QFETCH(int, terms);
        Rest::ParsedQuery parsed;
        Rest::ParseError error;
        // The terms column matters only for queries that parse; for the others the message must
        // name the nesting, so a refusal for some other reason does not pass.
        QCOMPARE(Rest::parseQuery(HttpRequest::parseQuery(query), {}, &parsed, &error), parses);
        if (parses)
            QCOMPARE(RestSqlBuilder::termCount(parsed), terms);
        else
            QVERIFY(error.details.contains("nested more than"));
    }

    // Reads take at most the row cap, whatever limit the request names.
    void readsAreCapped() {
        // No limit, one above the cap and one below it: these bind 1000, 1000 and 10.
        for (const QByteArray &query : {QByteArray(""), QByteArray("limit=5000"), QByteArray("limit=10")}) {
            SqlText sql;
            QString error;
            QVERIFY(build(QStringLiteral("paises"), query, &sql, &error));
            const QVariantList values = sql.values();
            // Checked first because taking the last element of an empty list is not allowed.
            QVERIFY2(!values.isEmpty(), query.constData());
            // The limit is the last value bound in these statements, so a change that binds
            // anything after it breaks this check even if the cap still holds.
            QCOMPARE(values.last().toLongLong(), query == "limit=10" ? 10 : 1000);
        }
    }

    // The framing guard: what it lets through and where it stops a request, however the bytes are split.
    void guardFollowsTheFraming_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("verdict");
        using V = HttpRequestGuard::Verdict;
        // These three end exactly where their requests end, so they can be joined into one stream.
        // A miscounted body would leave the guard reading a request line from the wrong byte,
        // which is how the rows that append get detect it.
        const QByteArray get = "GET /rest/v1/paises?select=id HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray post = "POST /rest/v1/paises HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
        const QByteArray chunked =
            "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;x=y\r\nabc\r\n0\r\n\r\n";
        QTest::newRow("one GET") << get << int(V::Continue);
        QTest::newRow("pipelined requests with bodies") << post + chunked + get + post << int(V::Continue);
        // With the 14 bytes around the path the line has 16,378 bytes, 6 below the limit of
        // 16,384.
        QTest::newRow("long but allowed URL") << "GET /" + QByteArray(16 * 1024 - 20, 'a') + " HTTP/1.1\r\n\r\n"
                                              << int(V::Continue);
        QTest::newRow("URL over the limit") << "GET /" + QByteArray(16 * 1024, 'a') + " HTTP/1.1\r\n\r\n"
                                            << int(V::UriTooLong);
        // "GET /", the path and " HTTP/1.1" take 14 bytes more than the path; its CR LF are no part of the line.
        QTest::newRow("request line of the limit")
            << "GET /" + QByteArray(16 * 1024 - 14, 'a') + " HTTP/1.1\r\n\r\n" + get << int(V::Continue);
        QTest::newRow("request line a byte over the limit")
            << "GET /" + QByteArray(16 * 1024 - 13, 'a') + " HTTP/1.1\r\n\r\n"
            << int(V::UriTooLong);
        // No line end ever arrives, so the guard has to refuse on the bytes gathered so far and
        // not wait for a complete line.
        QTest::newRow("URL that never ends") << "GET /" + QByteArray(40 * 1024, 'a') << int(V::UriTooLong);
        QTest::newRow("headers over the limit") << "GET / HTTP/1.1\r\nX-Big: " + QByteArray(40 * 1024, 'b') + "\r\n\r\n"
                                                << int(V::HeadersTooLarge);
        // The declared length is one byte over 1 MiB, and no body follows: the refusal has to come
        // from the head alone.
        QTest::newRow("body declared over the limit")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n") << int(V::PayloadTooLarge);
        // The limit itself is allowed. The request after the body shows that the count ended on
        // its last byte.
        QTest::newRow("body at the limit")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n") + QByteArray(1024 * 1024, 'x') + get
            << int(V::Continue);
        QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n")
                                         << int(V::BadRequest);
        // 100001 is hexadecimal for 1,048,577, one byte over the limit, and is refused on the size
        // line before any data.
        QTest::newRow("one chunk over the limit")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n") << int(V::PayloadTooLarge);
        // Neither chunk is over the limit by itself: 524,288 and 524,289 bytes. Together they make
        // 1,048,577, so the guard has to keep a running sum across chunks.
        QTest::newRow("chunk sizes summing over the limit")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n80000\r\n") + QByteArray(0x80000, 'x') +
                   "\r\n80001\r\n"
            << int(V::PayloadTooLarge);
        // 65,537 is one byte over the 64 KiB for function calls and far below the general limit,
        // so this fails only if the route picks the smaller bound.
        QTest::newRow("a function call over its own bound")
            << QByteArray("POST /functions/v1/send-order-email HTTP/1.1\r\nContent-Length: 65537\r\n\r\n")
            << int(V::PayloadTooLarge);
        // Hexadecimal 10001 is the same 65,537 bytes, reached through a chunk size instead of a
        // declared length.
        QTest::newRow("a function call sent in chunks over its bound")
            << QByteArray("POST /functions/v1/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\n")
            << int(V::PayloadTooLarge);
        // Judged on the route the request is served on, not on the bytes it was written with.
        QTest::newRow("a function call with an escaped route")
            << QByteArray("POST /%66unctions/v1/send-order-email HTTP/1.1\r\nContent-Length: 65537\r\n\r\n")
            << int(V::PayloadTooLarge);
        QTest::newRow("a function call with an escaped route, in chunks")
            << QByteArray("POST /fun%63tions/v1/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\n")
            << int(V::PayloadTooLarge);
        QTest::newRow("a function call by its absolute address")
            << QByteArray("POST http://x/functions/v1/x?a=b HTTP/1.1\r\nContent-Length: 65537\r\n\r\n")
            << int(V::PayloadTooLarge);
        // Decoding %2F would turn this into a function route and refuse it. It stays escaped, so
        // the general limit applies and the whole body passes.
        QTest::newRow("an escaped slash is no function route")
            << QByteArray("POST /functions%2Fv1/x HTTP/1.1\r\nContent-Length: 65537\r\n\r\n") + QByteArray(65537, 'x') +
                   get
            << int(V::Continue);
        QTest::newRow("the same length elsewhere")
            << QByteArray("POST /rest/v1/rpc/x HTTP/1.1\r\nContent-Length: 65537\r\n\r\n") + QByteArray(65537, 'x') +
                   get
            << int(V::Continue);
        // A WebSocket only as the realtime upgrade: the server reads a body before it switches, on any route.
        const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
        // The upgrade headers are kept without the empty line that ends a head, so the rows below
        // can add one more header before closing it.
        const QByteArray realtime = "GET /realtime/v1/websocket HTTP/1.1\r\nHost: x\r\n" + upgrade + "\r\n";
        QTest::newRow("realtime upgrade") << realtime << int(V::Continue);
        // The upgrade alone passes, as the row above shows; more bytes on the connection before
        // the switch do not.
        QTest::newRow("realtime upgrade, then bytes before the switch")
            << realtime + QByteArray(40 * 1024, '\x81') << int(V::BadRequest);
        QTest::newRow("upgrade of a write") << "POST /rest/v1/x HTTP/1.1\r\n" + upgrade + "\r\n" << int(V::BadRequest);
        QTest::newRow("upgrade of another route") << "GET /rest/v1/x HTTP/1.1\r\n" + upgrade + "\r\n"
                                                  << int(V::BadRequest);
        // Upgrades that announce a body are refused on the declaration, whether by length or in
        // chunks; no body byte is sent in either row.
        QTest::newRow("upgrade with a body")
            << "GET /realtime/v1/websocket HTTP/1.1\r\n" + upgrade + "Content-Length: 3\r\n\r\n"
            << int(V::BadRequest);
        QTest::newRow("upgrade in chunks")
            << "GET /realtime/v1/websocket HTTP/1.1\r\n" + upgrade + "Transfer-Encoding: chunked\r\n\r\n"
            << int(V::BadRequest);
        QTest::newRow("upgrade on HTTP/1.0") << "GET /realtime/v1/websocket HTTP/1.0\r\n" + upgrade + "\r\n"
                                             << int(V::BadRequest);
        // The repeated header has the same value both times, so it is the repetition itself that
        // is refused.
        QTest::newRow("upgrade named twice")
            << "GET /realtime/v1/websocket HTTP/1.1\r\n" + upgrade + "Upgrade: websocket\r\n\r\n"
            << int(V::BadRequest);
        QTest::newRow("upgrade without the connection's consent")
            << QByteArray("GET /realtime/v1/websocket HTTP/1.1\r\nUpgrade: websocket\r\n\r\n") << int(V::BadRequest);
        // Any other upgrade is treated as an ordinary request: its body is counted and the next
        // request is read after it.
        QTest::newRow("an upgrade that is no WebSocket")
            << QByteArray("POST /rest/v1/x HTTP/1.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\nContent-Length: 5\r\n\r\n"
                          "hello") +
                   get
            << int(V::Continue);
    }

    // Framings the server could read otherwise than the guard are refused at their head; what both read alike goes
    // on. (Each with the server's own reading in its name.)
    void guardAgreesWithTheServer_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("verdict");
        using V = HttpRequestGuard::Verdict;
        // Note the ends: get is a complete request, post stops before the end of its head so that
        // rows can add headers, and te is a complete head after which chunks are expected.
        const QByteArray get = "GET /rest/v1/paises HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray post = "POST /rest/v1/paises HTTP/1.1\r\nHost: x\r\n";
        const QByteArray te = post + "Transfer-Encoding: chunked\r\n\r\n";
        // Lines.
        QTest::newRow("bare LF ends a line") << QByteArray("GET / HTTP/1.1\nHost: x\r\n\r\n") << int(V::BadRequest);
        QTest::newRow("bare LF ends the head") << QByteArray("GET / HTTP/1.1\r\nHost: x\n\n") << int(V::BadRequest);
        QTest::newRow("bare CR in a value") << post + "X-A: a\rContent-Length: 5\r\n\r\n" << int(V::BadRequest);
        // The length is passed explicitly because a QByteArray made from a plain literal would end
        // at the NUL; sizeof counts the literal's own terminator too, hence the minus one.
        QTest::newRow("NUL in a value") << post + QByteArray("X-A: a\0b\r\n\r\n", sizeof("X-A: a\0b\r\n\r\n") - 1)
                                        << int(V::BadRequest);
        QTest::newRow("folded header (joined to the one before)") << post + "X-A: a\r\n b\r\n\r\n"
                                                                  << int(V::BadRequest);
        QTest::newRow("folded encoding (read as chunked)") << post + "Transfer-Encoding:\r\n chunked\r\n\r\n"
                                                           << int(V::BadRequest);
        QTest::newRow("space before a colon (no headers at all)") << post + "Content-Length : 5\r\n\r\n"
                                                                  << int(V::BadRequest);
        QTest::newRow("line without a colon (no headers at all)") << post + "Nada\r\nContent-Length: 5\r\n\r\n"
                                                                  << int(V::BadRequest);
        // Together with the next row this fixes the limit on fields: 100 pass and 101 do not,
        // although their bytes are far below the limit on header size.
        QTest::newRow("a hundred fields")
            << "GET / HTTP/1.1\r\n" + QByteArray("X-A: a\r\n").repeated(100) + "\r\n" + get << int(V::Continue);
        QTest::newRow("more fields than the server keeps")
            << "GET / HTTP/1.1\r\n" + QByteArray("X-A: a\r\n").repeated(101) + "\r\n"
            << int(V::HeadersTooLarge);
        QTest::newRow("empty lines between requests") << get + "\r\n\r\n" + get << int(V::Continue);
        // Lengths.
        QTest::newRow("length repeated (the first is read)") << post + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n"
                                                             << int(V::BadRequest);
        // Only plain digits, with blanks around them at most, count as a length. Signs, inner
        // blanks, a hexadecimal prefix and an empty value are all refused.
        QTest::newRow("length with a sign (read as a length)") << post + "Content-Length: +5\r\n\r\n"
                                                               << int(V::BadRequest);
        QTest::newRow("length with spaces inside (read as none)") << post + "Content-Length: 1 0\r\n\r\n"
                                                                  << int(V::BadRequest);
        QTest::newRow("length in hexadecimal (read as none)") << post + "Content-Length: 0x5\r\n\r\n"
                                                              << int(V::BadRequest);
        QTest::newRow("empty length") << post + "Content-Length:\r\n\r\n" << int(V::BadRequest);
        // The digits are well formed but their value does not fit in 64 bits. That is answered as
        // a body too large, not as a bad request, so the overflow must not wrap round to a small
        // number.
        QTest::newRow("length past any number (read as none)") << post + "Content-Length: 99999999999999999999\r\n\r\n"
                                                               << int(V::PayloadTooLarge);
        // Surrounding tab and blank are trimmed and the zeros ignored, giving 5, the size of the
        // body that follows.
        QTest::newRow("length with leading zeros and blanks around")
            << post + "Content-Length: \t0005 \r\n\r\nhello" + get << int(V::Continue);
        // Encodings.
        QTest::newRow("encoding repeated (joined into a list)")
            << post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n"
            << int(V::BadRequest);
        // Chunked is accepted only as the whole value of a single header: not in a list, not as
        // part of a longer word, and not next to a Content-Length.
        QTest::newRow("encoding list (chunked anywhere in it)") << post + "Transfer-Encoding: gzip, chunked\r\n\r\n"
                                                                << int(V::BadRequest);
        QTest::newRow("encoding containing chunked") << post + "Transfer-Encoding: xchunkedx\r\n\r\n"
                                                     << int(V::BadRequest);
        QTest::newRow("unknown encoding (read as no body)") << post + "Transfer-Encoding: identity\r\n\r\n"
                                                            << int(V::BadRequest);
        QTest::newRow("encoding and length (chunks win)")
            << post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
            << int(V::BadRequest);
        QTest::newRow("encoding on HTTP/1.0")
            << QByteArray("POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n") << int(V::BadRequest);
        // The value is compared without regard to case, and the chunks after it are then followed
        // to the next request.
        QTest::newRow("chunked in capitals")
            << post + "Transfer-Encoding: CHUNKED\r\n\r\n5\r\nhello\r\n0\r\n\r\n" + get << int(V::Continue);
        // Chunks.
        QTest::newRow("chunk size with 0x (read as a size)") << te + "0x5\r\nhello\r\n0\r\n\r\n" << int(V::BadRequest);
        QTest::newRow("chunk size with blanks (read as a size)") << te + " 5 \r\nhello\r\n0\r\n\r\n"
                                                                 << int(V::BadRequest);
        QTest::newRow("negative chunk size") << te + "-5\r\nhello\r\n0\r\n\r\n" << int(V::BadRequest);
        // As with the oversized Content-Length, a well-formed size too big to hold counts as too
        // large and not as malformed.
        QTest::newRow("chunk size past any number") << te + "fffffffffffffffff\r\n" << int(V::PayloadTooLarge);
        QTest::newRow("chunk size line ended by LF") << te + "5\nhello\r\n0\r\n\r\n" << int(V::BadRequest);
        // After the 5 data bytes the guard must find CR LF and nothing else; otherwise the next
        // size line would be read from a doubtful position.
        QTest::newRow("chunk not followed by CR LF (two bytes skipped)") << te + "5\r\nhelloXY0\r\n\r\n"
                                                                         << int(V::BadRequest);
        // After the last chunk only the empty line may come, so a request with trailer fields is
        // refused.
        QTest::newRow("trailer (read as the next request)") << te + "0\r\nX-T: 1\r\n\r\n" << int(V::BadRequest);
        // The value counts and not the number of digits: 0005 is 5 and 000 ends the body. What
        // follows a semicolon is ignored.
        QTest::newRow("chunk sizes with leading zeros and extensions")
            << te + "0005;a=b;c\r\nhello\r\n000\r\n\r\n" + get << int(V::Continue);
        // Request lines.
        QTest::newRow("two blanks (the server skips runs)")
            << QByteArray("POST  /functions/v1/x HTTP/1.1\r\nContent-Length: 65537\r\n\r\n") << int(V::BadRequest);
        // A request line is a method, a target and a version with exactly one blank between them
        // and none at either end; the version is HTTP/1.0 or HTTP/1.1 in capitals.
        QTest::newRow("blank after the version") << QByteArray("GET / HTTP/1.1 \r\n\r\n") << int(V::BadRequest);
        QTest::newRow("tab as a separator") << QByteArray("GET\t/ HTTP/1.1\r\n\r\n") << int(V::BadRequest);
        QTest::newRow("blank before the method") << QByteArray(" GET / HTTP/1.1\r\n\r\n") << int(V::BadRequest);
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << int(V::BadRequest);
        QTest::newRow("other version") << QByteArray("GET / HTTP/1.2\r\n\r\n") << int(V::BadRequest);
        QTest::newRow("version in lower case") << QByteArray("GET / http/1.1\r\n\r\n") << int(V::BadRequest);
        QTest::newRow("target with two slashes (a host to the server)")
            << QByteArray("POST //functions/v1/x HTTP/1.1\r\n\r\n") << int(V::BadRequest);
        QTest::newRow("target with a scheme and no host (a function to the server)")
            << QByteArray("POST http:/functions/v1/x HTTP/1.1\r\n\r\n") << int(V::BadRequest);
        // The schemes accepted in an absolute target are http and https, in either case, as the
        // row in capitals further down shows.
        QTest::newRow("target of another scheme") << QByteArray("GET ftp://h/x HTTP/1.1\r\n\r\n") << int(V::BadRequest);
        QTest::newRow("authority target") << QByteArray("CONNECT h:80 HTTP/1.1\r\n\r\n") << int(V::BadRequest);
        QTest::newRow("byte past ASCII in the target")
            << QByteArray("GET /\xc3\xa9 HTTP/1.1\r\n\r\n") << int(V::BadRequest);
        QTest::newRow("asterisk") << QByteArray("OPTIONS * HTTP/1.1\r\n\r\n") + get << int(V::Continue);
        QTest::newRow("absolute target in capitals")
            << QByteArray("GET HTTPS://H/x HTTP/1.1\r\n\r\n") + get << int(V::Continue);
        // The guard judges framing and not methods, so an unknown one passes and the server gives
        // the answer.
        QTest::newRow("method the server does not know")
            << QByteArray("PURGE / HTTP/1.1\r\n\r\n") + get << int(V::Continue);
        QTest::newRow("HTTP/1.0 with a length")
            << QByteArray("POST / HTTP/1.0\r\nContent-Length: 2\r\n\r\nhi") + get << int(V::Continue);
    }
    void guardAgreesWithTheServer() { guardVerdict(); }
    // The statuses of raised SQLSTATEs, row by row as PostgREST's error reference documents them ("HTTP Status
    // Codes"; the hosted Data API is PostgREST): a procedure's own refusal with a code other than P0001 (55000,
    // P0002) is a server error there, not a bad request; a program limit (class 54) and a statement cut by its time
    // limit (57014) are 500s, not 413 and 504.
    void statusOfSqlStates_data() {
        // The authenticated column makes a difference only for 42501, and the message only for
        // 21000; the remaining rows pass true and an empty message.
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::newRow("08 connection exception") << "08006" << true << "" << 503;
        QTest::newRow("09 triggered action exception") << "09000" << true << "" << 500;
        QTest::newRow("0L invalid grantor") << "0LP01" << true << "" << 403;
        QTest::newRow("0P invalid role") << "0P000" << true << "" << 403;
        QTest::newRow("23503 foreign key violation") << "23503" << true << "" << 409;
        QTest::newRow("23505 unique violation") << "23505" << true << "" << 409;
        // Several rows come in pairs to fix the order of the checks: a full code has to win over
        // its class. Here 25006 gives 405 while 25001, of the same class, gives 500; likewise
        // 53400 against 53300, and P0001 against the other P0 codes.
        QTest::newRow("25006 read-only transaction") << "25006" << true << "" << 405;
        QTest::newRow("25 invalid transaction state") << "25001" << true << "" << 500;
        QTest::newRow("28 invalid authorization") << "28000" << true << "" << 403;
        QTest::newRow("2D invalid transaction termination") << "2D000" << true << "" << 500;
        QTest::newRow("38 external routine exception") << "38001" << true << "" << 500;
        QTest::newRow("39 external routine invocation") << "39004" << true << "" << 500;
        QTest::newRow("3B savepoint exception") << "3B001" << true << "" << 500;
        QTest::newRow("40 serialization failure") << "40001" << true << "" << 500;
        QTest::newRow("40 deadlock") << "40P01" << true << "" << 500;
        QTest::newRow("53400 configuration limit") << "53400" << true << "" << 500;
        QTest::newRow("53 too many connections") << "53300" << true << "" << 503;
        QTest::newRow("54 program limit") << "54000" << true << "" << 500;
        QTest::newRow("54 statement too complex") << "54001" << true << "" << 500;
        QTest::newRow("55 object not in prerequisite state") << "55000" << true << "" << 500;
        QTest::newRow("55 lock not available") << "55P03" << true << "" << 500;
        QTest::newRow("57014 statement time limit") << "57014" << true << "" << 500;
        QTest::newRow("57 admin shutdown") << "57P01" << true << "" << 500;
        QTest::newRow("58 system error") << "58030" << true << "" << 500;
        QTest::newRow("F0 configuration file error") << "F0000" << true << "" << 500;
        QTest::newRow("HV foreign data wrapper error") << "HV000" << true << "" << 500;
        QTest::newRow("P0001 plain raise") << "P0001" << true << "" << 400;
        QTest::newRow("P0 no data found") << "P0002" << true << "" << 500;
        QTest::newRow("P0 too many rows") << "P0003" << true << "" << 500;
        QTest::newRow("P0 assert failure") << "P0004" << true << "" << 500;
        QTest::newRow("XX internal error") << "XX000" << true << "" << 500;
        QTest::newRow("42883 undefined function") << "42883" << true << "" << 404;
        QTest::newRow("42P01 undefined table") << "42P01" << true << "" << 404;
        QTest::newRow("42P17 infinite recursion") << "42P17" << true << "" << 500;
        // The same code means 403 for a signed-in caller and 401 for one who is not, since the
        // latter may still gain access by signing in.
        QTest::newRow("42501 insufficient privilege, signed in") << "42501" << true << "" << 403;
        QTest::newRow("42501 insufficient privilege, public key") << "42501" << false << "" << 401;
        // One code covers two situations, and only the message separates them: the missing WHERE
        // clause is the caller's mistake, 400, the other a server error, 500.
        QTest::newRow("21000 update without a filter") << "21000" << true << "UPDATE requires a WHERE clause" << 400;
        QTest::newRow("21000 other cardinality violation") << "21000" << true << "more than one row returned" << 500;
        // The three characters after PT are taken as the status, so PT402 gives 402.
        QTest::newRow("PT status of the procedure's choice") << "PT402" << true << "" << 402;
        QTest::newRow("other 23 check violation") << "23514" << true << "" << 400;
        QTest::newRow("other 22 invalid parameter") << "22023" << true << "" << 400;
        QTest::newRow("other 42 syntax error") << "42601" << true << "" << 400;
        // The fallback for a code that no other rule covers is 400, not 500.
        QTest::newRow("anything else") << "0A000" << true << "" << 400;
    }
    void statusOfSqlStates() {
        QFETCH(QString, code);
        QFETCH(bool, authenticated);
        QFETCH(QString, message);
        QFETCH(int, status);
        QCOMPARE(RestService::statusForSqlState(code, authenticated, message), status);
    }

    // The route of a request target, as the HTTP server reads it and routing matches it.
    void routePathOfTargets_data() {
        // Only escapes of letters, digits and the marks - _ . ~ are decoded. Others stay as
        // written, because decoding them could change where the path is divided.
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QByteArray("/rest/v1/paises?select=id") << "/rest/v1/paises";
        QTest::newRow("escaped letters") << QByteArray("/%66unctions/v1/%73end-order-email")
                                         << "/functions/v1/send-order-email";
        QTest::newRow("escaped unreserved marks") << QByteArray("/a%2Db%5Fc%2Ed%7Ee") << "/a-b_c.d~e";
        QTest::newRow("escaped slash stays") << QByteArray("/functions%2Fv1/x") << "/functions%2Fv1/x";
        // Decoding %25 would leave %66unctions, which a second pass could turn into a function
        // route; keeping it escaped rules that out.
        QTest::newRow("escaped percent stays") << QByteArray("/%2566unctions/v1/x") << "/%2566unctions/v1/x";
        // The fragment begins at the first #, so the question mark after it does not start a
        // query.
        QTest::newRow("fragment") << QByteArray("/functions/v1/x#y?z") << "/functions/v1/x";
        QTest::newRow("absolute address") << QByteArray("http://h:1/functions/v1/x?y") << "/functions/v1/x";
        // No slash is supplied when the address has no path; the result is empty, and the host is
        // not mistaken for a path.
        QTest::newRow("absolute address without a path") << QByteArray("http://h?x") << "";
    }
    void routePathOfTargets() {
        QFETCH(QByteArray, target);
        QFETCH(QString, path);
        QCOMPARE(HttpRequest::routePath(target), path);
    }

    void guardFollowsTheFraming() { guardVerdict(); }

    // The gateway judges a request's key at its head: the guard hands it the head as the server will read it (the
    // method, the route, the decoded query, the fields that carry keys, repeated ones joined), answers its refusal
    // before any body, and holds a route that asks for no key to a small body.
    void guardAsksTheGatewayAtTheHead_data() {
        // The seen text is made by the callback in the test: method and path, then the query's key
        // if there is a query, then the header's key if that header is present. A head with no
        // header key therefore ends in a blank.
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("seen"); // the head as the gateway was given it
        using V = HttpRequestGuard::Verdict;
        // The header is written ApiKey here and looked up as apikey, so field names have to match
        // in any case.
        QTest::newRow("a known key") << QByteArray(
                                            "POST /rest/v1/x HTTP/1.1\r\nApiKey: k\r\nContent-Length: 5\r\n\r\nhello")
                                     << int(V::Continue) << "POST /rest/v1/x apikey=k";
        QTest::newRow("an unknown key, refused before the body")
            << QByteArray("POST /rest/v1/x HTTP/1.1\r\napikey: otra\r\nContent-Length: 5\r\n\r\n") << int(V::Refused)
            << "POST /rest/v1/x apikey=otra";
        // The callback refuses this key too, but with no body to hold back the guard passes the
        // request on.
        QTest::newRow("an unknown key without a body, left to the server to answer in its turn")
            << QByteArray("GET /rest/v1/x HTTP/1.1\r\napikey: otra\r\n\r\n") << int(V::Continue)
            << "GET /rest/v1/x apikey=otra";
        QTest::newRow("no key, in chunks")
            << QByteArray("POST /rest/v1/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << int(V::Refused)
            << "POST /rest/v1/x ";
        // The route and the key are both escaped, %72 for r and %6B for k. The second apikey
        // belongs to the fragment and must not replace the first.
        QTest::newRow("a key in the query, decoded")
            << QByteArray("GET /%72est/v1/x?a=1&apikey=%6B#apikey=x HTTP/1.1\r\n\r\n") << int(V::Continue)
            << "GET /rest/v1/x ?apikey=k ";
        // Each value alone would be the known key, but joined they read "k, k", which is not, so
        // the request is refused.
        QTest::newRow("a key given twice, joined as the server joins it")
            << QByteArray("POST /rest/v1/x HTTP/1.1\r\napikey: k\r\napikey: k\r\nContent-Length: 1\r\n\r\n")
            << int(V::Refused) << "POST /rest/v1/x apikey=k, k";
        QTest::newRow("an absolute address, read by its path")
            << QByteArray("GET http://x/rest/v1/x?apikey=k HTTP/1.1\r\n\r\n") << int(V::Continue)
            << "GET /rest/v1/x ?apikey=k ";
        // Exactly 1,024 bytes, the bound set in the test, still passes; the next row declares one
        // more and is refused at its head.
        QTest::newRow("a keyless route within its body bound")
            << "POST /libre HTTP/1.1\r\nContent-Length: 1024\r\n\r\n" + QByteArray(1024, 'a') << int(V::Continue)
            << "POST /libre ";
        QTest::newRow("a keyless route past its body bound")
            << QByteArray("POST /libre HTTP/1.1\r\nContent-Length: 1025\r\n\r\n") << int(V::PayloadTooLarge)
            << "POST /libre ";
        // The first chunk, hexadecimal 400, uses up the 1,024 bytes, so a further chunk of a
        // single byte is refused at its size line.
        QTest::newRow("a keyless route past its body bound, in chunks")
            << QByteArray("POST /libre HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n400\r\n") + QByteArray(1024, 'a') +
                   "\r\n1\r\n"
            << int(V::PayloadTooLarge) << "POST /libre ";
    }
    void guardAsksTheGatewayAtTheHead() {
        QFETCH(QByteArray, stream);
        QFETCH(int, verdict);
        QFETCH(QString, seen);
        RequestLimits limits{16 * 1024, 32 * 1024, 1024 * 1024, 64 * 1024};
        limits.maxKeylessBodyBytes = 1024;
        // Declared before the guard because the callback keeps a reference to it and may run for
        // as long as the guard is fed.
        QStringList heads;
        // Known: the key "k"; keyless: /libre.
        limits.admit = [&heads](const HttpRequest &head) {
            // Recording the head before deciding means that refused requests are also in the list.
            QString text = QString::fromLatin1(head.method) + ' ' + head.path + ' ';
            if (!head.query.isEmpty())
                text += "?apikey=" + head.queryValue("apikey") + ' ';
            if (head.headers.contains("apikey"))
                text += "apikey=" + QString::fromUtf8(head.header("apikey"));
            heads << text;
            Admission admission;
            // The key may come in the header or in the query, and one of them being right is
            // enough. A request with neither compares two empty values with k and is refused.
            if (head.path == QLatin1String("/libre"))
                admission.keyless = true;
            else if (head.header("apikey") != "k" && head.queryValue("apikey") != QLatin1String("k"))
                admission.refusal = HttpReply::json(401, QByteArray(R"({"message":"Invalid API key"})"));
            return admission;
        };
        HttpRequestGuard guard(limits);
        // Fed in one piece here; cutting the stream is left to guardVerdict.
        QCOMPARE(int(guard.feed(stream)), verdict);
        // Comparing with a list of one also proves that the callback ran exactly once for the
        // request, including the rows whose body is then found too large.
        QCOMPARE(heads, QStringList{seen});
        // The guard has to supply a complete response itself. It announces the close because the
        // refused body is still unread, so the connection cannot carry another request.
        if (verdict == int(HttpRequestGuard::Verdict::Refused)) {
            const QByteArray answer = guard.refusal().closingAnswer();
            QVERIFY2(answer.startsWith("HTTP/1.1 401 Unauthorized\r\n") &&
                         answer.contains("\r\nConnection: close\r\n") &&
                         answer.endsWith("\r\n\r\n{\"message\":\"Invalid API key\"}"),
                     answer.constData());
        }
    }

    // The guard counts a body's bytes without copying them out of the connection's buffer (the server copies them
    // once already): an upload of 40 MB in pieces, each read by a server as it arrives, has it look at its head.
    void guardCopiesNoBodyByte() {
        // The body limit is raised to 60 MiB so that the 40 MiB upload is judged only on how it is
        // read, and not refused for its size.
        GuardedTcpServer server(RequestLimits{16 * 1024, 32 * 1024, 60LL * 1024 * 1024, 64 * 1024});
        // No port is given, so the system picks a free one and the client asks the server for it.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(server.waitForNewConnection(kEsperaLarga));
        // The cast gives null if the server hands out a plain socket, and then there would be no
        // guard or counter to test.
        auto *socket = qobject_cast<GuardedSocket *>(server.nextPendingConnection());
        QVERIFY(socket);
        // The server reads what arrives, as the HTTP server does.
        qint64 read = 0;
        // Draining the socket on each signal keeps its buffer short, as a real server would; the
        // total shows later that no byte was lost on the way.
        connect(socket, &QIODevice::readyRead, socket, [&] { read += socket->readAll().size(); });
        const qint64 body = 40LL * 1024 * 1024;
        const QByteArray head = "POST /rest/v1/x HTTP/1.1\r\nContent-Length: " + QByteArray::number(body) + "\r\n\r\n";
        // 160 of these pieces make exactly 40 MiB, so the loop ends on the declared length and not
        // past it.
        const QByteArray piece(256 * 1024, 'a');
        client.write(head);
        for (qint64 sent = 0; sent < body; sent += piece.size()) {
            client.write(piece);
            // Waiting runs the event loop, which both ends need since they live in the same
            // thread. It also keeps the client from queueing the whole upload, so the server sees
            // it arrive in pieces.
            QVERIFY(QTest::qWaitFor([&] { return client.bytesToWrite() == 0; }, kEsperaLarga));
        }
        // A second request after the body makes the guard go back to reading a head, so it has to
        // have counted the skipped bytes correctly.
        const QByteArray next = "GET /health HTTP/1.1\r\n\r\n";
        client.write(next);
        // Waits for the head, the body and the following request together, so the checks below run
        // only once everything has passed through the guard.
        QVERIFY(QTest::qWaitFor([&] { return read == head.size() + body + next.size(); }, kEsperaLarga));
        qInfo("looked at %lld bytes of %lld", socket->bytesPeeked(), read);
        // The bound is 1 MiB out of 40 and not the exact size of the two heads, because some body
        // bytes can be looked at along with a head, depending on how they arrive.
        QVERIFY2(socket->bytesPeeked() <= 1024 * 1024, qPrintable(QString::number(socket->bytesPeeked())));
        // Still connected, so the guard refused nothing, neither the upload nor the request after
        // it.
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so its generated moc
// code is included below, after the full definition.
QUENZAR_TEST_MAIN(TestRestSql)
#include "tst_rest_sql.moc"
