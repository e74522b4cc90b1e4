// Cold start of the desktop form up to the first paint of its sign-in page, against the start of a bare Qt
// Widgets window on the same machine. Each program reports its first paint on stdout and quits; the time is
// taken here, from the spawn to that line. Run: bench_cold_start [runs]
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).drawText(rect(), Qt::AlignCenter, QStringLiteral("Quenzar Pro"));
        if (!m_reported) {
            m_reported = true;
            std::printf("first-paint\n");
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    }

private:
    bool m_reported = false;
};

int runBare(int argc, char **argv) {
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Quenzar Pro"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}

// Milliseconds from the spawn of `program` to its "first-paint" line; -1 when it never came.
double timeToFirstPaint(const QString &program, const QStringList &arguments, const QProcessEnvironment &env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    double ms = -1;
    QByteArray out;
    while (process.waitForReadyRead(30000)) {
        out += process.readAllStandardOutput();
        if (out.contains("first-paint")) {
            ms = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    if (!process.waitForFinished(10000))
        process.kill();
    return ms;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--bare")
        return runBare(argc, argv);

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

    QList<double> bare, desktop;
    for (int i = 0; i < runs; ++i) {
        bare << timeToFirstPaint(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")}, env);
        desktop << timeToFirstPaint(QStringLiteral(QUENZAR_DESKTOP_PATH), {}, env);
    }
    if (bare.contains(-1) || desktop.contains(-1)) {
        std::printf("a program never reported its first paint\n");
        return 1;
    }
    const double b = median(bare), d = median(desktop);
    std::printf("cold start to first paint, median of %d runs (%s platform)\n", runs,
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))));
    std::printf("  bare Qt Widgets window: %8.1f ms\n", b);
    std::printf("  quenzar-desktop sign-in page: %8.1f ms\n", d);
    std::printf("  ratio: %.2fx\n", d / b);
    return 0;
}
