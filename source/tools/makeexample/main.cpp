// naloscan_makeexample <output folder>
//
// Makes the example project "Project_Example" with the project store: one
// model holding a glazed vase as a coloured point cloud and mesh (open at
// the foot, so hole filling has something to do), with its preview. Writes
// into the output folder:
//   Project_Example.zip            the skeleton beside the program: root
//                                  file, the model's property file and
//                                  preview, and ".demo" ({"hasData": false})
//   project_example.zip            the data the program downloads: the
//                                  model files, below the "data" folder
//   project_example.zip.sha256     its checksum, shipped with the program

#include "ModelSubProject.h"
#include "NLzip.h"
#include "NaloProject.h"
#include "ProjectPropertyId.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Twelve flutes over 72 vertices leave six samples for each flute, so a much lower count would
// flatten them.
constexpr int kAround = 72; // vertices per ring
// 36 rings make 35 bands: 36 * 72 = 2592 vertices and 35 * 72 * 2 = 5040 triangles.
constexpr int kRings = 36;
constexpr double kHeight = 120.0; // millimetres
constexpr double kPi = 3.14159265358979323846;

struct Vertex
{
    QVector3D position;
    QVector3D normal;
    unsigned char rgb[3];
};

struct Model
{
    std::vector<Vertex> vertices;
    // Indices into vertices. The length must stay a multiple of three, because writePly and
    // renderPreview step through it by three without checking.
    std::vector<int> triangles; // three indices each
};

// Radius of the vase at height fraction v and angle a: a belly, a neck, a
// lip, and shallow flutes that fade towards the neck.
double radius(double v, double a)
{
    // A bell curve that peaks at 34 mm where v is 0.35 and has dropped to about 7 mm at the foot.
    const double belly = 34.0 * std::exp(-std::pow((v - 0.35) / 0.28, 2.0));
    // Grows from 14 mm at the foot to 32 mm at the lip. The sixth power holds the flare back: at v
    // = 0.5 it adds only about 0.3 mm.
    const double neck = 14.0 + 6.0 * std::pow(v, 6.0) * 3.0;
    const double flutes = 1.6 * std::cos(12.0 * a) * (1.0 - v);
    return neck + belly + flutes;
}

// The vase stands on y = 0 with y as its axis. v may lie slightly outside 0 to 1, which makeVase
// relies on for its differences.
QVector3D surface(double v, double a)
{
    const double r = radius(v, a);
    return QVector3D(float(r * std::cos(a)), float(v * kHeight), float(r * std::sin(a)));
}

Model makeVase()
{
    Model model;
    for (int ring = 0; ring < kRings; ++ring) {
        // Dividing by kRings - 1 puts the last ring exactly at v = 1, the full height.
        const double v = double(ring) / (kRings - 1);
        for (int i = 0; i < kAround; ++i) {
            const double a = 2.0 * kPi * i / kAround;
            const double dv = 1e-3;
            const double da = 1e-3;
            // Central differences along the height and around the axis. At the first and last ring
            // they reach just past the ends, where the radius formula still holds, so no ring
            // needs a special case.
            const QVector3D du = surface(v + dv, a) - surface(v - dv, a);
            const QVector3D dA = surface(v, a + da) - surface(v, a - da);
            Vertex vertex;
            vertex.position = surface(v, a);
            // Up crossed with around points away from the axis; swapping the operands would turn
            // the normals inwards. The differences aren't divided by their step, since only the
            // direction is kept.
            vertex.normal = QVector3D::crossProduct(du, dA).normalized();
            // A terracotta body under a blue glaze that runs down to a wavy
            // edge, with a pale band at the shoulder.
            const double glazeEdge = 0.55 + 0.05 * std::sin(5.0 * a);
            const bool glazed = v > glazeEdge;
            // Covers v from 0.69 to 0.75, above the highest glaze edge of 0.60. The band therefore
            // lies within the glaze and has to be tested before it when the colour is chosen.
            const bool band = std::abs(v - 0.72) < 0.03;
            // Follows the same wave as the flutes, so ridges come out lighter than grooves: 0.7 to
            // 1.0 at the foot, an even 0.85 at the lip.
            const double shade = 0.85 + 0.15 * std::cos(12.0 * a) * (1.0 - v);
            const double base[3] = {band ? 235.0 : glazed ? 40.0 : 190.0, band ? 225.0 : glazed ? 90.0 : 100.0,
                                    band ? 200.0 : glazed ? 160.0 : 60.0};
            for (int c = 0; c < 3; ++c) {
                vertex.rgb[c] = static_cast<unsigned char>(std::clamp(base[c] * shade, 0.0, 255.0));
            }
            model.vertices.push_back(vertex);
        }
    }
    // Joins each ring to the one above. No caps are added, so the foot and the top both stay open.
    for (int ring = 0; ring + 1 < kRings; ++ring) {
        for (int i = 0; i < kAround; ++i) {
            const int a = ring * kAround + i;
            // The modulo closes the seam: the last vertex of a ring joins the first one instead of
            // a duplicate.
            const int b = ring * kAround + (i + 1) % kAround;
            const int c = a + kAround;
            const int d = b + kAround;
            // Both triangles wind so that their faces point outwards like the normals. For ring 0
            // and i = 71, a, b, c, d are 71, 0, 143, 72, giving (71, 143, 0) and (0, 143, 72).
            model.triangles.insert(model.triangles.end(), {a, c, b, b, c, d});
        }
    }
    return model;
}

