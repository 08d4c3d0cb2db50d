/*
 * Mirrors project previews from the device into a temporary folder and turns each readable root
 * file into a row. loadProjectList copies through the manager and records the sizes, then
 * parseProjectPreviews builds the rows and emits sigParsed. That signal is queued to deliver,
 * which runs on the object's own thread, loads the pictures, stores the finished rows and emits
 * the two results. Rows, names, sizes and folder count are shared under m_lock; the atomic
 * m_deviceDropped ends a parse early and discards a delivery still queued.
 */
#include "QuendaProjectListing.h"

#include "ImportedProjectFolders.h"
#include "LogRecord.h"
#include "MtpDeviceManagerBase.h"
#include "MtpRules.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <limits>

namespace {

QString defaultProjectsFolder()
{
    return NaloScanConfig::projectsFolder();
}

std::string utf8Path(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

QuendaProjectListing::QuendaProjectListing(MtpDeviceManagerBase* manager, QObject* parent)
    : QObject(parent), m_manager(manager)
{
    nlPrj::registerProjectInfoTypes();
    // The queued sigParsed copies its arguments through the meta-type system; without this
    // registration Qt could not queue the list.
    qRegisterMetaType<QList<nlPrj::ProjectInfo>>("QList<nlPrj::ProjectInfo>");
    ensurePreviewDir();
    connect(this, &QuendaProjectListing::sigParsed, this, &QuendaProjectListing::deliver, Qt::QueuedConnection);
}

QuendaProjectListing::~QuendaProjectListing()
{
    // Set before waiting, so a parse in progress leaves at its next folder. The wait is needed
    // because the worker uses this object's members.
    m_deviceDropped = true;
    waitForLoad();
}

void QuendaProjectListing::setProjectsFolder(const QString& folder)
{
    m_projectsFolder = folder;
}

QString QuendaProjectListing::projectsFolder() const
{
    return m_projectsFolder.isEmpty() ? defaultProjectsFolder() : m_projectsFolder;
}

void QuendaProjectListing::setBeforeDeviceAccess(std::function<void()> hook, int settleMs)
{
    // Set both before a load starts: the worker reads them without m_lock and runs the hook on its
    // own thread.
    m_beforeDeviceAccess = std::move(hook);
    m_settleMs = settleMs;
}

QString QuendaProjectListing::previewDir() const
{
    return m_previewDir;
}

void QuendaProjectListing::ensurePreviewDir()
{
    // isValid only tells that the folder was once created, so its presence on disk is checked as
    // well.
    if (m_mirror && m_mirror->isValid() && QFileInfo(m_previewDir).isDir()) {
        return;
    }
    // A fresh private folder of our own; never one re-made by name in the
    // shared temporary folder.
    m_mirror = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/naloscan-quenda-XXXXXX"));
    m_previewDir = m_mirror->isValid() ? m_mirror->path() : QString();
    if (m_previewDir.isEmpty()) {
        NL_ERROR << "preview folder cannot be made";
    }
}

void QuendaProjectListing::clearPreviewDir()
{
    for (const QString& entry : QDir(m_previewDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = m_previewDir + QLatin1Char('/') + entry;
        // A link to a folder takes the other branch, where the link itself is deleted and the
        // folder it points to is left alone.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
            importedfolders::removeDir(path);
        } else {
            QFile::remove(path);
        }
    }
}

void QuendaProjectListing::startProjectListLoad()
{
    // A call during a running load is dropped, not queued for later.
    if (!m_manager->m_connected || m_worker.isRunning()) {
        return;
    }
    m_worker = QtConcurrent::run([this] { loadProjectList(); });
}

void QuendaProjectListing::waitForLoad()
{
    m_worker.waitForFinished();
}

void QuendaProjectListing::loadProjectList()
{
    NL_INFO << "thread begin";
    // Checked again because the device may have gone between the start and the moment the pool ran
    // this.
    if (!m_manager->m_connected) {
        NL_INFO << "thread end";
        return;
    }
    NL_INFO << "[MTP]" << "stop usb prob";
    if (m_beforeDeviceAccess) {
        m_beforeDeviceAccess();
    }
    if (m_settleMs > 0) {
        QThread::msleep(static_cast<unsigned long>(m_settleMs));
    }
    m_manager->m_stop = false;
    mtp::TransferStats stats;
    std::vector<std::vector<mtp::PendingItem>> groups;
    m_manager->load("/Projects", utf8Path(m_previewDir), stats, groups, {}, true);
    m_manager->transfer(&stats, groups, true);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Stored before the parse, so the sizes are already the new ones even when the parse stops
        // early and the old rows remain.
        m_projectSizes = m_manager->m_projectSizes;
    }
    parseProjectPreviews();
    NL_INFO << "thread end";
}

void QuendaProjectListing::parseProjectPreviews()
{
    // Read once per listing; a project imported after this point gets its mark from
    // markImportedProjects.
    const QStringList local = quendaimport::listSubfolders(projectsFolder());
    const QStringList mirror = quendaimport::listSubfolders(m_previewDir);
    QList<nlPrj::ProjectInfo> rows;
    quendaimport::ProjectNames names;
    for (const QString& folder : mirror) {
        const QString rootFile = m_previewDir + QLatin1Char('/') + folder + QLatin1Char('/') + folder +
                                 QStringLiteral(".nalo");
        NL_INFO << "[mtp parse]" << rootFile;
        // Leaving here keeps the rows, names and folder count of the previous listing, since they
        // are replaced only after the loop.
        if (m_deviceDropped) {
            NL_INFO << "load stopped";
            return;
        }
        const QFileInfo root(rootFile);
        if (!root.isFile() || root.isSymLink()) {
            NL_INFO << "the project .nalo file not exist";
            continue;
        }
        std::shared_ptr<nl::NaloProject> project;
        if (nl::openNaloProject(utf8Path(rootFile), project) != 0 || !project) {
            NL_INFO << "parse project preview file fail";
            continue;
        }
        std::string name;
        std::string editText;
        std::string sizeText;
        project->getProperty(0x10000002, name);
        project->getProperty(0x10000003, editText);
        project->getProperty(0x10000004, sizeText);
        // Root files come from the device: numbers that do not read skip
        // their project, never the listing.
        std::int64_t editTime = 0;
        std::int64_t size = 0;
        // The upper bound protects the cast to quint32 below: 4294967295 still passes, while
        // 4294967296 would wrap to 0 and is skipped.
        if (!mtp::parseDecimal(sizeText, size) || !mtp::parseDecimal(editText, editTime) ||
            editTime > std::numeric_limits<quint32>::max()) {
            NL_WARN << "project with unreadable size or time skipped: " << rootFile;
            continue;
        }
        // A size exactly at the limit counts as empty too.
        if (size <= quendaimport::kEmptyProjectBytes) {
            NL_INFO << "empty project";
            continue;
        }
        nlPrj::ProjectInfo row;
        row.sourceName = folder;
        row.name = QString::fromStdString(name);
        row.editTime = static_cast<quint32>(editTime);
        row.size = size;
        row.previewPath = quendaimport::newestPreviewPath(project->previewImages());
        row.imported = quendaimport::isImportedFolder(folder, local);
        rows.append(row);
        // Keyed by folder, not by the displayed name, so markImportedProjects can find the entry
        // through sourceName.
        names.insert(folder, qMakePair(row.name, row.imported));
    }
    bool noProject = false;
    QList<nlPrj::ProjectInfo> all;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_previewFolderCount = mirror.size();
        // Counts mirrored folders, not rows: with three folders that all fail to parse the list is
        // empty, yet noProject stays false.
        noProject = m_previewFolderCount == 0;
        // Each listing replaces the last one's rows, so a reload lists every
        // project once.
        m_projectInfos = rows;
        m_projectNames = names;
        all = m_projectInfos;
    }
    emit sigParsed(all, noProject);
}

