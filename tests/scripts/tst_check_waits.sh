#!/usr/bin/env bash
# scripts/check-waits over small test sources: a signal spy's wait whose result is dropped or that has no bound
# (however the spy was made or reached), a wait's result cast away, a wait bounded by a value other than the
# suite's (shorter, 30000 written out, or a longer fixed figure off the suite's time scale; as a number, a named
# number or a product) and a wall time asserted (on the clock or on its reading) fail; checked waits, the suite's
# bound and its multiples, a child process's wait for the test's time left, a floor on a wall time and short windows
# that prove nothing comes pass.
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The cases are sources of one tree, read in one run (a start of the checker costs more than its reading).
all="$work/all"
mkdir -p "$all/tests/screens" "$all/tests/support"
# A named number of a shared header counts where a test uses it.
printf '%s\n' 'inline constexpr int kCortoComun = 4000;' 'inline constexpr int kVentanaComun = 500;' \
    >"$all/tests/support/esperas_cortas.h"
# tree NAME FILE-TEXT: the case's source, tests/screens/tst_NAME.cpp of that tree.
tree() {
    printf '%s\n' "$2" >"$all/tests/screens/tst_$1.cpp"
    echo "$1"
}
failing=()
naming=()
passing=()
# expect_fail NAME TEXT: the case's source fails, naming TEXT (tst_x.cpp standing for its file).
expect_fail() {
    failing+=("$1")
    naming+=("${2//tst_x.cpp/tst_$1.cpp}")
}
# expect_pass NAME or ROOT: the case's source passes; a whole tree is read at once.
expect_pass() {
    local out
    if [ -d "$1" ]; then
        out="$(python3 "$script" "$1" 2>&1)" || fail "$1 failed: $out"
    else
        passing+=("$1")
    fi
}

