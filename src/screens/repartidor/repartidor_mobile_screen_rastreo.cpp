// Position tracking while the board is open.
#include "screens/repartidor/repartidor_mobile_screen.h"

#include "platform/clock.h"
#include "platform/location_permissions.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "screens/repartidor/aviso_ubicacion_destacado_screen.h"
#include "screens/repartidor/aviso_ubicacion_segundo_plano_screen.h"
#include "services/service_text.h"

Q_LOGGING_CATEGORY(lcTracking, "quenzar.courier.tracking")

using namespace std::chrono_literals;

PageTask<> RepartidorMobileScreen::_verificarYActivarRastreo() {
    if (!rastreoActivo())
        co_await _iniciarRastreoUbicacion();
}

// Only one start runs at a time: the first caller raises m_iniciandoRastreo and does the steps,
// and a call that arrives meanwhile waits for that result. No wait lies between testing the flag
// and raising it, so two calls on the UI thread cannot both get through and show the notices
// twice.
PageTask<> RepartidorMobileScreen::_iniciarRastreoUbicacion() {
    if (rastreoActivo())
        co_return;
    if (m_iniciandoRastreo) {
        // A start is under way: its outcome is this call's too.
        co_await Completion<bool>(m_inicioRastreo);
        co_return;
    }
    m_iniciandoRastreo = true;
    // Replaced before the first wait, so that calls arriving during this run wait for its result
    // and not for that of an earlier run.
    m_inicioRastreo = Completion<bool>();
    // Every wait below ends the flow with PageGone when the board has gone: no timer outlives it.
    try {
        co_await _iniciarRastreoPasos();
    } catch (const std::exception &e) {
        Log::error(lcTracking(), QStringLiteral("No se pudo iniciar el rastreo: %1").arg(ServiceText::forLog(e)));
    }
    // Lowered before the waiters are released: one that resumes and asks again must not find a
    // start still marked as under way.
    m_iniciandoRastreo = false;
    ++m_iniciosDeRastreoTerminados;
    // The outcome is read from the timer, because the steps also end early without an exception,
    // for instance when a notice is refused.
    m_inicioRastreo.complete(rastreoActivo());
}

// Each refusal leaves with co_return before a timer exists, so a later call goes through the steps
// again; a notice whose preference is already set is skipped then.
PageTask<> RepartidorMobileScreen::_iniciarRastreoPasos() {
    const bool destacadoVisto = preferences().getBool(AvisoUbicacionDestacadoScreen::kPreferencia);
    const bool segundoPlanoVisto = preferences().getBool(AvisoUbicacionSegundoPlanoScreen::kPreferencia);
    co_await sleepFor(500ms);
    if (!destacadoVisto) {
        co_await sleepFor(300ms);
        Navigator *navigator = Navigator::of(this);
        if (!navigator)
            co_return;
        const QVariant respuesta = co_await navigator->push(new AvisoUbicacionDestacadoScreen([] {}));
        // An invalid QVariant converts to false, so anything but an explicit yes counts as a
        // refusal. The preference then stays unset and the notice comes back at the next start.
        if (respuesta.toBool() != true) {
            Log::warning(lcTracking(), QStringLiteral("Aviso de ubicación no aceptado: sin rastreo"));
            co_return;
        }
        preferences().setBool(AvisoUbicacionDestacadoScreen::kPreferencia, true);
        co_await sleepFor(200ms);
    }
    if (!segundoPlanoVisto) {
        co_await sleepFor(300ms);
        // A failure here is only logged: tracking with the board open does not depend on this
        // notice.
        try {
            co_await AvisoUbicacionSegundoPlanoScreen::mostrarSiNecesario(this);
        } catch (const std::exception &e) {
            Log::warning(lcTracking(),
                         QStringLiteral("Aviso de segundo plano no mostrado: %1").arg(ServiceText::forLog(e)));
        }
        co_await sleepFor(200ms);
    }
    if (!co_await positionProvider().isLocationServiceEnabled()) {
        Log::warning(lcTracking(), QStringLiteral("Servicio de ubicación desactivado: sin rastreo"));
        co_return;
    }
    co_await sleepFor(300ms);
    LocationPermissions &permisos = locationPermissions();
    LocationPermission permiso = co_await permisos.checkPermission();
    if (permiso == LocationPermission::Denied) {
        permiso = co_await permisos.requestPermission();
        // The answer to the request can also be DeniedForever, which passes this test and is
        // caught by the next one; that is why the two are separate.
        if (permiso == LocationPermission::Denied) {
            Log::warning(lcTracking(), QStringLiteral("Permiso de ubicación denegado: sin rastreo"));
            co_return;
        }
    }
    if (permiso == LocationPermission::DeniedForever) {
        Log::warning(lcTracking(), QStringLiteral("Permiso de ubicación denegado para siempre: sin rastreo"));
        co_return;
    }
    // Asks a second time to go from WhileInUse to Always. The preference is read afresh, not taken
    // from segundoPlanoVisto, so a value stored during this run counts. Whatever the answer,
    // tracking goes on; the dialog is opened without being awaited.
    if (permiso == LocationPermission::WhileInUse &&
        preferences().getBool(AvisoUbicacionSegundoPlanoScreen::kPreferencia)) {
        try {
            const LocationPermission siempre = co_await permisos.requestPermission();
            if (siempre != LocationPermission::Always)
                _mostrarDialogoPermisoSegundoPlano();
        } catch (const std::exception &e) {
            Log::warning(lcTracking(),
                         QStringLiteral("Permiso de segundo plano no pedido: %1").arg(ServiceText::forLog(e)));
        }
    }
    const std::optional<User> user = supabase().auth().currentUser();
    if (!user)
        co_return;
    if (!m_tenantId) {
        // The company is not read here, so one pause gives the rest of the board time to fill it
        // in.
        co_await sleepFor(2s);
        if (!m_tenantId) {
            Log::warning(lcTracking(), QStringLiteral("Sin empresa: sin rastreo"));
            co_return;
        }
    }
    // Positions are stored under the id of the usuarios row, not under the sign-in id, so one is
    // translated into the other. A failed query leaves by exception and is logged by
    // _iniciarRastreoUbicacion.
    const QJsonObject fila = co_await supabase()
                                 .from(QStringLiteral("usuarios"))
                                 .select(QStringLiteral("id"))
                                 .eq(QStringLiteral("auth_id"), user->id)
                                 .single();
    const QString repartidorId = ServiceText::ofValue(fila.value(QStringLiteral("id")));
    // The first position is saved at once instead of after 30 s. Its errors are caught inside, so
    // the timer starts even when this first save fails.
    co_await _obtenerYGuardarUbicacion(repartidorId);
    // Other code can run during the waits above. A second timer would double the rows, and the
    // pointer to the first would be lost.
    if (rastreoActivo())
        co_return;
    auto *timer = new ClockTimer(this);
    connect(timer, &ClockTimer::timeout, this, [this, repartidorId] { _obtenerYGuardarUbicacion(repartidorId); });
    timer->start(30s);
    m_timerUbicacion = timer;
    Log::success(lcTracking(), QStringLiteral("Rastreo de ubicación activo (cada 30 s)"));
}

