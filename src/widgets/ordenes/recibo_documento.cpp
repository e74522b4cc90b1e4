/*
 * Lays out the shipping receipt as a tree of Doc nodes and turns it into a one-page PDF. The page
 * is computed from a ContenidoRecibo alone: nothing here downloads or waits, and an image that is
 * still null selects a replacement (a letter box for the logo, a notice for a code). Small helpers
 * build the boxes, and the page function stacks them from top to bottom, adding the optional ones
 * only when the order or the settings ask for them. The price box takes its look as a parameter,
 * so the dialog's preview and the printed page share one breakdown. The two address functions
 * prepare the text of the default code and the request for a code's image.
 */
#include "widgets/ordenes/recibo_documento.h"

#include "models/configuracion_envios.h"
#include "platform/ui/palette.h"
#include "platform/url_opener.h"
#include "widgets/profile_avatar.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kGris616161(0x61, 0x61, 0x61);
const QColor kRosado(0xFF, 0xEB, 0xEE);
const QColor kReglas(0xBD, 0xBD, 0xBD);

// A null value and an empty one count alike as no text. Callers dereference the optional only
// after this has answered true.
bool conTexto(const std::optional<QString> &valor) {
    return valor && !valor->isEmpty();
}

// The warning sign before "PAGO CONTRA ENTREGA", drawn: Helvetica has no such glyph.
Doc::NodePtr senalAviso(qreal lado, const QColor &color) {
    // The colour is captured by value because the drawing function is stored in the node and runs
    // when the page is painted, after this call has returned. All measures are fractions of the
    // rectangle, so the sign scales with `lado`.
    return Doc::custom(QSizeF(lado, lado), [color](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath triangulo;
        triangulo.moveTo(r.center().x(), r.top() + r.height() * 0.06);
        triangulo.lineTo(r.right() - r.width() * 0.02, r.bottom() - r.height() * 0.08);
        triangulo.lineTo(r.left() + r.width() * 0.02, r.bottom() - r.height() * 0.08);
        triangulo.closeSubpath();
        p.fillPath(triangulo, color);
        const qreal w = r.width() * 0.1;
        // The exclamation mark is cut in white out of the triangle: a bar over a square dot. With
        // a side of 12 both are 1.2 wide; the bar runs from 4.32 to 7.92 and the dot from 8.64 to
        // 9.84, above the triangle's base at 11.04.
        p.fillRect(QRectF(r.center().x() - w / 2, r.top() + r.height() * 0.36, w, r.height() * 0.3), Qt::white);
        p.fillRect(QRectF(r.center().x() - w / 2, r.top() + r.height() * 0.72, w, w), Qt::white);
    });
}

// Stands in for a missing logo at the same 60 × 60, so the rest of the page does not move. Without
// a company name the letter is "E".
Doc::NodePtr cajaLetra(const std::optional<QString> &nombre) {
    const QString letra = conTexto(nombre) ? ProfileAvatar::primeraLetra(*nombre).toUpper() : QStringLiteral("E");
    Doc::BoxStyle caja;
    caja.fill = Palette::kGrisClaro;
    caja.radius = 6;
    caja.width = 60;
    caja.height = 60;
    return Doc::box(Doc::text(letra, Doc::style(24, true), Qt::AlignHCenter), caja);
}

// Does not check that the order has a remittance; the caller does so through `tieneRemesa`.
Doc::NodePtr cajaRemesa(const Orden &orden) {
    Doc::BoxStyle caja;
    caja.border = Palette::kNaranja;
    caja.borderWidth = 1;
    caja.radius = 6;
    caja.padding = QMarginsF(8, 8, 8, 8);
    caja.fullWidth = true;
    caja.childAlignment = Qt::AlignLeft | Qt::AlignTop;
    return Doc::box(
        Doc::column({Doc::text(QStringLiteral("Remesa Enviada"), Doc::style(11.5, true, false, Palette::kNaranja)),
                     Doc::gap(4), Doc::text(ReciboDesglose::textoRemesaEnviada(orden), Doc::style(10))},
                    Doc::Cross::Start),
        caja);
}

