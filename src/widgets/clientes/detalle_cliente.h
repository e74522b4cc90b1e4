#pragma once

#include "platform/ui/page_task.h"
#include "services/clientes/clientes_service.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The letter disc of a customer: the first character of the name in upper case, or a fixed letter without one;
// a small camera badge while the page edits.
class AvatarCliente : public QWidget {
    Q_OBJECT
public:
    AvatarCliente(QString letraSinNombre, QWidget *parent = nullptr);
    void setNombre(const QString &nombre);
    void setInsignia(bool visible);
    QString letra() const { return m_letra; }
    QSize sizeHint() const override { return {88, 88}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_letraSinNombre;
    QString m_letra;
    bool m_insignia = false;
};

// The frame of a customer's detail page: the administrator shell with the section's menu entry marked, a title
// bar with a back arrow and the pencil (view) or disk (edit) button, a progress circle in place of the form while
// a save runs, and the form in a centred column at most 600 wide. The pencil turns the fields on; the disk starts
// the save and turns them off at once, whatever the save's outcome. The page of a sender is named
// "DetalleEmisorScreen", titled "Detalles del Emisor" and shows an "E" for a row without a name; a recipient's
// likewise.
//
// A field the user did not change writes back exactly what the row holds: a stored value that the page would
// show in another form (a number with another country's code, a province the lists no longer have) survives a
// save of other fields.
class DetalleCliente : public QWidget {
    Q_OBJECT
public:
    bool editando() const { return m_editando; }
    bool ocupado() const { return m_ocupado; }
    QToolButton *botonEditar() const { return m_botonEditar; }
    AvatarCliente *avatar() const { return m_avatar; }
    const QJsonObject &fila() const { return m_fila; }

Q_SIGNALS:
    // The company step and the filling of the fields are done.
    void datosCargados();
    // A save ended, whatever its outcome.
    void guardadoTerminado();
    // The stored row after a successful save.
    void filaGuardada(const QJsonObject &fila);

protected:
    // `registro`: "Emisor" or "Destinatario".
    DetalleCliente(TablaCliente tabla, const QString &registro, QJsonObject fila, QWidget *parent);

    // Where the page puts its fields, under the avatar.
    QVBoxLayout *columna() const { return m_columna; }
    // A section heading added to the column.
    void agregarSeccion(const QString &texto);
    // Widgets that take input only while editing.
    void registrarCampos(QList<QWidget *> campos);
    void setEditando(bool editando);
    void setOcupado(bool ocupado);
    virtual PageTask<> guardar() = 0;
    void mostrarError(const QString &texto);

    // The field of `columna` now shows `mostrado` for the row's stored value.
    void recordar(const QString &columna, const QString &mostrado);
    // What the save writes to `columna`: the stored value when the field still shows what it was filled with,
    // otherwise `nuevo`.
    QJsonValue aGuardar(const QString &columna, const QString &ahora, const QJsonValue &nuevo) const;
    bool tocado(const QString &columna, const QString &ahora) const;
    // aGuardar() of a text that is stored trimmed, or null when nothing is left.
    QJsonValue opcional(const QString &columna, const QString &ahora) const;
    // aGuardar() of the phone field's text: its digits behind `codigoPais`, or null without digits.
    QJsonValue telefonoAGuardar(const QString &ahora, const QString &codigoPais) const;
    // Writes `valores` to the page's row within the company (the page is busy meanwhile): then the stored row
    // fills the fields again and the page leaves editing, or the error shows.
    PageTask<> escribir(QString tenantId, QJsonObject valores);
    // Fills the fields from m_fila.
    virtual void cargarCampos() = 0;

    QJsonObject m_fila;

private:
    void alPulsarEditar();
    PageTask<> guardarYAvisar();
    // After a save: the stored row becomes the page's row (the avatar follows its name).
    void setFila(const QJsonObject &fila);

    TablaCliente m_tabla;
    QString m_registro;
    bool m_editando = false;
    bool m_ocupado = false;
    QHash<QString, QString> m_mostrados;
    QList<QWidget *> m_campos;
    QToolButton *m_botonEditar;
    QStackedWidget *m_pila;
    QVBoxLayout *m_columna;
    AvatarCliente *m_avatar;
};
