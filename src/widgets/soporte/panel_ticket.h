#pragma once

#include <QJsonObject>
#include <QWidget>

class ElidedLabel;
class ListaBurbujas;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The conversation pane of a ticket page: without a ticket, an invitation to pick one; with one, its header
// (state badge, title, the line under it, priority chip and the page's own actions), the problem as the company
// described it, the page's notices, the messages oldest first, and at the bottom either a red banner or the message
// field with "Enviar".
class PanelTicket : public QWidget {
    Q_OBJECT
public:
    // `pista`: the field's hint.
    PanelTicket(const QString &pista, QWidget *parent);

    void mostrarVacio();
    // Shows `ticket`'s header with `subtitulo` under the title; the messages stay as they are.
    void mostrarTicket(const QJsonObject &ticket, const QString &subtitulo);
    void setMensajes(const QList<QJsonObject> &mensajes);
    // Adds a message at the end unless it is shown already.
    void agregarMensaje(const QJsonObject &mensaje);
    // A red banner with a lock in place of the field; an empty text brings the field back.
    void setBanner(const QString &texto);

    // Where the page puts its buttons (after the chip; they wrap where even a line of their own is too narrow for
    // them) and its notices (between header and messages).
    QLayout *acciones() const { return m_acciones; }
    QVBoxLayout *avisos() const { return m_avisos; }
    // The ticket's description as shown at the head of the conversation; empty when it has none.
    QString descripcion() const;
    QLineEdit *campo() const { return m_campo; }
    QPushButton *botonEnviar() const { return m_enviar; }
    ListaBurbujas *lista() const { return m_lista; }
    QString banner() const;
    bool conTicket() const;

    // The page shares its width out between its panes (three fifths for this one): the pane asks for no more than
    // its contents need.
    QSize sizeHint() const override { return minimumSizeHint(); }

Q_SIGNALS:
    // "Enviar" or Enter in the field.
    void enviar();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The actions stand after the chip while the header has room for them and a readable title, else on a line
    // of their own under it; a fixed single line would make the window grow to fit the buttons.
    void acomodarAcciones();

    QStackedWidget *m_paginas;
    QLabel *m_insignia;
    ElidedLabel *m_titulo;
    ElidedLabel *m_subtitulo;
    QLabel *m_chip = nullptr;
    QWidget *m_cabeceraWidget;
    QHBoxLayout *m_cabecera;
    QHBoxLayout *m_filaAcciones;
    QWidget *m_barraAcciones;
    QLayout *m_acciones;
    bool m_accionesAbajo = false;
    QVBoxLayout *m_avisos;
    QWidget *m_cajaDescripcion;
    QLabel *m_descripcion;
    QStackedWidget *m_vistaMensajes;
    ListaBurbujas *m_lista;
    QStackedWidget *m_pie;
    QLabel *m_textoBanner;
    QLineEdit *m_campo;
    QPushButton *m_enviar;
};
