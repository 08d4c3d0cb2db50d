// Frame data of the frame store: reading frames back as clouds and images,
// and removing points from stored frames.
#include "FrameStore.h"

#include "AiLookUtils.h"
#include "LogRecord.h"
#include "ModelProcess.h"
#include "PointVoxels.h"
#include "UtilFile.h"

#include "Matrix4x4.h"
#include "PointCloud.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <fstream>

namespace AS {
namespace SLAM {

namespace {

// Reads stored frames back from their checked files as point clouds or images, and rewrites a
// frame's data when points are taken out of it. A query holds a ReadGuard, copies the record with
// snapshot and then works from that copy: readCloud goes through readDataFile, a decoder and, for
// depth frames, parseDepth. An edit holds m_writeMutex from its snapshot to the end of
// replaceData, so no other change comes between. The two sides meet in m_readers and
// m_pendingDeletes, through which a replaced file outlives the queries that may still read it.
constexpr int kPngCompression = 1;

std::string frameName(const FrameStoreFormat::FrameRecord& rec)
{
    return "frame (" + std::to_string(rec.info.fusionId) + ", " + std::to_string(rec.info.frameId) + ")";
}

// Decodes a stored image and checks it is the one the record names.
bool decodeImage(const std::vector<std::uint8_t>& bytes, int flags, int type, int width, int height,
                 const char* what, const std::string& name, cv::Mat& image, std::string& error)
{
    try {
        image = cv::imdecode(bytes, flags);
    } catch (const cv::Exception& e) {
        error = std::string(what) + " image cannot be decoded: " + e.what();
        return false;
    }
    // An undecodable buffer makes imdecode return an empty image without throwing; it fails here
    // too, because its 0 x 0 size does not match the recorded one.
    if (image.type() != type || image.cols != width || image.rows != height) {
        error = std::string(what) + " image of " + name + " is not the recorded image";
        return false;
    }
    return true;
}

} // namespace

// Fills bytes with the whole file only when its size and CRC-32 match the record. On failure bytes
// may already be resized or partly filled, so callers must drop it.
bool FrameStore::readDataFile(const Record& rec, bool colour, std::vector<std::uint8_t>& bytes,
                              std::string& error) const
{
    const std::string path = dataPath(rec, colour);
    const std::uint64_t expected = colour ? rec.rgbSize : rec.dataSize;
    const std::uint32_t crc = colour ? rec.rgbCrc : rec.dataCrc;
    // The size is checked before anything is allocated from it.
    const std::int64_t size = util::fileSize(path);
    // A size of 0 or below covers both a missing and an empty file. The sign is tested first
    // because the cast would turn a negative size into a huge unsigned one.
    if (size <= 0 || std::uint64_t(size) != expected) {
        error = (size <= 0 ? "missing file '" : "file of the wrong size '") + path + "'";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(expected));
    std::ifstream in(path, std::ios::binary);
    // The peek must hit the end of the file: one that grew after the size check would otherwise
    // pass with its tail ignored.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(expected)) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        error = "cannot read '" + path + "'";
        return false;
    }
    if (FrameStoreFormat::crc32(bytes.data(), bytes.size()) != crc) {
        error = "checksum mismatch in '" + path + "'";
        return false;
    }
    return true;
}

// Gives the pixels row by row without gaps, so pixel (column c, row r) is depth[r * dataWidth +
// c]. The edits below and the parser both index the vector this way.
bool FrameStore::readDepth(const Record& rec, std::vector<std::uint16_t>& depth, std::string& error) const
{
    std::vector<std::uint8_t> bytes;
    if (!readDataFile(rec, false, bytes, error))
        return false;
    cv::Mat image;
    if (!decodeImage(bytes, cv::IMREAD_UNCHANGED, CV_16UC1, rec.dataWidth, rec.dataHeight, "depth", frameName(rec),
                     image, error))
        return false;
    depth.resize(std::size_t(rec.dataWidth) * std::size_t(rec.dataHeight));
    // Copied one row at a time because a cv::Mat may have padding between its rows.
    for (int r = 0; r < image.rows; ++r)
        std::memcpy(depth.data() + std::size_t(r) * image.cols, image.ptr<std::uint16_t>(r),
                    std::size_t(image.cols) * sizeof(std::uint16_t));
    return true;
}

bool FrameStore::readColour(const Record& rec, cv::Mat& bgr, std::string& error) const
{
    if (!rec.hasColor) {
        error = frameName(rec) + " has no colour image";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!readDataFile(rec, true, bytes, error))
        return false;
    // The result is in BGR order, as OpenCV decodes it; callers that need RGB convert it
    // themselves.
    return decodeImage(bytes, cv::IMREAD_COLOR, CV_8UC3, rec.rgbWidth, rec.rgbHeight, "colour", frameName(rec), bgr,
                       error);
}

// Turns depth pixels into a cloud with the strides and settings of extra exactly as given;
// choosing them is the caller's job. A null rgb, or a camera set without a colour camera, gives a
// cloud parsed without texture. cloud is assigned only after every step has succeeded.
bool FrameStore::parseDepth(const Record& rec, const CameraParams* camera, const std::vector<std::uint16_t>& depth,
                            const cv::Mat* rgb, const DepthReconstructExtraParam& extra, bool normals,
                            DIZ::PointCloud& cloud, std::string& error) const
{
    if (camera == nullptr || !camera->hasPL()) {
        error = "camera set " + std::to_string(rec.info.cameraIndex) + " of " + frameName(rec) + " is missing";
        return false;
    }
    const CameraParams::Intrinsics& pl = camera->getPL();
    // The intrinsics hold for one image size only; with another size each pixel would be projected
    // along the wrong ray.
    if (pl.width != rec.dataWidth || pl.height != rec.dataHeight) {
        error = "depth size of " + frameName(rec) + " differs from its camera set";
        return false;
    }
    DepthReconstructTextureParam texture;
    cv::Mat rgbContinuous;
    if (rgb != nullptr && camera->hasPRGB()) {
        // texture carries a bare pointer and a single byte count, so the pixels must be one
        // gapless block: 640 x 480 x 3 gives 921600 bytes. rgbContinuous is declared outside the
        // if so that a cloned buffer still exists when ParsePointCloud runs.
        rgbContinuous = rgb->isContinuous() ? *rgb : rgb->clone();
        texture.enabled = 1;
        texture.data = rgbContinuous.data;
        texture.dataSize = static_cast<std::uint32_t>(rgbContinuous.total() * rgbContinuous.elemSize());
        texture.width = rgbContinuous.cols;
        texture.height = rgbContinuous.rows;
        texture.channels = 3;
        texture.rt = camera->getRT();
        texture.prgb = camera->getPRGB();
    }
    std::unique_ptr<DIZ::PointCloud> parsed =
        AiLookUtils::ParsePointCloud(depth.data(), &pl, rec.info.depthScale, extra, texture);
    if (!parsed) {
        error = "depth of " + frameName(rec) + " cannot be parsed with its camera set";
        return false;
    }
    if (normals && !ModelProcess::ComputeNormalGrid(*parsed, kNormalGridStride, true)) {
        error = "normals of " + frameName(rec) + " cannot be computed";
        return false;
    }
    cloud = std::move(*parsed);
    return true;
}

// Point frames return early and ignore camera, extra, mode and normals; their stored normals stay
// even when normals is false. For depth frames a null extra selects the stored settings with both
// strides taken from mode, while a given extra is used whole and mode is ignored.
bool FrameStore::readCloud(const Record& rec, const CameraParams* camera, bool withColor,
                           const DepthReconstructExtraParam* extra, int mode, DIZ::PointCloud& cloud,
                           std::string& error, bool normals) const
{
    if (rec.kind == FrameStoreFormat::kKindPoints) {
        std::vector<std::uint8_t> bytes;
        DIZ::PointCloud points;
        if (!readDataFile(rec, false, bytes, error) || !FrameStoreFormat::decodePoints(bytes, points, error))
            return false;
        // For a point frame dataWidth holds the point count, so every rewrite of the file has to
        // update it or the frame stops loading here.
        if (points.GetPointCount() != rec.dataWidth) {
            error = "point count of " + frameName(rec) + " differs from its record";
            return false;
        }
        if (!withColor && points.HasColor())
            points.SetHasColor(false);
        cloud = std::move(points);
        return true;
    }
    std::vector<std::uint16_t> depth;
    if (!readDepth(rec, depth, error))
        return false;
    cv::Mat rgb;
    bool haveRgb = false;
    // The colour file is read only if parseDepth could use it, which spares decoding a JPEG for a
    // set without a colour camera.
    if (withColor && rec.hasColor && camera != nullptr && camera->hasPRGB()) {
        cv::Mat bgr;
        std::string colourError;
        if (readColour(rec, bgr, colourError)) {
            cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
            haveRgb = true;
        } else {
            // The depth is intact: the frame still gives its points.
            NL_WARN << "Frame store: " << colourError << "; the cloud has no colours";
        }
    }
    DepthReconstructExtraParam param = extra ? *extra : rec.info.extra;
    if (!extra) {
        // Mode 3 gives strides 3 and 3; 0 or a negative mode gives 1 and 1.
        param.strideU = mode < 1 ? 1 : mode;
        param.strideV = param.strideU;
    }
    return parseDepth(rec, camera, depth, haveRgb ? &rgb : nullptr, param, normals, cloud, error);
}

// Counts a running query in m_readers. It must be created before the snapshot: if the record were
// copied first, a writer could replace the frame and delete the file before the reader was
// counted.
class FrameStore::ReadGuard
{
public:
    explicit ReadGuard(const FrameStore& store) : m_store(store)
    {
        std::lock_guard<std::mutex> lock(store.m_mutex);
        ++store.m_readers;
    }
    ~ReadGuard() { m_store.endRead(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

private:
    const FrameStore& m_store;
};

void FrameStore::endRead() const
{
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The last reader takes the whole list under the lock and deletes after releasing it, so
        // file work does not hold up other users of m_mutex. While queries overlap without a
        // pause, the list keeps waiting.
        if (--m_readers == 0)
            paths.swap(m_pendingDeletes);
    }
    for (const std::string& path : paths)
        util::removeFile(path);
}

// Call this only after the index has stopped naming the file. Then a reader counted before the
// check below defers the deletion, and one that arrives later takes the new record and does not
// need the old file.
void FrameStore::removeFileOf(const Record& rec, bool colour) const
{
    std::string path = dataPath(rec, colour);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_readers > 0) {
            m_pendingDeletes.push_back(std::move(path));
            return;
        }
    }
    util::removeFile(path);
}

