#pragma once

#include "platform/ui/dialogs.h"
#include "platform/ui/page_task.h"
#include "services/sucursales_service.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The dialog that adds a branch or edits one: name, the fixed country "Estados Unidos", province (required),
// municipality (optional, loaded for the chosen province) and address. Its button is enabled exactly while the
// trimmed name and address are not empty and a province is chosen. It writes nothing itself: it collects what to
// write (name and address trimmed; province and municipality as chosen, empty when none).
class DialogoSucursal : public QDialog, public Dialogs::Collects<SucursalesService::DatosSucursal> {
    Q_OBJECT
public:
    enum class Modo { Agregar, Editar };

    DialogoSucursal(Modo modo, const QStringList &provincias, QWidget *parent);

    // Fills the fields with a branch's values and the municipality list of its province (edit).
    void cargar(const SucursalesService::DatosSucursal &datos, const QStringList &municipios);

    bool esValido() const;

    QLineEdit *nombre() const { return m_nombre; }
    QPlainTextEdit *direccion() const { return m_direccion; }
    QComboBox *provincia() const { return m_provincia; }
    QComboBox *municipio() const { return m_municipio; }
    QPushButton *aceptar() const { return m_aceptar; }

Q_SIGNALS:
    // A municipality list arrived (or its load failed).
    void municipiosCargados();

private:
    SucursalesService::DatosSucursal collected() const override;
    void actualizar();
    PageTask<> cargarMunicipios(QString provincia);

    Modo m_modo;
    QLineEdit *m_nombre;
    QPlainTextEdit *m_direccion;
    QComboBox *m_provincia;
    QComboBox *m_municipio;
    QPushButton *m_aceptar;
    quint64 m_cargaMunicipios = 0; // the newest load; an older one that ends later is dropped
};
