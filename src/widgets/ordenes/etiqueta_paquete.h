#pragma once

#include "models/orden.h"
#include "platform/pdf/document.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the company's shipping settings include on a package label (`configuracion_envios.incluir_*`).
struct OpcionesEtiqueta {
    bool incluirQR = true;                      // `incluir_qr`
    bool incluirDatosDestinatario = true;       // `incluir_datos_destinatario`
    bool incluirSoloNombreDestinatario = false; // `incluir_solo_nombre_destinatario`
    bool incluirNumeroOrden = true;             // `incluir_numero_orden`
    bool incluirLogoEmpresa = false;            // `incluir_logo_empresa`
    bool incluirNumeroBultos = false;           // `incluir_numero_bultos`
    bool incluirNombreEmpresa = false;          // `incluir_nombre_empresa`
    bool incluirRepartidorAsignado = false;     // `incluir_repartidor_asignado`

    // The settings columns, as one select list.
    static QString columnas();
    // The flags of a settings row: a null or missing key takes its default, any other value is taken.
    static OpcionesEtiqueta desdeConfiguracion(const QJsonObject &fila);
    // The flags after a failed read: code, recipient block and number on, the rest off; the name-only flag kept.
    OpcionesEtiqueta trasError() const;

    bool operator==(const OpcionesEtiqueta &) const = default;
};

// Everything one label shows.
struct ContenidoEtiqueta {
    Orden orden;
    OpcionesEtiqueta opciones;
    std::optional<QString> nombreEmpresa;
    QImage logo; // null: none
    QImage qr;   // null: none (the "QR no disponible" box takes its place when the code is included)
    QDate impreso;
};

// The 4 × 6 in package label: one page of 288 × 432 pt with margins of 10.8 pt, in Helvetica.
namespace EtiquetaPaquete {

inline constexpr qreal AnchoPt = 288;
inline constexpr qreal AltoPt = 432;
inline constexpr qreal MargenPt = 10.8;

// The label's code: the order's `id` as a QR code (error correction M, automatic version), square modules in
// #37474F on white, 300 × 300 px, as PNG bytes. Throws std::runtime_error for an empty `id` or when no image
// comes out.
QByteArray generarQRBytes(const QString &id);

// "municipality, province" without a dangling comma when one of them is missing.
QString lineaLugar(const std::optional<QString> &municipio, const std::optional<QString> &provincia);

// The page of a label.
Doc::Page pagina(const ContenidoEtiqueta &contenido);
QByteArray pdf(const ContenidoEtiqueta &contenido);

// A label of `orden` as the print dialog makes it (its QR code included), for whoever needs one without the
// dialog: as PDF bytes, or drawn at `dpi`.
ContenidoEtiqueta contenidoDe(const Orden &orden, const OpcionesEtiqueta &opciones = {});
QByteArray pdfDeOrden(const Orden &orden, const OpcionesEtiqueta &opciones = {});
QImage imagenDeOrden(const Orden &orden, qreal dpi = 300, const OpcionesEtiqueta &opciones = {});

} // namespace EtiquetaPaquete
