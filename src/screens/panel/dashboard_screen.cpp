/*
 * Nests the page from the inside out: the registry makes the orders table, a ContentCard takes it,
 * and a SharedLayout given the key "ordenes" fills this widget without margins.
 */
#include "screens/panel/dashboard_screen.h"

#include "platform/ui/cards.h"
#include "screens/panel/page_registry.h"
#include "widgets/shared_layout.h"

#include <QVBoxLayout>

DashboardScreen::DashboardScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DashboardScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SharedLayout(_getSelectedContent(), QStringLiteral("ordenes"), this));
}

QWidget *DashboardScreen::_getSelectedContent() {
    return new ContentCard(PageRegistry::create(PageId::OrdenesTableScreen));
}
