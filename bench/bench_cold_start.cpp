// Cold start of the desktop form up to the first paint of its sign-in page, against the start of a bare Qt
// Widgets window on the same machine. Each program reports its first paint on stdout and quits; the time is
// taken here, from the spawn to that line. The bare window is a program of its own that links Qt Widgets alone
// (bench_bare_window): spawned as this benchmark, it loaded the application's library and all it links, which
// the bare window does not need and which made it some hundred milliseconds slower. Both also print when each step of
// their start ended ("trace <step> <ms>", on the monotonic clock from the spawn); the median of each step is printed
// too, so a slow step shows. Where the build has the application's library apart, a third program is the bare
// window with that library loaded and none of it called: it splits the desktop form's extra time into loading the
// program and building its page. A fourth, the bare window painting the sign-in page's content by hand in the
// page's fonts (bench_bare_page), is the floor: what any Qt program showing that page pays beyond the bare window.
// Run: bench_cold_start [runs]
#include "app/start_trace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Run {
    double ms = -1;                      // spawn to the "first-paint" line; -1 when it never came
    double cpuMs = -1;                   // processor time the program had used by then
    QList<QPair<QString, double>> steps; // the program's trace, in order
};

Run timeToFirstPaint(const QString &program, const QStringList &arguments, QProcessEnvironment env) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    env.insert(QStringLiteral("QUENZAR_TRACE_T0"), QString::number(StartTrace::monotonicNs()));
    process.setProcessEnvironment(env);
    timer.start();
    process.start(program, arguments);
    Run run;
    QByteArray out;
    while (process.waitForReadyRead(30000)) {
        out += process.readAllStandardOutput();
        if (out.contains("\nfirst-paint")) {
            run.ms = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    if (!process.waitForFinished(10000))
        process.kill();
    out += process.readAllStandardOutput();
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "trace")
            run.steps.append({QString::fromLatin1(parts[1]), parts[2].toDouble()});
        if (parts.size() == 2 && parts[0] == "cpu")
            run.cpuMs = parts[1].toDouble();
    }
    return run;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

// The median time of each step (in the order of the first run) and the median time it took after the step before.
void printTrace(const char *title, const QList<Run> &runs) {
    std::printf("  %s, per step (median ms from the spawn; median ms of the step itself):\n", title);
    if (runs.isEmpty())
        return;
    QString previous;
    for (const auto &[step, at] : runs.first().steps) {
        QList<double> ends, lengths;
        for (const Run &run : runs) {
            double end = -1, before = 0;
            for (const auto &[name, ms] : run.steps) {
                if (name == step) {
                    end = ms;
                    break;
                }
                before = ms;
            }
            if (end >= 0) {
                ends << end;
                lengths << end - (previous.isEmpty() ? 0 : before);
            }
        }
        std::printf("    %-18s %8.1f %8.1f\n", qPrintable(step), median(ends), median(lengths));
        previous = step;
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 9;

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // A backend address that answers nothing: a first start has no session, so nothing waits for it.
    env.insert(QStringLiteral("QUENZAR_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("QUENZAR_ANON_KEY"), QStringLiteral("bench"));
    env.insert(QStringLiteral("QUENZAR_REPORT_FIRST_PAINT"), QStringLiteral("1"));

    QList<Run> bareRuns, desktopRuns;
    QList<double> bare, desktop, bareCpu, desktopCpu, loaded, page, pageCpu;
    for (int i = 0; i < runs; ++i) {
        bareRuns << timeToFirstPaint(QStringLiteral(QUENZAR_BARE_WINDOW_PATH), {}, env);
        desktopRuns << timeToFirstPaint(QStringLiteral(QUENZAR_DESKTOP_PATH), {}, env);
        const Run byHand = timeToFirstPaint(QStringLiteral(QUENZAR_BARE_PAGE_PATH), {}, env);
        page << byHand.ms;
        pageCpu << byHand.cpuMs;
#ifdef QUENZAR_LOADED_WINDOW_PATH
        loaded << timeToFirstPaint(QStringLiteral(QUENZAR_LOADED_WINDOW_PATH), {}, env).ms;
#endif
        bare << bareRuns.last().ms;
        desktop << desktopRuns.last().ms;
        bareCpu << bareRuns.last().cpuMs;
        desktopCpu << desktopRuns.last().cpuMs;
    }
    if (bare.contains(-1) || desktop.contains(-1) || loaded.contains(-1) || page.contains(-1)) {
        std::printf("a program never reported its first paint\n");
        return 1;
    }
    const double b = median(bare), d = median(desktop);
    std::printf("cold start to first paint, median of %d runs (%s platform)\n", runs,
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))));
    std::printf("  bare Qt Widgets window: %8.1f ms\n", b);
    std::printf("  quenzar-desktop sign-in page: %8.1f ms\n", d);
    std::printf("  ratio: %.2fx\n", d / b);
    // On a busy machine the wall clock also counts the time others held the processor: the fastest runs and the
    // processor time each program used show the program's own cost.
    const double bMin = *std::min_element(bare.begin(), bare.end());
    const double dMin = *std::min_element(desktop.begin(), desktop.end());
    std::printf("  fastest runs: %.1f ms and %.1f ms, ratio %.2fx\n", bMin, dMin, dMin / bMin);
    std::printf("  processor time used to first paint (median): %.1f ms and %.1f ms, ratio %.2fx\n", median(bareCpu),
                median(desktopCpu), median(desktopCpu) / median(bareCpu));
    const double floor = median(page);
    std::printf("  the sign-in page's content painted by hand on the bare window: %8.1f ms, %.2fx the bare window"
                " (processor time %.2fx); the program %.2fx that\n",
                floor, floor / b, median(pageCpu) / median(bareCpu), d / floor);
    if (!loaded.isEmpty()) {
        const double l = median(loaded);
        std::printf("  bare window with the application's library loaded: %8.1f ms\n", l);
        std::printf("    loading the program: %.2fx the bare window; the sign-in page beyond it: %.2fx\n", l / b,
                    d / l);
    }
    printTrace("bare window", bareRuns);
    printTrace("quenzar-desktop", desktopRuns);
    return 0;
}
