#pragma once

#include <QUrl>

#include <memory>

// Opens an address in another application (browser, maps, WhatsApp, telephone). Real implementation:
// QDesktopServices; tests install a recording fake.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when no application took the address.
    virtual bool open(const QUrl &url) = 0;
};

UrlOpener &urlOpener();
void setUrlOpener(std::unique_ptr<UrlOpener> opener);

// Only web addresses leave the program through links taken from data (http and https).
bool isWebUrl(const QUrl &url);
