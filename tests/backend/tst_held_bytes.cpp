#include "gateway_config.h"
#include "held_bytes.h"
#include "http_types.h"
#include "support/test_app.h"

#include <QMap>

#include <memory>

// The one rule every holder of the gateway's memory follows: what a connection holds counts against its own account,
// its caller's share and the account of all connections; past any of them, what asks is refused when it can be (a
// request, a join), else a connection is cut off: past a share its caller's largest connection, past the bound of all
// the largest connection of the caller holding the most. When the holders before it gave way, what asks proceeds.
// Each row is a sequence of steps on the accounts of connections a, b and c, with the verdict of each step and the
// connections cut off in the end.
class TestHeldBytes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boundsOfAConnectionACallerAndAll_data() {
        QTest::addColumn<qint64>("connection");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("share"); // of a caller (0: none)
        // Whom each connection's requests come from, "a:x b:x c:" ("" for nobody named): each its own caller unless
        // given.
        QTest::addColumn<QString>("callers");
        // "a take 60" (a request or a join asks), "a set 60" (a buffer now holds), "a set message 60" (a
        // WebSocket's message, which stays until its owner gives it back), "a give 60".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QString>("cut");
        const auto row = [](const char *name, qint64 connection, qint64 total, qint64 share, const QString &callers,
                            const QStringList &steps, const QStringList &verdicts, const QString &cut) {
            QTest::newRow(name) << connection << total << share << callers << steps << verdicts << cut;
        };
        row("within every bound", 100, 200, 0, "", {"a take 60", "b set 50"}, {"held", "held"}, "");
        row("a request past its connection's bound is refused", 100, 200, 0, "",
            {"a take 60", "a take 50", "a take 40"}, {"held", "refused: connection", "held"}, "");
        row("a buffer past its connection's bound cuts it off", 100, 200, 0, "", {"a take 60", "a set 50", "a take 1"},
            {"held", "cut", "cut"}, "a");
        row("past the bound of all, the one holding more is cut off", 100, 100, 0, "", {"a set 60", "b take 50"},
            {"held", "held"}, "a");
        row("past the bound of all, the one that asks is refused when it would hold the most", 100, 100, 0, "",
            {"a set 40", "b take 70"}, {"held", "refused: all"}, "");
        row("among equals the one that asks gives way", 100, 90, 0, "", {"a set 50", "b take 50", "b set 50"},
            {"held", "refused: all", "cut"}, "b");
        // Both had lost: the largest holder was cut for the request, and the request refused all the same, as what
        // the holder still had counted until its objects were freed.
        row("a request proceeds once the largest holder was cut for it", 100, 100, 0, "",
            {"a set message 60", "c take 50"}, {"held", "held"}, "a");
        row("what a connection cut off still holds counts against what grows until it is given back", 100, 100, 0, "",
            {"a set message 60", "b set 30", "c set 20", "a set message 0", "b set 60"},
            {"held", "held", "cut", "held", "held"}, "a,c");
        row("given back, it is held again", 100, 200, 0, "", {"a take 90", "a give 90", "a take 90"},
            {"held", "held", "held"}, "");

