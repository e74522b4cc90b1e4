/*
 * Walks one window through named steps and gathers what the layout, text and legibility checkers
 * find. A step first runs the event loop until the layout is quiet, then checks the dialogs that
 * opened, then the window, at one size or at both ends of a resize. An application-wide event
 * filter remembers the dialogs as they are shown. The checkers' findings all pass through
 * anotarEn(), which merges repeats, and are read at the end with faltas() or sinFaltas().
 */
#include "support/recorrido.h"

#include "platform/ui/dialogs.h"
#include "support/drawn_texts.h"
#include "support/relayout_watch.h"
#include "support/settle.h"
#include "support/shown_texts.h"
#include "support/toolkit_texts.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

// A default QSize is invalid (-1×-1), which is how revisar() and revisarDialogo() know that there
// is no second size to go to.
Recorrido::Recorrido(QWidget *window, QSize size)
    : Recorrido(window, size, QSize()) {}

Recorrido::Recorrido(QWidget *window, QSize size, QSize other)
    : m_window(window)
    , m_size(size)
    , m_other(other) {
    // Installed before the first resize, so that a dialog opened while the window settles is
    // remembered too. One already shown before the walk began is not.
    qApp->installEventFilter(this);
    if (m_window->size() != m_size) {
        m_window->resize(m_size);
        asentar(QStringLiteral("ventana"));
    }
}

Recorrido::~Recorrido() {
    qApp->removeEventFilter(this);
}

bool Recorrido::eventFilter(QObject *watched, QEvent *event) {
    // Dialogs embedded in a page are no windows of their own and are left out. A dialog shown
    // again is appended again and so counts as the newest.
    if (event->type() == QEvent::Show)
        if (auto *d = qobject_cast<QDialog *>(watched); d && d->isWindow())
            m_dialogos << d;
    return false;
}

QString Recorrido::enTamano(const QString &paso) const {
    return paso + QStringLiteral(" @%1×%2").arg(m_window->width()).arg(m_window->height());
}

void Recorrido::anotarEn(const QString &paso, const QStringList &faltas) {
    static const QRegularExpression numeros(QStringLiteral("\\d+"));
    // The size the window really has now, not m_size: during a resize the two differ, and the
    // fault belongs to the size between.
    const QString tamano = QStringLiteral("%1×%2").arg(m_window->width()).arg(m_window->height());
    for (const QString &f : faltas) {
        // "cut at 12 px" and "cut at 340 px" both become "cut at # px" and so are one fault, kept
        // in its first wording. The copy is needed because replace() changes the string in place.
        const QString clave = QString(f).replace(numeros, QStringLiteral("#"));
        auto it = std::find_if(m_faltas.begin(), m_faltas.end(), [&](const Falta &x) { return x.clave == clave; });
        if (it == m_faltas.end()) {
            m_faltas.append({clave, f, {}});
            // Appending may move the list's storage, so the iterator is taken anew.
            it = m_faltas.end() - 1;
        }
        auto donde = std::find_if(it->donde.begin(), it->donde.end(), [&](const auto &d) { return d.first == paso; });
        if (donde == it->donde.end())
            it->donde.append({paso, {tamano}});
        else if (!donde->second.contains(tamano))
            donde->second << tamano;
    }
}

QStringList Recorrido::faltas() const {
    QStringList out;
    for (const Falta &f : m_faltas) {
        QStringList donde;
        for (const auto &[paso, tamanos] : f.donde)
            donde << QStringLiteral("%1 (%2)").arg(paso, tamanos.join(QStringLiteral(", ")));
        const int mostrados = 12;
        // With 15 steps, 12 are listed, followed by "and 3 more steps". The right side is
        // evaluated before the assignment, so size() still counts all 15.
        if (donde.size() > mostrados)
            donde = donde.mid(0, mostrados) << QStringLiteral("and %1 more steps").arg(donde.size() - mostrados);
        out << QStringLiteral("%1\n        seen at: %2").arg(f.texto, donde.join(QStringLiteral("; ")));
    }
    return out;
}

bool Recorrido::sinFaltas() const {
    const QStringList todas = faltas();
    for (const QString &f : todas)
        qWarning("%s", qPrintable(f));
    return todas.isEmpty();
}

void Recorrido::asentar(const QString &paso) {
    // A layout that ran away since the last step (in a click, a wait) is that step's.
    anotarEn(paso, m_guard.takeRunaways());
    // Answers can change the page, so they are awaited before the layout is judged. A timeout is
    // noted and the step goes on.
    if (m_esperarCliente && !waitUntilClientIdle(kEsperaLarga))
        anotarEn(paso,
                 {QStringLiteral("the backend client still had requests on the wire after %1 ms").arg(kEsperaLarga)});
    drainQueuedCalls();
    // Layouts are redone from the event loop, a turn or two after what changed them; one that keeps redoing itself
    // is a fault of its own.
    anotarEn(paso, Relayout::problems());
    // Catches a runaway from the waits above, which problems() does not report because it counts
    // only those that begin during its own run. Taking the runaways also lets the boxes the guard
    // held back lay themselves out again.
    anotarEn(paso, m_guard.takeRunaways());
}

