#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class AppHarness;
class DetalleOrdenScreen;
class FakeConnectivity;
class RepartidorMobileScreen;
class Orden;

// What the courier app's page tests share: a device whose connection the test switches, the phone window, the
// message bar's text and the screenshots a person looks at.
namespace CourierUi {

// Installs a connectivity monitor the test switches and starts the process's offline queue on it. Once per test
// process (the queue is a single instance over the monitor it was made with).
FakeConnectivity *installConnectivity();
// The phone's platform as a courier's tests use it: fakes of the credential store, the opener of other programs,
// the location permission and position, and the local notices; the location notices accepted before.
void installPhoneFakes();
// Shows the courier board as the first page of a 412×860 phone window.
RepartidorMobileScreen *openBoard(AppHarness &app);
// Pushes `page` over an empty first page of a 412×860 phone window.
void openOver(AppHarness &app, QWidget *page);

// An order's detail pushed over an empty first page, as the board opens it; `result` receives what it closes
// with.
struct DetalleAbierto {
    DetalleOrdenScreen *page = nullptr;
    std::shared_ptr<std::optional<QVariant>> result = std::make_shared<std::optional<QVariant>>();
};
// Opens the detail of `orden` and waits until it has read the order again and its photo setting (a wait that
// runs out fails the running test).
DetalleAbierto openDetail(AppHarness &app, const Orden &orden);
// Taps the action control of the order's card on the board, as a finger would, once its list has laid the card out;
// false when the board does not list the order or its card has no control.
bool tapCardAction(RepartidorMobileScreen *board, const QString &ordenId);
// What the order's card on the board offers ("" when the board does not list the order).
QString cardAction(RepartidorMobileScreen *board, const QString &ordenId);
// The text of the message bar shown over `anchor`'s window, or empty.
QString snack(const QWidget *anchor);
// Keeps a picture of `widget` as Pictures::keep does (when QUENZAR_SCREENSHOT_DIR names a folder).
void saveShot(QWidget *widget, const QString &name);

} // namespace CourierUi
