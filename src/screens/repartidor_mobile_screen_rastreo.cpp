/*
 * Stops the location timer and reports whether it runs. Stopping also clears the pointer, so a
 * second stop does nothing and rastreoActivo() then returns false.
 */
#include "screens/repartidor_mobile_screen.h"

#include "platform/clock.h"

PageTask<> RepartidorMobileScreen::_verificarYActivarRastreo() {
    co_return;
}
PageTask<> RepartidorMobileScreen::_iniciarRastreoUbicacion() {
    co_return;
}
void RepartidorMobileScreen::_detenerRastreoUbicacion() {
    if (m_timerUbicacion) {
        m_timerUbicacion->stop();
        m_timerUbicacion->deleteLater();
    }
    m_timerUbicacion = nullptr;
}
bool RepartidorMobileScreen::rastreoActivo() const {
    return m_timerUbicacion && m_timerUbicacion->isActive();
}
