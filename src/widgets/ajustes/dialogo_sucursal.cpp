/*
 * Builds the form for a branch and keeps its fields consistent while the user edits. Changes to
 * the text fields and picks in the two lists end in actualizar, which sets the municipality list's
 * state and hint and enables the accept button from esValido. Picking a province also empties the
 * municipalities and starts cargarMunicipios, which fills them when the service answers. For
 * editing, cargar must be called after construction with the municipalities already loaded, as it
 * starts no load. collected reads the fields back, and both the validity check and the caller's
 * result rest on it.
 */
#include "widgets/ajustes/dialogo_sucursal.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "services/paises_service.h"
#include "widgets/ajustes/ajustes_tiles.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both the text shown in the form and the country passed to PaisesService for the municipalities,
// so rewording it changes the lookup as well.
const QString kPais = QStringLiteral("Estados Unidos");

QLabel *etiquetaSucursal(const QString &texto, QWidget *parent) {
    auto *label = new QLabel(texto, parent);
    label->setStyleSheet(QStringLiteral("color: #455A64; font-weight: bold;"));
    return label;
}

QComboBox *lista(const QString &objectName, QWidget *parent) {
    auto *combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    combo->setMinimumHeight(36);
    combo->setStyleSheet(Theme::dropDown());
    return combo;
}

} // namespace

DialogoSucursal::DialogoSucursal(Modo modo, const QStringList &provincias, QWidget *parent)
    : QDialog(parent)
    , m_modo(modo) {
    // One dialog for both: only these texts tell adding from editing.
    const bool agregar = modo == Modo::Agregar;
    setObjectName(agregar ? QStringLiteral("dialogoAgregarSucursal") : QStringLiteral("dialogoEditarSucursal"));
    const QString icono = agregar ? QStringLiteral("add_business") : QStringLiteral("edit");
    const QString titulo = agregar ? QStringLiteral("Agregar Sucursal") : QStringLiteral("Editar Sucursal");
    Dialogs::applyCardLook(this);
    setFixedWidth(500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);

    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(AjustesUi::simbolo(icono, AjustesUi::kAzul, 24, this));
    auto *tituloLabel = AjustesUi::titulo(titulo, 14, this);
    tituloLabel->setObjectName(QStringLiteral("dialogTitle"));
    cabecera->addWidget(tituloLabel, 1);
    auto *cerrar = new QPushButton(Icons::icon(QStringLiteral("close"), QColor(0x61, 0x61, 0x61), 20), QString(), this);
    cerrar->setObjectName(QStringLiteral("cerrarDialogo"));
    cerrar->setToolTip(QStringLiteral("Cerrar"));
    cerrar->setFlat(true);
    // Push buttons in a dialog are auto-default, which lets Enter press them; this one is taken
    // out of that so that Enter does not discard the form.
    cerrar->setAutoDefault(false);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    cabecera->addWidget(cerrar);
    layout->addLayout(cabecera);

    layout->addWidget(etiquetaSucursal(QStringLiteral("Nombre de la Sucursal *"), this));
    m_nombre = new QLineEdit(this);
    m_nombre->setObjectName(QStringLiteral("nombreSucursal"));
    m_nombre->setStyleSheet(AjustesUi::estiloCampo());
    m_nombre->setPlaceholderText(QStringLiteral("Ej: Sucursal Miami"));
    layout->addWidget(m_nombre);

    // Branches are in the United States only: the country is shown, never chosen.
    auto *fila = new QHBoxLayout;
    fila->addWidget(etiquetaSucursal(QStringLiteral("País"), this));
    auto *pais = new QLabel(kPais, this);
    pais->setObjectName(QStringLiteral("paisSucursal"));
    fila->addWidget(pais);
    auto *fijo = new QLabel(QStringLiteral("Fijo"), this);
    fijo->setObjectName(QStringLiteral("insigniaFijo"));
    fijo->setStyleSheet(QStringLiteral("QLabel { background: #ECEFF1; color: #546E7A; border-radius: 8px; "
                                       "padding: 2px 8px; font-size: 9pt; }"));
    fila->addWidget(fijo);
    fila->addStretch();
    layout->addLayout(fila);

    layout->addWidget(etiquetaSucursal(QStringLiteral("Provincia/Estado *"), this));
    m_provincia = lista(QStringLiteral("provinciaSucursal"), this);
    m_provincia->addItems(provincias);
    // Adding items to an empty combo selects the first one; -1 undoes that, so the user has to
    // choose a province and esValido stays false until then.
    m_provincia->setCurrentIndex(-1);
    m_provincia->setPlaceholderText(QStringLiteral("Selecciona la provincia"));
    layout->addWidget(m_provincia);

    layout->addWidget(etiquetaSucursal(QStringLiteral("Municipio/Ciudad"), this));
    m_municipio = lista(QStringLiteral("municipioSucursal"), this);
    layout->addWidget(m_municipio);

    layout->addWidget(etiquetaSucursal(QStringLiteral("Dirección *"), this));
    m_direccion = new QPlainTextEdit(this);
    m_direccion->setObjectName(QStringLiteral("direccionSucursal"));
    m_direccion->setStyleSheet(AjustesUi::estiloCampo());
    // Tab moves on to the next field instead of putting a tab character into the address.
    m_direccion->setTabChangesFocus(true);
    m_direccion->setPlaceholderText(QStringLiteral("Calle y número"));
    // Room for two lines of text plus 22 pixels for what surrounds them: with a line spacing of 17
    // the field is 2 * 17 + 22 = 56 pixels high.
    m_direccion->setFixedHeight(m_direccion->fontMetrics().lineSpacing() * 2 + 22);
    layout->addWidget(m_direccion);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("cancelarSucursal"));
    cancelar->setStyleSheet(AjustesUi::estiloBotonContorno(QColor(0x61, 0x61, 0x61)));
    m_aceptar = new QPushButton(agregar ? QStringLiteral("Agregar") : QStringLiteral("Guardar"), this);
    m_aceptar->setObjectName(QStringLiteral("aceptarSucursal"));
    m_aceptar->setStyleSheet(AjustesUi::estiloBoton(AjustesUi::kAzul));
    botones->addWidget(cancelar);
    botones->addWidget(m_aceptar);
    Dialogs::setPrimary(m_aceptar);
    layout->addWidget(Dialogs::checkLabel(this));
    layout->addLayout(botones);

    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The button is disabled while the form is not valid; the check is repeated here so that
    // submit never runs on incomplete fields, however the click came about.
    connect(m_aceptar, &QPushButton::clicked, this, [this] {
        if (esValido())
            submit();
    });
    connect(m_nombre, &QLineEdit::textChanged, this, &DialogoSucursal::actualizar);
    connect(m_direccion, &QPlainTextEdit::textChanged, this, &DialogoSucursal::actualizar);
    // activated is sent for a user's pick and not for setCurrentIndex, so cargar can select a
    // province without starting a load. The old municipalities go first: otherwise one from the
    // previous province could be collected while the new list is on its way. Picking the same
    // province again also clears and reloads.
    connect(m_provincia, &QComboBox::activated, this, [this] {
        m_municipio->clear();
        actualizar();
        cargarMunicipios(m_provincia->currentText());
    });
    connect(m_municipio, &QComboBox::activated, this, &DialogoSucursal::actualizar);
    // Sets the starting state, with the municipality list and the accept button disabled. It reads
    // all the fields and the button, so it has to come after they are created.
    actualizar();
}

