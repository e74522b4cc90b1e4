#pragma once

// The two order pages opened as a user opens them, loaded and ready to be filled: "Editar Orden" over a stored
// order, "Crear Nueva Orden" with a sender, a recipient and a delivery day chosen, as a user chooses them.

#include "models/orden.h"
#include "platform/ui/calendar_view.h"
#include "screens/ordenes/crear_orden_screen.h"
#include "screens/ordenes/editar_orden_screen.h"
#include "screens/panel/page_registry.h"
#include "support/app_harness.h"
#include "support/orden_form_driver.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/orden_form_estado.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"
#include "widgets/ordenes/seccion_bultos.h"
#include "widgets/ordenes/seccion_cliente.h"
#include "widgets/ordenes/seccion_fecha_entrega.h"
#include "widgets/ordenes/seccion_items_adicionales.h"
#include "widgets/ordenes/seccion_pago.h"
#include "widgets/ordenes/seccion_recogida_sucursal.h"
#include "widgets/ordenes/seccion_remesa.h"
#include "widgets/shared_layout.h"

#include <QApplication>
#include <QSignalSpy>

#include <memory>

namespace OrdenPaginasRig {

// One of the two pages, open and loaded, with what its save answers the opener.
struct Abierta {
    std::unique_ptr<AppHarness> app;
    QWidget *page = nullptr;
    OrdenFormEstado *estado = nullptr;
    SeccionPago *pago = nullptr;
    SeccionRemesa *remesa = nullptr;
    SeccionBultos *bultos = nullptr;
    SeccionItemsAdicionales *items = nullptr;
    SeccionRecogidaSucursal *sucursal = nullptr;
    QAbstractButton *guardar = nullptr;
    std::shared_ptr<std::optional<QVariant>> resultado = std::make_shared<std::optional<QVariant>>();
};

inline QCoro::Task<void> esperarPush(Navigator *nav, QWidget *page, std::shared_ptr<std::optional<QVariant>> out) {
    *out = co_await nav->push(page, Transition::None);
}

template <typename T> T *abierto() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The sections of either page, as the tests reach them.
template <typename Pagina> void tomarSecciones(Abierta &a, Pagina *page) {
    a.page = page;
    a.estado = page->estado();
    a.pago = page->seccionPago();
    a.remesa = page->seccionRemesa();
    a.bultos = page->seccionBultos();
    a.items = page->seccionItems();
    a.sucursal = page->seccionSucursal();
}

// "Editar Orden" of a stored row, as the orders table opens it; `page` stays null when it did not load.
inline Abierta abrirEditar(const QJsonObject &row) {
    Abierta a;
    a.app = std::make_unique<AppHarness>();
    a.app->start(new QWidget);
    auto *page = qobject_cast<EditarOrdenScreen *>(
        PageRegistry::createForOrden(OrdenPageId::EditarOrdenScreen, Orden::fromJson(row)));
    if (!page)
        return a;
    QSignalSpy cargados(page, &EditarOrdenScreen::datosCargados);
    QSignalSpy config(page, &EditarOrdenScreen::configuracionCargada);
    esperarPush(a.app->navigator(), new SharedLayout(page, QStringLiteral("ordenes")), a.resultado);
    if (!(cargados.size() > 0 || cargados.wait(kEsperaLarga)) || !(config.size() > 0 || config.wait(kEsperaLarga)) ||
        !QTest::qWaitFor([page] { return !page->estado()->cargando; }, kEsperaLarga))
        return a;
    tomarSecciones(a, page);
    a.guardar = page->botonGuardar();
    return a;
}

// "Crear Nueva Orden" with the sender and recipient of these names chosen, the day after tomorrow as delivery day
// and `peso` pounds typed; `page` stays null when it did not load.
inline Abierta abrirCrear(const QString &emisor, const QString &destinatario, const QString &peso) {
    using namespace OrdenFormDriver;
    Abierta a;
    a.app = std::make_unique<AppHarness>();
    a.app->start(new QWidget);
    auto *page = new CrearOrdenScreen;
    QSignalSpy cargados(page, &CrearOrdenScreen::datosCargados);
    QSignalSpy config(page, &CrearOrdenScreen::configuracionCargada);
    esperarPush(a.app->navigator(), page, a.resultado);
    if (!(cargados.size() > 0 || cargados.wait(kEsperaLarga)) || !(config.size() > 0 || config.wait(kEsperaLarga)))
        return a;
    tomarSecciones(a, page);
    a.guardar = page->botonCrear();
    buscar(page->seccionEmisor()->selector(), {});
    elegir(page->seccionEmisor()->selector(), emisor);
    buscar(page->seccionDestinatario()->selector(), {});
    elegir(page->seccionDestinatario()->selector(), destinatario);
    tocar(page->seccionFechaEntrega()->campo());
    if (!QTest::qWaitFor([] { return abierto<CalendarioFechaEntrega>() != nullptr; }, kEsperaLarga)) {
        a.page = nullptr;
        return a;
    }
    CalendarioFechaEntrega *cal = abierto<CalendarioFechaEntrega>();
    const QDate dia = QDate::currentDate().addDays(2);
    while (cal->calendario()->cellRect(dia).isEmpty())
        cal->calendario()->nextPage();
    QTest::mouseClick(cal->calendario(), Qt::LeftButton, {}, cal->calendario()->cellRect(dia).center());
    if (!Ui::click(cal, QStringLiteral("Seleccionar")) ||
        !QTest::qWaitFor([page] { return page->estado()->fechaEntrega.has_value(); }, kEsperaLarga))
        a.page = nullptr;
    escribir(page->seccionBultos()->peso(), peso);
    return a;
}

// Payment required, as a user turns it on.
inline void conPago(Abierta &a) {
    if (!a.estado->requierePago)
        OrdenFormDriver::tocar(a.pago->fila()->interruptor());
}

// The remittance on, with `cantidad` typed in it.
inline void remesa(Abierta &a, const QString &cantidad) {
    if (!a.estado->tieneRemesa)
        OrdenFormDriver::tocar(a.remesa->fila()->interruptor());
    OrdenFormDriver::escribir(a.remesa->cantidad(), cantidad);
}

} // namespace OrdenPaginasRig
