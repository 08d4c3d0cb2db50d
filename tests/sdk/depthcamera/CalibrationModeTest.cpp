// A scanner in calibration mode: the image sets of its infrared stream
// (board pair, laser frames, plain pair, colour image with the board's QR
// code), the test's hand holding it, the parameter files it keeps and the
// write-back commands it carries out.

#include "KxTestSupport.h"

#include "BoardDetector.h"
#include "CalibBoardRender.h"
#include "CalibCapture.h"
#include "CalibPoses.h"
#include "CalibRig.h"
#include "CalibSetRenderer.h"
#include "CameraCalibration.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/wechat_qrcode.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

using namespace kxtest;

namespace calibmode {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The parameter files a scanner of model code 0L1 keeps, by name below
// "/data/camparam".
const char* const kParamFiles[] = {"/mapparamL.bin", "/mapparamR.bin", "/camparamLR/P.bin", "/camparamLR/Q.bin",
                                   "/camparam.yaml", "/Pl.bin",        "/Distort.bin",      "/LC_RT.bin",
                                   "/Prgb.bin",      "/tovanExtra.bin"};

struct CalibDeviceText : DeviceText
{
    explicit CalibDeviceText(const std::string& calibration = R"({"size": [800, 600]})")
    {
        depthStreams = R"([{"format": 3, "width": 160, "height": 100, "fps": 20},
                           {"format": 4, "width": 800, "height": 600, "fps": 10}])";
        colourStreams = R"([{"format": 1, "width": 800, "height": 600, "fps": 10}])";
        extra = ", \"calibration\": " + calibration;
    }
};

// The scanner's optics at the test size and the simulated board, to place
// the board at the steps of the calibration plan (made once).
const sim::CalibRenderer& planRenderer()
{
    static const sim::CalibRenderer renderer(
        sim::scaleCalibScanner(sim::makeType16Scanner(), kWidth, kHeight).rig, sim::makeSimBoard());
    return renderer;
}

DIZ::Matrix4x4 stepPose(const std::string& name)
{
    for (const sim::CalibPoseTarget& step : sim::type16CalibrationSteps()) {
        if (step.name == name) {
            return sim::stepBoardPose(planRenderer(), step);
        }
    }
    ADD_FAILURE() << "no step " << name;
    return DIZ::Matrix4x4::Identity();
}

std::string readQr(const kx::IFrame& colour)
{
    cv::Mat rgb(colour.getHeight(), colour.getWidth(), CV_8UC3, const_cast<std::uint8_t*>(colour.getData()));
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::wechat_qrcode::WeChatQRCode reader;
    const std::vector<std::string> texts = reader.detectAndDecode(grey);
    return texts.size() == 1 ? texts.front() : std::string();
}

cv::Mat plane(const kx::IFrame& frame, int index)
{
    return cv::Mat(frame.getHeight(), frame.getWidth(), CV_8UC1, const_cast<std::uint8_t*>(frame.getPlaneData(index)));
}

// Board corners found in one infrared image.
int cornersFound(const cv::Mat& image)
{
    static const KX::Calibration::BoardDetector detector(KX::Calibration::BoardDescription{});
    KX::Calibration::BoardDetection found;
    return detector.detect(image, found) ? static_cast<int>(found.ids.size()) : 0;
}

