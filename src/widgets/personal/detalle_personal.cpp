/*
 * Runs the common part of a person's detail page: it shows a user row in a form, switches between
 * reading and editing, and sends edits and new passwords to the backend. m_row is the source of
 * the fields, and a successful save copies the written values back into it. m_busy keeps a save
 * and a password reset from overlapping. The constructor neither fills the fields nor applies a
 * mode; cargarCampos and setEditando do that and are left to the derived page.
 */
#include "widgets/personal/detalle_personal.h"

#include "models/usuario.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"
#include "services/cuentas_service.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "widgets/personal/hoja_detalle.h"
#include "widgets/personal/personal_ui.h"
#include "widgets/shared_layout.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

// `fila` and `rol` are moved into the members, so the body has to use m_row and m_rol.
DetallePersonal::DetallePersonal(QJsonObject fila, QString rol, const QString &titulo, const QString &ruta,
                                 const QString &quien, QWidget *parent)
    : QWidget(parent)
    , m_row(std::move(fila))
    , m_rol(std::move(rol)) {
    auto *fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    auto *contenido = new QWidget;
    fuera->addWidget(new SharedLayout(contenido, ruta, this));
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This call fills in m_accion, so it must come before the connect below.
    layout->addWidget(PersonalUi::barraDetalle(titulo, contenido, &m_accion));
    // One button serves both modes, and m_editando is read at the click: the first click enters
    // edit mode, the next calls guardar(). Edit mode is not left here, since a save may still
    // fail; _guardarCambios leaves it after a successful write.
    connect(m_accion, &QToolButton::clicked, this, [this] {
        if (!m_editando)
            setEditando(true);
        else
            guardar();
    });

    m_hoja = new HojaDetalle(contenido);
    layout->addWidget(m_hoja, 1);
    m_foto = m_hoja->foto();
    m_nombre = m_hoja->nombre();
    m_email = m_hoja->email();
    m_telefono = m_hoja->telefono();
    m_direccion = m_hoja->direccion();
    QVBoxLayout *col = columna();
    // The labels are created under the widget that holds the column, the one they are shown in.
    QWidget *hojaColumna = col->parentWidget();
    col->addWidget(encabezado(QStringLiteral("Restablecer Contraseña"), hojaColumna));
    auto *nota = new QLabel(QStringLiteral("Si %1 olvidó su contraseña, puedes establecer una nueva aquí.").arg(quien),
                            hojaColumna);
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: #616161;"));
    col->addWidget(nota);
    const PersonalUi::FilaPassword password = PersonalUi::filaPassword(hojaColumna);
    m_password = password.campo;
    m_ojo = password.ojo;
    m_restablecer = password.boton;
    // The same condition stands in setEditando, because either the text or the mode can change
    // alone. Blanks count here, so "   " enables the button; _restablecerPassword then judges the
    // trimmed text.
    connect(m_password, &QLineEdit::textChanged, this,
            [this] { m_restablecer->setEnabled(m_editando && !m_password->text().isEmpty()); });
    connect(m_restablecer, &QPushButton::clicked, this, [this] { _restablecerPassword(); });
    col->addWidget(password.fila);

    // Queued so that it runs from the event loop, after the derived constructor has finished. It
    // ends in the virtual empresaCargada(), and a call made during this constructor would not
    // reach the derived override.
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

QVBoxLayout *DetallePersonal::columna() const {
    return m_hoja->columna();
}

QLabel *DetallePersonal::encabezado(const QString &texto, QWidget *parent) {
    auto *label = PersonalUi::titulo(texto, 13, parent);
    label->setContentsMargins(0, 12, 0, 0);
    return label;
}

// Values missing from the row show as empty fields. Clearing a typed password also disables the
// reset button through textChanged.
void DetallePersonal::cargarCampos() {
    const Usuario u = Usuario::fromJson(m_row);
    m_nombre->setText(u.nombre.value_or(QString()));
    m_email->setText(u.email.value_or(QString()));
    m_telefono->setText(u.telefono.value_or(QString()));
    m_direccion->setPlainText(u.direccion.value_or(QString()));
    m_password->clear();
}

// Each setBusy(true) needs a setBusy(false) on the way out: while m_busy is set, the action stays
// disabled and saves and resets return at once.
void DetallePersonal::setBusy(bool busy) {
    m_busy = busy;
    m_hoja->setOcupado(busy);
    // A save pressed while a password reset runs would be skipped and still leave edit mode: the edits would be
    // lost without a word.
    m_accion->setEnabled(!busy);
}

void DetallePersonal::setEditando(bool editando) {
    m_editando = editando;
    PersonalUi::ponerAccion(m_accion, editando);
    // The e-mail field is absent on purpose of the mode switch: its state is not changed here, and
    // _guardarCambios does not write it among its own values.
    for (QLineEdit *campo : {m_nombre, m_telefono, m_password})
        campo->setReadOnly(!editando);
    m_direccion->setReadOnly(!editando);
    m_ojo->setVisible(editando);
    m_foto->setVisible(editando);
    m_restablecer->setEnabled(editando && !m_password->text().isEmpty());
}

void DetallePersonal::_showErrorDialog(const QString &texto) {
    Dialogs::information(this, QStringLiteral("Error"), texto, QStringLiteral("OK"));
}

// empresaCargada() is called whether or not a company was found, and again when a save repeats the
// load, so an override must tolerate several calls.
PageTask<> DetallePersonal::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId(FilasUsuario::ComoMuchoUna);
    m_tenantId = usuario.tenantId();
    empresaCargada();
}

