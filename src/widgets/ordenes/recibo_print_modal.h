#pragma once

#include "models/orden.h"
#include "models/recibo_desglose.h"
#include "platform/ui/page_task.h"
#include "services/empresa_service.h"
#include "widgets/ordenes/recibo_documento.h"

#include <QDialog>
#include <QImage>

#include <optional>

class DocumentView;
class QLabel;
class QStackedWidget;

// The dialog that shows and prints one order's shipping receipt: company data, the price the order was charged
// with its breakdown from the company's current prices (ReciboDesglose), and on the printed A4 page the company's
// QR codes and promotional text.
// A successful print closes it; a failed one leaves it open.
class ReciboPrintModal : public QDialog {
    Q_OBJECT
public:
    // Which code a download is for.
    enum class Codigo { PorDefecto, Uno, Dos };

    explicit ReciboPrintModal(Orden orden, QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const std::optional<DatosEmpresa> &empresa() const { return m_empresa; }
    const ConfiguracionPrecios &precios() const { return m_precios; }
    bool preciosCargados() const { return m_preciosCargados; }
    const ConfiguracionQRRecibo &configuracionQR() const { return m_qr; }
    bool configuracionQRCargada() const { return m_qrCargado; }
    const std::optional<QString> &direccionWebApp() const { return m_webApp; }
    bool tieneImagen(Codigo codigo) const { return !imagen(codigo).isNull(); }
    bool tieneLogo() const { return !m_logo.isNull(); }
    DocumentView *vistaPrevia() const { return m_vistaPrevia; }

    // The service address of the default code; none while there is no web-app address.
    std::optional<QUrl> _qrImageUrl() const;
    MontosPorMoneda _calcularTotalRecibo() const { return ReciboDesglose::total(m_orden, m_precios); }
    // The printed page as it would be built now.
    ContenidoRecibo contenido() const;

Q_SIGNALS:
    void datosEmpresaCargados();
    void preciosCargadosSignal();
    void configuracionQRCargadaSignal();
    // A press of "Imprimir Recibo" has ended (printed, cancelled or failed).
    void impresionTerminada();

private:
    PageTask<std::optional<QString>> empresaActual();
    PageTask<void> _cargarLogoEmpresa();
    PageTask<void> _cargarConfiguracionPrecios();
    PageTask<void> _cargarConfiguracionQRRecibo();
    PageTask<void> _cargarQRImagen();
    PageTask<void> _cargarQRImagenPersonalizado(QString texto, int n);
    PageTask<void> descargar(Codigo codigo, QString texto);
    PageTask<void> esperarImagen(Codigo codigo);
    PageTask<void> _imprimirRecibo();

    QImage &imagen(Codigo codigo);
    const QImage &imagen(Codigo codigo) const;
    void actualizarVistaPrevia();
    Doc::NodePtr construirVistaPrevia() const;
    void mostrarLogo();

    Orden m_orden;
    bool m_cargando = true;
    std::optional<DatosEmpresa> m_empresa;
    QImage m_logo;
    ConfiguracionPrecios m_precios;
    bool m_preciosCargados = false;
    ConfiguracionQRRecibo m_qr;
    bool m_qrCargado = false;
    std::optional<QString> m_webApp;
    QImage m_qrImage;
    QImage m_qr1Image;
    QImage m_qr2Image;
    int m_descargas[3] = {0, 0, 0}; // downloads in flight per code

    QStackedWidget *m_lugarLogo = nullptr;
    QLabel *m_imagenLogo = nullptr;
    DocumentView *m_vistaPrevia = nullptr;
};
