/*
 * Shows the outcome of an order search: a card repeating the criteria, a "nothing found" card when
 * the result list is empty, and one card per order added in batches. The constructor lays out the
 * page, adds the first batch and then starts the read of the company phone. Further batches come
 * from the scroll bar. Batches and phone can arrive in either order, so m_telefono and m_tarjetas
 * are shared: a new card is given the phone known so far, and the finished read passes it to the
 * cards already built.
 */
#include "screens/ordenes/resultados_busqueda_screen.h"

#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "services/ordenes/busqueda_ordenes_service.h"
#include "widgets/ordenes/tarjeta_resultado_busqueda.h"
#include "widgets/shared_layout.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The size is a factor on the label's own point size, so headings follow the application font:
// with a 10 pt font, 1.4 gives 14 pt.
QLabel *etiquetaNegrita(const QString &texto, qreal escala, QWidget *parent) {
    auto *l = new QLabel(texto, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * escala);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

RoundedCard *tarjetaResultados(QWidget *parent) {
    auto *card = new RoundedCard(Qt::white, 12, parent);
    card->setBorder(QColor(0xE0, 0xE0, 0xE0));
    return card;
}

} // namespace

ResultadosBusquedaScreen::ResultadosBusquedaScreen(QList<QJsonObject> resultados, QString numeroOrden,
                                                   std::optional<QString> provincia, QWidget *parent)
    : QWidget(parent)
    , m_resultados(std::move(resultados)) {
    setObjectName(QStringLiteral("ResultadosBusquedaScreen"));
    auto *contenido = new QWidget;
    auto *pagina = new QVBoxLayout(contenido);
    pagina->setContentsMargins(16, 12, 16, 0);

    auto *barra = new QHBoxLayout;
    auto *volver = new QToolButton(contenido);
    volver->setObjectName(QStringLiteral("volverAtras"));
    volver->setAutoRaise(true);
    volver->setIcon(Icons::icon(QStringLiteral("arrow_back"), QColor(0x37, 0x47, 0x4F), 24));
    barra->addWidget(volver);
    barra->addWidget(etiquetaNegrita(QStringLiteral("Resultados de Búsqueda"), 1.4, contenido), 1);
    pagina->addLayout(barra);

    m_scroll = new QScrollArea(contenido);
    m_scroll->setObjectName(QStringLiteral("listaResultados"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_columna = new QWidget;
    auto *columna = new QVBoxLayout(m_columna);
    columna->setContentsMargins(0, 8, 0, 24);
    columna->setSpacing(14);

    auto *criterios = tarjetaResultados(m_columna);
    criterios->setObjectName(QStringLiteral("criteriosBusqueda"));
    auto *cl = new QVBoxLayout(criterios);
    cl->setContentsMargins(16, 14, 16, 14);
    cl->addWidget(etiquetaNegrita(QStringLiteral("Criterios de Búsqueda"), 1.1, criterios));
    // An order number that was not searched for arrives as an empty string and a province as an
    // empty optional, hence the two different tests.
    if (!numeroOrden.isEmpty())
        cl->addWidget(new QLabel(QStringLiteral("Número de Orden: ") + numeroOrden, criterios));
    if (provincia)
        cl->addWidget(new QLabel(QStringLiteral("Provincia: ") + *provincia, criterios));
    columna->addWidget(criterios);

    if (m_resultados.isEmpty()) {
        auto *vacio = tarjetaResultados(m_columna);
        vacio->setObjectName(QStringLiteral("sinResultados"));
        auto *vl = new QVBoxLayout(vacio);
        vl->setContentsMargins(16, 24, 16, 24);
        auto *t = etiquetaNegrita(QStringLiteral("No se encontraron órdenes"), 1.2, vacio);
        t->setAlignment(Qt::AlignCenter);
        auto *d = new QLabel(QStringLiteral("No se encontraron órdenes con los criterios especificados"), vacio);
        d->setAlignment(Qt::AlignCenter);
        d->setWordWrap(true);
        vl->addWidget(t);
        vl->addWidget(d);
        columna->addWidget(vacio);
    }
    // The cards get a layout of their own inside the column, so that later batches land after the
    // criteria and before the final stretch.
    m_tarjetasLayout = new QVBoxLayout;
    m_tarjetasLayout->setSpacing(14);
    columna->addLayout(m_tarjetasLayout);
    columna->addStretch(1);
    m_scroll->setWidget(m_columna);
    pagina->addWidget(m_scroll, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SharedLayout(contenido, QStringLiteral("buscar_orden"), this));

    connect(volver, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->popPage(this);
    });
    // Loads ahead: the next batch is built once less than one viewport height is left below. With
    // a maximum of 3000 and a viewport of 600, that is from 2400 on.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_scroll->verticalScrollBar()->maximum() - m_scroll->viewport()->height())
            agregarTanda();
    });
    // The first batch is added directly, as an empty list gives the user nothing to scroll.
    agregarTanda();
    _cargarTelefonoEmpresa();
}

// The number of cards built is the position in m_resultados, so no separate cursor is kept. With
// 45 results the calls add 20, 20 and 5 cards; a further call finds desde equal to hasta and adds
// none.
void ResultadosBusquedaScreen::agregarTanda() {
    const int desde = int(m_tarjetas.size());
    const int hasta = std::min<int>(desde + kTarjetasPorTanda, int(m_resultados.size()));
    for (int i = desde; i < hasta; ++i) {
        auto *tarjeta = new TarjetaResultadoBusqueda(m_resultados.at(i), m_telefono, m_columna);
        m_tarjetasLayout->addWidget(tarjeta);
        tarjeta->show();
        m_tarjetas.append(tarjeta);
    }
}

PageTask<> ResultadosBusquedaScreen::_cargarTelefonoEmpresa() {
    const std::optional<QString> telefono = co_await BusquedaOrdenesService::telefonoEmpresa();
    // Stored before the loop, so cards of later batches receive it through their constructor while
    // the loop serves those that already exist.
    m_telefono = telefono;
    m_telefonoLeido = true;
    for (TarjetaResultadoBusqueda *t : std::as_const(m_tarjetas))
        t->setTelefonoEmpresa(m_telefono);
    Q_EMIT telefonoCargado();
}
