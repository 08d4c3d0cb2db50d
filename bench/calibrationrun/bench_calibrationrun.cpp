// Prints what the calibration run model does with the laser scanner's image
// sets, on the real calibration manager and sets rendered by the simulator:
//  1. image sets tested per second by its frame capture while the first
//     calibration step is held, at 800 x 600 and 1600 x 1200 (the stream
//     sends 10 a second; the model takes one set at a time and drops those
//     that arrive meanwhile). Each full group of picNum passing sets goes to
//     the check-frame saver and ends the step, which is started again: the
//     rate includes the storing as a run does it;
//  2. the check-frame saver's time per group of picNum captures, from
//     queueing to on disk, at both sizes;
//  3. a run at 800 x 600 from the first pose to the write-back: the 15 poses
//     captured (sets fed as fast as the model takes them), the calibration,
//     and the write-back through the device side (a copy of the results).
// The scanner's right camera drifted from the files it holds (0.2 degrees,
// focal length 1 % longer), as on a unit that needs calibrating.
#include "BenchStart.h"
#include "BenchUi.h"
#include "Logger.h"

#include "CalibBoardRender.h"
#include "CalibCheckImageDefinition.h"
#include "CalibCapture.h"
#include "CalibPoses.h"
#include "CalibRig.h"
#include "CalibSetRenderer.h"
#include "CalibrationScannerModel.h"
#include "ICalibrationDevice.h"
#include "NaloUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Laser scanners (model code "0L1", calibration device type 16); each size
// has a unit folder of its own.
const char* const kSerials[] = {"NS1234567890A0L11", "NS1234567891A0L11"};
constexpr int kStreamRate = 10;
constexpr double kCaptureSeconds = 4.0;
constexpr int kSaverGroups = 8;

struct Size
{
    int width;
    int height;
};

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The program folder's calibration files: the shipped ones, model 0L1's
// frame sizes and nominal focal lengths scaled to the size measured.
bool installCalibrationFiles(const Size& size)
{
    const fs::path target = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "config" / "calibration";
    std::error_code ec;
    fs::create_directories(target, ec);
    fs::copy(NALOSCAN_CALIBRATION_FILES, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             ec);
    if (ec)
        return false;
    const double scale = double(size.width) / 1600.0;
    for (const char* folder : {"0L1", "0L1/newcalib"}) {
        QFile file(QString::fromStdString((target / folder / "calibration.json").string()));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        root["frameWidth"] = size.width;
        root["frameHeight"] = size.height;
        root["colourWidth"] = size.width;
        root["colourHeight"] = size.height;
        QJsonObject optics = root["optics"].toObject();
        for (const char* key : {"focalLength", "colourFocalLength"})
            optics[key] = optics[key].toDouble() * scale;
        root["optics"] = optics;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(QJsonDocument(root).toJson()) <= 0)
            return false;
    }
    return true;
}

// The device side without a scanner: the backup writes the files the unit
// holds (its optics without the drift), the write-back copies the results
// into a folder of its own.
class BenchDevice : public ICalibrationDevice
{
public:
    BenchDevice(const CalibrationScannerModel& model, sim::CalibScanner held, QString deviceFolder)
        : m_model(model), m_held(std::move(held)), m_deviceFolder(std::move(deviceFolder))
    {
    }
    void laserOn() override {}
    void laserOff() override {}
    void backupDeviceParams() override
    {
        const std::string unit = m_model.serialFolder().toStdString();
        for (const char* folder : {"/currentparam", "/camparam"})
            if (!sim::writeCalibParams(m_held, unit + folder))
                std::printf("backup: cannot write %s%s\n", unit.c_str(), folder);
    }
    bool writeBackDeviceParams(const QString& root, const QString& unitFolder) override
    {
        return NaloUtil::copyDirectory(root + "/" + unitFolder + "/camparam", m_deviceFolder, true);
    }

private:
    const CalibrationScannerModel& m_model;
    const sim::CalibScanner m_held;
    const QString m_deviceFolder;
};

