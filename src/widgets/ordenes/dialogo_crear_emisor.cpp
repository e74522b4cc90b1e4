/*
 * Builds the form for a new emisor and inserts it as one row of the "emisores" table. Each change
 * to the name runs actualizar(), which decides whether the create button is enabled; a click
 * starts the coroutine _crear(). That checks the input and the tenant, inserts the row and passes
 * the stored copy to entregar(). The saving flag behind guardando() ties the two together: it
 * blocks a second insert while one is running.
 */
#include "widgets/ordenes/dialogo_crear_emisor.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "widgets/seccion_orden.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDialogoEmisor, "quenzar.dialogo_emisor")

DialogoCrearEmisor::DialogoCrearEmisor(std::optional<QString> tenantId, QWidget *parent)
    : DialogoCrearCliente(parent)
    , m_tenantId(std::move(tenantId)) {
    setObjectName(QStringLiteral("dialogoCrearEmisor"));
    setMinimumWidth(400);
    using namespace FormularioOrden;
    QVBoxLayout *layout = marcoDialogoCrear(this, QStringLiteral("Crear Emisor"));
    m_nombre = campo(this, QStringLiteral("emisorNombre"));
    layout->addWidget(conEtiqueta(QStringLiteral("Nombre"), m_nombre, this));
    m_email = campo(this, QStringLiteral("emisorEmail"));
    layout->addWidget(conEtiqueta(QStringLiteral("Email"), m_email, this));
    m_telefono = campo(this, QStringLiteral("emisorTelefono"));
    layout->addWidget(conEtiqueta(QStringLiteral("Teléfono"), m_telefono, this));
    m_direccion = campo(this, QStringLiteral("emisorDireccion"));
    layout->addWidget(conEtiqueta(QStringLiteral("Dirección"), m_direccion, this));
    m_empresa = campo(this, QStringLiteral("emisorEmpresa"));
    layout->addWidget(conEtiqueta(QStringLiteral("Empresa (opcional)"), m_empresa, this));
    m_crear = botonesDialogoCrear(this, layout, QStringLiteral("crearEmisor"));
    connect(m_nombre, &QLineEdit::textChanged, this, &DialogoCrearEmisor::actualizar);
    connect(m_crear, &QPushButton::clicked, this, [this] { _crear(); });
    actualizar();
}

void DialogoCrearEmisor::actualizar() {
    // The result depends on both the name and the saving flag, so this has to run again after each
    // fijarGuardando() call. A name of spaces counts as empty.
    m_crear->setEnabled(!m_nombre->text().trimmed().isEmpty() && !guardando());
}

PageTask<> DialogoCrearEmisor::_crear() {
    // Repeats the test of actualizar(), so a call that does not come through the enabled button
    // stops here as well.
    if (m_nombre->text().trimmed().isEmpty() || guardando())
        co_return;
    // Without a tenant the row would have no owner to store in tenant_id, so the user gets a
    // message and nothing is sent.
    if (!m_tenantId || m_tenantId->isEmpty()) {
        Dialogs::showCheck(this,
                           QStringLiteral("Error: No se puede crear el emisor: %1.").arg(CurrentUser::kSinEmpresa));
        co_return;
    }
    // A blank direccion goes out as an empty string, while email, telefono and empresa pass
    // through trimmedOrNull().
    const QJsonObject fila{
        {QStringLiteral("nombre"), m_nombre->text().trimmed()},
        {QStringLiteral("email"), ServiceText::trimmedOrNull(m_email->text())},
        {QStringLiteral("telefono"), ServiceText::trimmedOrNull(m_telefono->text())},
        {QStringLiteral("direccion"), m_direccion->text().trimmed()},
        {QStringLiteral("empresa"), ServiceText::trimmedOrNull(m_empresa->text())},
        {QStringLiteral("tenant_id"), *m_tenantId},
    };
    // Set before the co_await, because the event loop can deliver another click while the insert
    // is pending.
    fijarGuardando(true);
    actualizar();
    try {
        const QJsonObject guardada =
            co_await supabase().from(QStringLiteral("emisores")).insert(fila).select().single();
        Log::success(lcDialogoEmisor(), QStringLiteral("Emisor creado"));
        entregar(guardada);
        co_return;
    } catch (const std::exception &e) {
        Log::error(lcDialogoEmisor(), QStringLiteral("Error al crear emisor: ") + ServiceText::forLog(e));
        Dialogs::showCheck(this, QStringLiteral("Error al crear emisor: ") + ServiceText::forUser(e));
    }
    // Reached after a failure, since success returns above; it lets the user try again with the
    // fields as typed.
    fijarGuardando(false);
    actualizar();
}
