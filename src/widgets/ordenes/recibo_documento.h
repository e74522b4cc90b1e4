#pragma once

#include "models/orden.h"
#include "models/recibo_desglose.h"
#include "platform/pdf/document.h"
#include "services/empresa_service.h"

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// The receipt's codes and promotional text (`configuracion_envios`); a null key takes its default.
struct ConfiguracionQRRecibo {
    static inline const QString kCaptionPorDefecto = QStringLiteral("Escanea para descargar");

    bool mostrarQRRecibo = true;                 // `mostrar_qr_recibo`
    bool activarQR1Recibo = false;               // `activar_qr1_recibo`
    bool activarQR2Recibo = false;               // `activar_qr2_recibo`
    QString urlQR1Recibo;                        // `url_qr1_recibo`: the text encoded in code 1
    QString urlQR2Recibo;                        // `url_qr2_recibo`
    QString textoQR1Recibo = kCaptionPorDefecto; // `texto_qr1_recibo`: caption under code 1
    QString textoQR2Recibo = kCaptionPorDefecto; // `texto_qr2_recibo`
    bool mostrarTextoPromocional = true;         // `mostrar_texto_promocional_recibo`
    QString textoPromocional;                    // `texto_promocional_recibo`

    static QString columnas();
    static ConfiguracionQRRecibo desdeConfiguracion(const QJsonObject &fila);
};

// Everything one printed receipt shows.
struct ContenidoRecibo {
    Orden orden;
    std::optional<DatosEmpresa> empresa;
    QImage logo; // null: the letter box
    ConfiguracionPrecios precios;
    ConfiguracionQRRecibo qr;
    QImage qrPorDefecto; // each null until downloaded
    QImage qr1;
    QImage qr2;
};

// The A4 shipping receipt: one page of 595.28 × 841.89 pt with margins of 40 pt, in Helvetica.
namespace ReciboDocumento {

// The company's web application address for the default code: the website with "https://" in front when it
// has no scheme and "/app" at the end; without a website, `baseWebApp` + "/app".
QString direccionWebApp(const std::optional<QString> &sitioWeb, const QString &baseWebApp);
// The QR-image service's address for `texto`: base + "/v1/create-qr-code/?size=200x200&data=" + the text
// percent-encoded as a URI component. Invalid when the base is not a web address.
QUrl direccionQR(const QString &baseServicio, const QString &texto);

// How a price box looks: the printed page's or the dialog preview's. What it holds is the same in both.
struct AspectoCajaPrecios {
    qreal titulo;        // "DESGLOSE DE PRECIOS", bold
    qreal linea;         // a breakdown line's label and amount
    qreal etiquetaTotal; // "PRECIO TOTAL:", bold
    qreal total;         // the total's amount, bold orange
    qreal separacion;    // around the rules and after each line
    qreal antesDelTotal; // between the lower rule and the total line
    QColor texto;        // the title, the amounts and "PRECIO TOTAL:"
    QColor gris;         // the lines' labels
    QColor regla;
    Doc::BoxStyle caja;

    static AspectoCajaPrecios pagina();
    static AspectoCajaPrecios vistaPrevia();
};

// The price box: its title, the breakdown lines and the total, as `ReciboDesglose::cuadro` gives them.
Doc::NodePtr cajaPrecios(const Orden &orden, const ConfiguracionPrecios &precios, const AspectoCajaPrecios &aspecto);

Doc::Page pagina(const ContenidoRecibo &contenido);
QByteArray pdf(const ContenidoRecibo &contenido);

// A row of the printed page: the label and ":" in a column 140 wide, the value in the rest.
Doc::NodePtr _buildPdfRow(const QString &etiqueta, const QString &valor);

} // namespace ReciboDocumento
