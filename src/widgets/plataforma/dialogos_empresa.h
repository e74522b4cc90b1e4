#pragma once

#include "platform/ui/dialogs.h"
#include "platform/ui/page_task.h"
#include "services/plataforma/administrador_empresa.h"

#include <QByteArray>
#include <QDialog>
#include <QJsonObject>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace DialogosPlataforma {
// A titled, scrolling dialog of the console `ancho` wide: the heading, a body to fill, and a row of buttons.
struct Marco {
    QDialog *dialogo;
    QVBoxLayout *cuerpo;
    class QHBoxLayout *botones;
};
Marco marco(QDialog *dialogo, const QString &titulo, int ancho, bool desplazable = true);
// Makes the dialog's heading a coloured bar: an icon and the title in white, and a close cross (answers no)
// when asked.
void cabeceraDeColor(QDialog *dialogo, const QColor &color, const QString &icono, bool conCerrar = false);
// A labelled one-line field with an optional note under it.
QLineEdit *campo(QWidget *parent, QVBoxLayout *layout, const QString &etiqueta, const QString &nota = {});
// A hidden text field with its own eye button that shows or hides it.
QLineEdit *campoPassword(QWidget *parent, QVBoxLayout *layout, const QString &etiqueta, const QString &nota = {});
QPushButton *boton(QWidget *parent, const QString &texto, const QColor &color);
QPushButton *botonPlano(QWidget *parent, const QString &texto);
} // namespace DialogosPlataforma

// What the company dialog collects, each text trimmed (the slug also in lower case); the administrator's fields
// of the mode the dialog is not in stay empty.
struct CamposEmpresa {
    QString nombre;
    QString slug; // creation only
    QString email;
    QString telefono;
    QString logoUrl;
    QString notas;
    QString adminEmail;      // creation only
    QString adminPassword;   // creation only
    QString adminNombre;     // creation only
    QString nuevaPassword;   // editing only
    QString repetirPassword; // editing only
};

// The company dialog of the console: creation ("Crear Nueva Empresa", with the first administrator and the slug
// the name gives) or editing ("Editar: <name>", with the administrator's new password and what the look-up of the
// administrator found). It only holds what is typed; the console checks and writes it in the step of its `ask`
// ("Crear Empresa" or "Guardar Cambios").
class DialogoEmpresa : public QDialog, public Dialogs::Collects<CamposEmpresa> {
    Q_OBJECT
public:
    enum class Modo { Crear, Editar };
    DialogoEmpresa(Modo modo, const QJsonObject &empresa, QWidget *parent);

    Modo modo() const { return m_modo; }
    QLineEdit *nombre() const { return m_nombre; }
    QLineEdit *slug() const { return m_slug; } // creation only
    QLineEdit *email() const { return m_email; }
    QLineEdit *telefono() const { return m_telefono; }
    QLineEdit *logoUrl() const { return m_logoUrl; }
    QPlainTextEdit *notas() const { return m_notas; }
    QLineEdit *adminEmail() const { return m_adminEmail; }       // creation only
    QLineEdit *adminPassword() const { return m_adminPassword; } // creation only
    QLineEdit *adminNombre() const { return m_adminNombre; }     // creation only
    QLineEdit *nuevaPassword() const { return m_nuevaPassword; } // editing only
    QLineEdit *repetirPassword() const { return m_repetirPassword; }
    QPushButton *botonAceptar() const { return m_aceptar; }
    // Editing: what the look-up of the company's administrator found; none while it runs.
    void setAdministrador(const std::optional<AdministradorEmpresa> &administrador);
    QLabel *estadoAdministrador() const { return m_estadoAdministrador; }

private:
    CamposEmpresa collected() const override;

    Modo m_modo;
    QLineEdit *m_nombre;
    QLineEdit *m_slug = nullptr;
    QLineEdit *m_email;
    QLineEdit *m_telefono;
    QLineEdit *m_logoUrl;
    QPlainTextEdit *m_notas;
    QLineEdit *m_adminEmail = nullptr;
    QLineEdit *m_adminPassword = nullptr;
    QLineEdit *m_adminNombre = nullptr;
    QLineEdit *m_nuevaPassword = nullptr;
    QLineEdit *m_repetirPassword = nullptr;
    QLabel *m_estadoAdministrador = nullptr;
    QPushButton *m_aceptar;
};

// "Cambiar Logo": pick a picture from the gallery (uploaded at once into the company's folder), its preview, and
// "Guardar", enabled once an upload of this dialog gave an address, which it submits. The dialog picks and
// uploads itself, so what went wrong shows inside it ("dialogCheck"), never in the console's bar behind it; an
// upload that went through says so under the preview.
class DialogoLogo : public QDialog, public Dialogs::Collects<QString> {
    Q_OBJECT
public:
    DialogoLogo(const QString &tenantId, const QString &logoActual, QWidget *parent);

    QPushButton *botonSeleccionar() const { return m_seleccionar; }
    QPushButton *botonGuardar() const { return m_guardar; }
    QLabel *vistaPrevia() const { return m_preview; }
    QLabel *estadoSubida() const { return m_estado; }
    const QString &urlSubida() const { return m_url; }
    bool muestraImagenElegida() const { return m_elegida; }

Q_SIGNALS:
    // A press of "Seleccionar desde Galería" ended: nothing picked, a failure shown, or an upload done.
    void seleccionTerminada();

private:
    QString collected() const override { return m_url; }
    void mostrarIcono();
    PageTask<> cargarLogoActual(QString url);
    PageTask<> seleccionar();
    void setImagen(const QByteArray &bytes);
    void setSubiendo(bool subiendo);

    QString m_tenantId;
    QPushButton *m_seleccionar;
    QPushButton *m_guardar;
    QLabel *m_preview;
    // What the place under the preview shows.
    enum { kPieVacio, kPieSpinner, kPieEstado };
    class QStackedLayout *m_pie;
    QLabel *m_estado;
    bool m_subiendo = false;
    bool m_elegida = false;
    QString m_url;
};

// "⚠️ Confirmar Eliminación" of a company: the question of the console, and the company's slug to type before
// "Eliminar Permanentemente" is enabled.
class DialogoEliminarEmpresa : public QDialog {
    Q_OBJECT
public:
    DialogoEliminarEmpresa(const QJsonObject &empresa, QWidget *parent);
    QLineEdit *confirmacion() const { return m_confirmacion; }
    QPushButton *botonEliminar() const { return m_eliminar; }
    // What must be typed: the slug, or the name of a company without one.
    const QString &palabra() const { return m_palabra; }

private:
    QLineEdit *m_confirmacion;
    QPushButton *m_eliminar;
    QString m_palabra;
};
