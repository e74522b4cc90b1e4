/*
 * Lets a customer create a shipping order without staff: sender and recipient cards, telephone
 * lookups that fill them, and a final submission. _arranque() first settles the company and then
 * loads its country, provinces and municipalities, on which the telephone rules and the lists
 * depend. Typing a number starts a one-second timer for a silent lookup, while the search buttons
 * run one that reports its result; both raise a per-party turn counter so that a late answer is
 * dropped. _crearOrden() validates, sends and hands over to _mostrarExito(), which finally empties
 * the form. Flags change first, then refrescar() makes the widgets match.
 */
#include "screens/autoservicio/autoservicio_form_screen.h"

#include "data/municipios_cuba.h"
#include "data/paises_provincias_municipios.h"
#include "data/reglas_telefono.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui/cards.h"
#include "platform/ui/centered_column.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/current_user.h"
#include "widgets/seccion_orden.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcAutoservicioForm, "quenzar.autoservicio_form")

namespace {

// Shown when a pressed search cannot settle the company, and also when the service refuses a
// search with the code "empresa".
const QString kSinEmpresa =
    QStringLiteral("❌ Error: No se pudo obtener la información de la empresa. Por favor, recarga la página.");

// Strips only these five signs, so other characters stay: "+1 (305) 123-4567" gives "13051234567".
QString sinSimbolos(QString texto) {
    for (const QChar c : {u' ', u'-', u'(', u')', u'+'})
        texto.remove(c);
    return texto;
}

// The sender key: the digits of the number, less the leading 1 of an eleven-digit one.
QString claveEmisor(const QString &texto) {
    QString clave = sinSimbolos(texto);
    // "13051234567" has eleven digits and becomes "3051234567"; a ten-digit number that happens to
    // begin with 1 is left whole.
    if (clave.startsWith(u'1') && clave.size() > 10)
        clave.remove(0, 1);
    return clave;
}

// A dialog that neither a tap outside nor Escape closes: only its own button.
class DialogoFijo : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent *event) override {
        // QDialog's own handler would turn Escape into a rejection, so the key is swallowed before
        // it gets there.
        if (event->key() == Qt::Key_Escape)
            return;
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override {
        // A close request from the window system is refused until cerrar() has been called.
        if (!m_cerrando)
            event->ignore();
    }

public:
    // The one way to end the dialog. The flag goes up before done(), so that a close event on the
    // way out is accepted.
    void cerrar(int codigo) {
        m_cerrando = true;
        done(codigo);
    }

private:
    bool m_cerrando = false;
};

QLabel *titulo(const QString &texto, QWidget *parent, const QColor &color = QColor(0x26, 0x32, 0x38)) {
    auto *label = new QLabel(texto, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

} // namespace

// Builds the whole page, wires its signals and leaves the company for later. The argument is kept
// twice: m_parametro holds what the caller passed, m_tenantId is the id in use and may be filled
// in afterwards. The first is a copy and the second takes the value by move, so the copy has to be
// initialised first, which depends on the order of the members in the class.
AutoservicioFormScreen::AutoservicioFormScreen(std::optional<QString> tenantId, QWidget *parent)
    : QWidget(parent)
    , m_parametro(tenantId)
    , m_tenantId(std::move(tenantId)) {
    setObjectName(QStringLiteral("AutoservicioFormScreen"));
    Log::info(
        lcAutoservicioForm(),
        QStringLiteral("Formulario de autoservicio para %1").arg(m_tenantId.value_or(QStringLiteral("(sin empresa)"))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("barraTitulo"));
    barra->setStyleSheet(QStringLiteral("QWidget#barraTitulo { background: #37474F; }"));
    auto *barraFila = new QHBoxLayout(barra);
    barraFila->setContentsMargins(8, 10, 8, 10);
    // Opened over another page (the settings' "Probar Formulario") it needs a way back a user can see; opened
    // from a link it is the only page and has none.
    m_atras = new QToolButton(barra);
    m_atras->setObjectName(QStringLiteral("atras"));
    m_atras->setAutoRaise(true);
    m_atras->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    m_atras->setToolTip(QStringLiteral("Volver"));
    m_atras->setCursor(Qt::PointingHandCursor);
    // Both the arrow and its counterweight start hidden; showEvent() decides about them once the
    // page has its place in a navigator.
    m_atras->hide();
    connect(m_atras, &QToolButton::clicked, this, [this] {
        if (Navigator *n = Navigator::of(this))
            n->popPage(this);
    });
    barraFila->addWidget(m_atras, 0, Qt::AlignVCenter);
    auto *barraLayout = new QVBoxLayout;
    barraLayout->setSpacing(2);
    barraFila->addLayout(barraLayout, 1);
    // Keeps the title centred on the bar when the arrow shows.
    m_equilibrio = new QWidget(barra);
    // As wide as the arrow, so the title has equal space taken on either side.
    m_equilibrio->setFixedWidth(m_atras->sizeHint().width());
    m_equilibrio->hide();
    barraFila->addWidget(m_equilibrio);
    auto *tituloBarra = new QLabel(QStringLiteral("Crear Orden - Autoservicio"), barra);
    tituloBarra->setAlignment(Qt::AlignCenter);
    QFont tf = tituloBarra->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    tituloBarra->setFont(tf);
    tituloBarra->setStyleSheet(QStringLiteral("color: white;"));
    m_version = new QLabel(barra);
    m_version->setObjectName(QStringLiteral("versionAutoservicio"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 170); font-size: 11px;"));
    barraLayout->addWidget(tituloBarra);
    barraLayout->addWidget(m_version);
    layout->addWidget(barra);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formularioAutoservicio"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #F5F5F5; }"));
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(16);

    auto *pista = new RoundedCard(QColor(0xFF, 0xF3, 0xE0), 10, cuerpo);
    pista->setBorder(QColor(0xFF, 0xCC, 0x80));
    auto *pistaLayout = new QHBoxLayout(pista);
    pistaLayout->setContentsMargins(12, 10, 12, 10);
    auto *info = new QLabel(pista);
    info->setPixmap(Icons::crisp(QStringLiteral("info"), Palette::kNaranja600, 22, devicePixelRatioF()));
    auto *pistaTexto = new QLabel(
        QStringLiteral("Ingresa el teléfono primero. Si la persona está registrada, se autocompletarán los datos."),
        pista);
    pistaTexto->setWordWrap(true);
    pistaLayout->addWidget(info, 0, Qt::AlignTop);
    pistaLayout->addWidget(pistaTexto, 1);
    columna->addWidget(pista);
    columna->addWidget(buildSeccionEmisor());
    columna->addWidget(buildSeccionDestinatario());

    m_crear = new QPushButton(QStringLiteral("Crear Orden"), cuerpo);
    m_crear->setObjectName(QStringLiteral("crearOrdenAutoservicio"));
    m_crear->setMinimumHeight(48);
    m_crear->setCursor(Qt::PointingHandCursor);
    m_crear->setStyleSheet(QStringLiteral("QPushButton { background: #43A047; color: white; border-radius: 10px;"
                                          " font-weight: bold; font-size: 15px; }"
                                          " QPushButton:disabled { background: #A5D6A7; }"));
    // The spinner sits in a layout inside the button, over the place of the text; refrescar()
    // blanks the text while the spinner shows.
    auto *enBoton = new QHBoxLayout(m_crear);
    m_spinnerCrear = new Spinner(m_crear, 20, Qt::white);
    enBoton->addWidget(m_spinnerCrear, 0, Qt::AlignCenter);
    columna->addWidget(m_crear);
    scroll->setWidget(new CenteredColumn(cuerpo, 600, QMargins(16, 16, 16, 24)));
    layout->addWidget(scroll, 1);

    // One single-shot timer per party: the change handlers stop and restart it, so the lookup runs
    // one second after the last keystroke and not once per digit.
    m_debounceEmisor = new ClockTimer(this);
    m_debounceEmisor->setSingleShot(true);
    m_debounceEmisor->setInterval(1s);
    m_debounceDestinatario = new ClockTimer(this);
    m_debounceDestinatario->setSingleShot(true);
    m_debounceDestinatario->setInterval(1s);
    connect(m_debounceEmisor, &ClockTimer::timeout, this, [this] { _buscarEmisorPorTelefonoAutomatico(); });
    connect(m_debounceDestinatario, &ClockTimer::timeout, this, [this] { _buscarDestinatarioPorTelefonoAutomatico(); });
    // textChanged also fires when code sets the text, which is why the methods that write to the
    // telephone fields block signals first.
    connect(m_telefonoEmisor, &QLineEdit::textChanged, this, &AutoservicioFormScreen::_onTelefonoEmisorChanged);
    connect(m_telefonoDestinatario, &QLineEdit::textChanged, this,
            &AutoservicioFormScreen::_onTelefonoDestinatarioChanged);
    // Enter goes straight to the silent lookup, which stops the timer, so the same number is not
    // searched again a second later.
    connect(m_telefonoEmisor, &QLineEdit::returnPressed, this, [this] { _buscarEmisorPorTelefonoAutomatico(); });
    connect(m_telefonoDestinatario, &QLineEdit::returnPressed, this,
            [this] { _buscarDestinatarioPorTelefonoAutomatico(); });
    connect(m_buscarEmisor, &QPushButton::clicked, this, [this] { _buscarEmisorPorTelefono(); });
    connect(m_buscarDestinatario, &QPushButton::clicked, this, [this] { _buscarDestinatarioPorTelefono(); });
    // activated comes only from a choice made by the user; filling or restoring the list in code
    // does not reload the municipalities.
    connect(m_provincia, &QComboBox::activated, this,
            [this](int index) { elegirProvincia(m_provincia->itemText(index)); });
    connect(m_crear, &QPushButton::clicked, this, [this] { _crearOrden(); });
    // Runs before the country is known, so the labels start from the fallbacks: "+1" for the
    // sender and "+53" for the recipient.
    refrescar();
    // The company is settled after the first frame, so the form shows at once.
    QTimer::singleShot(0, this, [this] { _arranque(); });
}

AutoservicioFormScreen::~AutoservicioFormScreen() = default;

// Decided on every showing, because the constructor cannot know yet whether the page will be
// opened over another one.
void AutoservicioFormScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    Navigator *navigator = Navigator::of(this);
    // The arrow needs three things: a navigator, a page below to return to, and this page being
    // the one on top.
    const bool encima = navigator && navigator->canPop() && navigator->current() == this;
    m_atras->setVisible(encima);
    m_equilibrio->setVisible(encima);
}