// Binary PLY with positions, normals and colours; faces when withFaces.
bool writePly(const QString& path, const Model& model, bool withFaces)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray header = "ply\nformat binary_little_endian 1.0\n";
    header += "element vertex " + QByteArray::number(qulonglong(model.vertices.size())) + "\n";
    header += "property float x\nproperty float y\nproperty float z\n";
    header += "property float nx\nproperty float ny\nproperty float nz\n";
    header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    if (withFaces) {
        header += "element face " + QByteArray::number(qulonglong(model.triangles.size() / 3)) + "\n";
        header += "property list uchar int vertex_indices\n";
    }
    header += "end_header\n";
    file.write(header);
    QDataStream out(&file);
    // QDataStream writes big-endian by default, which would contradict the format line of the
    // header.
    out.setByteOrder(QDataStream::LittleEndian);
    // Without this each float would go out as an eight-byte double, while the header declares
    // four-byte floats. A vertex takes 27 bytes.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (const Vertex& v : model.vertices) {
        out << v.position.x() << v.position.y() << v.position.z() << v.normal.x() << v.normal.y() << v.normal.z();
        out << quint8(v.rgb[0]) << quint8(v.rgb[1]) << quint8(v.rgb[2]);
    }
    if (withFaces) {
        for (size_t t = 0; t < model.triangles.size(); t += 3) {
            // One count byte and three 32-bit indices, 13 bytes a face, matching the "list uchar
            // int" property.
            out << quint8(3) << qint32(model.triangles[t]) << qint32(model.triangles[t + 1])
                << qint32(model.triangles[t + 2]);
        }
    }
    // Flushing here lets a failed write of buffered bytes reach the caller; closing in the
    // destructor could not report it.
    return out.status() == QDataStream::Ok && file.flush();
}

// A shaded picture of the mesh seen slightly from above, far triangles
// first, on the program's dark background.
QImage renderPreview(const Model& model)
{
    QImage image(320, 240, QImage::Format_ARGB32);
    image.fill(QColor(0x2B, 0x2B, 0x2B));
    const double tilt = 0.35;
    auto project = [&](const QVector3D& p, double* depth) {
        // Turns the model about the x axis by 0.35 radians, about 20 degrees. A larger depth is
        // nearer to the viewer.
        const double y = p.y() * std::cos(tilt) - p.z() * std::sin(tilt);
        *depth = p.y() * std::sin(tilt) + p.z() * std::cos(tilt);
        // 1.45 pixels per millimetre, with y subtracted because picture rows count downwards. The
        // centre of the foot lands at (160, 210.5).
        return QPointF(160.0 + p.x() * 1.45, 225.0 - (y + 10.0) * 1.45);
    };
    struct Face
    {
        double depth;
        QPolygonF outline;
        QColor colour;
    };
    std::vector<Face> faces;
    const QVector3D light = QVector3D(-0.4f, 0.6f, 0.7f).normalized();
    for (size_t t = 0; t < model.triangles.size(); t += 3) {
        Face face{0.0, QPolygonF(), QColor()};
        QVector3D normal;
        double rgb[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const Vertex& v = model.vertices[size_t(model.triangles[t + size_t(k)])];
            double depth = 0.0;
            face.outline << project(v.position, &depth);
            face.depth += depth / 3.0;
            // The sum needs no division, as it is normalized before the light is applied.
            normal += v.normal;
            for (int c = 0; c < 3; ++c) {
                rgb[c] += v.rgb[c] / 3.0;
            }
        }
        // Faces turned away from the light keep 35 percent of their colour, and those facing it
        // directly keep all of it.
        const double lit = 0.35 + 0.65 * std::max(0.0, double(QVector3D::dotProduct(normal.normalized(), light)));
        face.colour = QColor(int(std::min(255.0, rgb[0] * lit)), int(std::min(255.0, rgb[1] * lit)),
                             int(std::min(255.0, rgb[2] * lit)));
        faces.push_back(face);
    }
    // There is no depth buffer and back faces are not dropped, so this order alone lets near faces
    // cover far ones.
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.depth < b.depth; });
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Face& face : faces) {
        // An outline in the face's own colour covers the hairline gaps that antialiasing leaves
        // between neighbouring polygons.
        painter.setPen(QPen(face.colour, 0.6));
        painter.setBrush(face.colour);
        painter.drawPolygon(face.outline);
    }
    return image;
}

bool fail(const char* what)
{
    std::fprintf(stderr, "naloscan_makeexample: %s\n", what);
    return false;
}

