#include "support/recorrido.h"

#include "support/settle.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

Recorrido::Recorrido(QWidget *window, QSize size)
    : m_window(window)
    , m_size(size) {
    qApp->installEventFilter(this);
}

Recorrido::~Recorrido() {
    qApp->removeEventFilter(this);
}

bool Recorrido::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show)
        if (auto *d = qobject_cast<QDialog *>(watched); d && d->isWindow())
            m_dialogos << d;
    return false;
}

void Recorrido::asentar(const QString &paso) {
    if (!waitUntilClientIdle())
        m_faltas << paso + QStringLiteral(": the backend calls did not end");
    drainQueuedCalls();
    if (!waitForLayout())
        m_faltas << paso + QStringLiteral(": the layout did not settle");
}

void Recorrido::foto(const QString &paso, QWidget *what) {
    const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    QString nombre = paso;
    nombre.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
    what->grab().save(QDir(dir).filePath(nombre + QStringLiteral(".png")));
}

void Recorrido::revisar(const QString &paso) {
    asentar(paso);
    foto(paso, m_window);
    for (const QString &f : WindowFit::problems(m_window, m_size))
        m_faltas << paso + QStringLiteral(": ") + f;
    for (const QString &f : m_legible.check(m_window))
        m_faltas << paso + QStringLiteral(": ") + f;
}

QDialog *Recorrido::dialogoAbierto(int ms) {
    QDialog *found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            for (auto it = m_dialogos.crbegin(); it != m_dialogos.crend(); ++it)
                if (*it && (*it)->isVisible()) {
                    found = *it;
                    return true;
                }
            return false;
        },
        ms);
    return shown ? found : nullptr;
}

QDialog *Recorrido::revisarSinCerrar(const QString &paso) {
    QPointer<QDialog> d = dialogoAbierto();
    if (!d) {
        m_faltas << paso + QStringLiteral(": no dialog opened");
        return nullptr;
    }
    asentar(paso);
    if (!d) {
        m_faltas << paso + QStringLiteral(": the dialog closed by itself");
        return nullptr;
    }
    foto(paso, d);
    foto(paso + QStringLiteral(" ventana"), m_window);
    for (const QString &f : WindowFit::dialogProblems(d))
        m_faltas << paso + QStringLiteral(": ") + f;
    for (const QString &f : m_legible.check(d))
        m_faltas << paso + QStringLiteral(": ") + f;
    for (const QString &f : WindowFit::problems(m_window, m_size))
        m_faltas << paso + QStringLiteral(" (window below): ") + f;
    return d;
}

void Recorrido::revisarDialogo(const QString &paso) {
    QPointer<QDialog> d = revisarSinCerrar(paso);
    if (!d)
        return;
    d->reject();
    if (!QTest::qWaitFor([&] { return !d || !d->isVisible(); }, kEsperaLarga))
        m_faltas << paso + QStringLiteral(": the dialog did not close");
    asentar(paso);
}

void Recorrido::anotar(const QString &paso, const QStringList &faltas) {
    for (const QString &f : faltas)
        m_faltas << paso + QStringLiteral(": ") + f;
}

bool Recorrido::pulsar(QWidget *boton) {
    if (!boton || !boton->isVisible())
        return false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
    return true;
}
