#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Crear Nuevo Ticket": title, kind of problem, priority and description, each opening from the defaults.
// "Crear Ticket" asks the page to create the ticket (`crear`); the page closes the dialog once it is stored.
class DialogoCrearTicket : public QDialog {
    Q_OBJECT
public:
    explicit DialogoCrearTicket(QWidget *parent);

    QString titulo() const;
    QString tipoProblema() const;
    QString prioridad() const; // the stored value
    QString descripcion() const;
    // While the ticket is being written: "Crear Ticket" is disabled, so a second tap creates no second ticket.
    void setOcupado(bool ocupado);

    QLineEdit *campoTitulo() const { return m_titulo; }
    QComboBox *listaTipo() const { return m_tipo; }
    QComboBox *listaPrioridad() const { return m_prioridad; }
    QPlainTextEdit *campoDescripcion() const { return m_descripcion; }
    QPushButton *botonCrear() const { return m_crear; }

Q_SIGNALS:
    void crear();

private:
    QLineEdit *m_titulo;
    QComboBox *m_tipo;
    QComboBox *m_prioridad;
    QPlainTextEdit *m_descripcion;
    QPushButton *m_crear;
};
