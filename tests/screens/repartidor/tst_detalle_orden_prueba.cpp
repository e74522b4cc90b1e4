// quenzar-test: backend
// quenzar-test: timeout 240
// quenzar-test: cost 60
// Proof of delivery on the courier's order detail: the photo and the signature, stored online or queued
// offline and replayed, against the local backend.
#include "platform/app_form.h"
#include "platform/image_picker.h"
#include "platform/signature_pad.h"
#include "platform/ui/snack_bar.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "services/offline_storage_service.h"
#include "services/prueba_entrega_service.h"
#include "services/sync_service.h"
#include "support/app_harness.h"
#include "support/courier_fixture.h"
#include "support/courier_ui.h"
#include "support/fake_capture.h"
#include "support/fake_platform.h"
#include "support/page_probe.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>

using namespace std::chrono_literals;

using CourierUi::saveShot;
using CourierUi::snack;
using Probe::queued;
using Probe::sign;
using Probe::waitDialog;

namespace {

// Counts the plain files in the picker's folder. Cases compare the count before and after instead
// of expecting zero, so a picture left by an earlier case does not disturb them.
int pictures() {
    return int(QDir(ImagePicker::folder()).entryList(QDir::Files).size());
}

// Counts the pixels whose grey value lies in the lower half of qGray's 0 to 255 range. Black gives
// 0 and counts, white gives 255 and does not, so a blank white sheet yields 0 whatever its size.
int darkPixels(const QImage &image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

} // namespace

// Cases run one after another in a single object: the device, the temporary folder and the photo
// are made once in initTestCase(), while the fakes, the client and the fixture's rows are set up
// again by init() before each case and each data row. The queue and the pending photos are reached
// through singletons, so they are not tied to one page or one AppHarness.
class TestDetalleOrdenPrueba : public QObject {
    Q_OBJECT

    CourierDevice *device = nullptr;
    // Deleted with its contents when the test object goes, so it outlives the cases that write
    // signature folders into it.
    QTemporaryDir temporal;
    CourierFixture fx;
    FakeImagePicker *picker = nullptr;
    // QImage shares its pixels between copies until one is written to, so giving it to each new
    // picker copies no picture.
    QImage photo;

    // Puts the detail over an empty first page and returns once two separate loads are done: the
    // order's first reload and the company's photo setting. Both are needed, because what "Marcar
    // Entregado" does next depends on the state of the order and on whether a photo is mandatory.
    // A case that presses earlier could meet another dialog than the one it waits for.
    DetalleOrdenScreen *open(AppHarness &app, const Orden &orden) {
        app.start(new QWidget);
        auto *page = new DetalleOrdenScreen(orden);
        app.navigator()->push(page, Transition::None);
        ESPERAR_O_FALLAR([&] { return page->recargasTerminadas() >= 1 && page->configuracionFotoCargada(); },
                         kEsperaLarga);
        return page;
    }

    // Opens the photo from the pending-items dialog, as the courier does.
    static bool takePhoto(DetalleOrdenScreen *page) {
        // Relies on init() having made the photo mandatory: an order without one then answers with
        // the pending-items dialog. True only says that "Tomar Foto" was clicked. The capture and
        // the upload go on afterwards, so callers still have to wait for the snack bar, the
        // capture count or the page's state.
        if (!Probe::pressWhenEnabled(page, "Marcar Entregado"))
            return false;
        QDialog *d = waitDialog("No se puede entregar");
        return d && Ui::click(d, "Tomar Foto");
    }

    // Opens the signature dialog through a delivery of an order that asks for one.
    static QDialog *openSignature(DetalleOrdenScreen *page) {
        // Null when the button is never enabled or the dialog does not come, so callers check the
        // pointer before using it. The cases that call this first switch the mandatory photo off,
        // otherwise the missing photo would stand in the way of the delivery.
        return Probe::pressWhenEnabled(page, "Marcar Entregado") ? waitDialog("Firma del Cliente") : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        // A temporary folder of its own: tests and programs running beside this one write signature folders too.
        QVERIFY(temporal.isValid());
        // On Unix QDir::tempPath() reads TMPDIR at each call, so the service's "firmas_" folders
        // and the cases that list them with QDir::temp() meet in this folder.
        qputenv("TMPDIR", temporal.path().toLocal8Bit());
        setAppForm(AppForm::Phone);
        device = new CourierDevice;
        // What the camera hands over, made once: every case's picker shares it.
        photo = QImage(2048, 1536, QImage::Format_RGB32);
        // A QImage made from a size alone has undefined pixels. The size matters too: 2048 x 1536
        // is twice 1024 x 768, the size the upload is expected to have.
        photo.fill(QColor(0xC0, 0x70, 0x30));
    }

