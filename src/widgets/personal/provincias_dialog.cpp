/*
 * Lists the offered provinces as check boxes in a scrolling 400 by 400 px area and keeps
 * m_seleccion in step with them. Each toggle edits m_seleccion and then refreshes the save button,
 * so submitting answers that list without a pass over the boxes. The constructor ends with
 * actualizarBoton(), which needs m_guardar to exist.
 */
#include "widgets/personal/provincias_dialog.h"

#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ProvinciasDialog::ProvinciasDialog(const QStringList &ofrecidas, const QStringList &elegidas, Boton boton,
                                   QWidget *parent)
    : QDialog(parent)
    , m_seleccion(elegidas)
    , m_boton(boton) {
    setObjectName(QStringLiteral("ProvinciasDialog"));
    Dialogs::applyCardLook(this);
    setWindowTitle(QStringLiteral("Seleccionar Provincias de Entrega"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    auto *titulo = new QLabel(QStringLiteral("Seleccionar Provincias de Entrega"), this);
    QFont f = titulo->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    titulo->setFont(f);
    layout->addWidget(titulo);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("listaProvincias"));
    scroll->setFixedSize(400, 400);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *lista = new QWidget(scroll);
    auto *filas = new QVBoxLayout(lista);
    filas->setSpacing(2);
    for (const QString &nombre : ofrecidas) {
        auto *fila = new QCheckBox(nombre, lista);
        // Set before the connect below, so the starting ticks do not run the handler: it would
        // reach actualizarBoton() while m_guardar is still unassigned, since the button is created
        // after the rows.
        fila->setChecked(m_seleccion.contains(nombre));
        fila->setMinimumHeight(36);
        connect(fila, &QCheckBox::toggled, this, [this, nombre](bool marcada) {
            if (marcada) {
                // A name shown by two rows is still stored once; removeAll() below likewise clears
                // every copy that the chosen names brought in.
                if (!m_seleccion.contains(nombre))
                    m_seleccion.append(nombre);
            } else {
                m_seleccion.removeAll(nombre);
            }
            actualizarBoton();
        });
        filas->addWidget(fila);
    }
    filas->addStretch();
    scroll->setWidget(lista);
    layout->addWidget(scroll);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("cancelarProvincias"));
    cancelar->setFlat(true);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    m_guardar = new QPushButton(this);
    m_guardar->setObjectName(QStringLiteral("guardarProvincias"));
    m_guardar->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; border: none; "
                                            "border-radius: 6px; padding: 8px 18px; font-weight: bold; }"));
    connect(m_guardar, &QPushButton::clicked, this, [this] { submit(); });
    Dialogs::setPrimary(m_guardar);
    botones->addWidget(cancelar);
    botones->addWidget(m_guardar);
    layout->addLayout(botones);
    actualizarBoton();
}

void ProvinciasDialog::actualizarBoton() {
    // The count is that of m_seleccion, not of the ticked rows: with A and B chosen and only A
    // offered, one row is ticked and the text is "Guardar (2)".
    m_guardar->setText(m_boton == Boton::ConCuenta ? QStringLiteral("Guardar (%1)").arg(m_seleccion.size())
                                                   : QStringLiteral("Guardar"));
}
