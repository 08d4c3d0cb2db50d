// The hand file of a scanner in calibration mode: what its text may say,
// and a scanner whose description names one following it while its streams
// run (a test outside the process holds the board this way).

#include "KxTestSupport.h"

#include "CalibHandFile.h"

#include "BoardDetector.h"
#include "CalibBoardRender.h"
#include "CalibCapture.h"
#include "CalibPoses.h"
#include "CalibRig.h"

#include "UtilFile.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/wechat_qrcode.hpp>

#include <functional>
#include <thread>

using namespace kxtest;

namespace handfile {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A scanner in calibration mode at 800 x 600 whose description names a
// hand file.
struct HandDeviceText : DeviceText
{
    explicit HandDeviceText(const std::string& handFile = "\"hand.json\"")
    {
        depthStreams = R"([{"format": 3, "width": 160, "height": 100, "fps": 20},
                           {"format": 4, "width": 800, "height": 600, "fps": 10}])";
        colourStreams = R"([{"format": 1, "width": 800, "height": 600, "fps": 10}])";
        extra = R"(, "calibration": {"size": [800, 600], "handFile": )" + handFile + "}";
    }
};

const sim::CalibRenderer& renderer()
{
    static const sim::CalibRenderer r(sim::scaleCalibScanner(sim::makeType16Scanner(), kWidth, kHeight).rig,
                                      sim::makeSimBoard());
    return r;
}

// The board pose of a step of the calibration plan, as the file's 16 numbers.
std::string stepPoseNumbers(DIZ::Matrix4x4& pose)
{
    pose = sim::stepBoardPose(renderer(), sim::type16CalibrationSteps().at(2));
    std::string text = "[";
    for (int i = 0; i < 16; ++i) {
        text += (i ? ", " : "") + std::to_string(pose(i / 4, i % 4));
    }
    return text + "]";
}

int leftCorners(const kx::IFrame& pair)
{
    static const KX::Calibration::BoardDetector detector(KX::Calibration::BoardDescription{});
    cv::Mat image(pair.getHeight(), pair.getWidth(), CV_8UC1, const_cast<std::uint8_t*>(pair.getPlaneData(1)));
    KX::Calibration::BoardDetection found;
    return detector.detect(image, found) ? static_cast<int>(found.ids.size()) : 0;
}

std::string qrText(const kx::IFrame& colour)
{
    cv::Mat rgb(colour.getHeight(), colour.getWidth(), CV_8UC3, const_cast<std::uint8_t*>(colour.getData()));
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::wechat_qrcode::WeChatQRCode reader;
    const std::vector<std::string> texts = reader.detectAndDecode(grey);
    return texts.size() == 1 ? texts.front() : std::string();
}

class HandFileTest : public KxTest
{
protected:
    void writeHand(const std::string& text)
    {
        ASSERT_TRUE(util::writeFileAtomic(m_dir.fileStd("hand.json"), text)) << text;
    }

    // Takes image sets until one passes (at most `sets` of them).
    bool setShows(const std::shared_ptr<kx::ICamera>& camera,
                  const std::function<bool(const kx::IFrame& pair, const kx::IFrame& colour)>& test, int sets = 30)
    {
        for (int i = 0; i < sets; ++i) {
            std::shared_ptr<kx::IFrame> pair;
            std::shared_ptr<kx::IFrame> colour;
            std::vector<std::shared_ptr<kx::IFrame>> extra;
            if (camera->getPairFrame(pair, colour, extra, 10000) != kx::ErrorCode::Ok || !pair || !colour) {
                ADD_FAILURE() << "no image set";
                return false;
            }
            if (test(*pair, *colour)) {
                return true;
            }
        }
        return false;
    }
};

