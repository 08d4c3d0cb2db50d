#pragma once

#include "MediaFileInfo.h"
#include "MtpRecords.h"
#include "QuendaMediaRules.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <string>

class MtpDeviceManagerBase;

// The save-as of the companion file pages, run on Qt's thread pool: the
// media files' copy from the device through the transfer manager, and the
// marker files' local copy. One save-as at a time. Progress and the end are
// signalled on the thread that owns this object (the GUI thread); a cancel
// returns at once and the run ends before its next file.
//
// Destroy it before the transfer manager: the destructor cancels and waits
// for a running save-as.
class QuendaFileExport : public QObject
{
    Q_OBJECT

public:
    using FreeSpaceProbe = std::function<qint64(const QString& folder)>;

    explicit QuendaFileExport(MtpDeviceManagerBase* manager, QObject* parent = nullptr);
    ~QuendaFileExport() override;

    // Free bytes of the target folder's volume; NaloUtil::freeDiskBytes
    // unless replaced.
    void setFreeSpaceProbe(FreeSpaceProbe probe);

    // Copies the device files of the checked rows (looked up by name in
    // items) into folder, each under a name not yet used there. Nothing is
    // copied when the folder's volume lacks the room (finished with
    // outOfSpace). False when a save-as runs already.
    bool startMediaExport(const QList<MediaFileInfo>& rows, const std::map<std::string, mtp::PendingItem>& items,
                          const QString& folder);
    // Copies the marker file of each checked row into folder as
    // markerFileName(row name), under a name not yet used there.
    bool startMarkerCopy(const QList<MediaFileInfo>& rows, const QString& folder);

    // Asks the running save-as to stop before its next file; returns at once.
    void cancel();
    bool isRunning() const { return m_running; }
    // Blocks until the running save-as has ended (its signals may still be
    // queued).
    void waitForFinished();

signals:
    // Files done of total, before each file and once at the end.
    void progress(int done, int total);
    void finished(const quendamedia::SaveAsResult& result);

private:
    void runMediaExport(QList<MediaFileInfo> rows, std::map<std::string, mtp::PendingItem> items, QString folder);
    void runMarkerCopy(QList<MediaFileInfo> rows, QString folder);
    void postProgress(int done, int total);
    void postFinished(const quendamedia::SaveAsResult& result);

    MtpDeviceManagerBase* m_manager = nullptr;
    FreeSpaceProbe m_freeSpace;
    QFuture<void> m_future;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_cancel{false};
};
