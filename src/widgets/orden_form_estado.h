#pragma once

#include "models/cargo_orden.h"
#include "models/item_adicional.h"
#include "models/montos_por_moneda.h"
#include "models/precio_envio.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The state of an order form (the create page and the edit page), shared by its sections: the page's start-up
// fills it, the sections show and change it, the page's save reads it. A section that changes something calls
// notificar(); every section then shows the new state. Changes of what the automatic price reads also emit
// entradaPrecioCambiada, for the page to price the order again.
class OrdenFormEstado : public QObject {
    Q_OBJECT
public:
    explicit OrdenFormEstado(QObject *parent = nullptr);

    // Company and lists (rows as the backend returns them).
    std::optional<QString> tenantId;
    QList<QJsonObject> emisores;
    QList<QJsonObject> destinatarios;
    QList<QJsonObject> repartidores;
    QList<QJsonObject> sucursales;
    std::optional<QString> paisOperacion;
    QStringList provincias;

    // Choices. An empty row counts as no choice.
    std::optional<QJsonObject> emisorSeleccionado;
    std::optional<QJsonObject> destinatarioSeleccionado;
    std::optional<QDateTime> fechaEntrega;
    bool asignacionAutomatica = true;
    std::optional<QString> repartidorManual; // the chosen courier's `nombre`
    QString estado = QStringLiteral("POR ENVIAR");

    // Package.
    int cantidadBultos = 1;
    QString peso;
    QString largo;
    QString ancho;
    QString alto;
    QList<ItemAdicional> items;
    bool esUrgente = false;
    bool tieneRemesa = false;
    QString cantidadRemesa;
    bool requiereFirma = false;
    bool firmaDigitalHabilitada = false;
    QString notas;

    // Branch pickup.
    bool recogerEnSucursal = false;
    std::optional<QString> sucursalId;

    // Price and payment.
    ConfiguracionPrecios precios;
    QString precioTotal;
    // The price's currency (`moneda_precio_total_envio`), the currency of the amount to collect (`moneda`) and the
    // remittance's (`moneda_remesa`). Each changes only where the user chooses it, or, for the price, when an
    // automatic (dollar) price replaces it. On the create page the amount to collect's follows the price's until
    // it is chosen.
    QString monedaPrecio = QStringLiteral("USD");
    QString monedaCobro = QStringLiteral("USD");
    bool monedaCobroElegida = false;
    QString monedaRemesa = QStringLiteral("USD");
    bool requierePago = false;
    QString montoCobrar;
    // The amount to collect is the price copied by turning payment on (not typed): it goes with the price's
    // currency, so a change of the collection currency empties it.
    bool montoCopiadoDelPrecio = false;
    QString notasPago;
    // The fee an edited order keeps (none: it keeps no fee, and was charged none beyond what its stored price
    // holds), and the remittance it goes with: it stands while the remittance and its currency are as stored; a new
    // or changed remittance is charged today's settings.
    struct FeeGuardado {
        std::optional<CargoOrden::Fee> fee;
        Money remesa;
        QString monedaRemesa;
    };
    std::optional<FeeGuardado> feeGuardado;

    bool cargando = false;

    // Whether a row stands for a choice (not none, not an empty row).
    static bool elegido(const std::optional<QJsonObject> &row) { return row && !row->isEmpty(); }
    // What the automatic price reads, from this state.
    EntradaPrecio entradaPrecio() const;
    // The currency a save writes into `moneda` with the amount to collect: the collection currency for an amount
    // typed; the price's when the amount is the price (payment off, or on with the amount left empty), unless the
    // user chose another collection currency: then none, and the save asks for the amount.
    std::optional<QString> monedaCobroAGuardar() const;
    static inline const QString MensajeMontoEnOtraMoneda =
        QStringLiteral("El monto a cobrar y el precio están en monedas distintas: escribe el monto a cobrar");
    // The remittance a save keeps (on, with an amount above 0), and the fee charged on it (the one kept, else
    // CargoOrden::feeRemesa).
    std::optional<Money> remesaAGuardar() const;
    std::optional<CargoOrden::Fee> feeAGuardar() const;
    // What the sender pays per currency as the form stands (CargoOrden): the price with what of the remittance and
    // its fee is counted in its currency inside it, the rest beside it; without a price, the remittance and fee.
    MontosPorMoneda totalAPagar() const;
    // The package, price and remittance columns both order pages save, as the form stands (an unreadable number
    // counts as none; the pages check the form first), with the courier the page chose. The payment's notes are
    // each page's own.
    QJsonObject columnasDelPaquete(const std::optional<QString> &repartidor) const;
    // The chosen recipient's columns both order pages save with a shipment (none without a choice).
    QJsonObject columnasDelDestinatario() const;

    void notificar() { Q_EMIT cambiado(); }
    // A customer just stored by a quick-create dialog joins its list and becomes the choice.
    void agregarEmisorCreado(const QJsonObject &fila) {
        emisores.append(fila);
        emisorSeleccionado = fila;
        notificar();
    }
    void agregarDestinatarioCreado(const QJsonObject &fila) {
        destinatarios.append(fila);
        destinatarioSeleccionado = fila;
        notificar();
    }
    void notificarEntradaPrecio() {
        Q_EMIT cambiado();
        Q_EMIT entradaPrecioCambiada();
    }

Q_SIGNALS:
    void cambiado();
    void entradaPrecioCambiada();
};
