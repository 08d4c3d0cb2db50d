// Prints the time of one stabiliser tracking step per depth frame, best and
// median of many frames, for the image sizes of the scanners: the speed step
// over the image, and the slot as the scan panel runs it (copy of the latest
// depth image, step, motion command). Goals: 1 ms at 640 x 400, 4 ms at
// 1280 x 1024.
#include "StabilizerTracking.h"
#include "StabilizerTrackingScan.h"

#include <QVector>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A depth image like a scan's: a rounded object at 400-600 mm off centre on
// a background beyond the far limit, with holes (0) around its edge.
QVector<short> makeImage(int width, int height)
{
    QVector<short> image(width * height);
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const double cx = width * 0.62;
    const double cy = height * 0.5;
    const double radius = std::min(width, height) * 0.3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double r = std::hypot(x - cx, y - cy) / radius;
            short value = static_cast<short>(2500 + next() % 200);
            if (r < 1.0) {
                value = static_cast<short>(400 + 200 * r * r + next() % 5);
            } else if (r < 1.05 && next() % 3 == 0) {
                value = 0;
            }
            image[y * width + x] = value;
        }
    }
    return image;
}

struct Figures
{
    double best;
    double median;
};

Figures measure(int frames, const std::function<void()>& work)
{
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

} // namespace

int main()
{
    struct Size
    {
        int width;
        int height;
        double goalMs;
    };
    const Size sizes[] = {{640, 400, 1.0}, {1280, 1024, 4.0}};
    const int frames = 500;
    std::printf("%-11s %-6s %10s %10s %8s %6s\n", "image", "what", "best ms", "median ms", "goal ms", "speed");
    bool allMet = true;
    for (const Size& size : sizes) {
        const QVector<short> image = makeImage(size.width, size.height);
        StabilizerDepthFrame frame;
        frame.samples = reinterpret_cast<const std::int16_t*>(image.constData());
        frame.sampleCount = static_cast<std::size_t>(image.size());
        frame.width = size.width;
        frame.height = size.height;
        frame.nearLimit = 100.0f;
        frame.farLimit = 1500.0f;
        frame.scale = 1.0f;
        volatile int sink = 0;
        const Figures step = measure(frames, [&] { sink = stabilizerTrackingStep(frame).speed; });

        int lastSpeed = 0;
        // A deep copy per frame, as the camera manager hands out its image.
        auto copyImage = [&image] { return QVector<short>(image.constData(), image.constData() + image.size()); };
        StabilizerTrackingScan tracking(copyImage, [&lastSpeed](int speed) { lastSpeed = speed; });
        tracking.slotPartDevConnect(QStringLiteral("stabilizer"), QStringLiteral("00:00"), 1, true);
        tracking.setTrackingEnabled(true);
        const Figures slot = measure(frames, [&] {
            tracking.slotDepthImageChange(size.width, size.height, 0, frame.nearLimit, frame.farLimit, frame.scale);
        });

        char label[32];
        std::snprintf(label, sizeof label, "%dx%d", size.width, size.height);
        std::printf("%-11s %-6s %10.3f %10.3f %8.1f %6d\n", label, "step", step.best, step.median, size.goalMs,
                    static_cast<int>(sink));
        std::printf("%-11s %-6s %10.3f %10.3f %8.1f %6d\n", label, "slot", slot.best, slot.median, size.goalMs,
                    lastSpeed);
        allMet = allMet && slot.median <= size.goalMs;
    }
    std::printf("%s\n", allMet ? "goals met" : "goals NOT met");
    return allMet ? 0 : 1;
}
