#include "held_bytes.h"
#include "support/test_app.h"

#include <QMap>

#include <memory>

// The one rule every holder of the gateway's memory follows: what a connection holds counts against its own account
// and the account of all connections; past either, what asks is refused when it can be (a request, a join), else
// its connection is cut off, and past the bound of all the connections holding the most give way first. Each row
// is a sequence of steps on the accounts of connections a, b and c, with the verdict of each step and the
// connections cut off in the end.
class TestHeldBytes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boundsOfAConnectionAndOfAll_data() {
        QTest::addColumn<qint64>("connection");
        QTest::addColumn<qint64>("total");
        // "a take 60" (a request or a join asks), "a set 60" (a buffer now holds), "a set message 60" (a
        // WebSocket's message, which stays until its owner gives it back), "a give 60".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QString>("cut");
        QTest::newRow("within both bounds")
            << qint64(100) << qint64(200) << QStringList{"a take 60", "b set 50"} << QStringList{"held", "held"} << "";
        QTest::newRow("a request past its connection's bound is refused")
            << qint64(100) << qint64(200) << QStringList{"a take 60", "a take 50", "a take 40"}
            << QStringList{"held", "refused: connection", "held"} << "";
        QTest::newRow("a buffer past its connection's bound cuts it off")
            << qint64(100) << qint64(200) << QStringList{"a take 60", "a set 50", "a take 1"}
            << QStringList{"held", "cut", "cut"} << "a";
        QTest::newRow("past the bound of all, the one holding more is cut off")
            << qint64(100) << qint64(100) << QStringList{"a set 60", "b take 50"} << QStringList{"held", "held"} << "a";
        QTest::newRow("past the bound of all, the one that asks is refused when it would hold the most")
            << qint64(100) << qint64(100) << QStringList{"a set 40", "b take 70"} << QStringList{"held", "refused: all"}
            << "";
        QTest::newRow("among equals the one that asks gives way")
            << qint64(100) << qint64(90) << QStringList{"a set 50", "b take 50", "b set 50"}
            << QStringList{"held", "refused: all", "cut"} << "b";
        QTest::newRow("the largest first, as many as it takes")
            << qint64(100) << qint64(100) << QStringList{"a set message 45", "b set 35", "c take 10", "c take 15"}
            << QStringList{"held", "held", "held", "held"} << "a,b";
        QTest::newRow("what a connection cut off still holds counts until it is given back")
            << qint64(100) << qint64(100)
            << QStringList{"a set message 60", "c take 50", "a set message 0", "c take 50"}
            << QStringList{"held", "refused: all", "held", "held"} << "a";
        QTest::newRow("given back, it is held again")
            << qint64(100) << qint64(200) << QStringList{"a take 90", "a give 90", "a take 90"}
            << QStringList{"held", "held", "held"} << "";
    }
    void boundsOfAConnectionAndOfAll() {
        QFETCH(qint64, connection);
        QFETCH(qint64, total);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, verdicts);
        QFETCH(QString, cut);
        const auto ledger = HeldBytes::create({connection, total});
        QStringList cutOff;
        QMap<QString, std::shared_ptr<HeldBytes::Account>> accounts;
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            accounts.insert(name, ledger->open([&cutOff, name] { cutOff << name; }));
        QStringList got;
        for (const QString &step : std::as_const(steps)) {
            const QStringList words = step.split(' ');
            HeldBytes::Account &account = *accounts.value(words.at(0));
            const qint64 bytes = words.last().toLongLong();
            const HeldBytes::Holder holder =
                words.at(2) == QLatin1String("message") ? HeldBytes::Holder::Message : HeldBytes::Holder::Input;
            if (words.at(1) == QLatin1String("take") || words.at(1) == QLatin1String("give")) {
                if (words.at(1) == QLatin1String("give")) {
                    account.give(HeldBytes::Holder::Body, bytes);
                    got << "held";
                    continue;
                }
                switch (account.take(HeldBytes::Holder::Body, bytes)) {
                case HeldBytes::Verdict::Held:
                    got << "held";
                    break;
                case HeldBytes::Verdict::RefusedConnection:
                    got << "refused: connection";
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
