/*
 * Runs the print dialog for one order's label, from loading the settings to sending the job. The
 * constructor shows a loading page and starts _cargarConfiguracion(), which reads the tenant, then
 * the flags, then the company name and logo into members. terminarCarga() then swaps in the
 * preview and the print button. A press builds the page from those members through
 * EtiquetaPaquete::pagina() and hands it to the print service. The preview has a layout of its
 * own, so a change to the printed label does not reach it.
 */
#include "widgets/ordenes/orden_print_modal.h"
#include "platform/ui/dialogs.h"

#include "platform/clock.h"
#include "platform/http_fetch.h"
#include "platform/log.h"
#include "platform/print_service.h"
#include "platform/qr_code.h"
#include "platform/ui/cards.h"
#include "platform/ui/document_view.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/configuracion_service.h"
#include "services/current_user.h"
#include "services/empresa_service.h"
#include "services/service_text.h"
#include "widgets/ordenes/pie_impresion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcEtiqueta, "quenzar.etiqueta")

using namespace std::chrono_literals;

namespace {

// 5 MiB, or 5,242,880 bytes: the limit given to the logo download in _cargarDatosEmpresa().
constexpr qint64 kLogoOrdenMaxBytes = 5 * 1024 * 1024;

// Starts from the widget's own font, so family and style carry over and just the size and weight
// change.
QFont fuentePx(const QWidget *w, int px, bool bold = false) {
    QFont f = w->font();
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QLabel *etiquetaPx(QWidget *parent, const QString &text, int px, bool bold = false) {
    auto *label = new QLabel(text, parent);
    label->setFont(fuentePx(parent, px, bold));
    // Long names and addresses break onto further lines instead of forcing the dialog wider.
    label->setWordWrap(true);
    return label;
}

// True for a value that is present and has something besides whitespace; callers can dereference
// it afterwards.
bool noEnBlanco(const std::optional<QString> &valor) {
    return valor && !valor->trimmed().isEmpty();
}

} // namespace

OrdenPrintModal::OrdenPrintModal(Orden orden, QWidget *parent)
    : QDialog(parent)
    , m_orden(std::move(orden)) {
    setObjectName(QStringLiteral("OrdenPrintModal"));
    setWindowTitle(QStringLiteral("Imprimir Etiqueta del Paquete"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_paginas = new QStackedWidget(this);
    layout->addWidget(m_paginas, 1);

    // The page shown while the settings load; construirContenido() replaces and deletes it.
    auto *carga = new QWidget(m_paginas);
    carga->setObjectName(QStringLiteral("cargandoConfiguracion"));
    auto *cargaLayout = new QHBoxLayout(carga);
    cargaLayout->setContentsMargins(24, 24, 24, 24);
    cargaLayout->setSpacing(16);
    cargaLayout->addWidget(new Spinner(carga, 28));
    cargaLayout->addWidget(etiquetaPx(carga, QStringLiteral("Cargando configuración..."), 14));
    m_paginas->addWidget(carga);
    resize(300, 100);

    // Comes last because the load ends in construirContenido(), which needs m_paginas and the
    // dialog's layout in place.
    _cargarConfiguracion();
}

// Each early co_return is preceded by terminarCarga(), and the normal path ends in it too, so a
// failed read still leads to a usable dialog instead of leaving the loading page up.
PageTask<void> OrdenPrintModal::_cargarConfiguracion() {
    // Step 1: the company; without a user, a row or a key the flags keep their defaults.
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId(FilasUsuario::ComoMuchoUna);
    // The company data is skipped as well, since there is no tenant to read it for. m_opciones
    // still holds its defaults here, and trasError() gives those same values.
    if (usuario.status == CurrentUserResult::Status::Error) {
        Log::error(lcEtiqueta(), QStringLiteral("Error al cargar configuración: ") + usuario.error);
        m_opciones = m_opciones.trasError();
        terminarCarga();
        co_return;
    }
    const std::optional<QString> tenantId = usuario.tenantId();
    if (!tenantId) {
        terminarCarga();
        co_return;
    }
    // Step 2: the include flags of the moment.
    const LecturaConfiguracion lectura =
        co_await ConfiguracionService::leerConfiguracion(*tenantId, OpcionesEtiqueta::columnas());
    switch (lectura.estado) {
    case LecturaConfiguracion::Estado::Error:
        Log::error(lcEtiqueta(), QStringLiteral("Error al cargar configuración: ") + lectura.error);
        m_opciones = m_opciones.trasError();
        terminarCarga();
        co_return;
    // A company without a settings row is not an error: it gets the defaults, and its name and
    // logo are still read below.
    case LecturaConfiguracion::Estado::SinFila:
        m_opciones = OpcionesEtiqueta{};
        break;
    case LecturaConfiguracion::Estado::Fila:
        m_opciones = OpcionesEtiqueta::desdeConfiguracion(lectura.fila);
        break;
    }
    // Must follow the switch, because incluirLogoEmpresa decides there whether the logo is
    // downloaded.
    co_await _cargarDatosEmpresa(*tenantId);
    terminarCarga();
}

// Takes the tenant id by value, so the coroutine frame holds its own copy across the awaits. The
// name is stored before the logo is tried; each logo problem handled here is logged and leaves
// m_logo null, and the label is then built without it.
PageTask<void> OrdenPrintModal::_cargarDatosEmpresa(QString tenantId) {
    const std::optional<DatosEmpresa> datos = co_await EmpresaService::leerDatos(tenantId);
    if (!datos)
        co_return;
    m_nombreEmpresa = datos->nombre;
    m_logoUrl = datos->logoUrl;
    // Saves the download when the label will not show a logo or no address is stored. m_logoUrl is
    // already set, so logoUrl() reports it either way.
    if (!m_opciones.incluirLogoEmpresa || !noEnBlanco(m_logoUrl))
        co_return;
    HttpFetchLimits limites;
    limites.maxBytes = kLogoOrdenMaxBytes;
    const HttpFetchResult respuesta = co_await httpGet(QUrl(m_logoUrl->trimmed()), limites);
    if (!respuesta.error.isEmpty()) {
        Log::error(lcEtiqueta(), QStringLiteral("Error al descargar el logo: ") + respuesta.describe());
        co_return;
    }
    // A reply that did arrive but is not a plain 200 may carry an error page, so its body is not
    // tried as an image.
    if (respuesta.status != 200) {
        Log::warning(lcEtiqueta(), QStringLiteral("El logo no se pudo descargar: ") + respuesta.describe());
        co_return;
    }
    // fromData() detects the format from the bytes and returns a null image when it cannot decode
    // them, which tieneLogo() then reports as no logo.
    m_logo = QImage::fromData(respuesta.body);
    if (m_logo.isNull())
        Log::warning(lcEtiqueta(), QStringLiteral("El logo descargado no es una imagen"));
}

// The order matters: the signal goes out last, so a listener finds cargando() false and
// vistaPrevia() already set.
void OrdenPrintModal::terminarCarga() {
    m_cargando = false;
    construirContenido();
    Q_EMIT cargaTerminada();
}

// Meant to run once per dialog, from terminarCarga(): besides the page it appends a foot to the
// dialog's layout, and a second run would add another.
void OrdenPrintModal::construirContenido() {
    auto *scroll = new QScrollArea(m_paginas);
    scroll->setObjectName(QStringLiteral("contenidoEtiqueta"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *cuerpo = new QWidget(scroll);
    auto *col = new QVBoxLayout(cuerpo);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(16);

    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(etiquetaPx(cuerpo, QStringLiteral("Imprimir Etiqueta del Paquete"), 20, true), 1);
    auto *cerrar = new QToolButton(cuerpo);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    cerrar->setIcon(Icons::icon(QStringLiteral("close"), QColor(0x42, 0x42, 0x42)));
    cerrar->setAutoRaise(true);
    cerrar->setToolTip(QStringLiteral("Cerrar"));
    connect(cerrar, &QToolButton::clicked, this, &QDialog::reject);
    cabecera->addWidget(cerrar);
    col->addLayout(cabecera);

    auto *datos = new RoundedCard(QColor(0xF5, 0xF5, 0xF5), 8, cuerpo);
    auto *datosLayout = new QVBoxLayout(datos);
    datosLayout->setContentsMargins(16, 12, 16, 12);
    datosLayout->addWidget(etiquetaPx(datos, QStringLiteral("Orden #") + m_orden.numeroOrden, 18, true));
    datosLayout->addWidget(etiquetaPx(datos, QStringLiteral("Destinatario: ") + m_orden.receptor, 14));
    datosLayout->addWidget(etiquetaPx(datos, QStringLiteral("Dirección: ") + m_orden.direccionDestino, 14));
    col->addWidget(datos);

    auto *previa = new RoundedCard(Qt::white, 8, cuerpo);
    previa->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *previaLayout = new QVBoxLayout(previa);
    previaLayout->setContentsMargins(16, 12, 16, 16);
    previaLayout->setSpacing(12);
    auto *titulo = etiquetaPx(previa, QStringLiteral("Vista Previa"), 16, true);
    titulo->setAlignment(Qt::AlignHCenter);
    previaLayout->addWidget(titulo);
    m_vistaPrevia = new DocumentView(previa);
    m_vistaPrevia->setObjectName(QStringLiteral("vistaPrevia"));
    m_vistaPrevia->setContent(construirVistaPrevia());
    previaLayout->addWidget(m_vistaPrevia);
    col->addWidget(previa);
    col->addStretch();

    scroll->setWidget(cuerpo);
    // Taken before the switch, while the loading page is still current. deleteLater() leaves the
    // deletion to the event loop, after the new page is showing.
    QWidget *vieja = m_paginas->currentWidget();
    m_paginas->addWidget(scroll);
    m_paginas->setCurrentWidget(scroll);
    if (vieja)
        vieja->deleteLater();
    // The constructor installs a QVBoxLayout, which makes the static_cast valid. The foot goes
    // into that outer layout and not into the scroll area, so the buttons stay visible while the
    // body scrolls.
    auto *imprimir = PieImpresion::agregar(this, static_cast<QBoxLayout *>(layout()), QStringLiteral("Imprimir"),
                                           QStringLiteral("imprimir"), 24);
    connect(imprimir, &QPushButton::clicked, this, [this] { _imprimirEtiqueta(); });
    // 720 px high where the window has room, else as high as the window (the body scrolls above the foot): 720
    // reached past a 700 px window.
    const QWidget *ventana = parentWidget() ? parentWidget()->window() : nullptr;
    // A 700 px window gives 630; from 800 px upwards 90 % reaches 720 and the cap applies. Without
    // a parent the height is 720.
    resize(480, ventana ? std::min(720, int(ventana->height() * 0.9)) : 720);
}

// Stacks the parts with 8 pt between them, skipping those without data. It reads the loaded
// members, so it has to run after the load; m_logo is non-null just when the flag was on and the
// download succeeded.
Doc::NodePtr OrdenPrintModal::construirVistaPrevia() const {
    QList<Doc::NodePtr> items;
    const auto agregar = [&items](Doc::NodePtr item) {
        if (!items.isEmpty())
            items << Doc::gap(8);
        items << item;
    };
    if (!m_logo.isNull())
        agregar(Doc::image(m_logo, QSizeF(80, 80)));
    if (m_nombreEmpresa)
        agregar(Doc::text(*m_nombreEmpresa, Doc::style(14, true), Qt::AlignHCenter));
    agregar(Doc::text(QStringLiteral("#") + m_orden.numeroOrden, Doc::style(12, true)));
    if (m_orden.cantidadBultos > 0) {
        Doc::BoxStyle marco;
        marco.border = QColor(0x9E, 0x9E, 0x9E);
        marco.borderWidth = 1;
        marco.radius = 4;
        marco.padding = QMarginsF(8, 4, 8, 4);
        agregar(Doc::box(Doc::row({Doc::text(QStringLiteral("📦"), Doc::styleWithSymbols(12)), Doc::gap(6),
                                   Doc::text(QString::number(m_orden.cantidadBultos), Doc::style(12, true))},
                                  Doc::Main::Start, false),
                         marco));
    }
    if (noEnBlanco(m_orden.repartidor))
        agregar(Doc::text(QStringLiteral("Repartidor: ") + *m_orden.repartidor, Doc::style(10), Qt::AlignHCenter));

    // Encodes the id directly instead of going through generarQRBytes(), so a failure is an empty
    // optional to test here and not an exception.
    const std::optional<QrCode> qr = QrCode::encode(m_orden.id, QrCode::Ecc::M);
    Doc::BoxStyle marcoQR;
    marcoQR.fill = Qt::white;
    marcoQR.border = Palette::kVerde;
    marcoQR.borderWidth = 3;
    marcoQR.radius = 8;
    marcoQR.padding = QMarginsF(8, 8, 8, 8);
    Doc::NodePtr dibujoQR;
    if (qr) {
        // The lambda keeps its own copy of the code, because it is run for drawing after the local
        // `qr` has gone.
        dibujoQR = Doc::custom(QSizeF(120, 120), [code = *qr](QPainter &p, const QRectF &r) {
            code.paint(p, r, Palette::kPizarra, Qt::white, 0);
        });
    } else {
        Doc::TextStyle aviso = Doc::style(10, false, false, QColor(0xFF, 0x98, 0x00));
        aviso.italic = true;
        // Has the same 120 × 120 size as the drawn code, so the green frame does not change when
        // the code is missing.
        dibujoQR = Doc::box(Doc::text(QStringLiteral("QR no disponible"), aviso, Qt::AlignHCenter),
                            Doc::BoxStyle{.width = 120, .height = 120});
    }
    agregar(Doc::box(dibujoQR, marcoQR));

    QList<Doc::NodePtr> para;
    para << Doc::text(QStringLiteral("PARA:"), Doc::style(10, true, false, Palette::kGrisTexto)) << Doc::gap(2)
         << Doc::text(m_orden.receptor.toUpper(), Doc::style(12, true));
    if (noEnBlanco(m_orden.telefonoDestinatario))
        para << Doc::gap(2)
             << Doc::text(QStringLiteral("Tel: ") + *m_orden.telefonoDestinatario,
                          Doc::style(11, false, false, Palette::kGrisTexto));
    para << Doc::gap(2) << Doc::text(m_orden.direccionDestino, Doc::style(11, false, false, Palette::kGrisTexto));
    Doc::BoxStyle gris;
    gris.fill = QColor(0xEE, 0xEE, 0xEE);
    gris.radius = 6;
    gris.padding = QMarginsF(12, 10, 12, 10);
    gris.fullWidth = true;
    gris.childAlignment = Qt::AlignLeft | Qt::AlignTop;
    agregar(Doc::box(Doc::column(para, Doc::Cross::Start), gris));
    return Doc::column(items);
}

// Returns the laid-out page and not PDF bytes; _imprimirEtiqueta() does the conversion. The date
// is read on each call, so a dialog left open overnight prints the new day.
Doc::Page OrdenPrintModal::_generarPDF() const {
    ContenidoEtiqueta contenido;
    contenido.orden = m_orden;
    contenido.opciones = m_opciones;
    contenido.nombreEmpresa = m_nombreEmpresa;
    contenido.logo = m_logo;
    contenido.impreso = appClock().now().date();
    if (m_opciones.incluirQR) {
        // A failed code must not stop the print: contenido.qr stays null and pagina() draws the
        // "QR no disponible" box in its place.
        try {
            contenido.qr = QImage::fromData(EtiquetaPaquete::generarQRBytes(m_orden.id), "PNG");
        } catch (const std::exception &e) {
            Log::error(lcEtiqueta(), QStringLiteral("Error al generar el código QR: ") + ServiceText::forLog(e));
        }
    }
    return EtiquetaPaquete::pagina(contenido);
}

PageTask<void> OrdenPrintModal::_imprimirEtiqueta() {
    try {
        const Doc::Page pagina = _generarPDF();
        PrintRequest pedido(QStringLiteral("Document"), QStringLiteral("Imprimir Etiqueta del Paquete"));
        pedido.pdf = Doc::toPdf({pagina}, QStringLiteral("Etiqueta"));
        // Goes to the catch below, so an empty document is logged and shown like any other
        // printing failure.
        if (pedido.pdf.isEmpty())
            throw PrintError("no se pudo generar el documento");
        pedido.pageSizePt = pagina.size;
        // Captures the page by value, so the request does not depend on this local. Both the PDF
        // and the painted output come from the same page and cannot differ in content or date.
        pedido.paintPage = [pagina](QPainter &painter, qreal unitsPerPoint) { pagina.paint(painter, unitsPerPoint); };
        co_await printService().printPdf(this, std::move(pedido));
    } catch (const std::exception &e) {
        // The user and the log get separate wordings of the same exception.
        const QString detalle = ServiceText::forUser(e);
        Log::error(lcEtiqueta(), QStringLiteral("Error al imprimir: ") + ServiceText::forLog(e));
        Dialogs::showCheck(this, QStringLiteral("Error al preparar impresión: ") + detalle);
    }
    // Sits after the try block, so it is emitted whether the print call returned or an exception
    // was caught.
    Q_EMIT impresionTerminada();
}
