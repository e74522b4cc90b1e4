#include "app/quenzar_app.h"

#include "app/route_handler.h"
#include "platform/app_form.h"
#include "platform/ui/navigator.h"

#include <QVBoxLayout>

QuenzarApp::QuenzarApp(QWidget *parent)
    : QWidget(parent)
    , m_host(new NavigatorHost(this)) {
    setObjectName(QStringLiteral("QuenzarApp"));
    setWindowTitle(QStringLiteral("Quenzar Pro"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);
    if (appForm() == AppForm::Phone)
        resize(412, 860);
    else
        resize(1280, 800);
    m_host->navigator()->pushReplacement(new RouteHandler, Transition::None);
}

Navigator *QuenzarApp::navigator() const {
    return m_host->navigator();
}
