// What the calibration back end refuses, on rendered frames: a board out of
// view or out of focus, too few usable sets, damaged working parameters; and
// the old calibration stays as it was, byte for byte, also when the process
// is killed while the new one is written.

#include "CalibTruthSupport.h"

#include "CalibPoses.h"
#include "CalibResultCodes.h"
#include "CalibrationState.h"
#include "ChildProcess.h"
#include "NLCalibrationMgrResults.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace calibtruth;

namespace {

// Board -> left camera of the first calibration step, moved by (dx, dy, 0)
// in left camera coordinates.
DIZ::Matrix4x4 shiftedStepPose(double dx, double dy)
{
    const DIZ::Matrix4x4 pose = sim::stepBoardPose(truthRenderer(), sim::type16CalibrationSteps().front());
    DIZ::Matrix4x4 shift = DIZ::Matrix4x4::Identity();
    shift.SetTranslation({dx, dy, 0.0});
    return shift * pose;
}

double sharpness(const std::vector<std::uint8_t>& grey)
{
    std::vector<std::uint8_t> three(grey.size() * 3);
    for (std::size_t i = 0; i < grey.size(); ++i)
        three[3 * i] = three[3 * i + 1] = three[3 * i + 2] = grey[i];
    double value = -1.0;
    EXPECT_TRUE(nl::checkImageDefinition(three.data(), kWidth, kHeight, 16, value));
    return value;
}

// The sets 0 .. count-1 of the rendered capture.
std::vector<int> firstSets(int count)
{
    std::vector<int> sets;
    for (int i = 0; i < count; ++i)
        sets.push_back(i);
    return sets;
}

} // namespace