double definition(const cv::Mat& image)
{
    double value = 0.0;
    EXPECT_TRUE(KX::Calibration::CalibrateCheckImageDefinition(image.data, image.cols, image.rows, 0, value));
    return value;
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ImageSet
{
    std::shared_ptr<kx::IFrame> pair;
    std::shared_ptr<kx::IFrame> colour;
    std::map<int, std::shared_ptr<kx::IFrame>> extra;  // by sub-frame index
};

class CalibModeTest : public KxTest
{
protected:
    std::shared_ptr<kx::ICamera> startCalibrationStreams(const CalibDeviceText& device = CalibDeviceText())
    {
        addDevice(device);
        auto camera = connect();
        EXPECT_EQ(camera->startStream(kx::Stream::Depth, kx::StreamInfo{kx::Format::Infrared, kWidth, kHeight, 0.0f},
                                      10000),
                  kx::ErrorCode::Ok);
        EXPECT_EQ(camera->startStream(kx::Stream::Colour, kx::StreamInfo{kx::Format::Colour, kWidth, kHeight, 0.0f}),
                  kx::ErrorCode::Ok);
        return camera;
    }

    // A set that shows the hand as set now.
    ImageSet setAfterHand(const std::shared_ptr<kx::ICamera>& camera, bool inView, const DIZ::Matrix4x4& pose,
                          double blur)
    {
        EXPECT_EQ(kx::sim::setCalibrationHand(kSerial, inView, pose, blur), kx::ErrorCode::Ok);
        ImageSet set;
        std::vector<std::shared_ptr<kx::IFrame>> extra;
        // The sets waiting are older. The next set may have been started
        // before the hand moved; the one after it was not.
        while (camera->getPairFrame(set.pair, set.colour, extra, 0) == kx::ErrorCode::Ok) {
        }
        for (int i = 0; i < 2; ++i) {
            if (camera->getPairFrame(set.pair, set.colour, extra, 10000) != kx::ErrorCode::Ok) {
                ADD_FAILURE() << "no image set";
                return ImageSet();
            }
        }
        for (const auto& frame : extra) {
            set.extra[frame->getInformation()->subFrameIndex] = frame;
        }
        return set;
    }
};

} // namespace calibmode

using namespace calibmode;

// A set at a step of the plan: the pair, the four extra kinds at the same
// moment, the board found in both infrared images of the pair and of the
// plain pair, stripes in the laser frames; and the board's QR text in the
// colour image.
TEST_F(CalibModeTest, SetsShowTheBoardInEveryImage)
{
    auto camera = startCalibrationStreams();
    const ImageSet set = setAfterHand(camera, true, stepPose("kev3_0_2"), 0.0);
    ASSERT_TRUE(set.pair && set.colour);
    EXPECT_EQ(set.pair->getFormat(), kx::Format::Infrared);
    EXPECT_EQ(set.colour->getTimestamp(), set.pair->getTimestamp());
    std::set<int> kinds;
    for (const auto& entry : set.extra) {
        kinds.insert(entry.first);
    }
    ASSERT_EQ(kinds, (std::set<int>{0, 1, 2, 15}));
    for (const auto& [kind, frame] : set.extra) {
        EXPECT_EQ(frame->getFormat(), kx::Format::Infrared) << kind;
        EXPECT_EQ(frame->getWidth(), kWidth) << kind;
        EXPECT_EQ(frame->getTimestamp(), set.pair->getTimestamp()) << kind;
    }

    for (int side : {1, 2}) {
        EXPECT_GE(cornersFound(plane(*set.pair, side)), 40) << side;
        EXPECT_GE(cornersFound(plane(*set.extra.at(15), side)), 40) << side;
        // The plain pair is the same view with other noise.
        EXPECT_NE(cv::norm(plane(*set.pair, side), plane(*set.extra.at(15), side), cv::NORM_L1), 0.0);
        EXPECT_LT(cv::norm(plane(*set.pair, side), plane(*set.extra.at(15), side), cv::NORM_L1) / (kWidth * kHeight),
                  5.0);
    }
    // Laser frames: a faint board crossed by a few bright stripes, each
    // direction its own.
    for (int direction : {0, 1, 2}) {
        for (int side : {1, 2}) {
            const cv::Mat image = plane(*set.extra.at(direction), side);
            const int bright = cv::countNonZero(image > 120);
            EXPECT_GT(bright, 500) << direction << " " << side;
            EXPECT_LT(bright, kWidth * kHeight / 20) << direction << " " << side;
        }
    }
    EXPECT_GT(cv::norm(plane(*set.extra.at(0), 1), plane(*set.extra.at(1), 1), cv::NORM_L1) / (kWidth * kHeight), 1.0);

    // The board's QR code lies beside the grid, out of the colour camera's
    // view at the steps; held in front of it at the steps' distances, the
    // code reads.
    // The run reads every colour image until one decodes; a set whose noise
    // defeats the decoder is followed by the next one.
    for (double distance : {200.0, 300.0}) {
        const DIZ::Matrix4x4 pose = sim::qrBoardPose(planRenderer(), distance);
        std::string text;
        for (int attempt = 0; attempt < 3 && text.empty(); ++attempt) {
            const ImageSet qr = setAfterHand(camera, true, pose, 0.0);
            ASSERT_TRUE(qr.colour);
            text = readQr(*qr.colour);
        }
        EXPECT_EQ(text, sim::simBoardQrText(KX::Calibration::BoardDescription{})) << distance;
    }
}

