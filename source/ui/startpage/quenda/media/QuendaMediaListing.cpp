/*
 * Turns files on the companion device and sub-projects of a loaded project into page rows. The
 * media path collects remote entries into maps keyed by name, copies the small files down, then
 * pairs each recording with its thumbnail through the name rules; a screenshot serves as its own
 * thumbnail. The marker path reads only the project and local files, not the device. Both paths
 * leave a QImage in the row, because QPixmap belongs to the GUI thread, where toModelRows does the
 * last step.
 */
#include "QuendaMediaListing.h"

#include "LogRecord.h"
#include "MtpDeviceManagerBase.h"
#include "MtpRules.h"
#include "NaloProject.h"
#include "NaloUtil.h"
#include "ProjectPropertyId.h"
#include "QuendaMediaRules.h"
#include "ScanSubProject.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace quendamedia {

namespace {

constexpr int kThumbnailWidth = 240;
constexpr int kMarkerThumbnailHeight = 132;

// A missing or unreadable file gives a null image, returned unscaled, so the row stays listed
// without a picture. Only the width is fixed: 1920 x 1080 becomes 240 x 135.
QImage thumbnailOf(const QString& path)
{
    QImage image(path);
    return image.isNull() ? image : image.scaledToWidth(kThumbnailWidth, Qt::SmoothTransformation);
}

// The path comes from the item's localPath, so a recording's row names a local path although
// listMediaFiles does not copy the video.
MediaFileInfo fileRow(const mtp::PendingItem& item, int kind)
{
    MediaFileInfo info;
    info.filePath = QString::fromStdWString(item.localPath);
    info.name = QFileInfo(info.filePath).fileName();
    info.size = static_cast<qint64>(item.size);
    // A cast of a negative time to quint64 would give a huge value, so it becomes 0.
    info.time = item.modifiedSecs > 0 ? static_cast<quint64>(item.modifiedSecs) : 0;
    info.kind = kind;
    return info;
}

} // namespace

MediaListing listMediaFiles(MtpDeviceManagerBase& manager, const QString& localRoot)
{
    MediaListing out;
    const std::string root = localRoot.toUtf8().toStdString();
    std::map<std::string, mtp::PendingItem> thumbnails;
    try {
        QDir().mkpath(localRoot);
        // Videos and thumbnails share one device folder and are told apart by pattern. Only the
        // recordings go out to the caller; the thumbnail map lives for this call.
        manager.collectFiles("/ScreenRecordings", root, &out.recordings, "(.+)\\.mp4$");
        manager.collectFiles("/ScreenRecordings", root, &thumbnails, "(.+)\\.jpg$");
    } catch (const std::exception& e) {
        NL_ERROR << "[media] list failed: " << e.what();
        out.ok = false;
        return out;
    }
    mtp::TransferStats thumbStats;
    thumbStats.fileCount = static_cast<int>(thumbnails.size());
    // Has to run before the rows are built, since thumbnailOf reads the local copies.
    manager.copyFiles(&thumbStats, &thumbnails, nullptr, true);

    // Two lists in step: the index found in thumbNames also addresses thumbItems. Walking the map
    // gives the byte order thumbnailIndex expects, and the pointers hold because the map is not
    // changed after this point.
    QStringList thumbNames;
    std::vector<const mtp::PendingItem*> thumbItems;
    for (const auto& entry : thumbnails) {
        thumbNames.append(QString::fromStdString(entry.first));
        thumbItems.push_back(&entry.second);
    }
    for (const auto& entry : out.recordings) {
        ListedRow row;
        row.info = fileRow(entry.second, MediaFileInfo::ScreenRecording);
        // "clip.mp4" gives the base "clip", which finds "clip_duration75.jpg" and so a duration of
        // 75 seconds. With no match the row keeps its default thumbnail path and duration.
        const int t = thumbnailIndex(baseName(row.info.name), thumbNames);
        if (t >= 0) {
            row.info.thumbnailPath = QString::fromStdWString(thumbItems[static_cast<std::size_t>(t)]->localPath);
            row.picture = thumbnailOf(row.info.thumbnailPath);
            const std::uint64_t seconds = thumbnailDuration(thumbNames.at(t));
            row.info.duration = static_cast<qint64>(seconds);
            row.info.durationText = NaloUtil::formatDuration(seconds);
            NL_INFO << "[duration]" << thumbNames.at(t) << " " << row.info.duration << " " << row.info.durationText;
        }
        out.rows.append(row);
    }

    try {
        manager.collectFiles("/Screenshots", root, &out.screenshots, "(.+)\\.png$");
    } catch (const std::exception& e) {
        NL_ERROR << "[media] list failed: " << e.what();
        // The recording rows gathered above stay in the result even though ok is false.
        out.ok = false;
        return out;
    }
    mtp::TransferStats shotStats;
    shotStats.fileCount = static_cast<int>(out.screenshots.size());
    // Screenshots are copied whole, as the row's picture is scaled from the file itself.
    manager.copyFiles(&shotStats, &out.screenshots, nullptr, true);
    for (const auto& entry : out.screenshots) {
        ListedRow row;
        row.info = fileRow(entry.second, MediaFileInfo::Screenshot);
        row.info.thumbnailPath = row.info.filePath;
        row.picture = thumbnailOf(row.info.filePath);
        out.rows.append(row);
    }
    return out;
}

