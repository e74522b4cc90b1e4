/*
 * Empty bodies for the screen's notification members: calling one loads nothing, opens no channel
 * and changes no state.
 */
#include "screens/repartidor_mobile_screen.h"

PageTask<> RepartidorMobileScreen::_cargarMensajesNoLeidos() {
    // Makes the body a coroutine; without it the function would end without returning its
    // PageTask.
    co_return;
}
PageTask<> RepartidorMobileScreen::_cargarNotificacionesNoLeidas() {
    co_return;
}
PageTask<> RepartidorMobileScreen::_inicializarNotificaciones() {
    co_return;
}
void RepartidorMobileScreen::_suscribirseANotificaciones() {}
void RepartidorMobileScreen::_suscribirseANotificacionesOrdenes() {}
void RepartidorMobileScreen::_suscribirseAOrdenesNuevas() {}
void RepartidorMobileScreen::_suscribirseAPagosAceptados() {}
void RepartidorMobileScreen::_iniciarVerificacionPeriodicaNotificaciones() {}
void RepartidorMobileScreen::_cerrarCanales() {}