// The hand: out of view nothing shows the board; a shaking hand blurs every
// image of the set; the hook's refusals.
TEST_F(CalibModeTest, HandOutOfViewAndBlur)
{
    auto camera = startCalibrationStreams();
    const DIZ::Matrix4x4 pose = stepPose("kev3_0_3");
    const ImageSet sharp = setAfterHand(camera, true, pose, 0.0);
    const ImageSet blurred = setAfterHand(camera, true, pose, 2.5);
    ASSERT_TRUE(sharp.pair && blurred.pair);
    for (int side : {1, 2}) {
        EXPECT_LT(definition(plane(*blurred.pair, side)), 0.8 * definition(plane(*sharp.pair, side))) << side;
        EXPECT_LT(definition(plane(*blurred.extra.at(15), side)), 0.8 * definition(plane(*sharp.extra.at(15), side)));
        EXPECT_LT(definition(plane(*blurred.extra.at(0), side)), 0.8 * definition(plane(*sharp.extra.at(0), side)));
    }
    cv::Mat sharpColour(kHeight, kWidth, CV_8UC3, const_cast<std::uint8_t*>(sharp.colour->getData()));
    cv::Mat blurredColour(kHeight, kWidth, CV_8UC3, const_cast<std::uint8_t*>(blurred.colour->getData()));
    cv::Mat a;
    cv::Mat b;
    cv::cvtColor(sharpColour, a, cv::COLOR_RGB2GRAY);
    cv::cvtColor(blurredColour, b, cv::COLOR_RGB2GRAY);
    EXPECT_LT(definition(b), 0.8 * definition(a));

    const ImageSet away = setAfterHand(camera, false, pose, 0.0);
    ASSERT_TRUE(away.pair && away.colour);
    ASSERT_EQ(away.extra.size(), 4u);
    for (int side : {1, 2}) {
        EXPECT_EQ(cornersFound(plane(*away.pair, side)), 0) << side;
        EXPECT_EQ(cornersFound(plane(*away.extra.at(15), side)), 0) << side;
        double brightest = 0.0;
        cv::minMaxLoc(plane(*away.extra.at(1), side), nullptr, &brightest);
        EXPECT_LT(brightest, 40.0) << "a stripe without a board";
    }
    EXPECT_EQ(readQr(*away.colour), "");

    EXPECT_EQ(kx::sim::setCalibrationHand("TST20240100990L11", true, pose, 0.0), kx::ErrorCode::NotFound);
    EXPECT_EQ(kx::sim::setCalibrationHand(kSerial, true, pose, -1.0), kx::ErrorCode::InvalidArgument);
    EXPECT_EQ(kx::sim::setCalibrationHand(kSerial, true, pose, 51.0), kx::ErrorCode::InvalidArgument);
    DIZ::Matrix4x4 broken = pose;
    broken(0, 3) = std::nan("");
    EXPECT_EQ(kx::sim::setCalibrationHand(kSerial, true, broken, 0.0), kx::ErrorCode::InvalidArgument);
    DeviceText plain;
    plain.serial = "TST20240100020L11";
    addDevice(plain);
    EXPECT_EQ(kx::sim::setCalibrationHand(plain.serial, true, pose, 0.0), kx::ErrorCode::NotSupported);
}

