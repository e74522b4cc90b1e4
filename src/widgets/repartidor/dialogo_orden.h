#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class RoundedCard;

// The dialogs of the courier's order pages: a title row with a coloured symbol, then texts, framed boxes and
// notes in the order they are added, then the buttons. Each button finishes the dialog with its own code (1 and
// up); a dismissed dialog (Escape, a tap outside it, or its page gone) finishes with 0. Not dismissible unless
// asked.
class DialogoOrden : public QDialog {
    Q_OBJECT
public:
    DialogoOrden(QWidget *parent, const QString &icono, const QColor &colorIcono, const QString &titulo,
                 const QColor &colorTitulo = QColor(0x21, 0x21, 0x21));

    void setDismissible(bool dismissible) { m_dismissible = dismissible; }

    QLabel *addText(const QString &text, bool bold = false, const QColor &color = QColor(0x42, 0x42, 0x42),
                    qreal scale = 1.0, Qt::Alignment alignment = Qt::AlignLeft);
    // A box framed in `color` on the same colour at 10 %: `lines` one under the other; the first in bold when
    // `boldFirst`, all centred and bold when `centred`.
    RoundedCard *addBox(const QColor &color, const QStringList &lines, bool boldFirst = false, bool centred = false,
                        const QString &icono = {});
    // A caption above a large value in a framed box ("Cantidad de Remesa:" / "$25.00").
    RoundedCard *addAmountBox(const QColor &color, const QString &caption, const QString &value);
    // A tinted line with a symbol ("¿Confirmas que esta información es correcta?").
    RoundedCard *addNote(const QColor &color, const QString &icono, const QString &text);

    // `fill` invalid: a plain button; otherwise filled with that colour and white text. `ancho` spans the dialog.
    QPushButton *addButton(const QString &text, int code, const QColor &fill = {}, const QString &icono = {},
                           bool ancho = false);

    // Shows the dialog (window-modal, deleted when it closes) and answers the code it finished with.
    static QCoro::Task<int> abrir(DialogoOrden *dialog);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QVBoxLayout *m_body;
    QHBoxLayout *m_buttons;
    QVBoxLayout *m_wideButtons;
    bool m_dismissible = false;
    QPushButton *m_primario = nullptr;
};
