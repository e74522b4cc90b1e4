/*
 * Shows the form for a new recipient, offers its button only while the entries are acceptable, and
 * inserts the row through Supabase. A variant built by one of two factories supplies the dialling
 * code, the phone rule and the sources of provinces and municipalities, so the dialog itself has
 * no branch per page. Changes that bear on validity end in actualizar(), which works out the error
 * line and the button afresh from the widgets. Choosing a province starts a read of its
 * municipalities, and a counter discards answers overtaken by a later choice.
 */
#include "widgets/ordenes/dialogo_crear_destinatario.h"

#include "data/paises_provincias_municipios.h"
#include "data/reglas_telefono.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/paises_service.h"
#include "services/service_text.h"
#include "widgets/seccion_orden.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDialogoDestinatario, "quenzar.dialogo_destinatario")

VarianteDialogoDestinatario VarianteDialogoDestinatario::crear(QStringList provincias, std::optional<QString> pais) {
    // `pais` serves only the municipality lookup here. paisProvincias stays unset, so the dialog
    // reads no provinces and keeps the list it was given.
    VarianteDialogoDestinatario v;
    v.codigo = QStringLiteral("+53");
    v.telefonoValido = [](const QString &t) { return ReglasTelefono::esValidoDestinatario(QStringLiteral("Cuba"), t); };
    v.errorTelefono = QStringLiteral("Número inválido para Cuba");
    v.provincias = std::move(provincias);
    // Before the page knows its country a province has no municipalities.
    v.municipios = [pais](QString provincia) { return PaisesService::cargarMunicipiosPorProvincia(pais, provincia); };
    return v;
}

VarianteDialogoDestinatario VarianteDialogoDestinatario::editar(std::optional<QString> pais) {
    VarianteDialogoDestinatario v;
    v.codigo = pais ? PaisesProvinciasMunicipios::getCodigoTelefonoPorNombre(*pais) : QStringLiteral("+53");
    v.telefonoValido = [](const QString &t) { return ReglasTelefono::esValidoSieteADiez(t); };
    v.errorTelefono = QStringLiteral("Número inválido");
    // The province list starts empty in this variant; setting the country is what makes the
    // constructor start reading it.
    v.paisProvincias = pais;
    v.municipios = [pais](QString provincia) -> QCoro::Task<QStringList> {
        if (!pais)
            return PaisesService::cargarMunicipiosPorProvincia(std::nullopt, provincia);
        return PaisesService::obtenerMunicipiosPorProvincia(*pais, provincia);
    };
    return v;
}

