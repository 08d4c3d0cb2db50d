/*
 * Accepted frames are kept as quantised points, and those same points, moved into world
 * coordinates, go into both voxel sums. Adding a frame packs it first and then fuses the unpacked
 * record, not the input, so a later removal, which applies that record under the same pose with
 * the opposite sign, subtracts exactly what was added. The origin cloud takes the same path from a
 * full-precision copy. Each such change goes through apply(), which works in shared scratch
 * buffers, and ends in touched().
 */
#include "LiveModel.h"

#include "PointCloud.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace AS {
namespace SLAM {

namespace {

constexpr float kCoordScale = 16.0f;  // 1/16 mm per unit
// At 16 units per mm, 2047 mm packs to 32752, which a 16-bit integer holds (maximum 32767); 2048
// mm would give 32768 and overflow.
constexpr float kCoordLimit = 2047.0f;

bool validSettings(const LiveModel::Settings& s)
{
    return std::isfinite(s.previewVoxelSize) && s.previewVoxelSize > 0.0f && std::isfinite(s.trackVoxelSize) &&
           s.trackVoxelSize > 0.0f && s.sampleStride >= 1;
}

std::int8_t packNormal(float v)
{
    // Tested before the clamp, because std::min(1.0f, NaN) returns 1.0f and a NaN would be packed
    // as 127, a full-length component.
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int8_t>(std::lround(std::max(-1.0f, std::min(1.0f, v)) * 127.0f));
}

} // namespace

LiveModel::LiveModel() : LiveModel(Settings()) {}

LiveModel::LiveModel(const Settings& settings)
{
    m_settings = validSettings(settings) ? settings : Settings();
    clear();
}

// Defined here, where PointCloud is a complete type: the header only declares it, and the
// unique_ptr members need its definition to delete it.
LiveModel::~LiveModel() = default;

void LiveModel::reset(const Settings& settings)
{
    if (validSettings(settings))
        m_settings = settings;
    // Follows the assignment because clear() builds the new sums from m_settings; it also runs
    // when the new settings were refused.
    clear();
}

// Replaces both sums, so pointers taken from surfels() earlier dangle afterwards. The revision
// keeps counting up rather than restarting, so a reader comparing revisions still sees the change.
void LiveModel::clear()
{
    m_preview = std::make_unique<VoxelShards>(m_settings.previewVoxelSize, m_settings.withColor, kPreviewVoxels);
    m_preview->setMeansKept(false);  // read by extracts only
    m_track = std::make_unique<VoxelAccumulator>(m_settings.trackVoxelSize, m_settings.withColor, 1 << 16);
    m_track->setIgnoreBlack(true);
    m_frames.clear();
    m_origin.reset();
    touched();
}

void LiveModel::prefault()
{
    m_preview->prefault();
    m_track->prefault();
}

void LiveModel::touched()
{
    ++m_revision;
    m_dirty.store(true);
}

bool LiveModel::addFrame(int frameIndex, const DIZ::PointCloud& frame, const DIZ::Matrix4x4& pose, int sampleStride)
{
    // A held index has to be refused: emplace() below would keep the old record while the sums had
    // already taken the new points, which could then no longer be removed.
    if (frameIndex < 0 || m_frames.count(frameIndex) || !pose.IsRigid(1e-4) || !frame.CheckConsistency())
        return false;
    FrameRecord record;
    record.pose = pose;
    record.hasColor = frame.HasColor() && m_settings.withColor;
    const int stride = sampleStride > 0 ? sampleStride : m_settings.sampleStride;
    const int n = frame.GetPointCount();
    const bool grid = frame.HasGrid();
    const int w = grid ? frame.GetGridWidth() : n;
    const int h = grid ? frame.GetGridHeight() : 1;
    const auto& X = *frame.GetCoordXList();
    const auto& Y = *frame.GetCoordYList();
    const auto& Z = *frame.GetCoordZList();
    // Rounded up: 5 columns at stride 2 visit 0, 2 and 4, and (5 + 1) / 2 = 3.
    record.points.reserve(static_cast<std::size_t>((w + stride - 1) / stride) * ((h + stride - 1) / stride));
    for (int r = 0; r < h; r += (grid ? stride : 1)) {
        for (int c = 0; c < w; c += stride) {
            const int i = r * w + c;
            const float x = X[i], y = Y[i], z = Z[i];
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                continue;
            // Tested per axis, so a point at (2000, 2000, 2000) is kept although it lies farther
            // than 2047 mm from the camera.
            if (std::fabs(x) > kCoordLimit || std::fabs(y) > kCoordLimit || std::fabs(z) > kCoordLimit)
                continue;
            PackedPoint p{};
            p.x = static_cast<std::int16_t>(std::lround(x * kCoordScale));
            p.y = static_cast<std::int16_t>(std::lround(y * kCoordScale));
            p.z = static_cast<std::int16_t>(std::lround(z * kCoordScale));
            if (frame.HasNormal()) {
                p.nx = packNormal((*frame.GetNormalXList())[i]);
                p.ny = packNormal((*frame.GetNormalYList())[i]);
                p.nz = packNormal((*frame.GetNormalZList())[i]);
            }
            if (record.hasColor) {
                const DIZ::Color4& col = (*frame.GetColorList())[i];
                p.r = col.r;
                p.g = col.g;
                p.b = col.b;
            }
            record.points.push_back(p);
        }
    }
    record.points.shrink_to_fit();
    DIZ::PointCloud& cloud = scratch();
    unpack(record, cloud);
    apply(cloud, &record.pose, +1, true);
    // Comes after apply(), which reads the pose through a pointer into record. A frame whose
    // points were all skipped is stored too and counts as held.
    m_frames.emplace(frameIndex, std::move(record));
    touched();
    return true;
}

bool LiveModel::removeFrame(int frameIndex)
{
    const auto it = m_frames.find(frameIndex);
    if (it == m_frames.end())
        return false;
    DIZ::PointCloud& cloud = scratch();
    unpack(it->second, cloud);
    apply(cloud, &it->second.pose, -1, true);
    // Erased last, since apply() reads the pose out of this record.
    m_frames.erase(it);
    touched();
    return true;
}

int LiveModel::removeFrames(const std::vector<int>& frameIndices)
{
    int removed = 0;
    for (int f : frameIndices)
        removed += removeFrame(f) ? 1 : 0;
    return removed;
}

bool LiveModel::setOriginCloud(const DIZ::PointCloud& cloud)
{
    if (!cloud.CheckConsistency())
        return false;
    if (m_origin) {
        apply(*m_origin, nullptr, -1, true);
        m_origin.reset();
    }
    if (cloud.GetValidPointCount() > 0) {
        // The copy is adjusted before it is fused, so that what is subtracted later is the same
        // cloud that was added.
        auto copy = std::make_unique<DIZ::PointCloud>(cloud);
        copy->ClearGrid();
        if (copy->HasColor() && !m_settings.withColor)
            copy->SetHasColor(false);
        copy->SetHasGrey(false);
        apply(*copy, nullptr, +1, true);
        m_origin = std::move(copy);
    }
    touched();
    return true;
}

bool LiveModel::framePose(int frameIndex, DIZ::Matrix4x4& pose) const
{
    const auto it = m_frames.find(frameIndex);
    if (it == m_frames.end())
        return false;
    pose = it->second.pose;
    return true;
}

std::vector<int> LiveModel::frameIndices() const
{
    std::vector<int> out;
    out.reserve(m_frames.size());
    for (const auto& kv : m_frames)
        out.push_back(kv.first);
    return out;
}

std::size_t LiveModel::frameBytes() const
{
    std::size_t bytes = 0;
    for (const auto& kv : m_frames)
        bytes += kv.second.points.capacity() * sizeof(PackedPoint);
    return bytes;
}

DIZ::PointCloud& LiveModel::scratch()
{
    if (!m_scratch)
        m_scratch = std::make_unique<DIZ::PointCloud>(true, false);
    return *m_scratch;
}

void LiveModel::unpack(const FrameRecord& record, DIZ::PointCloud& cloud) const
{
    // The cloud may still carry the layout of another frame, so each flag is set anew. Normals are
    // on even for a frame that had none; they then come out as zero.
    cloud.SetHasNormal(true);
    cloud.SetHasGrey(false);
    cloud.SetHasColor(record.hasColor);
    cloud.ClearGrid();
    const int n = static_cast<int>(record.points.size());
    cloud.Resize(n);
    auto& X = *cloud.GetCoordXList();
    auto& Y = *cloud.GetCoordYList();
    auto& Z = *cloud.GetCoordZList();
    auto& NX = *cloud.GetNormalXList();
    auto& NY = *cloud.GetNormalYList();
    auto& NZ = *cloud.GetNormalZList();
    constexpr float inv = 1.0f / kCoordScale;
    for (int i = 0; i < n; ++i) {
        const PackedPoint& p = record.points[i];
        X[i] = p.x * inv;
        Y[i] = p.y * inv;
        Z[i] = p.z * inv;
        float nx = p.nx / 127.0f, ny = p.ny / 127.0f, nz = p.nz / 127.0f;
        // Rounding to bytes changes the length: (0.6, 0.8, 0) is packed as (76, 102, 0), of length
        // about 1.0016. A zero normal stays zero instead of being divided by its length.
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0.0f) {
            nx /= len;
            ny /= len;
            nz /= len;
        }
        NX[i] = nx;
        NY[i] = ny;
        NZ[i] = nz;
    }
    if (record.hasColor) {
        auto& C = *cloud.GetColorList();
        for (int i = 0; i < n; ++i)
            C[i] = DIZ::Color4(record.points[i].r, record.points[i].g, record.points[i].b);
    }
}

