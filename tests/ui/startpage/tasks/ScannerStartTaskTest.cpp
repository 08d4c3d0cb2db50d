// The scanner start before a new scan: the stream format, the simulated
// progress and the task behind its dialog.
#include "CameraManager.h"
#include "CameraManagerStartDevice.h"
#include "CommonProcessDialog.h"
#include "KxSim.h"
#include "ScannerStartDevice.h"
#include "ScannerStartProgress.h"
#include "ScannerStartTask.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

TEST(ScannerStart, TheStreamFormatFollowsPatternAndScanType)
{
    // Patterns 1 to 3 give their own number as the format whatever the scan type. For the other
    // patterns scan type 2 gives 4 and scan type 1 gives 5. The size depends on the pattern alone:
    // 1 to 4 get 1600x1200, and 0, 7 and -1 get 800x600.
    struct Case
    {
        int pattern;
        int scanType;
        int format;
        int width;
        int height;
    } cases[] = {
        {1, 1, 1, 1600, 1200}, {2, 2, 2, 1600, 1200}, {3, 1, 3, 1600, 1200}, {4, 2, 4, 1600, 1200},
        {4, 1, 5, 1600, 1200}, {0, 2, 4, 800, 600},   {0, 1, 5, 800, 600},   {7, 2, 4, 800, 600},
        {-1, 1, 5, 800, 600},
    };
    for (const Case& c : cases) {
        const scannerstart::StreamFormat f = scannerstart::streamFormat(c.pattern, c.scanType);
        EXPECT_EQ(f.formatIndex, c.format) << c.pattern << "/" << c.scanType;
        EXPECT_EQ(f.width, c.width) << c.pattern << "/" << c.scanType;
        EXPECT_EQ(f.height, c.height) << c.pattern << "/" << c.scanType;
    }
}

TEST(ScannerStartProgress, CreepsUpNeverPast98UntilFinished)
{
    for (int seed : {0, 7, 3}) {
        // Seeds 0 and 7 become constant steps. Seed 3 stands for an empty function, which leaves
        // the progress to its own step source; the same bounds must hold for it.
        ScannerStartProgress progress(seed == 3 ? std::function<int()>() : [seed]() { return seed; });
        int last = 0;
        for (int poll = 0; poll < 30; ++poll) {
            const int value = progress.advance();
            EXPECT_GE(value, last);
            EXPECT_LE(value, 98);
            // Below 90 it creeps; past 90 it holds at 98.
            if (value != 98) {
                // A poll may add at most 7, except for the jump to 98, which the condition above
                // leaves out.
                EXPECT_LE(value - last, 7);
            }
            last = value;
        }
        if (seed == 7) {
            // 13 steps of 7 pass 90; the next poll holds at 98.
            EXPECT_EQ(last, 98);
        }
        progress.finish();
        // Asked twice, because a poll after the finish must keep returning 100 and not fall back
        // to the holding value.
        EXPECT_EQ(progress.advance(), 100);
        EXPECT_EQ(progress.advance(), 100);
    }
}

// Plays the race between worker and poll on a single thread: the step callback runs inside
// advance(), so finishing there lands between its read and its write. Storing the old value plus 5
// would lose the 100. advance() also must not hold a plain lock that finish() takes while it calls
// the step.
TEST(ScannerStartProgress, AFinishDuringAPollIsNeverOverwritten)
{
    std::atomic<bool> finishNow{false};
    // The callback is built before the object it has to finish, so it goes through this pointer,
    // which is set before the first poll.
    ScannerStartProgress* self = nullptr;
    // The step itself finishes the progress, as the worker would between
    // the poll's read and its write.
    ScannerStartProgress progress([&]() {
        // exchange() clears the flag as it reads it, so the finish happens once even if the step
        // is asked for again.
        if (finishNow.exchange(false)) {
            self->finish();
        }
        return 5;
    });
    self = &progress;
    // The first poll runs with the flag down, so the interrupted poll starts from a progress
    // already under way.
    progress.advance();
    finishNow = true;
    progress.advance();
    EXPECT_EQ(progress.value(), 100);
    EXPECT_EQ(progress.advance(), 100);
}

// Records what the task asks of the device and returns a chosen result after a chosen delay. The
// task calls it on a worker thread and the fields have no lock, so tests set them before the start
// and read them after the task has ended.
class FakeScanner : public ScannerStartDevice
{
public:
    int pattern = 0;
    std::int32_t result = 0;
    int streamMs = 0;
    // -1 means that no format was set; the expected formats are 1 to 5.
    int format[3] = {-1, -1, -1};
    int starts = 0;
    bool laserMarked = false;
    struct Args
    {
        int mode;
        bool keep, accuracyOff, colourAuto;
        float exposure;
        int device, width, height;
    } args{};

    int scanPattern() const override { return pattern; }
    void setScannerStreamFormat(int formatIndex, int width, int height) override
    {
        format[0] = formatIndex;
        format[1] = width;
        format[2] = height;
    }
    std::int32_t startStream(int mode, bool keep, bool accuracyOff, bool colourAuto, float exposure, int device,
                             int width, int height) override
    {
        ++starts;
        args = {mode, keep, accuracyOff, colourAuto, exposure, device, width, height};
        // Holds the worker inside the start so that the dialog can poll meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(streamMs));
        return result;
    }
    void markLaserEnabled() override { laserMarked = true; }
};

