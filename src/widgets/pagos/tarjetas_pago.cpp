#include "widgets/pagos/tarjetas_pago.h"

#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "widgets/pagos/pagos_ui.h"
#include "widgets/profile_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

AvatarRepartidor::AvatarRepartidor(QString repartidorId, QString nombre, int size, QWidget *parent)
    : QWidget(parent)
    , m_repartidorId(std::move(repartidorId))
    , m_nombre(std::move(nombre))
    , m_size(size) {
    setObjectName(QStringLiteral("avatarRepartidor"));
    setFixedSize(size, size);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFoto(std::nullopt);
}

void AvatarRepartidor::setFoto(const std::optional<QString> &url) {
    if (m_actual)
        m_actual->deleteLater();
    m_actual = new ProfileAvatar(url, m_nombre, m_size / 2.0, ProfileAvatar::kVerde, Qt::white, m_size * 0.4, this);
    layout()->addWidget(m_actual);
    m_actual->show();
}

namespace {

QWidget *columnaNombre(const QString &nombre, QWidget *parent) {
    auto *label = PagosUi::texto(nombre, parent, 1.1, true);
    label->setObjectName(QStringLiteral("nombreRepartidor"));
    return label;
}

} // namespace

TarjetaSolicitud::TarjetaSolicitud(const SolicitudPago &s, QWidget *parent)
    : RoundedCard(Qt::white, 12, parent)
    , m_id(s.id) {
    setObjectName(QStringLiteral("tarjetaSolicitud"));
    setProperty("solicitudId", s.id);
    setBorder(Palette::kNaranja600, 2);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(16, 14, 16, 12);
    columna->setSpacing(10);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(12);
    m_avatar = new AvatarRepartidor(s.repartidorId, s.nombreParaMostrar(), 56, this);
    fila->addWidget(m_avatar);
    auto *datos = new QVBoxLayout;
    datos->setSpacing(2);
    datos->addWidget(columnaNombre(s.nombreParaMostrar(), this));
    auto *ordenes =
        PagosUi::texto(QStringLiteral("Órdenes entregadas: %1").arg(s.totalOrdenes), this, 1.0, false, Palette::kGris);
    ordenes->setObjectName(QStringLiteral("ordenesEntregadas"));
    datos->addWidget(ordenes);
    fila->addLayout(datos, 1);
    auto *derecha = new QVBoxLayout;
    derecha->setSpacing(2);
    auto *monto = PagosUi::texto(FormatoPago::dinero(s.monto, s.moneda), this, 1.5, true, Palette::kNaranja600);
    monto->setObjectName(QStringLiteral("montoSolicitud"));
    monto->setAlignment(Qt::AlignRight);
    derecha->addWidget(monto);
    if (s.fechaSolicitud) {
        auto *fecha = PagosUi::texto(FormatoPago::fecha(*s.fechaSolicitud), this, 0.9, false, Palette::kGris);
        fecha->setObjectName(QStringLiteral("fechaSolicitud"));
        fecha->setAlignment(Qt::AlignRight);
        derecha->addWidget(fecha);
    }
    fila->addLayout(derecha);
    columna->addLayout(fila);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    m_cancelar = PagosUi::botonContorno(QStringLiteral("Cancelar"), Palette::kRojo, this, QStringLiteral("cancel"));
    m_cancelar->setObjectName(QStringLiteral("botonCancelar"));
    m_editar = PagosUi::botonContorno(QStringLiteral("Editar Cantidad"), Palette::kAzul, this, QStringLiteral("edit"));
    m_editar->setObjectName(QStringLiteral("botonEditar"));
    m_aceptar = PagosUi::botonLleno(QStringLiteral("Aceptar Pago"), Palette::kVerde600, this, QStringLiteral("check"));
    m_aceptar->setObjectName(QStringLiteral("botonAceptar"));
    botones->addWidget(m_cancelar);
    botones->addWidget(m_editar);
    botones->addWidget(m_aceptar);
    columna->addLayout(botones);
    connect(m_aceptar, &QPushButton::clicked, this, &TarjetaSolicitud::aceptarPulsado);
    connect(m_editar, &QPushButton::clicked, this, &TarjetaSolicitud::editarPulsado);
    connect(m_cancelar, &QPushButton::clicked, this, &TarjetaSolicitud::cancelarPulsado);
}

