/*
 * Finds, downloads and installs newer versions of the application over two program runs, handing
 * the installer from one run to the next through three preference entries and a file in the
 * updates folder. At start-up a pending installer is copied, verified and started, and the process
 * then exits; when none is started, a check is queued on the event loop. The check reads the feed,
 * compares versions and downloads the installer, and recording its path is the last step that
 * makes it pending. Failures are logged and turned into false or an empty optional instead of
 * leaving these coroutines as exceptions.
 */
#include "services/windows_update_service.h"

#include "platform/app_info.h"
#include "platform/clock.h"
#include "platform/code_signature_verifier.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/net_parts.h"
#include "platform/preferences.h"
#include "platform/process_exit.h"
#include "platform/process_starter.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcUpdate, "quenzar.update")

using namespace std::chrono_literals;

namespace {

const QString kLastUpdateCheck = QStringLiteral("last_update_check");
const QString kCurrentVersion = QStringLiteral("current_version");
// Only the path decides whether an installer is pending; version and build are stored beside it.
// All three are written after a completed download and removed together.
const QString kPendingPath = QStringLiteral("pending_update_path");
const QString kPendingVersion = QStringLiteral("pending_update_version");
const QString kPendingBuild = QStringLiteral("pending_update_build");

// One hour in milliseconds, 3,600,000, the unit that msecsTo returns.
constexpr qint64 kCheckSpacingMs = 3600LL * 1000;
// Private copies of verified installers: "<updates>/.verified-XXXXXX/".
const QString kVerifiedPrefix = QStringLiteral(".verified-");

// A feed value as text: text as it is, a number as its text; anything else is missing.
QString feedText(const QJsonValue &value) {
    // The version or build may arrive as JSON text or as a JSON number: "57" and 57 both give
    // "57". Null, a boolean, an array or an object gives an empty string, which _updateInfoFromRow
    // treats as missing.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    return {};
}

// A dotted part or a build as a whole number; 0 when it is not one.
qint64 wholeNumber(const QString &text) {
    // The pattern demands digits from start to end, so "12" gives 12 while "3-beta" gives 0.
    // Digits too large for 64 bits pass the pattern but fail the conversion, and also give 0.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

// Answers an empty array when the file cannot be opened or read. A real digest has 32 bytes, so
// the caller can tell failure from a result.
QByteArray sha256Of(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

// The update fields through the backend function that the anonymous client may call (it reads nothing else of
// the shipping settings): an object, or null when no row offers an update.
QCoro::Task<std::optional<QJsonObject>> readFeedFromBackend() {
    // The exception ends in _getUpdateInfo, which logs it and reports no feed, so a check that
    // runs too early does not fail any louder than an empty feed.
    if (!SupabaseClient::isInitialized())
        throw FalloPropio("el cliente del backend aún no está listo");
    const QJsonValue feed = co_await supabase().rpc(QStringLiteral("get_actualizacion_windows"));
    if (!feed.isObject())
        co_return std::nullopt;
    co_return feed.toObject();
}

} // namespace

// The instance is built on first use and lives until the program ends, which is why the background
// check can hold a plain pointer to it across suspensions.
WindowsUpdateService &WindowsUpdateService::instance() {
    static WindowsUpdateService service;
    return service;
}

void WindowsUpdateService::setFeedReader(FeedReader reader) {
    m_feedReader = std::move(reader);
}

// Zero and negative values restore the default. A download copies the cap when it starts, so a
// change made during one takes effect with the next.
void WindowsUpdateService::setMaxInstallerBytesForTesting(qint64 bytes) {
    m_maxInstallerBytes = bytes > 0 ? bytes : kMaxInstallerBytes;
}

QString WindowsUpdateService::updatesFolder() {
    return applicationSupportFolder() + QStringLiteral("/updates");
}

// With "1.4.2" and "57" the name is "QuenzarPro_1.4.2_57.exe". The pattern needs at least one
// character, so an empty version or build is refused too, and a slash or backslash can never reach
// the path.
QString WindowsUpdateService::installerFileName(const QString &version, const QString &build) {
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9.-]+$"));
    if (!safe.match(version).hasMatch() || !safe.match(build).hasMatch())
        return {};
    return QStringLiteral("QuenzarPro_") + version + QStringLiteral("_") + build + QStringLiteral(".exe");
}

std::optional<WindowsUpdateService::UpdateInfo> WindowsUpdateService::_updateInfoFromRow(const QJsonObject &row) {
    UpdateInfo info;
    info.version = feedText(row.value(QStringLiteral("actualizacion_windows_version")));
    info.buildNumber = feedText(row.value(QStringLiteral("actualizacion_windows_build")));
    if (info.version.isEmpty() || info.buildNumber.isEmpty())
        return std::nullopt;
    // Unlike version and build, the address must be JSON text; anything else becomes an empty
    // string. The offer still counts then, but checkForUpdates has nothing to download.
    info.downloadUrl = row.value(QStringLiteral("actualizacion_windows_url")).toString();
    const QJsonValue force = row.value(QStringLiteral("actualizacion_windows_forzar"));
    // Only a JSON true sets the flag; the text "true" or the number 1 leaves it false.
    info.forceUpdate = force.isBool() && force.toBool();
    return info;
}

// Compares the first three dotted parts as numbers from left to right, and the first difference
// decides; the build counts only when all three are equal. From 1.4.9 to 1.10.0 the second part
// decides, 10 > 4, so the offer is newer. With 1.4.2 on both sides, build 58 beats 57. A version
// of fewer than three parts is never newer, and a fourth part is ignored.
bool WindowsUpdateService::_compareVersions(const QString &currentVersion, const QString &currentBuild,
                                            const QString &newVersion, const QString &newBuild) {
    const QStringList current = currentVersion.split(QLatin1Char('.'));
    const QStringList offered = newVersion.split(QLatin1Char('.'));
    if (current.size() < 3 || offered.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        // A part that is not a whole number counts as 0, so an offered "1.4.3-beta" compares as
        // 1.4.0.
        const qint64 a = wholeNumber(current[i]);
        const qint64 b = wholeNumber(offered[i]);
        if (b > a)
            return true;
        if (b < a)
            return false;
    }
    return wholeNumber(newBuild) > wholeNumber(currentBuild);
}

// A recorded path whose file has disappeared counts as not pending, but its entries stay until a
// later download overwrites them. A failure while reading the preferences also answers false, so
// start-up goes on.
QCoro::Task<bool> WindowsUpdateService::hasPendingUpdate() {
    try {
        const QString path = preferences().getString(kPendingPath);
        co_return !path.isEmpty() && QFileInfo(path).isFile();
    } catch (...) {
        co_return false;
    }
}

void WindowsUpdateService::_removePendingEntries() {
    preferences().remove(kPendingPath);
    preferences().remove(kPendingVersion);
    preferences().remove(kPendingBuild);
}

// Copies the installer to a private folder, verifies the copy, starts it and asks the process to
// exit. A failed copy or start keeps the pending entries, so the next start tries again; a failed
// verification removes them, so the same file is not tried at every start.
QCoro::Task<bool> WindowsUpdateService::installPendingUpdate() {
    try {
        const QString path = preferences().getString(kPendingPath);
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            Log::info(lcUpdate(), QStringLiteral("No hay instalador pendiente"));
            co_return false;
        }
        Log::progress(lcUpdate(), QStringLiteral("Instalando actualización pendiente: %1").arg(path));

        // The file that is verified is the file that is started: a private copy that nothing else knows of,
        // whose content is hashed before the check and again just before the start.
        const QString updates = updatesFolder();
        QDir(updates).mkpath(QStringLiteral("."));
        // A started installer leaves its private folder behind, since automatic removal is
        // switched off for it, so folders from earlier runs are cleared here. Hidden is included
        // because names that begin with a dot are hidden on some systems.
        const QStringList stale =
            QDir(updates).entryList({kVerifiedPrefix + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden);
        for (const QString &name : stale)
            QDir(updates + QLatin1Char('/') + name).removeRecursively();
        // Until setAutoRemove(false) below, the destructor deletes this folder with the copy, so
        // each early return and exception cleans up by itself.
        QTemporaryDir privateDir(updates + QLatin1Char('/') + kVerifiedPrefix + QStringLiteral("XXXXXX"));
        if (!privateDir.isValid()) {
            Log::error(lcUpdate(),
                       QStringLiteral("No se pudo preparar el instalador: %1").arg(privateDir.errorString()));
            co_return false;
        }
        const QString copy = privateDir.filePath(QFileInfo(path).fileName());
        if (!QFile::copy(path, copy)) {
            Log::error(lcUpdate(), QStringLiteral("No se pudo copiar el instalador %1").arg(path));
            co_return false;
        }
        // The owner may read and run the copy but not write it. This comes before the first hash,
        // so the content is measured after the last change made here.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray before = sha256Of(copy);

        // The coroutine may be suspended while the signature is checked, and the file could change
        // meanwhile; hence a hash on each side of this call.
        const SignatureVerdict verdict = co_await codeSignatureVerifier().verify(copy, settings().installerPublisher);
        // An empty first hash means the copy could not be read and is refused explicitly, because
        // two failed reads would otherwise compare as equal.
        if (!verdict.verified || before.isEmpty() || sha256Of(copy) != before) {
            Log::error(lcUpdate(), QStringLiteral("El instalador no pasó la verificación de firma (%1); se descarta")
                                       .arg(verdict.verified ? QStringLiteral("el archivo cambió") : verdict.detail));
            _removePendingEntries();
            co_return false;
        }

        if (!processStarter().startDetached(copy, {QStringLiteral("/S")})) {
            Log::error(lcUpdate(), QStringLiteral("No se pudo iniciar el instalador %1").arg(copy));
            co_return false;
        }
        // Must follow a successful start and precede the end of this scope, or the destructor
        // would try to delete the installer that was just started.
        privateDir.setAutoRemove(false); // the installer runs from it after this process has ended
        // Removed before the wait and the exit, so the next start does not run the same installer
        // again even if the process ends early.
        _removePendingEntries();
        Log::success(lcUpdate(), QStringLiteral("Instalador iniciado; la aplicación se cerrará"));

        co_await sleepFor(2s);
        processExit().exitProcess(0);
        co_return true;
    } catch (const std::exception &e) {
        Log::error(lcUpdate(), QStringLiteral("Error al instalar la actualización: %1").arg(ServiceText::forLog(e)));
        co_return false;
    } catch (...) {
        Log::error(lcUpdate(), QStringLiteral("Error al instalar la actualización"));
        co_return false;
    }
}

QCoro::Task<std::optional<WindowsUpdateService::UpdateInfo>> WindowsUpdateService::_getUpdateInfo() {
    try {
        // The local copy keeps the callable alive while its coroutine is suspended, even if
        // setFeedReader replaces the member meanwhile.
        FeedReader reader = m_feedReader ? m_feedReader : FeedReader(readFeedFromBackend);
        const std::optional<QJsonObject> row = co_await reader();
        if (!row) {
            Log::info(lcUpdate(), QStringLiteral("No hay información de actualización"));
            co_return std::nullopt;
        }
        // No row, an incomplete row and a read error all reach the caller as an empty optional;
        // only the log tells them apart.
        std::optional<UpdateInfo> info = _updateInfoFromRow(*row);
        if (!info)
            Log::info(lcUpdate(), QStringLiteral("La información de actualización no tiene versión o compilación"));
        co_return info;
    } catch (const std::exception &e) {
        Log::warning(lcUpdate(),
                     QStringLiteral("No se pudo leer la información de actualización: %1").arg(ServiceText::forLog(e)));
    } catch (...) {
        Log::warning(lcUpdate(), QStringLiteral("No se pudo leer la información de actualización"));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> WindowsUpdateService::checkForUpdates() {
    // There is no suspension between this test and setting the flag, so a second call on the same
    // thread cannot slip in between.
    if (m_checking)
        co_return false;
    m_checking = true;
    // Clears the flag on every way out, including returns and exceptions; otherwise one early
    // return would block all later checks in this run.
    struct Busy {
        bool &flag;
        ~Busy() { flag = false; }
    } busy{m_checking};
    try {
        const QDateTime now = appClock().now();
        const QDateTime last = QDateTime::fromString(preferences().getString(kLastUpdateCheck), Qt::ISODateWithMs);
        // A missing or unreadable time is invalid and lets the check run.
        if (last.isValid()) {
            const qint64 since = last.msecsTo(now);
            // At 59 minutes, 3,540,000 ms, the check is skipped; at exactly 3,600,000 ms it runs.
            // A negative difference means the stored time lies in the future, as after the clock
            // was set back, and must not hold up checks until then.
            if (since >= 0 && since < kCheckSpacingMs) {
                Log::info(lcUpdate(), QStringLiteral("Última búsqueda de actualizaciones hace menos de una hora"));
                co_return false;
            }
        }
        Log::progress(lcUpdate(), QStringLiteral("Buscando actualizaciones"));
        const QString runningVersion = applicationVersion();
        const QString runningBuild = applicationBuild();

        const std::optional<UpdateInfo> info = co_await _getUpdateInfo();
        if (!info) {
            // A failed feed read arrives here too, so it also starts the one-hour spacing.
            preferences().setString(kLastUpdateCheck, localIsoNow());
            co_return false;
        }
        // The name is built here only to test both texts, so an offer that could not be stored is
        // refused before it is announced as new.
        if (installerFileName(info->version, info->buildNumber).isEmpty()) {
            Log::warning(lcUpdate(),
                         QStringLiteral("Versión o compilación no válidas en la información de actualización"));
            preferences().setString(kLastUpdateCheck, localIsoNow());
            co_return false;
        }
        if (!_compareVersions(runningVersion, runningBuild, info->version, info->buildNumber)) {
            preferences().setString(kLastUpdateCheck, localIsoNow());
            preferences().setString(kCurrentVersion, runningVersion);
            Log::success(lcUpdate(),
                         QStringLiteral("La aplicación está actualizada (%1+%2)").arg(runningVersion, runningBuild));
            co_return false;
        }
        Log::info(lcUpdate(), QStringLiteral("Nueva versión disponible: %1+%2%3")
                                  .arg(info->version, info->buildNumber,
                                       info->forceUpdate ? QStringLiteral(" (obligatoria)") : QString()));
        // Stored before the download, so a download that fails also waits out the hour before the
        // next attempt.
        preferences().setString(kLastUpdateCheck, localIsoNow());
        if (!info->downloadUrl.isEmpty())
            co_await _downloadUpdate(info->downloadUrl, info->version, info->buildNumber);
        // True says that a newer version is offered; it does not depend on how the download ended.
        co_return true;
    } catch (const std::exception &e) {
        Log::error(lcUpdate(), QStringLiteral("Error al buscar actualizaciones: %1").arg(ServiceText::forLog(e)));
    } catch (...) {
        Log::error(lcUpdate(), QStringLiteral("Error al buscar actualizaciones"));
    }
    co_return false;
}

// The texts are taken by value because the coroutine outlives its first suspension, and references
// to a caller's temporaries could dangle by then.
QCoro::Task<bool> WindowsUpdateService::_downloadUpdate(QString url, QString version, QString build) {
    try {
        const QString name = installerFileName(version, build);
        if (name.isEmpty()) {
            Log::error(lcUpdate(), QStringLiteral("Versión o compilación no válidas para el instalador"));
            co_return false;
        }
        const QUrl address(url);
        const QString scheme = address.scheme().toLower();
        // Other schemes, such as file or ftp, are refused before anything is created on disk.
        if (!address.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
            Log::error(lcUpdate(), QStringLiteral("Dirección de descarga no válida: %1").arg(url));
            co_return false;
        }
        const QString folder = updatesFolder();
        if (!QDir().mkpath(folder)) {
            Log::error(lcUpdate(), QStringLiteral("No se pudo crear la carpeta %1").arg(folder));
            co_return false;
        }
        // The same version and build always map to the same path, so a repeated download replaces
        // the earlier file.
        const QString path = folder + QLatin1Char('/') + name;
        // Written beside the target and renamed over it only when complete.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            Log::error(lcUpdate(), QStringLiteral("No se pudo escribir %1: %2").arg(path, file.errorString()));
            co_return false;
        }

        Log::progress(lcUpdate(), QStringLiteral("Descargando actualización %1+%2").arg(version, build));
        const NetParts *net = netParts();
        if (!net) {
            file.cancelWriting();
            Log::error(lcUpdate(),
                       QStringLiteral("Error al descargar la actualización: no se pudo cargar el módulo de red"));
            co_return false;
        }
        // Copied so that the limit applied to the download and the one named in the message agree,
        // even if the member changes while this is suspended.
        const qint64 cap = m_maxInstallerBytes;
        const DownloadOutcome outcome =
            co_await net->download(address, &file, cap, std::chrono::milliseconds(kDownloadTimeLimitMs),
                                   std::chrono::milliseconds(kDownloadStallLimitMs));
        const DownloadEnd end = outcome.end;
        const int status = outcome.status;
        const qint64 received = outcome.received;
        // Stays empty only when the download is acceptable; any text in it cancels the file below.
        QString problem;
        switch (end) {
        case DownloadEnd::TooLarge:
            problem = QStringLiteral("el instalador supera %1 bytes").arg(cap);
            break;
        case DownloadEnd::BadStatus:
            problem = QStringLiteral("estado HTTP %1").arg(status);
            break;
        case DownloadEnd::WriteFailed:
            Log::error(lcUpdate(), QStringLiteral("No se pudo escribir el instalador: %1").arg(file.errorString()));
            problem = QStringLiteral("no se pudo escribir el archivo");
            break;
        case DownloadEnd::TimedOut:
            problem = QStringLiteral("se agotó el tiempo de descarga");
            break;
        // A finished transfer is still checked for a reported error, then for status 200, then for
        // its length. A negative announced size skips the length test; with 1000 bytes announced
        // and 900 received the download is refused.
        case DownloadEnd::Finished:
            if (!outcome.error.isEmpty())
                problem = outcome.error;
            else if (status != 200)
                problem = QStringLiteral("estado HTTP %1").arg(status);
            else if (outcome.announced >= 0 && outcome.announced != received)
                problem = QStringLiteral("descarga incompleta (%1 de %2 bytes)").arg(received).arg(outcome.announced);
            break;
        }
        if (!problem.isEmpty()) {
            // Discards the temporary file; an installer already stored under this name stays as it
            // was.
            file.cancelWriting();
            Log::error(lcUpdate(), QStringLiteral("Error al descargar la actualización: %1").arg(problem));
            co_return false;
        }
        // Only here does the target path receive the new content. If this fails the preferences
        // are untouched, so nothing new becomes pending.
        if (!file.commit()) {
            Log::error(lcUpdate(), QStringLiteral("Error al guardar la actualización: %1").arg(file.errorString()));
            co_return false;
        }
        // The path last: it is what makes the installer pending.
        if (!preferences().setString(kPendingVersion, version) || !preferences().setString(kPendingBuild, build) ||
            !preferences().setString(kPendingPath, path)) {
            // The chain stops at the first failed write, so without a stored version and build the
            // new path is not recorded.
            Log::error(lcUpdate(), QStringLiteral("No se pudo registrar la actualización descargada"));
            co_return false;
        }
        Log::success(lcUpdate(), QStringLiteral("Actualización descargada: %1").arg(path));
        co_return true;
    } catch (const std::exception &e) {
        // The uncommitted QSaveFile was destroyed on the way here, which drops its temporary file.
        Log::error(lcUpdate(), QStringLiteral("Error al descargar la actualización: %1").arg(ServiceText::forLog(e)));
    } catch (...) {
        Log::error(lcUpdate(), QStringLiteral("Error al descargar la actualización"));
    }
    co_return false;
}

QCoro::Task<bool> WindowsUpdateService::applyPendingUpdateOrStartCheck() {
    // The check starts only when no installer was started, so a process that is about to exit does
    // not begin a download.
    if (co_await applyPendingUpdate())
        co_return true;
    startBackgroundCheck();
    co_return false;
}

QCoro::Task<bool> WindowsUpdateService::applyPendingUpdate() {
    const bool pending = co_await hasPendingUpdate();
    if (!pending)
        co_return false;
    co_return co_await installPendingUpdate();
}

void WindowsUpdateService::startBackgroundCheck() {
    // From the event loop: the start-up steps that follow (creating the backend client) run first, so the feed
    // read normally finds the client ready.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this] {
            // The lambda captures nothing and takes the service as a parameter: parameters are
            // copied into the coroutine frame, while captures would die with the temporary lambda
            // at the first suspension. The returned task is dropped on purpose, as a QCoro task
            // starts at once and runs on without being awaited.
            [](WindowsUpdateService *service) -> QCoro::Task<void> {
                const bool newer = co_await service->checkForUpdates();
                if (newer)
                    Log::info(lcUpdate(), QStringLiteral("Hay una nueva versión; se instalará en el próximo inicio"));
                else
                    Log::info(lcUpdate(), QStringLiteral("Sin actualización nueva en esta búsqueda"));
            }(this);
        },
        Qt::QueuedConnection);
}
