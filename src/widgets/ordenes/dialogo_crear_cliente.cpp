/*
 * Keeps the dialog open while an insert runs; once the row is stored, it lifts that hold and
 * submits the row as the dialog's result.
 */
#include "widgets/ordenes/dialogo_crear_cliente.h"

#include <QPushButton>

void DialogoCrearCliente::reject() {
    if (m_guardando)
        return;
    QDialog::reject();
}

void DialogoCrearCliente::fijarGuardando(bool guardando) {
    m_guardando = guardando;
    if (auto *cancelar = findChild<QPushButton *>(QStringLiteral("cancelarDialogoCrear")))
        cancelar->setEnabled(!guardando);
}

void DialogoCrearCliente::entregar(const QJsonObject &fila) {
    // Set before submit(), since collected() reads the result from here.
    m_creado = fila;
    fijarGuardando(false);
    submit();
}
