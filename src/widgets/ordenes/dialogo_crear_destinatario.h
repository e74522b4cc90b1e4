#pragma once

#include "platform/ui/page_task.h"
#include "widgets/ordenes/dialogo_crear_cliente.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What differs between the create page's and the edit page's recipient dialog.
struct VarianteDialogoDestinatario {
    QString codigo; // dialling code stored in front of the digits
    std::function<bool(const QString &)> telefonoValido;
    QString errorTelefono;                 // under the phone field while it is refused
    QStringList provincias;                // the choices at opening
    std::optional<QString> paisProvincias; // a country whose provinces are read while the dialog is shown
    std::function<QCoro::Task<QStringList>(QString)> municipios; // the choices of a chosen province

    // The create page: "+53" and the Cuban rule, the page's provinces, municipalities with the Cuban fallback.
    static VarianteDialogoDestinatario crear(QStringList provincias, std::optional<QString> pais);
    // The edit page: the operating country's code (or "+53" without one), 7 to 10 digits, provinces and
    // municipalities of that country without a fallback.
    static VarianteDialogoDestinatario editar(std::optional<QString> pais);
};

// "Crear Destinatario": a new recipient typed in without leaving the order. It stays open until the insert
// succeeds (a failure keeps everything typed) and offers "Crear" only for a name, a valid phone, a province and a
// municipality. The stored row (every column) is what the page receives.
class DialogoCrearDestinatario : public DialogoCrearCliente {
    Q_OBJECT
public:
    DialogoCrearDestinatario(VarianteDialogoDestinatario variante, std::optional<QString> tenantId, QWidget *parent);

    bool canCreate() const;
    bool isValidPhone(const QString &telefono) const { return m_variante.telefonoValido(telefono); }

    QLineEdit *nombre() const { return m_nombre; }
    QLineEdit *email() const { return m_email; }
    QLineEdit *telefono() const { return m_telefono; }
    QLineEdit *direccion() const { return m_direccion; }
    QLineEdit *consejo() const { return m_consejo; }
    QLineEdit *empresa() const { return m_empresa; }
    QComboBox *provincia() const { return m_provincia; }
    QComboBox *municipio() const { return m_municipio; }
    QLabel *errorTelefono() const { return m_errorTelefono; }
    QPushButton *crear() const { return m_crear; }

Q_SIGNALS:
    void municipiosCargados();
    void provinciasCargadas();

private:
    void actualizar();
    void elegirProvincia(const QString &provincia);
    PageTask<> _cargarProvincias();
    PageTask<> _cargarMunicipios(QString provincia, int turno);
    PageTask<> _crear();

    VarianteDialogoDestinatario m_variante;
    std::optional<QString> m_tenantId;
    int m_turnoMunicipios = 0;

    QLineEdit *m_nombre;
    QLineEdit *m_email;
    QLineEdit *m_telefono;
    QLabel *m_errorTelefono;
    QLineEdit *m_direccion;
    QComboBox *m_provincia;
    QComboBox *m_municipio;
    QLineEdit *m_consejo;
    QLineEdit *m_empresa;
    QPushButton *m_crear;
};
