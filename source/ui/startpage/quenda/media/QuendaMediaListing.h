#pragma once

#include "MediaFileInfo.h"
#include "MtpRecords.h"

#include <QImage>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <string>

class MtpDeviceManagerBase;

namespace nl {
class NaloProject;
}

// Building the rows of the companion file pages. The builders run on worker
// threads and leave pictures as images; toModelRows turns them into the
// model's rows on the GUI thread.
namespace quendamedia {

// A row with its picture not yet made a pixmap.
struct ListedRow
{
    MediaFileInfo info;
    QImage picture;
};

// What a media listing found: the rows (recordings first, then
// screenshots, each by name) and the device files behind them by name.
struct MediaListing
{
    QList<ListedRow> rows;
    std::map<std::string, mtp::PendingItem> recordings;
    std::map<std::string, mtp::PendingItem> screenshots;
    bool ok = true; // false when the local folder could not be made
};

// Lists "/ScreenRecordings" (*.mp4 with their *_duration<N>.jpg thumbnails)
// and "/Screenshots" (*.png) of the companion device. Thumbnails and
// screenshots are copied below localRoot; recordings are not copied.
MediaListing listMediaFiles(MtpDeviceManagerBase& manager, const QString& localRoot);

// Rows of the measurement page (sub-projects of node type 4) and of the
// framework page (type 5) of one project, appended in child order. The
// file of a row is the sub-project's "fuse.mkf".
void collectMarkerFiles(const std::shared_ptr<nl::NaloProject>& project, QList<ListedRow>& measurements,
                        QList<ListedRow>& frameworks);

// GUI thread: the rows with their pictures as pixmaps.
QList<MediaFileInfo> toModelRows(const QList<ListedRow>& rows);

} // namespace quendamedia
