/*
 * Shows the company's employees as cards and lets the administrator create, open and delete them.
 * The constructor only builds widgets; a queued call then finds the company id, which the list and
 * the delete both need, and starts the first load. mostrarLista() draws from m_cargando and m_rows
 * alone. After a create, a delete or a closed detail page the list is read again from the table,
 * so m_rows is never patched by hand.
 */
#include "screens/personal/empleados_screen.h"

#include "models/usuario.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/panel/page_registry.h"
#include "services/cuentas_service.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/personal/hoja_detalle.h"
#include "widgets/personal/personal_ui.h"
#include "widgets/profile_avatar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcEmpleados, "quenzar.empleados")

EmpleadosScreen::EmpleadosScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("EmpleadosScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(14);

    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(this);
    icono->setPixmap(Icons::crisp(QStringLiteral("group"), QColor(0x19, 0x76, 0xD2), 28, devicePixelRatioF()));
    cabecera->addWidget(icono);
    cabecera->addWidget(PersonalUi::titulo(QStringLiteral("Gestión de Empleados"), 18, this));
    cabecera->addStretch();
    m_botonFormulario = new QPushButton(this);
    m_botonFormulario->setObjectName(QStringLiteral("botonFormulario"));
    cabecera->addWidget(m_botonFormulario);
    layout->addLayout(cabecera);

    m_formulario = new RoundedCard(QColor(0xF5, 0xF5, 0xF5), 10, this);
    m_formulario->setObjectName(QStringLiteral("formularioEmpleado"));
    auto *form = new QVBoxLayout(m_formulario);
    form->setContentsMargins(16, 14, 16, 14);
    form->addWidget(PersonalUi::titulo(QStringLiteral("Crear Nuevo Empleado"), 14, m_formulario));
    m_nombre = PersonalUi::campo(QStringLiteral("nombre"), m_formulario);
    m_email = PersonalUi::campo(QStringLiteral("email"), m_formulario);
    // Input hints steer an on-screen keyboard; they do not validate what is typed.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_telefono = PersonalUi::campo(QStringLiteral("telefono"), m_formulario);
    m_telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_password = PersonalUi::campo(QStringLiteral("password"), m_formulario);
    m_password->setEchoMode(QLineEdit::Password);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Nombre completo *"), m_nombre, m_formulario), 0, 0);
    grid->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Email *"), m_email, m_formulario), 0, 1);
    grid->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Teléfono"), m_telefono, m_formulario), 1, 0);
    grid->addWidget(PersonalUi::conEtiqueta(QStringLiteral("Contraseña *"), m_password, m_formulario), 1, 1);
    form->addLayout(grid);
    m_crear = new QPushButton(Icons::icon(QStringLiteral("save"), Qt::white, 18), QStringLiteral("Crear Empleado"),
                              m_formulario);
    m_crear->setObjectName(QStringLiteral("crearEmpleado"));
    m_crear->setStyleSheet(PersonalUi::estiloBoton(QColor(0x43, 0xA0, 0x47)));
    connect(m_crear, &QPushButton::clicked, this, [this] { _crearEmpleado(); });
    form->addWidget(m_crear, 0, Qt::AlignRight);
    // An explicit hide() keeps the form closed when the page itself is shown later.
    m_formulario->hide();
    layout->addWidget(m_formulario);

    // Text, icon and colour all follow the form's real visibility, so there is no extra flag to
    // keep in step. The lambda captures only this, so copies of it can serve both connections
    // below.
    const auto botonFormulario = [this] {
        const bool visible = m_formulario->isVisible();
        m_botonFormulario->setText(visible ? QStringLiteral("Cancelar") : QStringLiteral("Nuevo Empleado"));
        m_botonFormulario->setIcon(
            Icons::icon(visible ? QStringLiteral("close") : QStringLiteral("add"), Qt::white, 18));
        m_botonFormulario->setStyleSheet(
            PersonalUi::estiloBoton(visible ? QColor(0xE5, 0x39, 0x35) : QColor(0x43, 0xA0, 0x47)));
    };
    botonFormulario();
    connect(m_botonFormulario, &QPushButton::clicked, this, [this, botonFormulario] {
        // Toggle first, then refresh, because the lambda reads the new state. "Cancelar" only
        // hides the form: what was typed is still there when it opens again.
        m_formulario->setVisible(!m_formulario->isVisible());
        botonFormulario();
    });

    m_lista =
        new ListaTarjetas({QStringLiteral("No hay empleados registrados"), QStringLiteral("sinEmpleados"), {}}, this);
    // Matches m_cargando, which starts out true, until the first load draws the list.
    m_lista->mostrarCargando();
    layout->addWidget(m_lista, 1);

    // After a successful create the form hides; the button follows it.
    connect(this, &EmpleadosScreen::operacionTerminada, this, botonFormulario);
    // The queued call runs once control is back in the event loop, so whoever creates the page can
    // connect to its signals first. With this as context object, Qt drops the call if the page is
    // destroyed before then.
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

// Finds a card by the object name and the "usuarioId" property that crearTarjeta() sets; both must
// keep their spelling in the two places. Returns null when no card has that id.
QWidget *EmpleadosScreen::tarjeta(const QString &id) const {
    for (QWidget *w : m_lista->contenedor()->findChildren<QWidget *>(QStringLiteral("tarjetaEmpleado"))) {
        if (w->property("usuarioId").toString() == id)
            return w;
    }
    return nullptr;
}

void EmpleadosScreen::_mostrarMensaje(const QString &texto) {
    SnackBar::show(this, texto);
}

void EmpleadosScreen::_limpiarFormulario() {
    for (QLineEdit *campo : {m_nombre, m_email, m_telefono, m_password})
        campo->clear();
}

PageTask<> EmpleadosScreen::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    // Having no session ends quietly; any other failure is reported. The id is stored before
    // _loadEmpleados() is called, since that method returns at once without it.
    if (usuario.status == CurrentUserResult::Status::SinSesion)
        co_return;
    if (!usuario.ok()) {
        _mostrarMensaje(QStringLiteral("Error al cargar información de la empresa"));
        co_return;
    }
    m_tenantId = usuario.tenantId();
    _loadEmpleados();
}

