// Feeds the same synthetic frames to Open3D's own pipeline (open3d_pipeline.py
// beside this program, run with python3 and Debian's python3-open3d) and to
// our engine, and prints per-frame time, pose error and surface error of
// each with the ratio ours / Open3D.
//
//   bench_slamcompare [--frames N] [--voxel MM] [--tracking icp|odometry]
//                     [--keep FOLDER]
//
// --keep writes the dataset into FOLDER and leaves it there; otherwise it
// goes into a temporary folder that is removed at the end. Without python3
// or open3d the program says so in one line and exits with 0.
//
// Targets: ours under 33 ms per frame on 8 cores (keeps up with 30 fps),
// faster than Open3D per frame, pose and surface errors no larger.

#include "PipelineFigures.h"
#include "SlamCompareDataset.h"
#include "SlamCompareEngine.h"
#include "SlamCompareMetrics.h"
#include "UtilProcessStart.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs argv[0] (searched in PATH) without a shell. Each line the child
// writes to stdout goes to onLine (when given) or to /dev/null; stderr is
// inherited. Returns the exit status, or -1 when it could not be started or
// was killed.
template <typename F>
int runProcess(const std::vector<std::string>& args, F onLine, bool quietStderr = false)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    // Puts out the parent's buffered text before the child can write to the shared stderr, which
    // keeps the output in order.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        // The write end becomes the child's stdout. Both original descriptors are then closed, so
        // that the child's stdout is its only hold on the pipe.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (quietStderr) {
            std::FILE* devnull = std::fopen("/dev/null", "w");
            if (devnull) {
                dup2(fileno(devnull), STDERR_FILENO);
            }
        }
        // execvp wants a null-terminated array of non-const pointers. They point into args, which
        // stays alive until the new program replaces this process image.
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; the parent then sees exit status 127, as a shell reports
        // for an unknown command. _exit leaves out the exit handlers and stdio buffers inherited
        // from the parent.
        _exit(127);
    }
    // The parent has to drop its own write end: the pipe reports end of file only when no writer
    // is left, so the read loop below would otherwise never finish.
    close(fds[1]);
    std::FILE* in = fdopen(fds[0], "r");
    std::string line;
    if (in) {
        int c;
        // Reads to the end of the pipe before waiting for the child. Waiting first could hang both
        // sides, with the child blocked on a full pipe and the parent blocked on the child.
        while ((c = std::fgetc(in)) != EOF) {
            if (c == '\n') {
                onLine(line);
                line.clear();
            } else {
                line.push_back(char(c));
            }
        }
        // Delivers a last line that has no newline at its end.
        if (!line.empty()) {
            onLine(line);
        }
        std::fclose(in);
    } else {
        close(fds[0]);
    }
    int status = 0;
    // Also reaps the child. One ended by a signal has no exit status and gives -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Turns the script's one-line JSON result into figures. The available flag is set only after an
// object without an "error" key has been parsed; an empty string, which means that no result line
// came, ends in the "unreadable" note. A missing key reads as 0, as Qt converts undefined values,
// so a renamed key in the script would show up as a zero figure and not as an error.
PipelineFigures parseOpen3D(const std::string& jsonLine)
{
    PipelineFigures f;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(jsonLine), &err);
    if (!doc.isObject()) {
        f.note = "unreadable result line from open3d_pipeline.py";
        return f;
    }
    const QJsonObject o = doc.object();
    if (o.contains("error")) {
        f.note = o["error"].toString().toStdString();
        return f;
    }
    f.available = true;
    f.note = "tracking: " + o["tracking"].toString().toStdString();
    f.frames = o["frames"].toInt();
    f.lostFrames = o["lost_frames"].toInt();
    f.meanMs = o["mean_ms"].toDouble();
    f.p95Ms = o["p95_ms"].toDouble();
    f.maxMs = o["max_ms"].toDouble();
    f.totalSeconds = o["total_s"].toDouble();
    // The result has no separate count for poses, so the overall frame count is used.
    f.pose.frames = f.frames;
    f.pose.meanMm = o["pose_mean_mm"].toDouble();
    f.pose.maxMm = o["pose_max_mm"].toDouble();
    f.pose.meanDeg = o["pose_mean_deg"].toDouble();
    f.pose.maxDeg = o["pose_max_deg"].toDouble();
    f.surface.points = o["surface_points"].toInt();
    f.surface.meanMm = o["surface_mean_mm"].toDouble();
    f.surface.p95Mm = o["surface_p95_mm"].toDouble();
    f.surface.meanPointMm = o["surface_p2p_mean_mm"].toDouble();
    return f;
}