namespace {

// How one party's card looks; `parte` ("Emisor", "Destinatario") names its widgets.
struct AspectoSeccion {
    QString parte;
    QString titulo;
    QString icono;
    QColor color;
    QColor borde;
    QString codigo;
    // The colours from here on are style sheet strings, while color and borde above are painted
    // directly as QColor values.
    QString fondoCodigo;
    QString boton;
    QString botonInactivo;
};

// The widgets that tarjetaConTelefono() hands back to its caller. The struct owns nothing: they
// belong to their parent widgets in the card and live as long as those do.
struct FilaTelefono {
    QLabel *codigo = nullptr;
    QLineEdit *telefono = nullptr;
    QLabel *contador = nullptr;
    QPushButton *buscar = nullptr;
    Spinner *spinner = nullptr;
};

// A party's card with its heading and its telephone row (country code, digits with their count, search button);
// the fields below are the caller's.
RoundedCard *tarjetaConTelefono(const AspectoSeccion &a, qreal dpr, FilaTelefono &f) {
    using namespace FormularioOrden;
    // Made without a parent; the page's column adopts the card when the constructor adds it.
    auto *card = new RoundedCard(Qt::white, 12);
    card->setObjectName(QStringLiteral("seccion%1Autoservicio").arg(a.parte));
    card->setBorder(a.borde, 2);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 16);
    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(card);
    icono->setPixmap(Icons::crisp(a.icono, a.color, 24, dpr));
    cabecera->addWidget(icono);
    cabecera->addWidget(titulo(a.titulo, card, a.color), 1);
    layout->addLayout(cabecera);

    auto *fila = new QHBoxLayout;
    f.codigo = new QLabel(a.codigo, card);
    f.codigo->setObjectName(QStringLiteral("codigo") + a.parte);
    f.codigo->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 9px 10px; }").arg(a.fondoCodigo));
    f.telefono = campo(card, QStringLiteral("telefono") + a.parte, {}, QStringLiteral("phone"));
    // Accepts digits or nothing, so an empty field is valid and signs or spaces cannot be typed.
    f.telefono->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), card));
    f.telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto *telefono = new QWidget(card);
    auto *telefonoLayout = new QVBoxLayout(telefono);
    telefonoLayout->setContentsMargins(0, 0, 0, 0);
    telefonoLayout->setSpacing(2);
    telefonoLayout->addWidget(etiqueta(QStringLiteral("Teléfono (solo dígitos)"), telefono));
    f.telefono->setParent(telefono);
    telefonoLayout->addWidget(f.telefono);
    f.contador = new QLabel(telefono);
    f.contador->setAlignment(Qt::AlignRight);
    f.contador->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    telefonoLayout->addWidget(f.contador);
    f.buscar = new QPushButton(QStringLiteral("Buscar"), card);
    f.buscar->setObjectName(QStringLiteral("buscar") + a.parte);
    f.buscar->setMinimumHeight(38);
    f.buscar->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px;"
                                           " padding: 0 14px; } QPushButton:disabled { background: %2; }")
                                .arg(a.boton, a.botonInactivo));
    auto *enBoton = new QHBoxLayout(f.buscar);
    enBoton->setContentsMargins(0, 0, 0, 0);
    f.spinner = new Spinner(f.buscar, 16, Qt::white);
    enBoton->addWidget(f.spinner, 0, Qt::AlignCenter);
    fila->addWidget(f.codigo, 0, Qt::AlignVCenter);
    fila->addWidget(telefono, 1);
    fila->addWidget(f.buscar, 0, Qt::AlignVCenter);
    layout->addLayout(fila);
    return card;
}

} // namespace