bool make(const QString& outFolder)
{
    // Deletes the working folder when make returns, so whatever is to be kept must be packed
    // before then. Declared first, it outlives the project and model objects.
    QTemporaryDir work;
    const QString name = QStringLiteral("Project_Example");
    const QString projectFolder = work.filePath(name);
    if (!work.isValid() || !QDir().mkpath(projectFolder) || !QDir().mkpath(outFolder)) {
        return fail("cannot make the folders");
    }
    std::shared_ptr<nl::NaloProject> project;
    if (nl::NaloProject::create(projectFolder.toStdString(), name.toStdString(), project) != 0) {
        return fail("cannot make the project");
    }
    std::shared_ptr<nl::ModelSubProject> model;
    if (project->createModelSubProject("Vase", nullptr, model) != 0 || !model) {
        return fail("cannot make the model");
    }

    const Model vase = makeVase();
    const QString cloudPath = QString::fromStdString(model->pointCloudPath());
    const QString meshPath = QString::fromStdString(model->meshPath());
    if (!writePly(cloudPath, vase, false) || !writePly(meshPath, vase, true)) {
        return fail("cannot write the model files");
    }
    model->setProperty(nl::PropertyId::ModelColorType, "1");
    // These file names are repeated in the skeleton's filter and in the data archive's entries;
    // change them together.
    model->setProperty(nl::PropertyId::FuseFile, "model_pointcloud.ply");
    model->setProperty(nl::PropertyId::PointCount, std::to_string(vase.vertices.size()));
    model->setProperty(nl::PropertyId::MeshFile, "model_mesh.ply");
    model->setProperty(nl::PropertyId::ModelType, "1");
    model->setProperty(nl::PropertyId::FaceCount, std::to_string(vase.triangles.size() / 3));
    model->setProperty(nl::PropertyId::VertexCount, std::to_string(vase.vertices.size()));
    const QString previewPicture = work.filePath(QStringLiteral("preview.png"));
    if (!renderPreview(vase).save(previewPicture)) {
        return fail("cannot write the preview");
    }
    model->setThumbnail(previewPicture.toStdString());
    if (project->save() != 0) {
        return fail("cannot save the project");
    }

    const QString guid = QString::fromStdString(model->guid());
    const QString modelFolder = QString::fromStdString(model->directory());
    // The unpacked size of both PLY files, not the archive's size: 205488 bytes of vertices and
    // faces plus the two headers.
    const qint64 dataSize = QFileInfo(cloudPath).size() + QFileInfo(meshPath).size();
    QJsonObject marker;
    marker.insert(QStringLiteral("hasData"), false);
    marker.insert(QStringLiteral("size"), dataSize);

    // The skeleton: everything of the project but the model files.
    const QString skeletonPath = outFolder + QLatin1Char('/') + name + QStringLiteral(".zip");
    NLzip skeleton;
    bool ok = skeleton.openWriter(skeletonPath) && skeleton.addDirectory(name)
              && skeleton.addFileFromPath(name + QLatin1Char('/') + name + QStringLiteral(".nalo"),
                                          projectFolder + QLatin1Char('/') + name + QStringLiteral(".nalo"))
              && skeleton.addFile(name + QStringLiteral("/.demo"), QJsonDocument(marker).toJson());
    const QDir folder(modelFolder);
    // Hidden files are included, subfolders are not. Sorting by name keeps the entry order steady.
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (ok && file != QLatin1String("model_pointcloud.ply") && file != QLatin1String("model_mesh.ply")) {
            ok = skeleton.addFileFromPath(name + QStringLiteral("/data/") + guid + QLatin1Char('/') + file,
                                          folder.filePath(file));
        }
    }
    // After a failed entry close() is not called; otherwise its own result decides as well.
    if (!ok || !skeleton.close()) {
        return fail("cannot write the skeleton archive");
    }

    // The data, unpacked by the program into the project's "data" folder.
    const QString dataPath = outFolder + QStringLiteral("/project_example.zip");
    NLzip data;
    // Entries start at the model's guid, the same folder name the skeleton uses below "data", so
    // the unpacked files land beside the property file.
    if (!data.openWriter(dataPath)
        || !data.addFileFromPath(guid + QStringLiteral("/model_pointcloud.ply"), cloudPath)
        || !data.addFileFromPath(guid + QStringLiteral("/model_mesh.ply"), meshPath) || !data.close()) {
        return fail("cannot write the data archive");
    }

    // Read back from disk only after close(), since the checksum must cover the finished archive.
    QFile archive(dataPath);
    QFile sum(dataPath + QStringLiteral(".sha256"));
    if (!archive.open(QIODevice::ReadOnly) || !sum.open(QIODevice::WriteOnly)) {
        return fail("cannot write the checksum");
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&archive);
    // The sha256sum layout of digest, two spaces and bare file name, so "sha256sum -c" works from
    // within the output folder.
    sum.write(hash.result().toHex() + "  project_example.zip\n");
    std::printf("%s\n%s\n%s\n", qPrintable(skeletonPath), qPrintable(dataPath), qPrintable(sum.fileName()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "naloscan_makeexample");
        return 2;
    }
    // make has already printed the reason when it returns false.
    return make(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
