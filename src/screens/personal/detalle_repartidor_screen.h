#pragma once

#include "widgets/personal/detalle_personal.h"

#include <QStringList>

class QComboBox;
class QLabel;

// The administrator's page of one courier or collector: his data, with name, phone, address, kind, vehicle and
// provinces to edit, a new sign-in password, the profile photo, and the two order counts. It frames itself in
// the shell under "repartidores". Every write names the row by id, company and role.
class DetalleRepartidorScreen : public DetallePersonal {
    Q_OBJECT
public:
    explicit DetalleRepartidorScreen(QJsonObject repartidor, QWidget *parent = nullptr);

    const QJsonObject &repartidor() const { return fila(); }
    const QStringList &provincias() const { return m_provincias; }
    QString tipo() const { return m_tipo; }
    QString vehiculo() const { return m_vehiculo; }

    QPushButton *botonEditarProvincias() const { return m_editarProvincias; }
    QComboBox *selectorTipo() const { return m_selectorTipo; }
    QComboBox *selectorVehiculo() const { return m_selectorVehiculo; }
    QLabel *valorTerminadas() const { return m_valorTerminadas; }
    QLabel *valorPendientes() const { return m_valorPendientes; }
    QLabel *etiquetaTerminadas() const { return m_etiquetaTerminadas; }
    QLabel *etiquetaPendientes() const { return m_etiquetaPendientes; }

Q_SIGNALS:
    void estadisticasCargadas();

private:
    void guardar() override;
    void empresaCargada() override { _cargarEstadisticas(); }
    void setEditando(bool editando) override;
    void _loadRepartidorData();
    PageTask<> _seleccionarFoto();
    PageTask<> _showProvinciasDialog();
    PageTask<> _cargarEstadisticas();
    void _showSuccessDialog(const QString &texto);
    void mostrarProvincias();
    void mostrarTipo();
    void ponerAvatar() override;

    std::optional<QString> m_pais;
    QStringList m_provinciasPais;
    QStringList m_provincias;
    QString m_tipo;
    QString m_vehiculo;
    std::optional<QString> m_fotoUrl;
    bool m_cargandoConteo = true;
    quint64 m_cargaConteo = 0;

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