// Reads the employees of this company and redraws the list. listaCargada is emitted after success
// and after a caught failure, but not when the company id is missing.
PageTask<> EmpleadosScreen::_loadEmpleados() {
    if (!m_tenantId) {
        Log::warning(lcEmpleados(), QStringLiteral("Sin empresa: no se cargan empleados"));
        co_return;
    }
    m_cargando = true;
    mostrarLista();
    try {
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("usuarios"))
                                     .select(QStringLiteral("id, nombre, email, telefono, direccion, foto_perfil, rol"))
                                     .eq(QStringLiteral("tenant_id"), *m_tenantId)
                                     .eq(QStringLiteral("rol"), Rol::Empleado)
                                     .order(QStringLiteral("nombre"), true);
        // The old rows are dropped only once the new ones are here. If the request throws, m_rows
        // is untouched and the previous list comes back under the error message.
        m_rows.clear();
        for (const QJsonValue &f : filas)
            m_rows.append(f.toObject());
        m_cargando = false;
        mostrarLista();
    } catch (const std::exception &e) {
        // The flag must be cleared before mostrarLista(), which would otherwise draw the loading
        // state again.
        m_cargando = false;
        mostrarLista();
        _mostrarMensaje(QStringLiteral("Error al cargar empleados: ") + ServiceText::forUser(e));
    }
    Q_EMIT listaCargada();
}

void EmpleadosScreen::mostrarLista() {
    if (m_cargando) {
        m_lista->mostrarCargando();
        return;
    }
    m_lista->mostrarWidgets(int(m_rows.size()),
                            [this](QWidget *contenedor, int i) { return crearTarjeta(contenedor, m_rows.at(i)); });
}

QWidget *EmpleadosScreen::crearTarjeta(QWidget *contenedor, const QJsonObject &fila) {
    const Usuario u = Usuario::fromJson(fila);
    // The lambda keeps its own copy of the row. A reference would point into m_rows, which is
    // cleared and refilled on each successful load.
    auto *card = new TarjetaTocable([this, fila] { _abrirDetalle(fila); }, contenedor);
    card->setObjectName(QStringLiteral("tarjetaEmpleado"));
    card->setProperty("usuarioId", u.id);
    auto *l = new QHBoxLayout(card);
    l->setContentsMargins(12, 10, 12, 10);
    // A copy is needed because u is const. A missing photo stays missing; a stored one loses
    // surrounding spaces.
    std::optional<QString> foto = u.fotoPerfil;
    if (foto)
        foto = foto->trimmed();
    l->addWidget(new ProfileAvatar(foto, u.nombre.value_or(QStringLiteral("Empleado")), 25, ProfileAvatar::kVerde,
                                   Qt::white, 18, card));
    auto *texto = new QVBoxLayout;
    // The card's lines end in "…" rather than widen the list past the page (a long address made it scroll
    // sideways at 1024 px).
    const auto linea = [card](const QString &texto) {
        auto *label = new ElidedLabel(card);
        label->setText(texto);
        return label;
    };
    auto *nombre = linea(u.nombre.value_or(QStringLiteral("Sin nombre")));
    nombre->setStyleSheet(QStringLiteral("font-weight: bold; background: transparent;"));
    texto->addWidget(nombre);
    auto *email = linea(u.email.value_or(QStringLiteral("Sin email")));
    email->setStyleSheet(QStringLiteral("color: #616161; background: transparent;"));
    texto->addWidget(email);
    // Name and email have placeholder texts, but the phone line exists only when there is a phone.
    // A row with none of the three gives two lines, "Sin nombre" and "Sin email".
    if (u.telefono) {
        auto *tel = linea(QStringLiteral("Tel: ") + *u.telefono);
        tel->setStyleSheet(QStringLiteral("color: #616161; background: transparent;"));
        texto->addWidget(tel);
    }
    // The text column takes the spare width, which pushes the two buttons to the right edge.
    l->addLayout(texto, 1);
    auto *ver = new QToolButton(card);
    ver->setObjectName(QStringLiteral("verDetalles"));
    ver->setIcon(Icons::icon(QStringLiteral("eye"), QColor(0x19, 0x76, 0xD2), 22));
    ver->setToolTip(QStringLiteral("Ver detalles"));
    ver->setAutoRaise(true);
    connect(ver, &QToolButton::clicked, this, [this, fila] { _abrirDetalle(fila); });
    auto *borrar = new QToolButton(card);
    borrar->setObjectName(QStringLiteral("eliminar"));
    borrar->setIcon(Icons::icon(QStringLiteral("delete"), QColor(0xE5, 0x39, 0x35), 22));
    borrar->setToolTip(QStringLiteral("Eliminar"));
    borrar->setAutoRaise(true);
    const QString id = u.id;
    connect(borrar, &QToolButton::clicked, this, [this, id] { _eliminarEmpleado(id); });
    l->addWidget(ver);
    l->addWidget(borrar);
    return card;
}

