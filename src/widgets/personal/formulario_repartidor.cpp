/*
 * Builds the form for a new courier, keeps its dependent parts in step with the choices and gives
 * the result as a JSON object. The kind chosen in the combo box decides whether the vehicle row or
 * the collector's note is visible. The selected provinces live in one list, and after each change
 * to it the box and its chips are rebuilt from that list. The provinces on offer come from the
 * operating country, loaded by one coroutine and used by another that opens the selection dialog.
 * Creating and cancelling are only signalled, so sending the data is up to the page.
 */
#include "widgets/personal/formulario_repartidor.h"

#include "data/municipios_cuba.h"
#include "models/usuario.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "platform/ui/spinner.h"
#include "services/paises_service.h"
#include "widgets/personal/personal_ui.h"
#include "widgets/personal/provincias_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Creates the widgets from top to bottom and ends with the two refresh calls, which need the
// vehicle row, the note and the province box to exist already. Without those calls the form would
// open with both the vehicle row and the note visible, and with no red mark on the empty province
// box.
FormularioRepartidor::FormularioRepartidor(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("formularioRepartidor"));
    auto *fondo = new QVBoxLayout(this);
    fondo->setContentsMargins(0, 0, 0, 0);
    auto *panel = new RoundedCard(Qt::white, 12, this);
    fondo->addWidget(panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    layout->addWidget(PersonalUi::titulo(QStringLiteral("Crear Nuevo Repartidor"), 16, panel));

    // The fields start as children of the panel, but conEtiqueta moves each one into a box with
    // its label; the member pointers stay valid because the widget itself is the same.
    m_nombre = PersonalUi::campo(QStringLiteral("nombre"), panel);
    m_email = PersonalUi::campo(QStringLiteral("email"), panel);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_telefono = PersonalUi::campo(QStringLiteral("telefono"), panel);
    m_telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_password = PersonalUi::campo(QStringLiteral("password"), panel);
    m_password->setEchoMode(QLineEdit::Password);
    m_direccion = PersonalUi::campoDireccion(panel);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    grid->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Nombre completo *"), m_nombre, panel), 0, 0);
    grid->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Email *"), m_email, panel), 0, 1);
    grid->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Teléfono"), m_telefono, panel), 1, 0);
    grid->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Contraseña *"), m_password, panel), 1, 1);
    grid->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Dirección"), m_direccion, panel), 2, 0, 1, 2);
    layout->addLayout(grid);

    m_tipo = new QComboBox(panel);
    m_tipo->setObjectName(QStringLiteral("tipo"));
    // Each entry carries the value for the JSON as its item data, apart from the visible label. A
    // label can therefore be reworded without changing what tipoElegido() returns.
    m_tipo->addItem(Icons::icon(QStringLiteral("truck"), QColor(0x43, 0xA0, 0x47)), QStringLiteral("Repartidor"),
                    TipoRepartidor::Repartidor);
    m_tipo->addItem(Icons::icon(QStringLiteral("inventory"), QColor(0xFB, 0x8C, 0x00)), QStringLiteral("Recolector"),
                    TipoRepartidor::Recolector);
    layout->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Tipo de rol *"), m_tipo, panel));

    m_vehiculo = new QComboBox(panel);
    m_vehiculo->setObjectName(QStringLiteral("vehiculo"));
    for (const Vehiculo &v : Vehiculos::todos())
        m_vehiculo->addItem(v.simbolo + QLatin1Char(' ') + v.etiqueta, v.valor);
    // The whole labelled row is kept as a member, not just the combo box, so that hiding it hides
    // the label too.
    m_filaVehiculo =
        PersonalUi::conEtiqueta(QStringLiteral("Método de transporte asignado a este repartidor *"), m_vehiculo, panel);
    layout->addWidget(m_filaVehiculo);
    m_notaRecolector = PersonalUi::notaRecolector(panel);
    layout->addWidget(m_notaRecolector);
    // Connected only after the entries are added and the row and note exist. Adding the first
    // entry moves the index from -1 to 0, and an earlier connection would run actualizarTipo()
    // while its pointers were still unset.
    connect(m_tipo, &QComboBox::currentIndexChanged, this, [this] { actualizarTipo(); });

    m_cajaProvincias = new RoundedCard(QColor(0xFA, 0xFA, 0xFA), 8, panel);
    m_cajaProvincias->setObjectName(QStringLiteral("cajaProvincias"));
    auto *caja = new QVBoxLayout(m_cajaProvincias);
    caja->setContentsMargins(14, 10, 14, 12);
    auto *cabecera = new QHBoxLayout;
    m_tituloProvincias = new QLabel(QStringLiteral("Provincias de entrega *"), m_cajaProvincias);
    m_tituloProvincias->setObjectName(QStringLiteral("tituloProvincias"));
    cabecera->addWidget(m_tituloProvincias);
    cabecera->addStretch();
    m_seleccionar = new QPushButton(Icons::icon(QStringLiteral("add"), QColor(0x19, 0x76, 0xD2), 18),
                                    QStringLiteral("Seleccionar"), m_cajaProvincias);
    m_seleccionar->setObjectName(QStringLiteral("seleccionarProvincias"));
    m_seleccionar->setFlat(true);
    connect(m_seleccionar, &QPushButton::clicked, this, [this] { _showProvinciasDialog(); });
    cabecera->addWidget(m_seleccionar);
    caja->addLayout(cabecera);
    m_avisoProvincias = new QLabel(QStringLiteral("Selecciona las provincias donde este repartidor realizará entregas"),
                                   m_cajaProvincias);
    m_avisoProvincias->setObjectName(QStringLiteral("avisoProvincias"));
    m_avisoProvincias->setWordWrap(true);
    m_avisoProvincias->setStyleSheet(QStringLiteral("color: #D32F2F; font-style: italic;"));
    caja->addWidget(m_avisoProvincias);
    m_chips = new QWidget(m_cajaProvincias);
    m_chips->setObjectName(QStringLiteral("chipsProvincias"));
    // No member holds this layout: it belongs to `m_chips`, and actualizarProvincias() reaches it
    // through m_chips->layout().
    new FlowLayout(m_chips, 6);
    caja->addWidget(m_chips);
    layout->addWidget(m_cajaProvincias);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), panel);
    m_cancelar->setObjectName(QStringLiteral("cancelarFormulario"));
    m_cancelar->setFlat(true);
    connect(m_cancelar, &QPushButton::clicked, this, &FormularioRepartidor::cancelarPulsado);
    m_crear = new QPushButton(panel);
    m_crear->setObjectName(QStringLiteral("crearRepartidor"));
    // The button has no text of its own, its content being the stack laid inside it, so the size
    // is fixed here. That also keeps the button from changing size when the text gives way to the
    // spinner.
    m_crear->setFixedSize(180, 40);
    m_crear->setStyleSheet(PersonalUi::estiloBoton(QColor(0x43, 0xA0, 0x47)));
    auto *contenido = new QVBoxLayout(m_crear);
    contenido->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the caption and page 1 the spinner, in the order they are added below;
    // setOcupado() relies on these indexes.
    m_crearContenido = new QStackedWidget(m_crear);
    // The stack covers the whole button, so mouse events must pass through it to reach `m_crear`.
    m_crearContenido->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *texto = new QLabel(QStringLiteral("Crear Repartidor"), m_crearContenido);
    texto->setAlignment(Qt::AlignCenter);
    texto->setStyleSheet(QStringLiteral("color: white; font-weight: bold; background: transparent;"));
    m_crearContenido->addWidget(texto);
    auto *espera = new QWidget(m_crearContenido);
    auto *esperaLayout = new QHBoxLayout(espera);
    esperaLayout->setContentsMargins(0, 0, 0, 0);
    esperaLayout->addWidget(new Spinner(espera, 20, Qt::white), 0, Qt::AlignCenter);
    m_crearContenido->addWidget(espera);
    contenido->addWidget(m_crearContenido);
    // The signal is passed on as it is: the form checks no required field before it emits
    // crearPulsado().
    connect(m_crear, &QPushButton::clicked, this, &FormularioRepartidor::crearPulsado);
    botones->addWidget(m_cancelar);
    botones->addWidget(m_crear);
    layout->addLayout(botones);

    actualizarTipo();
    actualizarProvincias();
}