// Takes the shared card, adds the sender's own fields below the telephone row and stores the
// widgets in members. It has to run before the constructor connects signals and calls refrescar(),
// which use them unchecked.
QWidget *AutoservicioFormScreen::buildSeccionEmisor() {
    using namespace FormularioOrden;
    FilaTelefono f;
    RoundedCard *card =
        tarjetaConTelefono({QStringLiteral("Emisor"), QStringLiteral("Emisor (Quien Envía)"), QStringLiteral("person"),
                            Palette::kAzul, QColor(0xBB, 0xDE, 0xFB), QStringLiteral("+1"), QStringLiteral("#E3F2FD"),
                            QStringLiteral("#1976D2"), QStringLiteral("#90CAF9")},
                           devicePixelRatioF(), f);
    // The cast holds because tarjetaConTelefono() gives its card a QVBoxLayout; changing that
    // layout means changing both section builders.
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    m_codigoEmisor = f.codigo;
    m_telefonoEmisor = f.telefono;
    // The sender's limit is a constant ten, matching the "/10" of its counter. The recipient's
    // limit follows the country and is set in refrescar().
    m_telefonoEmisor->setMaxLength(10);
    m_contadorEmisor = f.contador;
    m_buscarEmisor = f.buscar;
    m_spinnerEmisor = f.spinner;

    m_nombreEmisor = campo(card, QStringLiteral("nombreEmisor"), {}, QStringLiteral("person"));
    layout->addWidget(conEtiqueta(QStringLiteral("Nombre *"), m_nombreEmisor, card));
    m_emailEmisor = campo(card, QStringLiteral("emailEmisor"), {}, QStringLiteral("email"));
    m_emailEmisor->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    auto *email = conEtiqueta(QStringLiteral("Email *"), m_emailEmisor, card);
    auto *obligatorio = etiqueta(QStringLiteral("Obligatorio"), email);
    email->layout()->addWidget(obligatorio);
    layout->addWidget(email);
    m_empresaEmisor = campo(card, QStringLiteral("empresaEmisor"), {}, QStringLiteral("business"));
    layout->addWidget(conEtiqueta(QStringLiteral("Empresa (opcional)"), m_empresaEmisor, card));
    return card;
}

// The recipient's counterpart of buildSeccionEmisor(), with the same need to run before the
// wiring. The "+53" given here is only a starting text, since refrescar() replaces it with the
// country's code.
QWidget *AutoservicioFormScreen::buildSeccionDestinatario() {
    using namespace FormularioOrden;
    FilaTelefono f;
    RoundedCard *card = tarjetaConTelefono(
        {QStringLiteral("Destinatario"), QStringLiteral("Destinatario (Quien Recibe)"), QStringLiteral("location"),
         Palette::kVerde600, QColor(0xC8, 0xE6, 0xC9), QStringLiteral("+53"), QStringLiteral("#E8F5E9"),
         QStringLiteral("#43A047"), QStringLiteral("#A5D6A7")},
        devicePixelRatioF(), f);
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    m_codigoDestinatario = f.codigo;
    m_telefonoDestinatario = f.telefono;
    m_contadorDestinatario = f.contador;
    m_buscarDestinatario = f.buscar;
    m_spinnerDestinatario = f.spinner;

    m_nombreDestinatario = campo(card, QStringLiteral("nombreDestinatario"), {}, QStringLiteral("person"));
    layout->addWidget(conEtiqueta(QStringLiteral("Nombre *"), m_nombreDestinatario, card));
    m_direccionDestinatario = campo(card, QStringLiteral("direccionDestinatario"), {}, QStringLiteral("location"));
    layout->addWidget(conEtiqueta(QStringLiteral("Dirección *"), m_direccionDestinatario, card));
    // Both lists start empty: the provinces arrive with the company, the municipalities with the
    // chosen province.
    m_provincia = new QComboBox(card);
    m_provincia->setObjectName(QStringLiteral("provinciaDestinatario"));
    m_provincia->setMinimumHeight(38);
    layout->addWidget(conEtiqueta(QStringLiteral("Provincia *"), m_provincia, card));
    m_municipio = new QComboBox(card);
    m_municipio->setObjectName(QStringLiteral("municipioDestinatario"));
    m_municipio->setMinimumHeight(38);
    layout->addWidget(conEtiqueta(QStringLiteral("Municipio *"), m_municipio, card));
    m_consejo = campo(card, QStringLiteral("consejoDestinatario"));
    layout->addWidget(conEtiqueta(QStringLiteral("Consejo Popular / Batey (opcional)"), m_consejo, card));
    return card;
}

// Gets a company id out of either a full address or a bare id. In an address the query is looked
// at first and the fragment second. Empty or blank text gives no id.
std::optional<QString> AutoservicioFormScreen::tenantIdDeEnlace(const QString &enlace) {
    const QString texto = enlace.trimmed();
    if (texto.isEmpty())
        return std::nullopt;
    const QUrl url(texto);
    // The scheme tells the two forms apart: "abc123" has none and is returned whole at the end as
    // the id itself.
    if (url.isValid() && !url.scheme().isEmpty()) {
        const QString clave = QUrlQuery(url).queryItemValue(QStringLiteral("tenant_id"), QUrl::FullyDecoded);
        if (!clave.isEmpty())
            return clave;
        // A fragment route may carry the query ("#/autoservicio?tenant_id=…").
        const QString fragmento = url.fragment();
        // For the fragment "/autoservicio?tenant_id=abc" the question mark is at index 13, so the
        // part from 14 on, "tenant_id=abc", is read as a query.
        const qsizetype q = fragmento.indexOf(u'?');
        if (q >= 0) {
            const QString enFragmento =
                QUrlQuery(fragmento.mid(q + 1)).queryItemValue(QStringLiteral("tenant_id"), QUrl::FullyDecoded);
            if (!enFragmento.isEmpty())
                return enFragmento;
        }
        // An address without the id yields nothing, rather than passing the whole address off as
        // an id.
        return std::nullopt;
    }
    return texto;
}

// The length follows the operating country. It serves as the recipient field's limit, as the
// counter's total and as the number of digits that sets off an automatic lookup, so these move
// together.
int AutoservicioFormScreen::_getLongitudMaximaTelefono() const {
    return ReglasTelefono::longitudMaxima(m_paisOperacion);
}

