// The parts that need libraries the program's start does not (see platform/extra_parts.h): a module of its own, so
// that Qt Print Support, Qt Positioning, QtKeychain, zxing-cpp and libqrencode are loaded only once one of them is
// used.
#include "platform/completion.h"
#include "platform/credential_store.h"
#include "platform/extra_parts.h"
#include "platform/log.h"
#include "platform/position_provider.h"
#include "platform/print_service.h"
#include "platform/ui/dialogs.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include <ZXing/ReadBarcode.h>
#include <qcoro/qcorosignal.h>
#include <qrencode.h>
#include <qt6keychain/keychain.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPosition, "quenzar.platform.position")

namespace {

// Entries are filed under this name together with their key; changing it would put the secrets
// already saved out of reach.
const QString kKeychainService = QStringLiteral("QuenzarPro");

// The store's failure in the program's language (the library's own words are English and often just "Unknown
// error"); its code tells the cases apart in the log only.
CredentialStoreError falloLlavero(const QKeychain::Job &job) {
    FalloAlmacen fallo = FalloAlmacen::Otro;
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
        fallo = FalloAlmacen::SinAlmacen;
        break;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        fallo = FalloAlmacen::AccesoNegado;
        break;
    case QKeychain::CouldNotDeleteEntry:
        fallo = FalloAlmacen::NoSeBorro;
        break;
    case QKeychain::NotImplemented:
        fallo = FalloAlmacen::NoOfrecido;
        break;
    default:
        break;
    }
    Log::warning(lcApp(), QStringLiteral("El almacén de credenciales falló (código %1)").arg(int(job.error())));
    return CredentialStoreError(textoFalloAlmacen(fallo));
}

// The position source's failure in the program's language; its code goes to the log only.
FalloPosicion falloFuente(QGeoPositionInfoSource::Error error) {
    Log::warning(lcPosition(), QStringLiteral("La fuente de posición falló (código %1)").arg(int(error)));
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return FalloPosicion::SinPermiso;
    case QGeoPositionInfoSource::ClosedError:
        return FalloPosicion::ServicioApagado;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return FalloPosicion::TiempoAgotado;
    default:
        return FalloPosicion::Otro;
    }
}

// Each method runs one QtKeychain job and suspends until it has finished, so the event loop goes
// on while the system store works or asks the user. Failures leave as the exception from
// falloLlavero.
class KeychainStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        QKeychain::ReadPasswordJob job(kKeychainService);
        // The job lives in the coroutine's frame. QtKeychain jobs delete themselves after
        // finishing by default, which must not happen to an object that was not made with new.
        job.setAutoDelete(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        // A key with no entry is an ordinary answer, so it gives no value instead of an exception;
        // an entry holding an empty text still gives a value.
        if (job.error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (job.error() != QKeychain::NoError)
            throw falloLlavero(job);
        co_return job.textData();
    }

    QCoro::Task<void> write(QString key, QString secret) override {
        QKeychain::WritePasswordJob job(kKeychainService);
        job.setAutoDelete(false);
        job.setKey(key);
        job.setTextData(secret);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() != QKeychain::NoError)
            throw falloLlavero(job);
    }

    QCoro::Task<void> remove(QString key) override {
        QKeychain::DeletePasswordJob job(kKeychainService);
        job.setAutoDelete(false);
        job.setKey(key);
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        // Removing a key that is not there counts as done, so the call can be repeated.
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
            throw falloLlavero(job);
    }
};

