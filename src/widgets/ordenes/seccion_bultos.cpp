/*
 * Edits the parcel count, weight and dimensions held in the shared order form state. The
 * constructor's connections carry user input from the widgets into that state, and refrescar()
 * carries the state back into the widgets. Count changes end in notificar() and weight changes in
 * notificarEntradaPrecio(), while dimensions are stored without a notice. The section keeps no
 * values of its own, so what is on screen is right only after refrescar() has run on the current
 * state.
 */
#include "widgets/ordenes/seccion_bultos.h"

#include "platform/ui/icons.h"
#include "widgets/orden_form_estado.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *botonBulto(const QString &icono, const QString &nombre, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setObjectName(nombre);
    b->setIcon(Icons::icon(icono, QColor(0x19, 0x76, 0xD2), 18));
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

SeccionBultos::SeccionBultos(OrdenFormEstado *estado, QWidget *parent)
    : SeccionOrden(estado, QStringLiteral("Detalles del Paquete"), QStringLiteral("inventory"), parent) {
    setObjectName(QStringLiteral("seccionBultos"));
    using namespace FormularioOrden;
    contenido()->addWidget(etiqueta(QStringLiteral("Cantidad de Bultos"), this));
    auto *fila = new QHBoxLayout;
    m_menos = botonBulto(QStringLiteral("remove"), QStringLiteral("bultosMenos"), this);
    m_mas = botonBulto(QStringLiteral("add"), QStringLiteral("bultosMas"), this);
    m_cantidad = new QLabel(this);
    m_cantidad->setObjectName(QStringLiteral("bultosCantidad"));
    m_cantidad->setAlignment(Qt::AlignCenter);
    m_cantidad->setFixedSize(56, 36);
    m_cantidad->setStyleSheet(QStringLiteral("border: 1px solid #B0BEC5; border-radius: 6px;"));
    fila->addWidget(m_menos);
    fila->addWidget(m_cantidad);
    fila->addWidget(m_mas);
    fila->addStretch();
    contenido()->addLayout(fila);
    m_texto = etiqueta(QString(), this);
    m_texto->setObjectName(QStringLiteral("bultosTexto"));
    contenido()->addWidget(m_texto);
    auto *linea = new QFrame(this);
    linea->setFrameShape(QFrame::HLine);
    linea->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    contenido()->addWidget(linea);
    m_peso = campo(this, QStringLiteral("campoPeso"), QStringLiteral("Ej: 50"), QStringLiteral("scale"));
    contenido()->addWidget(conEtiqueta(QStringLiteral("Peso (lb)"), m_peso, this));
    contenido()->addWidget(etiqueta(QStringLiteral("Dimensiones (cm)"), this));
    auto *dimensiones = new QHBoxLayout;
    m_largo = campo(this, QStringLiteral("campoLargo"), QStringLiteral("0.0"));
    m_ancho = campo(this, QStringLiteral("campoAncho"), QStringLiteral("0.0"));
    m_alto = campo(this, QStringLiteral("campoAlto"), QStringLiteral("0.0"));
    for (auto [edit, texto] : {std::pair{m_largo, "Largo"}, std::pair{m_ancho, "Ancho"}, std::pair{m_alto, "Alto"}}) {
        edit->setAlignment(Qt::AlignCenter);
        dimensiones->addWidget(conEtiqueta(QString::fromUtf8(texto), edit, this));
    }
    contenido()->addLayout(dimensiones);

    // The limit is tested against the state and not left to the button's enabled look, so at 1 a
    // click changes nothing and sends no notice. The labels are not touched here; refrescar()
    // writes them.
    connect(m_menos, &QPushButton::clicked, this, [this] {
        if (this->estado()->cantidadBultos > 1) {
            --this->estado()->cantidadBultos;
            this->estado()->notificar();
        }
    });
    // Mirrors the lower limit: from 98 a click stores 99, and at 99 it does nothing. The same 99
    // appears in refrescar(), so both must change together.
    connect(m_mas, &QPushButton::clicked, this, [this] {
        if (this->estado()->cantidadBultos < 99) {
            ++this->estado()->cantidadBultos;
            this->estado()->notificar();
        }
    });
    // The weight is stored as the typed text, not as a number, so it may be empty or half written.
    // It is announced as a price input, unlike the count.
    connect(m_peso, &QLineEdit::textChanged, this, [this] {
        this->estado()->peso = m_peso->text();
        this->estado()->notificarEntradaPrecio();
    });
    // Dimensions are also kept as raw text, and no notice is sent from these three handlers.
    connect(m_largo, &QLineEdit::textChanged, this, [this] { this->estado()->largo = m_largo->text(); });
    connect(m_ancho, &QLineEdit::textChanged, this, [this] { this->estado()->ancho = m_ancho->text(); });
    connect(m_alto, &QLineEdit::textChanged, this, [this] { this->estado()->alto = m_alto->text(); });
    // Must stay last: refrescar() uses every widget pointer set above.
    refrescar();
}

QString SeccionBultos::textoCantidad(int cantidad) {
    return QString::number(cantidad) + (cantidad == 1 ? QStringLiteral(" bulto") : QStringLiteral(" bultos"));
}

// A stored count outside 1 to 99 is shown as it is, not clamped. With 120, for example, "add" is
// disabled and "remove" still steps down towards the range.
void SeccionBultos::refrescar() {
    const OrdenFormEstado &e = *estado();
    m_cantidad->setText(QString::number(e.cantidadBultos));
    m_texto->setText(textoCantidad(e.cantidadBultos));
    m_menos->setEnabled(e.cantidadBultos > 1);
    m_mas->setEnabled(e.cantidadBultos < 99);
    FormularioOrden::fijarTexto(m_peso, e.peso);
    FormularioOrden::fijarTexto(m_largo, e.largo);
    FormularioOrden::fijarTexto(m_ancho, e.ancho);
    FormularioOrden::fijarTexto(m_alto, e.alto);
}
