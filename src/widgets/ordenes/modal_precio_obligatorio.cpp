/*
 * Shows the warning that the total price is missing, by adding an icon and one button to a
 * MessageDialog and suspending the caller until it closes.
 */
#include "widgets/ordenes/modal_precio_obligatorio.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"

#include <QLabel>
#include <QVBoxLayout>

QString textoPrecioObligatorio() {
    return QStringLiteral("El campo \"Precio Total del Envío\" es obligatorio. Debes ingresar el monto que se le cobró "
                          "al cliente por enviar esta orden.\n\nEste dato es necesario para:\n"
                          "• Mantener un control adecuado de los ingresos\n"
                          "• Emitir recibos al cliente\n"
                          "• Generar reportes financieros");
}

PageTask<> mostrarModalPrecioObligatorio(QWidget *contexto) {
    auto *dialogo = new MessageDialog(contexto, QStringLiteral("Campo Obligatorio"), textoPrecioObligatorio());
    dialogo->setObjectName(QStringLiteral("modalPrecioObligatorio"));
    auto *icono = new QLabel(dialogo);
    // Rendered for the dialog's own pixel ratio, so the 36 px icon stays sharp on a scaled screen.
    icono->setPixmap(
        Icons::crisp(QStringLiteral("warning"), QColor(0xFB, 0x8C, 0x00), 36, dialogo->devicePixelRatioF()));
    // Index 0 places the icon above the content already there. The cast yields null for another
    // kind of layout, and the insertion is then skipped.
    if (auto *layout = qobject_cast<QVBoxLayout *>(dialogo->layout()))
        layout->insertWidget(0, icono, 0, Qt::AlignHCenter);
    dialogo->addButton(QStringLiteral("Entendido"), QDialog::Accepted, true);
    // How the dialog was closed is not passed on, so callers cannot tell "Entendido" from a
    // dismissal.
    co_await Dialogs::openDismissible(dialogo);
}
