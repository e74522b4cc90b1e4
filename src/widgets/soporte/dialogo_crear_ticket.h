#pragma once

#include "platform/ui/dialogs.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A new ticket as typed: the title as typed, the kind, the priority's stored value and the description.
struct DatosTicket {
    QString titulo;
    QString tipoProblema;
    QString prioridad;
    QString descripcion;
};

// "Crear Nuevo Ticket": title, kind of problem, priority and description, each opening from the defaults.
// "Crear Ticket" submits them once the title is not blank (otherwise it says so inside the dialog); the page's
// step creates the ticket.
class DialogoCrearTicket : public QDialog, public Dialogs::Collects<DatosTicket> {
    Q_OBJECT
public:
    explicit DialogoCrearTicket(QWidget *parent);

    QLineEdit *campoTitulo() const { return m_titulo; }
    QComboBox *listaTipo() const { return m_tipo; }
    QComboBox *listaPrioridad() const { return m_prioridad; }
    QPlainTextEdit *campoDescripcion() const { return m_descripcion; }
    QPushButton *botonCrear() const { return m_crear; }

private:
    DatosTicket collected() const override;

    QLineEdit *m_titulo;
    QComboBox *m_tipo;
    QComboBox *m_prioridad;
    QPlainTextEdit *m_descripcion;
    QPushButton *m_crear;
};
