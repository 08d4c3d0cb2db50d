// Writes one project with the project store, as the companion scanner keeps
// it in its "Projects" folder (tests only):
//
//   naloscan_companion_project PARENT NAME [--model BYTES] [--framework NAME]
//                              [--edit-time SECONDS] [--colour #RRGGBB]
//
// PARENT/NAME holds the root file NAME.nalo and one scan with its preview
// picture and a model file "mesh.ply" of BYTES bytes (default 65536) of
// seeded noise, so that a copy can be compared byte for byte. --framework
// adds a marker framework (a scan of type 5 with its "fuse.mkf"). The root
// file gets the edit time given (default: now) and, as the companion writes
// it, the project's size in bytes (the store itself leaves "-1" there).
// Standard output: the root file's path. Exit status 0, 1 for bad
// arguments, 2 when the project could not be written.

#include "NaloProject.h"
#include "ScanSubProject.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <random>

namespace {

struct Options
{
    QString parent;
    QString name;
    qint64 modelBytes = 65536;
    QString framework;
    qint64 editTime = -1;
    QColor colour = QColor(QStringLiteral("#3a7bd5"));
};

bool parseOptions(const QStringList& args, Options& o)
{
    QStringList plain;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == QLatin1String("--model") && hasValue) {
            o.modelBytes = args.at(++i).toLongLong(&ok);
        } else if (a == QLatin1String("--framework") && hasValue) {
            o.framework = args.at(++i);
        } else if (a == QLatin1String("--edit-time") && hasValue) {
            o.editTime = args.at(++i).toLongLong(&ok);
        } else if (a == QLatin1String("--colour") && hasValue) {
            o.colour = QColor(args.at(++i));
            ok = o.colour.isValid();
        } else if (a.startsWith(QLatin1String("--"))) {
            return false;
        } else {
            plain << a;
        }
        if (!ok) {
            return false;
        }
    }
    if (plain.size() != 2 || o.modelBytes < 0) {
        return false;
    }
    o.parent = plain.at(0);
    o.name = plain.at(1);
    return !o.name.isEmpty();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Noise seeded by the project's name: each project's model differs.
QByteArray noise(qint64 bytes, const QString& seed)
{
    std::mt19937 random(static_cast<std::mt19937::result_type>(qHash(seed)));
    QByteArray data(static_cast<int>(bytes), Qt::Uninitialized);
    for (char& c : data) {
        c = static_cast<char>(random() & 0xFF);
    }
    return data;
}

// A marker framework in the program's layout: a 32-byte head, 64 bytes a
// marker.
QByteArray framework(int markers)
{
    QByteArray data("NMKF", 4);
    auto put32 = [&data](quint32 v) { data.append(reinterpret_cast<const char*>(&v), 4); };
    put32(1);
    put32(1);
    put32(0);
    data.append(QByteArray(8, '\0'));
    const quint64 count = static_cast<quint64>(markers);
    data.append(reinterpret_cast<const char*>(&count), 8);
    for (int i = 0; i < markers; ++i) {
        put32(0);
        put32(static_cast<quint32>(i));
        const float weight = 1.0F;
        data.append(reinterpret_cast<const char*>(&weight), 4);
        put32(0);
        const double values[6] = {10.0 * i, 2.5 * i, -1.0 * i, 0.0, 0.0, 1.0};
        data.append(reinterpret_cast<const char*>(values), sizeof values);
    }
    return data;
}

qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

int make(const Options& o)
{
    const QString folder = o.parent + QLatin1Char('/') + o.name;
    if (!QDir().mkpath(folder)) {
        return 2;
    }
    std::shared_ptr<nl::NaloProject> project;
    if (nl::NaloProject::create(folder.toStdString(), o.name.toStdString(), project) != 0) {
        return 2;
    }
    std::shared_ptr<nl::ScanSubProject> scan;
    if (project->createScanSubProject("Scan 1", nullptr, scan) != 0) {
        return 2;
    }
    const QString scanFolder = QString::fromStdString(scan->directory());
    QImage picture(340, 200, QImage::Format_RGB32);
    picture.fill(o.colour);
    if (!picture.save(scanFolder + QStringLiteral("/preview.png"))
        || !writeFile(scanFolder + QStringLiteral("/mesh.ply"), noise(o.modelBytes, o.name))) {
        return 2;
    }
    if (!o.framework.isEmpty()) {
        std::shared_ptr<nl::ScanSubProject> frame;
        if (project->createScanSubProject(o.framework.toStdString(), nullptr, frame) != 0) {
            return 2;
        }
        frame->setType(5);
        if (!writeFile(QString::fromStdString(frame->directory()) + QStringLiteral("/fuse.mkf"), framework(12))) {
            return 2;
        }
    }
    if (project->save() != 0) {
        return 2;
    }
    const QString rootFile = QString::fromStdString(project->filePath());
    QFile root(rootFile);
    if (!root.open(QIODevice::ReadOnly)) {
        return 2;
    }
    QJsonObject fields = QJsonDocument::fromJson(root.readAll()).object();
    root.close();
    if (fields.isEmpty()) {
        return 2;
    }
    if (o.editTime >= 0) {
        fields.insert(QStringLiteral("edit_time"), QString::number(o.editTime));
    }
    // The size counts the root file as it was before this rewrite; the
    // companion's own figure is no closer.
    fields.insert(QStringLiteral("size"), QString::number(folderBytes(folder)));
    if (!writeFile(rootFile, QJsonDocument(fields).toJson())) {
        return 2;
    }
    std::printf("%s\n", QDir::toNativeSeparators(rootFile).toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(app.arguments(), options)) {
        std::fprintf(stderr, "usage: naloscan_companion_project PARENT NAME [--model BYTES] [--framework NAME] "
                             "[--edit-time SECONDS] [--colour #RRGGBB]\n");
        return 1;
    }
    return make(options);
}
