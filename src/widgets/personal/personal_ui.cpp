#include "widgets/personal/personal_ui.h"

#include "platform/ui/cards.h"
#include "platform/ui/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace PersonalUi {

QLabel *titulo(const QString &texto, int pointSize, QWidget *parent) {
    auto *label = new QLabel(texto, parent);
    QFont f = label->font();
    f.setPointSize(pointSize);
    f.setBold(true);
    label->setFont(f);
    return label;
}

QLineEdit *campo(const QString &objectName, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMinimumHeight(36);
    return edit;
}

QWidget *conEtiqueta(const QString &etiqueta, QWidget *widget, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *label = new QLabel(etiqueta, box);
    label->setStyleSheet(QStringLiteral("color: #616161;"));
    layout->addWidget(label);
    widget->setParent(box);
    layout->addWidget(widget);
    return box;
}

QLabel *notaRecolector(QWidget *parent) {
    auto *nota = new QLabel(kNotaRecolector, parent);
    nota->setObjectName(QStringLiteral("notaRecolector"));
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("QLabel { background: #FFF3E0; color: #E65100; border: 1px solid #FFCC80; "
                                       "border-radius: 8px; padding: 10px; }"));
    return nota;
}

QWidget *chipProvincia(const QString &nombre, QWidget *parent, std::function<void()> alCerrar) {
    auto *chip = new RoundedCard(QColor(0x43, 0xA0, 0x47), 14, parent);
    chip->setObjectName(QStringLiteral("chipProvincia"));
    chip->setProperty("provincia", nombre);
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(12, 4, alCerrar ? 6 : 12, 4);
    layout->setSpacing(4);
    auto *texto = new QLabel(nombre, chip);
    texto->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    layout->addWidget(texto);
    if (alCerrar) {
        auto *cerrar = new QToolButton(chip);
        cerrar->setObjectName(QStringLiteral("quitarProvincia"));
        cerrar->setIcon(Icons::icon(QStringLiteral("close"), Qt::white, 14));
        cerrar->setAutoRaise(true);
        cerrar->setCursor(Qt::PointingHandCursor);
        cerrar->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        QObject::connect(cerrar, &QToolButton::clicked, chip, [alCerrar] { alCerrar(); });
        layout->addWidget(cerrar);
    }
    return chip;
}

QString estiloBoton(const QColor &fondo) {
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                          "padding: 8px 16px; font-weight: bold; } QPushButton:disabled { background: %2; }")
        .arg(fondo.name(), fondo.lighter(140).name());
}

QPushButton *botonRedondo(const QString &icono, const QColor &color, const QColor &fondo, int diametro,
                          const QString &tooltip, QWidget *parent) {
    auto *boton = new QPushButton(parent);
    boton->setFixedSize(diametro, diametro);
    boton->setIcon(Icons::icon(icono, color, diametro / 2));
    boton->setIconSize(QSize(diametro / 2, diametro / 2));
    boton->setToolTip(tooltip);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }")
                             .arg(fondo.name(QColor::HexArgb))
                             .arg(diametro / 2));
    return boton;
}

} // namespace PersonalUi
