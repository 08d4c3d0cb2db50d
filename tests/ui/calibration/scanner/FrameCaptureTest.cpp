// Frame capture: the codes reported per frame, which frames are stored, the
// frame gate of the accuracy check, image-set deliveries, and the frame
// conversion.

#include "ScannerModelFixture.h"

#include "IFrameData.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace calibtest;

namespace {

// Unpacks the first argument of each recorded signal, in the order of emission, so a whole run can
// be compared with one list of codes.
std::vector<int> reportedCodes(const QSignalSpy& spy)
{
    std::vector<int> codes;
    for (const QList<QVariant>& arguments : spy)
        codes.push_back(arguments.at(0).value<nl::FrameCheckResult>().code);
    return codes;
}

// An infrared pair frame (planes 1 and 2 one after the other) or a colour
// frame, with bytes of its own.
class PairFrame : public nl::IFrameData
{
public:
    // The pattern must not repeat where a wrong offset could land. Byte 0 is 0, while byte 256 is
    // (1792 + 19) & 0xff = 19, so the i / 13 part tells apart positions that i * 7 alone would
    // make equal.
    PairFrame(int width, int height, int bytesPerPixel, int planes)
        : m_width(width), m_height(height), m_data(static_cast<std::size_t>(width * height * bytesPerPixel * planes))
    {
        for (std::size_t i = 0; i < m_data.size(); ++i)
            m_data[i] = static_cast<std::uint8_t>((i * 7 + i / 13) & 0xff);
        // Counted in pixels, which is the plane's size in bytes only at one byte per pixel. The
        // three-byte colour frame has a single plane at offset 0, so it does not depend on this.
        m_planeSize = static_cast<std::size_t>(width * height);
        m_planes = planes;
    }
    bool getFlag() const override { return false; }
    double getTimestamp() const override { return 0.0; }
    const std::uint8_t* getPlaneData(std::int32_t plane) const override
    {
        // Planes are numbered from 1. In a pair frame plane 1 starts at byte 0 and plane 2 at
        // width * height; 0 and 3 give null.
        if (plane < 1 || plane > m_planes)
            return nullptr;
        return m_data.data() + m_planeSize * static_cast<std::size_t>(plane - 1);
    }
    const std::uint8_t* getData() const override { return m_data.data(); }
    std::int32_t frameOperation5(std::int32_t, const void*, std::int32_t) override { return -1; }
    std::int32_t getDataSize() const override { return static_cast<std::int32_t>(m_data.size()); }
    std::int32_t getWidth() const override { return m_width; }
    std::int32_t getHeight() const override { return m_height; }
    // Fixed for both uses of the class, so the colour frame reports it too.
    std::int32_t getFormat() const override { return nl::FrameFormat::Infrared; }
    nl::FrameInfoHeader getInfoHeader() const override { return {}; }
    nl::MotionRecord getMotionRecord() const override { return {}; }
    std::int32_t getSubFrameIndex() const override { return 0; }
    const std::vector<nl::MarkerRecord>& getMarkers() override { return m_markers; }
    const std::vector<nl::PointRecord>& getPoints() override { return m_points; }

    const std::uint8_t* bytes() const { return m_data.data(); }

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_data;
    std::size_t m_planeSize = 0;
    int m_planes = 0;
    // The getters return references, so even the empty lists have to be members that live as long
    // as the frame.
    std::vector<nl::MarkerRecord> m_markers;
    std::vector<nl::PointRecord> m_points;
};

} // namespace

// The six frames form groups of two, one and three. A mark may move by up to pixelDiff: 100 to 104
// is 4 and stays in the group, 104 to 109 is 5 and starts a new one. The comparison is with the
// last stored frame, not with the first of the group, since 109 is compared with 104. Only the
// third group reaches picNum 3.
TEST_F(ScannerModelTest, NewGroupCodesAndMovedMarks)
{
    mgr->settings.picNum = 3;
    mgr->settings.pixelDiff = 4;
    ASSERT_TRUE(initModel(kPlainSerial));
    QSignalSpy info(model.get(), &CalibrationScannerModel::sigFrameInfo);
    QSignalSpy ended(model.get(), &CalibrationScannerModel::sigStepEnd);
    model->setCheckType(3, true);
    model->resumeFrames();

    mgr->scriptFrames({
        passing(boardPoints(4, 100.0)), // first of the step: a new group
        passing(boardPoints(4, 104.0)), // moved exactly pixelDiff: same group
        passing(boardPoints(4, 109.0)), // moved 5 px from the last stored: restarts
        passing(boardPoints(3, 109.0)), // fewer marks than the last stored: restarts
        passing(boardPoints(3, 109.0)),
        passing(boardPoints(3, 110.0)),
    });
    for (int i = 0; i < 6; ++i)
        deliverPlainSet(i);

    // A passing check is scripted as code 0; the 8 comes from the model and marks the first frame
    // of a new group.
    EXPECT_EQ(reportedCodes(info), (std::vector<int>{8, 0, 8, 8, 0, 0}));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(1).toInt(), 0);
    // Three frames complete one image, so the index is 1 even though six frames were delivered.
    EXPECT_EQ(model->getImageIndex(), 1);
}