// The row is taken by value so that it lives in the coroutine's frame across the waits, whatever
// happens to the card that was tapped. The list is reloaded after the push completes, whether or
// not anything was edited.
PageTask<> EmpleadosScreen::_abrirDetalle(QJsonObject fila) {
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    co_await navigator->push(PageRegistry::createDetalleEmpleado(fila));
    co_await _loadEmpleados();
}

// Checks the form, creates the account and refreshes the list. m_creando and the disabled button
// keep a second click from sending the same account twice; they are set after the field check, so
// an incomplete form can be corrected and sent at once.
PageTask<> EmpleadosScreen::_crearEmpleado() {
    if (m_creando)
        co_return;
    // Trimming is for this check only: "   " counts as empty, but the fields are sent exactly as
    // typed. The phone is optional and is not checked.
    if (m_nombre->text().trimmed().isEmpty() || m_email->text().trimmed().isEmpty() ||
        m_password->text().trimmed().isEmpty()) {
        _mostrarMensaje(QStringLiteral("Por favor completa todos los campos obligatorios"));
        co_return;
    }
    m_creando = true;
    m_crear->setEnabled(false);
    const ResultadoCuenta r = co_await CuentasService::crearUsuario(QJsonObject{{"email", m_email->text()},
                                                                                {"password", m_password->text()},
                                                                                {"nombre", m_nombre->text()},
                                                                                {"telefono", m_telefono->text()},
                                                                                {"rol", Rol::Empleado}});
    // Released before the result is examined, so the button works again after a failure. In that
    // case the form also stays open with its text, ready for another try.
    m_creando = false;
    m_crear->setEnabled(true);
    if (!r.ok) {
        // The code "no_user" gets a fixed Spanish text; other failures show the service's own
        // error after the same prefix.
        _mostrarMensaje(QStringLiteral("Error al crear empleado: ") +
                        (r.codigo == QLatin1String("no_user")
                             ? QStringLiteral("Error al crear usuario de autenticación")
                             : r.error));
        Q_EMIT operacionTerminada();
        co_return;
    }
    _mostrarMensaje(QStringLiteral("Empleado creado exitosamente"));
    _limpiarFormulario();
    co_await _loadEmpleados();
    // The form must be hidden before the signal: botonFormulario is connected to it and reads the
    // visibility. In the reverse order the button would still say "Cancelar" over a closed form.
    m_formulario->hide();
    Q_EMIT operacionTerminada();
}

// The id is a copy for the same reason as the row in _abrirDetalle(). Declining the dialog ends
// without a message or a signal.
PageTask<> EmpleadosScreen::_eliminarEmpleado(QString id) {
    const bool si = co_await Dialogs::confirm(this, QStringLiteral("Confirmar eliminación"),
                                              QStringLiteral("¿Estás seguro de que deseas eliminar este empleado?"),
                                              QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), true);
    if (!si || !m_tenantId)
        co_return;
    try {
        // The id alone does not decide: company and role must match too, so a row of another
        // company or role is left alone. select() asks for the ids of the deleted rows.
        const QJsonArray borradas = co_await supabase()
                                        .from(QStringLiteral("usuarios"))
                                        .remove()
                                        .eq(QStringLiteral("id"), id)
                                        .eq(QStringLiteral("tenant_id"), *m_tenantId)
                                        .eq(QStringLiteral("rol"), Rol::Empleado)
                                        .select(QStringLiteral("id"));
        // A delete that matches no row is not an error for the server, so the empty answer is
        // turned into one here and takes the same path as a failed request.
        if (borradas.isEmpty())
            throw FalloPropio("No se encontró el empleado (ya no existe o no es de esta empresa)");
    } catch (const std::exception &e) {
        _mostrarMensaje(QStringLiteral("Error al eliminar empleado: ") + ServiceText::forUser(e));
        Q_EMIT operacionTerminada();
        co_return;
    }
    _mostrarMensaje(QStringLiteral("Empleado eliminado exitosamente"));
    // The reload stands outside the try because _loadEmpleados() reports its own errors; a failed
    // reload is therefore not announced as a failed delete.
    co_await _loadEmpleados();
    Q_EMIT operacionTerminada();
}
