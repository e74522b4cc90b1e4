#pragma once

#include "platform/ui/page_task.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

class HojaDetalle;
class QAction;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// What the detail pages of a courier and of an employee share: the frame of the shell under their menu entry,
// the bar with the edit/save action, the sheet (photo, name, e-mail, phone, address) and the new sign-in
// password under it; the row, the company, the edit mode and the busy state; the writes, each by the row's id,
// the company and the role, so a row that moved or changed role is never written.
class DetallePersonal : public QWidget {
    Q_OBJECT
public:
    // The row as the page holds it (saved values and the photo written back).
    const QJsonObject &fila() const { return m_row; }
    bool editando() const { return m_editando; }
    bool ocupado() const { return m_busy; }
    QToolButton *accion() const { return m_accion; }
    QLineEdit *campoNombre() const { return m_nombre; }
    QLineEdit *campoEmail() const { return m_email; }
    QLineEdit *campoTelefono() const { return m_telefono; }
    QPlainTextEdit *campoDireccion() const { return m_direccion; }
    QLineEdit *campoPassword() const { return m_password; }
    QPushButton *botonRestablecer() const { return m_restablecer; }
    QPushButton *botonFoto() const { return m_foto; }

Q_SIGNALS:
    // A save, password reset or photo change ended, whatever its outcome.
    void operacionTerminada();

protected:
    // `rol` is the row's role; `titulo` the bar's; `ruta` the shell's menu entry; `quien` names the person in the
    // password note ("el repartidor").
    DetallePersonal(QJsonObject fila, QString rol, const QString &titulo, const QString &ruta, const QString &quien,
                    QWidget *parent);

    // The sheet's column, where a page adds its own sections under the password.
    QVBoxLayout *columna() const;
    HojaDetalle *hoja() const { return m_hoja; }
    // A section's heading in the column.
    static class QLabel *encabezado(const QString &texto, QWidget *parent);

    // The name, e-mail, phone and address of the row into their fields; the password emptied.
    void cargarCampos();
    virtual void setEditando(bool editando);
    void setBusy(bool busy);
    // The save the action asks for once the page is in edit mode.
    virtual void guardar() = 0;
    // The company is known (or known to be missing).
    virtual void empresaCargada() {}
    // The avatar of the row as it stands.
    virtual void ponerAvatar() = 0;

    PageTask<> _loadCurrentTenantId();
    // The save of the edited fields (name, phone, address) and the page's `otros` values. A name and an e-mail are
    // required. A refusal is "<error><why>" in an error dialog (why: `sinEmpresa` without a company, `sinFila`
    // when no row of this company and role was written); a success leaves edit mode and says `exito`.
    PageTask<> _guardarCambios(QJsonObject otros, QString sinEmpresa, QString sinFila, QString error, QString exito);
    PageTask<> _restablecerPassword();
    void _showErrorDialog(const QString &texto);

    QJsonObject m_row;
    QString m_rol;
    std::optional<QString> m_tenantId;
    bool m_busy = false;
    bool m_editando = false;

    QToolButton *m_accion;
    HojaDetalle *m_hoja;
    QPushButton *m_foto;
    QLineEdit *m_nombre;
    QLineEdit *m_email;
    QLineEdit *m_telefono;
    QPlainTextEdit *m_direccion;
    QLineEdit *m_password;
    QAction *m_ojo;
    QPushButton *m_restablecer;
};