    // Runs before each data row as well as each case. The fakes come first, so that nothing after
    // them reaches the real credential store, browser or camera. The device is attached once the
    // new client exists, and is put online before the fixture's company is written.
    void init() {
        FakeCredentialStore::install();
        FakeUrlOpener::install();
        picker = FakeImagePicker::install();
        // Cases compare the captures with 0 or 1, so the picker installed here has to start
        // counting from zero.
        picker->picture = photo;
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        device->attach();
        device->setOnline(true);
        // The mandatory photo is what takePhoto() builds on. The signature cases turn it off again
        // for their own company.
        QVERIFY(fx.create({{"foto_entrega_obligatoria", true}}));
    }

    // A failed check returns from its case at once, possibly while offline. Going online here, and
    // not at the end of each case, covers that exit too.
    void cleanup() { device->setOnline(true); }

    // ---- Photo --------------------------------------------------------------------------------------------

    void photoRefusedOutsideDelivery() {
        // Offline, the page keeps the state it holds: a "LISTO PARA RECOGER" that is no branch pickup.
        const QString id = fx.insertOrder({{"estado", "LISTO PARA RECOGER"}});
        // Before the page opens, not after: an online reload would write this state back as "EN
        // REPARTO", and the refusal could not be seen.
        device->setOnline(false);
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        QCOMPARE(page->ordenActual().estado, QString("LISTO PARA RECOGER"));
        QVERIFY(takePhoto(page));
        QTRY_COMPARE(snack(app.window()),
                     QString("⚠️ Solo puedes tomar la foto cuando la orden está en \"EN REPARTO\" o \"LISTO PARA "
                             "RECOGER\" (recogida en sucursal)"));
        // The state is checked before the camera, so the courier does not take a picture that
        // would then be thrown away.
        QCOMPARE(picker->captures, 0);
    }

    void photoOnlineIsStoredUnderTheCompanyAndSetOnTheOrder() {
        const QString id = fx.insertOrder();
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        QVERIFY(takePhoto(page));
        QTRY_COMPARE_WITH_TIMEOUT(snack(app.window()), QString("✅ Foto subida exitosamente"), kEsperaLarga);
        // One press, one capture: a second one would mean that the page had started the work
        // twice.
        QCOMPARE(picker->captures, 1);
        const QString url = fx.row(id).value("foto_entrega").toString();
        // The name is built from the company's folder, the order, a run of digits and 16
        // hexadecimal digits. The ids are UUIDs, which hold no character special to a regular
        // expression, so they go in unescaped. The start is left open because the host varies; the
        // end is fixed, so nothing may follow ".jpg".
        const QRegularExpression shape("/storage/v1/object/public/fotos-perfil/" + fx.company.id + "/entrega_" + id +
                                       "_[0-9]+_[0-9a-f]{16}\\.jpg$");
        QVERIFY2(shape.match(url).hasMatch(), qPrintable(url));
        QCOMPARE(page->fotoEntrega(), std::optional<QString>(url));
        // Fetched back through its public address, which proves that the stored bytes are a
        // readable JPEG. The camera's 2048 x 1536 arrives halved on both sides, in the same
        // proportion.
        QCOMPARE(QImage::fromData(Probe::fetch(url), "JPEG").size(), QSize(1024, 768));
        // Uploaded: the device's copy and its record are gone.
        QVERIFY(OfflineStorageService::instance().pendingPhotos().isEmpty());
        QVERIFY(QDir(ImagePicker::folder()).entryList(QDir::Files).isEmpty());
        // An operation left here would upload the same photo again at the next replay.
        QVERIFY(queued(id, "upload_photo").isEmpty());
        QVERIFY(!page->procesando());
    }

