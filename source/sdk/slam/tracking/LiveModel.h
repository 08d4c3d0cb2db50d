#pragma once

#include "Matrix4x4.h"
#include "VoxelAccumulator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace DIZ {
class PointCloud;
} // namespace DIZ

namespace AS {
namespace SLAM {

// The model built from the accepted frames of a scan: the live preview and
// the target that new frames are registered against.
//
// Two voxel sums (VoxelAccumulator) are fed from the same points, moved
// into world coordinates:
// - the preview at previewVoxelSize, with normals and (optionally)
//   colours (VoxelShards: filled on several threads; its key order is kept
//   from one extract to the next);
// - the surfels at trackVoxelSize: one averaged point, normal and (with
//   colours) intensity per cell in flat arrays, which the tracker renders
//   into the camera every frame.
// Both keep integer sums, so adding and removing a frame are exact: removing
// the frames of a fragment gives back the model as it was before them, bit
// for bit, whatever happened in between.
//
// Each frame is kept in a compact form (12 bytes per sampled point:
// coordinates in 1/16 mm as 16-bit integers, normal as three signed bytes,
// colour as three bytes) so that it can be taken out later. Frames are
// sampled on their grid with `sampleStride` before anything is stored;
// points farther than 2 m from the camera are not fused.
//
// Not thread-safe, except the dirty flag: one thread adds, removes and
// reads (the tracking manager's scan thread); the flag may be read and
// cleared from any thread.
class LiveModel
{
public:
    // The voxels a preview's sums are first sized for (a scan of a few
    // hundred frames does not make them grow); the pages of their table come
    // in as they are used.
    static constexpr std::size_t kPreviewVoxels = std::size_t(1) << 20;
    struct Settings
    {
        // Edge of a preview voxel (mm).
        float previewVoxelSize = 1.5f;
        // Edge of a surfel cell of the registration target (mm).
        float trackVoxelSize = 2.0f;
        // Grid step of the points taken from a frame (1 = every point).
        int sampleStride = 2;
        // Colours are kept in the preview when frames have them.
        bool withColor = true;
    };

    // Frame index under which the origin cloud is held.
    static constexpr int kOriginFrame = -1;

    // View of the flat surfel arrays (index = slot; a slot with count 0 is
    // free). Valid until the model changes.
    struct Surfels
    {
        const float *px, *py, *pz;  // mean position (world)
        const float *nx, *ny, *nz;  // mean normal, unit length (0 if the normals cancel)
        const std::uint32_t* count;
        std::size_t slotCount;
        // Mean intensity of the colours that fell into the cell (0..1, as
        // VoxelAccumulator::intensity; pure black counts as no colour: the
        // parser gives it to points outside the colour camera's view),
        // negative where none did; null when the model keeps no colours
        // (Settings::withColor off).
        const float* intensity = nullptr;
        std::size_t size() const { return slotCount; }
    };

    LiveModel();
    explicit LiveModel(const Settings& settings);
    ~LiveModel();
    LiveModel(const LiveModel&) = delete;
    LiveModel& operator=(const LiveModel&) = delete;

    const Settings& settings() const { return m_settings; }

    // Empties the model (frames, origin, preview, surfels) and applies new
    // settings (invalid values keep the old ones: sizes must be finite and
    // positive, the stride at least 1). Sets the dirty flag.
    void reset(const Settings& settings);
    void clear();
    // Brings in the pages of the sums' hash tables now (VoxelAccumulator::
    // prefault): an empty model made ahead of a scan then takes its first
    // frame without the page faults that frame would cost.
    void prefault();

    // Fuses the frame cloud (camera coordinates; organised or not; points
    // without a normal count, with a zero normal) placed by pose
    // (camera-to-world) as frame frameIndex (>= 0), sampled on its grid at
    // stride (0: Settings::sampleStride). False, with nothing changed, when
    // the index is negative or already held, the pose is not rigid or the
    // cloud is inconsistent.
    bool addFrame(int frameIndex, const DIZ::PointCloud& frame, const DIZ::Matrix4x4& pose, int stride = 0);
    // Takes frame frameIndex out of the preview and the surfels. False when
    // the model does not hold it.
    bool removeFrame(int frameIndex);
    // Removes every listed frame that is held; returns how many were.
    int removeFrames(const std::vector<int>& frameIndices);

    // Seeds the model with a cloud in world coordinates (continuing a scan
    // on an existing model), replacing an earlier origin cloud. Its points
    // are fused as they are (no sampling). An empty cloud just removes the
    // origin. False when the cloud is inconsistent.
    bool setOriginCloud(const DIZ::PointCloud& cloud);
    bool hasOrigin() const { return m_origin != nullptr; }

    bool hasFrame(int frameIndex) const { return m_frames.count(frameIndex) != 0; }
    // Pose a held frame was fused with; false when it is not held.
    bool framePose(int frameIndex, DIZ::Matrix4x4& pose) const;
    // Indices of the held frames, ascending (the origin not included).
    std::vector<int> frameIndices() const;
    int frameCount() const { return static_cast<int>(m_frames.size()); }
    // Bytes held by the kept frames.
    std::size_t frameBytes() const;

    // The preview: one point per preview voxel (mean position, unit normal,
    // mean colour when kept), in ascending voxel key order. With
    // firstFrame, only the voxels that hold points of a frame with an index
    // >= firstFrame (the pending part of the current fragment).
    std::shared_ptr<DIZ::PointCloud> extractPreview() const;
    std::shared_ptr<DIZ::PointCloud> extractPreview(int firstFrame) const;
    // The whole preview into out, whose lists keep their room (a reused
    // cloud saves the time of fresh memory).
    void extractPreview(DIZ::PointCloud& out) const;
    std::size_t previewVoxelCount() const { return m_preview->size(); }

    // Registration target.
    Surfels surfels() const;
    std::size_t surfelCount() const { return m_track->size(); }
    // The surfels as an unorganised cloud with normals (world coordinates).
    std::shared_ptr<DIZ::PointCloud> surfelCloud() const;
    // Bumped by every change of the surfels.
    std::uint64_t revision() const { return m_revision; }

    // Set by every change; cleared by the reader that sent the preview.
    bool isPreviewDirty() const { return m_dirty.load(); }
    void setPreviewDirty(bool dirty) { m_dirty.store(dirty); }

private:
    struct PackedPoint
    {
        std::int16_t x, y, z;
        std::int8_t nx, ny, nz;
        std::uint8_t r, g, b;
    };
    struct FrameRecord
    {
        DIZ::Matrix4x4 pose;
        bool hasColor = false;
        std::vector<PackedPoint> points;
    };
    void unpack(const FrameRecord& record, DIZ::PointCloud& cloud) const;
    DIZ::PointCloud& scratch();
    // Moves the cloud by pose (when given) and adds it to (sign > 0) or
    // removes it from the preview and, when track is set, the surfels.
    void apply(const DIZ::PointCloud& cloud, const DIZ::Matrix4x4* pose, int sign, bool track);
    void touched();

    Settings m_settings;
    std::unique_ptr<VoxelShards> m_preview;
    std::unique_ptr<VoxelAccumulator> m_track;
    std::map<int, FrameRecord> m_frames;
    std::unique_ptr<DIZ::PointCloud> m_origin;
    // Scratch buffers reused from frame to frame.
    std::vector<float> m_x, m_y, m_z, m_nx, m_ny, m_nz;
    std::unique_ptr<DIZ::PointCloud> m_scratch;
    std::uint64_t m_revision = 0;
    std::atomic<bool> m_dirty{true};
};

} // namespace SLAM
} // namespace AS
