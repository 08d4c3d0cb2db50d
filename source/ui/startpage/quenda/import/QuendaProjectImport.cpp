/*
 * Copies the chosen projects from the device into a temporary folder, moves the complete ones into
 * the projects folder and reports by signals. start() resets the state and runs
 * importSelectedProjects() on a worker thread, whose signals come back queued, so counters and
 * texts change on the object's own thread. m_refs, m_arrived and m_movedTo are used by both
 * threads under m_lock. The worker leaves projects with marker scans to moveArrivedProjects(). A
 * run ends in slotSelectedProjectTransferFinished() or, after requestStop(), in
 * keepWhatIsComplete(); both wait for the worker before moving anything.
 */
#include "QuendaProjectImport.h"

#include "ImportedProjectFolders.h"
#include "LogRecord.h"
#include "MarkerScanLibrary.h"
#include "MtpDeviceManagerBase.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent>

namespace {

constexpr int kCreepStartMs = 100;

std::string toUtf8String(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

// The root file a project keeps under any local name: the device folder's
// name with ".nalo".
QString rootFileIn(const QString& folder, const QString& deviceName)
{
    return folder + QLatin1Char('/') + deviceName + QStringLiteral(".nalo");
}

bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    // isFile() follows links, so a link to a file has to be ruled out separately.
    return info.isFile() && !info.isSymLink();
}

} // namespace

QuendaProjectImport::QuendaProjectImport(MtpDeviceManagerBase* manager, QObject* parent)
    : QObject(parent), m_manager(manager), m_freeSpace([](const QString& path) { return NaloUtil::freeDiskBytes(path); })
{
    connect(manager, &MtpDeviceManagerBase::sigLoadBegin, this, &QuendaProjectImport::slotLoadProjecBegin);
    connect(manager, &MtpDeviceManagerBase::sigLoadFinished, this, &QuendaProjectImport::slotLoadProjecFinished);
    connect(manager, &MtpDeviceManagerBase::sigTransferedBytesRatio, this,
            &QuendaProjectImport::slotTransfedBytesRation);
    connect(manager, &MtpDeviceManagerBase::sigTransferingBegin, this,
            &QuendaProjectImport::slotTransferProjecBegin);
    connect(manager, &MtpDeviceManagerBase::sigEstimatedTimeRemaining, this,
            &QuendaProjectImport::slotRefreshTotalTimeShow);
    // Both of the object's own signals are emitted by the worker. Queued delivery keeps their
    // order, so the slot for each project has run before the one that closes the run.
    connect(this, &QuendaProjectImport::sigProjectDone, this, &QuendaProjectImport::slotProjectDone,
            Qt::QueuedConnection);
    connect(this, &QuendaProjectImport::sigAllSelectedProjectTransferedFinished, this,
            &QuendaProjectImport::slotSelectedProjectTransferFinished, Qt::QueuedConnection);
    connect(&m_workerWatcher, &QFutureWatcher<void>::finished, this, &QuendaProjectImport::slotWorkerEnded);
}

QuendaProjectImport::~QuendaProjectImport()
{
    // The worker uses this object, so it must have returned before the members go. The flag ends
    // its loop at the next check, and m_stop is set only while it runs, so an idle manager is not
    // left stopped.
    m_importCanceled = true;
    if (m_worker.isRunning()) {
        m_manager->m_stop = true;
    }
    m_worker.waitForFinished();
}

void QuendaProjectImport::setProjectsFolder(const QString& folder)
{
    m_projectsFolder = folder;
}

QString QuendaProjectImport::projectsFolder() const
{
    if (!m_projectsFolder.isEmpty()) {
        return m_projectsFolder;
    }
    return NaloScanConfig::projectsFolder();
}

QString QuendaProjectImport::tempFolder() const
{
    // Lies inside the projects folder, so a listing of that folder contains "tempImport" as well.
    return projectsFolder() + QStringLiteral("/tempImport");
}

void QuendaProjectImport::setFreeSpaceProbe(std::function<qint64(const QString&)> probe)
{
    m_freeSpace = std::move(probe);
}