// Descriptions: what the member must hold.
TEST_F(CalibModeTest, DescriptionMemberIsChecked)
{
    struct Case
    {
        const char* what;
        std::string serial;
        std::string calibration;
        std::string colourStreams;
    };
    const std::string colour = R"([{"format": 1, "width": 800, "height": 600, "fps": 10}])";
    const Case cases[] = {
        {"another model", "TST20240100010M11", R"({})", colour},
        {"not an object", kSerial, R"([800, 600])", colour},
        {"no colour stream of the size", kSerial, R"({"size": [800, 600]})",
         R"([{"format": 1, "width": 640, "height": 480, "fps": 10}])"},
        {"no infrared stream of the size", kSerial, R"({"size": [1600, 1200]})", colour},
        {"size not two whole numbers", kSerial, R"({"size": [800.5, 600]})", colour},
        {"unknown board", kSerial, R"({"board": "paper"})", colour},
        {"unknown optics", kSerial, R"({"optics": "lens"})", colour},
        {"own optics without an infrared stream of the size", kSerial, R"({"optics": "scanner", "size": [640, 480]})",
         colour},
        {"drift out of range", kSerial, R"({"drift": {"rightFocalScale": 2.0}})", colour},
        {"drift not an object", kSerial, R"({"drift": 0.2})", colour},
    };
    for (const Case& c : cases) {
        CalibDeviceText device(c.calibration);
        device.serial = c.serial;
        device.colourStreams = c.colourStreams;
        EXPECT_EQ(kx::sim::addDevice(device.text(), m_dir.pathStd(), true), kx::ErrorCode::InvalidArgument) << c.what;
    }
    // The size defaults to the infrared stream's.
    CalibDeviceText device(R"({"drift": {"rightTurnDegrees": 0.2}, "board": "sim"})");
    EXPECT_EQ(kx::sim::addDevice(device.text(), m_dir.pathStd(), true), kx::ErrorCode::Ok);
}

// The scanner keeps the parameter files of its optics as calibrated, byte
// for byte, whatever drift its frames show; each fits the device layer's
// 102400-byte buffer.
TEST_F(CalibModeTest, ParameterFilesAreThoseOfTheUndriftedOptics)
{
    addDevice(CalibDeviceText(R"({"drift": {"rightTurnDegrees": 0.2, "rightFocalScale": 1.01}})"));
    auto camera = connect();
    ASSERT_TRUE(sim::writeCalibParams(sim::scaleCalibScanner(sim::makeType16Scanner(), kWidth, kHeight),
                                      m_dir.fileStd("expected")));
    for (const char* name : kParamFiles) {
        std::vector<std::uint8_t> buffer(102400);
        std::int32_t length = static_cast<std::int32_t>(buffer.size());
        ASSERT_EQ(camera->deviceFileCommand({kKey, std::string("/data/camparam") + name, ""}, buffer.data(), &length),
                  kx::ErrorCode::Ok)
            << name;
        buffer.resize(static_cast<std::size_t>(length));
        // The folder writeCalibParams fills has every file at its top.
        const std::string local = std::filesystem::path(name).filename().string();
        EXPECT_EQ(buffer, readFileBytes(std::filesystem::path(m_dir.fileStd("expected")) / local)) << name;
        EXPECT_GT(length, 0) << name;
    }
}

