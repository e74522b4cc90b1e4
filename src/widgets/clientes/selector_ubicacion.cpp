/*
 * Keeps two pickers in step with a chosen province and municipality that are stored as texts
 * outside the combo boxes. Filling a list and choosing a value both end in mostrarEleccion(),
 * which looks the stored texts up in the current lists. A user's province pick clears the
 * municipality side and starts an asynchronous load, and m_turno tells that load whether its
 * answer still counts.
 */
#include "widgets/clientes/selector_ubicacion.h"

#include "platform/ui/theme.h"
#include "services/paises_service.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

QComboBox *picker(const QString &objectName, const QString &hint, QWidget *parent) {
    auto *combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    combo->setPlaceholderText(hint);
    combo->setMinimumHeight(38);
    combo->setStyleSheet(Theme::dropDown());
    combo->setCurrentIndex(-1);
    return combo;
}

QStringList itemsDe(const QComboBox *combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

SelectorUbicacion::SelectorUbicacion(QWidget *parent)
    : QObject(parent)
    , m_provincia(picker(QStringLiteral("provincia"), QStringLiteral("Seleccionar provincia"), parent))
    , m_municipio(picker(QStringLiteral("municipio"), QStringLiteral("Seleccionar municipio"), parent)) {
    // activated comes from the user's picks and not from setCurrentIndex(), so showing a stored
    // choice does not start a load.
    connect(m_provincia, &QComboBox::activated, this,
            [this](int index) { _onProvinciaChanged(m_provincia->itemText(index)); });
    connect(m_municipio, &QComboBox::activated, this, [this](int index) {
        m_municipioElegido = m_municipio->itemText(index);
        Q_EMIT eleccionCambiada();
    });
}

void SelectorUbicacion::setProvincias(const QStringList &provincias) {
    {
        const QSignalBlocker bloqueo(m_provincia);
        m_provincia->clear();
        m_provincia->addItems(provincias);
    }
    mostrarEleccion();
}

QStringList SelectorUbicacion::provincias() const {
    return itemsDe(m_provincia);
}

QStringList SelectorUbicacion::municipios() const {
    return itemsDe(m_municipio);
}

// Leaves m_turno alone, so a municipality load under way still fills the list and then selects the
// municipality set here, if it is listed.
void SelectorUbicacion::elegir(const QString &provincia, const QString &municipio) {
    m_provinciaElegida = provincia;
    m_municipioElegido = municipio;
    mostrarEleccion();
}

void SelectorUbicacion::vaciar() {
    // A load still waiting now holds an older number and drops its answer, so it cannot refill the
    // list emptied below.
    ++m_turno;
    {
        const QSignalBlocker bloqueo(m_municipio);
        m_municipio->clear();
    }
    elegir({}, {});
}

void SelectorUbicacion::mostrarEleccion() {
    const QSignalBlocker a(m_provincia);
    const QSignalBlocker b(m_municipio);
    // A value the list lacks shows the hint.
    m_provincia->setCurrentIndex(m_provinciaElegida.isEmpty() ? -1 : m_provincia->findText(m_provinciaElegida));
    m_municipio->setCurrentIndex(m_municipioElegido.isEmpty() ? -1 : m_municipio->findText(m_municipioElegido));
}

void SelectorUbicacion::_onProvinciaChanged(const QString &provincia) {
    // vaciar() also wipes the chosen province, so the new one has to be stored after it.
    vaciar();
    m_provinciaElegida = provincia;
    mostrarEleccion();
    Q_EMIT eleccionCambiada();
    if (!provincia.isEmpty())
        _cargarMunicipiosPorProvincia(provincia);
}

PageTask<> SelectorUbicacion::_cargarMunicipiosPorProvincia(QString provincia) {
    // If a waiting load holds 3 and a new pick raises m_turno to 5 (one step in vaciar(), one
    // here), the answer for 3 is dropped.
    const int turno = ++m_turno;
    const QStringList municipios = co_await PaisesService::cargarMunicipiosPorProvincia(m_pais, provincia);
    // A later province choice makes this answer stale.
    if (turno != m_turno)
        co_return;
    {
        const QSignalBlocker bloqueo(m_municipio);
        m_municipio->clear();
        m_municipio->addItems(municipios);
    }
    mostrarEleccion();
    Q_EMIT municipiosCargados();
}