bool FrameStore::cloudQuery(int fusionId, int frameId, bool withColor, const DepthReconstructExtraParam* extra,
                            int mode, DIZ::PointCloud& cloud, DIZ::Matrix4x4& pose, bool normals) const
{
    // The guard comes first: the files of the record taken stay until the
    // read is done, whatever a writer does meanwhile.
    ReadGuard guard(*this);
    Record rec;
    CameraParams camera;
    bool hasCamera = false;
    if (!snapshot(fusionId, frameId, rec, &camera, &hasCamera))
        return false;
    std::string error;
    // Work goes into a local cloud so that a failure leaves the caller's outputs untouched. The
    // pose comes from the same record copy as the points, so the two belong together even if
    // setFramePose runs meanwhile.
    DIZ::PointCloud out;
    if (!readCloud(rec, hasCamera ? &camera : nullptr, withColor, extra, mode, out, error, normals)) {
        fail(error);
        return false;
    }
    cloud = std::move(out);
    pose = rec.info.pose;
    return true;
}

bool FrameStore::getFramePointCloud(int fusionId, int frameId, bool withColor, int mode, DIZ::PointCloud& cloud,
                                    DIZ::Matrix4x4& pose) const
{
    return cloudQuery(fusionId, frameId, withColor, nullptr, mode, cloud, pose);
}