// Shows the print dialog and then takes one of two paths: a PDF target receives the document's
// bytes unchanged, any other printer gets the page painted. Cancelling is an outcome, while
// failures are thrown as PrintError.
class SystemPrintService final : public PrintService {
public:
    QCoro::Task<PrintOutcome> printPdf(QWidget *parent, PrintRequest request) override {
        // The dialog holds only a plain pointer to the printer, so the coroutine keeps it alive
        // across the wait. Afterwards it carries what the user chose.
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(request.jobName);
        printer->setPageLayout(suggestedLayout());
        auto *dialog = new QPrintDialog(printer.get(), parent);
        dialog->setWindowTitle(request.title);
        const int code = co_await Dialogs::open(dialog);
        if (code != QDialog::Accepted)
            co_return PrintOutcome::Cancelled;

        if (printer->outputFormat() == QPrinter::PdfFormat) {
            QFile file(printer->outputFileName());
            // A write that takes fewer bytes than the document has is treated like a file that
            // cannot be opened.
            if (!file.open(QIODevice::WriteOnly) || file.write(request.pdf) != request.pdf.size()) {
                Log::error(
                    lcApp(),
                    QStringLiteral("No se pudo escribir %1: %2").arg(printer->outputFileName(), file.errorString()));
                throw PrintError(QStringLiteral("no se pudo escribir el archivo %1; elige otra carpeta")
                                     .arg(printer->outputFileName()));
            }
            co_return PrintOutcome::Accepted;
        }
        // The paper offered by the dialog is not used: the page keeps the document's own size.
        printer->setFullPage(true);
        // ExactMatch stops Qt from replacing the size with a similar standard one. With zero
        // margins and the full page, the painter's origin is the corner of the paper.
        printer->setPageLayout(
            QPageLayout(QPageSize(request.pageSizePt, QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(printer.get()))
            throw PrintError("no se pudo abrir la impresora");
        // Sizes are in points, 72 to the inch, so the factor is device pixels per point: at 600
        // dpi it is about 8.33.
        if (request.paintPage)
            request.paintPage(painter, printer->resolution() / 72.0);
        // Ended by hand because the painter's destructor would discard the result and a refused
        // job would look printed.
        if (!painter.end())
            throw PrintError("la impresora rechazó el documento");
        co_return PrintOutcome::Accepted;
    }
};

// Qt Positioning behind the interface. The source is made on first use and kept.
class QtPositionProvider final : public PositionProvider {
public:
    QCoro::Task<bool> isLocationServiceEnabled() override {
        // Asking this may itself create the source, or restart a finished replay. A device without
        // any source gives the same answer as a service that is switched off.
        QGeoPositionInfoSource *s = source();
        co_return s && s->error() != QGeoPositionInfoSource::ClosedError;
    }

    QCoro::Task<PositionFix> currentPosition(bool highAccuracy, std::chrono::milliseconds timeout) override {
        QPointer<QGeoPositionInfoSource> s = source();
        if (!s)
            throw PositionError(textoFalloPosicion(FalloPosicion::SinFuente));
        s->setPreferredPositioningMethods(highAccuracy ? QGeoPositionInfoSource::SatellitePositioningMethods
                                                       : QGeoPositionInfoSource::AllPositioningMethods);
        // The last fix is good enough when it is recent: an NMEA replay has no "now".
        const QGeoPositionInfo last = s->lastKnownPosition(!highAccuracy);
        // A valid fix stamped 4 seconds ago is returned without waiting; one stamped 10 seconds
        // ago leads to a new request.
        if (last.isValid() && last.timestamp().secsTo(QDateTime::currentDateTime()) < 10)
            co_return toFix(last);

        // At most one of the two is filled. Both stay empty when the guard timer ends the wait,
        // which is read as a time-out below.
        struct Outcome {
            std::optional<QGeoPositionInfo> info;
            std::optional<FalloPosicion> fallo;
        };
        auto outcome = std::make_shared<Outcome>();
        Completion<bool> done;
        // Receiver of both connections and of the guard timer. It dies with the coroutine, also
        // when an exception leaves it, so late signals from the long-lived source reach no lambda.
        QObject context;
        QObject::connect(s, &QGeoPositionInfoSource::positionUpdated, &context,
                         [outcome, done](const QGeoPositionInfo &info) {
                             // The first event wins; a second one arriving before the coroutine
                             // resumes must not overwrite the outcome.
                             if (!done.isCompleted()) {
                                 outcome->info = info;
                                 done.complete(true);
                             }
                         });
        QObject::connect(s, &QGeoPositionInfoSource::errorOccurred, &context,
                         [outcome, done](QGeoPositionInfoSource::Error error) {
                             if (!done.isCompleted()) {
                                 outcome->fallo = falloFuente(error);
                                 done.complete(false);
                             }
                         });
        // The source's own time-out may never come (a replay that ended): a guard of our own.
        QTimer::singleShot(timeout + std::chrono::milliseconds(500), &context, [done] { done.complete(false); });
        // Sent after the connections are made, so a quick answer is not missed. With a timeout of
        // 10000 ms the guard fires at 10500, which leaves the source time to report its own
        // time-out first.
        s->requestUpdate(int(timeout.count()));
        co_await done;
        // An update carrying an invalid position counts as a failure and, with no error recorded,
        // ends as TiempoAgotado.
        if (outcome->info && outcome->info->isValid())
            co_return toFix(*outcome->info);
        throw PositionError(textoFalloPosicion(outcome->fallo.value_or(FalloPosicion::TiempoAgotado)));
    }

private:
    static PositionFix toFix(const QGeoPositionInfo &info) {
        PositionFix fix;
        fix.latitude = info.coordinate().latitude();
        fix.longitude = info.coordinate().longitude();
        // An attribute the source does not supply becomes 0.0, which a reader of the fix cannot
        // tell from a measured zero.
        auto attr = [&info](QGeoPositionInfo::Attribute a) { return info.hasAttribute(a) ? info.attribute(a) : 0.0; };
        fix.accuracy = attr(QGeoPositionInfo::HorizontalAccuracy);
        fix.heading = attr(QGeoPositionInfo::Direction);
        fix.speed = attr(QGeoPositionInfo::GroundSpeed);
        fix.timestamp = info.timestamp().toLocalTime();
        return fix;
    }

    QGeoPositionInfoSource *source() {
        // A replay that has handed over its last fix starts again from the first: the demo drive goes on for as
        // long as the program runs, so the courier keeps showing online.
        if (m_replayFile && m_replayFile->atEnd()) {
            // m_source is set whenever m_replayFile is, so it needs no check. Deletion waits for
            // the event loop in case a signal from either object is still being handled, while the
            // pointers are cleared now so that the code below builds a new pair.
            m_source->deleteLater();
            m_replayFile->deleteLater();
            m_source = nullptr;
            m_replayFile = nullptr;
            m_tried = false;
        }
        // Also remembers a failed attempt: the null result is returned again without another
        // search or log line.
        if (m_tried)
            return m_source;
        m_tried = true;
        const QString nmea = qEnvironmentVariable("QUENZAR_NMEA_FILE");
        if (!nmea.isEmpty()) {
            auto *file = new QFile(nmea, this);
            if (file->open(QIODevice::ReadOnly)) {
                // Simulation mode spaces the fixes by the times recorded in the log instead of
                // delivering them all at once.
                auto *replay = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, this);
                replay->setDevice(file);
                m_source = replay;
                m_replayFile = file;
                Log::info(lcPosition(), QStringLiteral("Posiciones leídas del registro NMEA %1").arg(nmea));
            } else {
                // There is no fallback to the device's own source: with the variable set and the
                // file unreadable, m_source stays null and currentPosition throws SinFuente.
                delete file;
                Log::warning(lcPosition(), QStringLiteral("No se pudo abrir el registro NMEA %1").arg(nmea));
            }
        } else {
            m_source = QGeoPositionInfoSource::createDefaultSource(this);
            if (!m_source)
                Log::warning(lcPosition(), QStringLiteral("Este dispositivo no tiene fuente de posición"));
        }
        return m_source;
    }

    bool m_tried = false;
    // Child of this provider, which deletes it; replaced only when a replay starts over.
    QGeoPositionInfoSource *m_source = nullptr;
    QFile *m_replayFile = nullptr; // the NMEA log being replayed, if any
};

// Returns the text of every valid code found in the picture, so one image may give several, and
// none gives an empty list.
QStringList decodeCodes(const QImage &image) {
    if (image.isNull())
        return {};
    // The view below only points into these pixels, so this image has to outlive the reading.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Any);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // The row length is passed separately because Qt pads rows to 4 bytes: a picture 101 pixels
    // wide normally takes 104 bytes a row.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts << QString::fromStdString(result.text());
    }
    return texts;
}

