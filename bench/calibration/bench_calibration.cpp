// Prints the time of the laser scanner's calibration on rendered captures at
// 1600 x 1200 through the calibration manager, as a calibration run calls
// it: the infrared calibration, the colour calibration and the three laser
// directions, each for 6, 15 and 30 image sets; and the live frame check of
// one image pair (median and 95th percentile). Goals: 15 sets under 10 s on
// 8 cores, a frame check under 100 ms.
#include "CalibBoardRender.h"
#include "CalibCapture.h"
#include "CalibPoses.h"
#include "CalibRig.h"
#include "CalibrationBoard.h"
#include "CalibrationQR.h"
#include "NLCalibrationMgr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Renders one set of board captures to disk, then times the calibration steps on growing numbers
// of them, each time with a new manager over its own folder of links to those files. prepare()
// builds folder and manager and hands back scannerDir, which restoreWorking() needs between the
// infrared and the colour step. The step codes are printed beside the times and do not stop the
// run. The manager of the 15-set run is kept for the frame checks at the end, and everything lies
// below one temporary root.
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
// The adjacent literals join into one string. The whole serial names the scanner's work folder,
// and its middle part is also the folder from which main reads the board file.
const char* const kSerial = "NLX0123456789" "0L1" "1";

// A file that cannot be opened gives an empty string, not an error.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Measures elapsed time, not processor time; the work hands its results out through the variables
// its lambda captures.
double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Hard links spare copying the same large frames for each run. The old name is removed first
// because a link cannot replace an existing file, and where linking fails, as across file systems,
// the file is copied. Linked names share one content: writing into such a file in place would also
// change the rendered original and the later runs.
void link(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (ec)
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// A manager over a fresh work folder below root with the first `sets`
// rendered sets stored as a run stores them; null when a step fails.
std::unique_ptr<nl::NLCalibrationMgr> prepare(const fs::path& root, const fs::path& rendered, int sets,
                                              const sim::CalibScanner& scanner,
                                              const nl::ICalibrationMgr::BoardPoints& points, fs::path& scannerDir)
{
    const fs::path app = root / "app";
    fs::create_directories(app / "config");
    fs::copy(NALOSCAN_CALIBRATION_FILES, app / "config" / "calibration",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    auto mgr = std::make_unique<nl::NLCalibrationMgr>(nl::NLCalibrationMgr::defaultStateFactory());
    nl::CalibModelInfo info;
    info.firmwareVersion = "v9.9.99.0";
    info.compareVersion = [](const std::string&, const std::string&) { return 1; };
    if (mgr->initConfig(app.string(), (root / "calibration").string(), kSerial, info, std::string()) != 0) {
        std::printf("initConfig failed\n");
        return nullptr;
    }
    nl::CalibSettings settings;
    // The work folder is taken from the manager's own settings after initConfig, so the files
    // below land where the manager looks for them.
    mgr->getCalibConfig(settings);
    scannerDir = fs::path(settings.WorkDir) / kSerial;
    std::string why;
    if (!sim::writeCalibParams(scanner, (scannerDir / "currentparam").string(), &why)) {
        std::printf("parameters: %s\n", why.c_str());
        return nullptr;
    }
    if (mgr->startCalibration() != 0 || mgr->setMeasurementValues(points) != 0) {
        std::printf("start failed\n");
        return nullptr;
    }
    // Each set is 11 files: five in image and a left and right one for each of three laser
    // directions. Set 7, for example, gets image/dataL7.bin, image/syncData-7.bin and
    // laserPlane/imgD2/dataR7.bin. 15 sets make 165 links.
    for (int n = 0; n < sets; ++n) {
        const std::string s = std::to_string(n);
        for (const char* name : {"dataL", "dataR", "syncDataL", "syncDataR", "syncData-"})
            link(rendered / "image" / (name + s + ".bin"), scannerDir / "image" / (name + s + ".bin"));
        for (int d = 0; d < 3; ++d) {
            const std::string folder = "laserPlane/imgD" + std::to_string(d);
            for (const char* name : {"dataL", "dataR"})
                link(rendered / folder / (name + s + ".bin"), scannerDir / folder / (name + s + ".bin"));
        }
    }
    return mgr;
}

// Puts the files of camparam over those of the same name in currentparam, so the next step starts
// from them. Subfolders are left out, and files that exist only in currentparam stay.
void restoreWorking(const fs::path& scannerDir)
{
    for (const auto& e : fs::directory_iterator(scannerDir / "camparam"))
        if (e.is_regular_file())
            fs::copy_file(e.path(), scannerDir / "currentparam" / e.path().filename(),
                          fs::copy_options::overwrite_existing);
}

// Takes v by value because it sorts it. The index is p * (n - 1) rounded to the nearest: for 45
// times, 0.95 gives 41.8 and so the value at index 42. v must not be empty, as size() - 1 would
// wrap round.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main()
{
    // The process id keeps two runs at the same time out of each other's files.
    const fs::path root = fs::temp_directory_path() / ("naloscan-bench-calibration-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::printf("bench_calibration: %u hardware threads, frames %d x %d\n", std::thread::hardware_concurrency(),
                kWidth, kHeight);

    KX::Calibration::BoardDescription description;
    std::string why;
    if (!KX::Calibration::parseBoardDescription(readAll(fs::path(NALOSCAN_CALIBRATION_FILES) / "0L1" /
                                                        "calibration.json"),
                                                description, &why)) {
        std::printf("board: %s\n", why.c_str());
        return 1;
    }
    const std::string qr = sim::simBoardQrText(description);
    std::vector<wdalgo::calibrationqr::BoardPoint> decoded;
    const wdalgo::calibrationqr::CalibrationQR decoder(17, 10, 20.0f);
    // Only the first line of the text is decoded; a text without a line break is taken whole,
    // since find then returns npos.
    if (decoder.Decode(qr.substr(0, qr.find('\n')), decoded) != wdalgo::calibrationqr::QR_CALIB_OK) {
        std::printf("board data text refused\n");
        return 1;
    }
    nl::ICalibrationMgr::BoardPoints points;
    for (const auto& p : decoded)
        points.emplace_back(p[0], p[1], p[2]);

    // 30 poses: the plan's 15 and each again moved by a few millimetres.
    const sim::CalibScanner scanner = sim::makeType16Scanner();
    const sim::CalibRenderer renderer(scanner.rig,
                                      sim::makeCalibBoard(description, sim::kSimBoardPrintScale, qr));
    const std::vector<sim::CalibPoseTarget> steps = sim::type16CalibrationSteps();
    sim::CalibCapturePlan plan;
    for (const auto& step : steps)
        plan.imagePoses.push_back(sim::stepBoardPose(renderer, step));
    // Runs over steps, not over imagePoses, which grows in the loop. The shift is multiplied from
    // the left, so it acts in the frame the pose leads into and not along the board's axes. For i
    // = 3 it is (-6, 5, 8). The moved poses follow the plan's own, so the runs with 6 and 15 sets
    // do not use them.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        DIZ::Matrix4x4 shift = DIZ::Matrix4x4::Identity();
        shift.SetTranslation({i % 2 == 0 ? 6.0 : -6.0, i % 3 == 0 ? 5.0 : -5.0, 8.0});
        plan.imagePoses.push_back(shift * plan.imagePoses[i]);
    }
    const fs::path rendered = root / "rendered";
    const double renderTime = seconds([&] {
        if (!sim::writeCalibCapture(renderer, scanner.laserPlanes, rendered.string(), plan, &why))
            std::printf("render: %s\n", why.c_str());
    });
    std::printf("rendered 30 sets (infrared, colour, synchronised, 3 laser directions) in %.1f s\n\n", renderTime);

    std::printf("%5s %10s %10s %10s %10s %10s %10s  %s\n", "sets", "IR s", "colour s", "laser0 s", "laser1 s",
                "laser2 s", "total s", "codes (IR colour laser0-2)");
    std::unique_ptr<nl::NLCalibrationMgr> checkMgr;
    for (int sets : {6, 15, 30}) {
        fs::path scannerDir;
        // A folder for each size keeps the results of one run from becoming the input of the next.
        auto mgr = prepare(root / ("run" + std::to_string(sets)), rendered, sets, scanner, points, scannerDir);
        if (!mgr)
            return 1;
        nl::ICalibrationMgr::ProgressFunction none;
        double error = 0.0;
        int codes[5] = {-1, -1, -1, -1, -1};
        double t[5] = {0, 0, 0, 0, 0};
        t[0] = seconds([&] { codes[0] = mgr->calibrateScannerIR(sets, &none, error, false); });
        // Has to stand between the two steps and outside the timed calls, so its copying does not
        // count as calibration time.
        restoreWorking(scannerDir);
        mgr->setWorkInfo(0);
        t[1] = seconds([&] { codes[1] = mgr->calibrateScannerRGB(sets, &none, error, false); });
        for (int d = 0; d < 3; ++d)
            t[2 + d] = seconds([&] { codes[2 + d] = mgr->calibrateLaserPlane(kSerial, sets, d, 7, "data"); });
        std::printf("%5d %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f  %d %d %d %d %d\n", sets, t[0], t[1], t[2], t[3],
                    t[4], t[0] + t[1] + t[2] + t[3] + t[4], codes[0], codes[1], codes[2], codes[3], codes[4]);
        if (sets == 15) {
            std::printf("      15 sets: %.2f s against the goal of 10 s\n", t[0] + t[1] + t[2] + t[3] + t[4]);
            // The other managers are destroyed at the end of their pass; this one moves out and
            // lives on for the frame checks.
            checkMgr = std::move(mgr);
        }
    }

    // The frame check of the plan's pairs, three times over.
    std::vector<double> times;
    int passed = 0;
    // Three bytes per pixel, 5,760,000 for one frame, and reused by every check.
    std::vector<std::uint8_t> left(std::size_t(kWidth) * kHeight * 3), right(left.size());
    for (int round = 0; round < 3; ++round) {
        for (std::size_t n = 0; n < steps.size(); ++n) {
            const std::string s = std::to_string(n);
            const std::string l = readAll(rendered / "image" / ("dataL" + s + ".bin"));
            const std::string r = readAll(rendered / "image" / ("dataR" + s + ".bin"));
            // The files hold one grey byte per pixel, which goes into all three channels: pixel 2
            // fills bytes 6 to 8. The second condition stops a longer file at the end of the
            // buffer.
            for (std::size_t i = 0; i < l.size() && 3 * i + 2 < left.size(); ++i) {
                left[3 * i] = left[3 * i + 1] = left[3 * i + 2] = std::uint8_t(l[i]);
                right[3 * i] = right[3 * i + 1] = right[3 * i + 2] = std::uint8_t(r[i]);
            }
            // These only point into the buffers above, which therefore have to stay unchanged
            // during the check; the colour image has a size but no data.
            nl::CalibImage lv{left.data(), kWidth, kHeight, 1.0f};
            nl::CalibImage rv{right.data(), kWidth, kHeight, 1.0f};
            nl::CalibImage cv{nullptr, kWidth, kHeight, 1.0f};
            nl::FrameCheckResult result;
            // Only the check itself is timed, without the reading and the conversion; the factor
            // turns seconds into milliseconds.
            times.push_back(seconds([&] { checkMgr->checkFrame(&lv, &rv, &cv, 3, steps[n].index, result); }) * 1e3);
            passed += result.code == 0 ? 1 : 0;
        }
    }
    std::printf("\nframe check per pair: median %.1f ms, p95 %.1f ms, max %.1f ms over %zu checks (%d passed); "
                "goal 100 ms\n",
                percentile(times, 0.5), percentile(times, 0.95), percentile(times, 1.0), times.size(), passed);
    std::error_code ec;
    // With an error code passed in, a folder that cannot be removed does not throw after the
    // results are printed.
    fs::remove_all(root, ec);
    return 0;
}