DialogoCrearDestinatario::DialogoCrearDestinatario(VarianteDialogoDestinatario variante,
                                                   std::optional<QString> tenantId, QWidget *parent)
    : DialogoCrearCliente(parent)
    , m_variante(std::move(variante))
    , m_tenantId(std::move(tenantId)) {
    setObjectName(QStringLiteral("dialogoCrearDestinatario"));
    setMinimumWidth(420);
    using namespace FormularioOrden;
    QVBoxLayout *layout = marcoDialogoCrear(this, QStringLiteral("Crear Destinatario"));

    m_nombre = campo(this, QStringLiteral("destinatarioNombre"));
    layout->addWidget(conEtiqueta(QStringLiteral("Nombre"), m_nombre, this));
    m_email = campo(this, QStringLiteral("destinatarioEmail"));
    layout->addWidget(conEtiqueta(QStringLiteral("Email"), m_email, this));

    auto *telefono = new QWidget(this);
    auto *filaTelefono = new QHBoxLayout(telefono);
    filaTelefono->setContentsMargins(0, 0, 0, 0);
    auto *codigo = new QLabel(m_variante.codigo, telefono);
    codigo->setObjectName(QStringLiteral("codigoTelefono"));
    codigo->setStyleSheet(QStringLiteral("QLabel { background: #EEEEEE; border-radius: 6px; padding: 8px 10px; }"));
    m_telefono = campo(telefono, QStringLiteral("destinatarioTelefono"));
    // The validator refuses anything but digits yet accepts any number of them, none included; the
    // length is left to isValidPhone(). The input hint only influences on-screen keyboards.
    m_telefono->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_telefono));
    m_telefono->setInputMethodHints(Qt::ImhDigitsOnly);
    filaTelefono->addWidget(codigo);
    filaTelefono->addWidget(m_telefono, 1);
    layout->addWidget(conEtiqueta(QStringLiteral("Teléfono (solo dígitos)"), telefono, this));
    m_errorTelefono = new QLabel(m_variante.errorTelefono, this);
    m_errorTelefono->setObjectName(QStringLiteral("errorTelefono"));
    m_errorTelefono->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    // Its line is kept while it is hidden: a dialog that grew and re-centred as it came and went moved every field
    // under the pointer (a click meant for "Dirección" landed in the phone).
    QSizePolicy reservado = m_errorTelefono->sizePolicy();
    reservado.setRetainSizeWhenHidden(true);
    m_errorTelefono->setSizePolicy(reservado);
    layout->addWidget(m_errorTelefono);

    m_direccion = campo(this, QStringLiteral("destinatarioDireccion"));
    layout->addWidget(conEtiqueta(QStringLiteral("Dirección"), m_direccion, this));
    m_provincia = new QComboBox(this);
    m_provincia->setObjectName(QStringLiteral("destinatarioProvincia"));
    m_provincia->addItems(m_variante.provincias);
    // Adding items to an empty combo box selects the first one. Clearing that makes the user
    // choose, and it is the choice that loads the municipalities.
    m_provincia->setCurrentIndex(-1);
    layout->addWidget(conEtiqueta(QStringLiteral("Provincia"), m_provincia, this));
    m_municipio = new QComboBox(this);
    m_municipio->setObjectName(QStringLiteral("destinatarioMunicipio"));
    layout->addWidget(conEtiqueta(QStringLiteral("Municipio"), m_municipio, this));
    m_consejo = campo(this, QStringLiteral("destinatarioConsejo"));
    layout->addWidget(conEtiqueta(QStringLiteral("Consejo popular/Batey (opcional)"), m_consejo, this));
    m_empresa = campo(this, QStringLiteral("destinatarioEmpresa"));
    layout->addWidget(conEtiqueta(QStringLiteral("Empresa (opcional)"), m_empresa, this));

    m_crear = botonesDialogoCrear(this, layout, QStringLiteral("crearDestinatario"));

    // Only these two text fields count in canCreate(); the others can change without touching the
    // button.
    for (QLineEdit *e : {m_nombre, m_telefono})
        connect(e, &QLineEdit::textChanged, this, &DialogoCrearDestinatario::actualizar);
    // `activated` fires for a user's choice, not for changes made in code, so refilling the list
    // in _cargarProvincias() starts no municipality read. It also fires when the same province is
    // picked again, which reads its municipalities anew.
    connect(m_provincia, &QComboBox::activated, this,
            [this](int index) { elegirProvincia(m_provincia->itemText(index)); });
    connect(m_municipio, &QComboBox::activated, this, &DialogoCrearDestinatario::actualizar);
    connect(m_crear, &QPushButton::clicked, this, [this] { _crear(); });
    // No signal has fired yet, so this sets the opening state: the error line hidden and "Crear"
    // disabled.
    actualizar();
    if (m_variante.paisProvincias)
        _cargarProvincias();
}

// A name of spaces alone does not count. Both combo boxes need a selected entry with text, so an
// empty entry in a list is no choice either. Email, address and the optional fields are not asked
// for.
bool DialogoCrearDestinatario::canCreate() const {
    return !m_nombre->text().trimmed().isEmpty() && isValidPhone(m_telefono->text()) &&
           m_provincia->currentIndex() >= 0 && !m_provincia->currentText().isEmpty() &&
           m_municipio->currentIndex() >= 0 && !m_municipio->currentText().isEmpty();
}

void DialogoCrearDestinatario::actualizar() {
    // An empty phone shows no error although it may be invalid; only the button stays off. With
    // the 7 to 10 digit rule, "123" shows the line and a seventh digit hides it.
    m_errorTelefono->setVisible(!m_telefono->text().isEmpty() && !isValidPhone(m_telefono->text()));
    m_crear->setEnabled(canCreate() && !guardando());
}

void DialogoCrearDestinatario::elegirProvincia(const QString &provincia) {
    {
        const QSignalBlocker bloqueo(m_municipio);
        m_municipio->clear();
    }
    // With the municipalities cleared, "Crear" goes off at once, so the previous province's
    // municipality cannot be saved with the new one.
    actualizar();
    // Counted up even for an empty province, which discards any read still under way. If A is
    // chosen as turn 1 and B as turn 2, a late answer for A compares 1 with 2 and is dropped.
    const int turno = ++m_turnoMunicipios;
    if (!provincia.isEmpty() && m_variante.municipios)
        _cargarMunicipios(provincia, turno);
}