TarjetaHistorial::TarjetaHistorial(const SolicitudPago &s, QWidget *parent)
    : RoundedCard(Qt::white, 12, parent) {
    setObjectName(QStringLiteral("tarjetaHistorial"));
    setProperty("solicitudId", s.id);
    setBorder(Palette::kVerde600, 1);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 12, 14, 12);
    fila->setSpacing(12);
    m_avatar = new AvatarRepartidor(s.repartidorId, s.nombreParaMostrar(), 48, this);
    fila->addWidget(m_avatar);
    auto *datos = new QVBoxLayout;
    datos->setSpacing(2);
    datos->addWidget(columnaNombre(s.nombreParaMostrar(), this));
    if (s.fechaAceptacion)
        datos->addWidget(PagosUi::texto(QStringLiteral("Aceptado: ") + FormatoPago::fecha(*s.fechaAceptacion), this,
                                        0.9, false, Palette::kGris));
    auto *por = PagosUi::texto(QStringLiteral("Por: ") + s.aceptadoPorNombre.value_or(QStringLiteral("Admin")), this,
                               0.9, false, Palette::kGris);
    QFont f = por->font();
    f.setItalic(true);
    por->setFont(f);
    datos->addWidget(por);
    fila->addLayout(datos, 1);
    auto *monto = PagosUi::texto(FormatoPago::dinero(s.monto, s.moneda), this, 1.2, true, Palette::kVerde600);
    monto->setObjectName(QStringLiteral("montoHistorial"));
    fila->addWidget(monto);
}

TarjetaNominaReciente::TarjetaNominaReciente(const NominaPago &n, QWidget *parent)
    : RoundedCard(Qt::white, 12, parent) {
    setObjectName(QStringLiteral("tarjetaNomina"));
    setProperty("nominaId", n.id);
    setBorder(Palette::kNaranja600, 1);
    setCursor(Qt::PointingHandCursor);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 12, 14, 12);
    fila->setSpacing(12);
    auto *datos = new QVBoxLayout;
    datos->setSpacing(2);
    datos->addLayout(PagosUi::conIcono(QStringLiteral("receipt"), Palette::kNaranja600, n.titulo(), this, 1.05, 20));
    if (n.fechaEnvio)
        datos->addWidget(PagosUi::texto(QStringLiteral("Enviado: ") + FormatoPago::fecha(*n.fechaEnvio), this, 0.9,
                                        false, Palette::kGris));
    datos->addWidget(PagosUi::texto(TarjetasPago::repartidores(n.totalRepartidores) + QStringLiteral(" • Por: ") +
                                        n.enviadoPorNombre,
                                    this, 0.9, false, Palette::kGris));
    fila->addLayout(datos, 1);
    auto *derecha = new QVBoxLayout;
    derecha->setSpacing(0);
    auto *total = PagosUi::texto(FormatoPago::dinero(n.totalPagado), this, 1.3, true, Palette::kNaranja600);
    total->setObjectName(QStringLiteral("totalNomina"));
    total->setAlignment(Qt::AlignRight);
    auto *moneda = PagosUi::texto(n.moneda, this, 0.9, false, Palette::kGris);
    moneda->setAlignment(Qt::AlignRight);
    derecha->addWidget(total);
    derecha->addWidget(moneda);
    fila->addLayout(derecha);
}

void TarjetaNominaReciente::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT pulsada();
}

namespace TarjetasPago {

QString repartidores(int n) {
    return QStringLiteral("%1 repartidor%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("es"));
}

} // namespace TarjetasPago
