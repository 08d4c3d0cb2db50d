/*
 * Moves the slow work behind the project rows (measuring, opening, decoding pictures) onto
 * m_threadPool. Each request raises m_pendingTasks and starts a lambda, which hands its outcome
 * back through a queued invokeMethod, and there taskDone balances the count. Rows are looked up
 * again by path at that point, since a row number may be stale by then. Size and preview requests
 * also keep one task per path, using m_sizeInFlight and m_previewInFlight. Row fields are written
 * under m_mutex, and announceRow follows after the lock is released.
 */
#include "ProjectInfoModel.h"

#include "LogRecord.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "ProjectPropertyId.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPixmap>

#include <map>

// Pool tasks get copies of what they need, never the rows; each posts one
// result to the GUI thread, where it lands on the row with the task's path.

struct ProjectInfoModel::UpdateResult
{
    QString path;
    // applyUpdate takes over size only when this is set, so a project that fails to open keeps the
    // size its row already had.
    bool opened = false;
    bool empty = false;
    qint64 size = -1;
    quint32 editTime = 0;
    QString name;
    QString previewPath;
    // A QImage because it is built on a pool thread; applyUpdate turns it into a QPixmap, which
    // belongs to the GUI thread.
    QImage preview;
};

namespace {

// The cast is unchecked, so it relies on rows holding nothing else. The returned pointer shares
// ownership, which keeps the project alive in a task even if its row is removed.
std::shared_ptr<nl::NaloProject> rowProject(const nlPrj::ProjectInfo& info)
{
    // The rows of this model hold the opened nl::NaloProject.
    return std::static_pointer_cast<nl::NaloProject>(info.project);
}

QImage loadPreviewImage(const QString& path)
{
    QImage image;
    if (!path.isEmpty() && image.load(path) && !image.isNull()) {
        // Scaling here spares the GUI thread the cost. The height follows the width, and a picture
        // narrower than kPreviewWidth is enlarged.
        return image.scaledToWidth(ProjectInfoModel::kPreviewWidth, Qt::FastTransformation);
    }
    return QImage();
}

qint64 demoSize(const QJsonObject& marker)
{
    // A missing or non-numeric size gives -1, which applySize ignores.
    return static_cast<qint64>(marker.value(QStringLiteral("size")).toDouble(-1));
}

} // namespace

void ProjectInfoModel::startMissingTasks(int row)
{
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const nlPrj::ProjectInfo& info = m_projectInfos.at(row);
    if (info.size < 0) {
        calcProjectSize(row);
    }
    // The text "0" marks a preview still to be looked for; an empty path does not match and starts
    // no search.
    if (info.previewPath == QLatin1String("0")) {
        loadProjectPreview(row);
    }
}

void ProjectInfoModel::calcProjectSize(int row)
{
    const nlPrj::ProjectInfo& info = m_projectInfos.at(row);
    const QString path = info.path;
    // The set has no lock of its own, so call this on the model's thread, where applySize removes
    // the entry.
    if (m_sizeInFlight.contains(path)) {
        return;
    }
    m_sizeInFlight.insert(path);
    ++m_pendingTasks;
    const std::shared_ptr<nl::NaloProject> project = rowProject(info);
    const bool needsDownload = info.needsDownload;
    m_threadPool.start([this, path, project, needsDownload] {
        qint64 size = -1;
        // A project still to be downloaded has its size from its marker; if that cannot be read,
        // size stays -1.
        if (needsDownload) {
            QJsonObject marker;
            if (readDemoFile(path, &marker)) {
                size = demoSize(marker);
            }
        } else if (project) {
            size = project->diskSize();
            NL_INFO << "[project size] " << project->name() << " " << static_cast<long long>(size);
        }
        // Posted on failure too, because applySize must clear the in-flight entry and the pending
        // count.
        QMetaObject::invokeMethod(this, [this, path, size] { applySize(path, size); }, Qt::QueuedConnection);
    });
}

void ProjectInfoModel::loadProjectPreview(int row)
{
    const nlPrj::ProjectInfo& info = m_projectInfos.at(row);
    const QString path = info.path;
    if (m_previewInFlight.contains(path)) {
        return;
    }
    m_previewInFlight.insert(path);
    ++m_pendingTasks;
    const std::shared_ptr<nl::NaloProject> project = rowProject(info);
    m_threadPool.start([this, path, project] {
        // The newest picture; the first of equally new ones.
        QString chosen = QStringLiteral("0");
        if (project) {
            std::int64_t newest = 0;
            bool found = false;
            for (const nl::PreviewImage& candidate : project->previewImages()) {
                if (candidate.path.empty()) {
                    continue;
                }
                // found lets the first usable candidate win whatever its time. With times 100, 300
                // and 300 the second is chosen, as the third is not strictly newer.
                if (!found || candidate.modifiedSeconds > newest) {
                    found = true;
                    newest = candidate.modifiedSeconds;
                    chosen = QString::fromStdString(candidate.path);
                }
            }
        }
        const QImage image = chosen == QLatin1String("0") ? QImage() : loadPreviewImage(chosen);
        QMetaObject::invokeMethod(
            this, [this, path, chosen, image] { applyPreview(path, chosen, image); }, Qt::QueuedConnection);
    });
}