// Assumes that payment is still due: the page adds this box only for an order that requires
// payment and is not yet paid.
Doc::NodePtr cajaContraEntrega(const Orden &orden) {
    QList<Doc::NodePtr> col;
    col << Doc::row(
               {senalAviso(12, Palette::kRojo500), Doc::gap(4),
                Doc::text(QStringLiteral("PAGO CONTRA ENTREGA"), Doc::style(11.5, true, false, Palette::kRojo500))},
               Doc::Main::Start, false)
        << Doc::gap(5)
        << Doc::text(QStringLiteral("IMPORTANTE: El destinatario debe pagar al recibir la orden"),
                     Doc::style(10.5, true))
        << Doc::gap(5);
    // The band takes the full width so that SpaceBetween can set the label and the amount at
    // opposite edges.
    Doc::BoxStyle banda;
    banda.fill = Palette::kRojo500;
    banda.radius = 4;
    banda.padding = QMarginsF(8, 8, 8, 8);
    banda.fullWidth = true;
    col << Doc::box(
        Doc::row({Doc::text(QStringLiteral("MONTO A COBRAR:"), Doc::style(11, true, false, Qt::white)),
                  Doc::text(ReciboDesglose::textoMontoCobrar(orden), Doc::style(13, true, false, Qt::white))},
                 Doc::Main::SpaceBetween, false),
        banda);
    // The gap is added together with the note, so an order without notes leaves no empty space at
    // the foot of the box.
    if (conTexto(orden.notasPago))
        col << Doc::gap(5) << Doc::text(QStringLiteral("Nota: ") + *orden.notasPago, Doc::style(9.5, false, true));
    Doc::BoxStyle caja;
    caja.fill = kRosado;
    caja.border = Palette::kRojo500;
    caja.borderWidth = 1.5;
    caja.radius = 6;
    caja.padding = QMarginsF(10, 10, 10, 10);
    caja.fullWidth = true;
    caja.childAlignment = Qt::AlignLeft | Qt::AlignTop;
    return Doc::box(Doc::column(col, Doc::Cross::Start), caja);
}

// The image is 68 wide in a frame of 70: the border of 1 on either side takes the other 2.
// Changing the frame's size or border means changing the image's size too.
Doc::NodePtr tileQR(const QImage &imagen, const QString &caption) {
    Doc::BoxStyle marco;
    marco.fill = Qt::white;
    marco.border = kReglas;
    marco.borderWidth = 1;
    marco.radius = 4;
    marco.width = 70;
    marco.height = 70;
    return Doc::column({Doc::box(Doc::image(imagen, QSizeF(68, 68), Doc::Fit::Contain, 0, true), marco), Doc::gap(2),
                        Doc::text(caption, Doc::style(7, false, true), Qt::AlignHCenter)});
}

// A caption stored as empty text falls back to the default one, so a code is never printed without
// a caption.
QString caption(const QString &texto) {
    return texto.isEmpty() ? ConfiguracionQRRecibo::kCaptionPorDefecto : texto;
}

// Chooses the tiles from two things for each code: whether it is switched on and whether its image
// has arrived. A code that should be there and is not gives a visible notice, not a silent gap.
Doc::NodePtr filaQR(const ContenidoRecibo &c) {
    const ConfiguracionQRRecibo &q = c.qr;
    const bool uno = q.activarQR1Recibo && !c.qr1.isNull();
    const bool dos = q.activarQR2Recibo && !c.qr2.isNull();
    // Looks at the switches, not at the images. With code 1 switched on but not downloaded this
    // stays false, so the default code does not take its place and the notice is shown.
    const bool ninguno = !q.activarQR1Recibo && !q.activarQR2Recibo;
    QList<Doc::NodePtr> tiles;
    if (uno) {
        tiles << tileQR(c.qr1, caption(q.textoQR1Recibo));
        if (dos)
            tiles << Doc::gap(8);
    }
    if (dos)
        tiles << tileQR(c.qr2, caption(q.textoQR2Recibo));
    if (ninguno && !c.qrPorDefecto.isNull())
        tiles << tileQR(c.qrPorDefecto, ConfiguracionQRRecibo::kCaptionPorDefecto);
    // One notice covers every missing code. With both codes on and only the first downloaded, the
    // row holds the tile of code 1 and the notice; with neither downloaded it holds the notice
    // alone.
    const bool falta = (q.activarQR1Recibo && c.qr1.isNull()) || (q.activarQR2Recibo && c.qr2.isNull()) ||
                       (ninguno && c.qrPorDefecto.isNull());
    if (falta) {
        Doc::BoxStyle aviso;
        aviso.border = Palette::kNaranja;
        aviso.borderWidth = 1;
        aviso.fill = Palette::kAmarilloClaro;
        aviso.radius = 4;
        aviso.padding = QMarginsF(8, 8, 8, 8);
        tiles << Doc::box(Doc::text(QStringLiteral("QR no disponible"), Doc::style(8, false, true, Palette::kNaranja),
                                    Qt::AlignHCenter),
                          aviso);
    }
    return Doc::row(tiles, Doc::Main::Center, true);
}

} // namespace