quendaimport::SpaceCheck QuendaProjectImport::checkSpace(std::uint64_t total) const
{
    const QString folder = projectsFolder();
    const qint64 free = m_freeSpace(folder);
    NL_INFO << "[export project]" << folder << " " << free << " " << quendaimport::kReserveBytes << " " << total;
    return quendaimport::checkFreeSpace(free, total);
}

bool QuendaProjectImport::start(const std::vector<std::string>& folders, const quendaimport::ProjectNames& names,
                                std::uint64_t total)
{
    // A finished run stays on show until the next one starts; only a run
    // still going (or being stopped) refuses a new one.
    if ((m_importing && !m_importFinished) || m_stopping || m_worker.isRunning() || folders.empty()) {
        return false;
    }
    // Everything the worker reads is set before it is launched below; the folder list is read
    // there without a lock.
    m_selectedProjectFolders = folders;
    m_projectNames = names;
    m_importTotal = static_cast<int>(folders.size());
    m_finishedImportCount = 0;
    m_currentImportFolder.clear();
    m_importedProjectFiles.clear();
    m_remainingSeconds = 0;
    m_importCanceled = false;
    m_importFinished = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_refs.clear();
        m_arrived.clear();
        m_movedTo.clear();
    }
    m_manager->m_transferredBytes = 0;
    m_manager->m_elapsedSeconds = 0;
    m_manager->m_remainingSeconds = 0;
    m_manager->m_totalBytes = total;
    m_manager->m_firstOfBatch = true;
    m_manager->m_transferredFiles = 0;
    m_manager->m_stop = false;
    setProgress(0);
    // Must be true before the worker starts, as the slots drop the manager's signals while it is
    // false.
    m_importing = true;
    m_worker = QtConcurrent::run([this] { importSelectedProjects(); });
    // A watcher also reports a future that has already ended, so a very short run is not missed.
    m_workerWatcher.setFuture(m_worker);
    return true;
}