void LiveModel::apply(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4* pose, int sign, bool track)
{
    const int n = cloud.GetPointCount();
    std::vector<float>&x = m_x, &y = m_y, &z = m_z, &nx = m_nx, &ny = m_ny, &nz = m_nz;
    x = *cloud.GetCoordXList();
    y = *cloud.GetCoordYList();
    z = *cloud.GetCoordZList();
    // The buffers still hold the last call's normals; left empty, they mark a cloud without
    // normals further down.
    nx.clear();
    ny.clear();
    nz.clear();
    if (cloud.HasNormal()) {
        nx = *cloud.GetNormalXList();
        ny = *cloud.GetNormalYList();
        nz = *cloud.GetNormalZList();
    }
    if (pose) {
        // Input and output are the same arrays: the points are moved in place, in the buffers and
        // not in the caller's cloud.
        const float* in[6] = {x.data(), y.data(), z.data(), nx.empty() ? nullptr : nx.data(), ny.data(), nz.data()};
        float* out[6] = {x.data(), y.data(), z.data(), nx.data(), ny.data(), nz.data()};
        MovePoints(*pose, n, in, out);
    }
    const float* pnx = nx.empty() ? nullptr : nx.data();
    const float* pny = ny.empty() ? nullptr : ny.data();
    const float* pnz = nz.empty() ? nullptr : nz.data();
    const DIZ::Color4* col = cloud.HasColor() ? cloud.GetColorList()->data() : nullptr;
    // The sums are independent: the surfels and the preview's shards are
    // filled side by side.
    m_preview->apply(n, x.data(), y.data(), z.data(), pnx, pny, pnz, col, sign, -1, track ? m_track.get() : nullptr);
}

