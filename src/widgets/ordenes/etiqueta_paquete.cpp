/*
 * Lays out the package label of an order and renders it as PDF bytes or as an image. The flags in
 * OpcionesEtiqueta, taken from a settings row or left at their defaults, choose which parts
 * appear. contenidoDe() gathers the order, flags, print date and QR image; pagina() turns that
 * content into a page; pdf() and imagenDeOrden() render that page. A caller that has a company
 * name or logo fills ContenidoEtiqueta itself and calls pagina() directly.
 */
#include "widgets/ordenes/etiqueta_paquete.h"

#include "models/configuracion_envios.h"
#include "platform/clock.h"
#include "platform/fallo_propio.h"
#include "platform/qr_code.h"
#include "platform/ui/palette.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

bool tieneTextoVisible(const std::optional<QString> &valor) {
    return valor && !valor->trimmed().isEmpty();
}

// Frames the code in a square of side `lado`, border included: the 2 pt border on both sides takes
// 4 pt, so a side of 180 leaves 176 for the image.
Doc::NodePtr cuadroQR(const QImage &qr, qreal lado) {
    Doc::BoxStyle marco;
    marco.border = Qt::black;
    marco.borderWidth = 2;
    marco.width = lado;
    marco.height = lado;
    return Doc::box(Doc::image(qr, QSizeF(lado - 4, lado - 4), Doc::Fit::Contain, 0, true), marco);
}

Doc::NodePtr bloqueDestinatario(const Orden &orden) {
    QList<Doc::NodePtr> lineas;
    // Puts the 1 pt gap before each line except the first, so an optional line that is left out
    // leaves no double gap.
    const auto agregar = [&lineas](Doc::NodePtr linea) {
        if (!lineas.isEmpty())
            lineas << Doc::gap(1);
        lineas << linea;
    };
    agregar(Doc::text(QStringLiteral("PARA:"), Doc::style(7, true)));
    agregar(Doc::text(orden.receptor.toUpper(), Doc::style(9, true), Qt::AlignLeft, 1));
    if (tieneTextoVisible(orden.telefonoDestinatario))
        agregar(Doc::text(QStringLiteral("Tel: ") + *orden.telefonoDestinatario, Doc::style(7)));
    agregar(Doc::text(orden.direccionDestino, Doc::style(7), Qt::AlignLeft, 2));
    // One of the two is enough for the line; lineaLugar() drops the comma that the missing one
    // would leave.
    if (tieneTextoVisible(orden.provinciaDestino) || tieneTextoVisible(orden.municipioDestino))
        agregar(Doc::text(EtiquetaPaquete::lineaLugar(orden.municipioDestino, orden.provinciaDestino),
                          Doc::style(7, true), Qt::AlignLeft, 1));
    Doc::BoxStyle fondo;
    fondo.fill = Palette::kGrisClaro;
    fondo.padding = QMarginsF(4, 4, 4, 4);
    fondo.fullWidth = true;
    fondo.childAlignment = Qt::AlignLeft | Qt::AlignTop;
    return Doc::box(Doc::column(lineas, Doc::Cross::Start), fondo);
}

} // namespace

// These names must cover the flags that desdeConfiguracion() copies: a column left out here is
// absent from the fetched row, and its flag would silently take the default.
QString OpcionesEtiqueta::columnas() {
    return ConfiguracionEnvios::listaColumnas(
        {QStringLiteral("incluir_qr"), QStringLiteral("incluir_datos_destinatario"),
         QStringLiteral("incluir_solo_nombre_destinatario"), QStringLiteral("incluir_numero_orden"),
         QStringLiteral("incluir_logo_empresa"), QStringLiteral("incluir_numero_bultos"),
         QStringLiteral("incluir_nombre_empresa"), QStringLiteral("incluir_repartidor_asignado")});
}

OpcionesEtiqueta OpcionesEtiqueta::desdeConfiguracion(const QJsonObject &fila) {
    const ConfiguracionEnvios c = ConfiguracionEnvios::desdeFila(fila);
    OpcionesEtiqueta o;
    o.incluirQR = c.incluirQr;
    o.incluirDatosDestinatario = c.incluirDatosDestinatario;
    o.incluirSoloNombreDestinatario = c.incluirSoloNombreDestinatario;
    o.incluirNumeroOrden = c.incluirNumeroOrden;
    o.incluirLogoEmpresa = c.incluirLogoEmpresa;
    o.incluirNumeroBultos = c.incluirNumeroBultos;
    o.incluirNombreEmpresa = c.incluirNombreEmpresa;
    o.incluirRepartidorAsignado = c.incluirRepartidorAsignado;
    return o;
}

