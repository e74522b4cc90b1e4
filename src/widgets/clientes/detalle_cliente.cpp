/*
 * Builds the detail page of one customer and runs its cycle of viewing, editing and saving. The
 * constructor lays out the bar, the progress circle and the form column; a derived page adds and
 * registers its fields and supplies guardar() and cargarCampos(). The edit button first enables
 * the fields and on the next click starts guardar(), for which escribir() stores the values and
 * refills the page. What recordar() noted for a column lets aGuardar() tell a changed field from
 * an untouched one, so the notes have to match what the fields were filled with.
 */
#include "widgets/clientes/detalle_cliente.h"

#include "data/reglas_telefono.h"
#include "platform/log.h"
#include "platform/ui/centered_column.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/service_text.h"
#include "widgets/clientes/clientes_ui.h"
#include "widgets/profile_avatar.h"
#include "widgets/shared_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcDetalleCliente, "quenzar.clientes.detalle")

AvatarCliente::AvatarCliente(QString letraSinNombre, QWidget *parent)
    : QWidget(parent)
    , m_letraSinNombre(std::move(letraSinNombre))
    , m_letra(m_letraSinNombre) {
    setObjectName(QStringLiteral("avatarCliente"));
    setFixedSize(sizeHint());
}

void AvatarCliente::setNombre(const QString &nombre) {
    // Trimming first makes "  ana" give the letter of "ana" rather than a blank. When no letter
    // comes back, the fixed one stands in.
    const QString letra = ProfileAvatar::primeraLetra(nombre.trimmed());
    m_letra = letra.isEmpty() ? m_letraSinNombre : letra;
    update();
}

void AvatarCliente::setInsignia(bool visible) {
    m_insignia = visible;
    update();
}

void AvatarCliente::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ProfileAvatar::pintarInicial(p, QRectF(rect()), ProfileAvatar::kVerde, m_letra, Qt::white, 36);
    if (!m_insignia)
        return;
    // On the 88 pixel disc the badge spans 60 to 86 on both axes. Its 2 pixel outline is centred
    // on that edge and reaches 87, so it stays inside the widget.
    const QRectF badge(width() - 28, height() - 28, 26, 26);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(0x19, 0x76, 0xD2));
    p.drawEllipse(badge);
    // Half of the 14 pixel icon is 7, so it sits centred: the badge's centre is 73 and the icon
    // runs from 66 to 80.
    p.drawPixmap(badge.center() - QPointF(7, 7),
                 Icons::crisp(QStringLiteral("camera"), Qt::white, 14, devicePixelRatioF()));
}

DetalleCliente::DetalleCliente(TablaCliente tabla, const QString &registro, QJsonObject fila, QWidget *parent)
    : QWidget(parent)
    , m_fila(std::move(fila))
    , m_tabla(std::move(tabla))
    , m_registro(registro) {
    setObjectName(QStringLiteral("Detalle%1Screen").arg(registro));
    const QString titulo = QStringLiteral("Detalles del ") + registro;
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoDetalle"));
    contenido->setAutoFillBackground(true);
    QPalette pal = contenido->palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    contenido->setPalette(pal);
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *barra = new QWidget(contenido);
    barra->setObjectName(QStringLiteral("barraDetalle"));
    barra->setAutoFillBackground(true);
    QPalette barraPal = barra->palette();
    barraPal.setColor(QPalette::Window, QColor(0x37, 0x47, 0x4F));
    barra->setPalette(barraPal);
    barra->setFixedHeight(56);
    auto *barraLayout = new QHBoxLayout(barra);
    barraLayout->setContentsMargins(8, 0, 12, 0);
    auto *volver = new QToolButton(barra);
    volver->setObjectName(QStringLiteral("volverAtras"));
    volver->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 22));
    volver->setAutoRaise(true);
    volver->setCursor(Qt::PointingHandCursor);
    barraLayout->addWidget(volver);
    auto *tituloLabel = ClientesUi::titulo(titulo, barra, 1.3);
    tituloLabel->setObjectName(QStringLiteral("tituloDetalle"));
    tituloLabel->setStyleSheet(QStringLiteral("color: white;"));
    barraLayout->addWidget(tituloLabel, 1);
    m_botonEditar = new QToolButton(barra);
    m_botonEditar->setObjectName(QStringLiteral("botonEditar"));
    m_botonEditar->setAutoRaise(true);
    m_botonEditar->setCursor(Qt::PointingHandCursor);
    m_botonEditar->setIconSize(QSize(22, 22));
    barraLayout->addWidget(m_botonEditar);
    layout->addWidget(barra);

    // The order of the addWidget() calls matters: setOcupado() picks the pages by index, 0 for the
    // circle and 1 for the form.
    m_pila = new QStackedWidget(contenido);
    auto *espera = new QWidget(m_pila);
    auto *esperaLayout = new QVBoxLayout(espera);
    auto *spinner = new Spinner(espera);
    spinner->setObjectName(QStringLiteral("esperaDetalle"));
    esperaLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_pila->addWidget(espera);

    auto *scroll = new QScrollArea(m_pila);
    scroll->setObjectName(QStringLiteral("desplazableDetalle"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *col = new QWidget;
    col->setAutoFillBackground(false);
    m_columna = new QVBoxLayout(col);
    m_columna->setContentsMargins(0, 0, 0, 0);
    m_columna->setSpacing(14);
    m_avatar = new AvatarCliente(registro.left(1), col);
    m_avatar->setNombre(m_fila.value(QStringLiteral("nombre")).toString());
    m_columna->addWidget(m_avatar, 0, Qt::AlignHCenter);
    auto *centrada = new CenteredColumn(col, 600, QMargins(24, 24, 24, 32));
    centrada->setAutoFillBackground(true);
    centrada->setPalette(pal);
    scroll->setWidget(centrada);
    m_pila->addWidget(scroll);
    m_pila->setCurrentIndex(1);
    layout->addWidget(m_pila, 1);

    auto *fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    fuera->addWidget(new SharedLayout(contenido, m_tabla.tabla, this));

    // The navigator is looked up at the click, since the page is not yet inside one while it is
    // being built.
    connect(volver, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->popPage(this);
    });
    connect(m_botonEditar, &QToolButton::clicked, this, &DetalleCliente::alPulsarEditar);
    // Sets the icon, tooltip and badge of the viewing state. It must follow the creation of the
    // button and the avatar, because it uses both.
    setEditando(false);
}