// Runs one frame per row through a model set up for that row. The rows differ in check type, gate
// setting, practice mode and check result, and each states the code shown, whether the frame was
// stored and whether the gate signalled.
TEST_F(ScannerModelTest, WhichFramesAreStoredAndGated)
{
    struct Case
    {
        const char* name;
        int type;
        int errorCheck;
        bool practice;
        int code;
        bool reconSuccess;
        int reported; // code in sigFrameInfo
        bool stored;
        int crudeErrors;
    };
    // Rows that differ in one value show the rule. Without reconstruction, type 3 does not store
    // the frame and type 2 does. Code 3 in a check is a gate error only when reconstruction failed
    // as well. Codes 9 and 10 never reach the gate, even with errorCheck 2. In practice mode a
    // passed frame keeps code 0 instead of the 8 of a new group.
    const std::vector<Case> cases{
        {"calibration, passed", 3, 0, false, 0, true, 8, true, 0},
        {"calibration without reconstruction", 3, 0, false, 0, false, 8, false, 0},
        {"crude calibration without reconstruction", 2, 0, false, 0, false, 8, true, 0},
        {"out of region: neither gated nor stored", 1, 2, false, 9, false, 9, false, 0},
        {"no board: not gated, not stored", 1, 2, false, 10, false, 10, false, 0},
        {"check, errorCheck 0, reconstructed", 1, 0, false, 0, true, 8, true, 0},
        {"check, errorCheck 1, reconstructed", 1, 1, false, 0, true, 8, true, 0},
        {"check, errorCheck 2: every frame is a gate error", 1, 2, false, 0, true, 8, false, 1},
        {"check, pose failed, not reconstructed", 1, 0, false, 3, false, 3, false, 1},
        {"check, pose failed, reconstructed", 1, 0, false, 3, true, 3, false, 0},
        {"practice: shown, never stored", 3, 0, true, 0, true, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp once before the body; calling it again per row lets each row
        // start anew and apply its own settings before initModel.
        SetUp();
        mgr->settings.errorCheck = c.errorCheck;
        // A limit of 1 makes the first gate error signal at once, so a single frame is enough to
        // see it.
        mgr->settings.errorFrameCount = 1;
        ASSERT_TRUE(initModel(kPlainSerial));
        QSignalSpy info(model.get(), &CalibrationScannerModel::sigFrameInfo);
        QSignalSpy crude(model.get(), &CalibrationScannerModel::sigCrudeCheckError);
        model->setPracticeMode(c.practice);
        model->setCheckType(c.type, true);
        model->resumeFrames();
        mgr->scriptFrames({answerOf(c.code, c.reconSuccess)});
        deliverPlainSet(1);
        EXPECT_EQ(reportedCodes(info), std::vector<int>{c.reported});
        // Storage is seen through the index, which moves on with the one stored frame and stays 0
        // for a frame that was turned away.
        EXPECT_EQ(model->getImageIndex(), c.stored ? 1 : 0);
        EXPECT_EQ(crude.count(), c.crudeErrors);
        // Ends this row's model before the next SetUp.
        model.reset();
    }
}

// With errorCheck 2 each passing frame counts as a gate error, so five deliveries give five
// errors. The limit of 3 keeps the first two quiet; the third signals, and so does each one after
// it, which gives 0, 0, 1, 2, 3.
TEST_F(ScannerModelTest, GateErrorsSignalFromTheLimitOn)
{
    mgr->settings.errorCheck = 2;
    mgr->settings.errorFrameCount = 3;
    ASSERT_TRUE(initModel(kLaserSerial));
    QSignalSpy crude(model.get(), &CalibrationScannerModel::sigCrudeCheckError);
    model->setCheckType(1, true);
    model->stopBoardReading();
    model->resumeFrames();
    std::vector<int> counts;
    for (int i = 0; i < 5; ++i) {
        deliverLaserSet(i);
        counts.push_back(crude.count());
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 1, 2, 3}));
    // Frames turned away by the gate are not stored, so the index does not move.
    EXPECT_EQ(model->getImageIndex(), 0);
}

