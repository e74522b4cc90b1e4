/*
 * Asks the user to confirm a change to a courier's account and reports the answer. Each public
 * coroutine picks one of two sets of texts and colours according to the current state, passes it
 * to the shared builder and awaits the dialog it returns. The builder connects the two buttons to
 * the dialog's accept and reject, and the dialog's result becomes the coroutine's bool. Nothing
 * here changes the account, so acting on a true answer is left to the caller.
 */
#include "widgets/personal/dialogos_repartidor.h"

#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "widgets/personal/personal_ui.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Filled by position in the two coroutines below, so the order of the fields matters: swapping two
// QString fields would still compile but show the texts in the wrong places. A `{}` at the place
// of `subtitulo` or `nota` gives the empty string that leaves that part out.
struct Contenido {
    QString objectName;
    QString icono;
    QColor colorIcono;
    QString titulo;
    QString subtitulo; // empty: none
    QString texto;
    QString nota; // empty: the text stands alone; else a note box with `nota` in bold above `texto`
    QString confirmar;
    QColor colorConfirmar;
};

// Builds the dialog without opening it; the caller passes it to Dialogs::open. The labels, box and
// buttons are all children of the dialog, and the strings of `c` are handed to them here, so `c`
// is not needed once this returns.
QDialog *construir(QWidget *parent, const Contenido &c) {
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(c.objectName);
    Dialogs::applyCardLook(dialog);
    dialog->setWindowTitle(c.titulo);
    dialog->setMaximumWidth(450);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(12);
    auto *icono = new QLabel(dialog);
    // The dialog's pixel ratio is passed so that the icon is drawn for the screen's real
    // resolution. It is read once, so the pixmap stays as it is if the ratio changes later.
    icono->setPixmap(Icons::crisp(c.icono, c.colorIcono, 48, dialog->devicePixelRatioF()));
    layout->addWidget(icono, 0, Qt::AlignHCenter);
    auto *titulo = PersonalUi::titulo(c.titulo, 15, dialog);
    titulo->setAlignment(Qt::AlignCenter);
    layout->addWidget(titulo);
    if (!c.subtitulo.isEmpty()) {
        auto *sub = new QLabel(c.subtitulo, dialog);
        sub->setObjectName(QStringLiteral("subtitulo"));
        sub->setAlignment(Qt::AlignCenter);
        sub->setStyleSheet(QStringLiteral("color: #616161;"));
        layout->addWidget(sub);
    }
    // These two say where the main text goes: straight into the dialog, or into the note box when
    // there is a `nota`. The code after the branch then adds the text in the same way for both.
    QWidget *cuerpo = dialog;
    QVBoxLayout *cuerpoLayout = layout;
    if (!c.nota.isEmpty()) {
        auto *caja = new RoundedCard(QColor(0xF5, 0xF5, 0xF5), 8, dialog);
        cuerpoLayout = new QVBoxLayout(caja);
        cuerpoLayout->setContentsMargins(14, 12, 14, 12);
        auto *pregunta = new QLabel(c.nota, caja);
        pregunta->setObjectName(QStringLiteral("pregunta"));
        pregunta->setWordWrap(true);
        pregunta->setStyleSheet(QStringLiteral("font-weight: bold; background: transparent;"));
        cuerpoLayout->addWidget(pregunta);
        layout->addWidget(caja);
        cuerpo = caja;
    }
    auto *texto = new QLabel(c.texto, cuerpo);
    texto->setObjectName(QStringLiteral("texto"));
    texto->setWordWrap(true);
    // Fits in both places under the dialog's 450 maximum: the outer margins leave 450 - 24 - 24 =
    // 402, and the margins of the note box leave 402 - 14 - 14 = 374. Raising this value or the
    // margins needs that sum done again.
    texto->setMinimumWidth(360);
    texto->setStyleSheet(QStringLiteral("background: transparent;"));
    cuerpoLayout->addWidget(texto);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    QObject::connect(cancelar, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *confirmar = new QPushButton(c.confirmar, dialog);
    confirmar->setObjectName(QStringLiteral("confirmar"));
    Dialogs::setPrimary(confirmar);
    // A widget holds one style sheet, so this replaces any that was set on the button before; keep
    // it after setPrimary.
    confirmar->setStyleSheet(PersonalUi::estiloBoton(c.colorConfirmar));
    QObject::connect(confirmar, &QPushButton::clicked, dialog, &QDialog::accept);
    botones->addWidget(cancelar);
    botones->addWidget(confirmar);
    layout->addLayout(botones);
    return dialog;
}

} // namespace