// These are the columns behind the fields that `desdeConfiguracion` copies. The dialog reads its
// row with this list, so a new field needs its column here as well.
QString ConfiguracionQRRecibo::columnas() {
    return ConfiguracionEnvios::listaColumnas(
        {QStringLiteral("mostrar_qr_recibo"), QStringLiteral("activar_qr1_recibo"),
         QStringLiteral("activar_qr2_recibo"), QStringLiteral("url_qr1_recibo"), QStringLiteral("url_qr2_recibo"),
         QStringLiteral("texto_qr1_recibo"), QStringLiteral("texto_qr2_recibo"),
         QStringLiteral("mostrar_texto_promocional_recibo"), QStringLiteral("texto_promocional_recibo")});
}

// The row is parsed by ConfiguracionEnvios, so the rules for reading its keys stay in one place;
// this only picks out what the receipt uses.
ConfiguracionQRRecibo ConfiguracionQRRecibo::desdeConfiguracion(const QJsonObject &fila) {
    const ConfiguracionEnvios c = ConfiguracionEnvios::desdeFila(fila);
    ConfiguracionQRRecibo q;
    q.mostrarQRRecibo = c.mostrarQrRecibo;
    q.activarQR1Recibo = c.activarQr1Recibo;
    q.activarQR2Recibo = c.activarQr2Recibo;
    q.urlQR1Recibo = c.urlQr1Recibo;
    q.urlQR2Recibo = c.urlQr2Recibo;
    q.textoQR1Recibo = c.textoQr1Recibo;
    q.textoQR2Recibo = c.textoQr2Recibo;
    q.mostrarTextoPromocional = c.mostrarTextoPromocionalRecibo;
    q.textoPromocional = c.textoPromocionalRecibo;
    return q;
}

