// The bare Qt Widgets window the cold-start benchmark compares the desktop form with: an application object, one
// window of the desktop form's size that draws a line of text, its first paint reported as the program reports
// its own ("first-paint" and the trace on stdout), and nothing else. It links Qt Widgets and the trace alone.
// Built with QUENZAR_BARE_PAGE_LOGO (bench_bare_page), the same window paints by hand what the sign-in page shows, in
// the page's fonts: the least any Qt program showing that page does, without widgets, layouts or style.
#include "app/start_trace.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#ifdef QUENZAR_BARE_PAGE_LOGO
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#endif

#include <cstdio>

namespace {

// The bare window's own trace, as the program's start-up prints it.
void traceStep(const char *step) {
    StartTrace::printStep(step, qEnvironmentVariable("QUENZAR_TRACE_T0").toLongLong());
}

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
#ifdef QUENZAR_BARE_PAGE_LOGO
        paintSignInPage();
#else
        QPainter(this).drawText(rect(), Qt::AlignCenter, QStringLiteral("Quenzar Pro"));
#endif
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
#ifdef QUENZAR_BARE_PAGE_LOGO
    // The page's picture from top to bottom, at about its places: the background, the card, the logo (its shipped
    // pixels), the title, subtitle and badge, the two captioned fields, the check box and the button (not the eye icon,
    // so it is lower still). Its fonts are the page's four: the program's text font, the title's (bold, 1.8 times), the
    // badge's (11 px) and the button's (bold).
    void paintSignInPage() {
        QPainter p(this);
        // One colour where the page has its gradient: a gradient's fill costs more, and this is to be a floor.
        p.fillRect(rect(), QColor(0x15, 0x68, 0xC3));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRect card(width() / 2 - 175, 20, 350, 620);
        p.setBrush(Qt::white);
        p.drawRoundedRect(card, 16, 16);

        QFile logoFile(QStringLiteral(QUENZAR_BARE_PAGE_LOGO));
        if (logoFile.open(QIODevice::ReadOnly)) {
            const QByteArray pixels = logoFile.readAll();
            if (pixels.size() == 220 * 220 * 4)
                p.drawImage(card.left() + 65, card.top() + 24,
                            QImage(reinterpret_cast<const uchar *>(pixels.constData()), 220, 220,
                                   QImage::Format_ARGB32_Premultiplied));
        }

        const QFont text = font();
        QFont title = text, badge = text, button = text;
        title.setBold(true);
        title.setPointSizeF(text.pointSizeF() * 1.8);
        badge.setPixelSize(11);
        button.setBold(true);
        const int left = card.left() + 24, inner = card.width() - 48;
        int y = card.top() + 256;
        const auto line = [&](const QString &words, const QFont &f, const QColor &colour, int height, int flags) {
            p.setFont(f);
            p.setPen(colour);
            p.drawText(QRect(left, y, inner, height), flags | Qt::AlignVCenter, words);
            y += height + 12;
        };
        line(QStringLiteral("Quenzar Pro"), title, Qt::black, 30, Qt::AlignHCenter);
        line(QStringLiteral("Sistema de Logística"), text, QColor(0x60, 0x7D, 0x8B), 18, Qt::AlignHCenter);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE8, 0xF5, 0xE9));
        p.drawRoundedRect(QRect(left + inner / 2 - 80, y, 160, 20), 10, 10);
        line(QStringLiteral("⚡ Powered by Supabase"), badge, QColor(0x2E, 0x7D, 0x32), 20, Qt::AlignHCenter);
        y += 8;
        for (const QString &caption : {QStringLiteral("Email"), QStringLiteral("Contraseña")}) {
            line(caption, text, QColor(0x54, 0x6E, 0x7A), 18, Qt::AlignLeft);
            p.setPen(QColor(0xB0, 0xBE, 0xC5));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRect(left, y - 8, inner, 40), 8, 8);
            y += 44;
        }
        p.setPen(QColor(0x90, 0x90, 0x90));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRect(left, y + 2, 14, 14), 2, 2);
        const int box = 22;
        p.translate(box, 0);
        line(QStringLiteral("Recordar credenciales"), text, Qt::black, 18, Qt::AlignLeft);
        p.translate(-box, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1E, 0x88, 0xE5));
        p.drawRoundedRect(QRect(left, y, inner, 46), 8, 8);
        line(QStringLiteral("INICIAR SESIÓN"), button, Qt::white, 46, Qt::AlignHCenter);
    }
#endif

    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv) {
    traceStep("main");
    QApplication app(argc, argv);
    traceStep("toolkit");
#ifdef QUENZAR_BARE_PAGE_LOGO
    // The program's text font, chosen as the program does.
    if (QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10);
        app.setFont(font);
    }
#endif
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Quenzar Pro"));
    window.resize(1280, 800);
    window.show();
    traceStep("shown");
    return app.exec();
}