// Defined here because the header only declares RoundedCard, and turning its pointer into a
// QWidget pointer needs the full class.
QWidget *FormularioRepartidor::cajaProvincias() const {
    return m_cajaProvincias;
}

// With no entry selected, currentData() is an invalid QVariant and this returns an empty string.
QString FormularioRepartidor::tipoElegido() const {
    return m_tipo->currentData().toString();
}

QString FormularioRepartidor::vehiculoElegido() const {
    return m_vehiculo->currentData().toString();
}

void FormularioRepartidor::setProvincias(const QStringList &provincias) {
    m_provincias = provincias;
    actualizarProvincias();
}

// Hiding the vehicle row does not reset its combo box, so the choice is still there if the user
// goes back to the other kind, and datos() includes it for both kinds.
void FormularioRepartidor::actualizarTipo() {
    const bool recolector = tipoElegido() == TipoRepartidor::Recolector;
    m_filaVehiculo->setVisible(!recolector);
    m_notaRecolector->setVisible(recolector);
}

// Derives everything shown in the box from `m_provincias`. An empty list gives a red border of
// width 2, a red title and the warning; with one or more names the border is grey, of width 1, and
// the warning is hidden. Code that changes the list must call this afterwards.
void FormularioRepartidor::actualizarProvincias() {
    const bool vacia = m_provincias.isEmpty();
    m_cajaProvincias->setBorder(vacia ? QColor(0xD3, 0x2F, 0x2F) : QColor(0xE0, 0xE0, 0xE0), vacia ? 2 : 1);
    m_tituloProvincias->setStyleSheet(vacia ? QStringLiteral("color: #D32F2F; font-weight: bold;")
                                            : QStringLiteral("font-weight: bold;"));
    m_avisoProvincias->setVisible(vacia);
    QLayout *flow = m_chips->layout();
    // takeAt() hands over the layout item without deleting it or its widget, so both are deleted
    // here. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &nombre : std::as_const(m_provincias)) {
        QWidget *chip = PersonalUi::chipProvincia(nombre, m_chips, [this, nombre] {
            m_provincias.removeAll(nombre);
            actualizarProvincias();
        });
        flow->addWidget(chip);
        // A child created when its parent is already on screen stays hidden until it is shown.
        chip->show();
    }
    m_chips->setVisible(!vacia);
    // Tells the surrounding layout that the chips may now need a different height.
    m_chips->updateGeometry();
}