// The write-back's commands: files staged below "/tmp/camparam" are copied
// over the scanner's own (sub-folder included) and stay after a restart;
// "cp" with nothing staged and a second "ln -s" change nothing; no other
// folder outside "/data" takes files.
TEST_F(CalibModeTest, WriteBackCommandsMoveStagedFiles)
{
    addDevice(CalibDeviceText());
    ASSERT_EQ(m_system->setOnlineHandler(&Recorder::onChange, &m_recorder), kx::ErrorCode::Ok);
    auto camera = connect();
    auto command = [&](const std::string& text) {
        kx::ExtensionRecord record;
        record.clear();
        record.setText(0, text);
        EXPECT_EQ(camera->setPropertyExtension(65535, &record), kx::ErrorCode::Ok) << text;
    };
    auto read = [&](const std::string& path) {
        std::vector<std::uint8_t> buffer(102400);
        std::int32_t length = static_cast<std::int32_t>(buffer.size());
        if (camera->deviceFileCommand({kKey, path, ""}, buffer.data(), &length) != kx::ErrorCode::Ok) {
            return std::string("<none>");
        }
        return std::string(buffer.begin(), buffer.begin() + length);
    };
    auto unitFiles = [&] {
        std::map<std::string, std::string> files;
        for (const char* name : kParamFiles) {
            files[name] = read(std::string("/data/camparam") + name);
        }
        return files;
    };
    const auto before = unitFiles();

    command("mkdir /tmp/camparam");
    command("cp -rvf /tmp/camparam/* /data/camparam/");
    EXPECT_EQ(unitFiles(), before);

    command("mkdir /tmp/camparam/camparamLR");
    for (const std::string name : {"/Pl.bin", "/camparamLR/P.bin"}) {
        const std::string data = "new " + name;
        ASSERT_EQ(camera->writeDeviceFile({kKey, "/tmp/camparam" + name, ""}, data.data(),
                                          static_cast<std::int32_t>(data.size())),
                  kx::ErrorCode::Ok);
    }
    for (const char* bad : {"/tmp/x.bin", "/tmp/camparam", "/tmp/camparamLR/x.bin", "/tmp/camparam/../x.bin",
                            "/tmp/camparam//x.bin"}) {
        EXPECT_EQ(camera->writeDeviceFile({kKey, bad, ""}, "a", 1), kx::ErrorCode::InvalidArgument) << bad;
    }
    command("cp -rvf /tmp/camparam/* /data/camparam/");
    command("sync");
    auto expected = before;
    expected["/Pl.bin"] = "new /Pl.bin";
    expected["/camparamLR/P.bin"] = "new /camparamLR/P.bin";
    EXPECT_EQ(unitFiles(), expected);
    EXPECT_EQ(read("/tmp/camparam/Pl.bin"), "new /Pl.bin");

    // The links of the companion unit's cameras; a second command keeps the
    // first link and nests nothing.
    const std::string far = "far parameters";
    ASSERT_EQ(camera->writeDeviceFile({kKey, "/data/far/camparam/Pl.bin", ""}, far.data(),
                                      static_cast<std::int32_t>(far.size())),
              kx::ErrorCode::Ok);
    command("ln -s /data/far/camparam /data/camparam/0");
    EXPECT_EQ(read("/data/camparam/0/Pl.bin"), far);
    command("ln -s /data/far/camparam /data/camparam/0");
    EXPECT_EQ(read("/data/camparam/0/Pl.bin"), far);
    EXPECT_EQ(read("/data/camparam/0/camparam/Pl.bin"), "<none>");
    EXPECT_EQ(read("/data/far/camparam/camparam/Pl.bin"), "<none>");
    command("ln -s /data/near/camparam /data/camparam/1");
    EXPECT_EQ(read("/data/camparam/1/Pl.bin"), "<none>");

    // Another text is only recorded.
    command("rm -rf /data/camparam");
    EXPECT_EQ(unitFiles(), expected);
    EXPECT_EQ(kx::sim::receivedCommands(kSerial).back(), "rm -rf /data/camparam");

    ASSERT_EQ(camera->restart(), kx::ErrorCode::Ok);
    ASSERT_TRUE(m_recorder.waitFor([&] { return m_recorder.arrived().size() == 2; }));
    ASSERT_EQ(camera->connect(kx::makeCameraInfo("", kSerial, "", "", "")), kx::ErrorCode::Ok);
    EXPECT_EQ(unitFiles(), expected);
    EXPECT_EQ(read("/data/camparam/0/Pl.bin"), far);
}