# Checked waits of every form, the suite's bound, and windows that prove nothing comes.
expect_pass "$(tree clean '
void f() {
    QSignalSpy cargada(page, &P::cargada);
    QVERIFY(cargada.wait(kEsperaLarga));
    if (cargada.isEmpty() && !cargada.wait(kEsperaLarga))
        return;
    const bool llego = !cargada.isEmpty() || cargada.wait(kEsperaLarga);
    QThread hilo;
    hilo.wait();                                      // not a spy
    QVERIFY(!socket.change(topic, 1000));             // nothing may come after the event that proves it
    QTRY_VERIFY_WITH_TIMEOUT(x, kEsperaLarga);
    options.requestTimeoutMs = kEsperaLarga;
    options.functionsTimeoutMs = 400;                 // the limit itself, against a peer that never answers
    QVERIFY(reloj.elapsed() >= 300);                  // held at least so long: a slower machine only adds
    while (!listo && t.elapsed() < kEsperaLarga)      // a wait on the bound of all waits
        QTest::qWait(10);
    QVERIFY(programa.waitForFinished(tiempoQueQuedaMs()));
    QTRY_VERIFY_WITH_TIMEOUT(todas, 2 * kEsperaLarga);
    QVERIFY(hijo.waitForFinished(limiteS * 1000 + kEsperaLarga));
    texto = QStringLiteral("wait(30000);");           // a text
    // cargada.wait(5000);                            a comment
    QVERIFY(cargada.wait(2 * kEsperaLarga));          // longer than the suite bound
    limits.timeout = std::chrono::milliseconds(kEsperaLarga);
    constexpr int kVentana = 500;
    QVERIFY(!socket.change(topic, kVentana));         // a window that proves nothing comes
    QVERIFY(!socket.next(kVentanaComun));
    QVERIFY(!socket.reply(1'"'"'000));
    auto otra = std::make_unique<QSignalSpy>(page, &P::otra);
    QVERIFY(otra->wait(kEsperaLarga));
    const bool llegaron = fixture.spy->wait(kEsperaLarga);
}')"

# A dropped result: a statement of its own, after an if, and a temporary spy.
expect_fail "$(tree dropped '
void f() {
    QSignalSpy cargada(page, &P::cargada);
    cargada.wait(kEsperaLarga);
}')" "tst_x.cpp:4: a signal spy's wait whose result is dropped"
expect_fail "$(tree afterif '
void f() {
    QSignalSpy fin(page, &P::fin);
    if (auto *d = page->detalle(); d && fin.isEmpty())
        fin.wait(kEsperaLarga);
}')" "tst_x.cpp:5: a signal spy's wait whose result is dropped"
expect_fail "$(tree temporary '
void f() {
    if (!listo)
        QSignalSpy(page, &P::listo).wait(kEsperaLarga);
}')" "tst_x.cpp:4: a signal spy's wait whose result is dropped"
expect_fail "$(tree pointer '
std::unique_ptr<QSignalSpy> carga;
void f() {
    carga->wait(kEsperaLarga);
}')" "tst_x.cpp:4: a signal spy's wait whose result is dropped"

expect_fail "$(tree elsedrop '
void f() {
    QSignalSpy fin(page, &P::fin);
    if (!fin.isEmpty())
        hecho();
    else fin.wait(kEsperaLarga);
}')" "tst_x.cpp:6: a signal spy's wait whose result is dropped"
expect_fail "$(tree reference '
void esperarFin(QSignalSpy &fin) {
    if (fin.isEmpty())
        fin.wait(kEsperaLarga);
}')" "tst_x.cpp:4: a signal spy's wait whose result is dropped"
# Spies made without naming their type beside their name, reached through a member.
expect_fail "$(tree makeunique '
void f() {
    auto fin = std::make_unique<QSignalSpy>(page, &P::fin);
    fin->wait(kEsperaLarga);
}')" "tst_x.cpp:4: a signal spy's wait whose result is dropped"
expect_fail "$(tree autospy '
void f() {
    auto fin = QSignalSpy(page, &P::fin);
    fin.wait(kEsperaLarga);
}')" "tst_x.cpp:4: a signal spy's wait whose result is dropped"
expect_fail "$(tree member '
void f(Pagina &p) {
    p.fin = std::make_unique<QSignalSpy>(p.page, &P::fin);
    p.fin->wait(kEsperaLarga);
}')" "tst_x.cpp:4: a signal spy's wait whose result is dropped"
expect_fail "$(tree maker '
std::unique_ptr<QSignalSpy> lecturas(P *page);
void f() {
    auto lecturasHechas = lecturas(page);
    lecturasHechas->wait(kEsperaLarga);
}')" "tst_x.cpp:5: a signal spy's wait whose result is dropped"

# A result cast away, which also silences [[nodiscard]].
expect_fail "$(tree voidcast '
void f() {
    QSignalSpy fin(page, &P::fin);
    (void)fin.wait(kEsperaLarga);
}')" "tst_x.cpp:4: a wait's result thrown away"
expect_fail "$(tree staticvoid '
void f() {
    static_cast<void>(QTest::qWaitFor([&] { return listo; }, kEsperaLarga));
}')" "tst_x.cpp:3: a wait's result thrown away"
expect_fail "$(tree ignore '
void f() {
    std::ignore = waitForLayout();
}')" "tst_x.cpp:3: a wait's result thrown away"

# Qt's own five seconds.
expect_fail "$(tree nobound '
void f() {
    QSignalSpy fin(page, &P::fin);
    QVERIFY(fin.wait());
}')" "tst_x.cpp:4: a signal spy's wait without a bound"

# Bounds of their own: shorter than the suite's, or its value written out; on waits, tasks, client limits, loops
# on a clock and event loops ended by a timer.
expect_fail "$(tree short '
void f() {
    QVERIFY(QTest::qWaitFor([&] { return listo; },
                            5000));
}')" "tst_x.cpp:3: a 5000 ms bound, shorter than the suite's"
expect_fail "$(tree layout '
void f() {
    QVERIFY(layoutSettles(lista, &traza, 3000));
}')" "tst_x.cpp:3: a 3000 ms bound, shorter than the suite's"
expect_fail "$(tree literal '
void f() {
    QTRY_VERIFY_WITH_TIMEOUT(listo, 30000);
}')" "tst_x.cpp:3: a literal 30000 bound: write kEsperaLarga"
expect_fail "$(tree task '
void f() {
    runTask(servicio(), 20000);
}')" "tst_x.cpp:3: a 20000 ms bound"
expect_fail "$(tree client '
void f() {
    options.requestTimeoutMs = 15000;
}')" "for requestTimeoutMs"
expect_fail "$(tree transfer '
void f() {
    request.setTransferTimeout(5000);
}')" "tst_x.cpp:3: a 5000 ms bound"
expect_fail "$(tree parameter '
bool abrir(int timeoutMs = 30000);')" "a literal 30000 bound: write kEsperaLarga for timeoutMs"
expect_fail "$(tree deadline '
void f() {
    QDeadlineTimer deadline(10000);
}')" "a 10000 ms bound"
expect_fail "$(tree loop '
void f() {
    while (!listo && timer.elapsed() < 10000)
        QTest::qWait(10);
}')" "tst_x.cpp:3: a 10000 ms bound"
expect_fail "$(tree timer '
void f() {
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
}')" "tst_x.cpp:3: a 15000 ms bound"
expect_fail "$(tree socket '
void f() {
    while (!answer.contains("\r\n") && s.waitForReadyRead(5000))
        answer += s.readAll();
}')" "tst_x.cpp:3: a 5000 ms bound"

# Fixed bounds past the suite's, off its time scale: a child process's end, a transfer, a wait.
expect_fail "$(tree childend '
void f() {
    QVERIFY(program.waitForFinished(60000));
}')" "tst_x.cpp:3: a fixed 60000 ms bound, off the suite's time scale"
expect_fail "$(tree script '
bool script(QProcess &p) {
    return p.waitForFinished(120000) && p.exitCode() == 0;
}')" "tst_x.cpp:3: a fixed 120000 ms bound"
expect_fail "$(tree longtransfer '
void f() {
    request.setTransferTimeout(45000);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 45000);
}')" "tst_x.cpp:4: a fixed 45000 ms bound"

# A wall time asserted: on the clock, reversed, or on a name given its reading.
expect_fail "$(tree walltime '
void f() {
    QVERIFY(timer.elapsed() < 15000); // far below the default limit, however busy the machine
}')" "tst_x.cpp:3: a wall time asserted"
expect_fail "$(tree reversed '
void f() {
    QVERIFY2(kEsperaLarga >= reloj->elapsed(), "lento");
}')" "tst_x.cpp:3: a wall time asserted"
expect_fail "$(tree reading '
void f() {
    const qint64 took = waited.elapsed();
    QVERIFY2(took < 29000, qPrintable(QString::number(took)));
}')" "tst_x.cpp:4: a wall time asserted"

# Bounds through a named number, a product, a fraction of the suite's, a unit or digit separators.
expect_fail "$(tree constant '
void f() {
    QSignalSpy fin(page, &P::fin);
    constexpr int kCorto = 5000;
    QVERIFY(fin.wait(kCorto));
}')" "tst_x.cpp:5: a 5000 ms bound (written kCorto), shorter than the suite's"
expect_fail "$(tree sharedconstant '
void f() {
    QVERIFY(QTest::qWaitFor([&] { return listo; }, kCortoComun));
}')" "tst_x.cpp:3: a 4000 ms bound (written kCortoComun)"
expect_fail "$(tree product '
void f() {
    QSignalSpy fin(page, &P::fin);
    QVERIFY(fin.wait(5 * 1000));
}')" "tst_x.cpp:4: a 5000 ms bound (written 5 * 1000)"
expect_fail "$(tree fraction '
void f() {
    QTRY_VERIFY_WITH_TIMEOUT(listo, kEsperaLarga / 10);
}')" "tst_x.cpp:3: a 3000 ms bound (written kEsperaLarga / 10)"
expect_fail "$(tree writtenout '
void f() {
    const int espera = 30 * 1000;
    QTRY_VERIFY_WITH_TIMEOUT(listo, espera);
}')" "tst_x.cpp:4: the suite's bound written out (written espera): write kEsperaLarga"
expect_fail "$(tree seconds '
void f() {
    limits.timeout = 5s;
}')" "tst_x.cpp:3: a 5000 ms bound (written 5s), shorter than the suite's: wait with kEsperaLarga for timeout"
expect_fail "$(tree separator '
void f() {
    QSignalSpy fin(page, &P::fin);
    QVERIFY(fin.wait(5'"'"'000) || fin.wait(2'"'"'000));
}')" "tst_x.cpp:4: a 5000 ms bound, shorter than the suite's"

if out="$(python3 "$script" "$all" 2>&1)"; then fail "the cases passed; expected failures"; fi
for i in "${!failing[@]}"; do
    own="$(grep "^tests/screens/tst_${failing[$i]}.cpp:" <<<"$out")"
    grep -qF -- "${naming[$i]}" <<<"$own" || fail "tst_${failing[$i]}.cpp failed without naming ${naming[$i]}: $own"
done
for name in "${passing[@]}"; do
    ! grep "^tests/screens/tst_$name.cpp:" <<<"$out" || fail "tst_$name.cpp failed"
done

# The project's own tests pass.
expect_pass "$(cd "$(dirname "$script")/.." && pwd)"
echo "check-waits: all cases passed"
