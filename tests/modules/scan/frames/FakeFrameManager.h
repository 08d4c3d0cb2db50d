/*
 * Tests fill a list of clouds and scripted results first, run the processor against this manager,
 * and then read back what was asked of it. Both cloud queries note their parameters and go through
 * one lookup by fusion and frame id, while the editing calls append a record and return a scripted
 * or fixed result. Editing leaves the stored frames as they were, so a test checks the recorded
 * call and not a changed cloud. The record vectors of the const queries are mutable for that
 * reason.
 */
#pragma once

#include "AiLookUtils.h"
#include "Manager.h"

#include "Matrix4x4.h"
#include "PointCloud.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace nltest {

// A tracking manager whose stored frames are in-memory clouds. It answers
// the frame queries from them and records the frame-editing calls, whose
// results the test scripts.
class FakeFrameManager : public AS::SLAM::Manager
{
public:
    struct Frame
    {
        AS::SLAM::FrameIndex index;
        DIZ::PointCloud cloud;
        DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Identity();
        // When false, the frame is still listed by getFrameIndices but both cloud queries fail for
        // it.
        bool readable = true;
    };
    struct FlagCall
    {
        int fusionId;
        int frameId;
        bool valid;
        std::uint8_t mark;
    };
    struct VoxelCall
    {
        int fusionId; // -1 for the all-frames call
        int frameId;
        std::vector<std::uint64_t> keys; // ascending
        float voxelSize;
    };
    struct GridCall
    {
        int fusionId;
        int frameId;
        std::vector<AS::GridCoord> coords;
    };

    // Scripted state.
    std::vector<Frame> frames;
    std::vector<bool> frameVoxelResults; // per processFrameByInvalidVoxels call; true past the end
    bool allFramesResult = true;
    bool gridResult = true;

    // Recorded calls.
    mutable std::vector<std::pair<bool, bool>> indexQueries;
    mutable std::vector<int> cloudModes;
    mutable std::vector<AS::DepthReconstructExtraParam> extras;
    std::vector<FlagCall> flagCalls;
    std::vector<VoxelCall> voxelCalls;
    std::vector<GridCall> gridCalls;
    int removeScanFramesCalls = 0;

    // The usable argument sets only the flag in the index; the frame is registered, readable and
    // at the identity pose until the test changes it.
    static Frame makeFrame(int fusionId, int frameId, DIZ::PointCloud cloud, bool usable = true)
    {
        Frame f;
        f.index.mFusionId = fusionId;
        f.index.mFrameId = frameId;
        f.index.mFlag = usable ? 1 : 0;
        f.index.mState = AS::SLAM::FrameIndex::kStateRegistered;
        f.cloud = std::move(cloud);
        return f;
    }

    // Both filters are recorded but not applied, so unusable frames are listed too and the caller
    // has to look at mFlag itself.
    void getFrameIndices(std::vector<AS::SLAM::FrameIndex>& list, bool usableOnly,
                         bool registeredOnly) const override
    {
        indexQueries.emplace_back(usableOnly, registeredOnly);
        list.clear();
        for (const Frame& f : frames)
            list.push_back(f.index);
    }

    bool getFramePointCloud(int fusionId, int frameId, bool, int mode, DIZ::PointCloud& cloud,
                            DIZ::Matrix4x4& pose) const override
    {
        // Recorded before the lookup, so a query for an unknown or unreadable frame counts as
        // well.
        cloudModes.push_back(mode);
        return serve(fusionId, frameId, cloud, pose);
    }

    bool getFramePointCloud(int fusionId, int frameId, bool, const AS::DepthReconstructExtraParam& extra,
                            DIZ::PointCloud& cloud, DIZ::Matrix4x4& pose) const override
    {
        extras.push_back(extra);
        return serve(fusionId, frameId, cloud, pose);
    }

    bool setFrameValidFlag(int fusionId, int frameId, bool valid, std::uint8_t mark) override
    {
        flagCalls.push_back({fusionId, frameId, valid, mark});
        return true;
    }

    bool removeFramePointByGrids(int fusionId, int frameId, const std::vector<AS::GridCoord>& coords) override
    {
        gridCalls.push_back({fusionId, frameId, coords});
        return gridResult;
    }

    bool processFrameByInvalidVoxels(int fusionId, int frameId, const std::unordered_set<std::uint64_t>& keys,
                                     float voxelSize) override
    {
        // Taken before the push, so the first call reads frameVoxelResults[0].
        const std::size_t call = voxelCalls.size();
        voxelCalls.push_back({fusionId, frameId, sorted(keys), voxelSize});
        return call < frameVoxelResults.size() ? frameVoxelResults[call] : true;
    }

    bool processFramesByInvalidVoxels(const std::unordered_set<std::uint64_t>& keys, float voxelSize) override
    {
        voxelCalls.push_back({-1, -1, sorted(keys), voxelSize});
        return allFramesResult;
    }

    bool removeScanFrames() override
    {
        ++removeScanFramesCalls;
        return true;
    }

private:
    // Writes cloud and pose only on success. The first frame with matching ids decides, so a
    // duplicate further down the list is not reached.
    bool serve(int fusionId, int frameId, DIZ::PointCloud& cloud, DIZ::Matrix4x4& pose) const
    {
        for (const Frame& f : frames) {
            if (f.index.mFusionId == fusionId && f.index.mFrameId == frameId) {
                if (!f.readable)
                    return false;
                cloud = f.cloud;
                pose = f.pose;
                return true;
            }
        }
        return false;
    }

    // An unordered_set has no fixed iteration order; sorting lets tests compare the keys with a
    // plain vector.
    static std::vector<std::uint64_t> sorted(const std::unordered_set<std::uint64_t>& keys)
    {
        std::vector<std::uint64_t> out(keys.begin(), keys.end());
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace nltest