// Prints one table line: the Open3D figure, then ours and the ratio when ours are available. The
// format has to consume exactly one double; counts arrive converted to double, which is why they
// use "%10.0f" and not an integer format.
void printRow(const char* name, double open3d, const PipelineFigures& ours, double mine, const char* fmt = "%10.3f")
{
    std::printf("  %-28s", name);
    std::printf(fmt, open3d);
    if (ours.available) {
        std::printf(fmt, mine);
        // A zero reference, such as no lost frames, has no ratio and leaves the column blank.
        // Otherwise 12 ms against 30 ms prints 0.400, so below 1 means that ours is smaller.
        if (open3d > 0.0) {
            std::printf("  %8.3f", mine / open3d);
        }
    }
    std::printf("\n");
}

void printComparison(const PipelineFigures& o3d, const PipelineFigures& ours, double voxelMm)
{
    std::printf("\nper frame = live tracking + fusion at voxel %.3g mm (image reading excluded), %d frames\n", voxelMm,
                o3d.frames);
    std::printf("  %-28s%10s%s\n", "", "Open3D", ours.available ? "      ours  ours/Open3D" : "");
    printRow("per-frame mean (ms)", o3d.meanMs, ours, ours.meanMs);
    printRow("per-frame p95 (ms)", o3d.p95Ms, ours, ours.p95Ms);
    printRow("per-frame max (ms)", o3d.maxMs, ours, ours.maxMs);
    printRow("lost frames", o3d.lostFrames, ours, ours.lostFrames, "%10.0f");
    printRow("pose error mean (mm)", o3d.pose.meanMm, ours, ours.pose.meanMm);
    printRow("pose error max (mm)", o3d.pose.maxMm, ours, ours.pose.maxMm);
    printRow("pose error mean (deg)", o3d.pose.meanDeg, ours, ours.pose.meanDeg);
    printRow("pose error max (deg)", o3d.pose.maxDeg, ours, ours.pose.maxDeg);
    printRow("surface error mean (mm)", o3d.surface.meanMm, ours, ours.surface.meanMm);
    printRow("surface error p95 (mm)", o3d.surface.p95Mm, ours, ours.surface.p95Mm);
    printRow("surface point-to-point (mm)", o3d.surface.meanPointMm, ours, ours.surface.meanPointMm);
    printRow("surface points", o3d.surface.points, ours, ours.surface.points, "%10.0f");
    std::printf("  Open3D %s\n", o3d.note.c_str());
    // Without our figures there is nothing to judge, so the targets line is left out and the note
    // gives the reason.
    if (!ours.available) {
        std::printf("  ours: %s\n", ours.note.c_str());
        return;
    }
    if (!ours.note.empty()) {
        std::printf("  ours: %s\n", ours.note.c_str());
    }
    // The verdicts use the mean time, the largest translation error and the mean point-to-plane
    // error. Rotation and p95 figures appear in the table but do not count here. A NaN figure
    // fails its comparison and prints NO.
    std::printf("targets: ours < 33 ms per frame: %s; faster than Open3D: %s; pose error <= Open3D: %s; "
                "surface error <= Open3D: %s\n",
                ours.meanMs < 33.0 ? "yes" : "NO", ours.meanMs < o3d.meanMs ? "yes" : "NO",
                ours.pose.maxMm <= o3d.pose.maxMm ? "yes" : "NO",
                ours.surface.meanMm <= o3d.surface.meanMm ? "yes" : "NO");
}

