/*
 * Supplies the shell with the pages and checks it needs from the screens. A route is looked up in
 * one table, which gives the page id and the way it is framed; the registry builds the page and
 * pageForRoute adds the frame. The remaining functions forward to the shipping settings' hooks and
 * to the running mass email, so that leaving a page or signing out can take unfinished work into
 * account.
 */
#include "widgets/shell_pages.h"

#include "platform/ui/cards.h"
#include "screens/acceso/account_suspended_screen.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/ajustes/envios_ajustes_screen_hooks.h"
#include "screens/panel/page_registry.h"
#include "services/clientes/envio_masivo.h"
#include "widgets/shared_layout.h"

namespace {

enum class Marco {
    Shell,     // a new shell around the page
    ShellCard, // a new shell around the content card holding the page
    Propio,    // the page frames itself
};

struct Seccion {
    const char *route;
    PageId page;
    Marco marco;
};

// Routes are unique, as the search stops at the first match. The same route text is passed to
// SharedLayout as its key, so it has to agree with the key used there.
constexpr Seccion kSecciones[] = {
    {"envios", PageId::EnviosAjustesScreen, Marco::Shell},
    {"destinatarios", PageId::DestinatariosScreen, Marco::Shell},
    {"emisores", PageId::EmisoresScreen, Marco::Shell},
    {"repartidores", PageId::RepartidoresScreen, Marco::Shell},
    {"empleados", PageId::EmpleadosScreen, Marco::ShellCard},
    {"ordenes", PageId::OrdenesTableScreen, Marco::ShellCard},
    {"recogida", PageId::RecogidaScreen, Marco::Propio},
    {"informacion_empresa", PageId::InformacionEmpresaScreen, Marco::Shell},
    {"chat_soporte", PageId::ChatAdminScreen, Marco::Propio},
    {"soporte_empresa", PageId::SoporteEmpresaScreen, Marco::Propio},
    {"buscar_orden", PageId::BuscarOrdenScreen, Marco::Propio},
    {"enviar_push_emisores", PageId::EnviarPushEmisoresScreen, Marco::Propio},
};

} // namespace

namespace ShellPages {

// Returns a new page without a parent, or null for a route not in the table, such as
// "empleado_ordenes"; the caller has to check for that.
QWidget *pageForRoute(const QString &route) {
    for (const Seccion &seccion : kSecciones) {
        if (route != QLatin1String(seccion.route))
            continue;
        // Created only after the route matched, so an unknown route builds nothing.
        QWidget *page = PageRegistry::create(seccion.page);
        switch (seccion.marco) {
        case Marco::Shell:
            return new SharedLayout(page, route);
        case Marco::ShellCard:
            return new SharedLayout(new ContentCard(page), route);
        case Marco::Propio:
            // Until the section lands its placeholder cannot frame itself; the shell does it with the key.
            if (qobject_cast<PlaceholderPage *>(page))
                return new SharedLayout(page, route);
            return page;
        }
    }
    return nullptr;
}

QWidget *loginPage() {
    return new LoginSupabaseScreen;
}

QWidget *accountSuspendedPage() {
    return new AccountSuspendedScreen;
}

bool enviosHayCambiosSinGuardar() {
    return EnviosAjustesScreenHooks::hayCambiosSinGuardar();
}

// Passes on the hook's task; the caller has to await it to get the QString.
QCoro::Task<QString> enviosManejarNavegacionConCambios() {
    return EnviosAjustesScreenHooks::manejarNavegacionConCambios();
}

// An empty result means that no mass email is running. Otherwise the text carries the progress: 12
// sent of 40 reads "12 de 40 emisores".
QString trabajoQueDetieneLaSalida() {
    const EnvioMasivo *envio = EnvioMasivo::enCurso();
    if (!envio)
        return {};
    return QStringLiteral("Hay un email masivo en curso: %1 de %2 emisores ya lo recibieron. Al cerrar sesión el "
                          "envío se detiene.")
        .arg(envio->enviados())
        .arg(envio->total());
}

// Carries out what the warning text announces, so the sign-out path has to call it. Does nothing
// when no send is running.
void detenerTrabajoDeLaSesion() {
    if (EnvioMasivo *envio = EnvioMasivo::enCurso())
        envio->detener();
}

} // namespace ShellPages
