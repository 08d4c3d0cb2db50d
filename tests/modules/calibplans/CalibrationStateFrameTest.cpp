// The calibration engine on the real calibration library: start and
// work-folder codes, the live frame check on board images rendered through
// an ideal pinhole pair, and the dimension check on stored check frames.

#include "CalibMarkConfig.h"
#include "CalibStateTestSupport.h"
#include "CalibResultCodes.h"
#include "CalibSettings.h"
#include "CalibrationState.h"
#include "CalibrationStateRules.h"
#include "FrameCheckResult.h"
#include "Logger.h"
#include "TestSupport.h"

#include "CalibLaser.h"
#include "CalibrationBoard.h"
#include "CalibrationParams.h"
#include "CameraCalibration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

namespace calibstate_frametest {

using nl::CalibImageView;
using nl::CalibrationState;
using nl::FrameCheckResult;

// The laser scanner without a colour camera.
struct FrameHost : calibstate_support::FakeStateHost
{
    FrameHost()
    {
        rgb = false;
        serial = "SIMTEST000000L1000";
    }
};

using FrameLog = calibstate_support::EngineLog;

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr double kFocal = 1500.0;
constexpr double kBaseline = 80.0;

cv::Matx33d cameraMatrix()
{
    return cv::Matx33d(kFocal, 0.0, 799.5, 0.0, kFocal, 599.5, 0.0, 0.0, 1.0);
}

// The working parameters of an ideal pair: no distortion, the right camera
// baseline mm along +x of the left one.
KX::Calibration::CalibrationParams idealParams(double baseline = kBaseline)
{
    KX::Calibration::CalibrationParams p;
    p.irSize = cv::Size(kWidth, kHeight);
    p.K1 = cv::Mat(cameraMatrix()).clone();
    p.K2 = cv::Mat(cameraMatrix()).clone();
    p.D1 = cv::Mat::zeros(1, 5, CV_64F);
    p.D2 = cv::Mat::zeros(1, 5, CV_64F);
    p.R = cv::Mat::eye(3, 3, CV_64F);
    p.T = (cv::Mat_<double>(3, 1) << -baseline, 0.0, 0.0);
    p.rectify();
    return p;
}

// A pose of the board (board -> left camera): its point centre on the left
// camera's axis at `distance`, turned by lr degrees about the camera's y
// axis and fb degrees about its x axis.
struct BoardPose
{
    cv::Matx33d R;
    cv::Vec3d t;
};

BoardPose poseAt(double distance, double lrDeg, double fbDeg, double offsetX = 0.0)
{
    const KX::Calibration::BoardDescription board;
    const cv::Vec3d centre((board.pointsPerRow() - 1) * board.squareLength / 2.0,
                           (board.pointRows() - 1) * board.squareLength / 2.0, 0.0);
    const double a = lrDeg * CV_PI / 180.0;
    const double b = fbDeg * CV_PI / 180.0;
    const cv::Matx33d ry(std::cos(a), 0.0, std::sin(a), 0.0, 1.0, 0.0, -std::sin(a), 0.0, std::cos(a));
    const cv::Matx33d rx(1.0, 0.0, 0.0, 0.0, std::cos(b), -std::sin(b), 0.0, std::sin(b), std::cos(b));
    BoardPose pose;
    pose.R = ry * rx;
    pose.t = cv::Vec3d(offsetX, 0.0, distance) - pose.R * centre;
    return pose;
}

struct FramePair
{
    std::vector<std::uint8_t> left;  // 3 bytes per pixel
    std::vector<std::uint8_t> right;
    cv::Mat leftGrey;
    cv::Mat rightGrey;

