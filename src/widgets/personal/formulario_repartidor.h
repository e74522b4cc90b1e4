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
class RoundedCard;
class Spinner;

// The couriers page's create form: name, e-mail, phone, password, address, kind, vehicle and the delivery
// provinces (chosen in ProvinciasDialog from the operating country's list). It keeps what was typed while it
// is hidden; the page empties it after a successful create.
class FormularioRepartidor : public QWidget {
    Q_OBJECT
public:
    explicit FormularioRepartidor(QWidget *parent = nullptr);

    // Loads the operating country of `tenantId` (none: "Cuba") and its provinces, for the dialog.
    PageTask<> _cargarPaisOperacion(std::optional<QString> tenantId);
    PageTask<> _showProvinciasDialog();

    QLineEdit *nombre() const { return m_nombre; }
    QLineEdit *email() const { return m_email; }
    QLineEdit *telefono() const { return m_telefono; }
    QLineEdit *password() const { return m_password; }
    QPlainTextEdit *direccion() const { return m_direccion; }
    QComboBox *tipo() const { return m_tipo; }
    QComboBox *vehiculo() const { return m_vehiculo; }
    QPushButton *botonSeleccionar() const { return m_seleccionar; }
    QPushButton *botonCrear() const { return m_crear; }
    QPushButton *botonCancelar() const { return m_cancelar; }
    QLabel *notaRecolector() const { return m_notaRecolector; }
    QWidget *cajaProvincias() const;

    QString tipoElegido() const;
    QString vehiculoElegido() const;
    const QStringList &provincias() const { return m_provincias; }
    void setProvincias(const QStringList &provincias);
    const std::optional<QString> &paisOperacion() const { return m_pais; }
    const QStringList &provinciasDelPais() const { return m_provinciasPais; }

    // The body of the account function for what is typed and chosen.
    QJsonObject datos() const;
    // Back to the opening state: empty fields and choice, "REPARTIDOR", "moto".
    void limpiar();
    // While the page is busy "Crear Repartidor" is disabled and shows a progress indicator.
    void setOcupado(bool ocupado);

Q_SIGNALS:
    void crearPulsado();
    void cancelarPulsado();

private:
    void actualizarTipo();
    void actualizarProvincias();

    QLineEdit *m_nombre;
    QLineEdit *m_email;
    QLineEdit *m_telefono;
    QLineEdit *m_password;
    QPlainTextEdit *m_direccion;
    QComboBox *m_tipo;
    QWidget *m_filaVehiculo;
    QComboBox *m_vehiculo;
    QLabel *m_notaRecolector;
    RoundedCard *m_cajaProvincias;
    QLabel *m_tituloProvincias;
    QLabel *m_avisoProvincias;
    QWidget *m_chips;
    QPushButton *m_seleccionar;
    QPushButton *m_cancelar;
    QPushButton *m_crear;
    QStackedWidget *m_crearContenido;
    QStringList m_provincias;
    std::optional<QString> m_tenantId;
    std::optional<QString> m_pais;
    QStringList m_provinciasPais;
};
