/*
 * Builds a red-bordered card with a wrapped sentence and a retry button, kept out of sight until
 * there is a load failure to report. mostrar and ocultar switch it on and off; a click on the
 * button is passed on as the reintentar signal, and the card loads nothing itself.
 */
#include "widgets/ajustes/aviso_carga.h"

#include "platform/ui/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

AvisoCarga::AvisoCarga(QWidget *parent)
    : RoundedCard(QColor(0xFF, 0xEB, 0xEE), 10, parent) {
    setObjectName(QStringLiteral("avisoCarga"));
    setBorder(Palette::kRojo);
    // As tall as its text: what stands below it (or nothing) takes the rest of the page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    m_texto = new QLabel(this);
    m_texto->setObjectName(QStringLiteral("errorCarga"));
    m_texto->setWordWrap(true);
    QPalette colores = m_texto->palette();
    colores.setColor(QPalette::WindowText, Palette::kRojo700);
    m_texto->setPalette(colores);
    layout->addWidget(m_texto, 1);
    auto *boton = new QPushButton(QStringLiteral("Reintentar"), this);
    boton->setObjectName(QStringLiteral("reintentarCarga"));
    boton->setCursor(Qt::PointingHandCursor);
    connect(boton, &QPushButton::clicked, this, &AvisoCarga::reintentar);
    layout->addWidget(boton, 0, Qt::AlignVCenter);
    // An explicit hide keeps the card hidden when its parent is shown later.
    hide();
}

void AvisoCarga::mostrar(const QString &que, const QString &sentencia) {
    m_texto->setText(que + QStringLiteral(": ") + sentencia);
    show();
}

void AvisoCarga::ocultar() {
    m_texto->clear();
    hide();
}

// isHidden looks at the card's own state, so the text is returned even while the page around it is
// not on screen.
QString AvisoCarga::texto() const {
    return isHidden() ? QString() : m_texto->text();
}