// Texts go in exactly as typed, without trimming. The provinces become one string: "Matanzas" and
// "Holguín" give "Matanzas,Holguín", and an empty list gives an empty string. The role is fixed,
// while the kind of courier travels in its own key.
QJsonObject FormularioRepartidor::datos() const {
    return QJsonObject{{"email", m_email->text()},
                       {"password", m_password->text()},
                       {"nombre", m_nombre->text()},
                       {"rol", Rol::Repartidor},
                       {"tipo_repartidor", tipoElegido()},
                       {"telefono", m_telefono->text()},
                       {"direccion", m_direccion->toPlainText()},
                       {"provincias_asignadas", m_provincias.join(QLatin1Char(','))},
                       {"tipo_vehiculo", vehiculoElegido()}};
}

// Setting the kind back to index 0 runs actualizarTipo() through the signal if the index changes;
// if it was 0 already, the row is already right. The tenant, the country and its provinces are
// kept, so the next courier can be entered without loading them again.
void FormularioRepartidor::limpiar() {
    m_nombre->clear();
    m_email->clear();
    m_telefono->clear();
    m_password->clear();
    m_direccion->clear();
    m_tipo->setCurrentIndex(0);
    m_vehiculo->setCurrentIndex(0);
    setProvincias({});
}

// Only the create button is blocked; the fields and "Cancelar" still respond while the page is
// busy.
void FormularioRepartidor::setOcupado(bool ocupado) {
    m_crear->setEnabled(!ocupado);
    m_crearContenido->setCurrentIndex(ocupado ? 1 : 0);
}

// The tenant is stored before the first wait, so _showProvinciasDialog() can repeat the load for
// the same one. The country is set before its provinces are requested, so between the two answers
// `m_pais` has a value while the list may still be empty.
PageTask<> FormularioRepartidor::_cargarPaisOperacion(std::optional<QString> tenantId) {
    m_tenantId = tenantId;
    const QString pais = co_await PaisesService::cargarPaisOperacion(tenantId);
    m_pais = pais;
    m_provinciasPais = co_await PaisesService::cargarProvinciasPorPais(pais);
}

// Loads again only when there is neither a country nor a province list. If the country is known
// but its list is empty, nothing is requested and the built-in list from MunicipiosCuba is
// offered.
PageTask<> FormularioRepartidor::_showProvinciasDialog() {
    if (m_provinciasPais.isEmpty() && !m_pais)
        co_await _cargarPaisOperacion(m_tenantId);
    const QStringList ofrecidas = m_provinciasPais.isEmpty() ? MunicipiosCuba::getProvincias() : m_provinciasPais;
    const std::optional<QStringList> seleccion =
        co_await Dialogs::ask(new ProvinciasDialog(ofrecidas, m_provincias, ProvinciasDialog::Boton::ConCuenta, this));
    // Without a value the selection stays as it was, whereas a returned empty list does clear it.
    if (seleccion)
        setProvincias(*seleccion);
}
