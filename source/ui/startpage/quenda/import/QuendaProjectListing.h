#pragma once

#include "ProjectInfo.h"
#include "QuendaImportRules.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class MtpDeviceManagerBase;
class QTemporaryDir;

// The companion device's project list: copies a preview of every device
// project (without its bulky data) into a private mirror folder, reads each
// mirrored root file into a row and marks the projects already in the
// local projects folder. The worker runs on Qt's global pool; the rows
// reach the GUI thread through sigPreviewFileTransferedFinished and
// sigNoProjects, in that order. Lives on the GUI thread.
class QuendaProjectListing : public QObject
{
    Q_OBJECT

public:
    explicit QuendaProjectListing(MtpDeviceManagerBase* manager, QObject* parent = nullptr);
    // Waits for a running worker; the mirror goes with the object.
    ~QuendaProjectListing() override;

    // The local projects folder (default: the configured save path).
    void setProjectsFolder(const QString& folder);
    QString projectsFolder() const;
    // Run before the device is read (the USB probing of the scanners is
    // stopped there); the pause after it (2000 ms).
    void setBeforeDeviceAccess(std::function<void()> hook, int settleMs);

    // The mirror folder: private (0700), made at construction and again by
    // ensurePreviewDir when it went missing.
    QString previewDir() const;
    void ensurePreviewDir();
    // Deletes the mirror's content (the folder itself stays for the next
    // listing).
    void clearPreviewDir();

    // Starts the worker on the pool when a device is connected.
    void startProjectListLoad();
    // The worker itself (any thread).
    void loadProjectList();
    // Returns once a running worker ended.
    void waitForLoad();

    // Recomputes the imported marks from the projects folder and returns
    // the rows (GUI thread; the page hands them to its model).
    QList<nlPrj::ProjectInfo> markImportedProjects();
    // Empties the rows and names (the device went away).
    void clearProjects();

    QList<nlPrj::ProjectInfo> projectInfos() const;
    quendaimport::ProjectNames projectNames() const;
    std::map<std::string, std::int64_t> projectSizes() const;
    int previewFolderCount() const;

    // Set when the device went away; a running parse then stops without
    // signals. Cleared when a device opened again.
    void setDeviceDropped(bool dropped);

signals:
    // Every row after a listing, previews loaded.
    void sigPreviewFileTransferedFinished(QList<nlPrj::ProjectInfo> infos);
    // True when the mirror held no project folder.
    void sigNoProjects(bool noProject);
    // Internal hop from the worker to the GUI thread.
    void sigParsed(QList<nlPrj::ProjectInfo> infos, bool noProject);

private:
    void parseProjectPreviews();
    void deliver(QList<nlPrj::ProjectInfo> infos, bool noProject);

    MtpDeviceManagerBase* m_manager;
    std::unique_ptr<QTemporaryDir> m_mirror;
    QString m_previewDir;
    QString m_projectsFolder;
    std::function<void()> m_beforeDeviceAccess;
    int m_settleMs = 2000;
    QFuture<void> m_worker;
    std::atomic<bool> m_deviceDropped{false};

    mutable std::mutex m_lock; // the four members below
    QList<nlPrj::ProjectInfo> m_projectInfos;
    quendaimport::ProjectNames m_projectNames;
    std::map<std::string, std::int64_t> m_projectSizes;
    int m_previewFolderCount = 0;
};