        // A caller's share: its own largest connection gives way, and no other caller's.
        row("past its share a caller's largest connection gives way", 100, 1000, 100, "a:x b:x c:y",
            {"a set 60", "c take 90", "b take 50"}, {"held", "held", "held"}, "a");
        row("past its share a caller's request is refused when it would hold the most of it", 100, 1000, 100,
            "a:x b:x c:y", {"a set 40", "b take 70", "c take 90"}, {"held", "refused: caller", "held"}, "");
        row("past its share a caller's buffer that grows gives way", 100, 1000, 100, "a:x b:x",
            {"a set 60", "b set 30", "b set 50"}, {"held", "held", "held"}, "a");
        // Past the bound of all the caller holding the most gives way, not the largest connection.
        row("past the bound of all the caller holding the most gives way", 100, 100, 100, "a:x b:x c:y",
            {"a set 35", "b set 25", "c take 50"}, {"held", "held", "held"}, "a");
        row("past the bound of all a request of the caller holding the most is refused", 100, 100, 100, "a:x b:y c:y",
            {"a set 45", "b set 25", "c take 35"}, {"held", "held", "refused: all"}, "");
        // Connections that named nobody yet cannot be told apart: among equals the oldest gives way, so that new
        // ones are not kept out by those already waiting.
        row("among connections that named nobody the oldest gives way", 100, 100, 0,
            "a: b: c:", {"a set 40", "b set 40", "c set 40"}, {"held", "held", "held"}, "a");
        row("a named caller keeps what it holds against those that named nobody", 100, 100, 0,
            "a:x b: c:", {"a set 40", "b set 40", "c set 40"}, {"held", "held", "held"}, "b");
    }
    void boundsOfAConnectionACallerAndAll() {
        QFETCH(qint64, connection);
        QFETCH(qint64, total);
        QFETCH(qint64, share);
        QFETCH(QString, callers);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, verdicts);
        QFETCH(QString, cut);
        const auto ledger = HeldBytes::create({connection, total, share});
        QStringList cutOff;
        QMap<QString, std::shared_ptr<HeldBytes::Account>> accounts;
        QMap<QString, QString> callerOf{{"a", "a"}, {"b", "b"}, {"c", "c"}};
        for (const QString &given : callers.split(' ', Qt::SkipEmptyParts))
            callerOf.insert(given.section(':', 0, 0), given.section(':', 1));
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            accounts.insert(name, ledger->open([&cutOff, name] { cutOff << name; }));
            ledger->name(*accounts.value(name), callerOf.value(name));
        }
        QStringList got;
        for (const QString &step : std::as_const(steps)) {
            const QStringList words = step.split(' ');
            HeldBytes::Account &account = *accounts.value(words.at(0));
            const qint64 bytes = words.last().toLongLong();
            const HeldBytes::Holder holder =
                words.at(2) == QLatin1String("message") ? HeldBytes::Holder::Message : HeldBytes::Holder::Input;
            if (words.at(1) == QLatin1String("give")) {
                account.give(HeldBytes::Holder::Body, bytes);
                got << "held";
            } else if (words.at(1) == QLatin1String("take")) {
                switch (account.take(HeldBytes::Holder::Body, bytes)) {
                case HeldBytes::Verdict::Held:
                    got << "held";
                    break;
                case HeldBytes::Verdict::RefusedConnection:
                    got << "refused: connection";
                    break;
                case HeldBytes::Verdict::RefusedCaller:
                    got << "refused: caller";
                    break;
                case HeldBytes::Verdict::RefusedTotal:
                    got << "refused: all";
                    break;
                case HeldBytes::Verdict::Cut:
                    got << "cut";
                    break;
                }
            } else {
                got << (account.set(holder, bytes) ? "held" : "cut");
            }
        }
        cutOff.sort();
        QCOMPARE(got, verdicts);
        QCOMPARE(cutOff.join(','), cut);
        // The bound of all is the sum of what each holds, whatever was cut off or given back.
        qint64 held = 0;
        for (const auto &account : std::as_const(accounts))
            held += account->held();
        QCOMPARE(ledger->total(), held);
    }

    // A worker takes room for an answer's file only within three quarters of every bound (the rest is for what grows
    // by itself, which would find the bound full and cut the connection off), and cuts nobody for it.
    void aWorkerTakesRoomWithinTheBoundsAlone_data() {
        QTest::addColumn<QStringList>("held"); // what a (caller x), b (caller x) and c (caller y) hold first
        QTest::addColumn<qint64>("asked");     // by a, for a file
        QTest::addColumn<bool>("given");
        // Bounds: a connection 100, a caller 160, all 200; three quarters of them 75, 120, 150.
        QTest::newRow("within every bound") << QStringList{"a 10", "b 10", "c 10"} << qint64(50) << true;
        QTest::newRow("at three quarters of each") << QStringList{"a 10", "b 45", "c 30"} << qint64(65) << true;
        QTest::newRow("past the connection's") << QStringList{"a 30", "b 0", "c 0"} << qint64(50) << false;
        QTest::newRow("past the caller's share") << QStringList{"a 10", "b 70", "c 0"} << qint64(50) << false;
        QTest::newRow("past the bound of all") << QStringList{"a 10", "b 10", "c 90"} << qint64(50) << false;
    }
    void aWorkerTakesRoomWithinTheBoundsAlone() {
        QFETCH(QStringList, held);
        QFETCH(qint64, asked);
        QFETCH(bool, given);
        const auto ledger = HeldBytes::create({100, 200, 160});
        QStringList cutOff;
        QMap<QString, std::shared_ptr<HeldBytes::Account>> accounts;
        for (const QString &step : std::as_const(held)) {
            const QString name = step.section(' ', 0, 0);
            accounts.insert(name, ledger->open([&cutOff, name] { cutOff << name; }));
            ledger->name(*accounts.value(name), name == QLatin1String("c") ? "y" : "x");
            QVERIFY(accounts.value(name)->set(HeldBytes::Holder::Input, step.section(' ', 1).toLongLong()));
        }
        const qint64 before = ledger->total();
        HeldBytes::File file(accounts.value("a"));
        QCOMPARE(file.grow(asked), given);
        QCOMPARE(ledger->total(), before + (given ? asked : 0));
        QCOMPARE(cutOff, QStringList());
    }

    // Answers are made side by side by several workers, each file growing a little at a time. A file admitted keeps
    // its room: as it grows, the files admitted after it and still being written give way, the last admitted first,
    // so that the first is whole and those after it are refused (every file counted from its first byte, and every
    // one refused once their sum passed the bound: 24 reads of 19 MB all answered 503). Each row is a sequence of
    // steps by files named after their connection ("a1" of connection a), with the answer of each step, the files
    // refused in the end and what the ledger holds then.
    void filesAdmittedFirstFinishFirst_data() {
        QTest::addColumn<QString>("callers"); // whom connections a, b and c speak for
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<qint64>("total");
        // Bounds: a connection 100, a caller 160, all 200; three quarters of them 75, 120, 150.
        const auto row = [](const char *name, const QString &callers, const QStringList &steps,
                            const QStringList &answers, const QString &refused,
                            qint64 total) { QTest::newRow(name) << callers << steps << answers << refused << total; };
        row("within the bounds, files grow side by side", "a:x b:x c:x",
            {"a1 grow 20", "b1 grow 20", "a1 grow 40", "b1 grow 40", "a1 finish", "b1 finish"},
            {"held", "held", "held", "held", "held", "held"}, "", 80);
        row("side by side past a caller's share: the first admitted is whole, the last refused", "a:x b:x c:x",
            {"a1 grow 20", "b1 grow 20", "c1 grow 20", "a1 grow 40", "b1 grow 40", "c1 grow 40", "a1 grow 60",
             "b1 grow 60", "c1 grow 60", "a1 finish", "b1 finish", "c1 finish"},
            {"held", "held", "held", "held", "held", "held", "held", "held", "refused", "held", "held", "refused"},
            "c1", 120);
        row("the one admitted first takes the room of the one after it", "a:x b:x c:x",
            {"a1 grow 50", "b1 grow 50", "b1 grow 65", "a1 grow 60", "b1 grow 70", "a1 finish"},
            {"held", "held", "held", "held", "refused", "held"}, "b1", 60);
        row("past the bound of all, the last admitted of any caller gives way", "a:x b:y c:z",
            {"a1 grow 60", "b1 grow 50", "c1 grow 35", "a1 grow 70", "c1 grow 40", "b1 grow 55"},
            {"held", "held", "held", "held", "refused", "held"}, "c1", 125);
        row("a file written whole gives way to none", "a:x b:x c:x",
            {"a1 grow 60", "a1 finish", "b1 grow 50", "b1 grow 70"}, {"held", "held", "held", "refused"}, "b1", 60);
        row("a file not admitted takes no room", "a:x b:x c:x", {"a1 grow 60", "b1 grow 40", "c1 grow 30"},
            {"held", "held", "refused"}, "c1", 100);
        row("files of other connections make no room on a connection", "a:x b:x c:x",
            {"a1 grow 30", "b1 grow 30", "a1 grow 80"}, {"held", "held", "refused"}, "a1", 30);
        row("files of other callers make no room in a caller's share", "a:x b:x c:y",
            {"a1 grow 60", "c1 grow 60", "b set 50", "a1 grow 75"}, {"held", "held", "held", "refused"}, "a1", 110);
        row("what else a connection holds counts", "a:x b:x c:x", {"a set 50", "a1 grow 20", "a1 grow 30"},
            {"held", "held", "refused"}, "a1", 50);
        row("a refused file takes nothing more", "a:x b:x c:x",
            {"a1 grow 30", "b1 grow 30", "b1 grow 90", "b1 grow 31", "b1 finish"},
            {"held", "held", "refused", "refused", "refused"}, "b1", 30);
    }
    void filesAdmittedFirstFinishFirst() {
        QFETCH(QString, callers);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, answers);
        QFETCH(QString, refused);
        QFETCH(qint64, total);
        const auto ledger = HeldBytes::create({100, 200, 160});
        QStringList cutOff;
        QMap<QString, std::shared_ptr<HeldBytes::Account>> accounts;
        for (const QString &given : callers.split(' ')) {
            const QString name = given.section(':', 0, 0);
            accounts.insert(name, ledger->open([&cutOff, name] { cutOff << name; }));
            ledger->name(*accounts.value(name), given.section(':', 1));
        }
        QMap<QString, std::shared_ptr<HeldBytes::File>> files;
        QStringList got;
        for (const QString &step : std::as_const(steps)) {
            const QStringList words = step.split(' ');
            const QString name = words.at(0);
            if (words.at(1) == QLatin1String("set")) {
                got << (accounts.value(name)->set(HeldBytes::Holder::Input, words.at(2).toLongLong()) ? "held" : "cut");
                continue;
            }
            if (!files.contains(name))
                files.insert(name, std::make_shared<HeldBytes::File>(accounts.value(name.left(1))));
            HeldBytes::File &file = *files.value(name);
            const bool ok =
                words.at(1) == QLatin1String("finish") ? file.finish() : file.grow(words.at(2).toLongLong());
            got << (ok ? "held" : "refused");
        }
        QStringList refusedFiles;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (it.value()->refused())
                refusedFiles << it.key();
        }
        QCOMPARE(got, answers);
        QCOMPARE(refusedFiles.join(','), refused);
        QCOMPARE(ledger->total(), total);
        QCOMPARE(cutOff, QStringList());
        // Given back whole when the files go.
        files.clear();
        qint64 others = 0;
        for (const auto &account : std::as_const(accounts))
            others += account->held(HeldBytes::Holder::Input);
        QCOMPARE(ledger->total(), others);
    }

    // The default bounds hold what the program does: two members sending the largest object it stores at once, each
    // upload within a connection's bound and its member's share, both within the bound of all (the server holds an
    // upload's bytes twice while they arrive; with 160 MiB in all, one of two members' 50 MB uploads was refused).
    void theDefaultBoundsHoldTwoOfTheLargestUploadsAtOnce() {
        const GatewayConfig defaults;
        // The object's bytes as the server holds them, its connection and its head.
        const qint64 upload = Admission().bodyCost * defaults.maxObjectBytes + 16 * 1024 + 3 * defaults.maxHeaderBytes;
        const auto mib = [](qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1); };
        QVERIFY2(upload <= defaults.connectionBytes && upload <= defaults.callerShare() &&
                     2 * upload <= defaults.heldBytes,
                 qPrintable(QStringLiteral("an upload holds %1 MiB; a connection %2, a member %3, all %4")
                                .arg(mib(upload), mib(defaults.connectionBytes), mib(defaults.callerShare()),
                                     mib(defaults.heldBytes))));
    }

    // What was not given back by the time a connection's last owner lets it go leaves the bound of all with it.
    void aConnectionGoneLeavesNothingBehind() {
        const auto ledger = HeldBytes::create({100, 100});
        {
            auto account = ledger->open([] {});
            auto hold = std::make_shared<HeldBytes::Hold>(account, HeldBytes::Holder::Body);
            QCOMPARE(hold->resize(70), HeldBytes::Verdict::Held);
            account->set(HeldBytes::Holder::Output, 20);
            account.reset();
            QCOMPARE(ledger->total(), 90);
            QCOMPARE(hold->resize(10), HeldBytes::Verdict::Held);
            QCOMPARE(ledger->total(), 30);
        }
        QCOMPARE(ledger->total(), 0);
    }
};

QUENZAR_TEST_MAIN(TestHeldBytes)
#include "tst_held_bytes.moc"