    void photoOfflineWaitsInTheQueueAndIsReplayed() {
        const QString id = fx.insertOrder();
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        // Only after open(), so the order and the photo setting were read online and the network
        // is lost just before the picture.
        device->setOnline(false);
        QVERIFY(takePhoto(page));
        QTRY_COMPARE(snack(app.window()), QString("✅ Foto guardada (modo offline)"));
        // The snack bar above is awaited first; fotoEntrega() is an optional and is read here
        // without asking whether it holds anything.
        QVERIFY(page->fotoEntrega()->startsWith("local://"));
        const QString file = page->fotoEntrega()->mid(8);
        QVERIFY(QFile::exists(file));
        const auto ops = queued(id, "upload_photo");
        QCOMPARE(ops.size(), 1);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The queued operation carries the picture itself, byte for byte the same as the file, and
        // not just a path to it.
        QCOMPARE(ops[0].value("data").toObject().value("photo_base64").toString(),
                 QString::fromLatin1(f.readAll().toBase64()));
        QVERIFY(fx.row(id).value("foto_entrega").isNull()); // the row is not touched
        // The queue and the list of pending photos are two records of one picture. The second ties
        // the file to its order.
        const auto pending = OfflineStorageService::instance().pendingPhotos();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending[0].filePath, file);
        QCOMPARE(pending[0].ordenId, id);

        // Regaining the connection is enough to start the replay; nothing else is called.
        device->setOnline(true);
        QTRY_VERIFY_WITH_TIMEOUT(!fx.row(id).value("foto_entrega").isNull(), kEsperaLarga);
        QVERIFY(fx.row(id).value("foto_entrega").toString().contains("/" + fx.company.id + "/entrega_" + id + "_"));
        // The file may go a little after the row is written, so its removal is waited for
        // separately.
        QTRY_VERIFY(!QFile::exists(file));
        QVERIFY(OfflineStorageService::instance().pendingPhotos().isEmpty());
    }

    void pendingPhotosBelongToTheCourierWhoTookThem() {
        const QString id = fx.insertOrder();
        QString file;
        {
            // The block ends the first courier's page and window before anyone else signs in. The
            // path is copied out to "file" because the page dies with the block.
            AppHarness app;
            DetalleOrdenScreen *page = open(app, fx.orden(id));
            device->setOnline(false);
            QVERIFY(takePhoto(page));
            QTRY_VERIFY(page->fotoEntrega() && page->fotoEntrega()->startsWith("local://"));
            file = page->fotoEntrega()->mid(8);
        }
        QCOMPARE(OfflineStorageService::instance().pendingPhotos().size(), 1);
        // Another courier signs in on the same phone: he neither sees nor uploads the first one's photo.
        const TestBackend::User other = fx.otherCourier("Segundo Repartidor");
        QVERIFY(signInClient(other.email, other.password));
        // The account changes but the operation is not lost: queued() shows what belongs to the
        // courier signed in, and the first one's work comes back with him below.
        QTRY_VERIFY(queued(id, "upload_photo").isEmpty());
        QVERIFY(OfflineStorageService::instance().pendingPhotos().isEmpty());
        // Knowing the path is not enough to remove a photo: the call answers false and the file
        // stays for its owner.
        QVERIFY(!OfflineStorageService::instance().removePendingPhoto(file));
        QVERIFY(QFile::exists(file));
        // Back online: a replay would start right here, within the change of connectivity; none does.
        device->setOnline(true);
        QVERIFY(!SyncService::instance().isSyncing());
        QVERIFY(fx.row(id).value("foto_entrega").isNull());
        // Back to the first courier: his photo is his again and goes up.
        QVERIFY(signInClient(fx.courier.email, fx.courier.password));
        QTRY_VERIFY_WITH_TIMEOUT(!fx.row(id).value("foto_entrega").isNull(), kEsperaLarga);
        QTRY_VERIFY(!QFile::exists(file));
    }