// Byte mode keeps the text exactly; beyond ASCII an ECI header says the bytes are UTF-8, or readers guess
// another character set.
QRcode *encodeUtf8(const QByteArray &utf8, QRecLevel level) {
    // Plain char may be signed, in which case the bytes of "ñ", C3 B1, would be negative and pass
    // as ASCII without the cast.
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return (unsigned char)c < 0x80; });
    // Version 0 lets libqrencode pick the smallest symbol that holds the data.
    QRinput *input = QRinput_new2(0, level);
    if (!input)
        return nullptr;
    QRcode *code = nullptr;
    // The header has to go in before the bytes it describes; for ASCII text the first test already
    // holds and no header is added.
    if ((ascii || QRinput_appendECIheader(input, 26) == 0) &&
        QRinput_append(input, QR_MODE_8, int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData())) ==
            0)
        code = QRcode_encodeInput(input);
    // Reached on success and on failure alike, so the input is never leaked; the finished symbol
    // does not depend on it.
    QRinput_free(input);
    return code;
}

// Gives the modules row by row, true for dark, and their number per side in *side, which is
// written only on success. A level outside 0 to 3 is clamped: -1 acts as L and 7 as H.
std::optional<QVector<bool>> encodeQr(const QByteArray &utf8, int level, int *side) {
    constexpr QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    QRcode *code = encodeUtf8(utf8, kLevels[std::clamp(level, 0, 3)]);
    if (!code)
        return std::nullopt;
    *side = code->width;
    // The smallest symbol is 21 modules wide and so gives 441 entries.
    QVector<bool> dark(code->width * code->width);
    // Only the lowest bit of each byte is the colour; the others tell libqrencode what the module
    // is for.
    for (int i = 0; i < code->width * code->width; ++i)
        dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return dark;
}

} // namespace

// Exported under a plain C name, so it can be found by name at run time. Each of the three
// factories makes a new object that the caller owns, whereas the table is one static, valid while
// the module stays loaded.
extern "C" Q_DECL_EXPORT const ExtraParts *quenzarExtraParts() {
    static const ExtraParts parts{
        [] { return std::unique_ptr<PrintService>(new SystemPrintService); },
        [] { return std::unique_ptr<PositionProvider>(new QtPositionProvider); },
        [] { return std::unique_ptr<CredentialStore>(new KeychainStore); },
        &decodeCodes,
        &encodeQr,
    };
    return &parts;
}
