/*
 * Shows the payment records of one tenant as a list of cards and opens the detail page of the card
 * that is clicked. The constructor builds the widgets and queues the first load; the refresh
 * button starts further ones. A load replaces m_nominas and then hands the list view a row count
 * and a function that builds a card from a row number. The click handler uses the same row number
 * as an index into m_nominas, so the list and the drawn rows have to change together.
 */
#include "screens/pagos/nominas_pago_screen.h"

#include "platform/log.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "screens/panel/page_registry.h"
#include "services/pagos/pagos_repartidores_service.h"
#include "services/service_text.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/pagos/pagos_ui.h"
#include "widgets/shared_layout.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcNominas, "quenzar.payments.payroll")

NominasPagoScreen::NominasPagoScreen(QString tenantId, QWidget *parent)
    : QWidget(parent)
    , m_tenantId(std::move(tenantId)) {
    setObjectName(QStringLiteral("NominasPagoScreen"));
    auto *contenido = new QWidget;
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(16, 12, 16, 12);
    QHBoxLayout *barra = PagosUi::barraTitulo(this, contenido, QStringLiteral("Historial de Pagos Enviados"));
    m_recargar = PagosUi::accion(QStringLiteral("refresh"), QStringLiteral("Actualizar"), contenido);
    m_recargar->setObjectName(QStringLiteral("botonRecargar"));
    barra->addWidget(m_recargar);
    layout->addLayout(barra);

    m_vista = new ListaTarjetas(
        {QStringLiteral("No hay nóminas de pago enviadas"), QStringLiteral("sinNominas"), QStringLiteral("receipt")},
        contenido);
    m_vista->setAnchoMaximo(1000);
    m_lista = m_vista->vista();
    m_lista->setObjectName(QStringLiteral("listaNominas"));
    m_lista->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_vista, 1);
    auto *pagina = new QVBoxLayout(this);
    pagina->setContentsMargins(0, 0, 0, 0);
    pagina->addWidget(new SharedLayout(contenido, QStringLiteral("pagos_repartidores"), this));

    connect(m_lista, &QListView::clicked, this, [this](const QModelIndex &index) { abrir(index.row()); });
    connect(m_recargar, &QToolButton::clicked, this, [this] { _cargarNominas(); });
    // Queued, so the first load starts from the event loop after the constructor has returned, and
    // whoever creates the screen can still connect to nominasCargadas.
    QMetaObject::invokeMethod(
        this, [this] { _cargarNominas(); }, Qt::QueuedConnection);
}

ModeloTarjetas *NominasPagoScreen::modelo() const {
    return m_vista->modelo();
}

Tarjeta NominasPagoScreen::tarjeta(const NominaPago &n) {
    Tarjeta t;
    t.borde = QColor(0xFF, 0xCC, 0x80);
    LineaTarjeta titulo;
    titulo.icono = QStringLiteral("receipt");
    titulo.izquierda = n.titulo();
    titulo.derecha = FormatoPago::dinero(n.totalPagado);
    titulo.negrita = true;
    titulo.escala = 1.1;
    titulo.colorDerecha = Palette::kNaranja600;
    t.lineas << titulo;
    LineaTarjeta fecha;
    // A record without a send date leaves the left side blank, while the currency still stands on
    // the right.
    fecha.izquierda = n.fechaEnvio ? FormatoPago::fecha(*n.fechaEnvio) : QString();
    fecha.derecha = n.moneda;
    fecha.color = Palette::kGris;
    fecha.escala = 0.9;
    t.lineas << fecha;
    LineaTarjeta regla;
    regla.regla = true;
    t.lineas << regla;
    LineaTarjeta cifras;
    cifras.icono = QStringLiteral("group");
    cifras.izquierda = QStringLiteral("%1 Repartidores    %2 Órdenes").arg(n.totalRepartidores).arg(n.totalOrdenes);
    // Distance is optional: a missing or zero value leaves out both the icon and the text. A value
    // of 12.34 is drawn as "12.3 Kilómetros".
    if (n.totalKilometros && *n.totalKilometros > 0) {
        cifras.iconoDerecha = QStringLiteral("car");
        cifras.derecha = QString::number(*n.totalKilometros, 'f', 1) + QStringLiteral(" Kilómetros");
    }
    t.lineas << cifras;
    LineaTarjeta por;
    por.izquierda = QStringLiteral("Enviado por: ") + n.enviadoPorNombre;
    por.cursiva = true;
    por.color = Palette::kGris;
    por.escala = 0.9;
    t.lineas << por;
    return t;
}

PageTask<> NominasPagoScreen::_cargarNominas() {
    // Numbers this load so that overlapping ones can be told apart. If refresh is pressed while
    // load 1 waits, load 2 raises the counter; load 1 then finds 1 != 2 and leaves the list, the
    // flag and the signal to load 2.
    const quint64 lectura = ++m_lectura;
    m_cargando = true;
    m_vista->mostrarCargando();
    try {
        QList<NominaPago> nominas = co_await PagosRepartidoresService::nominas(m_tenantId);
        if (lectura != m_lectura)
            co_return;
        m_nominas = std::move(nominas);
    } catch (const std::exception &e) {
        if (lectura != m_lectura)
            co_return;
        Log::error(lcNominas(), QStringLiteral("Error cargando nóminas: %1").arg(ServiceText::forLog(e)));
        SnackBar::show(this, QStringLiteral("Error al cargar nóminas: ") + ServiceText::forUser(e), SnackKind::Error);
    }
    // Reached after success and after failure. A failed load keeps the earlier records in
    // m_nominas, and drawing them again replaces the loading display.
    m_cargando = false;
    m_vista->mostrar(int(m_nominas.size()), [this](int fila) { return tarjeta(m_nominas.at(fila)); });
    Q_EMIT nominasCargadas();
}

void NominasPagoScreen::abrir(int fila) {
    // An invalid model index has row -1, which ends here as well.
    if (fila < 0 || fila >= m_nominas.size())
        return;
    if (Navigator *n = Navigator::of(this))
        n->push(PageRegistry::createDetalleNomina(m_nominas.at(fila).raw));
}