    // A photo the backend refuses is not kept: it would stay on the phone for ever, neither sent nor removed.
    void refusedPhotoLeavesNothingOnThePhone() {
        const QString id = fx.insertOrder();
        const int before = pictures();
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        fx.update(id, {{"repartidor_nombre", "Luisa Pérez"}}); // reassigned while the page is open
        QVERIFY(takePhoto(page));
        // Only the start is compared, since the reason that follows comes from the refusal itself.
        QTRY_VERIFY_WITH_TIMEOUT(snack(app.window()).startsWith("❌ Error al subir la foto: "), kEsperaLarga);
        QTRY_VERIFY(!page->procesando());
        QVERIFY(!page->fotoEntrega());
        QVERIFY(fx.row(id).value("foto_entrega").isNull());
        QVERIFY(OfflineStorageService::instance().pendingPhotos().isEmpty());
        QCOMPARE(pictures(), before);
        QVERIFY(queued(id).isEmpty());
    }

    // The same for a proof sent under another company's key: refused by the backend, nothing stays behind.
    void proofRefusedByTheBackendLeavesNothingBehind_data() {
        QTest::addColumn<bool>("photo");
        QTest::newRow("photo") << true;
        QTest::newRow("signature") << false;
    }
    void proofRefusedByTheBackendLeavesNothingBehind() {
        // Within this case the flag hides the member image of the same name; the picker already
        // holds its copy from init().
        QFETCH(bool, photo);
        const QString id = fx.insertOrder();
        // The courier stays signed in to the fixture's company. Just the company id handed to the
        // service differs, so it is the backend that has to refuse.
        const QString otherCompany = fx.backend.createCompany().id;
        // Names are kept, not a number: a folder removed and another one added would leave the
        // count unchanged.
        const QStringList signatureFolders = QDir::temp().entryList({"firmas_*"}, QDir::Dirs);
        const int before = pictures();
        QWidget page;
        PruebaGuardada r;
        if (photo)
            r = runTask(PruebaEntregaService::tomarFotoEntrega(&page, id, otherCompany, {}));
        else
            r = runTask(PruebaEntregaService::guardarFirma(QByteArray("png bytes"), id, otherCompany));
        // Refused is a result of its own. Taken for a lost connection, the proof would be queued
        // and refused again at each replay.
        QCOMPARE(r.destino, DestinoPrueba::Rechazada);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(OfflineStorageService::instance().pendingPhotos().isEmpty());
        QCOMPARE(pictures(), before);
        QCOMPARE(QDir::temp().entryList({"firmas_*"}, QDir::Dirs), signatureFolders);
        QVERIFY(queued(id).isEmpty());
        // The pattern covers whatever lies under the other company's folder, so an object stored
        // with an unexpected name would be found too.
        QCOMPARE(fx.backend.query("select 1 from storage.objects where name like ?", {otherCompany + "/%"}).size(), 0);
    }

    // The page went while the camera was open: the picture that arrives afterwards is not kept.
    void pictureArrivingAfterItsPageWentIsDropped() {
        const QString id = fx.insertOrder();
        const int before = pictures();
        CaptureGate gate;
        // The fake picker now waits for the gate before handing over its picture, which leaves
        // time to destroy the page in between.
        picker->hold = &gate;
        {
            AppHarness app;
            DetalleOrdenScreen *page = open(app, fx.orden(id));
            QVERIFY(takePhoto(page));
            // The capture must have begun before the block ends, otherwise the page would go
            // before the camera opened and the case would prove nothing.
            QTRY_COMPARE(picker->captures, 1);
        }
        // The gate is a local object and the picker holds its plain address, so the picker must
        // let go of it before the case returns.
        picker->hold = nullptr;
        Q_EMIT gate.released();
        // Runs the calls that the release has queued. Without it the checks below would pass
        // before a late picture had a chance to be stored.
        drainQueuedCalls();
        QCOMPARE(pictures(), before);
        QVERIFY(OfflineStorageService::instance().pendingPhotos().isEmpty());
        QVERIFY(queued(id).isEmpty());
        QVERIFY(fx.row(id).value("foto_entrega").isNull());
    }

