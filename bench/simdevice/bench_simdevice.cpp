// Renders frames of the default simulated scanner the way its depth stream
// does and prints frames per second for each laser line pattern (and the
// depth image for comparison), with a digest of the frames' bytes, points
// and markers: two builds that render the same frames print the same digest.
//
//   bench_simdevice [frames] [device description]

#include "DeviceDescription.h"
#include "FrameRenderer.h"
#include "SimFrame.h"
#include "StreamInfo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using kx::detail::FrameRenderer;
using kx::detail::SimFrame;

// Folds bytes into one 64-bit value by xor and multiply, in the manner of FNV-1a. The state
// carries over from call to call, so the order of add() calls counts, and both constants must stay
// as they are for digests of two builds to be comparable.
struct Digest
{
    std::uint64_t h = 1469598103934665603ULL;
    void add(const void* data, std::size_t bytes)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            h = (h ^ p[i]) * 1099511628211ULL;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and is raised to 1, so the divisions by frames below
    // have a non-zero divisor.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::string path = argc > 2 ? argv[2] : NALOSCAN_DATA_DIR "/devices/tovani.json";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    kx::detail::DeviceDescription description;
    std::string why;
    const std::string folder = path.substr(0, path.find_last_of('/'));
    // Reading through rdbuf() leaves the state of in alone, so !in still tells whether the file
    // opened, and parse() is not tried when it did not.
    if (!in || !kx::detail::DeviceDescription::parse(text.str(), folder, description, why)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    const std::shared_ptr<FrameRenderer> renderer = FrameRenderer::create(description, why);
    if (!renderer) {
        std::fprintf(stderr, "no renderer: %s\n", why.c_str());
        return 1;
    }
    FrameRenderer::Exposure exposure;
    exposure.depthScale = description.depthScale;
    exposure.depthMin = description.depthMin;
    exposure.depthMax = description.depthMax;

    std::printf("%s, %d frames each\n", description.serial.c_str(), frames);
    for (const kx::StreamInfo& stream : description.depthStreams) {
        const bool points = stream.format == kx::Format::PointsCrossLine ||
                            stream.format == kx::Format::PointsSingleLine ||
                            stream.format == kx::Format::PointsParallelLines;
        // Of the depth image streams only those 1600 wide are timed; streams that are neither
        // these nor one of the three point formats are passed over.
        if (!points && !(stream.format == kx::Format::Depth && stream.width == 1600)) {
            continue;
        }
        {
            // This frame is rendered at time 0 and goes into neither the timing nor the digest.
            SimFrame warm(stream.format, stream.width, stream.height, 0.0, false);
            renderer->renderDepth(warm, exposure, 0.0, description.gyro);  // buffers sized
        }
        Digest digest;
        std::size_t pointCount = 0;
        std::size_t markerCount = 0;
        double seconds = 0.0;
        double cpuSeconds = 0.0;
        for (int i = 0; i < frames; ++i) {
            // Times run 100, 200, 300 and so on, the same in every run, because a digest can only
            // be compared when the frames are rendered at the same times.
            const double t = 100.0 * (i + 1);
            const std::clock_t cpuStart = std::clock();
            const auto start = std::chrono::steady_clock::now();
            // A new frame is built inside the timed part, so its construction counts towards the
            // frame rate as well as the rendering.
            SimFrame frame(stream.format, stream.width, stream.height, t, false);
            renderer->renderDepth(frame, exposure, t, description.gyro);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // On POSIX systems std::clock() adds up the processor time of all threads, so this sum
            // can exceed the wall-clock seconds when rendering runs in parallel.
            cpuSeconds += double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            // Hashing comes after both clocks were read, so its cost stays out of the figures.
            digest.add(frame.getData(), static_cast<std::size_t>(frame.getDataSize()));
            for (const kx::PointRecord& p : frame.getPoints()) {
                // The coordinates are copied into a plain array of doubles first, which keeps
                // padding and other fields of the record out of the digest.
                const double xyz[3] = {p.x, p.y, p.z};
                digest.add(xyz, sizeof xyz);
            }
            for (const kx::MarkerRecord& m : frame.getMarkers()) {
                const double record[7] = {m.x, m.y, m.z, m.nx, m.ny, m.nz, m.diameter};
                digest.add(record, sizeof record);
            }
            pointCount += frame.getPoints().size();
            markerCount += frame.getMarkers().size();
        }
        const double cpuMs = 1000.0 * cpuSeconds / frames;
        // Points and markers per frame are whole-number divisions: 1000 points over 30 frames
        // print as 33.
        std::printf("format %3d %dx%d: %6.2f frames/s, %7.1f ms CPU/frame, %zu points, %zu markers, digest %016llx\n",
                    stream.format, stream.width, stream.height, frames / seconds, cpuMs, pointCount / frames,
                    markerCount / frames, static_cast<unsigned long long>(digest.h));
    }
    return 0;
}
