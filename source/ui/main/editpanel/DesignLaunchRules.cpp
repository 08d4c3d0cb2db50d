/*
 * Works out whether the design application can be started, and where and under what name the model
 * for it goes. installationFrom turns a registry text into a state and an executable path.
 * modelSourceUsable gates the export, for which dataFolderOf, modelKindFor and uniqueExportName
 * supply the folder, the kind and a free file name. The only state kept between calls is the
 * replaceable page opener that openPage consults.
 */
#include "DesignLaunchRules.h"

#include "UtilConfine.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include <string>
#include <utility>

namespace designlaunch {

namespace {

// The static is built on first use and starts empty, which openPage reads as the desktop's
// handler. The reference lets setUrlOpener swap the very object openPage calls.
UrlOpener& urlOpener()
{
    static UrlOpener opener;
    return opener;
}

} // namespace

QString registryKey(const QString& vendorKey)
{
    return QStringLiteral("SOFTWARE\\WOW6432Node\\") + vendorKey;
}

QString registryValueName()
{
    return QStringLiteral("NaloDesign Location");
}

Installation installationFrom(const QString& location, const QString& executableName)
{
    Installation result;
    if (location.trimmed().isEmpty()) {
        return result;
    }
    // From here on the state is Damaged until the file passes its checks, so the early return
    // below needs no state of its own. cleanPath folds the doubled separator of a folder that
    // already ends with one.
    result.state = InstallState::Damaged;
    // The record normally ends with a separator; one without it still names
    // the folder.
    result.executable = QDir::cleanPath(location + QLatin1Char('/') + executableName);
    if (!QDir::isAbsolutePath(location) || !util::isSafePathComponent(executableName.toStdString())) {
        return result;
    }
    const QFileInfo file(result.executable);
    // A folder of that name, or a file that may not be run, stays Damaged.
    if (file.isFile() && file.isReadable() && file.isExecutable()) {
        result.state = InstallState::Ready;
    }
    return result;
}

ModelKind modelKindFor(int modelDataType)
{
    switch (modelDataType) {
    case 1:
        return {true, QStringLiteral("_pc"), QStringLiteral(".asc"), "design pc model but export asc model failed"};
    case 2:
        return {true, QStringLiteral("_mesh"), QStringLiteral(".ply"),
                "design mesh model but export ply model failed"};
    case 3:
        return {true, QStringLiteral("_tex_mesh"), QStringLiteral(".ply"),
                "design texture model but export ply model failed"};
    default:
        return {};
    }
}

QString uniqueExportName(const QString& folder, const QString& stem, const ModelKind& kind,
                         const std::function<bool(const QString&)>& exists)
{
    const QString base = stem + kind.nameSuffix;
    QString candidate = base + kind.fileSuffix;
    // With stem "part", the mesh kind, and part_mesh.ply and part_mesh(1).ply present, the result
    // is part_mesh(2).ply. The loop ends only once exists answers false.
    for (int n = 1; exists(folder + QLatin1Char('/') + candidate); ++n) {
        // Joined piece by piece: a name may hold "%1" itself.
        candidate = base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + kind.fileSuffix;
    }
    return candidate;
}

bool dataFolderOf(const QString& projectFolder, const QString& guid, QString& folder)
{
    if (!util::isSafePathComponent(guid.toStdString())) {
        return false;
    }
    std::string joined;
    if (!util::confinePath(projectFolder.toStdString(), "data/" + guid.toStdString(), joined)) {
        return false;
    }
    // The output is written on success only; after a false return the caller's string is
    // unchanged.
    folder = QString::fromStdString(joined);
    return true;
}

bool modelSourceUsable(const ModelSource& source)
{
    return source.workProjectCurrent && source.hasManager && source.hasProject && source.hasDocument &&
           source.hasNode && source.hasRenderer;
}

QUrl pageForLanguage(const QString& language, const QUrl& chinesePage, const QUrl& internationalPage)
{
    return language == QLatin1String("zh_CN") ? chinesePage : internationalPage;
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    return std::exchange(urlOpener(), std::move(opener));
}

bool openPage(const QUrl& url)
{
    const UrlOpener& opener = urlOpener();
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

QString boxTitle()
{
    return QCoreApplication::translate("DesignLaunch", "关于Nalo Design");
}

QString damagedText()
{
    return QCoreApplication::translate("DesignLaunch", "Nalo Design 已更改/损坏，请修复后重新尝试");
}

QString descriptionText()
{
    return QCoreApplication::translate(
        "DesignLaunch",
        " Nalo Design 是一款专门用于逆向工程的3D建模软件，主要用于将 3D扫描数据（如点云、网格数据）转换为可编辑的CAD模型");
}

QString learnMoreText()
{
    return QCoreApplication::translate("DesignLaunch", " 了解更多");
}

} // namespace designlaunch