    void cameraCancelledOrFailing_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        // An empty message stands for no snack bar at all: a courier who cancels has nothing to be
        // told.
        QTest::newRow("cancelled") << true << ""
                                   << "";
        QTest::newRow("camera fails") << false << "cámara ocupada"
                                      << "❌ Error al tomar la foto: cámara ocupada";
    }
    void cameraCancelledOrFailing() {
        QFETCH(bool, cancel);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        picker->cancel = cancel;
        picker->failure = failure;
        const QString id = fx.insertOrder();
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        // Taken before the photo, so a message that comes and goes while the case waits is still
        // found.
        const qsizetype marca = Ui::snackMark();
        QVERIFY(takePhoto(page));
        // The capture is awaited first because procesando() can also be false before the work has
        // started.
        QTRY_COMPARE(picker->captures, 1);
        QTRY_VERIFY(!page->procesando());
        if (!message.isEmpty())
            QTRY_COMPARE(Ui::newestSnackSince(marca), message);
        else
            QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
        QVERIFY(!page->fotoEntrega());
        QVERIFY(SyncService::instance().pendingOperations().isEmpty());
    }

    // ---- Signature ----------------------------------------------------------------------------------------

    void signatureOnlineIsStoredAndSetOnTheOrder() {
        // Written before the page opens, since the page reads this setting while it loads.
        fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = false where tenant_id = ?::uuid",
                        {fx.company.id});
        const QString id = fx.insertOrder({{"requiere_firma", true}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        QDialog *d = openSignature(page);
        QVERIFY(d);
        QVERIFY(Ui::showsText(d, "Por favor, solicite al cliente que firme en el área de abajo:"));
        QVERIFY(!Ui::button(d, "Usar Anterior")); // the page held no signature
        // An empty pad is not a signature.
        QVERIFY(Ui::click(d, "Guardar Firma"));
        QCOMPARE(Ui::dialogCheck(d), QString("Por favor, solicite al cliente que firme"));
        QVERIFY(d->isVisible());
        sign(d);
        saveShot(d, "dialogo_firma");
        QVERIFY(Ui::click(d, "Guardar Firma"));
        // The confirmation comes after the upload, so the row below can be read without waiting
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(waitDialog("Confirmar Entrega"), kEsperaLarga);
        const QString url = fx.row(id).value("firma_url").toString();
        const QRegularExpression shape("/storage/v1/object/public/firmas/" + fx.company.id + "/firma_" + id +
                                       "_[0-9]+_[0-9a-f]{16}\\.png$");
        QVERIFY2(shape.match(url).hasMatch(), qPrintable(url));
        QCOMPARE(page->firmaUrl(), std::optional<QString>(url));
        const QImage png = QImage::fromData(Probe::fetch(url), "PNG");
        QVERIFY(!png.isNull());
        // A blank pad has no dark pixel at all, so the count proves that the drawing reached the
        // stored file.
        QVERIFY(darkPixels(png) > 200);                    // the strokes
        // A point near the corner, away from the strokes. QColor compares the alpha as well, so a
        // transparent background would not pass as white.
        QCOMPARE(png.pixelColor(2, 2), QColor(Qt::white)); // on white
        // Cancelled, so the order is not delivered and no dialog is left open when the window
        // goes.
        QVERIFY(Ui::click(waitDialog("Confirmar Entrega"), "Cancelar"));
    }

    // The phone cannot keep the signature (its temporary folder cannot be made: the system says "Not a
    // directory"): the dialog tells the courier the program's sentence of it and what to do, never the system's
    // words nor only that it failed; nothing is stored.
    void aSignatureThePhoneCannotKeepSaysWhy() {
        fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = false where tenant_id = ?::uuid",
                        {fx.company.id});
        const QString id = fx.insertOrder({{"requiere_firma", true}});
        // A path that is a file cannot hold folders, whoever runs the test. Taking away write
        // permission would not stop an administrator.
        QTemporaryFile noEsCarpeta;
        QVERIFY(noEsCarpeta.open());
        const QByteArray antes = qgetenv("TMPDIR");
        // Runs on each way out, including a failed check. Declared after "antes", it is destroyed
        // before the value it refers to.
        const auto restaurar = qScopeGuard([&antes] {
            if (antes.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", antes);
        });
        // Only now, because the temporary file above had itself to be created in the real
        // temporary folder.
        qputenv("TMPDIR", QFile::encodeName(noEsCarpeta.fileName()));
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        QDialog *d = openSignature(page);
        QVERIFY(d);
        sign(d);
        QVERIFY(Ui::click(d, "Guardar Firma"));
        QTRY_VERIFY_WITH_TIMEOUT(!Ui::dialogCheck(d).isEmpty(), kEsperaLarga);
        QCOMPARE(Ui::dialogCheck(d),
                 QString("Error: no se pudo guardar la firma en el teléfono; revisa que quede espacio libre"));
        QVERIFY(d->isVisible());
        QVERIFY(fx.row(id).value("firma_url").isNull());
    }

    void signatureOfflineIsQueuedAndReplayed() {
        fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = false where tenant_id = ?::uuid",
                        {fx.company.id});
        const QString id = fx.insertOrder({{"requiere_firma", true}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        device->setOnline(false);
        QDialog *d = openSignature(page);
        QVERIFY(d);
        sign(d);
        QVERIFY(Ui::click(d, "Guardar Firma"));
        QDialog *confirm = waitDialog("Confirmar Entrega");
        QVERIFY(confirm);
        QVERIFY(page->firmaUrl()->startsWith("local://"));
        const QString file = page->firmaUrl()->mid(8);
        QVERIFY(QFileInfo(file).absolutePath().startsWith(QDir::tempPath() + "/firmas_"));
        QVERIFY(QFileInfo(file).fileName().startsWith("firma_" + id + "_"));
        // One signature, one operation, although its local copy is already on the page.
        QCOMPARE(queued(id, "upload_firma").size(), 1);
        QVERIFY(fx.row(id).value("firma_url").isNull());
        QVERIFY(Ui::click(confirm, "Confirmar"));
        // The delivery joins the queue behind the signature it depends on.
        QTRY_COMPARE(queued(id, "mark_delivered").size(), 1);

        device->setOnline(true);
        QTRY_COMPARE_WITH_TIMEOUT(fx.row(id).value("estado").toString(), QString("ENTREGADO"), kEsperaLarga);
        // Read without waiting once the order is delivered, so the replay must have set the
        // signature first. A replayed signature lies under "firmas-entrega", one sent directly
        // under "firmas".
        QVERIFY(fx.row(id).value("firma_url").toString().contains("/firmas-entrega/" + fx.company.id + "/firma_" + id));
        QTRY_VERIFY(!QFile::exists(file));
    }

    void dismissedSignatureStopsTheDelivery_data() {
        QTest::addColumn<bool>("outside");
        QTest::newRow("the back key") << false;
        QTest::newRow("a tap outside") << true;
    }
    void dismissedSignatureStopsTheDelivery() {
        QFETCH(bool, outside);
        fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = false where tenant_id = ?::uuid",
                        {fx.company.id});
        const QString id = fx.insertOrder({{"requiere_firma", true}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        QDialog *d = openSignature(page);
        QVERIFY(d);
        // Both ways out must end alike: the dialog closes without a signature and the delivery
        // stops there.
        if (outside)
            QVERIFY(Ui::tapOutside(page));
        else
            QTest::keyClick(d, Qt::Key_Escape);
        QTRY_COMPARE(snack(app.window()), QString("❌ No se puede entregar sin la firma del cliente"));
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN REPARTO"));
    }

    void useTheEarlierSignatureOnlyWhenThereIsOne_data() {
        QTest::addColumn<bool>("previous");
        QTest::newRow("with an earlier signature") << true;
        QTest::newRow("without") << false;
    }
    void useTheEarlierSignatureOnlyWhenThereIsOne() {
        QFETCH(bool, previous);
        // Declared before the parent, so it is still alive when the parent deletes the dialog that
        // uses it.
        SignaturePadController controller;
        QWidget parent;
        int stored = 0;
        // Built directly, without a page or the backend. The callback counts what the dialog hands
        // over as a new signature, and the parent owns the dialog.
        auto *dialog = new FirmaDialogWidget(
            &parent, &controller, QStringLiteral("3f2a8c1e-5b7d-4e9a-9c2b-1d4e6f8a0b3c"), previous,
            [&](QString) { ++stored; }, FirmaDialogWidget::SubirFirma{},
            []() -> std::optional<QString> { return std::nullopt; });
        dialog->show();
        QCOMPARE(Ui::button(dialog, "Usar Anterior") != nullptr, previous);
        if (previous) {
            QSignalSpy finished(dialog, &QDialog::finished);
            QVERIFY(Ui::click(dialog, "Usar Anterior"));
            QCOMPARE(finished.size(), 1);
            // 0 is QDialog::Rejected: keeping the earlier signature closes the dialog without a
            // new one, so the callback is not called.
            QCOMPARE(finished.at(0).at(0).toInt(), 0);
        }
        QCOMPARE(stored, 0);
    }

    // ---- Crafted order ids --------------------------------------------------------------------------------

    void craftedIdNeverBecomesAPathOrAnObject_data() {
        QTest::addColumn<QString>("ordenId");
        // Joined to a folder this id would climb out of it, the second would add a level, and the
        // third is longer than the 255 bytes that common file systems allow for a name.
        QTest::newRow("parent folders") << "../../../../tmp/x";
        QTest::newRow("slash") << "abc/def";
        QTest::newRow("long text") << QString(300, 'a');
    }
    void craftedIdNeverBecomesAPathOrAnObject() {
        QFETCH(QString, ordenId);
        const QString realId = fx.insertOrder({{"requiere_firma", true}});
        Orden crafted = fx.orden(realId);
        // The id alone is false; the remaining fields come from a real order, so nothing else can
        // cause the refusal.
        crafted.id = ordenId;
        const QStringList tempBefore = QDir::temp().entryList({"firmas_*"}, QDir::Dirs);
        const int picturesBefore = int(QDir(ImagePicker::folder()).entryList(QDir::Files).size());
        {
            // The photo: refused before the camera opens.
            Orden withoutSignature = crafted;
            withoutSignature.requiereFirma = false;
            AppHarness app;
            DetalleOrdenScreen *page = open(app, withoutSignature);
            QVERIFY(takePhoto(page));
            QTRY_COMPARE(snack(app.window()),
                         QString("❌ Error al procesar la foto: el identificador de la orden no es válido"));
            QCOMPARE(picker->captures, 0);
        }
        // Between the two blocks on purpose: the photo above needed the mandatory setting, the
        // signature below needs it off.
        fx.backend.exec("update configuracion_envios set foto_entrega_obligatoria = false where tenant_id = ?::uuid",
                        {fx.company.id});
        {
            // The signature: not written, not queued, the dialog says so and stays.
            AppHarness app;
            DetalleOrdenScreen *page = open(app, crafted);
            QDialog *d = openSignature(page);
            QVERIFY(d);
            sign(d);
            QVERIFY(Ui::click(d, "Guardar Firma"));
            QTRY_COMPARE(Ui::dialogCheck(d), QString("Error: el identificador de la orden no es válido"));
            QVERIFY(d->isVisible());
            QVERIFY(Ui::click(d, "Cancelar"));
        }
        QCOMPARE(int(QDir(ImagePicker::folder()).entryList(QDir::Files).size()), picturesBefore);
        QCOMPARE(QDir::temp().entryList({"firmas_*"}, QDir::Dirs), tempBefore);
        QVERIFY(SyncService::instance().pendingOperations().isEmpty());
        QCOMPARE(fx.backend.query("select 1 from storage.objects where name like ?", {fx.company.id + "/%"}).size(), 0);
        // The service refuses such names outright.
        QVERIFY_THROWS_EXCEPTION(ClaveInvalida, PruebaEntregaService::nombreObjetoFoto(fx.company.id, ordenId, 1));
        QVERIFY_THROWS_EXCEPTION(ClaveInvalida, PruebaEntregaService::escribirFirmaLocal(ordenId, "png"));
        QVERIFY_THROWS_EXCEPTION(ClaveInvalida, PruebaEntregaService::nombreObjetoFirma("../otra", realId, 1));
    }
};

QUENZAR_TEST_MAIN(TestDetalleOrdenPrueba)
#include "tst_detalle_orden_prueba.moc"