namespace DialogosRepartidor {

// `suspendida` is the state now, not the one wanted, so true offers to activate and false offers
// to suspend. Both variants leave `nota` empty, which puts the question directly in the dialog
// with the name inside the sentence. The name goes in through a single arg() call, so a "%1"
// within the name itself is not replaced again.
QCoro::Task<bool> confirmarSuspension(QWidget *parent, QString nombre, bool suspendida) {
    const Contenido c =
        suspendida
            ? Contenido{QStringLiteral("dialogoSuspension"),
                        QStringLiteral("check_circle"),
                        QColor(0x43, 0xA0, 0x47),
                        QStringLiteral("Activar Cuenta"),
                        {},
                        QStringLiteral("¿Estás seguro de que quieres activar la cuenta de %1? El repartidor podrá "
                                       "acceder nuevamente a la aplicación.")
                            .arg(nombre),
                        {},
                        QStringLiteral("Activar"),
                        QColor(0x43, 0xA0, 0x47)}
            : Contenido{QStringLiteral("dialogoSuspension"),
                        QStringLiteral("block"),
                        QColor(0xFB, 0x8C, 0x00),
                        QStringLiteral("Suspender Cuenta"),
                        {},
                        QStringLiteral("¿Estás seguro de que quieres suspender temporalmente la cuenta de %1? El "
                                       "repartidor no podrá acceder a la aplicación hasta que se active nuevamente.")
                            .arg(nombre),
                        {},
                        QStringLiteral("Suspender"),
                        QColor(0xFB, 0x8C, 0x00)};
    co_return co_await Dialogs::open(construir(parent, c)) == QDialog::Accepted;
}

// As with the suspension, `esMaster` is the present state and the dialog offers the opposite. Here
// the name is the subtitle, the question is the bold `nota`, and the explanation stands below it
// in the box. The two colours trade places between the variants: the button has the colour that
// the icon has in the other variant.
QCoro::Task<bool> confirmarMaster(QWidget *parent, QString nombre, bool esMaster) {
    const Contenido c =
        esMaster
            ? Contenido{QStringLiteral("dialogoMaster"),
                        QStringLiteral("star_filled"),
                        QColor(0xFF, 0xB3, 0x00),
                        QStringLiteral("Desactivar Repartidor Master"),
                        nombre,
                        QStringLiteral("Al desactivar, el repartidor solo podrá ver y entregar sus órdenes asignadas."),
                        QStringLiteral("¿Desactivar el estado Master de este repartidor?"),
                        QStringLiteral("Desactivar"),
                        QColor(0x19, 0x76, 0xD2)}
            : Contenido{QStringLiteral("dialogoMaster"),
                        QStringLiteral("star"),
                        QColor(0x19, 0x76, 0xD2),
                        QStringLiteral("Activar Repartidor Master"),
                        nombre,
                        QStringLiteral("Un repartidor Master puede ver y entregar TODAS las órdenes del sistema, sin "
                                       "importar a qué repartidor estén asignadas o en qué provincia se encuentren."),
                        QStringLiteral("¿Activar este repartidor como Master?"),
                        QStringLiteral("Activar Master"),
                        QColor(0xFF, 0xB3, 0x00)};
    co_return co_await Dialogs::open(construir(parent, c)) == QDialog::Accepted;
}

} // namespace DialogosRepartidor
