#pragma once

#include "platform/ui/page_task.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

// The class-level hooks through which the administrator shell asks the open shipping settings page before it
// leaves the "envios" section (the shell does not hold the page's state). The settings page registers itself
// while it exists; with no page registered the hooks answer "no unsaved changes" and "continuar".
//
// The settings page implements EnviosAjustesPagina and calls registrar(this) when it is created and
// retirar(this) when it goes away; a newer page replaces an older one, and an older page that goes away later
// does not unregister the newer one.
class EnviosAjustesPagina {
public:
    virtual ~EnviosAjustesPagina() = default;
    // True while the page differs from its values as last loaded or saved.
    virtual bool hayCambiosSinGuardar() const = 0;
    // Asks the user (save, undo or stay) when there are unsaved changes; "continuar" or "cancelar". A coroutine of
    // the page, so bound to it: if the page goes while it asks, the caller's wait ends with PageGone.
    virtual PageTask<QString> manejarNavegacionConCambios() = 0;
};

class EnviosAjustesScreenHooks {
public:
    static inline const QString kContinuar = QStringLiteral("continuar");
    static inline const QString kCancelar = QStringLiteral("cancelar");

    // `page` is the settings page widget; `pagina` the same object seen through the interface.
    static void registrar(QObject *page, EnviosAjustesPagina *pagina);
    // Unregisters `page` only if it is still the registered one.
    static void retirar(QObject *page);

    // `EnviosAjustesScreen.hayCambiosSinGuardar`: true when a page is registered and has unsaved changes.
    static bool hayCambiosSinGuardar();
    // `EnviosAjustesScreen.manejarNavegacionConCambios()`: the registered page's answer, "continuar" without one.
    static QCoro::Task<QString> manejarNavegacionConCambios();

private:
    static EnviosAjustesPagina *activa();
    static QPointer<QObject> s_page;
    static EnviosAjustesPagina *s_pagina;
};