// Runs the task on a worker behind a progress dialog that polls it, as the
// start page does; the last value the dialog showed.
int runTask(ScannerStartDevice& scanner, int scanType, bool& started)
{
    CommonProcessDialog dialog(2, QStringLiteral("t"), QStringLiteral("x"), QString(), QString());
    // With a poll every 10 ms, a start lasting 150 ms leaves room for about 15 polls.
    dialog.setPollInterval(10);
    // The task works on the dialog and the scanner by reference, so this function must not return
    // while it runs.
    QFuture<bool> future = QtConcurrent::run([&]() { return scannerstart::scannerStartTask(scanner, scanType, &dialog); });
    // The wait keeps this thread's events going, which the dialog needs for its polling; a
    // blocking wait on the future would stop it.
    EXPECT_TRUE(nltest::waitUntil([&] { return future.isFinished(); }, 10000));
    // result() blocks until the task is done, so even after a timed-out wait the dialog outlives
    // the task.
    started = future.result();
    return dialog.getValue();
}

TEST(ScannerStartTask, ASuccessfulStartShows100AndMarksTheLaser)
{
    FakeScanner scanner;
    scanner.pattern = 2;
    scanner.streamMs = 150;
    // Starts as the opposite of the expected outcome, so a value that was never written would
    // show.
    bool started = false;
    EXPECT_EQ(runTask(scanner, 1, started), 100);
    EXPECT_TRUE(started);
    EXPECT_EQ(scanner.format[0], 2);
    EXPECT_EQ(scanner.format[1], 1600);
    EXPECT_EQ(scanner.format[2], 1200);
    EXPECT_EQ(scanner.starts, 1);
    EXPECT_EQ(scanner.args.mode, 0);
    EXPECT_TRUE(scanner.args.keep && scanner.args.accuracyOff && scanner.args.colourAuto);
    EXPECT_FLOAT_EQ(scanner.args.exposure, -10.0f);
    EXPECT_EQ(scanner.args.device, 0);
    // The stream's own size is 640x480 and does not follow the 1600x1200 of the stream format.
    EXPECT_EQ(scanner.args.width, 640);
    EXPECT_EQ(scanner.args.height, 480);
    EXPECT_TRUE(scanner.laserMarked);
}

TEST(ScannerStartTask, AFailedStartStaysBelow100AndStillMarksTheLaser)
{
    FakeScanner scanner;
    scanner.pattern = 0;
    // A result other than 0 counts as a failure; the test of the modal dialog uses 1 for the same
    // purpose.
    scanner.result = 0x3020001;
    scanner.streamMs = 150;
    bool started = true;
    const int shown = runTask(scanner, 2, started);
    EXPECT_FALSE(started);
    // On a failure the progress is not finished, so it can show no more than the holding value.
    EXPECT_LE(shown, 98);
    EXPECT_EQ(scanner.format[0], 4);
    EXPECT_EQ(scanner.format[1], 800);
    EXPECT_TRUE(scanner.laserMarked);
}

TEST(ScannerStartTask, RunsBehindTheModalDialog)
{
    FakeScanner scanner;
    scanner.pattern = 4;
    // With pattern 4 the scan type decides: 2 gives format 4 here, and 1 gives format 5 in the
    // failing call below.
    EXPECT_TRUE(scannerstart::runScannerStart(scanner, 2, nullptr));
    EXPECT_EQ(scanner.format[0], 4);
    scanner.result = 1;
    EXPECT_FALSE(scannerstart::runScannerStart(scanner, 1, nullptr));
    EXPECT_EQ(scanner.format[0], 5);
    EXPECT_EQ(scannerstart::failureText(), QStringLiteral("启动失败，请重新插拔设备后再次尝试"));
}

// The simulated scanner of data/devices: the task starts its stream and
// the dialog ends at 100.
TEST(ScannerStartTask, StartsTheSimulatedScannersStream)
{
    // The simulation is state of the whole process. It is pointed at the devices beside the
    // program here and at an empty folder at the end, so later tests do not meet this scanner.
    kx::sim::reset((QCoreApplication::applicationDirPath() + QStringLiteral("/devices")).toStdString());
    nltest::TempDir empty;
    {
        // The inner scope destroys the adapter and the camera manager before the simulation is
        // reset under them.
        CameraManager camera;
        // The scanner is not there at once after construction, so the test waits for its serial
        // before it starts a stream.
        ASSERT_TRUE(nltest::waitUntil([&] { return !camera.getConnectedSerial(0).empty(); }, 15000));
        // Shows that the running stream seen later comes from the task.
        ASSERT_FALSE(camera.isStreamStarted());
        CameraManagerStartDevice device(camera);
        bool started = false;
        EXPECT_EQ(runTask(device, 1, started), 100);
        EXPECT_TRUE(started);
        // The stream runs; its receive loop waits for the scan page.
        EXPECT_TRUE(camera.isStreamStarted());
        camera.stopStream(0);
    }
    kx::sim::reset(empty.pathStd());
}

} // namespace
