/*
 * Checks a link against tutorialpages::opensInBrowser() and passes it on, either to the function
 * stored by setOpener() or, while that is empty, to QDesktopServices. The stored function is
 * shared by the whole process.
 */
#include "ExternalLinkOpener.h"

#include "LogRecord.h"
#include "TutorialPages.h"

#include <QDesktopServices>

namespace {

ExternalLinkOpener::Opener& opener()
{
    static ExternalLinkOpener::Opener current;
    return current;
}

} // namespace

bool ExternalLinkOpener::open(const QUrl& url)
{
    if (!tutorialpages::opensInBrowser(url)) {
        NL_WARN << "link not opened outside the program: " << url.toDisplayString();
        return false;
    }
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

void ExternalLinkOpener::setOpener(Opener value)
{
    opener() = std::move(value);
}
