#pragma once

#include "support/legibility.h"
#include "support/wait_bounds.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

// A user's walk through the program in one window of a given size: after each step the window must still have
// that size and show everything it holds (support/window_fit.h), every text field's context menu must be legible
// and every icon button's icon must stay visible under the mouse (support/legibility.h); every dialog that opens
// meanwhile is checked the same way on its screen. What does not fit is collected step by step, so one run names
// every fault.
class Recorrido : public QObject {
public:
    Recorrido(QWidget *window, QSize size);
    ~Recorrido() override;

    // Lets the page settle (backend calls answered, layouts redone) and checks the window after `paso`.
    void revisar(const QString &paso);
    // The newest dialog opened and still shown (nullptr when none opens within `ms`).
    QDialog *dialogoAbierto(int ms = kEsperaLarga);
    // Checks the newest open dialog after `paso`, and the window below it, and leaves it open for the walk to
    // answer (nullptr when none is open).
    QDialog *revisarSinCerrar(const QString &paso);
    // The same, then closes the dialog.
    void revisarDialogo(const QString &paso);
    // Clicks `boton` the way a user does; false when it is not there or not shown.
    static bool pulsar(QWidget *boton);

    // Adds what a check of the walk's own found at `paso`.
    void anotar(const QString &paso, const QStringList &faltas);

    const QStringList &faltas() const { return m_faltas; }
    QString informe() const { return m_faltas.join(QLatin1Char('\n')); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lets the page settle: backend calls answered, layouts redone (what does not is a fault of `paso`).
    void asentar(const QString &paso);
    void foto(const QString &paso, QWidget *what);

    QWidget *m_window;
    QSize m_size;
    QList<QPointer<QDialog>> m_dialogos;
    QStringList m_faltas;
    Legibility::Checker m_legible;
};