bool FrameStore::getFramePointCloud(int fusionId, int frameId, bool withColor,
                                    const DepthReconstructExtraParam& extra, DIZ::PointCloud& cloud,
                                    DIZ::Matrix4x4& pose) const
{
    // The 1 passed as mode has no effect, since readCloud takes the strides from extra.
    return cloudQuery(fusionId, frameId, withColor, &extra, 1, cloud, pose);
}

bool FrameStore::getFramePoints(int fusionId, int frameId, bool withColor, DIZ::PointCloud& cloud,
                                DIZ::Matrix4x4& pose) const
{
    return cloudQuery(fusionId, frameId, withColor, nullptr, 1, cloud, pose, false);
}

bool FrameStore::getFrameRGB(int fusionId, int frameId, cv::Mat& out, bool bgr) const
{
    ReadGuard guard(*this);
    Record rec;
    if (!snapshot(fusionId, frameId, rec, nullptr, nullptr))
        return false;
    std::string error;
    cv::Mat image;
    if (!readColour(rec, image, error)) {
        fail(error);
        return false;
    }
    if (!bgr)
        cv::cvtColor(image, image, cv::COLOR_BGR2RGB);
    out = image;
    return true;
}

// ---------------------------------------------------------------- point removal

bool FrameStore::replaceDepth(Record rec, const std::vector<std::uint16_t>& depth)
{
    std::vector<std::uint8_t> png;
    try {
        const cv::Mat mat(rec.dataHeight, rec.dataWidth, CV_16UC1, const_cast<std::uint16_t*>(depth.data()));
        if (!cv::imencode(".png", mat, png, {cv::IMWRITE_PNG_COMPRESSION, kPngCompression}))
            png.clear();
    } catch (const cv::Exception&) {
        // A throw and a false return both end as an empty buffer, so one check below handles them.
        png.clear();
    }
    if (png.empty()) {
        fail("cannot encode the depth of " + frameName(rec));
        return false;
    }
    return replaceData(std::move(rec), png);
}

