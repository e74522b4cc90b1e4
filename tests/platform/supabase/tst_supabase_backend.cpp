// quenzar-test: backend
// quenzar-test: timeout 180
// The backend client against the local backend: sign-in and the session across runs and refreshes, values
// reaching the database intact, single-row reads, written rows, realtime, storage and server functions.
#include "platform/preferences.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "support/await_helpers.h"
#include "support/fake_clock.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>

// Runs the Supabase client against a live local backend, one Qt Test slot per area of behaviour.
// The company and its administrator are created once and shared by the tests, while the stored
// session in the preferences is cleared before each test. Tests get their client from newClient,
// signed out unless a session is stored, or from signedIn, and awaitTask turns the client's
// coroutines into results checked in line. Rows written by one test stay in the database for the
// next, so tests that count rows tag them with a random marker. Checks on the server's side go
// through the backend helper, not through the client under test.
class TestSupabaseBackend : public QObject {
    Q_OBJECT

private:
    TestBackend &backend = TestBackend::instance();
    TestBackend::Company company;
    TestBackend::User admin;

    // The request timeout is overwritten whatever the caller passed; the other options go through
    // unchanged. With default options the client stores its session in the preferences, which the
    // restart test depends on.
    std::unique_ptr<SupabaseClient> newClient(SupabaseClientOptions options = {}) {
        options.requestTimeoutMs = kEsperaLarga;
        return std::make_unique<SupabaseClient>(backend.url(), backend.anonKey(), options);
    }

    // A client signed in as the company's administrator.
    std::unique_ptr<SupabaseClient> signedIn(SupabaseClientOptions options = {}) {
        // Keeps these clients away from the shared preferences key, so a second client in the same
        // test neither picks up nor replaces a stored session. This overrides the caller's choice.
        options.persistSession = false;
        auto client = newClient(options);
        const auto result = awaitTask(client->auth().signInWithPassword(admin.email, admin.password));
        // QVERIFY expands to a plain return and so does not fit a function that returns a value. A
        // failed sign-in is logged and the signed-out client is handed back; the test then fails
        // at its own first check, with the cause in the log.
        if (!result.ok())
            qWarning("sign-in failed: %s", qPrintable(result.errorText()));
        return client;
    }