LiveModel::Surfels LiveModel::surfels() const
{
    Surfels s;
    s.px = m_track->meanX().data();
    s.py = m_track->meanY().data();
    s.pz = m_track->meanZ().data();
    s.nx = m_track->normalX().data();
    s.ny = m_track->normalY().data();
    s.nz = m_track->normalZ().data();
    s.count = m_track->counts().data();
    s.slotCount = m_track->slotCount();
    s.intensity = m_track->withColor() ? m_track->intensity().data() : nullptr;
    return s;
}

void LiveModel::extractPreview(DIZ::PointCloud& out) const
{
    m_preview->extract(out);
}

std::shared_ptr<DIZ::PointCloud> LiveModel::extractPreview() const
{
    auto out = std::make_shared<DIZ::PointCloud>(true, m_settings.withColor);
    m_preview->extract(*out);
    return out;
}

// The means come from the pending frames alone, so a voxel that older frames also fill can give a
// different point than in the whole preview. The origin is left out.
std::shared_ptr<DIZ::PointCloud> LiveModel::extractPreview(int firstFrame) const
{
    // The frames of the pending part fused on their own.
    LiveModel pending(m_settings);
    DIZ::PointCloud cloud;
    // firstFrame need not be held: with frames 3, 7 and 9, a value of 5 starts at 7, and 10 fuses
    // nothing.
    for (auto it = m_frames.lower_bound(firstFrame); it != m_frames.end(); ++it) {
        unpack(it->second, cloud);
        // The surfels of the temporary model are never read, so only its preview is filled.
        pending.apply(cloud, &it->second.pose, +1, false);
    }
    return pending.extractPreview();
}

std::shared_ptr<DIZ::PointCloud> LiveModel::surfelCloud() const
{
    auto out = std::make_shared<DIZ::PointCloud>(true);
    out->Reserve(static_cast<int>(m_track->size()));
    const Surfels sf = surfels();
    for (std::size_t i = 0; i < sf.size(); ++i) {
        if (sf.count[i] == 0)
            continue;
        out->InsertPoint(DIZ::Vector3(sf.px[i], sf.py[i], sf.pz[i]), DIZ::Vector3(sf.nx[i], sf.ny[i], sf.nz[i]));
    }
    return out;
}

} // namespace SLAM
} // namespace AS
