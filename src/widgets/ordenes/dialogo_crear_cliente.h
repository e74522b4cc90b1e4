#pragma once

#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QJsonObject>

class QPushButton;

// What both quick-create dialogs share: they store the row themselves and collect the stored row (every column).
// While their insert runs they can be neither cancelled nor closed ("Cancelar", Escape, the window's close), so a
// row the backend stores always reaches the page that opened the dialog and is chosen there.
class DialogoCrearCliente : public QDialog, public Dialogs::Collects<QJsonObject> {
    Q_OBJECT
public:
    using QDialog::QDialog;

    bool guardando() const { return m_guardando; }
    void reject() override;

protected:
    // Marks the insert as running or ended; "Cancelar" (made by FormularioOrden::botonesDialogoCrear) follows.
    void fijarGuardando(bool guardando);
    // The insert stored `fila`: the dialog closes with it.
    void entregar(const QJsonObject &fila);

private:
    QJsonObject collected() const override { return m_creado; }

    bool m_guardando = false;
    QJsonObject m_creado;
};
