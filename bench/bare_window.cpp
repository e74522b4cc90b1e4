// The bare Qt Widgets window the cold-start benchmark compares the desktop form with: an application object, one
// window of the desktop form's size that draws a line of text, its first paint reported as the program reports
// its own ("first-paint" and the trace on stdout), and nothing else. It links Qt Widgets and the trace alone.
#include "app/start_trace.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

// The bare window's own trace, as the program's start-up prints it.
void traceStep(const char *step) {
    StartTrace::printStep(step, qEnvironmentVariable("QUENZAR_TRACE_T0").toLongLong());
}

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).drawText(rect(), Qt::AlignCenter, QStringLiteral("Quenzar Pro"));
        if (!m_reported) {
            m_reported = true;
            // Once the whole window is painted, as the program reports it.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    traceStep("first-paint");
                    std::printf("cpu %.2f\n", StartTrace::processCpuMs());
                    std::printf("first-paint\n");
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv) {
    traceStep("main");
    QApplication app(argc, argv);
    traceStep("toolkit");
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Quenzar Pro"));
    window.resize(1280, 800);
    window.show();
    traceStep("shown");
    return app.exec();
}
