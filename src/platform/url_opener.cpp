/*
 * Keeps one replaceable opener for the whole program, created on first use, and tells web
 * addresses from others. Installing another destroys the current one, so don't hold a reference
 * from urlOpener() across setUrlOpener().
 */
#include "platform/url_opener.h"

#include <QDesktopServices>

namespace {

class DesktopOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

std::unique_ptr<UrlOpener> &installedUrlOpener() {
    static std::unique_ptr<UrlOpener> opener;
    return opener;
}

} // namespace

UrlOpener &urlOpener() {
    auto &opener = installedUrlOpener();
    // Also true after a null opener was installed, which thus restores the desktop one.
    if (!opener)
        opener = std::make_unique<DesktopOpener>();
    return *opener;
}

void setUrlOpener(std::unique_ptr<UrlOpener> opener) {
    installedUrlOpener() = std::move(opener);
}

bool isWebUrl(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
