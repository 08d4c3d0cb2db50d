#include "ProjectInfoModel.h"

#include "AppContext.h"
#include "LogRecord.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "ProjectPropertyId.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QSaveFile>
#include <QWidget>

#include <algorithm>
#include <map>

namespace {

std::function<QObject*()>& saveNoticeSource()
{
    static std::function<QObject*()> source;
    return source;
}

} // namespace

void ProjectInfoModel::setSaveNoticeSource(std::function<QObject*()> source)
{
    saveNoticeSource() = std::move(source);
}

void ProjectInfoModel::initPrjData()
{
    // Pool tasks never touch the rows (their results are applied here on
    // the GUI thread, by path), so the rebuild need not wait for them.
    beginResetModel();
    m_resetting = true;
    {
        QMutexLocker lock(&m_mutex);
        m_projectInfos.clear();
    }
    loadRecentProjects();
    m_resetting = false;
    endResetModel();
    emit unscannedChanged();

    sort(EditTimeColumn, Qt::DescendingOrder);
    NL_INFO << "initPrjData end";

    // Qt::UniqueConnection keeps one connection of each, however often the
    // list is rebuilt.
    const std::function<QObject*()>& source = saveNoticeSource();
    if (QObject* saver = source ? source() : nullptr) {
        connect(saver, SIGNAL(sigSave(std::shared_ptr<nl::ProjectNode>)), this,
                SLOT(slotItemDataChanged(std::shared_ptr<nl::ProjectNode>)), Qt::UniqueConnection);
    }
    if (QWidget* window = appctx::mainWindow()) {
        connect(window, SIGNAL(sigDocumentImported(QString)), this, SLOT(slotItemImported(QString)),
                Qt::UniqueConnection);
    }
}

void ProjectInfoModel::loadRecentProjects()
{
    const QStringList recent = NaloScanConfig::getRecentProjects();
    NL_INFO << "initPrjData, projects size: " << static_cast<int>(recent.size());
    // Ordered by path (QString's <): rows with equal edit times stay in
    // path order after the stable sort. A path listed twice keeps the later
    // project.
    std::map<QString, std::shared_ptr<nl::NaloProject>> opened;
    std::map<QString, QString> unscanned; // path -> project name
    for (const QString& path : recent) {
        std::shared_ptr<nl::NaloProject> project;
        if (nl::openNaloProject(path.toStdString(), project) != 0 || !project) {
            NaloScanConfig::removeRecentProject(path);
            NL_WARN << "open project failed. remove from list. " << path;
            continue;
        }
        if (NaloUtil::isProjectEmpty(project)) {
            // No row until it holds a scan, but the entry stays: the user
            // made the project and finds it named on the start page.
            unscanned[path] = QString::fromStdString(project->name());
            continue;
        }
        unscanned.erase(path);
        opened[path] = project;
    }
    m_unscanned.clear();
    for (const auto& entry : unscanned) {
        if (opened.find(entry.first) == opened.end()) {
            m_unscanned.append({entry.second, entry.first});
        }
    }
    for (const auto& entry : opened) {
        appendProjectInfo(entry.first, entry.second);
    }
}

void ProjectInfoModel::refreshUnscanned()
{
    // Only the recent entries without a row are opened again.
    QList<UnscannedProject> unscanned;
    QStringList seen;
    for (const QString& path : NaloScanConfig::getRecentProjects()) {
        if (seen.contains(path) || rowOfPath(path) >= 0) {
            continue;
        }
        seen << path;
        std::shared_ptr<nl::NaloProject> project;
        if (nl::openNaloProject(path.toStdString(), project) == 0 && project && NaloUtil::isProjectEmpty(project)) {
            unscanned.append({QString::fromStdString(project->name()), path});
        }
    }
    std::sort(unscanned.begin(), unscanned.end(),
              [](const UnscannedProject& a, const UnscannedProject& b) { return a.path < b.path; });
    if (unscanned != m_unscanned) {
        m_unscanned = unscanned;
        emit unscannedChanged();
    }
}

int ProjectInfoModel::appendProjectInfo(const QString& path, const std::shared_ptr<nl::NaloProject>& project)
{
    nlPrj::ProjectInfo info;
    info.project = project;
    info.path = path;
    info.name = QString::fromStdString(project->name());
    std::string editTime;
    if (project->getProperty(nl::PropertyId::EditTime, editTime) == 0) {
        info.editTime = QString::fromStdString(editTime).toUInt(); // 0 when it does not parse
    }
    QJsonObject marker;
    if (readDemoFile(path, &marker)) {
        info.needsDownload = !marker.value(QStringLiteral("hasData")).toBool(false);
    }

    const int row = m_projectInfos.size();
    const bool announce = !m_resetting && row < m_visibleCap;
    if (announce) {
        beginInsertRows(QModelIndex(), row, row);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_projectInfos.append(info);
    }
    if (announce) {
        endInsertRows();
    }
    // A project that got its first scan leaves the unscanned ones.
    const auto was = std::find_if(m_unscanned.begin(), m_unscanned.end(),
                                  [&path](const UnscannedProject& p) { return p.path == path; });
    if (!m_resetting && was != m_unscanned.end()) {
        m_unscanned.erase(was);
        emit unscannedChanged();
    }
    return row;
}

void ProjectInfoModel::slotItemDataChanged(std::shared_ptr<nl::ProjectNode> node)
{
    const auto project = std::dynamic_pointer_cast<nl::NaloProject>(node);
    if (!project) {
        return;
    }
    const QString folder = QDir::toNativeSeparators(QString::fromStdString(project->directory()));
    NL_INFO << "[project update] " << folder << " " << project->name();

    // The row whose root file lies directly in the saved project's folder;
    // a folder that merely starts the same ("/p/Scan1" and "/p/Scan10")
    // is another project.
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    int found = -1;
    {
        QMutexLocker lock(&m_mutex);
        for (int row = 0; row < m_projectInfos.size(); ++row) {
            const QString rowFolder = QFileInfo(QDir::fromNativeSeparators(m_projectInfos.at(row).path)).path();
            if (QDir::cleanPath(rowFolder) == wanted) {
                found = row;
                break;
            }
        }
    }
    if (found >= 0) {
        updateProjectInfo(found);
    } else {
        appendRecentProject(folder);
    }
}

void ProjectInfoModel::slotItemImported(QString path)
{
    const QString native = QDir::toNativeSeparators(path);
    std::shared_ptr<nl::NaloProject> project;
    if (nl::openNaloProject(native.toStdString(), project) != 0 || NaloUtil::isProjectEmpty(project)) {
        return;
    }
    const int saved = project->save();
    if (saved != 0) {
        NL_WARN << "imported project not saved: " << native << " " << saved;
    }
    // A project imported again keeps its one row.
    if (rowOfPath(native) < 0) {
        appendProjectInfo(native, project);
    }
}

QString ProjectInfoModel::demoFilePath(const QString& projectPath)
{
    return QDir::toNativeSeparators(QFileInfo(projectPath).path() + QStringLiteral("/.demo"));
}

bool ProjectInfoModel::readDemoFile(const QString& projectPath, QJsonObject* document)
{
    QFile file(demoFilePath(projectPath));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        return false;
    }
    *document = json.object();
    return true;
}

bool ProjectInfoModel::writeDemoFile(const QString& projectPath, const QJsonObject& document)
{
    QSaveFile file(demoFilePath(projectPath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    file.write(QJsonDocument(document).toJson(QJsonDocument::Indented));
    return file.commit();
}
