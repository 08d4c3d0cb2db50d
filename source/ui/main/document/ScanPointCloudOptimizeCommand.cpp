/*
 * Steps a scan back and forth over a fusion optimisation, keeping three things together: the
 * registration file on disk, the sub-project's property and the document's cloud. The constructor
 * clears an old backup, so a backup found later by redo comes from this command's undo. Both
 * directions handle the file first, then the property, and set the cloud last.
 */
#include "ScanPointCloudOptimizeCommand.h"

#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"

#include <QFile>

#include <utility>

ScanPointCloudOptimizeCommand::ScanPointCloudOptimizeCommand(ScanDocument* document,
                                                             std::shared_ptr<DIZ::PointCloud> before,
                                                             std::shared_ptr<DIZ::PointCloud> after, int stepBefore,
                                                             int stepAfter, QUndoCommand* parent)
    : QUndoCommand(parent), m_document(document), m_before(std::move(before)), m_after(std::move(after)),
      m_stepBefore(stepBefore), m_stepAfter(stepAfter)
{
    if (m_document) {
        m_document->recordMeasures(m_pointPitch, m_meshingLevel);
    }
    // This has to happen before the first redo: with the registration file missing, that redo
    // would otherwise move a stale backup into its place.
    const QString dir = folder();
    if (!dir.isEmpty()) {
        QFile::remove(poseBackupFile(dir));
    }
}

ScanPointCloudOptimizeCommand::~ScanPointCloudOptimizeCommand() = default;

QString ScanPointCloudOptimizeCommand::poseFile(const QString& folder)
{
    return folder + QStringLiteral("/cache/global_register_pose.pose");
}

QString ScanPointCloudOptimizeCommand::poseBackupFile(const QString& folder)
{
    return poseFile(folder) + QStringLiteral(".bak");
}

QString ScanPointCloudOptimizeCommand::folder() const
{
    // An empty result stands for no document or no sub-project, and callers then skip the file
    // work, which would otherwise use paths starting at "/cache".
    const std::shared_ptr<nl::ScanSubProject> sub = m_document ? m_document->scanSubProject() : nullptr;
    return sub ? QString::fromStdString(sub->directory()) : QString();
}

void ScanPointCloudOptimizeCommand::undo()
{
    if (!m_document) {
        return;
    }
    const QString dir = folder();
    if (!dir.isEmpty()) {
        // QFile::rename does not overwrite an existing file, so the backup name must be free
        // before the move.
        QFile::remove(poseBackupFile(dir));
        QFile::rename(poseFile(dir), poseBackupFile(dir));
    }
    if (const std::shared_ptr<nl::ScanSubProject> sub = m_document->scanSubProject()) {
        sub->setProperty(nl::PropertyId::CanFuseOptimize, "1");
    }
    // The earlier cloud's measures are computed again when next asked for.
    m_document->setPointCloudWithPitch(m_before, -1.0, -1.0, m_stepBefore);
}

void ScanPointCloudOptimizeCommand::redo()
{
    if (!m_document) {
        return;
    }
    const QString dir = folder();
    if (!dir.isEmpty()) {
        // Without a backup (the first redo, run by the push) the file the
        // optimisation left stays.
        QFile::rename(poseBackupFile(dir), poseFile(dir));
    }
    if (const std::shared_ptr<nl::ScanSubProject> sub = m_document->scanSubProject()) {
        sub->setProperty(nl::PropertyId::CanFuseOptimize, "0");
    }
    // Here the measures recorded at construction belong to the cloud being set, so they are passed
    // on, unlike in undo.
    m_document->setPointCloudWithPitch(m_after, m_pointPitch, m_meshingLevel, m_stepAfter);
}