    CalibImageView leftView(float scale = 1.0f) const { return {left.data(), kWidth, kHeight, scale}; }
    CalibImageView rightView(float scale = 1.0f) const { return {right.data(), kWidth, kHeight, scale}; }
};

const KX::Calibration::BoardFace& boardFace()
{
    static const KX::Calibration::BoardFace face =
        KX::Calibration::renderBoardFace(KX::Calibration::BoardDescription(), 6.0, std::string());
    return face;
}

cv::Mat renderCamera(const BoardPose& pose, double cameraX)
{
    const KX::Calibration::BoardFace& face = boardFace();
    const cv::Mat faceImage(face.height, face.width, CV_8UC1, const_cast<std::uint8_t*>(face.pixels.data()));
    // Face pixel -> board millimetres -> camera.
    const double s = 1.0 / face.pixelsPerMm;
    const cv::Matx33d faceToBoard(s, 0.0, face.originX + 0.5 * s, 0.0, s, face.originY + 0.5 * s, 0.0, 0.0, 1.0);
    const cv::Vec3d t = pose.t - cv::Vec3d(cameraX, 0.0, 0.0);
    const cv::Matx33d boardToImage = cameraMatrix() * cv::Matx33d(pose.R(0, 0), pose.R(0, 1), t[0], pose.R(1, 0),
                                                                  pose.R(1, 1), t[1], pose.R(2, 0), pose.R(2, 1), t[2]);
    cv::Mat out;
    cv::warpPerspective(faceImage, out, cv::Mat(boardToImage * faceToBoard), cv::Size(kWidth, kHeight),
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(10));
    // Print contrast of a lit board: black 28, white 205.
    out.convertTo(out, CV_8U, (205.0 - 28.0) / 255.0, 28.0);
    return out;
}

std::vector<std::uint8_t> threeChannels(const cv::Mat& grey)
{
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return std::vector<std::uint8_t>(bgr.data, bgr.data + bgr.total() * 3);
}

FramePair renderPair(const BoardPose& pose)
{
    FramePair pair;
    pair.leftGrey = renderCamera(pose, 0.0);
    pair.rightGrey = renderCamera(pose, kBaseline);
    pair.left = threeChannels(pair.leftGrey);
    pair.right = threeChannels(pair.rightGrey);
    return pair;
}

std::string shippedModelFolder()
{
    return (QCoreApplication::applicationDirPath() + "/config/calibration/0L1").toStdString();
}

// A scanner work folder: the model's calibration.json and algo.json under
// config/, and optionally working parameters under currentparam/.
void makeWorkFolder(const std::string& folder, bool withParams, double baseline = kBaseline)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/config")));
    for (const char* name : {"/calibration.json", "/algo.json"}) {
        QFile::remove(QString::fromStdString(folder + "/config" + name));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(shippedModelFolder() + name),
                                QString::fromStdString(folder + "/config" + name)))
            << name;
    }
    if (withParams) {
        std::string error;
        ASSERT_TRUE(idealParams(baseline).save(folder + "/currentparam", &error)) << error;
    }
}

nl::CalibMarkConfig markAround(const FrameCheckResult& seen, int height, int angleLR, int angleFB)
{
    // A region holding every point the check found, 50 pixels to spare.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const auto& p : seen.points) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    nl::CalibMarkConfig mark;
    mark.height = height;
    mark.angleLR = angleLR;
    mark.angleFB = angleFB;
    mark.markLeft = {static_cast<int>(minX) - 50, static_cast<int>(minY) - 50, static_cast<int>(maxX - minX) + 100,
                     static_cast<int>(maxY - minY) + 100};
    return mark;
}

// One started engine over one work folder with working parameters.
class CalibrationStateStarted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = dir.pathStd() + "/SIMTEST000000L1000";
        makeWorkFolder(folder, true);
        engine = std::make_unique<CalibrationState>(host);
        ASSERT_EQ(engine->startCalibration(folder, dir.pathStd() + "/t", dir.pathStd() + "/t_h"), nl::kCalibResultOk);
    }

    nltest::TempDir dir;
    std::string folder;
    FrameHost host;
    std::unique_ptr<CalibrationState> engine;
};

