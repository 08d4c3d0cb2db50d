/*
 * Turns the raw numbers and path of a transfer notice into display values, and its version and
 * type into a record of what the dialog should do. noticeActions picks the rule set by version,
 * and the two rule sets share the helpers for progress and project. Nothing here touches a widget
 * or a server or keeps state; the caller carries out the record.
 */
#include "PairingNotices.h"

#include <QStringList>

#include <cmath>

namespace pairing {

QString sizeText(quint32 kib)
{
    // The limit belongs to the megabyte side: 1048576 KiB reads "1024.0M", one KiB more reads
    // "1.0G".
    if (kib <= 1048576u) {
        return QStringLiteral("%1M").arg(static_cast<double>(kib) / 1024.0, 0, 'f', 1);
    }
    return QStringLiteral("%1G").arg(static_cast<double>(kib) / 1024.0 / 1024.0, 0, 'f', 1);
}

QString transferSizeText(quint32 receivedKib, quint32 totalKib)
{
    return sizeText(receivedKib) + QLatin1Char('/') + sizeText(totalKib);
}

int progressValue(double ratio)
{
    // Written as a negated comparison because each comparison with NaN is false; ratio <= 0.0
    // would let NaN through to the integer cast.
    if (!(ratio > 0.0)) {
        return 0;
    }
    if (ratio >= 1.0) {
        return 100;
    }
    // The fraction is cut, not rounded: 0.999 gives 99, so the bar does not look full early.
    return static_cast<int>(ratio * 100.0);
}

QString projectNameFromPath(int version, const QString& path)
{
    // simplified also folds inner runs of white space, trimmed does not: " My  Film/a" gives "My
    // Film" for version 1 and "My  Film" for version 2.
    const QString cleaned = version == 1 ? path.simplified() : path.trimmed();
    // Keeping empty parts means the list has at least one element, so first() is valid even for an
    // empty path.
    return cleaned.split(QLatin1Char('/'), Qt::KeepEmptyParts).first();
}

QString receiveFolder(int version, const QString& projectsFolder)
{
    return version == 1 ? projectsFolder : projectsFolder + QStringLiteral("/download");
}

namespace {

void setProgress(NoticeActions& actions, const Notice& notice)
{
    actions.progress = progressValue(notice.ratio);
    actions.setSizeText = true;
    actions.sizeText = transferSizeText(notice.transSize, notice.totalSize);
}

void setProject(NoticeActions& actions, const Notice& notice, const QString& projectsFolder)
{
    actions.setProject = true;
    actions.projectName = projectNameFromPath(notice.version, notice.path);
    actions.receiveFolder = receiveFolder(notice.version, projectsFolder);
}

// Version 1 takes the project from its progress notices, not from begin. Its end notice stops the
// file server and discovery, which the version 2 end notice leaves running.
NoticeActions version1Actions(const Notice& notice, const QString& projectsFolder)
{
    NoticeActions a;
    a.known = true;
    switch (notice.type) {
    case NoticeBegin:
        a.clearCodeRefreshed = true;
        a.progress = 0;
        a.page = NoticePage::Receiving;
        break;
    case NoticeProgress:
        setProgress(a, notice);
        setProject(a, notice, projectsFolder);
        break;
    case NoticeEnd:
        a.hideContinueButton = true;
        a.progress = 100;
        a.page = NoticePage::Finished;
        a.closeConfirmation = true;
        a.disconnectVersion1 = true;
        a.stopFileServer = true;
        a.stopDiscovery = true;
        a.log = QStringLiteral("[phone import] file server1 transfer end, stop server1");
        break;
    case NoticeCancelled:
        a.stopFileServer = true;
        a.page = NoticePage::Failed;
        a.log = QStringLiteral("[phone import] file server1 transfer cancel, stop server1");
        break;
    case NoticeLost:
        a.stopFileServer = true;
        a.page = NoticePage::Failed;
        a.log = QStringLiteral("[phone import] file server1 network disable, stop server1");
        break;
    default:
        // A fresh record, because a already has known set to true.
        return NoticeActions();
    }
    return a;
}

// Version 2 takes project and sizes from the begin notice; later progress notices change only the
// bar and the size text.
NoticeActions version2Actions(const Notice& notice, const QString& projectsFolder)
{
    NoticeActions a;
    a.known = true;
    switch (notice.type) {
    case NoticeBegin:
        a.clearCodeRefreshed = true;
        a.page = NoticePage::Receiving;
        setProgress(a, notice);
        setProject(a, notice, projectsFolder);
        a.log = QStringLiteral("[phone import] file server2 transfer begin");
        break;
    case NoticeProgress:
        setProgress(a, notice);
        break;
    case NoticeEnd:
        a.page = NoticePage::Finished;
        a.closeConfirmation = true;
        a.log = QStringLiteral("[phone import] file server2 transfer end");
        break;
    case NoticeCancelled:
        a.stopDiscovery = true;
        a.stopFileServer = true;
        a.page = NoticePage::Failed;
        a.log = QStringLiteral("[phone import] file server2 transfer cancel, stop server2");
        break;
    case NoticeLost:
        a.stopDiscovery = true;
        a.stopFileServer = true;
        a.page = NoticePage::Failed;
        a.log = QStringLiteral("[phone import] file server2 network disable, stop server2");
        break;
    default:
        return NoticeActions();
    }
    return a;
}

} // namespace

NoticeActions noticeActions(const Notice& notice, const QString& projectsFolder)
{
    if (notice.version == 1) {
        return version1Actions(notice, projectsFolder);
    }
    if (notice.version == 2) {
        return version2Actions(notice, projectsFolder);
    }
    return NoticeActions();
}

} // namespace pairing
