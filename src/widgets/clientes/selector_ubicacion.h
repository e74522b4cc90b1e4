#pragma once

#include "platform/ui/page_task.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QWidget;

// The province and municipality pickers of a recipient's address. The chosen values are kept apart from the
// lists: a stored province or municipality that the lists do not offer stays chosen (the picker shows its hint)
// until the user picks another. Municipalities follow the chosen province: an answer for a province that is no
// longer chosen is dropped.
class SelectorUbicacion : public QObject {
    Q_OBJECT
public:
    explicit SelectorUbicacion(QWidget *parent);

    QComboBox *provincia() const { return m_provincia; }
    QComboBox *municipio() const { return m_municipio; }

    void setPais(std::optional<QString> pais) { m_pais = std::move(pais); }
    const std::optional<QString> &pais() const { return m_pais; }
    void setProvincias(const QStringList &provincias);
    QStringList provincias() const;
    QStringList municipios() const;

    const QString &provinciaElegida() const { return m_provinciaElegida; }
    const QString &municipioElegido() const { return m_municipioElegido; }
    // Sets both chosen values without loading anything.
    void elegir(const QString &provincia, const QString &municipio);
    // Empties both choices and the municipality list.
    void vaciar();

    // `_onProvinciaChanged`: the chosen province becomes `provincia`, the municipality and its list are emptied,
    // and the province's municipalities load.
    void _onProvinciaChanged(const QString &provincia);
    // `_cargarMunicipiosPorProvincia`: the operating country's municipalities of the province, the constant
    // Cuban ones when the backend has none for Cuba; none without a country or a province.
    PageTask<> _cargarMunicipiosPorProvincia(QString provincia);

Q_SIGNALS:
    void municipiosCargados();
    void eleccionCambiada();

private:
    void mostrarEleccion();

    QComboBox *m_provincia;
    QComboBox *m_municipio;
    std::optional<QString> m_pais;
    QString m_provinciaElegida;
    QString m_municipioElegido;
    int m_turno = 0;
};
