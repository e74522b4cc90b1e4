/*
 * Shows one courier's payment requests from a 30-day window as a list of cards with a reload
 * button. The constructor builds the page and queues the first load; the button starts later ones.
 * A load fills m_pagos, then gives the list view a row count and a function that turns a row into
 * a card, with presentacion choosing the wording and colours. Loads may overlap, so each takes a
 * number from m_lectura, and one that finds a newer number leaves the page alone.
 */
#include "screens/repartidor/historial_pagos_completo_screen.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/ui/icons.h"
#include "platform/ui/snack_bar.h"
#include "services/repartidor/pagos_repartidor_service.h"
#include "services/service_text.h"
#include "widgets/barra_pagina.h"
#include "widgets/lista_tarjetas.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcHistorialPagos, "quenzar.courier.payments")

namespace {

constexpr qint64 kVentanaSegundos = 2592000; // 30 days of 24 hours

} // namespace

HistorialPagosCompletoScreen::HistorialPagosCompletoScreen(QString repartidorId, QWidget *parent)
    : QWidget(parent)
    , m_repartidorId(std::move(repartidorId)) {
    setObjectName(QStringLiteral("HistorialPagosCompletoScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#HistorialPagosCompletoScreen { background: #F5F5F5; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    QWidget *barra = barraPagina(this, QStringLiteral("Historial de Pagos"));
    m_recargar = new QToolButton(barra);
    m_recargar->setObjectName(QStringLiteral("botonRecargar"));
    m_recargar->setToolTip(QStringLiteral("Actualizar"));
    m_recargar->setAutoRaise(true);
    m_recargar->setIcon(Icons::icon(QStringLiteral("refresh"), Qt::white, 22));
    // The button is already a child of the bar; the cast only finds the row to place it in. With
    // another kind of layout it would exist but not be laid out.
    if (auto *fila = qobject_cast<QHBoxLayout *>(barra->layout()))
        fila->addWidget(m_recargar);
    root->addWidget(barra);

    m_vista = new ListaTarjetas(
        {QStringLiteral("No hay pagos en el último mes"), QStringLiteral("sinPagos"), QStringLiteral("payment")}, this);
    m_vista->vista()->setObjectName(QStringLiteral("listaPagos"));
    m_vista->setAnchoMaximo(800);
    m_vista->setContentsMargins(12, 12, 12, 0);
    root->addWidget(m_vista, 1);

    connect(m_recargar, &QToolButton::clicked, this, [this] { _cargarHistorial(); });
    // Queued, so the first load starts from the event loop after the constructor has returned.
    // Whoever creates the page can connect to historialCargado before it is emitted.
    QMetaObject::invokeMethod(
        this, [this] { _cargarHistorial(); }, Qt::QueuedConnection);
}

HistorialPagosCompletoScreen::Presentacion HistorialPagosCompletoScreen::presentacion(const QString &estado) {
    if (estado == QLatin1String("PENDIENTE"))
        return {QStringLiteral("Pendiente"), QColor(0xFF, 0x98, 0x00), QStringLiteral("schedule")};
    if (estado == QLatin1String("ACEPTADO"))
        return {QStringLiteral("Aceptado"), QColor(0x4C, 0xAF, 0x50), QStringLiteral("check_circle")};
    if (estado == QLatin1String("RECHAZADO"))
        return {QStringLiteral("Rechazado"), QColor(0xDC, 0x26, 0x26), QStringLiteral("cancel")};
    if (estado == QLatin1String("CANCELADA"))
        return {QStringLiteral("Cancelada"), QColor(0xDC, 0x26, 0x26), QStringLiteral("block")};
    // A state not listed above is shown under its own raw text in grey, so a new one still gives a
    // readable card.
    return {estado, QColor(0x66, 0x66, 0x66), QStringLiteral("help")};
}

ModeloTarjetas *HistorialPagosCompletoScreen::modelo() const {
    return m_vista->modelo();
}

Tarjeta HistorialPagosCompletoScreen::tarjeta(const SolicitudPago &p) {
    const Presentacion estado = presentacion(p.estado);
    Tarjeta t;
    // The border reuses the state colour at alpha 90 of 255, about a third of full strength.
    t.borde = QColor(estado.color.red(), estado.color.green(), estado.color.blue(), 90);
    LineaTarjeta cabeza;
    cabeza.icono = estado.icono;
    cabeza.izquierda = estado.etiqueta;
    cabeza.derecha = FormatoPago::dinero(p.monto);
    cabeza.color = estado.color;
    cabeza.negrita = true;
    cabeza.escala = 1.1;
    t.lineas << cabeza;
    LineaTarjeta segunda;
    // One order gives "1 orden", three give "3 ordenes". With zero the left side stays empty,
    // while the line is still added for the currency on the right.
    if (p.totalOrdenes > 0)
        segunda.izquierda = QStringLiteral("%1 orden%2").arg(p.totalOrdenes).arg(p.totalOrdenes == 1 ? "" : "es");
    segunda.derecha = p.moneda;
    segunda.color = QColor(0x75, 0x75, 0x75);
    segunda.colorDerecha = estado.color.lighter(130);
    segunda.escala = 0.9;
    t.lineas << segunda;
    LineaTarjeta regla;
    regla.regla = true;
    t.lineas << regla;
    const auto info = [&t](const QString &icono, const QString &etiqueta, const QString &valor) {
        LineaTarjeta l;
        l.icono = icono;
        l.izquierda = etiqueta + QStringLiteral(": ") + valor;
        l.color = QColor(0x61, 0x61, 0x61);
        l.escala = 0.9;
        t.lineas << l;
    };
    if (p.fechaSolicitud)
        info(QStringLiteral("schedule"), QStringLiteral("Solicitado"), FormatoPago::fecha(*p.fechaSolicitud));
    // Acceptance date and name are shown under this state alone, even if a request in another
    // state carries them.
    const bool aceptado = p.estado == QLatin1String("ACEPTADO");
    if (aceptado && p.fechaAceptacion)
        info(QStringLiteral("check_circle"), QStringLiteral("Aceptado"), FormatoPago::fecha(*p.fechaAceptacion));
    if (aceptado && p.aceptadoPorNombre)
        info(QStringLiteral("person"), QStringLiteral("Por"), *p.aceptadoPorNombre);
    return t;
}

PageTask<> HistorialPagosCompletoScreen::_cargarHistorial() {
    // If reload is pressed while load 1 waits, m_lectura becomes 2; load 1 then resumes holding 1,
    // sees the mismatch and returns before touching m_pagos or m_cargando.
    const quint64 lectura = ++m_lectura;
    m_cargando = true;
    m_vista->mostrarCargando();
    try {
        const QDateTime desde = appClock().now().addSecs(-kVentanaSegundos);
        QList<SolicitudPago> pagos = co_await PagosRepartidorService::historialDesde(m_repartidorId, desde);
        if (lectura != m_lectura)
            co_return;
        m_pagos = std::move(pagos);
    } catch (const std::exception &e) {
        // A superseded load also fails silently, since the newer one will report its own result.
        if (lectura != m_lectura)
            co_return;
        Log::error(lcHistorialPagos(),
                   QStringLiteral("Error cargando historial completo: %1").arg(ServiceText::forLog(e)));
        SnackBar::show(this, QStringLiteral("Error al cargar historial: ") + ServiceText::forUser(e), SnackKind::Error);
    }
    // Reached after success and after a failure. A failed load has not changed m_pagos, so the
    // earlier rows are shown again, and the signal is emitted in both cases.
    m_cargando = false;
    m_vista->mostrar(int(m_pagos.size()), [this](int fila) { return tarjeta(m_pagos.at(fila)); });
    Q_EMIT historialCargado();
}
