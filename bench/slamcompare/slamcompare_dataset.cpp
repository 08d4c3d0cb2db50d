// Writes the benchmark's dataset folder (layout in SlamCompareDataset.h):
// the built-in scene on the default orbit, rendered at width x height.
//
//   slamcompare_dataset <folder> [frames=300] [width=640] [height=400] [surface spacing mm=0.35]

#include "SlamCompareDataset.h"
#include "UtilProcessStart.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    // Asking for help is a success (0), while a missing folder is a usage error (2).
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::printf("usage: slamcompare_dataset <folder> [frames=300] [width=640] [height=400] [spacing mm=0.35]\n");
        return argc < 2 ? 2 : 0;
    }
    SlamCompareDataset::Options o;
    // Arguments go by position: to set the spacing, the three values before it have to be given
    // too. Those left out keep the defaults of Options.
    if (argc > 2) o.frameCount = std::atoi(argv[2]);
    if (argc > 3) o.width = std::atoi(argv[3]);
    if (argc > 4) o.height = std::atoi(argv[4]);
    if (argc > 5) o.surfaceSpacing = std::atof(argv[5]);
    // Text that is not a number reads as 0 and falls below each minimum. The negated spacing test
    // also refuses NaN, which a plain "< 0.05" would let through.
    if (o.frameCount < 1 || o.width < 16 || o.height < 16 || o.width > 4096 || o.height > 4096 ||
        !(o.surfaceSpacing >= 0.05)) {
        std::fprintf(stderr, "slamcompare_dataset: bad arguments (frames >= 1, 16 <= size <= 4096, spacing >= 0.05)\n");
        return 2;
    }
    // The time covers the whole write call, rendering included.
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!SlamCompareDataset::write(argv[1], o, &error)) {
        std::fprintf(stderr, "slamcompare_dataset: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %d frames of %dx%d to %s in %.1f s\n", o.frameCount, o.width, o.height, argv[1],
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