// One image set as the camera manager hands it over for the laser scanner:
// the board pair (8-bit), the kind map (keys 1 to 3 the laser pairs, 8-bit;
// key 4 the plain pair, 24-bit grey) and the colour image.
struct ImageSet
{
    QImage left;
    QImage right;
    QImage colour;
    ScanStreamObserver::ImagePairMap kinds;
};

QImage indexedImage(const sim::GreyImage& image)
{
    static const QVector<QRgb> table = [] {
        QVector<QRgb> t;
        for (int i = 0; i < 256; ++i)
            t.push_back(qRgb(i, i, i));
        return t;
    }();
    QImage out(image.width, image.height, QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.row(y), image.width, out.scanLine(y));
    return out;
}

QImage rgbImage(const sim::GreyImage& image)
{
    if (image.channels == 3) {
        QImage out(image.width, image.height, QImage::Format_RGB888);
        for (int y = 0; y < image.height; ++y)
            std::copy_n(image.row(y), std::size_t(image.width) * 3, out.scanLine(y));
        return out;
    }
    return indexedImage(image).convertToFormat(QImage::Format_RGB888);
}

// Renders `count` sets (seeds from `seed`) of the board at a pose.
std::vector<ImageSet> renderSets(const sim::CalibSetRenderer& renderer, const DIZ::Matrix4x4& pose, int count,
                                 std::uint64_t seed)
{
    sim::CalibView view;
    view.inView = true;
    view.boardToLeft = pose;
    std::vector<ImageSet> sets;
    sim::CalibInfraredSet infrared;
    sim::CalibColourImage colour;
    for (int i = 0; i < count; ++i) {
        renderer.renderInfrared(view, seed + std::uint64_t(i), infrared, &colour);
        ImageSet set;
        set.left = indexedImage(infrared.left);
        set.right = indexedImage(infrared.right);
        set.colour = rgbImage(colour.image);
        for (int d = 0; d < sim::kLaserDirections; ++d)
            set.kinds[d + 1] = {indexedImage(infrared.laserLeft[std::size_t(d)]),
                                indexedImage(infrared.laserRight[std::size_t(d)])};
        set.kinds[4] = {rgbImage(infrared.plainLeft), rgbImage(infrared.plainRight)};
        sets.push_back(std::move(set));
    }
    return sets;
}

// Optics held in the unit's files and the drifted ones its frames show.
struct Optics
{
    sim::CalibScanner held;
    sim::CalibScanner drifted;
};

Optics opticsAt(const Size& size)
{
    Optics optics;
    optics.held = sim::scaleCalibScanner(sim::makeType16Scanner(), size.width, size.height);
    sim::ScannerPerturbation drift;
    drift.rightTurnDegrees = 0.2;
    drift.rightFocalScale = 1.01;
    drift.baselineScale = 1.0;
    drift.laserShift = 0.0;
    optics.drifted = sim::perturbScanner(optics.held, drift);
    return optics;
}

// What the model's signals told.
struct Observed
{
    std::atomic<int> tested{0};
    std::atomic<int> passed{0};
    std::atomic<int> stepEnds{0};
    std::atomic<bool> scanEnd{false};
    std::atomic<int> calibEnd{-1};
    std::atomic<double> calibError{0.0};
    std::atomic<int> saveEnd{-1};
};

// A model on the real manager with the bench's device side, initialised for
// a size, board data known, board reading off.
struct RunModel
{
    RunModel(const Size& size, const char* serial, const sim::CalibScanner& held, const QString& deviceFolder)
        : device(model, held, deviceFolder)
    {
        model.setCalibrationDevice(&device);
        model.setConnectedSerial(serial);
        QObject::connect(&model, &CalibrationScannerModel::sigFrameInfo, [this](nl::FrameCheckResult result) {
            ++seen.tested;
            // A passing set that starts a new group is reported as such.
            const bool passed =
                result.code == nl::FrameCheckResult::kPassed || result.code == nl::FrameCheckResult::kNewGroup;
            seen.passed += passed ? 1 : 0;
        });
        QObject::connect(&model, &CalibrationScannerModel::sigStepEnd, [this] { ++seen.stepEnds; });
        QObject::connect(&model, &CalibrationScannerModel::sigScanEnd, [this] { seen.scanEnd = true; });
        QObject::connect(&model, &CalibrationScannerModel::sigCalibEnd, [this](bool ok, double error) {
            seen.calibError = error;
            seen.calibEnd = ok ? 1 : 0;
        });
        QObject::connect(&model, &CalibrationScannerModel::sigSaveEnd, [this](bool ok) { seen.saveEnd = ok ? 1 : 0; });
        ready = installCalibrationFiles(size) && model.init();
        model.stopBoardReading();
    }
    ~RunModel() { model.uninit(); }