// Of the current flags just the name-only one is carried over. It changes nothing on the page
// while incluirDatosDestinatario is on, because pagina() then draws the full block instead.
OpcionesEtiqueta OpcionesEtiqueta::trasError() const {
    OpcionesEtiqueta o;
    o.incluirQR = true;
    o.incluirDatosDestinatario = true;
    o.incluirNumeroOrden = true;
    o.incluirLogoEmpresa = false;
    o.incluirNumeroBultos = false;
    o.incluirNombreEmpresa = false;
    o.incluirRepartidorAsignado = false;
    o.incluirSoloNombreDestinatario = incluirSoloNombreDestinatario;
    return o;
}

namespace EtiquetaPaquete {

// Throws FalloPropio at whichever step fails: empty id, encoding, or PNG output. A normal return
// is therefore never empty. contenidoDe() lets the exception through, while
// OrdenPrintModal::_generarPDF() catches it and goes on without a code.
QByteArray generarQRBytes(const QString &id) {
    if (id.isEmpty())
        throw FalloPropio("la orden no tiene id");
    const std::optional<QrCode> code = QrCode::encode(id, QrCode::Ecc::M);
    if (!code)
        throw FalloPropio("no se pudo codificar el id en un código QR");
    const QByteArray png = QrCode::toPng(code->toImage(300, Palette::kPizarra, Qt::white, 4));
    if (png.isEmpty())
        throw FalloPropio("no se pudo generar la imagen del código QR");
    return png;
}

QString lineaLugar(const std::optional<QString> &municipio, const std::optional<QString> &provincia) {
    // Matches a comma at the start or the end of the line. With "A" and no province the text is
    // "A, ", trimmed to "A,", and becomes "A"; with only "B" it is ", B" and becomes "B"; with
    // neither, the lone comma goes and the line is empty. A comma between two names stays.
    static const QRegularExpression comaSuelta(QStringLiteral("^,\\s*|,\\s*$"));
    QString linea = (municipio.value_or(QString()) + QStringLiteral(", ") + provincia.value_or(QString())).trimmed();
    linea.remove(comaSuelta);
    return linea;
}

Doc::Page pagina(const ContenidoEtiqueta &c) {
    Doc::Page page;
    page.size = QSizeF(AnchoPt, AltoPt);
    page.margins = QMarginsF(MargenPt, MargenPt, MargenPt, MargenPt);
    page.fillHeight = true;
    const OpcionesEtiqueta &o = c.opciones;
    const Orden &orden = c.orden;

    // The QR flag must be the single one on and the image must exist. With a null image the normal
    // layout runs instead, so the "QR no disponible" box still appears.
    const bool soloQR = o.incluirQR && !o.incluirDatosDestinatario && !o.incluirSoloNombreDestinatario &&
                        !o.incluirNumeroOrden && !o.incluirLogoEmpresa && !o.incluirNumeroBultos &&
                        !o.incluirNombreEmpresa && !o.incluirRepartidorAsignado && !c.qr.isNull();
    if (soloQR) {
        // The margins leave 288 - 2 × 10.8 = 266.4 pt of width, so a 250 pt square fits. The
        // flexible spaces above and below centre it vertically.
        page.content = Doc::column({Doc::flexSpace(), cuadroQR(c.qr, 250), Doc::flexSpace()});
        return page;
    }

    // Most parts bring their own gap after them, so a part that is switched off or has no data
    // leaves no hole in the column.
    QList<Doc::NodePtr> items;
    if (o.incluirLogoEmpresa && !c.logo.isNull())
        items << Doc::image(c.logo, QSizeF(50, 50)) << Doc::gap(4);
    if (o.incluirNombreEmpresa && c.nombreEmpresa)
        items << Doc::text(*c.nombreEmpresa, Doc::style(10, true), Qt::AlignHCenter, 2) << Doc::gap(4);
    if (o.incluirNumeroOrden)
        items << Doc::text(QStringLiteral("#") + orden.numeroOrden, Doc::style(10, true)) << Doc::gap(4);
    // A count of zero or less prints no box, even with the flag on.
    if (o.incluirNumeroBultos && orden.cantidadBultos > 0) {
        Doc::BoxStyle caja;
        caja.border = Qt::black;
        caja.borderWidth = 1;
        caja.radius = 3;
        caja.padding = QMarginsF(6, 2, 6, 2);
        items << Doc::box(Doc::text(QStringLiteral("Bultos: %1").arg(orden.cantidadBultos), Doc::style(10, true)), caja)
              << Doc::gap(4);
    }
    if (o.incluirRepartidorAsignado && tieneTextoVisible(orden.repartidor))
        items << Doc::text(QStringLiteral("Rep: ") + *orden.repartidor, Doc::style(8), Qt::AlignHCenter, 1)
              << Doc::gap(4);
    if (o.incluirQR) {
        // The flag is on but there is no image: a small notice takes the place of the code,
        // without the flexible spaces that surround a real one.
        if (c.qr.isNull()) {
            Doc::BoxStyle aviso;
            aviso.border = Palette::kNaranja;
            aviso.borderWidth = 1;
            aviso.fill = Palette::kAmarilloClaro;
            aviso.padding = QMarginsF(8, 8, 8, 8);
            items << Doc::box(Doc::text(QStringLiteral("QR no disponible"),
                                        Doc::style(8, false, true, Palette::kNaranja), Qt::AlignHCenter),
                              aviso);
        } else {
            items << Doc::flexSpace() << cuadroQR(c.qr, 180) << Doc::flexSpace() << Doc::gap(6);
        }
    }
    // Either recipient form needs the separating rule above it, so both flags are tested together
    // here and again for the gap below.
    const bool conDestinatario = o.incluirDatosDestinatario || o.incluirSoloNombreDestinatario;
    if (conDestinatario)
        items << Doc::rule(1) << Doc::gap(6);
    // When both recipient flags are on, the full block wins and the name is not printed twice.
    if (o.incluirSoloNombreDestinatario && !o.incluirDatosDestinatario) {
        Doc::BoxStyle margen;
        margen.padding = QMarginsF(4, 4, 4, 4);
        margen.fullWidth = true;
        items << Doc::box(Doc::placed(Doc::text(orden.receptor.toUpper(), Doc::style(12, true), Qt::AlignHCenter, 2),
                                      Doc::Cross::Stretch),
                          margen)
              << Doc::gap(4);
    }
    if (o.incluirDatosDestinatario)
        items << bloqueDestinatario(orden);
    if (conDestinatario)
        items << Doc::gap(4);
    // With fillHeight set on the page, this space takes up spare height and pushes the print date
    // towards the bottom edge.
    items << Doc::flexSpace();
    items << Doc::text(QStringLiteral("Impreso: ") + c.impreso.toString(QStringLiteral("dd/MM/yyyy")), Doc::style(5));
    page.content = Doc::column(items);
    return page;
}

QByteArray pdf(const ContenidoEtiqueta &contenido) {
    return Doc::toPdf({pagina(contenido)}, QStringLiteral("Etiqueta"));
}

// Leaves nombreEmpresa and logo unset, so their flags add nothing to a label built this way. An
// order with an empty id skips generarQRBytes(), which would throw, and gets the "QR no
// disponible" notice; other QR failures reach the caller.
ContenidoEtiqueta contenidoDe(const Orden &orden, const OpcionesEtiqueta &opciones) {
    ContenidoEtiqueta c;
    c.orden = orden;
    c.opciones = opciones;
    c.impreso = appClock().now().date();
    if (opciones.incluirQR && !orden.id.isEmpty())
        c.qr = QImage::fromData(generarQRBytes(orden.id), "PNG");
    return c;
}

QByteArray pdfDeOrden(const Orden &orden, const OpcionesEtiqueta &opciones) {
    return pdf(contenidoDe(orden, opciones));
}

// Draws the same page that pdfDeOrden() writes. At 72 pt to the inch it measures 4 × 6 in, so 300
// dpi works out at 1200 × 1800 px.
QImage imagenDeOrden(const Orden &orden, qreal dpi, const OpcionesEtiqueta &opciones) {
    return pagina(contenidoDe(orden, opciones)).toImage(dpi);
}

} // namespace EtiquetaPaquete