// Frame checks: the step's pose passes; a board run off one side of the
// image is refused with code 9 and that side's bit; a board out of view and
// a board blurred past detection give code 10; the sharpness value falls
// steadily with the blur.
TEST(CalibTruthRefusal, FramesOutOfViewOrOutOfFocus)
{
    nltest::TempDir dir;
    CalibRun run(dir.pathStd());
    ASSERT_EQ(run.init(sim::makeType16Scanner()), nl::kCalibResultOk);
    const int step = sim::type16CalibrationSteps().front().index;
    std::vector<std::uint8_t> left, right;
    const std::vector<std::uint8_t> noColour;

    // The frame check reports positions in the left image turned by 180
    // degrees: the raw image's right edge is the left edge there.
    const struct
    {
        const char* what;
        double dx, dy;
        int code;
        int hint;
    } cases[] = {
        {"in place", 0.0, 0.0, 0, 0},
        {"off the right edge", 45.0, 0.0, 9, nl::FrameCheckResult::kHintLeft},
        {"off the left edge", -45.0, 0.0, 9, nl::FrameCheckResult::kHintRight},
        {"off the bottom edge", 0.0, 35.0, 9, nl::FrameCheckResult::kHintTop},
        {"off the top edge", 0.0, -35.0, 9, nl::FrameCheckResult::kHintBottom},
        {"out of view", 1000.0, 0.0, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        renderPair(shiftedStepPose(c.dx, c.dy), {}, left, right);
        nl::FrameCheckResult result;
        EXPECT_EQ(run.checkImages(left, right, noColour, 3, step, &result), c.code);
        if (c.code == 9)
            EXPECT_EQ(result.positionHints, c.hint);
    }

    // Blur: sharpness strictly falling, detection lost at the end.
    double previous = 1e300;
    int lastCode = -1;
    for (double sigma : {0.7, 2.0, 4.5, 12.0}) {
        SCOPED_TRACE(sigma);
        sim::BoardImageSettings settings;
        settings.blurSigma = sigma;
        renderPair(shiftedStepPose(0.0, 0.0), settings, left, right);
        const double value = sharpness(left);
        std::printf("blur sigma %.1f: sharpness %.3f\n", sigma, value);
        EXPECT_LT(value, previous);
        previous = value;
        lastCode = run.checkImages(left, right, noColour, 3, step, nullptr);
        if (sigma == 0.7)
            EXPECT_EQ(lastCode, 0);
    }
    EXPECT_EQ(lastCode, 10);
}

// Too few usable sets: the calibration refuses, the log says how many sets
// it had, and the earlier calibration stays byte for byte.
TEST(CalibTruthRefusal, TooFewSetsLeaveTheOldCalibration)
{
    nltest::TempDir dir;
    CalibRun run(dir.pathStd());
    ASSERT_EQ(run.init(sim::makeType16Scanner()), nl::kCalibResultOk);
    run.storeSets(truthCapture(), firstSets(2));
    const auto before = folderBytes(run.scannerDir() + "/camparam");
    ASSERT_FALSE(before.empty());
    CalibLog log;
    nl::ICalibrationMgr::ProgressFunction none;
    double error = 0.0;
    EXPECT_NE(run.mgr().calibrateScannerIR(2, &none, error, false), nl::kCalibResultOk);
    EXPECT_TRUE(log.contains("too few usable image sets: 2")) << log.all();
    EXPECT_TRUE(folderBytes(run.scannerDir() + "/camparam") == before);
    EXPECT_NE(run.mgr().calibrateScannerRGB(2, &none, error, false), nl::kCalibResultOk);
    EXPECT_TRUE(folderBytes(run.scannerDir() + "/camparam") == before);
}

// A truncated Pl.bin among the working parameters: start answers
// 0x30a0001 (no readable working parameters), every check refuses and
// the log names the file; the result folder is not touched.
TEST(CalibTruthRefusal, TruncatedWorkingParametersRefuseTheChecks)
{
    nltest::TempDir dir;
    CalibRun run(dir.pathStd());
    run.setBeforeStart([&run] {
        const std::string pl = run.scannerDir() + "/currentparam/Pl.bin";
        fs::resize_file(pl, fs::file_size(pl) / 2);
    });
    CalibLog log;
    ASSERT_EQ(run.init(sim::makeType16Scanner()), 0x30a0001);
    EXPECT_TRUE(log.contains("Pl.bin")) << log.all();
    run.storeSets(truthCapture(), firstSets(3));
    const auto before = folderBytes(run.scannerDir() + "/camparam");
    log.clear();

    nl::ICalibrationMgr::ProgressFunction none;
    float a = 0.0f, b = 0.0f;
    EXPECT_NE(run.mgr().checkScannerByIndexPrefix(0, &none, &a, &b, "syncData"), nl::kCalibResultOk);
    EXPECT_TRUE(log.contains("Pl.bin")) << log.all();
    std::vector<wdalgo::calib_laser::LaserPlaneCheckResult> values;
    EXPECT_NE(run.mgr().checkLaserPlane(0, 0, nullptr, &values), 0);
    EXPECT_NE(run.mgr().checkDimension(), nl::kCalibResultOk);
    EXPECT_TRUE(folderBytes(run.scannerDir() + "/camparam") == before);
}

// ---- killed while writing ----------------------------------------------------

namespace {

const char* const kChildVariable = "NALOSCAN_CALIBTRUTH_CHILD";

pid_t spawnCalibration(const std::string& root, int count)
{
    std::vector<std::string> env;
    // Without the sharding of the parent: the child runs its one case.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) != 0 && std::strncmp(*e, "GTEST_SHARD_INDEX=", 18) != 0)
            env.emplace_back(*e);
    env.push_back(std::string(kChildVariable) + "=" + root + "|" + std::to_string(count));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=CalibTruthChild.CalibratesTheWorkFolder";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    return pid;
}

// camparam.yaml without its time stamp (set when the calibration ran).
std::string withoutTime(const std::string& yaml)
{
    std::string out;
    std::size_t start = 0;
    while (start < yaml.size()) {
        std::size_t end = yaml.find('\n', start);
        if (end == std::string::npos)
            end = yaml.size();
        const std::string line = yaml.substr(start, end - start);
        if (line.find("ime") == std::string::npos)
            out += line + "\n";
        start = end + 1;
    }
    return out;
}

// The entries in which two folder listings differ.
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    std::string out;
    for (const auto& [name, bytes] : a) {
        const auto it = b.find(name);
        if (it == b.end())
            out += " +" + name;
        else if (it->second != bytes)
            out += " ~" + name;
    }
    for (const auto& [name, bytes] : b)
        if (a.find(name) == a.end())
            out += " -" + name;
    return out;
}

bool sameSet(std::map<std::string, std::string> a, std::map<std::string, std::string> b)
{
    for (auto* m : {&a, &b}) {
        auto it = m->find("camparam.yaml");
        if (it != m->end())
            it->second = withoutTime(it->second);
    }
    return a == b;
}

} // namespace

// Run only as the child of the test below.
TEST(CalibTruthChild, CalibratesTheWorkFolder)
{
    const char* value = std::getenv(kChildVariable);
    if (value == nullptr)
        GTEST_SKIP() << "runs as a child process only";
    const std::string text(value);
    const std::size_t bar = text.find('|');
    CalibRun run(text.substr(0, bar));
    ASSERT_EQ(run.attach(), nl::kCalibResultOk);
    nl::ICalibrationMgr::ProgressFunction none;
    double error = 0.0;
    ASSERT_EQ(run.mgr().calibrateScannerIR(std::atoi(text.c_str() + bar + 1), &none, error, false),
              nl::kCalibResultOk);
}