const FramePair& frontalPair()
{
    static const FramePair pair = renderPair(poseAt(300.0, 0.0, 0.0));
    return pair;
}


TEST(CalibrationStateStart, codesAndFoldersByCase)
{
    struct Case
    {
        const char* what;
        bool params;
        int type;
        bool tracker;
        bool trackerFolderExists;
        int boardOverride;
        int start;
        int boardCode;
        bool laserConfigured;
    };
    const Case cases[] = {
        {"no working parameters", false, 16, false, false, 0, nl::kCalibResultAlternate, 4, false},
        {"calibrated laser scanner", true, 16, false, false, 0, nl::kCalibResultOk, 4, true},
        {"other device type: no laser folder", true, 0, false, false, 0, nl::kCalibResultOk, 4, false},
        {"override 13", true, 16, false, false, 13, nl::kCalibResultOk, 13, true},
        {"tracker folder missing", true, 16, true, false, 0, nl::kCalibResultFailed, 0, true},
        {"tracker folder present", true, 16, true, true, 0, nl::kCalibResultOk, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nltest::TempDir dir;
        const std::string folder = dir.pathStd() + "/SIMTEST000000L1000";
        const std::string trackerFolder = dir.pathStd() + "/TRACKER";
        makeWorkFolder(folder, c.params);
        if (c.trackerFolderExists) {
            makeWorkFolder(trackerFolder, true);
        }
        FrameHost host;
        host.type = c.type;
        host.tracker = c.tracker;
        host.boardOverride = c.boardOverride;
        CalibrationState engine(host);
        FrameLog log;
        EXPECT_EQ(engine.startCalibration(folder, trackerFolder, trackerFolder + "_SIMTEST000000L1000"), c.start);
        const bool started = c.start != nl::kCalibResultFailed;
        EXPECT_EQ(engine.isReady(), started);
        EXPECT_EQ(engine.getStateCode(), c.boardCode);
        // Tracker failures are not logged by the engine.
        EXPECT_EQ(log.count("setWorkDir error"), 0) << log.text();

        // The laser algorithm has a folder only for device type 16 after
        // the scanner folder was fully set up.
        const int laserCode = engine.calibrateLaserPlane("SIMTEST000000L1000", 4, 0, 7, "data");
        EXPECT_EQ(laserCode == wdalgo::calib_laser::kLaserNotConfigured, !c.laserConfigured) << laserCode;

        // Without working parameters the reconstruction got no folder: the
        // dimension check ends after its first line.
        if (!c.params) {
            const int before = log.count("checkDimension");
            EXPECT_FALSE(engine.checkDimension(folder + "/check/"));
            EXPECT_EQ(log.count("checkDimension"), before + 1);
        }
    }
}

TEST_F(CalibrationStateStarted, circleListAndMeasurementValues)
{
    std::vector<std::pair<int, int>> circles{{9, 9}};
    EXPECT_EQ(engine->getTargetCircleInfo(circles), nl::kCalibResultOk);
    EXPECT_EQ(circles, KX::Calibration::referenceMarkGrid(KX::Calibration::BoardDescription()));

    engine->resetState();
    circles = {{9, 9}};
    EXPECT_EQ(engine->getTargetCircleInfo(circles), nl::kCalibResultFailed);
    EXPECT_EQ(circles.size(), 1u);

    const auto nominal = KX::Calibration::nominalBoardPoints(KX::Calibration::BoardDescription());
    EXPECT_EQ(engine->setMeasurementValues(nominal), nl::kCalibResultOk);
    EXPECT_EQ(engine->setMeasurementValues({nominal.begin(), nominal.begin() + 3}), nl::kCalibResultFailed);
}

TEST_F(CalibrationStateStarted, frameCheckPassesAndMirrorsForType16)
{
    const FramePair& pair = frontalPair();
    FrameCheckResult seen;
    ASSERT_EQ(engine->checkStepFrame(pair.leftView(), pair.rightView(), CalibImageView(), 3, 0, seen),
              nl::kCalibResultOk);
    EXPECT_EQ(seen.code, 0); // no record for the step: board search only
    EXPECT_EQ(seen.value, 1.0f);
    ASSERT_GE(seen.points.size(), 5u);
    EXPECT_TRUE(seen.reconSuccess);
    EXPECT_NEAR(seen.distance, 300.0f, 3.0f);

    // The library's own view of the pair: the engine mirrors the points in
    // both axes and flips the angles' signs.
    KX::Calibration::CameraCalibration library;
    ASSERT_EQ(library.setWorkDir(folder, kWidth, kHeight, false, false), 0);
    std::vector<KX::Calibration::CheckFrameResult> raw;
    ASSERT_EQ(library.CalibrateCheckFrame(pair.left.data(), pair.right.data(), kWidth, kHeight, raw), 0);
    ASSERT_EQ(raw.front().points.size(), seen.points.size());
    for (std::size_t i = 0; i < seen.points.size(); ++i) {
        EXPECT_NEAR(seen.points[i][0], kWidth - std::get<0>(raw.front().points[i]), 1e-3) << i;
        EXPECT_NEAR(seen.points[i][1], kHeight - std::get<1>(raw.front().points[i]), 1e-3) << i;
    }
    FrameCheckResult unturned;
    unturned.tiltVector = {std::get<0>(raw.front().tiltVector), std::get<1>(raw.front().tiltVector),
                           std::get<2>(raw.front().tiltVector)};
    nl::calibrules::computeTiltAngles(unturned);
    EXPECT_FLOAT_EQ(seen.angleFB, -unturned.angleFB);
    EXPECT_FLOAT_EQ(seen.angleLR, -unturned.angleLR);

    // A record matching the pose passes; against a step 40 mm farther
    // away the board is too near: code 1.
    host.marks[{16, 3, 0}] = markAround(seen, 300, 0, 0);
    FrameCheckResult matched;
    EXPECT_EQ(engine->checkStepFrame(pair.leftView(), pair.rightView(), CalibImageView(), 3, 0, matched),
              nl::kCalibResultOk);
    EXPECT_EQ(matched.code, 0);
    EXPECT_EQ(matched.positionHints, 0);

    host.marks[{16, 3, 0}].height = 340;
    FrameCheckResult near;
    EXPECT_EQ(engine->checkStepFrame(pair.leftView(), pair.rightView(), CalibImageView(), 3, 0, near),
              nl::kCalibResultFailed);
    EXPECT_EQ(near.code, FrameCheckResult::kTooNear);
    EXPECT_EQ(near.points.size(), seen.points.size()); // the board data stays for the caller
}

TEST_F(CalibrationStateStarted, tiltedBoardGivesTiltCodes)
{
    // Turned 20 degrees about the camera's vertical axis.
    const FramePair pair = renderPair(poseAt(320.0, 20.0, 0.0));
    FrameCheckResult seen;
    ASSERT_EQ(engine->checkStepFrame(pair.leftView(), pair.rightView(), CalibImageView(), 3, 0, seen), 0);
    EXPECT_NEAR(std::fabs(seen.angleLR), 20.0f, 1.5f);
    EXPECT_NEAR(seen.angleFB, 0.0f, 1.5f);

    // A step that asks for the board level: the tilt is out of its window.
    host.marks[{16, 3, 0}] = markAround(seen, 320, 0, 0);
    FrameCheckResult r;
    EXPECT_EQ(engine->checkStepFrame(pair.leftView(), pair.rightView(), CalibImageView(), 3, 0, r),
              nl::kCalibResultFailed);
    EXPECT_EQ(r.code, seen.angleLR > 0 ? FrameCheckResult::kTiltLRHigh : FrameCheckResult::kTiltLRLow);
    // The prepose kind compares no tilt.
    host.marks[{16, 2, 0}] = host.marks[{16, 3, 0}];
    FrameCheckResult prepose;
    EXPECT_EQ(engine->checkStepFrame(pair.leftView(), pair.rightView(), CalibImageView(), 2, 0, prepose), 0);
    EXPECT_EQ(prepose.code, 0);
}

TEST_F(CalibrationStateStarted, overlappingCheckIsRefusedWithCode13)
{
    const FramePair& pair = frontalPair();
    FrameCheckResult inner;
    int innerCode = -1;
    int lookups = 0;
    host.duringLookup = [&] {
        if (lookups++ == 0) {
            innerCode = engine->checkStepFrame(pair.leftView(), pair.rightView(), CalibImageView(), 3, 0, inner);
        }
    };
    FrameCheckResult outer;
    EXPECT_EQ(engine->checkStepFrame(pair.leftView(), pair.rightView(), CalibImageView(), 3, 0, outer),
              nl::kCalibResultOk);
    EXPECT_EQ(outer.code, 0);
    EXPECT_EQ(innerCode, nl::kCalibResultFailed);
    EXPECT_EQ(inner.code, FrameCheckResult::kBusy);
    EXPECT_TRUE(inner.points.empty());
    EXPECT_EQ(inner.value, 0.0f);

    // The busy mark was cleared on return, also after a failure.
    host.duringLookup = nullptr;
    std::vector<std::uint8_t> black(static_cast<std::size_t>(kWidth) * kHeight * 3, 10);
    const CalibImageView dark{black.data(), kWidth, kHeight, 1.0f};
    FrameCheckResult none;
    EXPECT_EQ(engine->checkStepFrame(dark, dark, CalibImageView(), 3, 0, none), nl::kCalibResultFailed);
    EXPECT_EQ(none.code, FrameCheckResult::kNoBoard);
    FrameCheckResult again;
    EXPECT_EQ(engine->checkStepFrame(pair.leftView(), pair.rightView(), CalibImageView(), 3, 0, again), 0);
}

TEST_F(CalibrationStateStarted, badViewsAndFrameValidity)
{
    const FramePair& pair = frontalPair();
    FrameCheckResult r;
    EXPECT_EQ(engine->checkStepFrame(pair.leftView(), CalibImageView{nullptr, kWidth, kHeight, 1.0f},
                                     CalibImageView(), 3, 0, r),
              nl::kCalibResultFailed);
    EXPECT_EQ(r.code, FrameCheckResult::kNoPixels);

    EXPECT_TRUE(engine->isFrameValid(pair.leftView(), CalibImageView()));
    std::vector<std::uint8_t> black(static_cast<std::size_t>(kWidth) * kHeight * 3, 10);
    EXPECT_FALSE(engine->isFrameValid(CalibImageView{black.data(), kWidth, kHeight, 1.0f}, pair.rightView()));

    // Reference marks at the raw image's left edge: in the type-16 view
    // (turned by 180 degrees) that is the right edge, bit 2, code 9.
    const FramePair offEdge = renderPair(poseAt(300.0, 0.0, 0.0, -155.0));
    FrameCheckResult edge;
    ASSERT_EQ(engine->checkStepFrame(offEdge.leftView(), offEdge.rightView(), CalibImageView(), 3, 0, edge), 0);
    nl::CalibMarkConfig whole;
    whole.height = static_cast<int>(std::lround(edge.distance));
    whole.markLeft = {0, 0, kWidth, kHeight};
    host.marks[{16, 3, 0}] = whole;
    FrameCheckResult outside;
    EXPECT_EQ(engine->checkStepFrame(offEdge.leftView(), offEdge.rightView(), CalibImageView(), 3, 0, outside),
              nl::kCalibResultFailed);
    EXPECT_EQ(outside.code, FrameCheckResult::kOutOfRegion);
    EXPECT_EQ(outside.positionHints, FrameCheckResult::kHintRight);

    // The tracker algorithm has no folder without a tracker: no board.
    FrameCheckResult tracker;
    EXPECT_EQ(engine->checkTrackerFrame(pair.leftView(), pair.rightView(), CalibImageView(), 0, 0, tracker),
              nl::kCalibResultFailed);
    EXPECT_EQ(tracker.code, FrameCheckResult::kNoBoard);
}

TEST_F(CalibrationStateStarted, halvedFramesGiveHalvedCoordinates)
{
    // Device type 10 takes no mirror: the coordinates are the library's.
    host.type = 10;
    const FramePair& pair = frontalPair();
    FrameCheckResult full;
    ASSERT_EQ(engine->checkStepFrame(pair.leftView(), pair.rightView(), CalibImageView(), 3, 0, full), 0);
    FrameCheckResult half;
    ASSERT_EQ(engine->checkStepFrame(pair.leftView(0.5f), pair.rightView(0.5f), CalibImageView(), 3, 0, half), 0);
    ASSERT_EQ(half.points.size(), full.points.size());
    for (std::size_t i = 0; i < half.points.size(); ++i) {
        EXPECT_NEAR(half.points[i][0], (full.points[i][0] + 0.5) / 2.0 - 0.5, 2.0) << i;
        EXPECT_NEAR(half.points[i][1], (full.points[i][1] + 0.5) / 2.0 - 0.5, 2.0) << i;
    }
    // The box tests use the caller's 1600 x 1200: a region over the left
    // half of the full frame holds the halved board.
    nl::CalibMarkConfig mark = markAround(half, static_cast<int>(std::lround(half.distance)), 0, 0);
    host.marks[{10, 3, 1}] = mark;
    FrameCheckResult boxed;
    EXPECT_EQ(engine->checkStepFrame(pair.leftView(0.5f), pair.rightView(0.5f), CalibImageView(), 3, 1, boxed), 0)
        << boxed.code;
}

TEST_F(CalibrationStateStarted, dimensionCheckWalksTheCaptures)
{
    // Check frames as the calibration run stores them: 1 byte per pixel.
    const std::string check = folder + "/check/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(check)));
    const FramePair& pair = frontalPair();
    auto writeFrame = [](const std::string& path, const cv::Mat& grey) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(grey.data), static_cast<std::streamsize>(grey.total()));
        return static_cast<bool>(out);
    };
    // Only capture 1 exists.
    ASSERT_TRUE(writeFrame(check + "dataL1.bin", pair.leftGrey));
    ASSERT_TRUE(writeFrame(check + "dataR1.bin", pair.rightGrey));
    {
        FrameLog log;
        EXPECT_TRUE(engine->checkDimension(check)) << log.text();
        EXPECT_EQ(log.count("checkDimension image not exist"), 1);
        EXPECT_EQ(log.count("Calibration CalibrationState::checkDimension,startIndex:"), 1);
    }

    // A capture without a board counts as a failed attempt; the next one
    // is used.
    cv::Mat dark(kHeight, kWidth, CV_8UC1, cv::Scalar(10));
    ASSERT_TRUE(writeFrame(check + "dataL0.bin", dark));
    ASSERT_TRUE(writeFrame(check + "dataR0.bin", dark));
    {
        FrameLog log;
        EXPECT_TRUE(engine->checkDimension(check));
        EXPECT_EQ(log.count("checkDimension failed, point count < 2"), 1);
    }

    // Working parameters with a baseline 6 % short measure the board 6 %
    // small: more than validDimension (1 mm) off the 20 mm spacing.
    nltest::TempDir other;
    const std::string shortFolder = other.pathStd() + "/SIMTEST000000L1000";
    makeWorkFolder(shortFolder, true, kBaseline * 0.94);
    CalibrationState shortEngine(host);
    ASSERT_EQ(shortEngine.startCalibration(shortFolder, other.pathStd() + "/t", other.pathStd() + "/t_h"), 0);
    EXPECT_FALSE(shortEngine.checkDimension(check));

    // No capture at all.
    EXPECT_FALSE(engine->checkDimension(folder + "/nothing/"));
}