void QuendaProjectImport::importSelectedProjects()
{
    NL_INFO << "transfer selected projects begin";
    const QString projects = projectsFolder();
    const QString temp = tempFolder();
    // Clears what an earlier run may have left. A failure is only logged and the run goes on.
    if (QFileInfo::exists(temp) && !importedfolders::removeDir(temp)) {
        NL_INFO << "Temporary directory deletion failed";
    }
    if (!QDir().mkpath(temp)) {
        NL_INFO << "Temporary directory creation failed";
    }
    if (!m_manager->m_connected) {
        return;
    }

    // Names already taken locally, or by an earlier project of this run,
    // get the next free number.
    QStringList taken = quendaimport::listSubfolders(projects);
    std::vector<mtp::ProjectRef> refs;
    std::vector<int> numbers;
    for (const std::string& folder : m_selectedProjectFolders) {
        const QString name = fromUtf8(folder);
        // taken grows with each project, so names stay unique within the run too. If "A" exists
        // locally, device folder "A" becomes "A(1)"; a device folder really called "A(1)" later in
        // the list then becomes "A(1)(1)".
        const int n = quendaimport::nextCopyNumber(name, taken);
        const QString local = n == 0 ? name : name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        taken << local;
        refs.push_back({folder, toUtf8String(local)});
        numbers.push_back(n);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // keepWhatIsComplete() needs the full list to find the folders of projects that did not
        // arrive whole.
        m_refs = refs;
    }

    for (std::size_t i = 0; i < refs.size(); ++i) {
        const mtp::ProjectRef& ref = refs[i];
        if (m_importCanceled) {
            break;
        }
        mtp::TransferStats stats;
        std::vector<std::vector<mtp::PendingItem>> groups;
        // One project per call, so that each can be judged, counted and removed by itself.
        m_manager->load("/Projects", toUtf8String(temp), stats, groups, {ref}, false);
        // Asked again because a stop may have come during the load; the transfer is then not
        // begun.
        if (m_importCanceled) {
            break;
        }
        // The manager tells on this thread whether every file arrived.
        std::atomic<int> outcome{-1};
        const QMetaObject::Connection watch = connect(
            m_manager, &MtpDeviceManagerBase::sigTransferFinished, m_manager,
            [&outcome](bool ok) { outcome = ok ? 1 : 0; }, Qt::DirectConnection);
        m_manager->transfer(&stats, groups, false);
        // The lambda holds a reference to outcome, a local of this round, so the connection must
        // not outlive it.
        disconnect(watch);
        m_manager->m_firstOfBatch = false;
        // Still -1 when no finished signal came during the transfer. The project is then neither
        // counted nor put in m_arrived.
        if (outcome < 0) {
            break; // stopped within the project
        }
        const QString local = fromUtf8(ref.localName);
        const QString device = fromUtf8(ref.deviceName);
        const QString folder = temp + QLatin1Char('/') + local;
        std::size_t files = 0;
        for (const auto& group : groups) {
            files += group.size();
        }
        // A project counts only with all its files and its root file; a
        // device gone mid-way gives an empty list that "succeeds".
        const bool ok = outcome == 1 && files > 0 && isRegularFile(rootFileIn(folder, device));
        // A numbered copy also gets the number in its project name, "Demo" becoming "Demo(1)", so
        // the two can be told apart in a list. The root file keeps the device name. A failed save
        // is logged and the project still counts as arrived.
        if (ok && numbers[i] > 0) {
            std::shared_ptr<nl::NaloProject> project;
            if (nl::openNaloProject(toUtf8String(rootFileIn(folder, device)), project) == 0 && project) {
                project->setName(project->name() + "(" + std::to_string(numbers[i]) + ")");
                if (project->save() != 0) {
                    NL_ERROR << "renamed project not saved: " << rootFileIn(folder, device);
                }
            }
        }
        if (ok) {
            std::lock_guard<std::mutex> lock(m_lock);
            // Both move functions work from this list, so nothing incomplete reaches the projects
            // folder through them.
            m_arrived.push_back(ref);
        } else {
            NL_WARN << "project not imported, files missing: " << local;
            importedfolders::removeDir(folder);
        }
        // Sent for failures as well, so the finished count advances past them.
        emit sigProjectDone(local, device, ok);
    }
    // Also runs after a stop, so projects that arrived whole before it are kept.
    moveUnmarkedProjects();
    // A stopped run is closed by slotWorkerEnded() instead, once this function has returned.
    if (!m_importCanceled) {
        emit sigAllSelectedProjectTransferedFinished();
        NL_INFO << "transfer selected projects end";
    }
}

void QuendaProjectImport::setProgress(int value)
{
    // Kept as well as sent, because the creeping bar takes its next step from this value.
    m_progressValue = value;
    emit sigProgressValue(value);
}

void QuendaProjectImport::slotLoadProjecBegin()
{
    if (!m_importing) {
        return;
    }
    emit sigProgressBarVisible(true);
    m_progressValue = 0;
    // Each load gets a new timer starting at the short interval, since the old one has been slowed
    // down by the steps before.
    if (m_loadProgressTimer) {
        m_loadProgressTimer->stop();
        m_loadProgressTimer->deleteLater();
    }
    m_loadProgressTimer = new QTimer(this);
    m_loadProgressTimer->setInterval(kCreepStartMs);
    connect(m_loadProgressTimer, &QTimer::timeout, this, &QuendaProjectImport::slotUpdateProgressBar);
    NL_INFO << "timer start";
    m_loadProgressTimer->start();
}

void QuendaProjectImport::slotUpdateProgressBar()
{
    if (!m_loadProgressTimer) {
        return;
    }
    const quendaimport::CreepStep step = quendaimport::creepStep(m_progressValue, m_loadProgressTimer->interval());
    if (step.stop) {
        m_loadProgressTimer->stop();
        return;
    }
    setProgress(step.value);
    // Restarting with a new interval makes the next wait longer. The bar shows 1 after 100 ms, 2
    // after another 125, and creeps on to at most 20.
    m_loadProgressTimer->start(step.intervalMs);
}