namespace ReciboDocumento {

QString direccionWebApp(const std::optional<QString> &sitioWeb, const QString &baseWebApp) {
    // Absent, empty and blank websites all become an empty string here and take the `baseWebApp`
    // path.
    QString sitio = sitioWeb.value_or(QString()).trimmed();
    if (sitio.isEmpty()) {
        QString base = baseWebApp;
        // Every trailing slash goes, so that a base ending in one or more of them still gives a
        // single slash before "app".
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        return base + QStringLiteral("/app");
    }
    if (!sitio.startsWith(QLatin1String("http://")) && !sitio.startsWith(QLatin1String("https://")))
        sitio.prepend(QStringLiteral("https://"));
    // A website that already ends in "/app" is left as it is, so the suffix is not doubled.
    if (!sitio.endsWith(QLatin1String("/app")))
        sitio += QStringLiteral("/app");
    return sitio;
}

QUrl direccionQR(const QString &baseServicio, const QString &texto) {
    QString base = baseServicio.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The text must be encoded whole: an "&" becomes %26 and a "/" becomes %2F, so a text that is
    // itself an address stays inside `data` and adds no parameters. Other characters go as UTF-8
    // bytes, "ñ" as %C3%B1. The five excluded characters stay literal, as in a URI component.
    const QByteArray direccion =
        base.toUtf8() + "/v1/create-qr-code/?size=200x200&data=" + QUrl::toPercentEncoding(texto, "!*'()");
    // The bytes are already encoded, so they are parsed as such and the escapes are not encoded a
    // second time. StrictMode gives an invalid address for malformed input, and callers test the
    // result with `isValid`.
    const QUrl url = QUrl::fromEncoded(direccion, QUrl::StrictMode);
    return isWebUrl(url) ? url : QUrl();
}

// The page's contents are 515.28 wide (595.28 less two margins of 40), which leaves the value
// 375.28 beside the label's 140.
Doc::NodePtr _buildPdfRow(const QString &etiqueta, const QString &valor) {
    return Doc::row(
        {Doc::fixedWidth(140, Doc::text(etiqueta + QLatin1Char(':'), Doc::style(10.5, true, false, kGris616161))),
         Doc::expanded(Doc::text(valor, Doc::style(10.5)))},
        Doc::Main::Start, true);
}

AspectoCajaPrecios AspectoCajaPrecios::pagina() {
    AspectoCajaPrecios a{12, 10, 14, 14, 4, 4, Qt::black, kGris616161, kReglas, {}};
    a.caja.fill = QColor(0xEE, 0xEE, 0xEE);
    a.caja.radius = 6;
    a.caja.padding = QMarginsF(10, 10, 10, 10);
    a.caja.fullWidth = true;
    a.caja.childAlignment = Qt::AlignLeft | Qt::AlignTop;
    return a;
}

AspectoCajaPrecios AspectoCajaPrecios::vistaPrevia() {
    const QColor claro(0xE0, 0xE0, 0xE0);
    AspectoCajaPrecios a{14, 13, 16, 20, 6, 8, QColor(0x2C, 0x2C, 0x2C), QColor(0x66, 0x66, 0x66), claro, {}};
    a.caja.fill = QColor(0xF5, 0xF5, 0xF5);
    a.caja.border = claro;
    a.caja.borderWidth = 1;
    a.caja.radius = 8;
    a.caja.padding = QMarginsF(14, 14, 14, 14);
    a.caja.fullWidth = true;
    a.caja.childAlignment = Qt::AlignLeft | Qt::AlignTop;
    return a;
}

// Only measures and colours come from `a`; texts and amounts come from the breakdown, so preview
// and paper cannot differ in a figure.
Doc::NodePtr cajaPrecios(const Orden &orden, const ConfiguracionPrecios &precios, const AspectoCajaPrecios &a) {
    const CuadroPrecios cuadro = ReciboDesglose::cuadro(orden, precios);
    QList<Doc::NodePtr> col;
    // A breakdown without lines is no breakdown: the box holds the total alone, under no heading.
    if (!cuadro.lineas.isEmpty()) {
        col << Doc::text(QStringLiteral("DESGLOSE DE PRECIOS"), Doc::style(a.titulo, true, false, a.texto))
            << Doc::gap(a.separacion) << Doc::rule(1, a.regla) << Doc::gap(a.separacion);
        // The label expands and the amount keeps its own width, so a long label gives way before
        // the amount does.
        for (const LineaDesglose &linea : cuadro.lineas)
            col << Doc::row({Doc::expanded(Doc::text(linea.etiqueta, Doc::style(a.linea, false, false, a.gris))),
                             Doc::gap(8), Doc::text(linea.importe, Doc::style(a.linea, true, false, a.texto))},
                            Doc::Main::SpaceBetween)
                << Doc::gap(a.separacion);
        col << Doc::rule(1, a.regla) << Doc::gap(a.antesDelTotal);
    }
    // Totals in two currencies stand one under the other, each whole, never wrapped inside a figure.
    QList<Doc::NodePtr> totales;
    // Totals after the first carry a "+ ", so two currencies read as one sum in two parts.
    for (qsizetype i = 0; i < cuadro.porMoneda.size(); ++i)
        totales << Doc::text((i > 0 ? QStringLiteral("+ ") : QString()) + cuadro.porMoneda.at(i),
                             Doc::style(a.total, true, false, Palette::kNaranja), Qt::AlignRight);
    // A single total goes straight into the row; any other number goes into a column aligned to
    // the right. Testing for exactly one also keeps `first()` away from an empty list.
    col << Doc::row({Doc::text(QStringLiteral("PRECIO TOTAL:"), Doc::style(a.etiquetaTotal, true, false, a.texto)),
                     totales.size() == 1 ? totales.first() : Doc::column(totales, Doc::Cross::End)},
                    Doc::Main::SpaceBetween, totales.size() > 1);
    return Doc::box(Doc::column(col, Doc::Cross::Start), a.caja);
}

// The order of the additions is the order on paper. Each optional block brings its own gap, so
// leaving one out leaves no double space.
Doc::Page pagina(const ContenidoRecibo &c) {
    Doc::Page page;
    page.size = QSizeF(595.28, 841.89);
    page.margins = QMarginsF(40, 40, 40, 40);
    // A long address, notes and promotional text can make the contents taller than the page, and
    // the receipt has to stay on one sheet.
    page.shrinkToFit = true;
    const Orden &orden = c.orden;
    // Empty both when there is no company and when the company has no name; the logo's letter and
    // the thanks below treat the two alike.
    const std::optional<QString> nombre = c.empresa ? c.empresa->nombre : std::nullopt;

    QList<Doc::NodePtr> items;
    if (!c.logo.isNull())
        items << Doc::image(c.logo, QSizeF(60, 60), Doc::Fit::Cover);
    else
        items << cajaLetra(nombre);
    items << Doc::gap(8);
    items << Doc::text(nombre.value_or(QStringLiteral("Empresa")), Doc::style(18, true), Qt::AlignHCenter)
          << Doc::gap(6);
    const QString gracias = conTexto(nombre)
                                ? QStringLiteral("Gracias por preferir a ") + *nombre +
                                      QStringLiteral(" la agencia más rápida en envíos a Cuba, en nuestras manos tu "
                                                     "paquete llega volando!!")
                                : QStringLiteral("Gracias por preferir nuestros servicios de envío.");
    Doc::BoxStyle sangria;
    // The side padding of 20 narrows the thanks to 475.28, so the sentence wraps inside the edges
    // of the blocks around it.
    sangria.padding = QMarginsF(20, 0, 20, 0);
    sangria.fullWidth = true;
    items << Doc::box(Doc::placed(Doc::text(gracias, Doc::style(10, false, true, kGris616161), Qt::AlignHCenter),
                                  Doc::Cross::Stretch),
                      sangria)
          << Doc::gap(6);
    items << Doc::text(QStringLiteral("RECIBO DE ENVÍO"), Doc::style(14)) << Doc::gap(12);
    items << Doc::rule(1, kReglas) << Doc::gap(12);
    items << _buildPdfRow(QStringLiteral("Orden"), QStringLiteral("#") + orden.numeroOrden) << Doc::gap(8)
          << _buildPdfRow(QStringLiteral("Emisor"), orden.emisor) << Doc::gap(8)
          << _buildPdfRow(QStringLiteral("Destinatario"), orden.receptor) << Doc::gap(8)
          << _buildPdfRow(QStringLiteral("Dirección"), orden.direccionDestino) << Doc::gap(10);
    items << cajaPrecios(orden, c.precios, AspectoCajaPrecios::pagina()) << Doc::gap(10);
    if (orden.tieneRemesa)
        items << cajaRemesa(orden) << Doc::gap(10);
    // Once the order is paid the box disappears, even though the order still requires payment.
    if (orden.requierePago && !orden.pagado)
        items << cajaContraEntrega(orden) << Doc::gap(10);
    items << Doc::rule(1, kReglas) << Doc::gap(6);
    items << Doc::text(QStringLiteral("Datos de Contacto"), Doc::style(12, true)) << Doc::gap(4);
    if (c.empresa) {
        const DatosEmpresa &e = *c.empresa;
        const QList<QPair<QString, std::optional<QString>>> filas = {{QStringLiteral("Empresa"), e.nombre},
                                                                     {QStringLiteral("Dirección"), e.direccion},
                                                                     {QStringLiteral("Teléfono"), e.telefono},
                                                                     {QStringLiteral("Email"), e.emailContacto},
                                                                     {QStringLiteral("Sitio Web"), e.sitioWeb}};
        // A field without text is skipped with its label. The gap comes before a row, not after
        // it, and the name, first in the list, needs none.
        for (const auto &[etiqueta, valor] : filas) {
            if (!conTexto(valor))
                continue;
            if (etiqueta != QLatin1String("Empresa"))
                items << Doc::gap(4);
            items << _buildPdfRow(etiqueta, *valor);
        }
    }
    items << Doc::gap(6);
    // Needs both the switch and a text; with the switch on and no text, no empty grey box is
    // printed.
    if (c.qr.mostrarTextoPromocional && !c.qr.textoPromocional.isEmpty()) {
        Doc::TextStyle promo = Doc::style(8.5, false, false, kGris616161);
        promo.lineHeight = 1.2;
        Doc::BoxStyle caja;
        caja.fill = QColor(0xF5, 0xF5, 0xF5);
        caja.radius = 6;
        caja.padding = QMarginsF(8, 6, 8, 6);
        caja.fullWidth = true;
        items << Doc::box(
                     Doc::placed(Doc::text(c.qr.textoPromocional, promo, Qt::AlignHCenter, 4), Doc::Cross::Stretch),
                     caja)
              << Doc::gap(6);
    }
    if (c.qr.mostrarQRRecibo)
        items << Doc::gap(4) << filaQR(c);
    page.content = Doc::column(items);
    return page;
}

// For callers that need only the bytes. The print dialog calls `pagina` and `Doc::toPdf` itself
// because it also needs the page's size and painting.
QByteArray pdf(const ContenidoRecibo &contenido) {
    return Doc::toPdf({pagina(contenido)}, QStringLiteral("Recibo"));
}

} // namespace ReciboDocumento
