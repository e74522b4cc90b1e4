/*
 * Shows an order's receipt in a dialog and prints it, while the company's data, the prices and the
 * code images load in coroutines. The constructor draws a preview from the order alone and starts
 * three loads, which write their results into members; the company and price loads then redraw the
 * preview. Printing reads the code settings again, waits a limited time for the images, copies the
 * members into a ContenidoRecibo and hands the PDF to the print service. A failed load is logged
 * and leaves what was there before, so the receipt can still be printed; a failure to print is
 * also told to the user. The image members and the download counters are shared by the opening
 * loads and by printing.
 */
#include "widgets/ordenes/recibo_print_modal.h"

#include "platform/clock.h"
#include "platform/fallo_propio.h"
#include "platform/http_fetch.h"
#include "platform/log.h"
#include "platform/print_service.h"
#include "platform/settings.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/document_view.h"
#include "platform/ui/icons.h"
#include "platform/ui/network_image.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/configuracion_service.h"
#include "services/current_user.h"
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

Q_LOGGING_CATEGORY(lcRecibo, "quenzar.recibo")

using namespace std::chrono_literals;

namespace {

const QColor kGris666(0x66, 0x66, 0x66);
const QColor kTexto(0x2C, 0x2C, 0x2C);

// Upper limits on what a download may bring: 5,242,880 bytes for a logo and 2,097,152 for a code.
constexpr qint64 kLogoReciboMaxBytes = 5 * 1024 * 1024;
constexpr qint64 kQrMaxBytes = 2 * 1024 * 1024;
// A code's image may take this long in all (download and waits): 50 pauses of 100 ms.
constexpr int kPausas = 50;
constexpr auto kPausa = 100ms;
// The code downloads keep going in the background for at most this long.
constexpr auto kLimiteDescarga = 20s;

// The dialog's texts default to its own ink.
Doc::TextStyle estiloRecibo(qreal size, bool bold = false, bool italic = false, QColor color = kTexto) {
    return Doc::style(size, bold, italic, color);
}

// Callers dereference the optional only after this has answered true; null and empty both count as
// no text.
bool hayTexto(const std::optional<QString> &valor) {
    return valor && !valor->isEmpty();
}

// Starts from the parent's font, so the family is inherited and only size and weight change. The
// size is in pixels, to agree with the layout's fixed measures.
QLabel *etiquetaRecibo(QWidget *parent, const QString &text, int px, bool bold, const QColor &color) {
    auto *label = new QLabel(text, parent);
    QFont f = parent->font();
    f.setPixelSize(px);
    f.setBold(bold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

} // namespace

ReciboPrintModal::ReciboPrintModal(Orden orden, QWidget *parent)
    : QDialog(parent)
    , m_orden(std::move(orden)) {
    setObjectName(QStringLiteral("ReciboPrintModal"));
    setWindowTitle(QStringLiteral("Imprimir Recibo"));
    // The largest size is also the opening one: the window can be made smaller, and then the body
    // scrolls, but not larger.
    setMaximumSize(500, 600);
    resize(500, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header band.
    auto *banda = new QWidget(this);
    banda->setObjectName(QStringLiteral("cabeceraRecibo"));
    banda->setAttribute(Qt::WA_StyledBackground);
    // The selector names the band itself, so its background and rounded corners do not reach the
    // icon, the title or the close button inside it.
    banda->setStyleSheet(QStringLiteral("#cabeceraRecibo { background: %1; border-top-left-radius: 12px; "
                                        "border-top-right-radius: 12px; }")
                             .arg(Palette::kPizarra.name()));
    auto *bandaLayout = new QHBoxLayout(banda);
    bandaLayout->setContentsMargins(20, 14, 12, 14);
    auto *icono = new QLabel(banda);
    icono->setPixmap(Icons::crisp(QStringLiteral("receipt"), Qt::white, 24, devicePixelRatioF()));
    bandaLayout->addWidget(icono);
    bandaLayout->addWidget(etiquetaRecibo(banda, QStringLiteral("Imprimir Recibo"), 20, true, Qt::white), 1);
    auto *cerrar = new QToolButton(banda);
    cerrar->setObjectName(QStringLiteral("cerrar"));
    cerrar->setIcon(Icons::icon(QStringLiteral("close"), Qt::white));
    cerrar->setAutoRaise(true);
    cerrar->setToolTip(QStringLiteral("Cerrar"));
    connect(cerrar, &QToolButton::clicked, this, &QDialog::reject);
    bandaLayout->addWidget(cerrar);
    layout->addWidget(banda);

    // Body: one white card.
    auto *scroll = new QScrollArea(this);
    // Lets the card follow the width of the visible area, so the preview is laid out to the window
    // and not to a width of its own.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *fondo = new QWidget(scroll);
    auto *fondoLayout = new QVBoxLayout(fondo);
    fondoLayout->setContentsMargins(16, 16, 16, 16);
    auto *tarjeta = new RoundedCard(Qt::white, 10, fondo);
    tarjeta->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *tarjetaLayout = new QVBoxLayout(tarjeta);
    tarjetaLayout->setContentsMargins(20, 20, 20, 20);
    tarjetaLayout->setSpacing(12);

    // The order of insertion matters: the spinner is page 0 and the image page 1, and
    // `mostrarLogo` switches between them by index.
    m_lugarLogo = new QStackedWidget(tarjeta);
    m_lugarLogo->setObjectName(QStringLiteral("lugarLogo"));
    m_lugarLogo->setFixedSize(60, 60);
    auto *spinner = new Spinner(m_lugarLogo, 28);
    m_lugarLogo->addWidget(spinner);
    m_imagenLogo = new QLabel(m_lugarLogo);
    m_imagenLogo->setAlignment(Qt::AlignCenter);
    m_lugarLogo->addWidget(m_imagenLogo);
    tarjetaLayout->addWidget(m_lugarLogo, 0, Qt::AlignHCenter);

    m_vistaPrevia = new DocumentView(tarjeta);
    m_vistaPrevia->setObjectName(QStringLiteral("vistaPrevia"));
    tarjetaLayout->addWidget(m_vistaPrevia);
    fondoLayout->addWidget(tarjeta);
    fondoLayout->addStretch();
    scroll->setWidget(fondo);
    layout->addWidget(scroll, 1);

    // The foot is appended to the dialog's outer column, so this must follow the scroll area's
    // insertion; otherwise the buttons would stand above the body.
    auto *imprimir =
        PieImpresion::agregar(this, layout, QStringLiteral("Imprimir Recibo"), QStringLiteral("imprimirRecibo"), 16);
    connect(imprimir, &QPushButton::clicked, this, [this] { _imprimirRecibo(); });

    // All the widgets must exist by now. Without a signed-in user `_cargarLogoEmpresa` ends before
    // its first wait, and so uses the logo's place while the constructor is still running.
    actualizarVistaPrevia();
    // The three loads run side by side; each fills in its part of the preview as it arrives.
    _cargarLogoEmpresa();
    _cargarConfiguracionPrecios();
    _cargarConfiguracionQRRecibo();
}

// The one mapping from a code to its member. It returns a reference because `descargar` stores the
// new image through it; the default code leaves the switch and gets the return at the end.
QImage &ReciboPrintModal::imagen(Codigo codigo) {
    switch (codigo) {
    case Codigo::Uno:
        return m_qr1Image;
    case Codigo::Dos:
        return m_qr2Image;
    case Codigo::PorDefecto:
        break;
    }
    return m_qrImage;
}

const QImage &ReciboPrintModal::imagen(Codigo codigo) const {
    // Reuses the mapping above rather than repeating it. The cast only serves to choose the other
    // overload, and the result goes back as const.
    return const_cast<ReciboPrintModal *>(this)->imagen(codigo);
}

// Separates two outcomes: a failed read throws, while a user without a company gives an empty
// optional. Callers catch the first and log it, and simply skip their reading for the second.
PageTask<std::optional<QString>> ReciboPrintModal::empresaActual() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId(FilasUsuario::ExactamenteUna);
    if (usuario.status == CurrentUserResult::Status::Error)
        throw FalloPropio(usuario.error.toStdString());
    co_return usuario.tenantId();
}

// Fills in the company, the address for the default code and the logo, in that order, so each part
// can be used before the slower ones arrive.
PageTask<void> ReciboPrintModal::_cargarLogoEmpresa() {
    try {
        // Without a signed-in user there is no company to look for. The spinner gives way to the
        // placeholder, and nothing is logged as an error.
        if (!CurrentUser::authId()) {
            m_cargando = false;
            mostrarLogo();
            co_return;
        }
        const std::optional<QString> tenantId = co_await empresaActual();
        if (!tenantId) {
            m_cargando = false;
            mostrarLogo();
            co_return;
        }
        const std::optional<DatosEmpresa> datos = co_await EmpresaService::leerDatos(*tenantId);
        // Thrown to the handler below, so that missing data ends like any other failure: logged,
        // with the placeholder shown.
        if (!datos)
            throw FalloPropio("no se pudieron leer los datos de la empresa");
        m_empresa = datos;
        // Must be set before `_cargarQRImagen`, which returns at once while the address is
        // unknown.
        m_webApp = ReciboDocumento::direccionWebApp(datos->sitioWeb, settings().webAppUrl);
        // Not awaited: the default code downloads alongside the logo, and neither holds up the
        // other.
        _cargarQRImagen();
        // Shows the name and the contact rows now, without waiting for the logo's download.
        actualizarVistaPrevia();
        if (hayTexto(datos->logoUrl)) {
            HttpFetchLimits limites;
            limites.maxBytes = kLogoReciboMaxBytes;
            const HttpFetchResult respuesta = co_await httpGet(QUrl(datos->logoUrl->trimmed()), limites);
            if (respuesta.ok()) {
                // Data that is no image gives a null QImage. The logo then stays null, which gives
                // the icon here and the letter box on paper.
                m_logo = QImage::fromData(respuesta.body);
                if (m_logo.isNull())
                    Log::warning(lcRecibo(), QStringLiteral("El logo descargado no es una imagen"));
            } else {
                Log::error(lcRecibo(), QStringLiteral("Error al descargar el logo: ") + respuesta.describe());
            }
        }
    } catch (const std::exception &e) {
        Log::error(lcRecibo(), QStringLiteral("Error al cargar los datos de la empresa: ") + ServiceText::forLog(e));
    }
    // Reached after success and after a failure alike. The flag must change before `mostrarLogo`,
    // which shows the spinner for as long as it is set.
    m_cargando = false;
    mostrarLogo();
    actualizarVistaPrevia();
    Q_EMIT datosEmpresaCargados();
}

PageTask<void> ReciboPrintModal::_cargarConfiguracionPrecios() {
    try {
        const std::optional<QString> tenantId = co_await empresaActual();
        if (tenantId) {
            const LecturaConfiguracion lectura =
                co_await ConfiguracionService::leerConfiguracion(*tenantId, ConfiguracionPrecios::columnas());
            // Any other state keeps the prices already in `m_precios`, and the preview stays as it
            // was.
            if (lectura.estado == LecturaConfiguracion::Estado::Fila) {
                m_precios = ConfiguracionPrecios::fromJson(lectura.fila);
                actualizarVistaPrevia();
            }
        }
    } catch (const std::exception &e) {
        Log::error(lcRecibo(), QStringLiteral("Error al cargar los precios: ") + ServiceText::forLog(e));
    }
    // Means that the attempt has ended, not that it succeeded: it is set after an error too, so
    // whoever waits for the signal is not left waiting.
    m_preciosCargados = true;
    Q_EMIT preciosCargadosSignal();
}

// Runs when the dialog opens and again for each print, so settings changed in between reach the
// paper. It does not redraw the preview, which shows no codes.
PageTask<void> ReciboPrintModal::_cargarConfiguracionQRRecibo() {
    try {
        const std::optional<QString> tenantId = co_await empresaActual();
        if (tenantId) {
            const LecturaConfiguracion lectura =
                co_await ConfiguracionService::leerConfiguracion(*tenantId, ConfiguracionQRRecibo::columnas());
            // An error is thrown so that it gets logged; a row that does not exist is no error and
            // leaves `m_qr` as it was.
            if (lectura.estado == LecturaConfiguracion::Estado::Error)
                throw FalloPropio(lectura.error.toStdString());
            if (lectura.estado == LecturaConfiguracion::Estado::Fila) {
                m_qr = ConfiguracionQRRecibo::desdeConfiguracion(lectura.fila);
                if (m_qr.activarQR1Recibo && !m_qr.urlQR1Recibo.isEmpty()) {
                    // The download is started without awaiting it, and the wait beside it is what
                    // sets the limit: after 5 s this goes on, while the download may still finish
                    // within its own 20 s and store the image.
                    descargar(Codigo::Uno, m_qr.urlQR1Recibo);
                    co_await esperarImagen(Codigo::Uno);
                }
                // Code 2 starts only when the wait for code 1 is over, so two codes that fail take
                // about 10 s together.
                if (m_qr.activarQR2Recibo && !m_qr.urlQR2Recibo.isEmpty()) {
                    descargar(Codigo::Dos, m_qr.urlQR2Recibo);
                    co_await esperarImagen(Codigo::Dos);
                }
            }
        }
    } catch (const std::exception &e) {
        Log::error(lcRecibo(), QStringLiteral("Error al cargar la configuración de QR: ") + ServiceText::forLog(e));
    }
    m_qrCargado = true;
    Q_EMIT configuracionQRCargadaSignal();
}

// Two kinds of absence: no value while the company's address is unknown, and an invalid QUrl when
// the service's base is not a web address.
std::optional<QUrl> ReciboPrintModal::_qrImageUrl() const {
    if (!m_webApp)
        return std::nullopt;
    return ReciboDocumento::direccionQR(settings().qrImageService, *m_webApp);
}

PageTask<void> ReciboPrintModal::_cargarQRImagen() {
    if (!m_webApp)
        co_return;
    co_await descargar(Codigo::PorDefecto, *m_webApp);
}

PageTask<void> ReciboPrintModal::_cargarQRImagenPersonalizado(QString texto, int n) {
    // Only 1 means code 1; every other number goes to code 2.
    co_await descargar(n == 1 ? Codigo::Uno : Codigo::Dos, texto);
}

// Downloads one code's image and stores it only if everything went well; each failure is logged
// and leaves the earlier image in place. The text is taken by value because the coroutine may
// outlast the caller's string, such as one in `m_qr`, which a new reading replaces.
PageTask<void> ReciboPrintModal::descargar(Codigo codigo, QString texto) {
    if (texto.isEmpty())
        co_return;
    const QUrl url = ReciboDocumento::direccionQR(settings().qrImageService, texto);
    if (!url.isValid()) {
        Log::error(lcRecibo(), QStringLiteral("Sin dirección válida del servicio de códigos QR"));
        co_return;
    }
    HttpFetchLimits limites;
    limites.timeout = kLimiteDescarga;
    limites.maxBytes = kQrMaxBytes;
    // A count and not a flag, because the same code can be downloading twice: once from the
    // opening load and once from printing. It then goes from 2 to 1 to 0. It is raised before the
    // first wait, so an `esperarImagen` called straight afterwards already sees the download.
    int &enCurso = m_descargas[int(codigo)];
    ++enCurso;
    const HttpFetchResult respuesta = co_await httpGet(url, limites);
    // Lowered before the answer is examined, so that each of the returns below leaves the count
    // balanced. No wait lies between here and the storing of the image.
    --m_descargas[int(codigo)];
    // No usable answer from the network comes first; an answer with another status is told apart
    // below, with at most the first 200 bytes of its body in the log.
    if (!respuesta.error.isEmpty()) {
        Log::error(lcRecibo(), QStringLiteral("Error al descargar el código QR: ") + respuesta.error);
        co_return;
    }
    if (respuesta.status != 200) {
        Log::error(lcRecibo(), QStringLiteral("El servicio de QR respondió %1: %2")
                                   .arg(respuesta.status)
                                   .arg(QString::fromUtf8(respuesta.body.left(200))));
        co_return;
    }
    const QImage recibida = QImage::fromData(respuesta.body);
    if (recibida.isNull()) {
        Log::error(lcRecibo(), QStringLiteral("El servicio de QR no devolvió una imagen"));
        co_return;
    }
    // The only place where a code's image is written, after it has been decoded.
    imagen(codigo) = recibida;
}

// Waits while the code's download runs or its image is missing, for at most 5 s in all: a slow or failing
// service never holds the print longer.
PageTask<void> ReciboPrintModal::esperarImagen(Codigo codigo) {
    for (int i = 0; i < kPausas; ++i) {
        // Both conditions are needed. In a second load the earlier image is still there, and
        // without the count it would pass for the new one. The test comes before the pause, so an
        // image that is ready costs no wait.
        if (m_descargas[int(codigo)] == 0 && !imagen(codigo).isNull())
            co_return;
        co_await sleepFor(kPausa);
    }
}

// Takes a copy of the state at this moment: a load that ends later does not alter a receipt
// already being composed.
ContenidoRecibo ReciboPrintModal::contenido() const {
    ContenidoRecibo c;
    c.orden = m_orden;
    c.empresa = m_empresa;
    c.logo = m_logo;
    c.precios = m_precios;
    c.qr = m_qr;
    c.qrPorDefecto = m_qrImage;
    c.qr1 = m_qr1Image;
    c.qr2 = m_qr2Image;
    return c;
}

// Brings the codes up to date, then composes and prints. If both custom codes keep failing, the
// pauses add up to about 20.5 s: 5 + 5 in the reload, 0.5 here and 5 + 5 in the second try,
// besides the time to read the settings.
PageTask<void> ReciboPrintModal::_imprimirRecibo() {
    ProgressDialog *progreso = ProgressDialog::showOver(this, QStringLiteral("Preparando recibo..."));
    co_await _cargarConfiguracionQRRecibo();
    co_await sleepFor(500ms);
    if (m_qr.mostrarQRRecibo) {
        // A second try for a code that the reload did not bring. If it fails as well, the receipt
        // is printed with the "QR no disponible" notice.
        if (m_qr.activarQR1Recibo && !m_qr.urlQR1Recibo.isEmpty() && m_qr1Image.isNull()) {
            descargar(Codigo::Uno, m_qr.urlQR1Recibo);
            co_await esperarImagen(Codigo::Uno);
        }
        if (m_qr.activarQR2Recibo && !m_qr.urlQR2Recibo.isEmpty() && m_qr2Image.isNull()) {
            descargar(Codigo::Dos, m_qr.urlQR2Recibo);
            co_await esperarImagen(Codigo::Dos);
        }
        // The same condition under which the receipt uses the default code: both switches off,
        // whatever images there are.
        if (!m_qr.activarQR1Recibo && !m_qr.activarQR2Recibo && m_qrImage.isNull()) {
            _cargarQRImagen();
            co_await esperarImagen(Codigo::PorDefecto);
        }
    }
    // Closed before the print request, so the progress window does not lie over whatever the print
    // service shows.
    progreso->finish();

    try {
        // Composed once and used for the PDF, the paper size and the painting, so the three agree
        // even if a load ends meanwhile.
        const Doc::Page pagina = ReciboDocumento::pagina(contenido());
        PrintRequest pedido(QStringLiteral("Document"), QStringLiteral("Imprimir Recibo"));
        pedido.pdf = Doc::toPdf({pagina}, QStringLiteral("Recibo"));
        // An empty result is turned into an exception, so it reaches the user by the same path as
        // an error of the print service.
        if (pedido.pdf.isEmpty())
            throw PrintError("no se pudo generar el documento");
        pedido.pageSizePt = pagina.size;
        // The page is captured by value: the request is moved into the print service and must not
        // depend on this function's local variable.
        pedido.paintPage = [pagina](QPainter &painter, qreal unitsPerPoint) { pagina.paint(painter, unitsPerPoint); };
        const PrintOutcome resultado = co_await printService().printPdf(this, std::move(pedido));
        // Only an accepted print closes the dialog. After a cancelled one it stays open, so the
        // user can print again without reopening it.
        if (resultado == PrintOutcome::Accepted) {
            SnackBar::show(this, QStringLiteral("Recibo enviado a impresión"), Palette::kVerde, 4s);
            // Emitted before `accept()`, and the return that follows keeps the emission at the end
            // from running as well: one signal for each attempt.
            Q_EMIT impresionTerminada();
            accept();
            co_return;
        }
        Log::info(lcRecibo(), QStringLiteral("Impresión del recibo cancelada"));
    } catch (const std::exception &e) {
        // The same error in two wordings, one for the user and one for the log. The user's appears
        // in the check message of the dialog's foot.
        const QString detalle = ServiceText::forUser(e);
        Log::error(lcRecibo(), QStringLiteral("Error al imprimir: ") + ServiceText::forLog(e));
        Dialogs::showCheck(this, QStringLiteral("Error al imprimir: ") + detalle);
    }
    Q_EMIT impresionTerminada();
}

// Chooses among three views: the spinner while loading, the company's logo, or a grey icon when
// there is none. It can be called again at any time, since it sets the picture, the style and the
// name anew.
void ReciboPrintModal::mostrarLogo() {
    if (m_cargando) {
        m_lugarLogo->setCurrentIndex(0);
        return;
    }
    if (!m_logo.isNull()) {
        m_imagenLogo->setPixmap(roundedCover(QPixmap::fromImage(m_logo), 60, 8, devicePixelRatioF()));
        // Clears the placeholder's grey background, which would otherwise show through the
        // transparent parts of a logo.
        m_imagenLogo->setStyleSheet(QString());
    } else {
        m_imagenLogo->setPixmap(
            Icons::crisp(QStringLiteral("business"), QColor(0x75, 0x75, 0x75), 32, devicePixelRatioF()));
        m_imagenLogo->setStyleSheet(QStringLiteral("background: #E0E0E0; border-radius: 8px;"));
    }
    m_imagenLogo->setObjectName(m_logo.isNull() ? QStringLiteral("logoMarcador") : QStringLiteral("logoEmpresa"));
    m_lugarLogo->setCurrentIndex(1);
}

// Rebuilds the whole preview from the members instead of changing parts of it, so the order in
// which the loads end does not matter.
void ReciboPrintModal::actualizarVistaPrevia() {
    m_vistaPrevia->setContent(construirVistaPrevia());
}

// Repeats the printed page's sections with its own sizes and texts, so a change to a section
// usually has to be made in `ReciboDocumento::pagina` too. It leaves out the codes and the
// promotional text, and the logo is a separate widget above it.
Doc::NodePtr ReciboPrintModal::construirVistaPrevia() const {
    const std::optional<QString> nombre = m_empresa ? m_empresa->nombre : std::nullopt;
    const auto fila = [](const QString &etiquetaFila, const QString &valor) {
        return Doc::row(
            {Doc::fixedWidth(180, Doc::text(etiquetaFila + QLatin1Char(':'), estiloRecibo(14, true, false, kGris666))),
             Doc::expanded(Doc::text(valor, estiloRecibo(14)))},
            Doc::Main::Start, true);
    };
    QList<Doc::NodePtr> col;
    // Until the company's name arrives, or if it has none, the receipt's title takes its place.
    col << Doc::text(hayTexto(nombre) ? *nombre : QStringLiteral("RECIBO DE ENVÍO"), estiloRecibo(18, true),
                     Qt::AlignHCenter)
        << Doc::gap(6);
    col << Doc::placed(Doc::text(QStringLiteral("Gracias por preferir a ") +
                                     (hayTexto(nombre) ? *nombre : QStringLiteral("nuestra empresa")) +
                                     QStringLiteral(" la agencia más rápida en envíos a Cuba, en nuestras manos tu "
                                                    "paquete llega volando!!"),
                                 estiloRecibo(12, false, true, QColor(0x75, 0x75, 0x75)), Qt::AlignHCenter),
                       Doc::Cross::Stretch)
        << Doc::gap(10);
    col << Doc::text(QStringLiteral("RECIBO DE ENVÍO"), estiloRecibo(14, false, false, QColor(0x75, 0x75, 0x75)))
        << Doc::gap(8) << Doc::rule(1, QColor(0xE0, 0xE0, 0xE0)) << Doc::gap(12);
    col << fila(QStringLiteral("Número de Orden"), QStringLiteral("#") + m_orden.numeroOrden) << Doc::gap(8)
        << fila(QStringLiteral("Emisor"), m_orden.emisor) << Doc::gap(8)
        << fila(QStringLiteral("Destinatario"), m_orden.receptor) << Doc::gap(8)
        << fila(QStringLiteral("Dirección de Entrega"), m_orden.direccionDestino) << Doc::gap(16);

    // The same function as on paper with another look, so the user sees the amounts that will be
    // printed.
    col << ReciboDocumento::cajaPrecios(m_orden, m_precios, ReciboDocumento::AspectoCajaPrecios::vistaPrevia())
        << Doc::gap(14);

    if (m_orden.tieneRemesa) {
        Doc::BoxStyle caja;
        caja.fill = QColor(0xFF, 0xF3, 0xE0);
        caja.border = Palette::kNaranja;
        caja.borderWidth = 1;
        caja.radius = 8;
        caja.padding = QMarginsF(14, 12, 14, 12);
        caja.fullWidth = true;
        caja.childAlignment = Qt::AlignLeft | Qt::AlignTop;
        col << Doc::box(Doc::column({Doc::text(QStringLiteral("Remesa Enviada"), estiloRecibo(16, true)), Doc::gap(4),
                                     Doc::text(ReciboDesglose::textoRemesaEnviada(m_orden), estiloRecibo(14))},
                                    Doc::Cross::Start),
                        caja)
            << Doc::gap(14);
    }
    // The same condition as on the printed page: payment required and not yet made.
    if (m_orden.requierePago && !m_orden.pagado) {
        // Rendered at 40 and placed in a square of 20, which keeps it sharp on a screen with twice
        // the pixel density.
        const QImage aviso = Icons::pixmap(QStringLiteral("warning"), Palette::kRojoError, 40).toImage();
        QList<Doc::NodePtr> cod;
        // This text contains a warning symbol, so it takes the style with symbols rather than the
        // dialog's usual one.
        cod << Doc::row({Doc::image(aviso, QSizeF(20, 20)), Doc::gap(8),
                         Doc::text(QStringLiteral("⚠️ PAGO CONTRA ENTREGA"),
                                   Doc::styleWithSymbols(16, true, Palette::kRojoError))},
                        Doc::Main::Start, false)
            << Doc::gap(8)
            << Doc::text(QStringLiteral("IMPORTANTE: El destinatario debe pagar al recibir la orden"),
                         estiloRecibo(14, true))
            << Doc::gap(8);
        Doc::BoxStyle banda;
        banda.fill = Palette::kRojoError;
        banda.radius = 6;
        banda.padding = QMarginsF(12, 10, 12, 10);
        banda.fullWidth = true;
        cod << Doc::box(
            Doc::row({Doc::text(QStringLiteral("MONTO A COBRAR:"), estiloRecibo(15, true, false, Qt::white)),
                      Doc::text(ReciboDesglose::textoMontoCobrar(m_orden), estiloRecibo(20, true, false, Qt::white))},
                     Doc::Main::SpaceBetween, false),
            banda);
        if (m_orden.notasPago && !m_orden.notasPago->isEmpty())
            cod << Doc::gap(8)
                << Doc::text(QStringLiteral("Nota: ") + *m_orden.notasPago, estiloRecibo(12, false, true, kGris666));
        Doc::BoxStyle caja;
        caja.fill = QColor(0xFE, 0xF2, 0xF2);
        caja.border = Palette::kRojoError;
        caja.borderWidth = 2;
        caja.radius = 8;
        caja.padding = QMarginsF(14, 12, 14, 12);
        caja.fullWidth = true;
        caja.childAlignment = Qt::AlignLeft | Qt::AlignTop;
        col << Doc::box(Doc::column(cod, Doc::Cross::Start), caja) << Doc::gap(14);
    }
    col << Doc::rule(1, QColor(0xE0, 0xE0, 0xE0)) << Doc::gap(12)
        << Doc::placed(Doc::text(QStringLiteral("Datos de Contacto"), estiloRecibo(16, true)), Doc::Cross::Start);
    if (m_empresa) {
        const QList<QPair<QString, std::optional<QString>>> filas = {
            {QStringLiteral("Empresa"), m_empresa->nombre},
            {QStringLiteral("Dirección"), m_empresa->direccion},
            {QStringLiteral("Teléfono"), m_empresa->telefono},
            {QStringLiteral("Email"), m_empresa->emailContacto},
            {QStringLiteral("Sitio Web"), m_empresa->sitioWeb}};
        // Rows without text are skipped. Each gap comes before its row, so a skipped row leaves no
        // hole and nothing trails after the last one.
        for (const auto &[nombreFila, valor] : filas)
            if (hayTexto(valor))
                col << Doc::gap(8) << fila(nombreFila, *valor);
    }
    return Doc::column(col);
}