void QuendaProjectImport::slotLoadProjecFinished()
{
    if (m_loadProgressTimer) {
        m_loadProgressTimer->stop();
    }
    if (m_importing) {
        // Jumps to the end of the load's share wherever the creeping had got to; the transfer's
        // own values take over from there.
        setProgress(quendaimport::kLoadPercent);
    }
}

void QuendaProjectImport::slotTransfedBytesRation(int value)
{
    if (m_importing) {
        setProgress(value);
    }
}

void QuendaProjectImport::slotTransferProjecBegin(QString name)
{
    if (!m_importing) {
        return;
    }
    m_currentImportFolder = name;
    slotRefreshTotalTimeShow(m_remainingSeconds);
    // Sent after the call above, so this text is the one that stays. It drops the time line when
    // no estimate is known yet, where the slot would show "< 1 min" for 0.
    refreshImportText();
}

void QuendaProjectImport::slotRefreshTotalTimeShow(int seconds)
{
    if (!m_importing) {
        return;
    }
    const QString name = quendaimport::displayName(m_currentImportFolder, m_projectNames);
    emit sigItemPattern(quendaimport::itemPattern(name, m_finishedImportCount, m_importTotal));
    // Passing 0 seconds yields the text without a time line; the line is added below when there is
    // an estimate.
    const QString base = quendaimport::importStatusText(name, m_finishedImportCount, m_importTotal, 0);
    // For -1 the time line is left out and the last estimate stays stored.
    if (seconds == -1) {
        emit sigStatusText(base);
        return;
    }
    m_remainingSeconds = seconds;
    // A fresh estimate of 0 reads as under a minute.
    emit sigStatusText(base + QStringLiteral("\r\n") + quendaimport::remainingTimeLine(seconds == 0 ? 1 : seconds));
}

void QuendaProjectImport::refreshImportText()
{
    const QString name = quendaimport::displayName(m_currentImportFolder, m_projectNames);
    emit sigStatusText(
        quendaimport::importStatusText(name, m_finishedImportCount, m_importTotal, m_remainingSeconds));
}

void QuendaProjectImport::slotProjectDone(QString localName, QString deviceName, bool ok)
{
    // Drops a queued signal that is delivered after the state was reset.
    if (!m_importing) {
        return;
    }
    // Counts projects dealt with, failed ones included, so the count can reach the total although
    // some are missing.
    m_finishedImportCount += 1;
    if (ok) {
        // This is where the project will lie after the move, not where it is now.
        // moveArrivedProjects() corrects or removes the entry if the move turns out otherwise.
        m_importedProjectFiles << QDir::toNativeSeparators(rootFileIn(projectsFolder() + QLatin1Char('/') + localName,
                                                                      deviceName));
    }
    refreshImportText();
    emit sigProjectFinished(ok);
}

// Runs on the worker and spares the GUI thread the moving of projects without marker scans. The
// others stay in the temporary folder for moveArrivedProjects().
void QuendaProjectImport::moveUnmarkedProjects()
{
    std::vector<mtp::ProjectRef> arrived;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Copied under the lock, so the slow file work below does not hold it.
        arrived = m_arrived;
    }
    const QString projects = projectsFolder();
    const QString temp = tempFolder();
    if (!arrived.empty() && !QDir().mkpath(projects)) {
        return;
    }
    bool leftForGui = false;
    for (const mtp::ProjectRef& ref : arrived) {
        const QString from = temp + QLatin1Char('/') + fromUtf8(ref.localName);
        const QString rootName = fromUtf8(ref.deviceName) + QStringLiteral(".nalo");
        const QString rootFile = from + QLatin1Char('/') + rootName;
        if (!isRegularFile(rootFile)) {
            continue;
        }
        std::shared_ptr<nl::NaloProject> project;
        if (nl::openNaloProject(toUtf8String(rootFile), project) == 0 && hasMarkerScans(project)) {
            leftForGui = true;
            continue;
        }
        // Lets go of the opened project before its folder is moved.
        project.reset();
        // A project that does not open has no marker scans to move either.
        const QString made = importedfolders::moveProjectFolder(
            from, projects, rootName, [](const std::shared_ptr<nl::NaloProject>&) { return false; });
        std::lock_guard<std::mutex> lock(m_lock);
        // Recorded even when empty, which stands for a failed move: moveArrivedProjects() then
        // reports the failure and does not try again.
        m_movedTo[ref.localName] = made;
    }
    // Nothing left for the GUI thread to move: the temporary folder goes
    // here too (a stop removes it itself).
    if (!leftForGui && !m_importCanceled && QFileInfo::exists(temp)) {
        importedfolders::removeDir(temp);
    }
}

