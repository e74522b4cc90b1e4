/*
 * Fills the page, without margins, with a SharedLayout that directly holds the registry's orders
 * table, under the key "empleado_ordenes" rather than DashboardScreen's "ordenes".
 */
#include "screens/panel/empleado_ordenes_screen.h"

#include "screens/panel/page_registry.h"
#include "widgets/shared_layout.h"

#include <QVBoxLayout>

EmpleadoOrdenesScreen::EmpleadoOrdenesScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("EmpleadoOrdenesScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new SharedLayout(PageRegistry::create(PageId::OrdenesTableScreen), QStringLiteral("empleado_ordenes"), this));
}
