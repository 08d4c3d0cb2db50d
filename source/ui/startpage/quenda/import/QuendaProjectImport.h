#pragma once

#include "MtpRecords.h"
#include "QuendaImportRules.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class MtpDeviceManagerBase;
class QTimer;

// Imports chosen companion projects into the local projects folder: a
// worker on Qt's global pool copies each project through the temporary
// folder (projects folder + "/tempImport"), numbering names already taken
// ("Bridge" beside "Bridge" and "Bridge(1)" arrives as "Bridge(2)"); a
// project counts only when every one of its files arrived, otherwise its
// copy is dropped and its line says so. When all are done the projects
// move into the projects folder: the worker moves them at its end (the
// saves of the moved projects wait for the disk), only a project with
// marker scans moves on the GUI thread, where the global marker library
// lives. A stop (the user's or the device's removal) waits for the worker
// to end, then keeps the complete projects and drops the rest. The
// progress and texts go out as signals for the page's progress dialog.
// Lives on the GUI thread; connect the manager's signals with
// connectManager.
class QuendaProjectImport : public QObject
{
    Q_OBJECT

public:
    explicit QuendaProjectImport(MtpDeviceManagerBase* manager, QObject* parent = nullptr);
    // Stops and waits for a running worker.
    ~QuendaProjectImport() override;

    // The local projects folder (default: the configured save path).
    void setProjectsFolder(const QString& folder);
    QString projectsFolder() const;
    QString tempFolder() const;
    // The free-space probe (default NaloUtil::freeDiskBytes; -1 unknown).
    void setFreeSpaceProbe(std::function<qint64(const QString&)> probe);

    // The free-space rule for an import of total bytes (logged).
    quendaimport::SpaceCheck checkSpace(std::uint64_t total) const;
    // Starts a run over the chosen device folders (names: the listing's
    // folder -> project name map, for the texts): the manager's counters
    // are set for total bytes and the worker starts. False while a run is
    // still held (reset it first) or with nothing chosen.
    bool start(const std::vector<std::string>& folders, const quendaimport::ProjectNames& names,
               std::uint64_t total);
    // The stop sequence: ends the worker, keeps the complete projects,
    // drops the rest and resets; sigStopped when done. No-op when idle.
    void requestStop();
    // The device went away: a running import stops as above; when idle
    // the temporary folder goes.
    void deviceRemoved();
    // Back to idle: counters, selection, imported files and flags cleared.
    void resetImportState();
    // Removes the temporary folder, when there is one.
    void removeTemporaryFolder();

    bool isImporting() const { return m_importing; }
    bool isStopping() const { return m_stopping; }
    bool isFinished() const { return m_importFinished; }
    int importTotal() const { return m_importTotal; }
    int finishedImportCount() const { return m_finishedImportCount; }
    // Root files (native paths) of the projects that arrived completely.
    QStringList importedProjectFiles() const { return m_importedProjectFiles; }
    bool isWorkerRunning() const { return m_worker.isRunning(); }
    // Returns once a running worker ended (tests, shutdown).
    void waitForWorker();

signals:
    void sigProgressBarVisible(bool visible);
    void sigProgressValue(int value);
    void sigStatusText(QString text);
    // The next finished line of the dialog, "%1" for the outcome.
    void sigItemPattern(QString pattern);
    // A project ended: true when all its files arrived.
    void sigProjectFinished(bool ok);
    // Emitted by the worker after its last project.
    void sigAllSelectedProjectTransferedFinished();
    // The run ended and the projects moved; allArrived: every chosen
    // project arrived completely (the dialog then reads "确定").
    void sigImportEnded(bool allArrived);
    void sigRefreshProjectListView();
    // The projects of a run are in the projects folder (root files, native
    // paths): after every run that brought at least one in, also one that
    // was stopped (its list is cleared right after).
    void sigProjectsImported(QStringList rootFiles);
    // The stop sequence ended.
    void sigStopped();

    // Worker to GUI thread.
    void sigProjectDone(QString localName, QString deviceName, bool ok);

private slots:
    void slotLoadProjecBegin();
    void slotLoadProjecFinished();
    void slotUpdateProgressBar();
    void slotTransfedBytesRation(int value);
    void slotTransferProjecBegin(QString name);
    void slotRefreshTotalTimeShow(int seconds);
    void slotProjectDone(QString localName, QString deviceName, bool ok);
    void slotSelectedProjectTransferFinished();
    void slotWorkerEnded();

private:
    void importSelectedProjects();
    void refreshImportText();
    void setProgress(int value);
    // GUI thread: moves the projects that arrived and the worker left (those
    // with marker scans); the recorded root files follow the folder each
    // project got (its own name, or a fresh numbered one when that was
    // taken).
    void moveArrivedProjects();
    // Worker: moves the projects that arrived and hold no marker scans.
    void moveUnmarkedProjects();
    void keepWhatIsComplete();

    MtpDeviceManagerBase* m_manager;
    QString m_projectsFolder;
    std::function<qint64(const QString&)> m_freeSpace;
    QFuture<void> m_worker;
    QFutureWatcher<void> m_workerWatcher;
    QTimer* m_loadProgressTimer = nullptr;
    int m_progressValue = 0;

    std::vector<std::string> m_selectedProjectFolders;
    quendaimport::ProjectNames m_projectNames;
    int m_importTotal = 0;
    int m_finishedImportCount = 0;
    QString m_currentImportFolder;
    QStringList m_importedProjectFiles;
    std::atomic<bool> m_importCanceled{false};
    bool m_importing = false;
    bool m_stopping = false;
    int m_remainingSeconds = 0;
    std::atomic<bool> m_importFinished{false};

    mutable std::mutex m_lock; // the worker's results below
    std::vector<mtp::ProjectRef> m_refs;    // device and local name of each chosen project
    std::vector<mtp::ProjectRef> m_arrived; // the projects that arrived completely, in order
    std::map<std::string, QString> m_movedTo; // local name -> its folder in the projects folder (empty: failed)
};
