/*
 * Gives the facade tests their input frames, a manager that remembers calls, and a property map
 * for initScan. A test sets the public fields of a FakeFrame, whose getters hand them out, and
 * nl::FrameData::create wraps it into the device frame the facade accepts; makeFrame does both
 * steps for the common case. RecordingManager sits where the tracking manager would: it answers
 * from the lists a test fills in and stores the edits that reach it, so a test can check what the
 * facade passed on.
 */
#pragma once

#include "FrameData.h"
#include "IFrame.h"
#include "KxError.h"
#include "Manager.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace facadetest {

// A camera library frame with whatever content a test gives it.
class FakeFrame : public kx::IFrame
{
public:
    std::int32_t format = 3;  // library code of a depth frame
    std::int32_t width = 4;
    std::int32_t height = 2;
    // The fraction matters: the copied buffer is expected to carry 42, so a test can see that the
    // time is cut to whole units.
    double timestamp = 42.75;
    // Empty until a test fills it; both data getters then return null instead of a pointer to
    // nothing.
    std::vector<std::uint8_t> data;
    kx::FrameInformation information{};
    std::vector<kx::MarkerRecord> markers;
    std::vector<kx::PointRecord> points;

    bool getFlag() const override { return true; }
    double getTimestamp() const override { return timestamp; }
    const std::uint8_t* getPlaneData(std::int32_t plane) const override
    {
        // There is one plane only, so another plane number gives null even when data is present.
        return plane == 0 && !data.empty() ? data.data() : nullptr;
    }
    const std::uint8_t* getData() const override { return data.empty() ? nullptr : data.data(); }
    // Reports success but stores nothing; data keeps its old bytes.
    std::int32_t writeData(std::int32_t, const void*, std::int32_t) override { return kx::ErrorCode::Ok; }
    std::int32_t getDataSize() const override { return static_cast<std::int32_t>(data.size()); }
    std::int32_t getWidth() const override { return width; }
    std::int32_t getHeight() const override { return height; }
    std::int32_t getFormat() const override { return format; }
    const kx::FrameInformation* getInformation() const override { return &information; }
    const std::vector<kx::MarkerRecord>& getMarkers() const override { return markers; }
    const std::vector<kx::PointRecord>& getPoints() const override { return points; }
};

// Library format codes of the program's frame formats.
inline std::int32_t libraryCode(std::int32_t format)
{
    switch (format) {
    case 0: return 3;
    case 1: return 4;
    case 2: return 260;
    case 3: return 261;
    case 4: return 262;
    case 5: return 0;
    case 6: return 1;
    case 7: return 265;
    // Takes in 8 as well, which the copy test uses as one more format that is refused.
    default: return 2;
    }
}

// A device frame of the given program format with size bytes 0, 1, 2, ...
inline std::shared_ptr<nl::IFrameData> makeFrame(std::int32_t format, std::size_t size = 16, int width = 4,
                                                 int height = 2)
{
    auto raw = std::make_shared<FakeFrame>();
    raw->format = libraryCode(format);
    raw->width = width;
    raw->height = height;
    // The size is not derived from width and height. The default 16 fits 4 x 2 pixels of two
    // bytes.
    raw->data.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The cast wraps, so byte 256 is 0 again in large frames.
        raw->data[i] = static_cast<std::uint8_t>(i);
    }
    // The second argument is 1 for formats 5 and 6, the ones the tests pass as colour, and 0 for
    // the rest.
    return nl::FrameData::create(raw, format == 5 || format == 6 ? 1 : 0);
}

// A recording stand-in for the tracking manager: answers the frame list
// and records the frame edits.
class RecordingManager : public AS::SLAM::Manager
{
public:
    std::vector<AS::SLAM::FrameIndex> frames;
    struct ValidCall
    {
        int fusionId;
        int frameId;
        bool valid;
        std::uint8_t mark;
    };
    std::vector<ValidCall> validCalls;
    std::vector<std::vector<AS::GridCoord>> gridCalls;
    std::shared_ptr<DIZ::TriMesh> finalMesh;

    // Replaces the caller's list and ignores both flags, so filtering seen in a test is the
    // facade's work.
    void getFrameIndices(std::vector<AS::SLAM::FrameIndex>& list, bool, bool) const override { list = frames; }
    bool setFrameValidFlag(int fusionId, int frameId, bool valid, std::uint8_t mark) override
    {
        validCalls.push_back({fusionId, frameId, valid, mark});
        return true;
    }
    bool removeFramePointByGrids(int, int, const std::vector<AS::GridCoord>& coords) override
    {
        // Keeps the coordinates only; the two ids are dropped.
        gridCalls.push_back(coords);
        return true;
    }
    // Stores the very pointer it is given, which lets a test compare addresses to detect a copy.
    void setFinalMesh(const std::shared_ptr<DIZ::TriMesh>& mesh) override { finalMesh = mesh; }
    std::shared_ptr<DIZ::TriMesh> getFinalMesh() const override { return finalMesh; }
};

// Device properties of a small simulated scanner.
inline std::map<std::string, std::string> deviceProperties(const std::string& paramPath, bool gyro)
{
    // Numbers travel as text. initScan throws when support_gyro or gyro_version is missing.
    return {{"support_gyro", gyro ? "1" : "0"},
            {"gyro_version", "1"},
            {"depth_zmax", "0"},
            {"depth_scale", "0.1"},
            {"scan_pattern", "0"},
            {"param_path", paramPath},
            {"rgb_align_depth", "0"},
            {"depth_width", "160"},
            {"depth_height", "100"},
            {"ir_width", "160"},
            {"ir_height", "100"},
            {"rgb_width", "320"},
            {"rgb_height", "200"},
            {"scanner_name", "KxSim"},
            {"rotate_state", "0"},
            {"scan_mode", "0"},
            {"scan_texture", "0"},
            {"model_export", "0"}};
}

} // namespace facadetest