namespace ownoptics {

// A scanner calibrated through the optics it scans with: depth images at
// half the infrared size, a colour stream of another size than the sets'.
struct OwnOpticsText : DeviceText
{
    explicit OwnOpticsText(bool calibrationMode = true)
    {
        depthStreams = R"([{"format": 3, "width": 400, "height": 300, "fps": 20},
                           {"format": 4, "width": 800, "height": 600, "fps": 10}])";
        colourStreams = R"([{"format": 1, "width": 640, "height": 400, "fps": 10}])";
        if (calibrationMode) {
            extra = R"(, "calibration": {"optics": "scanner"})";
        }
    }
};

// The infrared pictures the scanner's own optics take of the board at a
// pose (noise of another seed than the scanner's).
sim::CalibInfraredSet expectedSet(const DIZ::Matrix4x4& pose)
{
    static const sim::CalibSetRenderer renderer(
        [] {
            sim::CalibScanner scanner = sim::makeType16Scanner();
            scanner.rig = sim::CameraRig::makeDefault(kWidth, kHeight, kWidth, kHeight);
            return scanner;
        }(),
        sim::makeSimBoard());
    sim::CalibView view;
    view.inView = true;
    view.boardToLeft = pose;
    sim::CalibInfraredSet set;
    renderer.renderInfrared(view, 99, set);
    return set;
}

DIZ::Matrix4x4 ownStepPose(const sim::CalibPoseTarget& step)
{
    static const sim::CalibRenderer renderer(sim::CameraRig::makeDefault(kWidth, kHeight, kWidth, kHeight),
                                             sim::makeSimBoard());
    return sim::stepBoardPose(renderer, step);
}

kx::sim::GuidedPose guidedStep(const sim::CalibPoseTarget& step)
{
    kx::sim::GuidedPose pose;
    pose.kind = kx::sim::GuidedPose::Kind::Step;
    pose.height = step.height;
    pose.angleLR = step.angleLR;
    pose.angleFB = step.angleFB;
    pose.mark = step.mark;
    return pose;
}

sim::CalibPoseTarget planStep(const std::string& name)
{
    for (const sim::CalibPoseTarget& step : sim::type16CalibrationSteps()) {
        if (step.name == name) {
            return step;
        }
    }
    ADD_FAILURE() << "no step " << name;
    return {};
}

double meanDifference(const cv::Mat& a, const cv::Mat& b)
{
    return cv::norm(a, b, cv::NORM_L1) / double(a.total());
}

class OwnOpticsTest : public KxTest
{
protected:
    // The next set that satisfies test, within a bound; an empty set after it.
    ImageSet setWhere(const std::shared_ptr<kx::ICamera>& camera, const std::function<bool(const ImageSet&)>& test)
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            ImageSet set;
            std::vector<std::shared_ptr<kx::IFrame>> extra;
            if (camera->getPairFrame(set.pair, set.colour, extra, 10000) != kx::ErrorCode::Ok) {
                ADD_FAILURE() << "no image set";
                return ImageSet();
            }
            for (const auto& frame : extra) {
                set.extra[frame->getInformation()->subFrameIndex] = frame;
            }
            if (test(set)) {
                return set;
            }
        }
        ADD_FAILURE() << "no such set among 200";
        return ImageSet();
    }

    std::map<std::string, std::string> unitFiles(const std::shared_ptr<kx::ICamera>& camera)
    {
        std::map<std::string, std::string> files;
        for (const char* name : kParamFiles) {
            std::vector<std::uint8_t> buffer(102400);
            std::int32_t length = static_cast<std::int32_t>(buffer.size());
            files[name] = camera->deviceFileCommand({kKey, std::string("/data/camparam") + name, ""}, buffer.data(),
                                                    &length) == kx::ErrorCode::Ok
                              ? std::string(buffer.begin(), buffer.begin() + length)
                              : std::string("<none>");
        }
        return files;
    }
};

} // namespace ownoptics

using namespace ownoptics;