    Observed seen;
    CalibrationScannerModel model;
    BenchDevice device;
    bool ready = false;
};

void feed(CalibrationScannerModel& model, const ImageSet& set)
{
    model.onImageSet(set.left, set.right, set.colour, set.kinds);
}

// Waits for a result signal (value other than -1); false after timeout.
bool waitFor(const std::atomic<int>& value, double timeoutSeconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (value.load() < 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return value.load() >= 0;
}

// (1) Sets tested per second with the first calibration step held.
void measureCapture(const Size& size, const char* serial, const QString& root, int& picNum)
{
    const Optics optics = opticsAt(size);
    const sim::CalibSetRenderer renderer(optics.drifted, sim::makeSimBoard());
    const sim::CalibPoseTarget step = sim::type16CalibrationSteps().front();
    const std::vector<ImageSet> sets = renderSets(renderer, sim::stepBoardPose(renderer.renderer(), step), 4, 1);

    RunModel run(size, serial, optics.held, root + "/device-capture");
    if (!run.ready) {
        std::printf("%4d x %-4d  the run model did not start\n", size.width, size.height);
        return;
    }
    picNum = run.model.settingsSnapshot().picNum;
    run.model.setCheckType(nl::CalibTypeCalibration, false);
    const auto start = Clock::now();
    int fed = 0;
    double seconds = 0.0;
    while ((seconds = secondsSince(start)) < kCaptureSeconds) {
        // A step ended by a full group pauses the frames; the pose is held.
        run.model.resumeFrames();
        feed(run.model, sets[std::size_t(fed++) % sets.size()]);
    }
    const double rate = run.seen.tested / seconds;
    std::printf("%4d x %-4d %6d %7.2f %9.1f %8d %8.1f %7d %7d\n", size.width, size.height, fed, seconds, rate,
                kStreamRate, 1e3 * seconds / std::max(1, run.seen.tested.load()), run.seen.passed.load(),
                run.seen.stepEnds.load());
}

// (2) The saver's time per group: the laser set as the run queues it (the
// plain pair; linked, the three laser pairs and the board pair with the
// colour image), and a pair with its colour image (other scanners).
void measureSaver(const Size& size, const QString& root, int picNum)
{
    const Optics optics = opticsAt(size);
    const sim::CalibSetRenderer renderer(optics.drifted, sim::makeSimBoard());
    const std::vector<ImageSet> sets = renderSets(
        renderer, sim::stepBoardPose(renderer.renderer(), sim::type16CalibrationSteps().front()), picNum, 100);
    const QString unit = QStringLiteral("%1/saver-%2").arg(root).arg(size.width);
    for (const char* folder : {"image", "laserPlane/imgD0", "laserPlane/imgD1", "laserPlane/imgD2", "plain"})
        QDir().mkpath(unit + "/" + folder);

    CalibCheckImageDefinition saver;
    std::vector<double> laserMs;
    std::vector<double> pairMs;
    for (int n = 0; n < kSaverGroups; ++n) {
        auto start = Clock::now();
        for (int slot = 0; slot < 4; ++slot) {
            std::vector<CalibFrameImages> captures;
            for (const ImageSet& set : sets)
                captures.push_back(slot < 3 ? CalibFrameImages{set.kinds.at(slot + 1).first,
                                                               set.kinds.at(slot + 1).second, QImage()}
                                            : CalibFrameImages{set.left, set.right, set.colour});
            if (slot < 3)
                saver.addLinkedFrames(QStringLiteral("%1/laserPlane/imgD%2").arg(unit).arg(slot), captures, n,
                                      QStringLiteral("data"));
            else
                saver.addLinkedFrames(unit + "/image", captures, n, QStringLiteral("syncData"));
        }
        std::vector<CalibFrameImages> main;
        for (const ImageSet& set : sets)
            main.push_back(CalibFrameImages{set.kinds.at(4).first, set.kinds.at(4).second, QImage()});
        saver.addFrames(unit + "/image", main, n);
        saver.stopAndFlush();
        laserMs.push_back(1e3 * secondsSince(start));

        start = Clock::now();
        std::vector<CalibFrameImages> pair;
        for (const ImageSet& set : sets)
            pair.push_back(CalibFrameImages{set.left, set.right, set.colour});
        saver.addFrames(unit + "/plain", pair, n);
        saver.stopAndFlush();
        pairMs.push_back(1e3 * secondsSince(start));
    }
    std::printf("%4d x %-4d %-36s %5d %10.1f %8.1f\n", size.width, size.height, "laser set (pair,3 laser,sync+colour)",
                11, median(laserMs), *std::max_element(laserMs.begin(), laserMs.end()));
    std::printf("%4d x %-4d %-36s %5d %10.1f %8.1f\n", size.width, size.height, "pair with colour", 3,
                median(pairMs), *std::max_element(pairMs.begin(), pairMs.end()));
}

// (3) The run from the first pose to the write-back at 800 x 600.
void measureRun(const QString& root, int picNum)
{
    const Size size{800, 600};
    const Optics optics = opticsAt(size);
    const sim::CalibSetRenderer renderer(optics.drifted, sim::makeSimBoard());
    auto start = Clock::now();
    std::map<int, std::vector<ImageSet>> setsOfStep;
    std::uint64_t seed = 1000;
    for (const sim::CalibPoseTarget& step : sim::type16CalibrationSteps()) {
        setsOfStep[step.index] = renderSets(renderer, sim::stepBoardPose(renderer.renderer(), step), picNum, seed);
        seed += 10;
    }
    std::printf("rendered %zu poses x %d sets in %.1f s (not part of the run)\n", setsOfStep.size(), picNum,
                secondsSince(start));

    const QString deviceFolder = root + "/device-run";
    start = Clock::now();
    RunModel run(size, kSerials[0], optics.held, deviceFolder);
    const double initSeconds = secondsSince(start);
    if (!run.ready) {
        std::printf("the run model did not start\n");
        return;
    }

    // The pages' walk: each pose's sets until its group is stored, then the
    // next pose, until the scan ends.
    start = Clock::now();
    run.model.setCheckType(nl::CalibTypeCalibration, false);
    int fed = 0;
    bool stuck = false;
    while (!run.seen.scanEnd && !stuck) {
        const int index = run.model.getCurrentIndex();
        const auto it = setsOfStep.find(index);
        const int endsBefore = run.seen.stepEnds;
        for (int n = 0; run.seen.stepEnds == endsBefore; ++n) {
            if (it == setsOfStep.end() || n == 20 * picNum) {
                std::printf("pose %d: no group stored after %d sets\n", index, n);
                stuck = true;
                break;
            }
            // As the page does when a step starts (the manager's switch to
            // its new step plans at the first set starts the step again).
            run.model.resumeFrames();
            feed(run.model, it->second[std::size_t(n) % it->second.size()]);
            ++fed;
        }
        if (!stuck)
            run.model.nextStep();
    }
    const double captureSeconds = secondsSince(start);
    const int poses = run.model.getImageIndex();

    start = Clock::now();
    run.model.startCalibExec();
    const bool calibEnded = waitFor(run.seen.calibEnd, 600.0);
    const double calibSeconds = secondsSince(start);

    start = Clock::now();
    run.model.stopStream();
    const bool saveEnded = waitFor(run.seen.saveEnd, 120.0);
    const double saveSeconds = secondsSince(start);
    const int written = int(QDir(deviceFolder).entryList(QDir::Files).size() +
                            QDir(deviceFolder + "/camparamLR").entryList(QDir::Files).size());

    std::printf("%-48s %8.2f\n", "init (backup, manager start; before the run)", initSeconds);
    std::printf("%-48s %8.2f   %d poses stored, %d sets fed, %d tested, %d passed\n",
                "capture: first pose to sigScanEnd", captureSeconds, poses, fed, run.seen.tested.load(),
                run.seen.passed.load());
    std::printf("%-48s %8.2f   sigCalibEnd(%s), error %.3f\n", "calibration: startCalibExec to sigCalibEnd",
                calibSeconds, !calibEnded ? "none" : run.seen.calibEnd == 1 ? "true" : "false",
                run.seen.calibError.load());
    std::printf("%-48s %8.2f   sigSaveEnd(%s), %d files written back\n", "write-back: stopStream to sigSaveEnd",
                saveSeconds, !saveEnded ? "none" : run.seen.saveEnd == 1 ? "true" : "false", written);
    std::printf("%-48s %8.2f\n", "total: first pose to write-back", captureSeconds + calibSeconds + saveSeconds);
    std::printf("(at the stream's %d sets a second the %d sets fed take %.1f s of capture)\n", kStreamRate, fed,
                double(fed) / kStreamRate);
}

} // namespace