// The link names the running binary itself, so the script beside it is found even when the program
// was started through PATH and argv[0] carries no folder. Only if the link cannot be read is
// argv[0] resolved against the current folder.
fs::path programFolder(const char* argv0)
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        self = fs::absolute(argv0, ec);
    }
    return self.parent_path();
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    SlamCompareDataset::Options dataset;
    double voxelMm = 1.0;
    std::string tracking = "icp";
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last without its value matches none of the branches and ends in the
        // usage text with status 2.
        const bool hasValue = i + 1 < argc;
        if (a == "--frames" && hasValue) {
            dataset.frameCount = std::atoi(argv[++i]);
        } else if (a == "--voxel" && hasValue) {
            voxelMm = std::atof(argv[++i]);
        } else if (a == "--tracking" && hasValue) {
            tracking = argv[++i];
        } else if (a == "--keep" && hasValue) {
            keep = argv[++i];
        } else {
            std::printf("usage: bench_slamcompare [--frames N] [--voxel MM] [--tracking icp|odometry] [--keep FOLDER]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    // atoi and atof return 0 for text that is not a number, which these limits refuse. The voxel
    // range is written as a negated "inside" test so that NaN is refused as well.
    if (dataset.frameCount < 2 || !(voxelMm >= 0.1 && voxelMm <= 20.0) ||
        (tracking != "icp" && tracking != "odometry")) {
        std::fprintf(stderr, "bench_slamcompare: need frames >= 2, 0.1 <= voxel <= 20 mm, tracking icp or odometry\n");
        return 2;
    }

    const fs::path script = programFolder(argv[0]) / "open3d_pipeline.py";
    // The first python3 on PATH may be a private one without Debian's
    // python3-open3d; the system interpreter is tried next.
    std::string python;
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        // The status is 0 only if the interpreter starts and the import succeeds; a missing
        // interpreter gives 127. The empty callback and the quiet flag hide the output of a failed
        // attempt.
        if (runProcess({candidate, "-c", "import open3d"}, [](const std::string&) {}, true) == 0) {
            python = candidate;
            break;
        }
    }
    if (python.empty()) {
        std::printf("bench_slamcompare: skipped, python3 with open3d (Debian package python3-open3d) is not available\n");
        return 0;
    }
    if (!fs::exists(script)) {
        std::printf("bench_slamcompare: skipped, %s is missing\n", script.c_str());
        return 0;
    }

    // The dataset.
    fs::path folder;
    if (!keep.empty()) {
        folder = keep;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        // A TMPDIR that is set but empty counts as unset. mkdtemp replaces the X characters in
        // place, so pattern has to be a writable string and holds the real folder name afterwards.
        std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "slamcompare-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "bench_slamcompare: cannot create a temporary folder: %s\n", std::strerror(errno));
            return 1;
        }
        folder = pattern;
    }
    // Removes the temporary folder on every return from main below this point. With --keep it
    // holds an empty path and deletes nothing. The error_code form of remove_all reports a failed
    // removal without throwing, which matters inside a destructor.
    struct Cleanup
    {
        fs::path folder;
        ~Cleanup()
        {
            if (!folder.empty()) {
                std::error_code ec;
                fs::remove_all(folder, ec);
            }
        }
    } cleanup{keep.empty() ? folder : fs::path()};

    auto t0 = std::chrono::steady_clock::now();
    std::string error;
    if (!SlamCompareDataset::write(folder.string(), dataset, &error)) {
        std::fprintf(stderr, "bench_slamcompare: %s\n", error.c_str());
        return 1;
    }
    std::printf("dataset: %d frames %dx%d (built-in scene, default orbit) in %s, written in %.1f s\n",
                dataset.frameCount, dataset.width, dataset.height, folder.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

    // Open3D.
    std::string jsonLine;
    char voxelText[32];
    // Formats the size as short decimal text for the script's command line: 1.0 becomes "1" and
    // 0.25 stays "0.25".
    std::snprintf(voxelText, sizeof voxelText, "%.6g", voxelMm);
    // The child's stdout carries both progress and result: a line starting with '{' is taken as
    // the result, the last one winning, and other lines are echoed with a prefix. The flush shows
    // progress at once even when our output goes to a file or pipe.
    const int rc = runProcess({python, script.string(), folder.string(), "--voxel", voxelText, "--tracking",
                               tracking},
                              [&](const std::string& line) {
                                  if (!line.empty() && line[0] == '{') {
                                      jsonLine = line;
                                  } else {
                                      std::printf("  [open3d] %s\n", line.c_str());
                                      std::fflush(stdout);
                                  }
                              });
    // Parsed before the exit status is checked, so that a script that fails but still prints an
    // error object has its own reason shown.
    PipelineFigures o3d = parseOpen3D(jsonLine);
    if (rc != 0 || !o3d.available) {
        std::fprintf(stderr, "bench_slamcompare: open3d_pipeline.py failed (exit %d): %s\n", rc, o3d.note.c_str());
        return 1;
    }

    // Ours.
    SlamCompareMetrics metrics;
    SlamCompareEngine::Input input;
    input.folder = folder.string();
    input.dataset = dataset;
    input.voxelMm = voxelMm;
    input.metrics = &metrics;
    // Both loads share one error string; the second runs only if the first succeeds, so the
    // message belongs to the step that failed.
    if (!SlamCompareDataset::readGroundTruth(input.folder, input.truePoses, &error) ||
        !metrics.loadSurface(input.folder, &error)) {
        std::fprintf(stderr, "bench_slamcompare: %s\n", error.c_str());
        return 1;
    }
    const PipelineFigures ours = SlamCompareEngine::measure(input);

    // Missed targets are only printed; the exit status stays 0.
    printComparison(o3d, ours, voxelMm);
    return 0;
}
