#include "app/quenzar_app.h"

#include "app/route_handler.h"
#include "platform/app_form.h"
#include "platform/ui/navigator.h"

#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Moves and shrinks `window` so that its frame lies inside its screen's free area; a window that lies inside
// already is left where and as large as it is.
void keepInsideScreen(QWidget *window) {
    if (!window->screen())
        return;
    const QRect available = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (available.contains(frame))
        return;
    const QSize margins = frame.size() - window->size();
    window->resize(window->size().boundedTo(available.size() - margins));
    QRect placed = window->frameGeometry();
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.bottom() + 1 - placed.height()));
    window->move(window->pos() + placed.topLeft() - window->frameGeometry().topLeft());
}

} // namespace

QuenzarApp::QuenzarApp(QWidget *parent)
    : QWidget(parent)
    , m_host(new NavigatorHost(this)) {
    setObjectName(QStringLiteral("QuenzarApp"));
    setWindowTitle(QStringLiteral("Quenzar Pro"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);
    // The form's size, no larger than the screen's free area (its frame is added once shown: showInsideScreen).
    const QSize forma = appForm() == AppForm::Phone ? QSize(412, 860) : QSize(1280, 800);
    resize(screen() ? forma.boundedTo(screen()->availableGeometry().size()) : forma);
    m_host->navigator()->pushReplacement(new RouteHandler, Transition::None);
}

Navigator *QuenzarApp::navigator() const {
    return m_host->navigator();
}

void QuenzarApp::showInsideScreen() {
    show();
    keepInsideScreen(this);
    // Some window systems tell the frame only once the window is mapped.
    QTimer::singleShot(0, this, [this] { keepInsideScreen(this); });
}
