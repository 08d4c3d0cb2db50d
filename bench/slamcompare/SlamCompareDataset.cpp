/*
 * Renders a synthetic scan into a folder of images, camera data, true poses and surface samples,
 * and reads the poses back. Writing goes in a fixed order: folders, dataset.json, one pass over
 * the frames that saves three images and a pose line each, then the surface. The first failure
 * ends it and leaves what was already written. The scan settings come from one shared function, so
 * another program can build the same scan. The reader relies on the line layout and consecutive
 * frame indices that the writer produces.
 */
#include "SlamCompareDataset.h"

#include "ThreadCount.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Always returns false, so a caller can store the reason and leave in one statement. A null error
// drops the text.
bool fail(std::string* error, const std::string& why)
{
    if (error) {
        *error = why;
    }
    return false;
}

// Without distortion the key is left out altogether instead of being written as zeros. The array
// order is k1, k2, p1, p2, k3.
QJsonObject cameraJson(const sim::CameraIntrinsics& c, bool withDistortion)
{
    QJsonObject o;
    o["width"] = c.width;
    o["height"] = c.height;
    o["fx"] = c.fx;
    o["fy"] = c.fy;
    o["cx"] = c.cx;
    o["cy"] = c.cy;
    if (withDistortion) {
        o["distortion"] = QJsonArray{c.distortion.k1, c.distortion.k2, c.distortion.p1, c.distortion.p2,
                                     c.distortion.k3};
    }
    return o;
}

QJsonArray matrixJson(const DIZ::Matrix4x4& m)
{
    QJsonArray a;
    for (int i = 0; i < 16; ++i) {
        a.append(m.GetValues()[i]);
    }
    return a;
}

// Frame 7 becomes 000007.png, so names sort in frame order up to 999999; larger numbers simply get
// more digits.
std::string frameName(int i, const char* ext)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%06d.%s", i, ext);
    return buf;
}

// Colour of the colour camera at every depth pixel (black where unknown).
void registerColour(const sim::CameraRig& rig, const sim::Frame& f, cv::Mat& out)
{
    const sim::CameraIntrinsics& d = rig.depth;
    const sim::CameraIntrinsics& c = rig.colour;
    const sim::ColourImage& img = f.colour;
    out.create(f.depth.height, f.depth.width, CV_8UC3);
    // The caller passes the same image for every frame and create() keeps the old pixels when the
    // size is unchanged. Without this fill, pixels skipped below would show the previous frame's
    // colour.
    out.setTo(cv::Scalar::all(0));
    for (int y = 0; y < f.depth.height; ++y) {
        auto* row = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < f.depth.width; ++x) {
            const std::uint16_t raw = f.depth.at(x, y);
            if (raw == 0) {
                continue;
            }
            // The raw value times the depth scale is the depth in millimetres: 3000 at a scale of
            // 0.1 is 300 mm. The point is then moved into the colour camera's coordinates before
            // it is projected.
            const DIZ::Vector3 p = d.unproject(x, y, raw * rig.depthScale);
            double u = 0, v = 0;
            if (!c.project(rig.depthToColour.TransformPoint(p), u, v)) {
                continue;
            }
            // Written as a negated "inside" test so that NaN coordinates are rejected too. The
            // last pixel centre is still inside: 639.0 passes in an image 640 wide.
            if (!(u >= 0.0 && v >= 0.0 && u <= img.width - 1.0 && v <= img.height - 1.0)) {
                continue;
            }
            // Capping at width - 2 keeps the right-hand neighbour inside the image. At u = 639.0
            // and a width of 640, x0 is 638 and fx is 1.0, so pixel 639 gets the full weight. The
            // image must be at least 2 x 2.
            const int x0 = std::min(int(u), img.width - 2);
            const int y0 = std::min(int(v), img.height - 2);
            const double fx = u - x0, fy = v - y0;
            cv::Vec3b bgr;
            for (int ch = 0; ch < 3; ++ch) {
                const double top = (1 - fx) * img.at(x0, y0, ch) + fx * img.at(x0 + 1, y0, ch);
                const double bottom = (1 - fx) * img.at(x0, y0 + 1, ch) + fx * img.at(x0 + 1, y0 + 1, ch);
                // The source is RGB and OpenCV stores BGR, so channel 0 goes to slot 2. The cast
                // rounds the blended value and clamps it to 0..255.
                bgr[2 - ch] = cv::saturate_cast<std::uint8_t>((1 - fy) * top + fy * bottom);
            }
            row[x] = bgr;
        }
    }
}