    static QString storageKey(const QString &url) {
        return QStringLiteral("sb-%1-auth-token").arg(QUrl(url).host().section('.', 0, 0));
    }

private Q_SLOTS:
    // Qt Test calls this once, before the tests. A failed check here makes it skip them, so an
    // unreachable backend is reported once with its own explanation.
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        backend.applySettings();
        company = backend.createCompany();
        admin = backend.createUser(company, "ADMINISTRADOR");
    }

    // Qt Test calls this before each test function and again for each data row, so a persisting
    // client starts signed out even when the previous test left a session behind.
    void init() { preferences().remove(storageKey(backend.url())); }

    void sessionSurvivesARestartAndRefreshes() {
        // Starts at the real time because the expiry comes from the server's clock and is compared
        // with this one. Declared before the clients, it is destroyed after them.
        FakeClock clock(QDateTime::currentDateTime());
        auto first = newClient();
        const auto signIn = awaitTask(first->auth().signInWithPassword(admin.email, admin.password));
        QVERIFY2(signIn.ok(), qPrintable(signIn.errorText()));
        // A copy, not a reference: the client is destroyed below and the old tokens are needed for
        // comparison and for the refused refresh later.
        const Session session = *first->auth().currentSession();
        QCOMPARE(session.user.id, admin.authId);
        QCOMPARE(session.user.email, admin.email);
        QVERIFY(session.expiresAt > clock.now().toSecsSinceEpoch());

        // Next run of the program.
        first.reset();
        // With the first client gone, the preferences are the one place this client can get the
        // session from.
        auto second = newClient();
        // The stored session is loaded asynchronously, so currentSession is read after this
        // completes. The equal refresh token on the next line shows that the session was restored
        // as it stood, without a refresh.
        QVERIFY(awaitTask(second->auth().initialized()).ok());
        QCOMPARE(second->auth().currentSession()->refreshToken, session.refreshToken);
        // Connected after initialization, so events from loading the session are not counted and
        // the refresh seen below is the ticker's.
        QList<AuthChangeEvent> events;
        connect(&second->auth(), &AuthClient::authStateChanged, this,
                [&](AuthChangeEvent e, std::optional<Session>) { events << e; });

        // Close to the expiry the ticker refreshes; the new token reads the user's own row.
        clock.advance(std::chrono::seconds(session.expiresAt - clock.now().toSecsSinceEpoch() - 80));
        // The jump above leaves 80 seconds of validity. For a token with 3600 seconds left the
        // clock moves 3520 seconds forward. Nothing here calls refreshSession, so the event has to
        // come from the ticker.
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(AuthChangeEvent::TokenRefreshed), kEsperaLarga);
        const Session fresh = *second->auth().currentSession();
        QVERIFY(fresh.refreshToken != session.refreshToken); // rotated
        const auto row = awaitTask(second->from("usuarios").select("rol, email").eq("auth_id", admin.authId).single());
        QVERIFY2(row.ok(), qPrintable(row.errorText()));
        QCOMPARE(row.value->value("rol").toString(), QStringLiteral("ADMINISTRADOR"));

        // The rotated-away refresh token is refused; the client that held it signs out.
        auto storeSession = [&](const Session &s) {
            // Writes the session as compact JSON under the client's own key, so the next client
            // built with newClient starts as if an earlier run had left it there.
            preferences().setString(storageKey(backend.url()),
                                    QString::fromUtf8(QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact)));
        };
        SupabaseClientOptions manual;
        // The clock now stands close to the old session's expiry, so a running ticker could try
        // the token before the explicit refresh whose result is checked.
        manual.autoRefreshToken = false;
        // Replaces what the second client stored under the same key. That client keeps its session
        // in memory and is used again below.
        storeSession(session);
        auto stale = newClient(manual);
        QVERIFY(awaitTask(stale->auth().initialized()).ok());
        QVERIFY(stale->auth().currentSession());
        const auto refused = awaitTask(stale->auth().refreshSession());
        QVERIFY2(refused.errorAs<AuthException>(), qPrintable(refused.errorText()));
        // A refused refresh must clear both copies of the session, in memory and in the
        // preferences; otherwise the next run would load the dead token again.
        QVERIFY(!stale->auth().currentSession());
        QVERIFY(!preferences().contains(storageKey(backend.url())));

        // Sign-out ends the session on the server too: its refresh token no longer works anywhere.
        second->auth().stopAutoRefresh();
        // Copied while the ticker is stopped. A refresh between this copy and the sign-out would
        // rotate the token, and the refusal below would then prove rotation again, not revocation.
        const Session current = *second->auth().currentSession();
        QVERIFY(awaitTask(second->auth().signOut()).ok());
        QVERIFY(!second->auth().currentSession());
        // Puts the session back after the sign-out, so the next client holds a token that was
        // current until then and the server has to be the one refusing it.
        storeSession(current);
        auto afterSignOut = newClient(manual);
        QVERIFY(awaitTask(afterSignOut->auth().initialized()).ok());
        const auto revoked = awaitTask(afterSignOut->auth().refreshSession());
        QVERIFY2(revoked.errorAs<AuthException>(), qPrintable(revoked.errorText()));
    }

    // Each row breaks one condition and keeps the other right, so the expected message can come
    // from one cause alone.
    void refusedSignIns_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << true << false << "Invalid login credentials";
        QTest::newRow("unconfirmed e-mail") << false << true << "Email not confirmed";
    }

    void refusedSignIns() {
        QFETCH(bool, confirmed);
        QFETCH(bool, rightPassword);
        QFETCH(QString, message);
        TestBackend::UserOptions options;
        options.rol = QStringLiteral("EMPLEADO");
        options.tenantId = company.id;
        options.confirmed = confirmed;
        const TestBackend::User user = backend.createUser(options);
        auto client = newClient();
        const auto result =
            awaitTask(client->auth().signInWithPassword(user.email, rightPassword ? user.password : "no-es-esta"));
        const auto failure = result.errorAs<AuthException>();
        QVERIFY2(failure, qPrintable(result.errorText()));
        QCOMPARE(failure->message(), message);
        // The log text may hold more than the message, so it is checked for containing it, while
        // message() must match exactly.
        QVERIFY(failure->registro().contains(message));
        QVERIFY(!client->auth().currentSession());
    }

    // The values contain characters with a meaning of their own in URLs, in PostgREST filter lists
    // or in quoted strings, plus the empty string, outer and double spaces, non-ASCII letters and
    // the word null, which must stay text.
    void valuesReachTheBackendIntact_data() {
        QTest::addColumn<QString>("value");
        const QStringList values{"a+b",           "a&b=c",      "#1", "100%", "a,b(c)", "x.y:z",      "say \"hi\" \\o/",
                                 "  two  words ", "Camagüey ñ", "",   "null", "*star*", "(a,b),\"c\""};
        for (const QString &v : values)
            QTest::newRow(qPrintable(v.isEmpty() ? QStringLiteral("<empty>") : v)) << v;
    }

    void valuesReachTheBackendIntact() {
        QFETCH(QString, value);
        auto client = signedIn();
        // The marker goes into another column than the value under test, so the queries below find
        // this row alone, even if the value itself was damaged on the way.
        const QString marker = TestBackend::randomToken();
        const auto inserted =
            awaitTask(client->from("emisores")
                          .insert(QJsonObject{{"tenant_id", company.id}, {"nombre", value}, {"empresa", marker}})
                          .select("id, nombre")
                          .single());
        QVERIFY2(inserted.ok(), qPrintable(inserted.errorText()));
        // The insert carries the value in a JSON body, while the filters below carry it in the
        // query. Checking the stored value first tells a damaged write from a damaged filter.
        QCOMPARE(inserted.value->value("nombre").toString(), value);

        // Gives the number of matching rows, -1 when the request failed and -2 when a row holds
        // another name. Neither negative number equals an expected count, so both fail the
        // comparison.
        auto count = [&](const std::function<void(PostgrestFilterBuilder &)> &filter) -> int {
            PostgrestFilterBuilder query = client->from("emisores").select("nombre").eq("empresa", marker);
            // The filter's return value is dropped: the builder is passed by reference and changed
            // in place, on top of the marker condition.
            filter(query);
            const auto rows = awaitTask(query.rows());
            if (!rows.ok()) {
                qWarning("%s", qPrintable(rows.errorText()));
                return -1;
            }
            for (const QJsonValue &row : *rows.value) {
                if (row.toObject().value("nombre").toString() != value)
                    return -2;
            }
            return int(rows.value->size());
        };
        QCOMPARE(count([&](auto &q) { q.eq("nombre", value); }), 1);
        // The negative form catches damage too. If "a+b" arrived as "a b", neq would match the
        // stored row and the count would be 1, not 0.
        QCOMPARE(count([&](auto &q) { q.neq("nombre", value); }), 0);
        // A value with commas or brackets, such as "a,b(c)", has to stay one list element. The
        // second element makes sure that a real list is sent.
        QCOMPARE(count([&](auto &q) { q.in("nombre", QStringList{value, "otro"}); }), 1);
        QCOMPARE(count([&](auto &q) { q.notFilter("nombre", FilterOp::In, QVariantList{value}); }), 0);
        // Conditions inside or are written in a nested list with separators of its own, so quoting
        // is checked again here, and once more for a list inside that list on the next line.
        QCOMPARE(count([&](auto &q) { q.or_({Condition::eq("nombre", "otro"), Condition::eq("nombre", value)}); }), 1);
        QCOMPARE(count([&](auto &q) { q.or_({Condition::in("nombre", {"otro", value})}); }), 1);
        // Pattern characters (and LIKE's escape character) mean what they mean in a pattern.
        if (!value.contains('%') && !value.contains('_') && !value.contains('*') && !value.contains('\\'))
            QCOMPARE(count([&](auto &q) { q.ilike("nombre", value.toUpper()); }), 1);
    }

    void singleRowReads() {
        auto client = signedIn();
        const QString marker = TestBackend::randomToken();
        // Builds a new query on each call, so a modifier such as single() or count() does not
        // carry over to the next read.
        auto byMarker = [&] { return client->from("emisores").select("id").eq("empresa", marker); };

        const auto none = awaitTask(byMarker().single());
        QCOMPARE(none.errorAs<PostgrestException>()->code(), QStringLiteral("PGRST116"));
        const auto maybeNone = awaitTask(byMarker().maybeSingle());
        QVERIFY2(maybeNone.ok(), qPrintable(maybeNone.errorText()));
        // Two levels: the outer value says that the request succeeded, the inner one that there
        // was no row. No match is an error for single() but a normal answer for maybeSingle().
        QVERIFY(!*maybeNone.value);

        const QJsonObject row{{"tenant_id", company.id}, {"nombre", "Doble"}, {"empresa", marker}};
        QVERIFY(awaitTask(client->from("emisores").insert(QJsonArray{row, row}).rows()).ok());
        const auto two = awaitTask(byMarker().single());
        QCOMPARE(two.errorAs<PostgrestException>()->code(), QStringLiteral("PGRST116"));
        QCOMPARE(two.errorAs<PostgrestException>()->status(), 406);
        // maybeSingle() accepts a missing row but not a surplus one: two matches give the same
        // code as with single().
        QCOMPARE(awaitTask(byMarker().maybeSingle()).errorAs<PostgrestException>()->code(), QStringLiteral("PGRST116"));

        // A write asked for one row that would touch two is refused and undone.
        const auto update = awaitTask(
            client->from("emisores").update({{"nombre", "Cambiado"}}).eq("empresa", marker).select("id").single());
        QCOMPARE(update.errorAs<PostgrestException>()->code(), QStringLiteral("PGRST116"));
        // Counts by the old name, so 2 means that neither row kept the update; a write that went
        // through would give 0.
        const auto unchanged = awaitTask(byMarker().eq("nombre", "Doble").count());
        QVERIFY(unchanged.ok());
        QCOMPARE(unchanged.value->count, std::optional<qint64>(2));
    }

    // The insert leaves numero_orden out, so the number returned comes from the database. The
    // second half checks that a refusal by the database keeps its SQLSTATE on the way to the
    // caller.
    void insertedOrderComesBackWithItsNumber() {
        auto client = signedIn();
        const auto order = awaitTask(client->from("ordenes")
                                         .insert(QJsonObject{{"tenant_id", company.id},
                                                             {"estado", "POR ENVIAR"},
                                                             {"emisor_nombre", "Ana"},
                                                             {"destinatario_nombre", "Luis"}})
                                         .select("id, numero_orden")
                                         .single());
        QVERIFY2(order.ok(), qPrintable(order.errorText()));
        const QString numero = order.value->value("numero_orden").toString();
        QVERIFY(!numero.isEmpty());
        // Reads over the helper's SQL access to compare the client's answer with what is stored.
        // The id is bound as text, hence the cast to uuid.
        const auto stored =
            backend.query("select numero_orden from ordenes where id = ?::uuid", {order.value->value("id").toString()});
        QCOMPARE(stored.value(0).value("numero_orden").toString(), numero);

        const auto refused = awaitTask(
            client->from("ordenes").insert(QJsonObject{{"tenant_id", company.id}, {"estado", "PERDIDA"}}).rows());
        const auto failure = refused.errorAs<PostgrestException>();
        QVERIFY2(failure, qPrintable(refused.errorText()));
        // 23514 is PostgreSQL's check_violation: the state is turned down by a check constraint on
        // the table.
        QCOMPARE(failure->code(), QStringLiteral("23514"));
    }

    void realtimeSeesInsertsAndSurvivesADrop() {
        auto client = signedIn();
        QList<PostgresChangePayload> seen;
        QList<RealtimeSubscribeStatus> statuses;
        RealtimeChannel *channel = client->channel("ordenes_changes_" + company.id);
        channel
            ->onPostgresChanges(PostgresChangeEvent::Insert, "ordenes", ChangeFilter::eq("tenant_id", company.id),
                                [&](const PostgresChangePayload &p) { seen << p; })
            .subscribe([&](RealtimeSubscribeStatus s, const QString &) { statuses << s; });
        // Compares the whole list, so an error before the first successful join fails the test as
        // well.
        QTRY_COMPARE_WITH_TIMEOUT(statuses, QList<RealtimeSubscribeStatus>{RealtimeSubscribeStatus::Subscribed},
                                  kEsperaLarga);

        auto insert = [&](const QString &nombre) {
            return awaitTask(client->from("ordenes")
                                 .insert(QJsonObject{{"tenant_id", company.id}, {"emisor_nombre", nombre}})
                                 .rows())
                .ok();
        };
        // Inserted after the channel reports Subscribed, since a change made before the join could
        // go unreported.
        QVERIFY(insert("primera"));
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, kEsperaLarga);
        QCOMPARE(seen.first().eventType, QStringLiteral("INSERT"));
        QCOMPARE(seen.first().newRecord.value("emisor_nombre").toString(), QStringLiteral("primera"));
        QVERIFY(!seen.first().newRecord.value("numero_orden").toString().isEmpty());

        client->realtime().dropConnectionForTesting();
        // The test does not subscribe again, so the second Subscribed means that the client
        // reconnected and rejoined by itself. Waiting for it keeps the next insert from falling
        // into the gap.
        QTRY_COMPARE_WITH_TIMEOUT(statuses.count(RealtimeSubscribeStatus::Subscribed), 2, kEsperaLarga);
        QVERIFY(statuses.contains(RealtimeSubscribeStatus::ChannelError));
        QVERIFY(insert("segunda"));
        // Exactly two: the rejoined channel reports the new row once and does not repeat the
        // first.
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, kEsperaLarga);
        QCOMPARE(seen.last().newRecord.value("emisor_nombre").toString(), QStringLiteral("segunda"));

        // A second channel on the same connection sees the next insert: by then the removed one had its chance.
        QList<PostgresChangePayload> marker;
        // Same table and filter as the first channel, so an insert that reaches this one would
        // also have reached the other, had it still been joined.
        RealtimeChannel *markerChannel = client->channel("marcador_" + company.id);
        bool markerJoined = false;
        markerChannel
            ->onPostgresChanges(PostgresChangeEvent::Insert, "ordenes", ChangeFilter::eq("tenant_id", company.id),
                                [&](const PostgresChangePayload &p) { marker << p; })
            .subscribe([&](RealtimeSubscribeStatus s, const QString &) {
                // Stays true once set, so a later status cannot undo it while the wait below is
                // polling.
                markerJoined = markerJoined || s == RealtimeSubscribeStatus::Subscribed;
            });
        QTRY_VERIFY_WITH_TIMEOUT(markerJoined, kEsperaLarga);
        // Removed after the marker channel has joined, so the third insert has a listener whose
        // event tells when to look.
        client->removeChannel(channel);
        QVERIFY(insert("tercera"));
        QTRY_COMPARE_WITH_TIMEOUT(marker.size(), 1, kEsperaLarga);
        QCOMPARE(marker.first().newRecord.value("emisor_nombre").toString(), QStringLiteral("tercera"));
        // Still 2 after the marker channel got the third row, which shows that the removed channel
        // no longer calls its handler.
        QCOMPARE(seen.size(), 2);
    }

    // A channel lives as long as the session it was opened in. A sign-out (or another account's sign-in) closes
    // the channels of the account that left; a channel a page still on its way out asks for after the sign-out
    // is closed at once: otherwise the signed-out user's company events reached whoever signed in next.
    void channelsEndWithTheirSession() {
        auto client = signedIn();
        const auto opened = [&](const QString &name) {
            RealtimeChannel *channel = client->channel(name);
            channel
                ->onPostgresChanges(PostgresChangeEvent::Insert, "ordenes", ChangeFilter::eq("tenant_id", company.id),
                                    [](const PostgresChangePayload &) {})
                .subscribe();
            // The client may delete a channel when it closes it. QPointer then turns null, which
            // is why the checks below accept either null or the Removed state.
            return QPointer<RealtimeChannel>(channel);
        };
        const auto names = [&] {
            QStringList list;
            for (RealtimeChannel *c : client->channels())
                list << c->name();
            return list;
        };
        const QPointer<RealtimeChannel> first = opened("antes_" + company.id);
        // Waits for a live channel first; otherwise the account change would be tested against one
        // that had never joined.
        QTRY_COMPARE_WITH_TIMEOUT(first->state(), RealtimeChannel::State::Joined, kEsperaLarga);

        // Another account signs in on the same client.
        const TestBackend::User other = backend.createUser(company, "EMPLEADO");
        // Signs in over the existing session without signing out, so the change of account itself
        // has to close the channel.
        QVERIFY(awaitTask(client->auth().signInWithPassword(other.email, other.password)).ok());
        QVERIFY(!first || first->state() == RealtimeChannel::State::Removed);
        // Checked without waiting: the old channels must be gone from the client's list by the
        // time the sign-in completes.
        QCOMPARE(names(), QStringList());
        const QPointer<RealtimeChannel> second = opened("durante_" + company.id);
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), RealtimeChannel::State::Joined, kEsperaLarga);

        QVERIFY(awaitTask(client->auth().signOut()).ok());
        QVERIFY(!second || second->state() == RealtimeChannel::State::Removed);
        const QPointer<RealtimeChannel> late = opened("tarde_" + company.id);
        // No session exists at this point, so the channel must be closed by the time subscribe
        // returns; there is no wait here either.
        QVERIFY(!late || late->state() == RealtimeChannel::State::Removed);
        QCOMPARE(names(), QStringList());

        // The next session opens channels again.
        QVERIFY(awaitTask(client->auth().signInWithPassword(admin.email, admin.password)).ok());
        const QPointer<RealtimeChannel> next = opened("despues_" + company.id);
        QTRY_COMPARE_WITH_TIMEOUT(next->state(), RealtimeChannel::State::Joined, kEsperaLarga);
        // The full list is compared, so a channel from an earlier session that came back to life
        // would show up here.
        QCOMPARE(names(), QStringList{"despues_" + company.id});
    }

    void storageUploadThenPublicDownload() {
        auto client = signedIn();
        // Files live in their company's folder; an administrator stores the company's pictures.
        const QString path =
            QStringLiteral("%1/pruebas/%2/foto de prueba #1.png").arg(company.id, TestBackend::randomToken());
        // The PNG signature followed by 2048 filler bytes, 2056 in all. The byte 0x89 and the
        // mixed line endings would not survive being handled as text.
        const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(2048, '\x7f');
        const auto key = awaitTask(client->storage().from("empresas").upload(path, bytes, "image/png"));
        QVERIFY2(key.ok(), qPrintable(key.errorText()));

        QNetworkAccessManager manager;
        // The file name has spaces and a '#'. Left unescaped, the '#' would start the URL fragment
        // and the request would ask for a path cut off before it.
        const QString address = client->storage().from("empresas").getPublicUrl(path);
        // Takes its inputs as parameters because a coroutine copies those into its own frame,
        // whereas captures would stay in the lambda object. The plain network manager carries no
        // session, so the download proves public access.
        auto download = [](QNetworkAccessManager *m, QUrl url) -> QCoro::Task<QByteArray> {
            QNetworkReply *reply = co_await m->get(QNetworkRequest(url));
            // Deletion waits for the event loop, so reading the reply on the next line is still
            // valid.
            reply->deleteLater();
            co_return reply->readAll();
        };
        const auto fetched = awaitTask(download(&manager, QUrl(address)));
        QVERIFY(fetched.ok());
        QCOMPARE(*fetched.value, bytes);

        // Without the last argument an upload does not replace an existing file and is refused
        // with 409, which the exception holds as a string. Passing true below allows the
        // overwrite, and the download then confirms the new content.
        const auto again = awaitTask(client->storage().from("empresas").upload(path, "otra", "image/png"));
        QCOMPARE(again.errorAs<StorageException>()->statusCode(), QStringLiteral("409"));
        QVERIFY(awaitTask(client->storage().from("empresas").upload(path, "otra", "image/png", true)).ok());
        QCOMPARE(*awaitTask(download(&manager, QUrl(address))).value, QByteArray("otra"));
        const auto removed = awaitTask(client->storage().from("empresas").remove({path}));
        QVERIFY(removed.ok());
        QCOMPARE(removed.value->size(), 1);
    }

    void functionsSuccessErrorAndTimeLimit() {
        auto client = signedIn();
        // The function writes only about a stored order of the company, to its own people.
        QVERIFY(backend.exec("insert into emisores (tenant_id, nombre, email) values (?::uuid, 'Emisor', "
                             "'emisor@correo.cu')",
                             {company.id}));
        // The id is cast to text in SQL so that it can be put straight into the JSON body and
        // compared with the recorded call.
        const QString orden = backend
                                  .query("insert into ordenes (tenant_id, emisor_nombre) values (?::uuid, 'Emisor') "
                                         "returning id::text",
                                         {company.id})
                                  .value(0)
                                  .value("id")
                                  .toString();
        const QJsonObject body{{"email", "emisor@correo.cu"},
                               {"orden", QJsonObject{{"id", orden}, {"numero_orden", "1001"}}},
                               {"tenant_id", company.id},
                               {"tipo", "orden_creada"}};
        const auto ok = awaitTask(client->functions().invoke("send-order-email", body));
        QVERIFY2(ok.ok(), qPrintable(ok.errorText()));
        const QList<QJsonObject> calls = backend.functionCalls("send-order-email", company.id);
        // One invoke must leave one record, so a silent retry by the client would show here.
        QCOMPARE(calls.size(), 1);
        // What the record keeps of the request: the address, the kind, whom it went to, the order and its state.
        QCOMPARE(calls.first().value("payload").toObject(),
                 (QJsonObject{{"email", "emisor@correo.cu"},
                              {"tipo", "orden_creada"},
                              {"tipo_destinatario", false},
                              {"orden", QJsonObject{{"id", orden}, {"estado", "POR ENVIAR"}}}}));
        // Shows that the call carried the signed-in user's token and not just the project key.
        QCOMPARE(calls.first().value("auth_user_id").toString(), admin.authId);

        backend.setFunctionBehaviour("send-order-email", company.id, 500);
        const auto failed = awaitTask(client->functions().invoke("send-order-email", body));
        QVERIFY2(failed.errorAs<FunctionsException>(), qPrintable(failed.errorText()));
        // An error status from the function arrives as a FunctionsException with that status,
        // unlike the time limit below, which has no reply to report and arrives as a
        // NetworkException.
        QCOMPARE(failed.errorAs<FunctionsException>()->status(), 500);

        backend.setFunctionBehaviour("send-order-email", company.id, 200, 0, true);
        SupabaseClientOptions options;
        // The limit for functions is separate from the request timeout, which newClient
        // overwrites, so the 500 ms set here remain in force while the sign-in keeps the long one.
        options.functionsTimeoutMs = 500;
        // Options are given at construction, so a shorter limit needs a client of its own.
        auto impatient = signedIn(options);
        const auto timedOut = awaitTask(impatient->functions().invoke("send-order-email", body));
        QVERIFY2(timedOut.errorAs<NetworkException>(), qPrintable(timedOut.errorText()));
        QVERIFY(timedOut.errorAs<NetworkException>()->timedOut());
        // The behaviour is set per function and company, and the company is shared by the tests,
        // so it is cleared for later calls.
        backend.clearFunctionBehaviour("send-order-email", company.id);
    }

    void privilegedAccountCreation() {
        SupabaseClientOptions privileged;
        privileged.serviceRoleKey = backend.serviceRoleKey();
        auto client = signedIn(privileged);
        AdminUserAttributes attributes;
        // The random part avoids clashes with accounts from earlier runs. It is lower-cased
        // because the address returned by the server is compared exactly below.
        attributes.email = QStringLiteral("admin-%1@nueva.cu").arg(TestBackend::randomToken().toLower());
        attributes.password = QStringLiteral("clave-segura-1");
        // Without confirmation the sign-in at the end would be refused with "Email not confirmed",
        // as in refusedSignIns.
        attributes.emailConfirm = true;
        attributes.userMetadata = {{"nombre", "Nuevo Admin"}, {"tenant_id", company.id}};
        const auto created = awaitTask(client->auth().admin().createUser(attributes));
        QVERIFY2(created.ok(), qPrintable(created.errorText()));
        QCOMPARE(created.value->email, attributes.email);
        QCOMPARE(client->auth().currentUser()->id, admin.authId); // still the administrator

        // An ordinary client without the service key, which proves that the new account's password
        // and confirmation work by themselves.
        auto fresh = newClient();
        QVERIFY(awaitTask(fresh->auth().signInWithPassword(attributes.email, attributes.password)).ok());
        QCOMPARE(fresh->auth().currentUser()->id, created.value->id);
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is defined in a source file,
// where no header supplies its meta-object code.
QUENZAR_TEST_MAIN(TestSupabaseBackend)
#include "tst_supabase_backend.moc"
