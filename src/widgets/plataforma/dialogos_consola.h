#pragma once

#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// What "Guardar" of a user writes: the name trimmed and the role chosen, else the stored role in upper case.
struct DatosUsuario {
    QString nombre;
    QString rol;
};

// "Editar <email>": a user's name and role (the three roles a company has; a row of another role shows none
// chosen until one is).
class DialogoUsuario : public QDialog, public Dialogs::Collects<DatosUsuario> {
    Q_OBJECT
public:
    DialogoUsuario(const QJsonObject &usuario, QWidget *parent);
    QLineEdit *nombre() const { return m_nombre; }
    QComboBox *rol() const { return m_rol; }
    QPushButton *botonGuardar() const { return m_guardar; }

private:
    DatosUsuario collected() const override;

    QLineEdit *m_nombre;
    QComboBox *m_rol;
    QPushButton *m_guardar;
    QString m_rolGuardado;
};

// The new password of a company's administrator and its repetition, both trimmed.
struct DatosPassword {
    QString nueva;
    QString confirmacion;
};

// "Cambiar Contraseña - <company>": the new password of the company's administrator, twice.
class DialogoPassword : public QDialog, public Dialogs::Collects<DatosPassword> {
    Q_OBJECT
public:
    DialogoPassword(const QJsonObject &empresa, QWidget *parent);
    QLineEdit *nueva() const { return m_nueva; }
    QLineEdit *confirmacion() const { return m_confirmacion; }
    QPushButton *botonCambiar() const { return m_cambiar; }

private:
    DatosPassword collected() const override;

    QLineEdit *m_nueva;
    QLineEdit *m_confirmacion;
    QPushButton *m_cambiar;
};

// What a broadcast sends: title and message trimmed, the attachment ("url" with its address, or "archivo" with the
// uploaded file's address and label, or its label while it uploads), the audiences and the companies ticked.
struct DatosPush {
    QString titulo;
    QString mensaje;
    bool adjunto = false;
    QString tipoAdjunto;
    QString url;
    QString archivoUrl;
    QString archivoEtiqueta;
    bool repartidores = false;
    bool personal = false;
    QStringList empresas;
    bool todasMarcadas = false; // "Marcar todas" ticked: every listed company
};

// "Enviar Notificación Push": the companies (none ticked: all), the two audiences (kept in the preferences),
// title, message and an optional link or uploaded file.
class DialogoPush : public QDialog, public Dialogs::Collects<DatosPush> {
    Q_OBJECT
public:
    static inline const QString kPrefRepartidores = QStringLiteral("push_notif_repartidores");
    static inline const QString kPrefPersonal = QStringLiteral("push_notif_admin_empleados");

    DialogoPush(const QList<QJsonObject> &empresas, QWidget *parent);

    QCheckBox *marcarTodas() const { return m_todas; }
    QList<QCheckBox *> casillasEmpresa() const { return m_casillas; }
    QCheckBox *repartidores() const { return m_repartidores; }
    QCheckBox *personal() const { return m_personal; }
    QLineEdit *titulo() const { return m_titulo; }
    QPlainTextEdit *mensaje() const { return m_mensaje; }
    QCheckBox *adjunto() const { return m_adjunto; }
    QRadioButton *tipoUrl() const { return m_tipoUrl; }
    QRadioButton *tipoArchivo() const { return m_tipoArchivo; }
    QLineEdit *url() const { return m_url; }
    QPushButton *botonSeleccionarArchivo() const { return m_seleccionarArchivo; }
    QPushButton *botonQuitarArchivo() const { return m_quitarArchivo; }
    QPushButton *botonEnviar() const { return m_enviar; }
    // The attachment's upload as it stands while the dialog is open.
    const QString &archivoUrl() const { return m_archivoUrl; }
    const QString &archivoEtiqueta() const { return m_archivoEtiqueta; }
    // The file label (uploading: "Subiendo <name>..."; after the upload: the name) and its address.
    void setArchivo(const QString &etiqueta, const QString &url);
    void olvidarArchivo() { setArchivo({}, {}); }

Q_SIGNALS:
    void seleccionarArchivoPulsado();

private:
    DatosPush collected() const override;
    void actualizarAdjunto();

    QCheckBox *m_todas;
    QList<QCheckBox *> m_casillas;
    QCheckBox *m_repartidores;
    QCheckBox *m_personal;
    QLineEdit *m_titulo;
    QPlainTextEdit *m_mensaje;
    QCheckBox *m_adjunto;
    QWidget *m_opcionesAdjunto;
    QRadioButton *m_tipoUrl;
    QRadioButton *m_tipoArchivo;
    QLineEdit *m_url;
    QWidget *m_filaUrl;
    QPushButton *m_seleccionarArchivo;
    QFrame *m_cajaArchivo;
    QLabel *m_etiquetaArchivo;
    QPushButton *m_quitarArchivo;
    QPushButton *m_enviar;
    QString m_archivoUrl;
    QString m_archivoEtiqueta;
};

// The company's assigned number (trimmed) and its line's settings as stored.
struct DatosVoip {
    QString numero;
    QJsonObject configuracion;
};

// "Editar Configuración VoIP": the company's assigned number and its line's settings. "Guardar Cambios" submits
// them only with a number (otherwise it says so inside the dialog).
class DialogoVoip : public QDialog, public Dialogs::Collects<DatosVoip> {
    Q_OBJECT
public:
    DialogoVoip(const QJsonObject &empresa, QWidget *parent);
    QLineEdit *numero() const { return m_numero; }
    QPlainTextEdit *opcionesMarcado() const { return m_opciones; }
    QPlainTextEdit *desviosLlamada() const { return m_desvios; }
    QPlainTextEdit *mensajeBienvenida() const { return m_bienvenida; }
    QLineEdit *telefono1() const { return m_telefono1; }
    QLineEdit *telefono2() const { return m_telefono2; }
    QLineEdit *telefono3() const { return m_telefono3; }
    QCheckBox *rastreoOrdenes() const { return m_rastreo; }
    QCheckBox *informacionSalidas() const { return m_salidas; }
    QPlainTextEdit *implementaciones() const { return m_implementaciones; }
    QPushButton *botonGuardar() const { return m_guardar; }

private:
    DatosVoip collected() const override;

    QLineEdit *m_numero;
    QPlainTextEdit *m_opciones;
    QPlainTextEdit *m_desvios;
    QPlainTextEdit *m_bienvenida;
    QLineEdit *m_telefono1;
    QLineEdit *m_telefono2;
    QLineEdit *m_telefono3;
    QCheckBox *m_rastreo;
    QCheckBox *m_salidas;
    QPlainTextEdit *m_implementaciones;
    QPushButton *m_guardar;
};
