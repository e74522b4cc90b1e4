#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;
class QString;

// The foot of the order's print dialogs (the label's and the receipt's): the dialog's check message over "Cancelar"
// and the green print button. It lies under the body that scrolls, never in it: scrolled with the body, a short
// window kept the buttons and a message told after Return pressed "Imprimir" below its edge.
namespace PieImpresion {

// Adds the foot at the end of `columna`, the dialog's own column under its scrolling body, `margen` from the sides
// as the body's contents are. "Cancelar" rejects the dialog; the print button (`texto`, object name `nombre`) is
// its primary, answered for the caller to connect.
QPushButton *agregar(QDialog *dialogo, QBoxLayout *columna, const QString &texto, const QString &nombre, int margen);

} // namespace PieImpresion
