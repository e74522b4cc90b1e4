#pragma once

#include "models/money.h"
#include "models/orden_parse_error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One `ordenes` row in memory: a shipment or a pickup order. A plain, mutable record; pages build changed copies
// by copying and setting fields. Money fields hold cents (see Money), so sums over orders keep every cent.
class Orden {
public:
    QString id;                                            // `id`, as text ("null" when the row has none)
    QString numeroOrden = QStringLiteral("N/A");           // `numero_orden`
    QString emisor = QStringLiteral("Sin emisor");         // `emisor_nombre`
    QString receptor = QStringLiteral("Sin destinatario"); // `destinatario_nombre`, else the embedded recipient
    QString descripcion;                                   // `descripcion`
    QString direccionDestino;                              // `direccion_destino`
    std::optional<QString> telefonoDestinatario;           // `telefono_destinatario`, else the embedded recipient
    std::optional<QString> ciudadDestino;                  // the same value as provinciaDestino
    std::optional<QString> provinciaDestino;               // the embedded recipient's, else `provincia_destino`
    std::optional<QString> municipioDestino;               // the embedded recipient's, else `municipio_destino`
    std::optional<QString> consejoPopularBatey;            // `consejo_popular_batey`, else the embedded recipient
    std::optional<double> peso;                            // pounds
    std::optional<double> largo;                           // centimetres
    std::optional<double> ancho;
    std::optional<double> alto;
    QString estado = QStringLiteral("POR ENVIAR"); // `estado`, trimmed
    // `estado` exactly as the row held it, only when that differs from `estado` (blanks around it).
    std::optional<QString> estadoConBlancos;
    QDateTime fechaCreacion;                       // `fecha_creacion`; the time of reading when absent
    std::optional<QDateTime> fechaEntrega;         // planned day until finished, then the time of delivery
    std::optional<QDateTime> fechaEstimadaEntrega; // filled by the backend
    std::optional<QString> notas;                  // trimmed; none when blank
    std::optional<QString> repartidor;             // `repartidor_nombre` (see RepartidorOrden)
    std::optional<QString> entregadoPor;           // `entregado_por`
    bool esUrgente = false;
    std::optional<QString> fotoEntrega;     // `foto_entrega`
    std::optional<QString> creadoPorNombre; // `creado_por_nombre`, else embedded `creado_por.nombre`
    std::optional<QString> creadoPorEmail;  // `creado_por_email`, else embedded `creado_por.email`
    int cantidadBultos = 1;
    bool requierePago = false;
    Money montoCobrar; // `monto_cobrar`, in `moneda`
    QString moneda = QStringLiteral("CUP");
    std::optional<Money> precioTotalEnvio;                  // in `monedaPrecioTotalEnvio`
    QString monedaPrecioTotalEnvio = QStringLiteral("USD"); // `moneda_precio_total_envio`, else `moneda`
    bool pagado = false;
    std::optional<QDateTime> fechaPago;
    std::optional<QString> notasPago;
    bool pagada = false; // the courier has been paid for it (null reads false)
    bool tieneRemesa = false;
    std::optional<Money> cantidadRemesa;    // in MonedaDe::Cifra::Remesa
    std::optional<QString> monedaRemesa;    // `moneda_remesa`; none: the remittance is in `moneda`
    std::optional<Money> feeRemesa;         // `fee_remesa`: the fee charged on the remittance, kept at save
    std::optional<QString> monedaFeeRemesa; // `moneda_fee_remesa`
    bool requiereFirma = false;
    std::optional<QString> firmaUrl;
    std::optional<QList<QJsonObject>> itemsAdicionales; // the stored maps (see ItemAdicional for a typed view)
    std::optional<QString> tenantId;
    std::optional<QString> tipoOrden; // none is a shipment (see TipoOrden)
    bool recogerEnSucursal = false;
    std::optional<QString> sucursalId;

    Orden();

    // Reads a backend row (snake_case columns, optionally an embedded `destinatarios` row or one-element list
    // and an embedded `creado_por` row) or the cache form of toJson(). Numbers may also come as numeric text.
    // Throws OrdenParseError on a value of the wrong kind: text or truth-value columns holding something else, a
    // date that does not parse, a non-integer `cantidad_bultos`, an extra item that is not a map.
    static Orden fromJson(const QJsonObject &row);

    // Reads every row it can: a row that fails is left out and logged; its error text (with the row's id) is
    // appended to `errores` when given.
    static QList<Orden> fromJsonList(const QJsonArray &rows, QStringList *errores = nullptr);

    // The cache form: one key per field, named after the column fromJson reads it from; values without a value
    // as null; no `destinatarios` key. fromJson(toJson()) rebuilds an equal order.
    QJsonObject toJson() const;

    // "RECOGIDA" or "ENVIO".
    QString tipoEfectivo() const;
    bool esRecogida() const;
    bool tieneRepartidor() const;
    // Sum of the extra items' charges, to the cent.
    Money totalItemsAdicionales() const;
    // The state as stored, for a write that applies only while the row still holds the state it was read in:
    // the text with its blanks while it still names `estado`, otherwise `estado`.
    QString estadoAlmacenado() const;

    bool operator==(const Orden &) const = default;
};
