#include "widgets/ordenes/pie_impresion.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace PieImpresion {

QPushButton *agregar(QDialog *dialogo, QBoxLayout *columna, const QString &texto, const QString &nombre, int margen) {
    auto *pie = new QWidget(dialogo);
    pie->setObjectName(QStringLiteral("pieImpresion"));
    auto *pieLayout = new QVBoxLayout(pie);
    pieLayout->setContentsMargins(margen, 10, margen, 14);
    pieLayout->setSpacing(10);
    pieLayout->addWidget(Dialogs::checkLabel(dialogo));

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), pie);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    botones->addWidget(cancelar);
    auto *imprimir = new QPushButton(texto, pie);
    imprimir->setObjectName(nombre);
    Dialogs::setPrimary(imprimir);
    imprimir->setIcon(Icons::icon(QStringLiteral("print"), Qt::white, 18));
    imprimir->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                           "border-radius: 6px; padding: 8px 18px; font-weight: bold; }")
                                .arg(Palette::kVerde.name()));
    botones->addWidget(imprimir);
    pieLayout->addLayout(botones);
    columna->addWidget(pie);
    // Shown now also under a dialog already open (the label's comes once its settings are read): left to Qt, it
    // shows a turn of the event loop later, and a Return pressed meanwhile found no button.
    pie->show();
    return imprimir;
}

} // namespace PieImpresion