// Through its own optics the scanner keeps the files of its scanning,
// those of the same scanner without calibration mode.
TEST_F(OwnOpticsTest, KeepsTheFilesOfItsScanning)
{
    OwnOpticsText plain(false);
    plain.serial = "TST20240100020L11";
    addDevice(plain);
    addDevice(OwnOpticsText());
    const auto scanning = unitFiles(connect(plain.serial));
    EXPECT_EQ(unitFiles(connect()), scanning);
    EXPECT_EQ(scanning.at("/tovanExtra.bin"), "<none>");
    EXPECT_NE(scanning.at("/Pl.bin"), "<none>");
}

// The simulated user follows the page: without a hand file the board is
// held, a short while after each ask, at the pose asked for, seen through
// the scanner's own optics (the pictures those optics take of the board
// there, up to noise) and found by the board detector; the QR code asked
// for reads in the colour picture of the set at the set's size.
TEST_F(OwnOpticsTest, HandFollowsThePosesThePageAsksFor)
{
    addDevice(OwnOpticsText());
    auto camera = connect();
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, kx::StreamInfo{kx::Format::Infrared, kWidth, kHeight, 0.0f},
                                  10000),
              kx::ErrorCode::Ok);
    ASSERT_EQ(camera->startStream(kx::Stream::Colour, kx::StreamInfo{kx::Format::Colour, 640, 400, 0.0f}),
              kx::ErrorCode::Ok);
    // Nothing asked yet: no board in view. Once the colour stream runs,
    // each set comes with its colour picture at the set's size.
    const ImageSet empty = setWhere(camera, [](const ImageSet& s) { return s.colour->getWidth() == kWidth; });
    ASSERT_TRUE(empty.pair && empty.colour);
    EXPECT_EQ(cornersFound(plane(*empty.pair, 1)), 0);
    EXPECT_EQ(empty.colour->getHeight(), kHeight);
    EXPECT_EQ(empty.colour->getTimestamp(), empty.pair->getTimestamp());

    for (const char* name : {"kev3_0_2", "kev3_1_2"}) {
        SCOPED_TRACE(name);
        const sim::CalibPoseTarget step = planStep(name);
        ASSERT_EQ(kx::sim::setGuidedPose(kSerial, guidedStep(step)), kx::ErrorCode::Ok);
        const sim::CalibInfraredSet expected = expectedSet(ownStepPose(step));
        const cv::Mat expectedLeft(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(expected.left.data.data()));
        const ImageSet held = setWhere(
            camera, [&](const ImageSet& s) { return meanDifference(plane(*s.pair, 1), expectedLeft) < 5.0; });
        ASSERT_TRUE(held.pair);
        const cv::Mat expectedRight(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(expected.right.data.data()));
        EXPECT_LT(meanDifference(plane(*held.pair, 2), expectedRight), 5.0);
        for (int side : {1, 2}) {
            EXPECT_GE(cornersFound(plane(*held.pair, side)), 40) << side;
        }
        EXPECT_EQ(held.extra.size(), 4u);
    }
    // The pictures tell the two poses apart.
    const sim::CalibInfraredSet first = expectedSet(ownStepPose(planStep("kev3_0_2")));
    const sim::CalibInfraredSet second = expectedSet(ownStepPose(planStep("kev3_1_2")));
    EXPECT_GT(meanDifference(cv::Mat(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(first.left.data.data())),
                             cv::Mat(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(second.left.data.data()))),
              10.0);

    kx::sim::GuidedPose qr;
    qr.kind = kx::sim::GuidedPose::Kind::Qr;
    ASSERT_EQ(kx::sim::setGuidedPose(kSerial, qr), kx::ErrorCode::Ok);
    const std::string code = sim::simBoardQrText(KX::Calibration::BoardDescription{});
    const ImageSet read = setWhere(camera, [&](const ImageSet& s) { return s.colour && readQr(*s.colour) == code; });
    ASSERT_TRUE(read.colour);
    // The colour stream's own frames show the sets' colour picture at the
    // stream's size, not the scene.
    cv::Mat scaled;
    cv::resize(cv::Mat(kHeight, kWidth, CV_8UC3, const_cast<std::uint8_t*>(read.colour->getData())), scaled,
               cv::Size(640, 400), 0.0, 0.0, cv::INTER_NEAREST);
    // Frames made before that set wait first; the next ones are newer.
    std::shared_ptr<kx::IFrame> own;
    while (camera->getFrame(kx::Stream::Colour, own, 0) == kx::ErrorCode::Ok) {
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(camera->getFrame(kx::Stream::Colour, own, 10000), kx::ErrorCode::Ok);
    }
    ASSERT_EQ(own->getWidth(), 640);
    // Up to the noise of each picture and a pixel of the scaling (the sum
    // over the three channels; a picture of another view differs by
    // several tens).
    cv::Mat smoothOwn;
    cv::Mat smoothSet;
    cv::GaussianBlur(cv::Mat(400, 640, CV_8UC3, const_cast<std::uint8_t*>(own->getData())), smoothOwn, cv::Size(9, 9),
                     0.0);
    cv::GaussianBlur(scaled, smoothSet, cv::Size(9, 9), 0.0);
    EXPECT_LT(meanDifference(smoothOwn, smoothSet), 15.0);
    EXPECT_GT(cv::mean(smoothOwn)[0], 40.0) << "the board fills the colour view";

    DeviceText plain;
    plain.serial = "TST20240100020L11";
    addDevice(plain);
    EXPECT_EQ(kx::sim::setGuidedPose(plain.serial, qr), kx::ErrorCode::NotSupported);
    EXPECT_EQ(kx::sim::setGuidedPose("TST20240100990L11", qr), kx::ErrorCode::NotFound);
}