// The file's text: what it says, and what is refused.
TEST(CalibHandFileText, SaysTheHandOrIsRefused)
{
    using kx::detail::CalibHand;
    using kx::detail::CalibHandFile;
    // The stand-in QR pose puts the distance into the translation.
    const CalibHandFile::QrPose qrPose = [](double distance) {
        DIZ::Matrix4x4 m = DIZ::Matrix4x4::Identity();
        m(2, 3) = distance;
        return m;
    };
    DIZ::Matrix4x4 given = DIZ::Matrix4x4::Identity();
    given(0, 1) = -1.0;
    given(1, 0) = 1.0;
    given(0, 0) = given(1, 1) = 0.0;
    given(0, 3) = 12.5;
    given(2, 3) = 260.0;
    const std::string givenText = "[0, -1, 0, 12.5, 1, 0, 0, 0, 0, 0, 1, 260, 0, 0, 0, 1]";

    struct Good
    {
        std::string text;
        bool inView;
        double blur;
        double z;  // translation along the camera's axis
        bool rotated;
    };
    const Good good[] = {
        {R"({"inView": false})", false, 0.0, 0.0, false},
        {R"({"inView": false, "pose": "anything", "blur": 2})", false, 2.0, 0.0, false},
        {R"({"pose": "qr"})", true, 0.0, CalibHandFile::kQrDistance, false},
        {R"({"inView": true, "pose": "qr", "distance": 210, "blur": 1.5})", true, 1.5, 210.0, false},
        {R"({"inView": true, "pose": )" + givenText + "}", true, 0.0, 260.0, true},
    };
    for (const Good& g : good) {
        CalibHand hand;
        hand.blurSigma = 9.0;
        std::string why;
        ASSERT_TRUE(CalibHandFile::parse(g.text, qrPose, hand, why)) << g.text << ": " << why;
        EXPECT_EQ(hand.inView, g.inView) << g.text;
        EXPECT_EQ(hand.blurSigma, g.blur) << g.text;
        if (g.inView) {
            EXPECT_EQ(hand.boardToLeft(2, 3), g.z) << g.text;
            if (g.rotated) {
                for (int i = 0; i < 16; ++i) {
                    EXPECT_EQ(hand.boardToLeft(i / 4, i % 4), given(i / 4, i % 4)) << i;
                }
            }
        }
    }

    const std::string bad[] = {
        "",
        R"({"inView": tr)",
        "[1, 2]",
        R"({"inView": "yes", "pose": "qr"})",
        R"({"inView": true})",
        R"({"pose": "side"})",
        R"({"pose": [1, 2, 3]})",
        R"({"pose": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 250, 0, 0, 1, 1]})",
        R"({"pose": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, "a", 0, 0, 0, 1]})",
        R"({"pose": "qr", "distance": -5})",
        R"({"pose": "qr", "distance": "near"})",
        R"({"inView": false, "blur": 60})",
    };
    for (const std::string& text : bad) {
        CalibHand hand;
        hand.blurSigma = 7.0;
        std::string why;
        EXPECT_FALSE(CalibHandFile::parse(text, qrPose, hand, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
        EXPECT_EQ(hand.blurSigma, 7.0) << text << ": the hand changed";
    }
}

// The scanner follows its hand file while it streams: no file, no board;
// a pose of 16 numbers shows the board; a file that does not read leaves the
// hand as it was; out of view the board is gone; the QR pose makes the
// board's code readable in the colour image.
TEST_F(HandFileTest, ScannerFollowsTheFile)
{
    addDevice(HandDeviceText());
    auto camera = connect();
    ASSERT_EQ(camera->startStream(kx::Stream::Depth, kx::StreamInfo{kx::Format::Infrared, kWidth, kHeight, 0.0f}, 10000),
              kx::ErrorCode::Ok);
    ASSERT_EQ(camera->startStream(kx::Stream::Colour, kx::StreamInfo{kx::Format::Colour, kWidth, kHeight, 0.0f}),
              kx::ErrorCode::Ok);
    auto board = [](const kx::IFrame& pair, const kx::IFrame&) { return leftCorners(pair) >= 40; };
    auto noBoard = [](const kx::IFrame& pair, const kx::IFrame&) { return leftCorners(pair) == 0; };
    EXPECT_TRUE(setShows(camera, noBoard, 1)) << "a board without a hand file";

    DIZ::Matrix4x4 pose;
    writeHand(R"({"inView": true, "pose": )" + stepPoseNumbers(pose) + "}");
    ASSERT_TRUE(setShows(camera, board)) << "the board of the file's pose never showed";

    writeHand(R"({"inView": true, "pose": [1, 2, 3]})");
    // Looked at a few times by now, the file changed nothing.
    std::this_thread::sleep_for(4 * kx::detail::CalibHandFile::kCheckInterval);
    EXPECT_TRUE(setShows(camera, board, 1)) << "a file that does not read moved the hand";
    EXPECT_TRUE(setShows(camera, board, 1));

    writeHand(R"({"inView": false})");
    EXPECT_TRUE(setShows(camera, noBoard)) << "the board stayed in view";

    writeHand(R"({"inView": true, "pose": "qr", "distance": 250})");
    const std::string code = sim::simBoardQrText(KX::Calibration::BoardDescription{});
    EXPECT_TRUE(setShows(camera, [&](const kx::IFrame&, const kx::IFrame& colour) { return qrText(colour) == code; }))
        << "the board's QR code never read";
}

// The member names a file in the description's folder, or below it.
TEST_F(HandFileTest, MemberNamesAFileOfTheFolder)
{
    struct Case
    {
        std::string member;
        std::int32_t result;
    };
    const Case cases[] = {
        {"\"hand.json\"", kx::ErrorCode::Ok},
        {"\"sub/hand.json\"", kx::ErrorCode::Ok},
        {"\"../hand.json\"", kx::ErrorCode::InvalidArgument},
        {"\"/tmp/hand.json\"", kx::ErrorCode::InvalidArgument},
        {"5", kx::ErrorCode::InvalidArgument},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kx::sim::addDevice(HandDeviceText(c.member).text(), m_dir.pathStd(), false), c.result) << c.member;
        kx::sim::removeDevice(kSerial);
    }
    EXPECT_EQ(kx::sim::addDevice(HandDeviceText().text(), "", false), kx::ErrorCode::InvalidArgument)
        << "a description without a folder";
}

} // namespace handfile