// Finishes the moves on the object's thread and brings m_importedProjectFiles in line with the
// folders really made. Callers must have waited for the worker, and must announce the list only
// afterwards.
void QuendaProjectImport::moveArrivedProjects()
{
    std::vector<mtp::ProjectRef> arrived;
    std::map<std::string, QString> movedTo;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        arrived = m_arrived;
        movedTo = m_movedTo;
    }
    const QString projects = projectsFolder();
    const QString temp = tempFolder();
    if (!QDir().mkpath(projects)) {
        NL_INFO << "Unable to create destination folder";
        return;
    }
    for (const mtp::ProjectRef& ref : arrived) {
        const QString local = fromUtf8(ref.localName);
        const QString device = fromUtf8(ref.deviceName);
        const QString from = temp + QLatin1Char('/') + local;
        QString made;
        const auto moved = movedTo.find(ref.localName);
        if (moved != movedTo.end()) {
            // The worker has moved this one already; only its entry in the list may need
            // correcting.
            made = moved->second;
        } else if (!isRegularFile(rootFileIn(from, device))) {
            NL_INFO << "the project .nalo file not exist";
            continue;
        } else {
            // Its marker scans go into the library first.
            made = importedfolders::moveProjectFolder(from, projects, device + QStringLiteral(".nalo"));
            std::lock_guard<std::mutex> lock(m_lock);
            m_movedTo[ref.localName] = made;
        }
        // Built exactly as in slotProjectDone(), since the entry is found by comparing the text.
        const QString old = QDir::toNativeSeparators(rootFileIn(projects + QLatin1Char('/') + local, device));
        if (made.isEmpty()) {
            NL_ERROR << "moving project failed: " << from;
            // A project that could not be moved must not be announced as imported.
            m_importedProjectFiles.removeAll(old);
        } else if (made != local) {
            // The move may end under another name, say "A(1)" for "A". The entry is replaced where
            // it stands, which keeps the order of import.
            const int at = m_importedProjectFiles.indexOf(old);
            if (at >= 0) {
                m_importedProjectFiles[at] =
                    QDir::toNativeSeparators(rootFileIn(projects + QLatin1Char('/') + made, device));
            }
        }
    }
}

void QuendaProjectImport::slotSelectedProjectTransferFinished()
{
    // A stop may be requested while this call is still queued; keepWhatIsComplete() then closes
    // the run, and doing both would move the projects twice.
    if (!m_importing || m_importCanceled) {
        return;
    }
    m_worker.waitForFinished(); // the worker is at its very end
    // Set before the moves: a later stop then only cleans up, and start() accepts a new run.
    // m_importing stays true, so the result remains on show.
    m_importFinished = true;
    moveArrivedProjects();
    removeTemporaryFolder();
    // Not one project was dealt with, neither imported nor failed.
    if (m_finishedImportCount < 1) {
        resetImportState();
        emit sigImportEnded(false);
        return;
    }
    emit sigRefreshProjectListView();
    if (!m_importedProjectFiles.isEmpty()) {
        emit sigProjectsImported(m_importedProjectFiles);
    }
    bool allArrived = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // One missing project is enough to withhold the done text and to end with false, though
        // those that arrived have been announced above.
        allArrived = static_cast<int>(m_arrived.size()) == m_importTotal;
    }
    if (allArrived) {
        emit sigStatusText(quendaimport::importDoneText());
    }
    emit sigImportEnded(allArrived);
}