// The program's default scanner is calibrated through its own optics: each
// of its infrared streams shows the board where the page asks, found by the
// board detector, with the colour picture at the stream's size.
TEST_F(OwnOpticsTest, DefaultScannerShowsTheBoardWhereThePageAsks)
{
    std::ifstream in(std::string(KX_DEFAULT_DEVICE_FOLDER) + "/tovani.json");
    ASSERT_TRUE(in);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(kx::sim::addDevice(text, KX_DEFAULT_DEVICE_FOLDER, true), kx::ErrorCode::Ok);
    const std::string serial = "SIM20240100010L11";
    auto camera = kx::getCameraPtr();
    ASSERT_EQ(camera->setAccessKey("326c90f57efde026"), kx::ErrorCode::Ok);
    ASSERT_EQ(camera->connect(kx::makeCameraInfo("", serial, "", "", "")), kx::ErrorCode::Ok);
    ASSERT_EQ(camera->startStream(kx::Stream::Colour, kx::StreamInfo{kx::Format::Colour, 1280, 800, 0.0f}),
              kx::ErrorCode::Ok);
    // The plan's mark regions are those of 800 x 600 images.
    for (const int scale : {2, 1}) {
        SCOPED_TRACE(scale);
        const int width = 800 * scale;
        ASSERT_EQ(camera->startStream(kx::Stream::Depth,
                                      kx::StreamInfo{kx::Format::Infrared, width, 600 * scale, 0.0f}, 10000),
                  kx::ErrorCode::Ok);
        sim::CalibPoseTarget step = planStep(scale == 2 ? "kev3_0_2" : "kev3_1_2");
        for (int& v : step.mark) {
            v *= scale;
        }
        ASSERT_EQ(kx::sim::setGuidedPose(serial, guidedStep(step)), kx::ErrorCode::Ok);
        const ImageSet held = setWhere(camera, [&](const ImageSet& s) {
            return s.colour->getWidth() == width && cornersFound(plane(*s.pair, 1)) >= 40;
        });
        ASSERT_TRUE(held.pair && held.colour);
        EXPECT_GE(cornersFound(plane(*held.pair, 2)), 40);
        EXPECT_EQ(held.pair->getWidth(), width);
        ASSERT_EQ(camera->stopStream(kx::Stream::Depth), kx::ErrorCode::Ok);
    }
}