PageTask<> DialogoCrearDestinatario::_cargarProvincias() {
    // The constructor starts this only when paisProvincias is set, which the dereference relies
    // on.
    const QStringList provincias = co_await PaisesService::obtenerProvinciasPorPais(*m_variante.paisProvincias);
    // An empty answer keeps the choices there were.
    if (!provincias.isEmpty()) {
        // The user may have chosen before the answer came. The choice is found again by its text;
        // if the new list lacks it, findText() gives -1, nothing is selected and canCreate()
        // refuses.
        const QString elegida = m_provincia->currentText();
        const QSignalBlocker bloqueo(m_provincia);
        m_provincia->clear();
        m_provincia->addItems(provincias);
        m_provincia->setCurrentIndex(m_provincia->findText(elegida));
    }
    actualizar();
    Q_EMIT provinciasCargadas();
}

// `provincia` is taken by value because the text passed in is a temporary of the signal handler,
// gone by the time the coroutine resumes.
PageTask<> DialogoCrearDestinatario::_cargarMunicipios(QString provincia, int turno) {
    const QStringList municipios = co_await m_variante.municipios(provincia);
    // A later province choice makes this answer stale: the list shown is that of the chosen province.
    if (turno != m_turnoMunicipios)
        co_return;
    {
        const QSignalBlocker bloqueo(m_municipio);
        m_municipio->clear();
        m_municipio->addItems(municipios);
        // Undoes the automatic selection of the first item, so a municipality is saved only if the
        // user picked it.
        m_municipio->setCurrentIndex(-1);
    }
    actualizar();
    Q_EMIT municipiosCargados();
}

PageTask<> DialogoCrearDestinatario::_crear() {
    // Checked again here rather than relying on the button's state, so that a second call during
    // an insert stores no second row.
    if (!canCreate() || guardando())
        co_return;
    // A missing company is reported only on this click; the dialog stays open with everything
    // typed.
    if (!m_tenantId || m_tenantId->isEmpty()) {
        Dialogs::showCheck(
            this, QStringLiteral("Error: No se puede crear el destinatario: %1.").arg(CurrentUser::kSinEmpresa));
        co_return;
    }
    // The phone is stored as one string, the code directly followed by the digits: "+53" and
    // "50000000" give "+5350000000". The address is not required, so it may be stored as an empty
    // string.
    const QJsonObject fila{
        {QStringLiteral("nombre"), m_nombre->text().trimmed()},
        {QStringLiteral("email"), ServiceText::trimmedOrNull(m_email->text())},
        {QStringLiteral("telefono"), m_variante.codigo + m_telefono->text().trimmed()},
        {QStringLiteral("direccion"), m_direccion->text().trimmed()},
        {QStringLiteral("municipio"), m_municipio->currentText()},
        {QStringLiteral("provincia"), m_provincia->currentText()},
        {QStringLiteral("consejo_popular_batey"), ServiceText::trimmedOrNull(m_consejo->text())},
        {QStringLiteral("empresa"), ServiceText::trimmedOrNull(m_empresa->text())},
        {QStringLiteral("tenant_id"), *m_tenantId},
    };
    // Set before the wait, so the dialog can be neither closed nor submitted again while the
    // insert runs. actualizar() must come after it, as it reads guardando() to turn "Crear" off.
    fijarGuardando(true);
    actualizar();
    try {
        // select().single() asks for the inserted row back, so the page receives the columns the
        // backend filled in as well as those sent.
        const QJsonObject guardada =
            co_await supabase().from(QStringLiteral("destinatarios")).insert(fila).select().single();
        Log::success(lcDialogoDestinatario(), QStringLiteral("Destinatario creado"));
        // entregar() ends the saving state itself, and the return keeps the lines after the catch
        // for failures alone.
        entregar(guardada);
        co_return;
    } catch (const std::exception &e) {
        Log::error(lcDialogoDestinatario(), QStringLiteral("Error al crear destinatario: ") + ServiceText::forLog(e));
        Dialogs::showCheck(this, QStringLiteral("Error al crear destinatario: ") + ServiceText::forUser(e));
    }
    // Reached only after a failed insert: "Cancelar" works again and "Crear" comes back if the
    // entries are still valid, ready for another try.
    fijarGuardando(false);
    actualizar();
}
