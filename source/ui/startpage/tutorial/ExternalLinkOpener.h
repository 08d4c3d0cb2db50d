#pragma once

#include <QUrl>

#include <functional>

// Opens links of the local pages in the user's browser, and only links the
// browser is for (tutorialpages::opensInBrowser); others are refused and
// logged.
class ExternalLinkOpener
{
public:
    using Opener = std::function<bool(const QUrl&)>;

    // True when the link was handed to the browser.
    static bool open(const QUrl& url);
    // What hands a link on; null restores QDesktopServices::openUrl. For
    // tests.
    static void setOpener(Opener opener);
};