void collectMarkerFiles(const std::shared_ptr<nl::NaloProject>& project, QList<ListedRow>& measurements,
                        QList<ListedRow>& frameworks)
{
    if (!project) {
        return;
    }
    for (const std::shared_ptr<nl::ProjectNode>& node : project->children()) {
        const int type = node->type();
        NL_INFO << "[framework]" << node->name() << " " << type;
        if (type != 4 && type != 5) {
            continue;
        }
        // The type number alone does not give access to the directory and thumbnail path; a node
        // of another class is logged and skipped.
        const auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
        if (!scan) {
            NL_INFO << "[framework] can not cast to ScanSubProjectPtr";
            continue;
        }
        ListedRow row;
        row.info.name = QString::fromStdString(node->name());
        std::string edit;
        std::int64_t seconds = 0;
        // The time keeps its default unless the property is read (result 0) and its text parses as
        // a decimal.
        if (node->getProperty(nl::PropertyId::EditTime, edit) == 0 && mtp::parseDecimal(edit, seconds)) {
            row.info.time = static_cast<quint64>(seconds);
        }
        row.info.filePath = QString::fromStdString(scan->directory()) + QStringLiteral("/fuse.mkf");
        // QFileInfo gives size 0 for a file that does not exist, so such a row is still listed.
        row.info.size = QFileInfo(row.info.filePath).size();
        row.info.thumbnailPath = QString::fromStdString(scan->thumbnailPath());
        if (!row.info.thumbnailPath.isEmpty()) {
            const QImage image(row.info.thumbnailPath);
            if (!image.isNull()) {
                row.picture = image.scaledToHeight(kMarkerThumbnailHeight, Qt::FastTransformation);
            }
        }
        row.info.kind = type == 4 ? MediaFileInfo::FrameworkEntry : MediaFileInfo::FrameworkEntryOther;
        (type == 4 ? measurements : frameworks).append(row);
        NL_INFO << "[framework] add" << node->name() << " " << type;
    }
}

// Order and count stay the same as in the input. A null picture is passed over, leaving the row's
// thumbnail as it was.
QList<MediaFileInfo> toModelRows(const QList<ListedRow>& rows)
{
    QList<MediaFileInfo> out;
    out.reserve(rows.size());
    for (const ListedRow& row : rows) {
        MediaFileInfo info = row.info;
        if (!row.picture.isNull()) {
            info.thumbnail = QPixmap::fromImage(row.picture);
        }
        out.append(info);
    }
    return out;
}

} // namespace quendamedia