void DetalleCliente::agregarSeccion(const QString &texto) {
    auto *l = ClientesUi::titulo(texto, m_columna->parentWidget(), 1.15);
    l->setStyleSheet(QStringLiteral("color: #37474F;"));
    m_columna->addWidget(l);
}

// The fields take the page's current state at once, so a page may register them after construction
// without a separate call to setEditando().
void DetalleCliente::registrarCampos(QList<QWidget *> campos) {
    m_campos += campos;
    for (QWidget *c : std::as_const(campos))
        c->setEnabled(m_editando);
}

void DetalleCliente::setEditando(bool editando) {
    m_editando = editando;
    m_botonEditar->setIcon(Icons::icon(editando ? QStringLiteral("save") : QStringLiteral("edit"), Qt::white, 22));
    m_botonEditar->setToolTip(editando ? QStringLiteral("Guardar") : QStringLiteral("Editar"));
    for (QWidget *c : std::as_const(m_campos))
        c->setEnabled(editando);
    m_avatar->setInsignia(editando);
}

void DetalleCliente::alPulsarEditar() {
    if (!m_editando) {
        setEditando(true);
        return;
    }
    // The save's own checks run before the fields turn off, so their messages stand under the fields.
    guardarYAvisar();
    // Reached as soon as the save first waits, not when it is done. After a failed write
    // escribir() does not refill the fields, so the typed text stays in them and the pencil opens
    // them again.
    setEditando(false);
}

PageTask<> DetalleCliente::guardarYAvisar() {
    // Awaited, so the signal below also follows a save that ends early on one of its own checks.
    co_await guardar();
    Q_EMIT guardadoTerminado();
}

void DetalleCliente::setOcupado(bool ocupado) {
    m_ocupado = ocupado;
    m_pila->setCurrentIndex(ocupado ? 0 : 1);
}

void DetalleCliente::mostrarError(const QString &texto) {
    Log::error(lcDetalleCliente(), texto);
    ClientesUi::mostrarError(this, texto);
}

void DetalleCliente::recordar(const QString &columna, const QString &mostrado) {
    // insert() replaces an earlier note, so refilling the fields after a save starts the
    // comparison afresh.
    m_mostrados.insert(columna, mostrado);
}

bool DetalleCliente::tocado(const QString &columna, const QString &ahora) const {
    const auto it = m_mostrados.constFind(columna);
    // A column without a note counts as touched, so its new value is written. The texts are
    // compared as they stand: "Ana" against "Ana " is a change.
    return it == m_mostrados.constEnd() || *it != ahora;
}

QJsonValue DetalleCliente::aGuardar(const QString &columna, const QString &ahora, const QJsonValue &nuevo) const {
    if (tocado(columna, ahora))
        return nuevo;
    const QJsonValue guardado = m_fila.value(columna);
    // A column the row lacks is written as null. An undefined value put into a QJsonObject would
    // drop the key instead.
    return guardado.isUndefined() ? QJsonValue(QJsonValue::Null) : guardado;
}

// Replaces the row and the avatar's letter only; the fields keep their old text until
// cargarCampos() runs.
void DetalleCliente::setFila(const QJsonObject &fila) {
    m_fila = fila;
    m_avatar->setNombre(fila.value(QStringLiteral("nombre")).toString());
}

QJsonValue DetalleCliente::opcional(const QString &columna, const QString &ahora) const {
    // The untrimmed text goes into the comparison; only the value to be written is trimmed.
    return aGuardar(columna, ahora, ServiceText::trimmedOrNull(ahora));
}

QJsonValue DetalleCliente::telefonoAGuardar(const QString &ahora, const QString &codigoPais) const {
    const QString digitos = ReglasTelefono::soloDigitos(ahora.trimmed());
    // With the code "+1", the text " 555-0100 " becomes "+15550100". Without digits the result is
    // null, never a bare country code.
    return aGuardar(QStringLiteral("telefono"), ahora,
                    digitos.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(codigoPais + digitos));
}

// Both parameters are taken by value, so they outlive the wait for the service.
PageTask<> DetalleCliente::escribir(QString tenantId, QJsonObject valores) {
    const ResultadoClientes r = co_await ClientesService::actualizar(
        m_tabla, tenantId, ServiceText::ofValue(m_fila.value(QStringLiteral("id"))), valores);
    // Comes before the outcome is handled, so the form is back on view for either the new values
    // or the error.
    setOcupado(false);
    if (r.hecho()) {
        // The order matters: cargarCampos() reads m_fila, so the stored row must be in place
        // first. first() relies on a successful update returning the row it wrote.
        setFila(r.filas.first());
        cargarCampos();
        setEditando(false);
        SnackBar::show(this, m_registro + QStringLiteral(" actualizado exitosamente"), SnackKind::Success, 2s);
        // Sent last, when the page already shows the stored row and has left editing.
        Q_EMIT filaGuardada(m_fila);
    } else {
        mostrarError(QStringLiteral("Error al actualizar ") + m_registro.toLower() + QStringLiteral(": ") +
                     r.textoError());
    }
}