void QuendaProjectListing::deliver(QList<nlPrj::ProjectInfo> infos, bool noProject)
{
    // Checked again here because the device can go after the worker emitted and before this queued
    // call runs.
    if (m_deviceDropped) {
        return;
    }
    // Pictures are made on the GUI thread only.
    for (nlPrj::ProjectInfo& row : infos) {
        if (row.previewPath != QLatin1String("0")) {
            const QPixmap picture(row.previewPath);
            // A picture that does not load leaves the row in the list without a preview.
            if (!picture.isNull()) {
                row.preview = picture.scaledToHeight(quendaimport::kPreviewHeight, Qt::FastTransformation);
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_projectInfos = infos;
    }
    // Emitted after the lock is released: a directly connected slot may call projectInfos, which
    // takes the same non-recursive mutex.
    emit sigPreviewFileTransferedFinished(infos);
    emit sigNoProjects(noProject);
}

QList<nlPrj::ProjectInfo> QuendaProjectListing::markImportedProjects()
{
    // The disk is read before the lock is taken, so a slow folder does not hold up the worker or
    // other readers.
    const QStringList local = quendaimport::listSubfolders(projectsFolder());
    std::lock_guard<std::mutex> lock(m_lock);
    for (nlPrj::ProjectInfo& row : m_projectInfos) {
        row.imported = quendaimport::isImportedFolder(row.sourceName, local);
        auto it = m_projectNames.find(row.sourceName);
        if (it != m_projectNames.end()) {
            it.value().second = row.imported;
        }
    }
    return m_projectInfos;
}

void QuendaProjectListing::clearProjects()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The sizes and the folder count stay as the last listing left them.
    m_projectInfos.clear();
    m_projectNames.clear();
}

QList<nlPrj::ProjectInfo> QuendaProjectListing::projectInfos() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_projectInfos;
}

quendaimport::ProjectNames QuendaProjectListing::projectNames() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_projectNames;
}

std::map<std::string, std::int64_t> QuendaProjectListing::projectSizes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_projectSizes;
}

int QuendaProjectListing::previewFolderCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_previewFolderCount;
}

void QuendaProjectListing::setDeviceDropped(bool dropped)
{
    m_deviceDropped = dropped;
}