TEST_F(CalibrationStateStarted, calibrationOnRenderedSetsPassesAndWritesItsError)
{
    // Six board poses of the ideal pair, stored as the calibration run
    // stores them (1 byte per pixel).
    const std::string image = folder + "/image/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(image)));
    const double tilts[6][3] = {{300, 0, 0}, {320, 25, 0}, {320, -25, 0}, {320, 0, 20}, {340, 0, -20}, {330, 18, 15}};
    for (int i = 0; i < 6; ++i) {
        const FramePair pair = renderPair(poseAt(tilts[i][0], tilts[i][1], tilts[i][2]));
        for (const auto& [side, grey] : {std::make_pair("L", &pair.leftGrey), std::make_pair("R", &pair.rightGrey)}) {
            std::ofstream out(image + "data" + side + std::to_string(i) + ".bin", std::ios::binary);
            out.write(reinterpret_cast<const char*>(grey->data), static_cast<std::streamsize>(grey->total()));
            ASSERT_TRUE(static_cast<bool>(out));
        }
    }
    std::atomic<int> progressCalls{0};
    std::function<void(int, int)> progress = [&](int, int) { ++progressCalls; };
    host.progress = &progress;

    FrameLog log;
    double error = -1.0;
    EXPECT_TRUE(engine->calibrationSacnner(6, false, error)) << log.text();
    EXPECT_EQ(error, 0.0); // no colour camera: the left/colour error is 0
    EXPECT_EQ(log.count("calibrationSacnner,return code:0,hasRGB:false,"), 1) << log.text();
    EXPECT_GT(progressCalls.load(), 0);

    // An error limit below what any calibration reaches fails it.
    host.config.valid = 0.0;
    EXPECT_FALSE(engine->calibrationScannerIR(6, false));
    EXPECT_TRUE(engine->calibrationScannerIR(6, true)); // crude: the limit is invalid
}

