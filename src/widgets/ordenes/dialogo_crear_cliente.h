#pragma once

#include <QDialog>

class QPushButton;

// What both quick-create dialogs share: while their insert runs they can be neither cancelled nor closed
// ("Cancelar", Escape, the window's close), so a row the backend stores always reaches the page that opened
// the dialog and is chosen there.
class DialogoCrearCliente : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    bool guardando() const { return m_guardando; }
    void reject() override;

protected:
    // Marks the insert as running or ended; "Cancelar" (made by FormularioOrden::botonesDialogoCrear) follows.
    void fijarGuardando(bool guardando);

private:
    bool m_guardando = false;
};
