/*
 * Builds real project folders on disk for the tests and reopens them. A project is created, given
 * its optional scan and extra files, and saved; only then is its edit time patched straight into
 * the JSON root file. Tests pass projects around as root file paths, so a reopened project shows
 * what the disk holds.
 */
#include "ProjectFixtures.h"

#include "NaloProject.h"
#include "ScanSubProject.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

namespace projectfixture {

QString make(const QString& parent, const ProjectShape& shape)
{
    const QString folder = parent + QLatin1Char('/') + shape.name;
    if (!QDir().mkpath(folder)) {
        return QString();
    }
    std::shared_ptr<nl::NaloProject> project;
    if (nl::NaloProject::create(folder.toStdString(), shape.name.toStdString(), project) != 0) {
        return QString();
    }
    if (shape.withScan) {
        std::shared_ptr<nl::ScanSubProject> scan;
        if (project->createScanSubProject("scan", nullptr, scan) != 0) {
            return QString();
        }
        const QString scanFolder = QString::fromStdString(scan->directory());
        if (shape.preview.isValid()) {
            QImage picture(340, 200, QImage::Format_RGB32);
            picture.fill(shape.preview);
            picture.save(scanFolder + QStringLiteral("/preview.png"));
        }
        if (shape.payloadBytes > 0) {
            QFile payload(scanFolder + QStringLiteral("/payload.bin"));
            payload.open(QIODevice::WriteOnly);
            payload.write(QByteArray(shape.payloadBytes, 'x'));
        }
    }
    if (project->save() != 0) {
        return QString();
    }
    const QString root = QDir::toNativeSeparators(QString::fromStdString(project->filePath()));
    // Patched last, because setEditTime needs a root file that already holds a JSON object.
    return setEditTime(root, shape.editTime) ? root : QString();
}

bool setEditTime(const QString& rootFile, quint32 editTime)
{
    QFile file(rootFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // A file that does not parse, or whose top level is not an object, also ends up empty here, so
    // it is refused before the truncating open below could wipe it.
    if (root.isEmpty()) {
        return false;
    }
    // The time is stored as a decimal string, not as a JSON number.
    root.insert(QStringLiteral("edit_time"), QString::number(editTime));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return file.write(QJsonDocument(root).toJson()) > 0;
}

std::shared_ptr<nl::NaloProject> open(const QString& rootFile)
{
    std::shared_ptr<nl::NaloProject> project;
    nl::openNaloProject(rootFile.toStdString(), project);
    return project;
}

} // namespace projectfixture