int main(int argc, char** argv)
{
    benchui::lineBufferedOffscreen();
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // The user's calibration folder (settings, board code, work folders)
    // lies in home.
    benchui::useOwnUserFolders(home, QStringLiteral("bench_calibrationrun"), "{}");
    QGuiApplication app(argc, argv);
    // The run logs every saved group: warnings and errors go to a file
    // beside the program, the console keeps the table.
    const std::string logFile = (QCoreApplication::applicationDirPath() + "/bench_calibrationrun.log").toStdString();
    std::remove(logFile.c_str());
    nl::Logger::setSinks(1);
    nl::Logger::setFileSink(logFile.c_str(), 64 << 20, 1);
    nl::Logger::setLevel(3);
    nl::Logger::setup();

    std::printf("bench_calibrationrun: %u hardware threads, load average %s\n", std::thread::hardware_concurrency(),
                loadAverage().c_str());

    // The board's code as the board page stores it: the model applies the
    // board's measured points at init.
    const QString codeFile = QString::fromStdString(CalibrationScannerModel::calibBackupRoot() + "/code");
    QDir().mkpath(QFileInfo(codeFile).absolutePath());
    QFile code(codeFile);
    if (!code.open(QIODevice::WriteOnly) ||
        code.write(QByteArray::fromStdString(sim::simBoardQrText(KX::Calibration::BoardDescription{}))) <= 0)
        return 1;
    code.close();

    const QString root = home.filePath(QStringLiteral("bench"));
    const Size sizes[] = {{800, 600}, {1600, 1200}};

    std::printf("\n1. Frame capture, first calibration step held, sets fed as fast as the model takes them "
                "(%.0f s)\n",
                kCaptureSeconds);
    std::printf("%-11s %6s %7s %9s %8s %8s %7s %7s\n", "size", "sets", "s", "tested/s", "stream/s", "ms/set",
                "passed", "groups");
    int picNum = 2;
    for (std::size_t i = 0; i < 2; ++i)
        measureCapture(sizes[i], kSerials[i], root, picNum);

    std::printf("\n2. Check-frame saver, groups of picNum = %d captures, addFrames to stopAndFlush (%d groups)\n",
                picNum, kSaverGroups);
    std::printf("%-11s %-36s %5s %10s %8s\n", "size", "group", "files", "median ms", "max ms");
    for (const Size& size : sizes)
        measureSaver(size, root, picNum);

    std::printf("\n3. Run at 800 x 600 (for speed), first pose to write-back, sets fed as fast as taken\n");
    measureRun(root, picNum);

    std::printf("\nload average at the end %s; log: %s\n", loadAverage().c_str(), logFile.c_str());
    return 0;
}
