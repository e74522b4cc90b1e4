#include "screens/personal/detalle_empleado_screen.h"

#include "models/usuario.h"
#include "platform/image_picker.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/cuentas_service.h"
#include "services/current_user.h"
#include "services/personal/foto_perfil_service.h"
#include "services/service_text.h"
#include "widgets/personal/hoja_detalle.h"
#include "widgets/personal/personal_ui.h"
#include "widgets/profile_avatar.h"
#include "widgets/shared_layout.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

DetalleEmpleadoScreen::DetalleEmpleadoScreen(QJsonObject empleado, QWidget *parent)
    : QWidget(parent)
    , m_row(std::move(empleado)) {
    setObjectName(QStringLiteral("DetalleEmpleadoScreen"));
    auto *fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    auto *contenido = new QWidget;
    fuera->addWidget(new SharedLayout(contenido, QStringLiteral("empleados"), this));
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PersonalUi::barraDetalle(QStringLiteral("Detalles del Empleado"), contenido, &m_accion));
    connect(m_accion, &QToolButton::clicked, this, [this] {
        if (!m_editando) {
            setEditando(true);
            return;
        }
        // The fields turn read-only at once, whatever the save then answers; they keep what was typed.
        _updateEmpleado();
        setEditando(false);
    });

    m_hoja = new HojaDetalle(contenido);
    layout->addWidget(m_hoja, 1);
    m_foto = m_hoja->foto();
    auto *anillo = new Spinner(m_foto, 18, Qt::white);
    anillo->setObjectName(QStringLiteral("subiendoFoto"));
    anillo->move(6, 6);
    anillo->hide();
    connect(m_foto, &QPushButton::clicked, this, [this] { _seleccionarFoto(); });
    m_nombre = m_hoja->nombre();
    m_email = m_hoja->email();
    m_telefono = m_hoja->telefono();
    m_direccion = m_hoja->direccion();
    QVBoxLayout *col = m_hoja->columna();
    QWidget *columna = col->parentWidget();

    col->addWidget(PersonalUi::titulo(QStringLiteral("Restablecer Contraseña"), 13, columna));
    auto *nota =
        new QLabel(QStringLiteral("Si el empleado olvidó su contraseña, puedes establecer una nueva aquí."), columna);
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: #616161;"));
    col->addWidget(nota);
    const PersonalUi::FilaPassword fila = PersonalUi::filaPassword(columna);
    m_password = fila.campo;
    m_ojo = fila.ojo;
    m_restablecer = fila.boton;
    connect(m_password, &QLineEdit::textChanged, this,
            [this] { m_restablecer->setEnabled(m_editando && !m_password->text().isEmpty()); });
    connect(m_restablecer, &QPushButton::clicked, this, [this] { _restablecerPassword(); });
    col->addWidget(fila.fila);
    col->addStretch();

    _loadEmpleadoData();
    setEditando(false);
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

void DetalleEmpleadoScreen::_loadEmpleadoData() {
    const Usuario u = Usuario::fromJson(m_row);
    m_nombre->setText(u.nombre.value_or(QString()));
    m_email->setText(u.email.value_or(QString()));
    m_telefono->setText(u.telefono.value_or(QString()));
    m_direccion->setPlainText(u.direccion.value_or(QString()));
    ponerAvatar();
}

void DetalleEmpleadoScreen::ponerAvatar() {
    std::optional<QString> foto = textoOpcional(m_row.value(QLatin1String("foto_perfil")));
    if (foto)
        foto = foto->trimmed();
    m_hoja->ponerAvatar(new ProfileAvatar(
        foto, textoOpcional(m_row.value(QLatin1String("nombre"))).value_or(QStringLiteral("Empleado")), 40,
        ProfileAvatar::kVerde, Qt::white, 24));
}

void DetalleEmpleadoScreen::setBusy(bool busy) {
    m_busy = busy;
    m_hoja->setOcupado(busy);
    // A save pressed while a password reset runs would be skipped and still leave edit mode: the edits would be
    // lost without a word.
    m_accion->setEnabled(!busy);
}

void DetalleEmpleadoScreen::setEditando(bool editando) {
    m_editando = editando;
    PersonalUi::ponerAccion(m_accion, editando);
    for (QLineEdit *campo : {m_nombre, m_telefono, m_password})
        campo->setReadOnly(!editando);
    m_direccion->setReadOnly(!editando);
    m_ojo->setVisible(editando);
    m_foto->setVisible(editando);
    m_restablecer->setEnabled(editando && !m_password->text().isEmpty());
}

void DetalleEmpleadoScreen::_showErrorDialog(const QString &texto) {
    Dialogs::information(this, QStringLiteral("Error"), texto, QStringLiteral("OK"));
}