TEST_F(CalibrationStateStarted, failedLibraryCallsFailTheCalibrationsAndChecks)
{
    FrameLog log;
    double error = -1.0;
    EXPECT_FALSE(engine->calibrationSacnner(6, false, error));
    EXPECT_EQ(error, -1.0); // not written when the library failed
    EXPECT_EQ(log.count("Calibration CalibrationState::calibrationSacnner is crude calib: false"), 1);
    EXPECT_EQ(log.count("begin calibrating scanner..."), 1);
    EXPECT_EQ(log.count("end calibrating scanner..."), 1);
    EXPECT_EQ(log.count(",hasRGB:false,"), 1);
    EXPECT_FALSE(engine->calibrationScannerRGB(6, error));
    EXPECT_EQ(error, -1.0);
    EXPECT_FALSE(engine->calibrationScannerIR(6, true));
    EXPECT_EQ(log.count("expect_validValueLR:10"), 1); // crude: the limit is invalid
    EXPECT_FALSE(engine->checkScannerByIndex(0));
    EXPECT_FALSE(engine->checkScannerByIndex(0, "syncData"));
    EXPECT_FALSE(engine->checkScanner(3));
    EXPECT_EQ(log.count("[calibration] CalibrationState::checkScanner failed, return code: "), 3);
    EXPECT_FALSE(engine->calibrateScannerLR(6));

    std::vector<wdalgo::calib_laser::LaserPlaneCheckResult> results;
    const int code = engine->checkLaserPlane(0, 1, nullptr, results);
    EXPECT_NE(code, 0);
    EXPECT_EQ(log.count("begin checking LaserPlane...,laserDirection :1"), 1);
    EXPECT_EQ(log.count("end checking LaserPlane...,laserDirection :1"), 1);
}

} // namespace calibstate_frametest