// Swaps the frame's data file in a fixed order: write the new file, make the index name it, delete
// the old one. With a record at generation 7 and m_nextGen at 12, the new file gets 12, the
// counter becomes 13 and the file of 7 goes last. Fields that describe the content, such as
// dataWidth, must be set by the caller beforehand.
bool FrameStore::replaceData(Record rec, const std::vector<std::uint8_t>& data)
{
    // Keeps the old generation, from which removeFileOf builds the old file's name after rec has
    // moved on.
    const Record old = rec;
    rec.dataGen = m_nextGen++;
    rec.dataSize = data.size();
    rec.dataCrc = FrameStoreFormat::crc32(data.data(), data.size());
    const std::string path = dataPath(rec, false);
    if (!util::writeFileAtomic(path, reinterpret_cast<const char*>(data.data()), data.size())) {
        fail("cannot write the data of " + frameName(rec));
        return false;
    }
    if (!updateRecord(rec)) {
        // The index still names the old file here, so only the new one is removed and the frame
        // stays as it was.
        util::removeFile(path);
        return false;
    }
    removeFileOf(old, false);
    return true;
}

bool FrameStore::removeFramePointByGrids(int fusionId, int frameId, const std::vector<GridCoord>& coords)
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    Record rec;
    if (!snapshot(fusionId, frameId, rec, nullptr, nullptr))
        return false;
    if (rec.kind != FrameStoreFormat::kKindDepth) {
        fail(frameName(rec) + " is a point frame; it has no depth grid");
        return false;
    }
    // All coordinates are checked before the first pixel is touched, so one bad entry rejects the
    // whole list.
    for (const GridCoord& c : coords) {
        if (c.col >= std::uint32_t(rec.dataWidth) || c.row >= std::uint32_t(rec.dataHeight)) {
            fail("grid coordinate (" + std::to_string(c.col) + ", " + std::to_string(c.row) + ") outside " +
                 frameName(rec));
            return false;
        }
    }
    if (coords.empty())
        return true;
    std::vector<std::uint16_t> depth;
    std::string error;
    if (!readDepth(rec, depth, error)) {
        fail(error);
        return false;
    }
    bool changed = false;
    for (const GridCoord& c : coords) {
        // With a width of 640, column 5 of row 2 is index 2 * 640 + 5 = 1285. A coordinate listed
        // twice finds 0 the second time, but changed stays true from the first.
        std::uint16_t& d = depth[std::size_t(c.row) * std::size_t(rec.dataWidth) + c.col];
        changed = changed || d != 0;
        d = 0;
    }
    // If every listed pixel was already 0, the file and the journal are left alone and the call
    // succeeds.
    return !changed || replaceDepth(std::move(rec), depth);
}