PageTask<> DetalleEmpleadoScreen::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId(FilasUsuario::ComoMuchoUna);
    m_tenantId = usuario.tenantId();
}

PageTask<> DetalleEmpleadoScreen::_updateEmpleado() {
    if (m_busy)
        co_return;
    if (m_nombre->text().isEmpty() || m_email->text().isEmpty()) {
        _showErrorDialog(QStringLiteral("Por favor completa los campos obligatorios"));
        co_return;
    }
    setBusy(true);
    const QJsonObject valores{{"nombre", m_nombre->text().trimmed()},
                              {"telefono", ServiceText::trimmedOrNull(m_telefono->text())},
                              {"direccion", ServiceText::trimmedOrNull(m_direccion->toPlainText())}};
    try {
        if (!m_tenantId)
            co_await _loadCurrentTenantId();
        if (!m_tenantId)
            throw std::runtime_error("No se pudo identificar la empresa");
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("usuarios"))
                                     .update(valores)
                                     .eq(QStringLiteral("id"), ServiceText::ofValue(m_row.value(QLatin1String("id"))))
                                     .eq(QStringLiteral("tenant_id"), *m_tenantId)
                                     .eq(QStringLiteral("rol"), Rol::Empleado)
                                     .select(QStringLiteral("id"));
        if (filas.isEmpty())
            throw std::runtime_error("No se encontró el empleado (ya no existe o no es de esta empresa)");
    } catch (const std::exception &e) {
        setBusy(false);
        _showErrorDialog(QStringLiteral("Error al actualizar empleado: ") + ServiceText::ofError(e));
        Q_EMIT operacionTerminada();
        co_return;
    }
    for (auto it = valores.begin(); it != valores.end(); ++it)
        m_row.insert(it.key(), it.value());
    setBusy(false);
    setEditando(false);
    ponerAvatar();
    SnackBar::show(this, QStringLiteral("Empleado actualizado exitosamente"), SnackKind::Success, 2s);
    Q_EMIT operacionTerminada();
}

PageTask<> DetalleEmpleadoScreen::_seleccionarFoto() {
    if (m_subiendo)
        co_return;
    std::optional<QByteArray> jpeg;
    try {
        jpeg = co_await imagePicker().pickJpeg(this, ImageSource::Gallery, ImagePickOptions{512, 512, 80});
    } catch (const std::exception &e) {
        SnackBar::show(this, QStringLiteral("Error al seleccionar la imagen: ") + QString::fromUtf8(e.what()),
                       SnackKind::Error, 3s);
        co_return;
    }
    if (!jpeg)
        co_return;
    m_subiendo = true;
    m_foto->setIcon(QIcon());
    m_foto->findChild<Spinner *>()->show();
    if (!m_tenantId)
        co_await _loadCurrentTenantId();
    ResultadoFoto r{false, {}, QStringLiteral("No se pudo identificar la empresa")};
    if (m_tenantId)
        r = co_await FotoPerfilService::reemplazar(*m_tenantId, ServiceText::ofValue(m_row.value(QLatin1String("id"))),
                                                   Rol::Empleado, QString(), *jpeg);
    m_subiendo = false;
    m_foto->findChild<Spinner *>()->hide();
    m_foto->setIcon(Icons::icon(QStringLiteral("camera"), Qt::white, 15));
    if (r.ok) {
        m_row.insert(QStringLiteral("foto_perfil"), r.url);
        ponerAvatar();
        SnackBar::show(this, QStringLiteral("Foto de perfil actualizada correctamente"), SnackKind::Success, 2s);
    } else {
        SnackBar::show(this, QStringLiteral("Error al subir la foto: ") + r.error, SnackKind::Error, 3s);
    }
    Q_EMIT operacionTerminada();
}

PageTask<> DetalleEmpleadoScreen::_restablecerPassword() {
    if (m_busy)
        co_return;
    // Blanks around it do not count: the backend sets it trimmed, as at creation.
    const QString password = m_password->text().trimmed();
    if (const QString problema = CuentasService::problemaContrasena(password); !problema.isEmpty()) {
        _showErrorDialog(problema);
        co_return;
    }
    setBusy(true);
    const ResultadoCuenta r = co_await CuentasService::cambiarContrasena(
        ServiceText::ofValue(m_row.value(QLatin1String("id"))), password, Rol::Empleado);
    setBusy(false);
    if (r.ok) {
        m_password->clear();
        SnackBar::show(this, QStringLiteral("Contraseña restablecida exitosamente"), SnackKind::Success, 3s);
    } else {
        _showErrorDialog(QStringLiteral("Error al restablecer contraseña: ") +
                         CuentasService::motivoRestablecer(r, m_email->text()));
    }
    Q_EMIT operacionTerminada();
}