void Recorrido::foto(const QString &paso, QWidget *what) {
    const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    QString nombre = enTamano(paso);
    // "lista @800×600" is saved as "lista_800_600.png"; the same step at the same size overwrites
    // its earlier picture.
    nombre.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
    what->grab().save(QDir(dir).filePath(nombre + QStringLiteral(".png")));
}

// Expects a settled layout and m_size already set to the size the window should have.
void Recorrido::revisarVentana(const QString &paso) {
    foto(paso, m_window);
    anotarEn(paso, WindowFit::problems(m_window, m_size) + WindowFit::cutTexts(m_window) +
                       DrawnTexts::unseen(m_window) + WindowFit::underFloatingButtons(m_window));
    anotarEn(paso, m_legible.check(m_window));
    anotarEn(paso,
             ShownTexts::englishWords(m_window) + ShownTexts::ampersands(m_window) + ToolkitTexts::english(m_window));
}

void Recorrido::cambiarDeTamano(const QString &paso) {
    const QSize from = m_size;
    const QSize to = m_other;
    // Nine sizes make eight moves, the starting size being checked already: from 400 to 1200 wide
    // the window goes through 500, 600 and so on, and the last move lands exactly on the target.
    for (int i = 1; i < kPasosDeTamano; ++i) {
        const QSize between(from.width() + (to.width() - from.width()) * i / (kPasosDeTamano - 1),
                            from.height() + (to.height() - from.height()) * i / (kPasosDeTamano - 1));
        m_window->resize(between);
        asentar(paso);
        // The end size is left to the caller, which runs the full revisarVentana() there.
        if (i < kPasosDeTamano - 1)
            anotarEn(paso, WindowFit::problems(m_window, between));
    }
    // The ends change places, so the next call walks back.
    m_other = from;
    m_size = to;
}

void Recorrido::revisar(const QString &paso) {
    asentar(paso);
    // A dialog a page opened by itself (the platform's notice) is one of its dialogs: checked, then closed.
    QList<QPointer<QDialog>> vistos;
    // Each dialog closed in a two-size walk also sends the window to the other end. From A with
    // one dialog, the window is therefore checked at B and then at A; without dialogs, at A and
    // then at B.
    while (QDialog *d = dialogoAbierto(0)) {
        if (vistos.contains(d))
            break; // it would not close: revisarDialogo said so
        vistos << d;
        revisarDialogo(paso + QStringLiteral(", ") + (d->objectName().isEmpty() ? d->windowTitle() : d->objectName()));
    }
    revisarVentana(paso);
    if (!m_other.isValid())
        return;
    cambiarDeTamano(paso);
    revisarVentana(paso);
}

void Recorrido::revisarEsperando(const QString &paso) {
    // Holds for every settling within the step, those around dialogs and resizes included.
    m_esperarCliente = false;
    revisar(paso);
    m_esperarCliente = true;
}

QDialog *Recorrido::dialogoAbierto(int ms) {
    QDialog *found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            // Newest first, so a dialog opened from another one is found before the one below it.
            // Entries of deleted dialogs have become null and are skipped.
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
        anotarEn(paso, {QStringLiteral("no dialog opened")});
        return nullptr;
    }
    asentar(paso);
    // Settling runs the event loop, in which the dialog may be deleted; the QPointer is then null.
    if (!d) {
        anotarEn(paso, {QStringLiteral("the dialog closed by itself")});
        return nullptr;
    }
    foto(paso, d);
    foto(paso + QStringLiteral(" ventana"), m_window);
    anotarEn(paso, WindowFit::dialogProblems(d) + DrawnTexts::unseen(d) + WindowFit::cutColumns(d) +
                       WindowFit::underFloatingButtons(d));
    anotarEn(paso, m_legible.check(d));
    anotarEn(paso, ShownTexts::englishWords(d) + ShownTexts::ampersands(d) + ToolkitTexts::english(d));
    // Noted under a step name of its own, so that a fault of the window is not taken for one of
    // the dialog.
    anotarEn(paso + QStringLiteral(" (the window below)"), WindowFit::problems(m_window, m_size));
    return d;
}

void Recorrido::revisarDialogo(const QString &paso) {
    QPointer<QDialog> d = revisarSinCerrar(paso);
    if (!d)
        return;
    d->reject();
    // A dialog that deletes itself on closing leaves a null pointer, which counts as closed.
    if (!QTest::qWaitFor([&] { return !d || !d->isVisible(); }, kEsperaLarga))
        anotarEn(paso, {QStringLiteral("the dialog did not close")});
    asentar(paso);
    if (!m_other.isValid())
        return;
    cambiarDeTamano(paso + QStringLiteral(", cerrado"));
    revisarVentana(paso + QStringLiteral(", cerrado"));
}

void Recorrido::anotar(const QString &paso, const QStringList &faltas) {
    anotarEn(paso, faltas);
}

bool Recorrido::pulsar(QWidget *boton) {
    if (!boton || !boton->isVisible())
        return false;
    // Layouts still pending are applied first, so that the click uses the button's final size and
    // place. The result true says that the click was sent, not that the button acted on it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
    return true;
}
