#pragma once

#include "support/legibility.h"
#include "support/relayout_watch.h"
#include "support/wait_bounds.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

// A user's walk through the program in one window: after each step the window's layout must settle (no layout that
// redoes itself for ever, support/relayout_watch.h), the window must still have its size and show everything it
// holds (support/window_fit.h: inside the window, nothing cut without "…", nothing a floating button covers for
// good), every text field's context menu must be legible, every icon button's icon must stay visible under the
// mouse and every drop-down must draw its entries (support/legibility.h), and no text may be English or lose its
// "&" (support/shown_texts.h, support/toolkit_texts.h); every dialog that opens meanwhile is checked the same way,
// inside its window and its screen. What does not fit is collected step by step, so one run names every fault.
//
// Walked between two sizes (the smallest window a form supports and a large one), each step is checked at the size
// the window has, then the window is resized to the other size through sizes between, each of which must settle
// and fit, and checked there; the next step starts at that size. A dialog is checked at the size the window has
// when it opens, and closing it sends the window to the other size: a walk started at the other end opens each
// dialog at the other size.
class Recorrido : public QObject {
public:
    Recorrido(QWidget *window, QSize size);
    Recorrido(QWidget *window, QSize size, QSize other);
    ~Recorrido() override;

    // How many sizes a resize between the two ends goes through (the ends included).
    static constexpr int kPasosDeTamano = 9;

    // Lets the page settle (backend calls answered, layouts redone) and checks the window after `paso`.
    void revisar(const QString &paso);
    // The same while a backend call of the page is held on purpose (a state that lasts while it waits): only the
    // layouts are waited for.
    void revisarEsperando(const QString &paso);
    // The newest dialog opened and still shown (nullptr when none opens within `ms`).
    QDialog *dialogoAbierto(int ms = kEsperaLarga);
    // Checks the newest open dialog after `paso`, and the window below it, and leaves it open for the walk to
    // answer (nullptr when none is open).
    QDialog *revisarSinCerrar(const QString &paso);
    // The same, then closes the dialog (and, walked between two sizes, sends the window to the other size).
    void revisarDialogo(const QString &paso);
    // Clicks `boton` the way a user does; false when it is not there or not shown.
    static bool pulsar(QWidget *boton);

    // Adds what a check of the walk's own found at `paso`.
    void anotar(const QString &paso, const QStringList &faltas);
    // The size the window has now, which the next step is checked at.
    QSize tamano() const { return m_size; }
    // Lets the layout settle after something the walk did (a card opened, a filter chosen) and notes it when it
    // does not.
    void asentar(const QString &paso);

    // Each fault once, with the steps and sizes it was seen at.
    QStringList faltas() const;
    QString informe() const { return faltas().join(QLatin1Char('\n')); }
    // True without faults; else false, each fault written to the test's log on a line of its own (a test's
    // failure message is cut at a length that a census's faults pass).
    bool sinFaltas() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One fault, with each step and size it was seen at: a fault that stays from step to step (a header that
    // scrolls sideways at every width under 1200) is listed once.
    struct Falta {
        QString clave; // its text with the numbers left out (places and widths change with the size)
        QString texto; // as first seen
        QList<std::pair<QString, QStringList>> donde; // step, sizes
    };
    void anotarEn(const QString &paso, const QStringList &faltas);
    QString enTamano(const QString &paso) const;
    void revisarVentana(const QString &paso);
    // To the other end of the walk, through the sizes between.
    void cambiarDeTamano(const QString &paso);
    void foto(const QString &paso, QWidget *what);

    QWidget *m_window;
    QSize m_size;
    QSize m_other;
    QList<QPointer<QDialog>> m_dialogos;
    QList<Falta> m_faltas;
    Legibility::Checker m_legible;
    Relayout::Guard m_guard;
    bool m_esperarCliente = true;
};