// Opens the project afresh from its path instead of using the row's handle. There is no in-flight
// check, so repeated calls each start a task.
void ProjectInfoModel::updateProjectInfo(int row)
{
    const nlPrj::ProjectInfo& info = m_projectInfos.at(row);
    const QString path = info.path;
    const bool needsDownload = info.needsDownload;
    ++m_pendingTasks;
    m_threadPool.start([this, path, needsDownload] {
        UpdateResult result;
        result.path = path;
        std::shared_ptr<nl::NaloProject> project;
        if (nl::openNaloProject(path.toStdString(), project) == 0 && project) {
            result.opened = true;
            result.empty = NaloUtil::isProjectEmpty(project);
            if (!result.empty) {
                QJsonObject marker;
                // && binds tighter than ?:, so an unreadable marker falls back to diskSize here,
                // while calcProjectSize reports -1 in that case.
                result.size = needsDownload && readDemoFile(path, &marker) ? demoSize(marker) : project->diskSize();
            }
        }
        std::map<int, std::string> properties;
        // Read even if opening failed, so name, time and preview are replaced either way. A
        // property that is absent becomes an empty string, which toUInt turns into 0.
        nl::readNaloProjectSummary(path.toStdString(), properties);
        auto property = [&properties](int id) {
            const auto it = properties.find(id);
            return it == properties.end() ? QString() : QString::fromStdString(it->second);
        };
        result.editTime = property(nl::PropertyId::EditTime).toUInt();
        result.name = property(nl::PropertyId::Name);
        result.previewPath = property(nl::PropertyId::PreviewPath);
        result.preview = loadPreviewImage(result.previewPath);
        QMetaObject::invokeMethod(this, [this, result] { applyUpdate(result); }, Qt::QueuedConnection);
    });
}

void ProjectInfoModel::appendRecentProject(const QString& folder)
{
    // The recent entry whose root file lies directly in the folder.
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    QString entry;
    for (const QString& candidate : NaloScanConfig::getRecentProjects()) {
        if (QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(candidate)).path()) == wanted) {
            entry = candidate;
            break;
        }
    }
    if (entry.isEmpty()) {
        return;
    }
    ++m_pendingTasks;
    m_threadPool.start([this, entry] {
        std::shared_ptr<nl::NaloProject> project;
        if (nl::openNaloProject(entry.toStdString(), project) != 0 || NaloUtil::isProjectEmpty(project)) {
            // A null project tells the posted lambda to append nothing, yet it still runs and
            // settles the count.
            project.reset();
        }
        QMetaObject::invokeMethod(
            this,
            [this, entry, project] {
                taskDone();
                // Checked on arrival, as the same path may have gained a row while the project was
                // being opened.
                if (project && rowOfPath(entry) < 0) {
                    appendProjectInfo(entry, project);
                }
            },
            Qt::QueuedConnection);
    });
}

void ProjectInfoModel::applySize(const QString& path, qint64 size)
{
    taskDone();
    m_sizeInFlight.remove(path);
    // The row keeps its old size; if that is still negative, startMissingTasks can request it
    // again.
    if (size < 0) {
        return;
    }
    for (int row = 0; row < m_projectInfos.size(); ++row) {
        if (m_projectInfos.at(row).path != path) {
            continue;
        }
        {
            QMutexLocker lock(&m_mutex);
            m_projectInfos[row].size = size;
        }
        announceRow(row);
    }
}

void ProjectInfoModel::applyPreview(const QString& path, const QString& previewPath, const QImage& image)
{
    taskDone();
    m_previewInFlight.remove(path);
    // The in-flight entry is already gone, so a new search is possible. A path whose picture
    // failed to decode goes on and is stored with a null pixmap.
    if (previewPath == QLatin1String("0")) {
        return; // nothing found: the next sort looks again
    }
    const QPixmap picture = QPixmap::fromImage(image);
    for (int row = 0; row < m_projectInfos.size(); ++row) {
        if (m_projectInfos.at(row).path != path) {
            continue;
        }
        {
            QMutexLocker lock(&m_mutex);
            m_projectInfos[row].previewPath = previewPath;
            m_projectInfos[row].preview = picture;
        }
        announceRow(row);
    }
}

void ProjectInfoModel::applyUpdate(const UpdateResult& result)
{
    taskDone();
    const int row = rowOfPath(result.path);
    if (row < 0) {
        return;
    }
    // Only a project that opened and proved empty loses its row; one that failed to open stays
    // listed.
    if (result.opened && result.empty) {
        removeRowAt(row);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        nlPrj::ProjectInfo& info = m_projectInfos[row];
        if (result.opened) {
            info.size = result.size;
        }
        info.editTime = result.editTime;
        info.name = result.name;
        info.previewPath = result.previewPath;
        info.preview = QPixmap::fromImage(result.preview);
    }
    announceRow(row);
}