namespace {

// Kills a calibration process at random moments (a bounded number of
// times) and checks the result folder after each: the old set or the new
// one, whole. With refused, the calibration's limit is set so low that it
// refuses its result: after the kills, one undisturbed refused run leaves
// the old set byte for byte (also after what the killed ones left behind).
void killSeries(bool refused)
{
    constexpr int kSets = 6;
    constexpr int kKills = 6;
    nltest::TempDir dir;
    const std::string root = dir.pathStd();
    std::string camparam;
    {
        CalibRun run(root);
        ASSERT_EQ(run.init(sim::makeType16Scanner()), nl::kCalibResultOk);
        run.storeSets(truthCapture(), firstSets(kSets));
        camparam = run.scannerDir() + "/camparam";
    }
    const auto oldSet = folderBytes(camparam);
    const std::string saved = root + "/saved-camparam";
    fs::copy(camparam, saved, fs::copy_options::recursive);
    auto putBack = [&] {
        fs::remove_all(camparam);
        fs::copy(saved, camparam, fs::copy_options::recursive);
    };

    // One undisturbed run: the new set and the time it takes.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = spawnCalibration(root, kSets);
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto full = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto newSet = folderBytes(camparam);
    ASSERT_FALSE(sameSet(newSet, oldSet));
    if (refused) {
        // The settings file's limit of the stereo reprojection error.
        const std::string ini = root + "/user/calibration/NaloCalibration_highReso_0L1.ini";
        std::string text = readAll(ini);
        const std::size_t at = text.find("\nvalid=");
        ASSERT_NE(at, std::string::npos) << text;
        const std::size_t eol = text.find('\n', at + 1);
        text.replace(at, eol - at, "\nvalid=0.001");
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
    }

    // Half the kills at a random moment of the run, half a random moment
    // (up to 2 ms) after the scanner folder first changes: when the result
    // starts to be written beside the old one.
    std::mt19937 rng(refused ? 7u : 20261217u);
    const double fullUs = double(std::chrono::duration_cast<std::chrono::microseconds>(full).count());
    std::uniform_real_distribution<double> when(0.3 * fullUs, 1.05 * fullUs);
    const std::string scannerDir = fs::path(camparam).parent_path().string();
    int killedOld = 0, killedNew = 0, killedRunning = 0;
    for (int i = 0; i < kKills; ++i) {
        putBack();
        // 0: at random; 1: soon after the first write; 2 (refused runs):
        // at once when the old set is back in place (a put-back by exchange
        // gives the result folder the inode of the kept copy).
        const int aim = refused ? i % 3 : i % 2;
        const bool aimed = aim != 0;
        const auto delay = std::chrono::microseconds(static_cast<long long>(aimed ? 1.5 * fullUs : when(rng)));
        const nltest::FileStamp before = nltest::stampOf(scannerDir);
        ino_t keptInode = 0;
        pid = spawnCalibration(root, kSets);
        ASSERT_GT(pid, 0);
        const auto end = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < end) {
            if (aim == 1 && nltest::stampOf(scannerDir) != before) {
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
                break;
            }
            if (aim == 2) {
                if (keptInode == 0) {
                    keptInode = nltest::stampOf(camparam + ".keep").inode;
                } else if (nltest::stampOf(camparam).inode == keptInode) {
                    break;
                }
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        killedRunning += WIFSIGNALED(status) ? 1 : 0;
        auto now = folderBytes(camparam);
        bool isOld = now == oldSet;
        bool isNew = sameSet(now, newSet);
        // A put-back is two renames (the refused set aside, the kept copy in
        // its place): killed between them, the kept copy waits beside no
        // results, and the next calibration session puts it in place before
        // anything reads the folder. Only that state may be neither set.
        if (!isOld && !isNew) {
            EXPECT_FALSE(fs::exists(camparam)) << "kill " << i << ": a set neither old nor new";
            EXPECT_TRUE(fs::exists(camparam + ".keep")) << "kill " << i << ": no results and no kept copy";
            nl::CalibResultKeeper::recover(camparam);
            now = folderBytes(camparam);
            isOld = now == oldSet;
            isNew = sameSet(now, newSet);
        }
        EXPECT_TRUE(isOld || isNew) << "kill " << i << (aimed ? " (aimed)" : "") << " after " << delay.count()
                                    << " us; against the old set:" << differences(now, oldSet)
                                    << "; against the new:" << differences(now, newSet);
        killedOld += isOld ? 1 : 0;
        killedNew += isNew ? 1 : 0;
    }
    std::printf("%s calibration killed %d times (%d while running): old set %d, new set %d\n",
                refused ? "refused" : "passing", kKills, killedRunning, killedOld, killedNew);

    // What a killed run left beside the result does not stop the next one,
    // which ends as it should.
    if (!refused)
        putBack();
    std::string beside;
    for (const auto& e : fs::directory_iterator(scannerDir))
        beside += " " + e.path().filename().string();
    const auto left = folderBytes(camparam);
    pid = spawnCalibration(root, kSets);
    ASSERT_GT(pid, 0);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (refused) {
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const auto now = folderBytes(camparam);
        EXPECT_TRUE(now == oldSet) << "against the old set:" << differences(now, oldSet)
                                   << "; the scanner folder before:" << beside
                                   << "; camparam before against the old set:" << differences(left, oldSet);
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(sameSet(folderBytes(camparam), newSet));
    }
}

} // namespace

// A calibration process killed while it runs: the result folder holds the
// old set or the new one, never a mix.
TEST(CalibTruthRefusal, KilledWhileWritingLeavesTheOldSetOrTheNew)
{
    killSeries(false);
}

// The same for a calibration that refuses its result (put back after the
// library wrote it): in the end the old set, byte for byte.
TEST(CalibTruthRefusal, KilledRefusedCalibrationLeavesTheOldSet)
{
    killSeries(true);
}
