/*
 * Specialises the shared DetallePersonal sheet for employees: it supplies the role, the titles and
 * the messages, and adds the change of the profile photo. The row m_row is the common state: the
 * avatar is drawn from it, and a successful upload writes the new URL into it before redrawing.
 * While an upload runs, m_subiendo blocks another one and a spinner takes the place of the camera
 * icon.
 */
#include "screens/personal/detalle_empleado_screen.h"

#include "models/usuario.h"
#include "platform/image_picker.h"
#include "platform/ui/icons.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/personal/foto_perfil_service.h"
#include "services/service_text.h"
#include "widgets/personal/hoja_detalle.h"
#include "widgets/profile_avatar.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

DetalleEmpleadoScreen::DetalleEmpleadoScreen(QJsonObject empleado, QWidget *parent)
    : DetallePersonal(std::move(empleado), Rol::Empleado, QStringLiteral("Detalles del Empleado"),
                      QStringLiteral("empleados"), QStringLiteral("el empleado"), parent) {
    setObjectName(QStringLiteral("DetalleEmpleadoScreen"));
    // Child of the photo button, where _seleccionarFoto finds it again by type; a second Spinner
    // in that button would make that lookup ambiguous.
    auto *anillo = new Spinner(m_foto, 18, Qt::white);
    anillo->setObjectName(QStringLiteral("subiendoFoto"));
    anillo->move(6, 6);
    anillo->hide();
    connect(m_foto, &QPushButton::clicked, this, [this] { _seleccionarFoto(); });
    columna()->addStretch();
    // Fields and avatar are filled from the row before the sheet is put into its read-only state.
    cargarCampos();
    ponerAvatar();
    setEditando(false);
}

void DetalleEmpleadoScreen::guardar() {
    _guardarCambios({}, QStringLiteral("No se pudo identificar la empresa"),
                    QStringLiteral("No se encontró el empleado (ya no existe o no es de esta empresa)"),
                    QStringLiteral("Error al actualizar empleado: "),
                    QStringLiteral("Empleado actualizado exitosamente"));
    setEditando(false);
}

// Builds a new avatar from the row each time, so m_row must be up to date first. A row without a
// name uses "Empleado" instead.
void DetalleEmpleadoScreen::ponerAvatar() {
    std::optional<QString> foto = textoOpcional(m_row.value(QLatin1String("foto_perfil")));
    if (foto)
        foto = foto->trimmed();
    m_hoja->ponerAvatar(new ProfileAvatar(
        foto, textoOpcional(m_row.value(QLatin1String("nombre"))).value_or(QStringLiteral("Empleado")), 40,
        ProfileAvatar::kVerde, Qt::white, 24));
}

// Picks a picture, uploads it and refreshes the avatar. A cancelled or failed pick ends early,
// without operacionTerminada; that signal follows an upload attempt, whether it succeeded or not.
PageTask<> DetalleEmpleadoScreen::_seleccionarFoto() {
    if (m_subiendo)
        co_return;
    std::optional<QByteArray> jpeg;
    try {
        jpeg = co_await imagePicker().pickJpeg(this, ImageSource::Gallery, ImagePickOptions{512, 512, 80});
    } catch (const std::exception &e) {
        SnackBar::show(this, QStringLiteral("Error al seleccionar la imagen: ") + ServiceText::forUser(e),
                       SnackKind::Error, 3s);
        co_return;
    }
    if (!jpeg)
        co_return;
    m_subiendo = true;
    m_foto->setIcon(QIcon());
    m_foto->findChild<Spinner *>()->show();
    // The company may not be known yet, so it is loaded on demand.
    if (!m_tenantId)
        co_await _loadCurrentTenantId();
    // Starts out as a failure, so if the company is still unknown the upload is skipped and the
    // user reads "Error al subir la foto: No se pudo identificar la empresa".
    ResultadoFoto r{false, {}, QStringLiteral("No se pudo identificar la empresa")};
    if (m_tenantId)
        r = co_await FotoPerfilService::reemplazar(*m_tenantId, ServiceText::ofValue(m_row.value(QLatin1String("id"))),
                                                   Rol::Empleado, QString(), *jpeg);
    // Button and spinner are restored before the result is examined, so success and failure both
    // leave the button ready for another try.
    m_subiendo = false;
    m_foto->findChild<Spinner *>()->hide();
    m_foto->setIcon(Icons::icon(QStringLiteral("camera"), Qt::white, 15));
    if (r.ok) {
        // Has to come before ponerAvatar, which reads the photo from the row and would otherwise
        // draw the old one.
        m_row.insert(QStringLiteral("foto_perfil"), r.url);
        ponerAvatar();
        SnackBar::show(this, QStringLiteral("Foto de perfil actualizada correctamente"), SnackKind::Success, 2s);
    } else {
        SnackBar::show(this, QStringLiteral("Error al subir la foto: ") + r.error, SnackKind::Error, 3s);
    }
    Q_EMIT operacionTerminada();
}
