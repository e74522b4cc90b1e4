#pragma once

#include <QString>
#include <QWidget>

class AppHarness;
class FakeConnectivity;
class RepartidorMobileScreen;

// What the courier app's page tests share: a device whose connection the test switches, the phone window, the
// message bar's text and the screenshots a person looks at.
namespace CourierUi {

// Installs a connectivity monitor the test switches and starts the process's offline queue on it. Once per test
// process (the queue is a single instance over the monitor it was made with).
FakeConnectivity *installConnectivity();
// Shows the courier board as the first page of a 412×860 phone window.
RepartidorMobileScreen *openBoard(AppHarness &app);
// Pushes `page` over an empty first page of a 412×860 phone window.
void openOver(AppHarness &app, QWidget *page);
// The text of the message bar shown over `anchor`'s window, or empty.
QString snack(const QWidget *anchor);
// Keeps a picture of `widget` as Pictures::keep does (when QUENZAR_SCREENSHOT_DIR names a folder).
void saveShot(QWidget *widget, const QString &name);
// Taps the action button of an order's card on the board, as a finger would; false when the board shows no such
// card or button.
bool pulsarAccion(RepartidorMobileScreen *board, const QString &ordenId);

} // namespace CourierUi
