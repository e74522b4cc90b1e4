#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// A company's shipping settings record (`configuracion_envios`, one row per company): the 39 settings the
// settings page writes, each with the value every reader uses when the company has no row, or the row lacks the
// column or holds null. Every reader of the record goes through this one definition; the narrower settings of
// the order forms, labels, receipts and the courier board are views of it.
struct ConfiguracionEnvios {
    static inline const QString kCaptionQr = QStringLiteral("Escanea para descargar");
    static inline const QString kFeePorcentaje = QStringLiteral("porcentaje");
    static inline const QString kFeeFijo = QStringLiteral("fijo");

    // Prioridad: the courier board's order.
    bool prioridadUrgentes = true;
    bool ordenarPorFecha = false;
    bool ordenarPorDistancia = true;
    // Impresión: the package label.
    bool incluirQr = true;
    bool incluirDatosDestinatario = true;
    bool incluirSoloNombreDestinatario = false;
    bool incluirNumeroOrden = true;
    bool incluirLogoEmpresa = false;
    bool incluirNumeroBultos = false;
    bool incluirNombreEmpresa = false;
    bool incluirRepartidorAsignado = false;
    // Rastreo.
    bool mostrarRastreoUsuarios = true;
    bool rastreoTiempoReal = false;
    int intervaloActualizacion = 30; // seconds
    // Notificaciones.
    bool notificacionesEmisores = true;
    bool notificacionesRepartidores = true;
    // Entrega.
    bool confirmacionEntrega = true;
    bool fotoEntregaObligatoria = true;
    bool firmaDigital = false;
    // Geolocalización.
    bool geolocalizacionObligatoria = true;
    double radioEntrega = 100; // metres
    // Envíos y Cálculos: prices in dollars.
    bool calculoAutomaticoPorLibras = false;
    double precioPorLibra = 0;
    double costoEnvio = 0;
    bool cobrarFeeRemesa = false;
    QString tipoFeeRemesa = kFeePorcentaje; // "porcentaje" or "fijo"
    double porcentajeFeeRemesa = 0;         // 5 means 5 %
    double feeFijoRemesa = 0;
    // QR del Recibo.
    bool mostrarQrRecibo = true;
    bool activarQr1Recibo = false;
    bool activarQr2Recibo = false;
    QString urlQr1Recibo;
    QString urlQr2Recibo;
    QString textoQr1Recibo = kCaptionQr;
    QString textoQr2Recibo = kCaptionQr;
    bool mostrarTextoPromocionalRecibo = true;
    QString textoPromocionalRecibo;
    // Ajustes de Recogida.
    bool desestimarCargoEnvioRecogida = false;
    bool recogerEnSucursalSoloMaster = false;

    // Read by the notices but never written by the client.
    bool notificacionesDestinatarios = false;

    // One setting: its column and where it lives in the record.
    using Miembro = std::variant<bool ConfiguracionEnvios::*, int ConfiguracionEnvios::*, double ConfiguracionEnvios::*,
                                 QString ConfiguracionEnvios::*>;
    struct Ajuste {
        const char *columna;
        Miembro miembro;
    };
    // The 39 settings the page writes, in the record's order.
    static const QList<Ajuste> &ajustes();
    // `columnas` as one select list (for the readers that want only some of them).
    static QString listaColumnas(const QStringList &columnas);
    // Every column of the 39.
    static QStringList columnas();

    // What a reader takes from a row (any subset of the columns): a truth value only from a boolean; an amount
    // from a number or from numeric text; the interval from a whole number; a text from any value's text form.
    // Anything missing, null or unreadable takes the default.
    static ConfiguracionEnvios desdeFila(const QJsonObject &fila);
    // What the settings page takes: the same defaults, but a value of another type than its column's (a text
    // in a boolean column, an interval with a fractional part, a number given as text) makes the whole row
    // unreadable; only the promotional text takes any value's text form. The promotional text is trimmed.
    // None with `error` set when the row does not read.
    static std::optional<ConfiguracionEnvios> desdeFilaEstricta(const QJsonObject &fila, QString *error = nullptr);
    // The 39 settings as they are written: booleans, the interval as an integer, amounts and the radius as
    // numbers, texts as texts.
    QJsonObject aFila() const;

    // The label's exclusive pairs: the code and the recipient's block exclude each other, and the block excludes
    // the name alone; the code and the name alone may go together. Each setter keeps them.
    void setIncluirQr(bool valor);
    void setIncluirDatosDestinatario(bool valor);
    void setIncluirSoloNombreDestinatario(bool valor);
    // A loaded row with both the code and the block on shows the block off.
    void aplicarExclusionAlCargar();

    bool operator==(const ConfiguracionEnvios &) const = default;
};