TEST_F(ScannerModelTest, ImageSetsThatAreShortOrPausedAreNotTested)
{
    ASSERT_TRUE(initModel(kLaserSerial));
    QSignalSpy shown(model.get(), &CalibrationScannerModel::sigReceiveFrameL);
    model->setCheckType(3, true);
    model->stopBoardReading();

    // Paused (as after setCheckType): shown, not tested.
    deliverLaserSet(1);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(mgr->count("checkFrame"), 0);

    model->resumeFrames();
    // Three kinds: neither shown nor tested.
    deliverLaserSet(2, 3);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(mgr->count("checkFrame"), 0);

    // A whole set: the plain pair (key 4) is tested against the current
    // step, as three-byte pixels.
    deliverLaserSet(3);
    EXPECT_EQ(shown.count(), 2);
    // One check in total also shows that the paused set and the short set were not kept back and
    // tested later. The assertion has to stop the test here, because front needs an entry.
    ASSERT_EQ(mgr->frameCalls().size(), 1u);
    const FakeCalibrationMgr::FrameCall call = mgr->frameCalls().front();
    EXPECT_EQ(call.kind, 3);
    EXPECT_EQ(call.step, 0);
    // The fake records a width only for a view with pixels, so these two lines also prove that
    // both images arrived filled.
    EXPECT_EQ(call.leftWidth, kWidth);
    EXPECT_EQ(call.colourWidth, kWidth);
}

// Both conversions run on a model that was made but not initialised. The first turns the grey pair
// into three-byte images, the second keeps it at 8 bits.
TEST_F(ScannerModelTest, ConvertsFramesIntoImages)
{
    makeModel();
    // 30 pixels a row: the images' rows are padded, the frames' are not.
    auto pair = std::make_shared<PairFrame>(kWidth, kHeight, 1, 2);
    auto colour = std::make_shared<PairFrame>(kWidth, kHeight, 3, 1);
    QImage left;
    QImage right;
    QImage colourImageOut;
    model->convertFrames(pair, colour, left, right, colourImageOut);
    // Checked before the bytes, since the comparisons below depend on the pixel format.
    ASSERT_EQ(left.format(), QImage::Format_RGB888);
    ASSERT_EQ(colourImageOut.format(), QImage::Format_RGB888);
    const QByteArray leftPlane(reinterpret_cast<const char*>(pair->bytes()), kWidth * kHeight);
    // The second plane follows the first without a gap, so the right image starts kWidth * kHeight
    // bytes in.
    const QByteArray rightPlane(reinterpret_cast<const char*>(pair->bytes()) + kWidth * kHeight, kWidth * kHeight);
    // QImage aligns rows to 4 bytes: 30 pixels take 90 bytes padded to 92 at three bytes per
    // pixel, and 30 padded to 32 at one byte. The comparison therefore has to leave the padding
    // out.
    EXPECT_EQ(rawBytes(left, false), leftPlane);
    EXPECT_EQ(rawBytes(right, false), rightPlane);
    EXPECT_EQ(rawBytes(colourImageOut, true),
              QByteArray(reinterpret_cast<const char*>(colour->bytes()), kWidth * kHeight * 3));

    QImage greyLeft;
    QImage greyRight;
    // Its width of 4 differs from kWidth, so writing a converted image into it would show.
    QImage untouched = colourImage(4, 4, 1);
    model->convertFramesKeepGrey(pair, nullptr, greyLeft, greyRight, untouched);
    EXPECT_EQ(greyLeft.format(), QImage::Format_Indexed8);
    EXPECT_EQ(rawBytes(greyLeft, false), leftPlane);
    EXPECT_EQ(rawBytes(greyRight, false), rightPlane);
    EXPECT_EQ(untouched.width(), 4); // no colour frame: left as it was
}