// The last example serves other countries and also the time before the company is loaded.
QString AutoservicioFormScreen::_getHintTextTelefono() const {
    if (m_paisOperacion == QStringLiteral("Cuba"))
        return QStringLiteral("Ej: 51234567");
    if (m_paisOperacion == QStringLiteral("Uruguay"))
        return QStringLiteral("Ej: 91234567");
    return QStringLiteral("Ej: 3051234567");
}

bool AutoservicioFormScreen::_isValidPhoneNumber(const QString &telefono) const {
    return ReglasTelefono::esValidoDestinatario(m_paisOperacion, telefono);
}

// The fallback matches the "Cuba" that _cargarInformacionEmpresa() starts from, so the code shown
// before loading agrees with the default country.
QString AutoservicioFormScreen::codigoPais() const {
    return m_paisOperacion ? PaisesProvinciasMunicipios::getCodigoTelefonoPorNombre(*m_paisOperacion)
                           : QStringLiteral("+53");
}

// Brings labels, limits, counters, buttons and spinners into line with the members. It changes no
// state flag, so it can be repeated freely, and it must follow a change of country, of the busy
// flags, or of a telephone text set with signals blocked.
void AutoservicioFormScreen::refrescar() {
    m_version->setText(QStringLiteral("v3.5 - ") + appClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    const int longitud = _getLongitudMaximaTelefono();
    m_telefonoEmisor->setPlaceholderText(QStringLiteral("Ej: 3051234567"));
    m_telefonoDestinatario->setPlaceholderText(_getHintTextTelefono());
    // Shortening the limit also cuts a longer number already typed, which can happen when the
    // country arrives after the customer has begun.
    m_telefonoDestinatario->setMaxLength(longitud);
    m_codigoEmisor->setText(m_paisOperacion ? codigoPais() : QStringLiteral("+1"));
    m_codigoDestinatario->setText(codigoPais());
    m_contadorEmisor->setText(QStringLiteral("%1/10").arg(m_telefonoEmisor->text().size()));
    m_contadorDestinatario->setText(QStringLiteral("%1/%2").arg(m_telefonoDestinatario->text().size()).arg(longitud));
    // A busy search shows in three ways at once: the button is disabled, its text goes and the
    // spinner appears. The disabled button also keeps a second press from starting a parallel
    // search.
    m_buscarEmisor->setEnabled(!m_buscandoEmisor);
    m_buscarEmisor->setText(m_buscandoEmisor ? QString() : QStringLiteral("Buscar"));
    m_spinnerEmisor->setVisible(m_buscandoEmisor);
    m_buscarDestinatario->setEnabled(!m_buscandoDestinatario);
    m_buscarDestinatario->setText(m_buscandoDestinatario ? QString() : QStringLiteral("Buscar"));
    m_spinnerDestinatario->setVisible(m_buscandoDestinatario);
    m_crear->setEnabled(!m_cargando);
    m_crear->setText(m_cargando ? QString() : QStringLiteral("Crear Orden"));
    m_spinnerCrear->setVisible(m_cargando);
}

void AutoservicioFormScreen::_mostrarMensaje(const QString &texto, bool esError) {
    SnackBar::show(this, texto, esError ? SnackKind::Error : SnackKind::Success, 3s);
}

// Settles the company and then loads its data. The second step runs even without an id, because it
// also sets the default country and provinces, and empresaCargada is emitted in either case.
PageTask<> AutoservicioFormScreen::_arranque() {
    co_await _cargarTenantIdDesdeURL();
    // One more attempt after half a second; if that also finds no company, the searches can still
    // try again later.
    if (!m_tenantId || m_tenantId->isEmpty()) {
        co_await sleepFor(500ms);
        co_await _cargarTenantIdDesdeURL();
    }
    co_await _cargarInformacionEmpresa();
    Q_EMIT empresaCargada();
}

// Finds the company id by priority: the constructor's argument wins, then an id already found,
// then the signed-in user's company. With none of these m_tenantId stays as it was, and callers
// have to check it again afterwards.
PageTask<> AutoservicioFormScreen::_cargarTenantIdDesdeURL() {
    if (m_parametro && !m_parametro->isEmpty()) {
        m_tenantId = m_parametro;
        co_return;
    }
    if ((m_tenantId && !m_tenantId->isEmpty()) || !CurrentUser::authId())
        co_return;
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (const std::optional<QString> empresa = usuario.tenantId(); empresa && !empresa->isEmpty())
        m_tenantId = empresa;
}

// Loads the company's name, logo, country and address lists. Without an id, or when the request
// fails, the form still works: it goes on as Cuba with the built-in provinces, and without a
// company name or logo.
PageTask<> AutoservicioFormScreen::_cargarInformacionEmpresa() {
    QString pais = QStringLiteral("Cuba");
    QStringList provincias;
    if (m_tenantId && !m_tenantId->isEmpty()) {
        const AutoservicioService::Respuesta r = co_await AutoservicioService::buscarEmpresa(*m_tenantId);
        if (r.ok()) {
            const AutoservicioService::Empresa empresa = AutoservicioService::empresaDe(r.datos);
            m_nombreEmpresa = empresa.nombre;
            m_logoUrl = empresa.logoUrl;
            pais = empresa.paisOperacion;
            provincias = empresa.provincias;
            m_municipiosPorProvincia = empresa.municipios;
        }
    }
    // The constant Cuban list when the backend has none for Cuba.
    if (provincias.isEmpty() && pais == QLatin1String("Cuba"))
        provincias = MunicipiosCuba::getProvincias();
    // The country is set before refrescar() below, which derives the telephone code, length and
    // hint from it.
    m_paisOperacion = pais;
    m_provincias = provincias;
    {
        const QSignalBlocker bloqueo(m_provincia);
        // The province already chosen is remembered and selected again if the new list has it.
        // Otherwise findText() gives -1 and nothing is selected; without this step the combo box
        // would show its first province as if the customer had picked it.
        const QString elegida = m_provincia->currentText();
        m_provincia->clear();
        m_provincia->addItems(m_provincias);
        m_provincia->setCurrentIndex(m_provincia->findText(elegida));
    }
    refrescar();
}

// Fills the municipality list for a province: the company's own list first, the built-in one only
// for Cuba. For another country without data, or for an empty province, the list ends up empty.
void AutoservicioFormScreen::_cargarMunicipiosPorProvincia(const QString &provincia) {
    QStringList municipios;
    if (m_paisOperacion && !provincia.isEmpty()) {
        municipios = m_municipiosPorProvincia.value(provincia);
        if (municipios.isEmpty() && *m_paisOperacion == QLatin1String("Cuba"))
            municipios = MunicipiosCuba::getMunicipiosPorProvincia(provincia);
    }
    // A municipality still present in the new list stays selected; otherwise the selection is
    // cleared, so the customer has to choose one.
    const QString elegido = m_municipio->currentText();
    const QSignalBlocker bloqueo(m_municipio);
    m_municipio->clear();
    m_municipio->addItems(municipios);
    m_municipio->setCurrentIndex(m_municipio->findText(elegido));
}

void AutoservicioFormScreen::elegirProvincia(const QString &provincia) {
    {
        // Emptied before the reload, so that no earlier municipality is carried over: two
        // provinces may hold a municipality of the same name, and _cargarMunicipiosPorProvincia()
        // would keep it selected.
        const QSignalBlocker bloqueo(m_municipio);
        m_municipio->clear();
    }
    _cargarMunicipiosPorProvincia(provincia);
}

// A province or municipality of a found recipient that the list lacks is added to it, so that it shows.
static void mostrarEnLista(QComboBox *lista, const QString &valor) {
    const QSignalBlocker bloqueo(lista);
    // An empty value clears the selection instead of adding a blank row.
    if (valor.isEmpty()) {
        lista->setCurrentIndex(-1);
        return;
    }
    if (lista->findText(valor) < 0)
        lista->addItem(valor);
    lista->setCurrentIndex(lista->findText(valor));
}

// Forgets the found sender and what it filled in. The telephone stays, since this runs while the
// customer may still be changing it.
void AutoservicioFormScreen::limpiarEmisor() {
    m_emisorEncontrado.reset();
    m_nombreEmisor->clear();
    m_emailEmisor->clear();
    m_empresaEmisor->clear();
}

// The recipient's version, which also leaves the telephone alone. The provinces stay in their list
// with none selected, while the municipalities go, as they depend on a province.
void AutoservicioFormScreen::limpiarDestinatario() {
    m_destinatarioEncontrado.reset();
    m_nombreDestinatario->clear();
    m_direccionDestinatario->clear();
    m_consejo->clear();
    const QSignalBlocker a(m_provincia);
    const QSignalBlocker b(m_municipio);
    m_provincia->setCurrentIndex(-1);
    m_municipio->clear();
}

// Copies a found record into the sender's fields and remembers it, so that a later change of
// number can clear them. A missing or non-text value reads as an empty string and empties its
// field, overwriting what was typed. conTelefono is set for searches made with the button and
// trims the number as well.
void AutoservicioFormScreen::llenarEmisor(const QJsonObject &fila, bool conTelefono) {
    m_emisorEncontrado = fila;
    m_nombreEmisor->setText(fila.value(QLatin1String("nombre")).toString());
    m_emailEmisor->setText(fila.value(QLatin1String("email")).toString());
    m_empresaEmisor->setText(fila.value(QLatin1String("empresa")).toString());
    if (conTelefono) {
        // Unblocked, a changed text would restart the timer and follow the finished search with an
        // automatic one.
        const QSignalBlocker bloqueo(m_telefonoEmisor);
        m_telefonoEmisor->setText(m_telefonoEmisor->text().trimmed());
    }
}

// Copies a found record into the recipient's fields. The order matters for the address: first the
// province, then the municipalities of that province, and the municipality last, because reloading
// the list after selecting it could lose the selection.
void AutoservicioFormScreen::llenarDestinatario(const QJsonObject &fila, bool conTelefono) {
    m_destinatarioEncontrado = fila;
    m_nombreDestinatario->setText(fila.value(QLatin1String("nombre")).toString());
    m_direccionDestinatario->setText(fila.value(QLatin1String("direccion")).toString());
    m_consejo->setText(fila.value(QLatin1String("consejo_popular_batey")).toString());
    const QString provincia = fila.value(QLatin1String("provincia")).toString();
    mostrarEnLista(m_provincia, provincia);
    {
        // Cleared so that the previous recipient's municipality cannot survive the reload below.
        const QSignalBlocker bloqueo(m_municipio);
        m_municipio->clear();
    }
    if (conTelefono) {
        const QSignalBlocker bloqueo(m_telefonoDestinatario);
        m_telefonoDestinatario->setText(m_telefonoDestinatario->text().trimmed());
    }
    if (!provincia.isEmpty())
        _cargarMunicipiosPorProvincia(provincia);
    // Comes after the reload, so a municipality missing from the province's list is added to the
    // final list; a record without one leaves nothing selected.
    mostrarEnLista(m_municipio, fila.value(QLatin1String("municipio")).toString());
}

void AutoservicioFormScreen::_onTelefonoEmisorChanged() {
    // Each edit cancels the pending lookup, so only a number left alone for the full second is
    // searched.
    m_debounceEmisor->stop();
    if (m_telefonoEmisor->text().trimmed().size() >= _getLongitudMaximaTelefono())
        m_debounceEmisor->start();
    else if (m_emisorEncontrado)
        limpiarEmisor();
    refrescar();
}

// Same scheme as for the sender. Fields are cleared only when a found record filled them: details
// typed by hand survive corrections to the number, and once cleared the record is forgotten, so
// further edits clear nothing more.
void AutoservicioFormScreen::_onTelefonoDestinatarioChanged() {
    m_debounceDestinatario->stop();
    if (m_telefonoDestinatario->text().trimmed().size() >= _getLongitudMaximaTelefono())
        m_debounceDestinatario->start();
    else if (m_destinatarioEncontrado)
        limpiarDestinatario();
    refrescar();
}

// The search behind the sender's button. Unlike the automatic one it reports each failure to the
// customer, tries to settle the company if there is none yet, and shows itself as busy while it
// waits.
PageTask<> AutoservicioFormScreen::_buscarEmisorPorTelefono() {
    const QString texto = m_telefonoEmisor->text().trimmed();
    if (texto.size() < 10) {
        _mostrarMensaje(QStringLiteral("Por favor ingresa un teléfono válido (10 dígitos)"));
        co_return;
    }
    if (!m_tenantId || m_tenantId->isEmpty())
        co_await _cargarTenantIdDesdeURL();
    if (!m_tenantId || m_tenantId->isEmpty()) {
        _mostrarMensaje(kSinEmpresa);
        co_return;
    }
    m_buscandoEmisor = true;
    refrescar();
    // The turn is taken right before the request. If another sender search starts meanwhile, the
    // member moves on and this call's copy no longer matches.
    const int turno = ++m_turnoEmisor;
    const AutoservicioService::Respuesta r =
        co_await AutoservicioService::buscarEmisor(*m_tenantId, claveEmisor(texto));
    // The busy state ends before the turn is checked, so an overtaken search still gives the
    // button back.
    m_buscandoEmisor = false;
    refrescar();
    // An answer that has been overtaken is dropped, so that it cannot overwrite the fields with
    // the data of an older number.
    if (turno != m_turnoEmisor) {
        Q_EMIT busquedaTerminada();
        co_return;
    }
    co_await _mostrarResultadoBusqueda(r, QStringLiteral("emisor"));
}

// The silent lookup, reached from the timer or from Enter. It stops the timer first, because Enter
// may come while it is still running.
PageTask<> AutoservicioFormScreen::_buscarEmisorPorTelefonoAutomatico() {
    m_debounceEmisor->stop();
    const QString texto = m_telefonoEmisor->text().trimmed();
    if (texto.isEmpty() || texto.size() < _getLongitudMaximaTelefono())
        co_return;
    // Put in the "+1" form first: a number that does not start with 1 is searched with a 1 in front.
    QString mas1 = texto;
    if (texto.startsWith(QLatin1String("+1")))
        mas1 = texto;
    else if (texto.startsWith(u'+'))
        mas1 = QStringLiteral("+1") + texto.mid(1);
    else if (texto.startsWith(u'1'))
        mas1 = QStringLiteral("+") + texto;
    else
        mas1 = QStringLiteral("+1") + texto;
    // "3051234567" becomes "+13051234567" above; claveEmisor() then drops the plus sign and the
    // leading 1 of the eleven digits, which gives "3051234567", the same key the button's search
    // uses.
    const QString clave = claveEmisor(mas1);
    // This lookup is not something the customer pressed, so a missing company goes to the log and
    // not to the screen.
    if (!m_tenantId || m_tenantId->isEmpty()) {
        Log::info(lcAutoservicioForm(), QStringLiteral("Sin empresa: no se busca el emisor"));
        co_return;
    }
    const int turno = ++m_turnoEmisor;
    const AutoservicioService::Respuesta r = co_await AutoservicioService::buscarEmisor(*m_tenantId, clave);
    if (turno == m_turnoEmisor) {
        // Three outcomes: a record fills the fields, a successful answer without one clears only
        // what an earlier record filled, and a failed request leaves the fields as they are.
        if (r.ok() && r.datos.value(QLatin1String("emisor")).isObject())
            llenarEmisor(r.datos.value(QLatin1String("emisor")).toObject(), false);
        else if (r.ok() && m_emisorEncontrado)
            limpiarEmisor();
    }
    Q_EMIT busquedaTerminada();
}

// The search behind the recipient's button. It follows the sender's steps, but compares the bare
// digits with the country's length and sends the country's dialling code along.
PageTask<> AutoservicioFormScreen::_buscarDestinatarioPorTelefono() {
    const int longitud = _getLongitudMaximaTelefono();
    const QString digitos = ReglasTelefono::soloDigitos(m_telefonoDestinatario->text().trimmed());
    if (digitos.size() < longitud) {
        _mostrarMensaje(QStringLiteral("Por favor ingresa un teléfono válido (%1 dígitos)").arg(longitud));
        co_return;
    }
    if (!m_tenantId || m_tenantId->isEmpty())
        co_await _cargarTenantIdDesdeURL();
    if (!m_tenantId || m_tenantId->isEmpty()) {
        _mostrarMensaje(kSinEmpresa);
        co_return;
    }
    m_buscandoDestinatario = true;
    refrescar();
    // Shared with the automatic recipient search, so whichever started last is the one whose
    // answer counts.
    const int turno = ++m_turnoDestinatario;
    const AutoservicioService::Respuesta r =
        co_await AutoservicioService::buscarDestinatario(*m_tenantId, digitos, codigoPais(), true);
    m_buscandoDestinatario = false;
    refrescar();
    if (turno != m_turnoDestinatario) {
        Q_EMIT busquedaTerminada();
        co_return;
    }
    co_await _mostrarResultadoBusqueda(r, QStringLiteral("destinatario"));
}

// What a search by telephone pressed by the customer found: `tipo` is "emisor" or "destinatario".
PageTask<> AutoservicioFormScreen::_mostrarResultadoBusqueda(AutoservicioService::Respuesta r, QString tipo) {
    // tipo is also the key under which the answer carries the record, so its two values must match
    // the service's field names.
    const bool emisor = tipo == QLatin1String("emisor");
    if (r.ok() && r.datos.value(tipo).isObject()) {
        const QJsonObject fila = r.datos.value(tipo).toObject();
        emisor ? llenarEmisor(fila, true) : llenarDestinatario(fila, true);
        _mostrarMensaje(emisor ? QStringLiteral("✅ Emisor encontrado") : QStringLiteral("✅ Destinatario encontrado"),
                        false);
    } else if (r.ok()) {
        // Old data goes before the notice appears, and busquedaTerminada is emitted before
        // waiting, so its listeners do not depend on when the customer dismisses the dialog.
        emisor ? limpiarEmisor() : limpiarDestinatario();
        Q_EMIT busquedaTerminada();
        co_await _mostrarModalNoEncontrado(tipo);
        co_return;
    } else if (r.estado == AutoservicioService::Respuesta::Estado::Rechazo) {
        // A refusal already carries a message meant for the customer; only the one about the
        // company is replaced by the page's own text. Other failures, below, get a prefix naming
        // the party.
        _mostrarMensaje(r.codigo == QLatin1String("empresa") ? kSinEmpresa : r.mensaje);
    } else {
        _mostrarMensaje(QStringLiteral("Error al buscar %1: ").arg(tipo) + r.mensaje);
    }
    Q_EMIT busquedaTerminada();
}

// The recipient's silent lookup. It emits busquedaTerminada on each way out, including those where
// no request is made, so a listener gets an end for each call.
PageTask<> AutoservicioFormScreen::_buscarDestinatarioPorTelefonoAutomatico() {
    m_debounceDestinatario->stop();
    const QString digitos = ReglasTelefono::soloDigitos(m_telefonoDestinatario->text().trimmed());
    if (digitos.size() < _getLongitudMaximaTelefono()) {
        // Enter can bring a number here that is still too short; what an earlier record filled in
        // is then removed.
        if (m_destinatarioEncontrado)
            limpiarDestinatario();
        Q_EMIT busquedaTerminada();
        co_return;
    }
    if (!m_tenantId || m_tenantId->isEmpty())
        co_await _cargarTenantIdDesdeURL();
    if (!m_tenantId || m_tenantId->isEmpty()) {
        Log::info(lcAutoservicioForm(), QStringLiteral("Sin empresa: no se busca el destinatario"));
        Q_EMIT busquedaTerminada();
        co_return;
    }
    const int turno = ++m_turnoDestinatario;
    const AutoservicioService::Respuesta r =
        co_await AutoservicioService::buscarDestinatario(*m_tenantId, digitos, codigoPais(), false);
    // As with the sender, a failed request changes nothing, and a number without a record clears
    // only fields that came from one.
    if (turno == m_turnoDestinatario) {
        if (r.ok() && r.datos.value(QLatin1String("destinatario")).isObject())
            llenarDestinatario(r.datos.value(QLatin1String("destinatario")).toObject(), false);
        else if (r.ok() && m_destinatarioEncontrado)
            limpiarDestinatario();
    }
    Q_EMIT busquedaTerminada();
}

// Tells the customer that the number is unknown and that the details are to be typed in. tipo
// comes by value because the coroutine is suspended while the dialog is open.
PageTask<> AutoservicioFormScreen::_mostrarModalNoEncontrado(QString tipo) {
    auto *dialogo = new MessageDialog(this,
                                      tipo == QLatin1String("emisor") ? QStringLiteral("Emisor No Encontrado")
                                                                      : QStringLiteral("Destinatario No Encontrado"),
                                      QStringLiteral("Lo siento, no está en nuestro registro. Parece que es primera "
                                                     "vez que envía con nuestra agencia. Por favor continúe con la "
                                                     "información."));
    dialogo->setObjectName(QStringLiteral("modalNoEncontrado"));
    auto *icono = new QLabel(dialogo);
    icono->setPixmap(Icons::crisp(QStringLiteral("info"), Palette::kNaranja600, 32, dialogo->devicePixelRatioF()));
    // The icon goes above the message only if the dialog is laid out vertically; with another
    // layout the pointer is null and the step is skipped.
    if (auto *layout = qobject_cast<QVBoxLayout *>(dialogo->layout()))
        layout->insertWidget(0, icono, 0, Qt::AlignHCenter);
    QPushButton *aceptar = dialogo->addButton(QStringLiteral("Aceptar"), QDialog::Accepted, true);
    aceptar->setStyleSheet(QStringLiteral("QPushButton { background: #FB8C00; color: white; border-radius: 6px;"
                                          " padding: 6px 16px; }"));
    co_await Dialogs::openDismissible(dialogo);
}

// Checks the form, sends the order and shows the outcome. The checks run from top to bottom and
// stop at the first failure, so the customer sees one message at a time.
PageTask<> AutoservicioFormScreen::_crearOrden() {
    // A second call while an order is on its way ends here, so one form does not create two
    // orders.
    if (m_cargando)
        co_return;
    // For failures before the busy flag is set: it shows the message and signals that the
    // submission stopped.
    auto detener = [this](const QString &texto) {
        _mostrarMensaje(texto);
        Q_EMIT envioDetenido();
    };
    const QString email = m_emailEmisor->text().trimmed();
    if (m_nombreEmisor->text().trimmed().isEmpty())
        co_return detener(QStringLiteral("Por favor completa el nombre del emisor"));
    if (email.isEmpty())
        co_return detener(QStringLiteral("Por favor completa el email del emisor (obligatorio)"));
    if (!email.contains(u'@') || !email.contains(u'.'))
        co_return detener(QStringLiteral("Por favor ingresa un email válido para el emisor"));
    if (m_nombreDestinatario->text().trimmed().isEmpty())
        co_return detener(QStringLiteral("Por favor completa el nombre del destinatario"));
    if (m_direccionDestinatario->text().trimmed().isEmpty())
        co_return detener(QStringLiteral("Por favor completa la dirección del destinatario"));
    // An index below zero means that nothing is selected, as after a change of province whose list
    // lacks the earlier municipality.
    if (m_provincia->currentIndex() < 0 || m_provincia->currentText().isEmpty() || m_municipio->currentIndex() < 0 ||
        m_municipio->currentText().isEmpty())
        co_return detener(QStringLiteral("Por favor selecciona provincia y municipio del destinatario"));
    if (!m_tenantId || m_tenantId->isEmpty())
        co_return detener(QStringLiteral("Error: No se puede crear la orden sin identificar la empresa"));
    // From here on a failure has to leave through terminar(), and success through _mostrarExito(),
    // since both lower the flag again; a plain detener() would leave the button disabled.
    m_cargando = true;
    refrescar();
    // Holding detener by reference is sound because both lambdas live in this coroutine's frame,
    // which lasts across the awaits below.
    auto terminar = [this, &detener](const QString &texto) {
        m_cargando = false;
        refrescar();
        detener(texto);
    };
    if (!ReglasTelefono::tieneDiezDigitos(m_telefonoEmisor->text().trimmed()))
        co_return terminar(QStringLiteral("El teléfono del emisor debe tener 10 dígitos"));
    // Only a number longer than the country's longest loses a leading dialling code: a Cuban number that itself
    // begins with 53 keeps its digits.
    QString telefono = ReglasTelefono::soloDigitos(m_telefonoDestinatario->text().trimmed());
    if (telefono.size() > _getLongitudMaximaTelefono())
        telefono = ReglasTelefono::sinCodigoPais(telefono, codigoPais());
    // Checked on the number as it will be sent, after a dialling code may have been removed.
    if (!_isValidPhoneNumber(telefono))
        co_return terminar(ReglasTelefono::mensajeInvalidoDestinatario(m_paisOperacion));

    const QJsonObject datos{
        {QStringLiteral("emisor_nombre"), m_nombreEmisor->text()},
        {QStringLiteral("emisor_email"), email},
        {QStringLiteral("emisor_telefono"), m_telefonoEmisor->text().trimmed()},
        {QStringLiteral("emisor_empresa"), m_empresaEmisor->text()},
        {QStringLiteral("destinatario_nombre"), m_nombreDestinatario->text()},
        {QStringLiteral("destinatario_telefono"), telefono},
        {QStringLiteral("destinatario_direccion"), m_direccionDestinatario->text()},
        {QStringLiteral("provincia"), m_provincia->currentText()},
        {QStringLiteral("municipio"), m_municipio->currentText()},
        {QStringLiteral("consejo_popular_batey"), m_consejo->text()},
        {QStringLiteral("codigo_pais"), codigoPais()},
        // The order is stamped with the customer's local time, as staff orders are with theirs.
        {QStringLiteral("fecha_creacion"), localIsoNow()},
    };
    const AutoservicioService::Respuesta r = co_await AutoservicioService::crearOrden(*m_tenantId, datos);
    // A refusal comes with its own wording and is shown as it is; the word matching below is for
    // the remaining failures.
    if (r.estado == AutoservicioService::Respuesta::Estado::Rechazo)
        co_return terminar(r.mensaje);
    if (!r.ok()) {
        // The backend's words in the failure decide the message, the first rule that matches.
        const QString e = r.registro.toLower();
        // Looks for any of the given words. The text was put in lower case above, so new words
        // must be written in lower case to match.
        auto tiene = [&e](std::initializer_list<const char *> palabras) {
            for (const char *p : palabras)
                if (e.contains(QLatin1String(p)))
                    return true;
            return false;
        };
        QString mensaje = QStringLiteral("No se pudo completar la orden. Por favor, intente nuevamente o contacte al "
                                         "soporte.");
        // The order of the rules matters. "null value in column ... violates not-null constraint"
        // also contains "constraint", so the rule for missing data has to come before the one for
        // integrity; likewise a policy failure is caught before the general rules. If none
        // matches, the general message stays.
        if (tiene({"row-level security", "rls", "policy", "42501", "violates row-level security"}))
            mensaje = QStringLiteral("No se pudo completar la orden debido a restricciones de seguridad. Por favor, "
                                     "contacte al soporte.");
        else if (tiene({"null value", "not null"}))
            mensaje = QStringLiteral("Faltan datos requeridos. Por favor, verifique que todos los campos obligatorios "
                                     "estén completos.");
        else if (tiene({"foreign key", "constraint"}))
            mensaje = QStringLiteral("Error de integridad de datos. Por favor, verifique la información e intente "
                                     "nuevamente.");
        else if (tiene({"network", "connection"}))
            mensaje = QStringLiteral("Error de conexión. Por favor, verifique su internet e intente nuevamente.");
        co_return terminar(mensaje);
    }
    // Anything but a text, including a missing number, is shown as "N/A"; the order itself was
    // accepted by then.
    const QJsonValue numero = r.datos.value(QLatin1String("numero_orden"));
    co_await _mostrarExito(numero.isString() ? numero.toString() : QStringLiteral("N/A"));
}

// Shows a short progress box and then the thanks with the order number, and empties the form at
// the end. The order already exists when this starts, so nothing here can undo it.
PageTask<> AutoservicioFormScreen::_mostrarExito(QString numeroOrden) {
    auto *progreso = new DialogoFijo(this);
    progreso->setObjectName(QStringLiteral("creandoOrden"));
    auto *fila = new QHBoxLayout(progreso);
    fila->setContentsMargins(24, 20, 24, 20);
    fila->addWidget(new Spinner(progreso, 28, Palette::kNaranja600));
    fila->addWidget(new QLabel(QStringLiteral("Creando orden..."), progreso));
    progreso->setWindowModality(Qt::WindowModal);
    progreso->setAttribute(Qt::WA_DeleteOnClose);
    progreso->show();
    // A fixed pause of two seconds, not tied to any work still running.
    co_await sleepFor(2s);
    // cerrar() is needed because this class ignores an ordinary close. The box is deleted on
    // closing, so the pointer must not be used afterwards.
    progreso->cerrar(QDialog::Accepted);

    auto *gracias = new DialogoFijo(this);
    gracias->setObjectName(QStringLiteral("dialogoGracias"));
    gracias->setFixedWidth(400);
    auto *columna = new QVBoxLayout(gracias);
    columna->setContentsMargins(24, 24, 24, 20);
    columna->setSpacing(14);
    auto *logo = new QLabel(gracias);
    logo->setObjectName(QStringLiteral("logoEmpresa"));
    logo->setFixedSize(120, 120);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("QLabel { background: #EEEEEE; border-radius: 12px; }"));
    // The building icon is there from the start and stays if the company has no logo or the
    // picture fails to load.
    logo->setPixmap(Icons::crisp(QStringLiteral("business"), QColor(0x9E, 0x9E, 0x9E), 56, devicePixelRatioF()));
    columna->addWidget(logo, 0, Qt::AlignHCenter);
    auto *textoGracias =
        new QLabel(m_nombreEmpresa ? QStringLiteral("¡Gracias por preferir ") + *m_nombreEmpresa + QStringLiteral("!!")
                                   : QStringLiteral("¡Gracias por preferirnos!!"),
                   gracias);
    textoGracias->setObjectName(QStringLiteral("textoGracias"));
    textoGracias->setAlignment(Qt::AlignCenter);
    textoGracias->setWordWrap(true);
    QFont f = textoGracias->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    textoGracias->setFont(f);
    columna->addWidget(textoGracias);
    auto *caja = new RoundedCard(QColor(0xE8, 0xF5, 0xE9), 10, gracias);
    caja->setBorder(QColor(0x81, 0xC7, 0x84));
    auto *cajaFila = new QHBoxLayout(caja);
    auto *check = new QLabel(caja);
    check->setPixmap(Icons::crisp(QStringLiteral("check_circle"), Palette::kVerde600, 24, devicePixelRatioF()));
    auto *numero = new QLabel(QStringLiteral("Orden creada #") + numeroOrden, caja);
    numero->setObjectName(QStringLiteral("numeroOrdenCreada"));
    cajaFila->addWidget(check);
    cajaFila->addWidget(numero, 1);
    columna->addWidget(caja);
    auto *aceptar = new QPushButton(QStringLiteral("Aceptar"), gracias);
    aceptar->setMinimumHeight(40);
    aceptar->setStyleSheet(QStringLiteral("QPushButton { background: #43A047; color: white; border-radius: 8px; }"));
    columna->addWidget(aceptar);
    // The button is the way out, as the dialog refuses Escape and close requests.
    connect(aceptar, &QPushButton::clicked, gracias, [gracias] { gracias->cerrar(QDialog::Accepted); });
    // The submit button is given back before the dialog is awaited, while the fields keep their
    // contents until it has closed.
    m_cargando = false;
    refrescar();
    if (m_logoUrl) {
        // The logo arrives while the dialog shows; a picture that cannot be had leaves the grey square.
        NetworkImage::load(QUrl(*m_logoUrl)).then([logo = QPointer<QLabel>(logo)](const NetworkImage &imagen) {
            // The customer may have closed the dialog before the picture arrives; the QPointer is
            // then null and the picture is dropped.
            if (logo && imagen.ok())
                logo->setPixmap(roundedCover(imagen.pixmap, 120, 12, logo->devicePixelRatioF()));
        });
    }
    co_await Dialogs::open(gracias);
    // Emptied only after the dialog has closed, so the form is ready for another order.
    limpiarFormulario();
}

// Returns the form to its start, keeping the company, the country and the list of provinces.
void AutoservicioFormScreen::limpiarFormulario() {
    for (QLineEdit *campo : {m_telefonoEmisor, m_nombreEmisor, m_emailEmisor, m_empresaEmisor, m_telefonoDestinatario,
                             m_nombreDestinatario, m_direccionDestinatario, m_consejo}) {
        // Blocked so that clearing the telephones does not run their change handlers in the middle
        // of the reset.
        const QSignalBlocker bloqueo(campo);
        campo->clear();
    }
    // A lookup still waiting for its second would otherwise run against the emptied form.
    m_debounceEmisor->stop();
    m_debounceDestinatario->stop();
    m_emisorEncontrado.reset();
    m_destinatarioEncontrado.reset();
    {
        const QSignalBlocker a(m_provincia);
        const QSignalBlocker b(m_municipio);
        m_provincia->setCurrentIndex(-1);
        m_municipio->clear();
    }
    // The counters did not follow the blocked changes, so this call brings them back to zero.
    refrescar();
}