// The id is taken by value because a tick starts this coroutine without awaiting it, and the text
// must last through its waits. A failed save is logged and the next tick tries again with a new
// position.
PageTask<> RepartidorMobileScreen::_obtenerYGuardarUbicacion(QString repartidorId) {
    ++m_ubicacionesPedidas;
    try {
        const PositionFix fix = co_await positionProvider().currentPosition(true, 15s);
        // Set before the insert, so the board has the newest position even when saving it fails.
        m_ubicacionActual = fix;
        const QJsonArray rows = co_await supabase()
                                    .from(QStringLiteral("ubicaciones_repartidores"))
                                    .insert(QJsonObject{{QStringLiteral("repartidor_id"), repartidorId},
                                                        {QStringLiteral("tenant_id"), m_tenantId.value_or(QString())},
                                                        {QStringLiteral("latitude"), fix.latitude},
                                                        {QStringLiteral("longitude"), fix.longitude},
                                                        {QStringLiteral("accuracy"), fix.accuracy},
                                                        {QStringLiteral("heading"), fix.heading},
                                                        {QStringLiteral("speed"), fix.speed}})
                                    .select(QStringLiteral("id"));
        ++m_ubicacionesGuardadas;
        if (rows.isEmpty())
            Log::warning(lcTracking(), QStringLiteral("La ubicación no se guardó (ninguna fila)"));
    } catch (const std::exception &e) {
        Log::warning(lcTracking(), QStringLiteral("No se pudo guardar la ubicación: %1").arg(ServiceText::forLog(e)));
    }
}

void RepartidorMobileScreen::_detenerRastreoUbicacion() {
    if (m_timerUbicacion) {
        m_timerUbicacion->stop();
        // Deletion is put off to the event loop, so this may also be called while the timer is
        // emitting its signal. The pointer is cleared at once, and rastreoActivo answers false
        // from then on.
        m_timerUbicacion->deleteLater();
    }
    m_timerUbicacion = nullptr;
}

bool RepartidorMobileScreen::rastreoActivo() const {
    // The timer is the only record of the state; there is no separate flag to keep in step with
    // it.
    return m_timerUbicacion && m_timerUbicacion->isActive();
}

void RepartidorMobileScreen::_mostrarDialogoPermisoSegundoPlano() {
    auto *dialog = new MessageDialog(
        this, QStringLiteral("Permiso de Ubicación en Segundo Plano"),
        QStringLiteral(
            "Para rastrear tu ubicación mientras manejas (con el teléfono en el bolsillo), necesitas cambiar "
            "el permiso de ubicación a \"Permitir todo el tiempo\".\n\n¿Quieres ir a Configuración ahora "
            "para cambiar este permiso?"));
    dialog->setObjectName(QStringLiteral("dialogoPermisoSegundoPlano"));
    dialog->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    dialog->addButton(QStringLiteral("Ir a Configuración"), QDialog::Accepted, true);
    // Closing the dialog in any way other than the accept button changes nothing. With the board
    // as context, the connection ends when the board is destroyed.
    connect(dialog, &QDialog::finished, this, [](int result) {
        if (result == QDialog::Accepted)
            locationPermissions().openAppSettings();
    });
    Dialogs::open(dialog);
}