// Expects m_writeMutex held, a current record and a voxel size already checked by the caller.
// Point frames are rebuilt without the flagged points; depth frames keep their grid and get zeros
// instead.
bool FrameStore::processVoxels(const Record& rec, const std::unordered_set<std::uint64_t>& keys, float voxelSize)
{
    // The same arithmetic as PointVoxels<float>::add with a pose: the float
    // point moved by Matrix4x4::TransformPoint, rounded to float, keyed at
    // the float scale 1 / voxelSize.
    const float scale = 1.0f / voxelSize;
    const DIZ::Matrix4x4& pose = rec.info.pose;
    // Any deviation in this arithmetic could put a point near a voxel border into the neighbouring
    // voxel, so that the wrong points are removed. A voxel size of 0.5 gives scale 2. Non-finite
    // points are kept, and kInvalidKey does not match even if the set contains it.
    auto flagged = [&](float x, float y, float z) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return false;
        const DIZ::Vector3 q = pose.TransformPoint(DIZ::Vector3(x, y, z));
        const std::uint64_t key = PointVoxels<float>::Key(float(q.x), float(q.y), float(q.z), scale);
        return key != PointVoxels<float>::kInvalidKey && keys.count(key) != 0;
    };
    std::string error;
    if (rec.kind == FrameStoreFormat::kKindPoints) {
        DIZ::PointCloud points;
        // Colours are requested because the result is written back; reading without them would
        // strip them from the stored frame.
        if (!readCloud(rec, nullptr, true, nullptr, 1, points, error)) {
            fail(error);
            return false;
        }
        DIZ::PointCloud kept(points.HasNormal(), points.HasColor());
        kept.Reserve(points.GetPointCount());
        const std::vector<float>& xs = *points.GetCoordXList();
        const std::vector<float>& ys = *points.GetCoordYList();
        const std::vector<float>& zs = *points.GetCoordZList();
        for (int i = 0; i < points.GetPointCount(); ++i) {
            if (flagged(xs[i], ys[i], zs[i]))
                continue;
            kept.InsertPoint(points.GetPointCoord(i), points.HasNormal() ? points.GetPointNormal(i) : DIZ::Vector3(),
                             points.HasColor() ? points.GetPointColor(i) : DIZ::Color4());
        }
        if (kept.GetPointCount() == points.GetPointCount())
            return true;
        Record changed = rec;
        // If 40 of 1000 points are flagged, dataWidth becomes 960, which readCloud compares with
        // the file on the next read.
        changed.dataWidth = kept.GetPointCount();
        return replaceData(std::move(changed), FrameStoreFormat::encodePoints(kept));
    }

    CameraParams camera;
    bool hasCamera = false;
    Record now;
    // Taken for the camera set alone; the edit goes on with rec.
    if (!snapshot(rec.info.fusionId, rec.info.frameId, now, &camera, &hasCamera))
        return false;
    std::vector<std::uint16_t> depth;
    DIZ::PointCloud cloud;
    DepthReconstructExtraParam param = rec.info.extra;
    // Stride 1 is needed to map points back to pixels. The other stored settings stay, so the
    // points tested are those getFramePointCloud gives in mode 1. Normals and colours play no part
    // in the test and are left out.
    param.strideU = param.strideV = 1;
    if (!readDepth(rec, depth, error) ||
        !parseDepth(rec, hasCamera ? &camera : nullptr, depth, nullptr, param, false, cloud, error)) {
        fail(error);
        return false;
    }
    // Stride 1: grid cell i is depth pixel i.
    const std::vector<float>& xs = *cloud.GetCoordXList();
    const std::vector<float>& ys = *cloud.GetCoordYList();
    const std::vector<float>& zs = *cloud.GetCoordZList();
    bool changed = false;
    for (std::size_t i = 0; i < depth.size(); ++i) {
        if (flagged(xs[i], ys[i], zs[i])) {
            depth[i] = 0;
            changed = true;
        }
    }
    return !changed || replaceDepth(rec, depth);
}

bool FrameStore::processFrameByInvalidVoxels(int fusionId, int frameId, const std::unordered_set<std::uint64_t>& keys,
                                             float voxelSize)
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    // Written as a negated comparison so that NaN fails too. The reciprocal is checked because a
    // tiny size overflows it: 1e-39 would give 1e39, beyond the float range, and so an infinite
    // scale.
    if (!(voxelSize > 0.0f) || !std::isfinite(voxelSize) || !std::isfinite(1.0f / voxelSize)) {
        fail("voxel size not positive and finite");
        return false;
    }
    Record rec;
    if (!snapshot(fusionId, frameId, rec, nullptr, nullptr))
        return false;
    // The snapshot comes first, so an unknown frame gives false even with an empty key set.
    return keys.empty() || processVoxels(rec, keys, voxelSize);
}

bool FrameStore::processFramesByInvalidVoxels(const std::unordered_set<std::uint64_t>& keys, float voxelSize)
{
    std::lock_guard<std::mutex> write(m_writeMutex);
    if (!checkOpen())
        return false;
    if (!(voxelSize > 0.0f) || !std::isfinite(voxelSize) || !std::isfinite(1.0f / voxelSize)) {
        fail("voxel size not positive and finite");
        return false;
    }
    if (keys.empty())
        return true;
    // Only writers change m_frames, and this one holds m_writeMutex.
    std::vector<Record> frames;
    // Records are copied out first because processVoxels updates the index while the loop below
    // runs. Each frame is handled once, so its copy is still current when its turn comes.
    for (const auto& kv : m_frames) {
        if (kv.second.info.state == FrameIndex::kStateRegistered)
            frames.push_back(kv.second);
    }
    bool ok = true;
    for (const Record& rec : frames)
        ok = processVoxels(rec, keys, voxelSize) && ok;
    return ok;
}

} // namespace SLAM
} // namespace AS
