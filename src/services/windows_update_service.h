#pragma once

#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

// The desktop form's self-updater. A newer installer announced by the update fields of the shipping settings
// record is downloaded in the background and started silently ("/S") at the next start, before anything is
// shown, once its code signature has been verified. All state lives in the preferences and the downloaded file.
class WindowsUpdateService {
public:
    // What the feed offers; exists only when both the version and the build are present.
    struct UpdateInfo {
        QString version;
        QString buildNumber;
        QString downloadUrl;      // may be empty
        bool forceUpdate = false; // read and logged; every newer version is installed, forced or not
    };

    // Reads the update fields of the first shipping settings row: the row, or nothing when there is none.
    // Throws on a read error (which counts as no feed).
    using FeedReader = std::function<QCoro::Task<std::optional<QJsonObject>>()>;

    // The largest installer accepted; a bigger one is refused before or while it is fetched.
    static constexpr qint64 kMaxInstallerBytes = 512LL * 1024 * 1024;
    // The download is abandoned after this long in total, or when no byte arrives for kDownloadStallLimitMs.
    static constexpr qint64 kDownloadTimeLimitMs = 30LL * 60 * 1000;
    static constexpr qint64 kDownloadStallLimitMs = 2LL * 60 * 1000;

    static WindowsUpdateService &instance();

    // True when `pending_update_path` names an existing file.
    QCoro::Task<bool> hasPendingUpdate();
    // Verifies, starts with "/S" and ends the process; answers false when no installer was started. With a
    // test's process exit installed it answers true after the exit was asked for.
    QCoro::Task<bool> installPendingUpdate();
    // True when the feed offers a newer version than the running one (downloaded for the next start). Checks at
    // most once an hour; never throws.
    QCoro::Task<bool> checkForUpdates();

    // True when the offered version (and then build) is newer than the running one.
    static bool _compareVersions(const QString &currentVersion, const QString &currentBuild, const QString &newVersion,
                                 const QString &newBuild);
    // Fetches the installer into the updates folder and records it as pending; false on any failure, in which
    // case nothing becomes pending and no partial file is left.
    QCoro::Task<bool> _downloadUpdate(QString url, QString version, QString build);

    // The update info of a feed row, or nothing when version or build is missing.
    static std::optional<UpdateInfo> _updateInfoFromRow(const QJsonObject &row);
    // "QuenzarPro_<version>_<build>.exe", or empty when either text holds anything but letters, digits, dots
    // and dashes (the feed is outside input and becomes part of a path).
    static QString installerFileName(const QString &version, const QString &build);
    // "<application support folder>/updates".
    static QString updatesFolder();

    // Start-up, desktop form: applies a pending installer (true: the process is ending, show nothing) or starts
    // the background check and answers false.
    QCoro::Task<bool> applyPendingUpdateOrStartCheck();
    // The first half of it: applies a pending installer; false when none was started.
    QCoro::Task<bool> applyPendingUpdate();
    // Starts checkForUpdates from the event loop without waiting for it; its answer is only logged.
    void startBackgroundCheck();

    // Tests read the feed from elsewhere; an empty reader restores the backend read.
    void setFeedReader(FeedReader reader);
    // Tests lower the size cap so that an oversized download stays small; 0 restores kMaxInstallerBytes.
    void setMaxInstallerBytesForTesting(qint64 bytes);

private:
    WindowsUpdateService() = default;
    QCoro::Task<std::optional<UpdateInfo>> _getUpdateInfo();
    void _removePendingEntries();

    FeedReader m_feedReader;
    qint64 m_maxInstallerBytes = kMaxInstallerBytes;
    bool m_checking = false; // a check is running: a second one answers false
};
