/*
 * Gives the facade's tests their shared helpers: a log sink, a container that keeps pyramid lists,
 * and small inputs with known values. A test attaches the sink, runs the facade, reads the copied
 * lines and detaches the sink again.
 */
#pragma once

#include "Logger.h"
#include "Matrix4x4.h"
#include "NaloScanModelData.h"
#include "PointCloud.h"
#include "PyramidInfo.h"
#include "RecordingContainer.h"

#include <spdlog/sinks/base_sink.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scanrendertest {

// The lines written to the logger "ScanRenderRes" while it is attached.
class RenderLogLines : public spdlog::sinks::base_sink<std::mutex>
{
public:
    static std::shared_ptr<RenderLogLines> attach()
    {
        auto sink = std::make_shared<RenderLogLines>();
        nl::Logger::get("ScanRenderRes")->logger()->sinks().push_back(sink);
        return sink;
    }
    static void detach(const std::shared_ptr<RenderLogLines>& sink)
    {
        auto& sinks = nl::Logger::get("ScanRenderRes")->logger()->sinks();
        // Compares pointers, so only this sink is removed and others stay attached.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    }
    std::vector<std::string> lines()
    {
        // The base class holds this same mutex while it calls sink_it_, so the copy cannot meet a
        // half-written line.
        std::lock_guard<std::mutex> lock(mutex_);
        return m_lines;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        // Stores the bare message, without the time or level that a formatter would add.
        m_lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

// The recording container, with the pyramid lists it was handed kept whole.
class PyramidRecordingContainer : public RecordingContainer
{
public:
    void drawPyramids(const std::vector<nl::PyramidInfo>& pyramids) override
    {
        pyramidLists.push_back(pyramids);
        RecordingContainer::drawPyramids(pyramids);
    }
    std::vector<std::vector<nl::PyramidInfo>> pyramidLists;
};

inline std::shared_ptr<NaloScanModelData> smallCloud(int points = 8)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(points);
    for (int i = 0; i < points; ++i) {
        // Point 5, for example, lies at (5, 2, 1).
        cloud->SetPointCoord(i, static_cast<float>(i), static_cast<float>(i % 3), 1.0f);
    }
    return std::make_shared<NaloScanModelData>(cloud, nullptr);
}

inline DIZ::Matrix4x4 translation(double x, double y, double z)
{
    DIZ::Matrix4x4 m;
    m.InitIdentityTransform();
    // The translation goes into the last column, as for column vectors.
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

} // namespace scanrendertest