// The parameters are taken by value because the coroutine suspends, and references to a caller's
// temporaries could dangle by then. Returning early, when busy or when a required field is empty,
// sends no operacionTerminada.
PageTask<> DetallePersonal::_guardarCambios(QJsonObject otros, QString sinEmpresa, QString sinFila, QString error,
                                            QString exito) {
    if (m_busy)
        co_return;
    if (m_nombre->text().isEmpty() || m_email->text().isEmpty()) {
        _showErrorDialog(QStringLiteral("Por favor completa los campos obligatorios"));
        co_return;
    }
    setBusy(true);
    QJsonObject valores{{"nombre", m_nombre->text().trimmed()},
                        {"telefono", ServiceText::trimmedOrNull(m_telefono->text())},
                        {"direccion", ServiceText::trimmedOrNull(m_direccion->toPlainText())}};
    // insert() replaces an existing key, so a value in `otros` wins over the field of the same
    // name.
    for (auto it = otros.begin(); it != otros.end(); ++it)
        valores.insert(it.key(), it.value());
    // Collects the reason from whichever step fails, so that all outcomes pass through the one
    // setBusy(false) below. Empty means the write succeeded.
    QString fallo;
    try {
        // The load started when the page opened may not have finished or may have found no
        // company, so it is tried once more before giving up.
        if (!m_tenantId)
            co_await _loadCurrentTenantId();
        if (!m_tenantId)
            fallo = sinEmpresa;
        if (m_tenantId) {
            // By key, company and role: the e-mail names nothing for sure, and a row that moved changes nothing.
            const QJsonArray filas =
                co_await supabase()
                    .from(QStringLiteral("usuarios"))
                    .update(valores)
                    .eq(QStringLiteral("id"), ServiceText::ofValue(m_row.value(QLatin1String("id"))))
                    .eq(QStringLiteral("tenant_id"), *m_tenantId)
                    .eq(QStringLiteral("rol"), m_rol)
                    .select(QStringLiteral("id"));
            // The update returns the ids of the rows it changed. Matching none is not an
            // exception, so the empty list has to be checked.
            if (filas.isEmpty())
                fallo = sinFila;
        }
    } catch (const std::exception &e) {
        fallo = ServiceText::forUser(e);
    }
    setBusy(false);
    if (!fallo.isEmpty()) {
        _showErrorDialog(error + fallo);
        Q_EMIT operacionTerminada();
        co_return;
    }
    // Only now, with the write confirmed, does the row take the new values, those of `otros`
    // included. ponerAvatar() draws from the row and so has to come after this.
    for (auto it = valores.begin(); it != valores.end(); ++it)
        m_row.insert(it.key(), it.value());
    setEditando(false);
    ponerAvatar();
    SnackBar::show(this, exito, SnackKind::Success, 2s);
    Q_EMIT operacionTerminada();
}

// Works apart from the save: it needs no company, keeps the page in edit mode and leaves the other
// edited fields alone.
PageTask<> DetallePersonal::_restablecerPassword() {
    if (m_busy)
        co_return;
    // Blanks around it do not count: the backend sets it trimmed, as at creation.
    const QString password = m_password->text().trimmed();
    // A non-empty text is the reason for refusal; it is shown and nothing is sent to the backend.
    if (const QString problema = CuentasService::problemaContrasena(password); !problema.isEmpty()) {
        _showErrorDialog(problema);
        co_return;
    }
    setBusy(true);
    const ResultadoCuenta r = co_await CuentasService::cambiarContrasena(
        ServiceText::ofValue(m_row.value(QLatin1String("id"))), password, m_rol);
    setBusy(false);
    // Success empties the field, which disables the button again; after a failure the password
    // stays there for another try.
    if (r.ok) {
        m_password->clear();
        SnackBar::show(this, QStringLiteral("Contraseña restablecida exitosamente"), SnackKind::Success, 3s);
    } else {
        _showErrorDialog(QStringLiteral("Error al restablecer contraseña: ") +
                         CuentasService::motivoRestablecer(r, m_email->text()));
    }
    Q_EMIT operacionTerminada();
}
