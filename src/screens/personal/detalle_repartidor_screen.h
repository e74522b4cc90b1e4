#pragma once

#include "platform/ui/page_task.h"

#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The administrator's page of one courier or collector: his data, with name, phone, address, kind, vehicle and
// provinces to edit, a new sign-in password, the profile photo, and the two order counts. It frames itself in
// the shell under "repartidores". Every write names the row by id, company and role.
class DetalleRepartidorScreen : public QWidget {
    Q_OBJECT
public:
    explicit DetalleRepartidorScreen(QJsonObject repartidor, QWidget *parent = nullptr);

    // The row as the page holds it (saved values and the photo written back).
    const QJsonObject &repartidor() const { return m_row; }
    bool editando() const { return m_editando; }
    bool ocupado() const { return m_busy; }
    const QStringList &provincias() const { return m_provincias; }
    QString tipo() const { return m_tipo; }
    QString vehiculo() const { return m_vehiculo; }

    QToolButton *accion() const { return m_accion; }
    QLineEdit *campoNombre() const { return m_nombre; }
    QLineEdit *campoEmail() const { return m_email; }
    QLineEdit *campoTelefono() const { return m_telefono; }
    QPlainTextEdit *campoDireccion() const { return m_direccion; }
    QLineEdit *campoPassword() const { return m_password; }
    QPushButton *botonRestablecer() const { return m_restablecer; }
    QPushButton *botonEditarProvincias() const { return m_editarProvincias; }
    QPushButton *botonFoto() const { return m_foto; }
    QComboBox *selectorTipo() const { return m_selectorTipo; }
    QComboBox *selectorVehiculo() const { return m_selectorVehiculo; }
    QLabel *valorTerminadas() const { return m_valorTerminadas; }
    QLabel *valorPendientes() const { return m_valorPendientes; }
    QLabel *etiquetaTerminadas() const { return m_etiquetaTerminadas; }
    QLabel *etiquetaPendientes() const { return m_etiquetaPendientes; }

Q_SIGNALS:
    // A save, password reset or photo change ended, whatever its outcome.
    void operacionTerminada();
    void estadisticasCargadas();

private:
    void _loadRepartidorData();
    PageTask<> _loadCurrentTenantId();
    PageTask<> _updateRepartidor();
    PageTask<> _restablecerPassword();
    PageTask<> _seleccionarFoto();
    PageTask<> _showProvinciasDialog();
    PageTask<> _cargarEstadisticas();
    void _showErrorDialog(const QString &texto);
    void _showSuccessDialog(const QString &texto);
    void setBusy(bool busy);
    void setEditando(bool editando);
    void mostrarProvincias();
    void mostrarTipo();
    void ponerAvatar();

    QJsonObject m_row;
    std::optional<QString> m_tenantId;
    std::optional<QString> m_pais;
    QStringList m_provinciasPais;
    QStringList m_provincias;
    QString m_tipo;
    QString m_vehiculo;
    std::optional<QString> m_fotoUrl;
    bool m_busy = false;
    bool m_editando = false;
    bool m_cargandoConteo = true;
    quint64 m_cargaConteo = 0;

    QToolButton *m_accion;
    class HojaDetalle *m_hoja;
    QPushButton *m_foto;
    QLineEdit *m_nombre;
    QLineEdit *m_email;
    QLineEdit *m_telefono;
    QPlainTextEdit *m_direccion;
    QLineEdit *m_password;
    QAction *m_ojo;
    QPushButton *m_restablecer;
    QComboBox *m_selectorTipo;
    QWidget *m_filaVehiculo;
    QComboBox *m_selectorVehiculo;
    QLabel *m_notaRecolector;
    QPushButton *m_editarProvincias;
    QWidget *m_chips;
    QLabel *m_sinProvincias;
    QLabel *m_valorTerminadas;
    QLabel *m_valorPendientes;
    QLabel *m_etiquetaTerminadas;
    QLabel *m_etiquetaPendientes;
    QLabel *m_iconoTerminadas;
    QLabel *m_iconoPendientes;
};