cv::Mat colourToBgr(const sim::ColourImage& img)
{
    // This only wraps the image's memory without copying it; the constructor takes a non-const
    // pointer, hence the cast. The pixels are only read, and the returned image owns its own.
    cv::Mat rgb(img.height, img.width, CV_8UC3, const_cast<std::uint8_t*>(img.data.data()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// Needs one normal for each point. The floats are written as they lie in memory, which matches the
// header on little-endian machines, and in the order of its six properties.
bool writePly(const std::string& path, const std::vector<DIZ::Vector3f>& points,
              const std::vector<DIZ::Vector3f>& normals)
{
    std::ofstream out(path, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\ncomment naloscan-slamcompare ground-truth surface (mm)\n"
        << "element vertex " << points.size() << "\n"
        << "property float x\nproperty float y\nproperty float z\n"
        << "property float nx\nproperty float ny\nproperty float nz\nend_header\n";
    std::vector<float> buf;
    buf.reserve(points.size() * 6);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float v[6] = {points[i].x, points[i].y, points[i].z, normals[i].x, normals[i].y, normals[i].z};
        buf.insert(buf.end(), v, v + 6);
    }
    out.write(reinterpret_cast<const char*>(buf.data()), std::streamsize(buf.size() * sizeof(float)));
    // A stream keeps its failed state, so this also reports a file that could not be opened.
    return bool(out);
}

} // namespace

sim::SyntheticScan::Options SlamCompareDataset::scanOptions(const Options& options)
{
    // The thread count and the surface spacing are not carried over here; write() applies both
    // itself.
    sim::SyntheticScan::Options o;
    o.depthWidth = options.width;
    o.depthHeight = options.height;
    o.colourWidth = options.width;
    o.colourHeight = options.height;
    o.frameCount = options.frameCount;
    o.render.depth = true;
    o.render.colour = true;
    o.render.infrared = false;
    o.render.infraredRight = false;
    return o;
}

void SlamCompareDataset::sampleSurface(const sim::Scene& scene, double spacing, std::vector<DIZ::Vector3f>& points,
                                       std::vector<DIZ::Vector3f>& normals, unsigned seed)
{
    points.clear();
    normals.clear();
    const DIZ::TriMesh& mesh = scene.mesh();
    const auto& verts = *mesh.GetVertexList();
    const auto& tris = *mesh.GetTriangleList();
    // Points per square millimetre: a spacing of 0.5 gives 4, the default 0.35 about 8.16.
    const double perArea = 1.0 / (spacing * spacing);
    // Seeding afresh in each call makes the sample repeatable. Any added or reordered draw below
    // changes all the points that follow.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    for (const DIZ::Triangle& t : tris) {
        const DIZ::Vector3 a = verts[t[0]].ToVector3(), b = verts[t[1]].ToVector3(), c = verts[t[2]].ToVector3();
        const DIZ::Vector3 e1 = b - a, e2 = c - a;
        // The cross product of two edges: its direction is the normal given by the vertex order,
        // its length twice the triangle's area.
        const DIZ::Vector3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // Triangles without area have no normal to divide out, and the negated test drops NaN
        // lengths as well.
        if (!(len > 0.0)) {
            continue;
        }
        const double expected = 0.5 * len * perArea;
        int count = int(expected);
        // The fraction is settled by chance: 2.4 expected points give 2, and a third with
        // probability 0.4. Plain rounding down would leave a mesh of tiny triangles with no points
        // at all, while this keeps the mean density right.
        if (uni(rng) < expected - count) {
            ++count;
        }
        const DIZ::Vector3f unit(float(n.x / len), float(n.y / len), float(n.z / len));
        for (int k = 0; k < count; ++k) {
            double r1 = uni(rng), r2 = uni(rng);
            // Two draws cover a parallelogram; those in its far half are folded back into the
            // triangle, which keeps the spread even. For example 0.8 and 0.7 become 0.2 and 0.3.
            if (r1 + r2 > 1.0) {
                r1 = 1.0 - r1;
                r2 = 1.0 - r2;
            }
            const DIZ::Vector3 p = a + e1 * r1 + e2 * r2;
            points.emplace_back(float(p.x), float(p.y), float(p.z));
            normals.push_back(unit);
        }
    }
}

bool SlamCompareDataset::write(const std::string& folder, const Options& options, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const char* sub : {"depth", "color", "color_depth"}) {
        // A folder that already exists is no error here, so a dataset can be written again over an
        // old one.
        fs::create_directories(fs::path(folder) / sub, ec);
        if (ec) {
            return fail(error, "cannot create " + (fs::path(folder) / sub).string() + ": " + ec.message());
        }
    }
    sim::SyntheticScan scan(scanOptions(options));
    scan.setThreadCount(options.threads > 0 ? options.threads : DIZ::GetEffectiveThreadCount());
    const sim::CameraRig& rig = scan.rig();
    const sim::RenderSettings& render = scan.settings();

    QJsonObject info;
    info["format"] = "naloscan-slamcompare";
    info["version"] = 1;
    info["frames"] = scan.frameCount();
    info["frame_rate"] = scan.frameRate();
    info["length_unit"] = "mm";
    info["depth_unit_mm"] = rig.depthScale;
    // The same scale the other way round, for readers that divide raw depth to get metres: 1000 /
    // 0.1 is 10000.
    info["depth_units_per_metre"] = 1000.0 / rig.depthScale;
    info["depth_near_mm"] = render.nearDepth;
    info["depth_far_mm"] = render.farDepth;
    info["depth_camera"] = cameraJson(rig.depth, false);
    info["colour_camera"] = cameraJson(rig.colour, true);
    info["depth_to_colour"] = matrixJson(rig.depthToColour);
    info["depth_dir"] = "depth";
    info["colour_dir"] = "color";
    info["registered_colour_dir"] = "color_depth";
    info["groundtruth"] = "groundtruth.txt";
    info["surface"] = "surface.ply";
    info["surface_spacing_mm"] = options.surfaceSpacing;
    {
        std::ofstream out(fs::path(folder) / "dataset.json");
        out << QJsonDocument(info).toJson(QJsonDocument::Indented).toStdString();
        if (!out) {
            return fail(error, "cannot write dataset.json in " + folder);
        }
    }

    std::ofstream gt(fs::path(folder) / "groundtruth.txt");
    gt << "# index timestamp_s then the depth camera's camera-to-world 4x4 row by row (mm)\n";
    // Seventeen significant digits let a double be read back exactly, so the poses lose nothing in
    // the text file.
    gt.precision(17);
    sim::Frame f;
    cv::Mat registered;
    for (int i = 0; i < scan.frameCount(); ++i) {
        if (!scan.frame(i, f) || f.depth.empty() || f.colour.empty()) {
            return fail(error, "frame " + std::to_string(i) + " could not be rendered");
        }
        // Wraps the frame's own depth buffer, so it is valid only until f is rendered into again.
        // Sixteen-bit PNG is lossless and keeps the raw depth units.
        cv::Mat depth(f.depth.height, f.depth.width, CV_16UC1, f.depth.data.data());
        registerColour(rig, f, registered);
        const std::string png = frameName(i, "png");
        // imwrite() expects BGR, which is why the colour image is converted first while the
        // registered one already has that order.
        if (!cv::imwrite((fs::path(folder) / "depth" / png).string(), depth) ||
            !cv::imwrite((fs::path(folder) / "color" / png).string(), colourToBgr(f.colour)) ||
            !cv::imwrite((fs::path(folder) / "color_depth" / png).string(), registered)) {
            return fail(error, "cannot write the images of frame " + std::to_string(i));
        }
        gt << i << ' ' << f.timestamp;
        for (int k = 0; k < 16; ++k) {
            gt << ' ' << f.pose.GetValues()[k];
        }
        gt << '\n';
    }
    if (!gt) {
        return fail(error, "cannot write groundtruth.txt in " + folder);
    }
    gt.close();

    std::vector<DIZ::Vector3f> points, normals;
    sampleSurface(scan.scene(), options.surfaceSpacing, points, normals);
    if (!writePly((fs::path(folder) / "surface.ply").string(), points, normals)) {
        return fail(error, "cannot write surface.ply in " + folder);
    }
    return true;
}

bool SlamCompareDataset::readGroundTruth(const std::string& folder, std::vector<DIZ::Matrix4x4>& poses,
                                         std::string* error)
{
    // Cleared before the file is opened, so a missing file leaves no old poses. After a malformed
    // line the poses read before it remain.
    poses.clear();
    std::ifstream in(std::filesystem::path(folder) / "groundtruth.txt");
    if (!in) {
        return fail(error, "cannot read groundtruth.txt in " + folder);
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream s(line);
        int index = -1;
        double t = 0.0;
        double m[16];
        s >> index >> t;
        for (double& v : m) {
            s >> v;
        }
        // A short line or a bad number sets the stream's fail state. The index must equal the
        // number of poses so far, so gaps, repeats and swapped lines are refused: after poses 0 to
        // 4 only index 5 is accepted.
        if (!s || index != int(poses.size())) {
            return fail(error, "malformed groundtruth line: " + line);
        }
        poses.emplace_back(m);
    }
    return true;
}
