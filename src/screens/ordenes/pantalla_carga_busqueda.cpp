/*
 * Builds the waiting page of an order search and runs the search behind it. The constructor lays
 * out the page and starts the coroutine, which holds the criteria, waits, queries and then hands
 * control to the navigator. What follows depends on where the user is by then: the outcome is
 * acted on only while this page is still the current one.
 */
#include "screens/ordenes/pantalla_carga_busqueda.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/resultados_busqueda_screen.h"
#include "services/ordenes/busqueda_ordenes_service.h"
#include "services/service_text.h"
#include "widgets/shared_layout.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCargaBusqueda, "quenzar.busqueda.carga")

using namespace std::chrono_literals;

PantallaCargaBusqueda::PantallaCargaBusqueda(QString numeroOrden, std::optional<QString> provincia, QWidget *parent)
    : QWidget(parent)
    , m_numeroOrden(std::move(numeroOrden))
    , m_provincia(std::move(provincia)) {
    setObjectName(QStringLiteral("PantallaCargaBusqueda"));
    auto *contenido = new QWidget;
    auto *columna = new QVBoxLayout(contenido);
    columna->addStretch(1);
    auto *simbolo = new QLabel(contenido);
    simbolo->setFixedSize(80, 80);
    simbolo->setAlignment(Qt::AlignCenter);
    simbolo->setStyleSheet(QStringLiteral("background: #43A047; border-radius: 16px;"));
    simbolo->setPixmap(Icons::crisp(QStringLiteral("search"), Qt::white, 44, devicePixelRatioF()));
    auto *buscando = new QLabel(QStringLiteral("Buscando órdenes..."), contenido);
    QFont bf = buscando->font();
    bf.setBold(true);
    bf.setPointSizeF(bf.pointSizeF() * 1.3);
    buscando->setFont(bf);
    auto *barra = new QProgressBar(contenido);
    // A range of 0 to 0 puts the bar in Qt's busy mode, since the query reports no progress to
    // measure.
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    barra->setFixedWidth(240);
    auto *verificando = new QLabel(QStringLiteral("Verificando datos de seguridad..."), contenido);
    verificando->setStyleSheet(QStringLiteral("color: #757575;"));
    for (QWidget *w : std::initializer_list<QWidget *>{simbolo, buscando, barra, verificando})
        columna->addWidget(w, 0, Qt::AlignHCenter);
    columna->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SharedLayout(contenido, QStringLiteral("buscar_orden"), this));

    // Started last, once the page is laid out; the opening pause suspends the task, so the
    // constructor returns without waiting for the query.
    _buscarOrdenes();
}

PageTask<> PantallaCargaBusqueda::_buscarOrdenes() {
    // The pause comes before any read, whatever the criteria.
    co_await sleepFor(3s);
    QList<QJsonObject> filas;
    QString error;
    try {
        filas = co_await BusquedaOrdenesService::buscarOrdenes(m_numeroOrden, m_provincia);
    } catch (const std::exception &e) {
        error = ServiceText::forUser(e);
    }
    // The user may have left during the pause or the query. Without this check a late result would
    // replace or close a page that is no longer in front.
    Navigator *nav = Navigator::of(this);
    if (!nav || nav->current() != this)
        co_return;
    if (!error.isEmpty()) {
        Log::error(lcCargaBusqueda(), QStringLiteral("Error al buscar órdenes: %1").arg(error));
        // Taken before the pop, so that the message belongs to the window that stays open and not
        // to the page being closed.
        QWidget *ventana = window();
        nav->popPage(this);
        SnackBar::show(ventana, QStringLiteral("Error al buscar órdenes: ") + error, SnackKind::Error);
        co_return;
    }
    nav->pushReplacement(new ResultadosBusquedaScreen(filas, m_numeroOrden, m_provincia));
}