void QuendaProjectImport::requestStop()
{
    if (!m_importing || m_stopping) {
        return;
    }
    // Refuses a second stop and a new start until resetImportState() clears it.
    m_stopping = true;
    // This flag ends the worker's loop between projects; m_stop below is the manager's, for the
    // work it is doing right now.
    m_importCanceled = true;
    m_manager->m_stop = true;
    if (m_loadProgressTimer) {
        m_loadProgressTimer->stop();
    }
    if (!m_worker.isRunning()) {
        // Queued, so sigStopped reaches the caller after this function has returned, as it does
        // when a worker is still running.
        QMetaObject::invokeMethod(this, &QuendaProjectImport::keepWhatIsComplete, Qt::QueuedConnection);
    }
    // Otherwise slotWorkerEnded goes on once the worker returned.
}

void QuendaProjectImport::slotWorkerEnded()
{
    // The watcher reports the end of a normal run too, which has its own closing slot.
    if (m_stopping) {
        keepWhatIsComplete();
    }
}

void QuendaProjectImport::keepWhatIsComplete()
{
    // The queued call and the watcher's signal can both arrive for one stop; the first resets
    // m_stopping and the second leaves here.
    if (!m_stopping) {
        return;
    }
    m_worker.waitForFinished();
    if (m_importFinished) {
        // Everything was moved already.
        importedfolders::removeDir(tempFolder());
    } else {
        // Only projects that arrived whole are in the temporary folder's
        // keep list; the partial one and those not begun go.
        std::vector<mtp::ProjectRef> refs;
        std::vector<mtp::ProjectRef> arrived;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            refs = m_refs;
            arrived = m_arrived;
        }
        const QString temp = tempFolder();
        for (const mtp::ProjectRef& ref : refs) {
            // Matched by local name, which is unique within a run.
            const bool whole = std::any_of(arrived.begin(), arrived.end(), [&ref](const mtp::ProjectRef& a) {
                return a.localName == ref.localName;
            });
            const QString folder = temp + QLatin1Char('/') + fromUtf8(ref.localName);
            if (!whole && QFileInfo::exists(folder)) {
                importedfolders::removeDir(folder);
            }
        }
        // The partial folders are gone by now. This moves what the worker left and corrects the
        // list before it is announced.
        moveArrivedProjects();
        if (QFileInfo::exists(temp)) {
            importedfolders::removeDir(temp);
        }
        // What arrived whole stays; it is announced before the reset below
        // forgets it.
        if (!m_importedProjectFiles.isEmpty()) {
            emit sigProjectsImported(m_importedProjectFiles);
        }
    }
    emit sigRefreshProjectListView();
    // Comes before sigStopped, so a receiver of that signal can call start() at once.
    resetImportState();
    emit sigStopped();
}

void QuendaProjectImport::deviceRemoved()
{
    if (m_importing) {
        // While a run is on, the temporary folder may hold complete projects, so it is not simply
        // deleted: the stop moves them out first.
        requestStop();
        return;
    }
    removeTemporaryFolder();
}

void QuendaProjectImport::removeTemporaryFolder()
{
    if (QFileInfo::exists(tempFolder())) {
        importedfolders::removeDir(tempFolder());
    }
}

// Call it only once the worker has returned: it empties the folder list the worker reads and takes
// back the cancel flag. The lists under m_lock are left as they are; start() clears them.
void QuendaProjectImport::resetImportState()
{
    if (m_loadProgressTimer) {
        m_loadProgressTimer->stop();
    }
    m_finishedImportCount = 0;
    m_importTotal = 0;
    m_currentImportFolder.clear();
    m_importedProjectFiles.clear();
    m_selectedProjectFolders.clear();
    m_importCanceled = false;
    m_remainingSeconds = 0;
    // From here on the slots ignore signals that are still queued.
    m_importing = false;
    m_stopping = false;
}

void QuendaProjectImport::waitForWorker()
{
    // Blocks the calling thread and delivers no queued signals, so the slots for the last projects
    // may still be pending when it returns.
    m_worker.waitForFinished();
}