// Selects by text and adds what is missing, so an edited branch keeps its stored province and
// municipality even when the lists do not have them. The municipalities must belong to
// datos.provincia; nothing here checks that.
void DialogoSucursal::cargar(const SucursalesService::DatosSucursal &datos, const QStringList &municipios) {
    m_nombre->setText(datos.nombre);
    m_direccion->setPlainText(datos.direccion);
    if (!datos.provincia.isEmpty()) {
        // A stored province the list lacks is still the branch's: offered so that it is not lost silently.
        if (m_provincia->findText(datos.provincia) < 0)
            m_provincia->addItem(datos.provincia);
        m_provincia->setCurrentIndex(m_provincia->findText(datos.provincia));
    }
    // The list is replaced, not extended, so a second call leaves no entries from the first.
    m_municipio->clear();
    m_municipio->addItems(municipios);
    if (!datos.municipio.isEmpty() && m_municipio->findText(datos.municipio) < 0)
        m_municipio->addItem(datos.municipio);
    // findText gives -1 for an empty municipality when the list has no empty entry, which leaves
    // nothing selected and shows the hint.
    m_municipio->setCurrentIndex(m_municipio->findText(datos.municipio));
    // Needed because selecting by code sends no activated signal: without it the municipality list
    // could stay disabled although a province is set.
    actualizar();
}

// The values are given by position, so their order must follow DatosSucursal: name, address,
// province, municipality. Index -1 means nothing is chosen and gives an empty string.
SucursalesService::DatosSucursal DialogoSucursal::collected() const {
    return {m_nombre->text().trimmed(), m_direccion->toPlainText().trimmed(),
            m_provincia->currentIndex() >= 0 ? m_provincia->currentText() : QString(),
            m_municipio->currentIndex() >= 0 ? m_municipio->currentText() : QString()};
}

// Works on the trimmed values, so a name of three spaces counts as empty. The municipality is left
// out because it is optional.
bool DialogoSucursal::esValido() const {
    const SucursalesService::DatosSucursal d = collected();
    return !d.nombre.isEmpty() && !d.direccion.isEmpty() && !d.provincia.trimmed().isEmpty();
}

void DialogoSucursal::actualizar() {
    const bool conProvincia = m_provincia->currentIndex() >= 0;
    m_municipio->setEnabled(conProvincia);
    m_municipio->setPlaceholderText(!conProvincia             ? QStringLiteral("Selecciona primero la provincia")
                                    : m_modo == Modo::Agregar ? QStringLiteral("Selecciona el municipio (opcional)")
                                                              : QStringLiteral("Selecciona el municipio"));
    m_aceptar->setEnabled(esValido());
}

// Takes the province by value: the caller passes a temporary string, and a reference to it would
// dangle once the coroutine is suspended.
PageTask<> DialogoSucursal::cargarMunicipios(QString provincia) {
    // Numbers this load before waiting. If province A starts load 1 and B starts load 2, the
    // answer for A finds the counter at 2, differs from its own 1 and is dropped without touching
    // the list or sending the signal.
    const quint64 carga = ++m_cargaMunicipios;
    const QStringList municipios = co_await PaisesService::obtenerMunicipiosPorProvincia(kPais, provincia);
    if (carga != m_cargaMunicipios)
        co_return;
    m_municipio->clear();
    m_municipio->addItems(municipios);
    // Nothing is preselected, so a municipality is saved only if the user picks one.
    m_municipio->setCurrentIndex(-1);
    actualizar();
    Q_EMIT municipiosCargados();
}
