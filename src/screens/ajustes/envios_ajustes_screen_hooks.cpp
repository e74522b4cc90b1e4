/*
 * Keeps the one registered settings page and forwards the shell's questions to it, giving a
 * neutral answer when no page is alive.
 */
#include "screens/ajustes/envios_ajustes_screen_hooks.h"

// The QPointer clears itself when the page is destroyed, which the raw interface pointer beside it
// cannot do, so s_pagina has to be read through activa().
QPointer<QObject> EnviosAjustesScreenHooks::s_page;
EnviosAjustesPagina *EnviosAjustesScreenHooks::s_pagina = nullptr;

void EnviosAjustesScreenHooks::registrar(QObject *page, EnviosAjustesPagina *pagina) {
    s_page = page;
    s_pagina = page ? pagina : nullptr;
}

void EnviosAjustesScreenHooks::retirar(QObject *page) {
    if (s_page == page) {
        s_page = nullptr;
        s_pagina = nullptr;
    }
}

EnviosAjustesPagina *EnviosAjustesScreenHooks::activa() {
    // The pointer is only trusted while the page object it belongs to is alive.
    return s_page ? s_pagina : nullptr;
}

bool EnviosAjustesScreenHooks::hayCambiosSinGuardar() {
    EnviosAjustesPagina *pagina = activa();
    return pagina && pagina->hayCambiosSinGuardar();
}

QCoro::Task<QString> EnviosAjustesScreenHooks::manejarNavegacionConCambios() {
    EnviosAjustesPagina *pagina = activa();
    if (!pagina)
        co_return kContinuar;
    co_return co_await pagina->manejarNavegacionConCambios();
}
