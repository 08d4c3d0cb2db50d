/*
 * Checks nl::FrameData, the wrapper that create() builds around a kx::IFrame, against a fake
 * library frame whose content each test sets. The tests change the fake and read back through the
 * wrapper, which tells values passed straight on from those that are translated or copied. Image
 * data stays in the library frame, while marker and point lists are copied into vectors the
 * wrapper owns. The wrapper shares ownership of the library frame, so the data pointers it returns
 * hold only while something keeps that frame alive.
 */
#include "FrameData.h"

#include "IFrame.h"
#include "KxError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A library frame with whatever content a test gives it.
class FakeFrame : public kx::IFrame
{
public:
    std::int32_t format = 3;
    std::vector<std::uint8_t> data;
    kx::FrameInformation information{};
    std::vector<kx::MarkerRecord> markers;
    std::vector<kx::PointRecord> points;

    bool getFlag() const override { return true; }
    double getTimestamp() const override { return 42.5; }
    const std::uint8_t* getPlaneData(std::int32_t plane) const override
    {
        return plane == 0 && !data.empty() ? data.data() : nullptr;
    }
    const std::uint8_t* getData() const override { return data.empty() ? nullptr : data.data(); }
    std::int32_t writeData(std::int32_t offset, const void* source, std::int32_t count) override
    {
        // The sign checks come first because a negative offset would turn into a huge size_t.
        // Widening the offset before adding keeps the sum from overflowing 32 bits.
        if (!source || offset < 0 || count < 0 || static_cast<std::size_t>(offset) + count > data.size()) {
            return kx::ErrorCode::InvalidArgument;
        }
        std::memcpy(data.data() + offset, source, static_cast<std::size_t>(count));
        return kx::ErrorCode::Ok;
    }
    std::int32_t getDataSize() const override { return static_cast<std::int32_t>(data.size()); }
    std::int32_t getWidth() const override { return 4; }
    std::int32_t getHeight() const override { return 2; }
    std::int32_t getFormat() const override { return format; }
    const kx::FrameInformation* getInformation() const override { return &information; }
    const std::vector<kx::MarkerRecord>& getMarkers() const override { return markers; }
    const std::vector<kx::PointRecord>& getPoints() const override { return points; }
};

TEST(FrameData, FormatFromLibraryCode)
{
    struct Case
    {
        std::int32_t code;
        std::int32_t format;
    };
    // Codes 2, 5, 266 and -1 have no format of their own and all fall back to 8.
    const Case cases[] = {{3, 0}, {4, 1}, {260, 2}, {261, 3}, {262, 4}, {0, 5}, {1, 6}, {265, 7},
                          {2, 8}, {5, 8}, {266, 8}, {-1, 8}};
    for (const Case& c : cases) {
        auto raw = std::make_shared<FakeFrame>();
        raw->format = c.code;
        auto frame = nl::FrameData::create(raw, 0);
        EXPECT_EQ(frame->getFormat(), c.format) << c.code;
    }
}

TEST(FrameData, PassesTheLibraryFrameThrough)
{
    auto raw = std::make_shared<FakeFrame>();
    raw->data = {1, 2, 3, 4, 5, 6, 7, 8};
    raw->information.keyCode = -3;
    raw->information.keyPressed = 1;
    raw->information.keyValue = 77;
    // The byte 0xff is -1 as a signed 8-bit value, so the index must come back as -1 and not 255.
    raw->information.subFrameIndex = static_cast<std::int8_t>(0xff);
    raw->information.motion.angularVelocity[2] = 0.5;
    auto frame = nl::FrameData::create(raw, 1);

    EXPECT_TRUE(frame->getFlag());
    EXPECT_DOUBLE_EQ(frame->getTimestamp(), 42.5);
    EXPECT_EQ(frame->getData(), raw->data.data());  // no copy
    EXPECT_EQ(frame->getPlaneData(0), raw->data.data());
    EXPECT_EQ(frame->getDataSize(), 8);
    EXPECT_EQ(frame->getWidth(), 4);
    EXPECT_EQ(frame->getHeight(), 2);
    const nl::FrameInfoHeader header = frame->getInfoHeader();
    EXPECT_EQ(header.keyCode, -3);
    EXPECT_EQ(header.keyPressed, 1);
    EXPECT_EQ(header.keyValue, 77);
    EXPECT_EQ(frame->getSubFrameIndex(), -1);
    EXPECT_DOUBLE_EQ(frame->getMotionRecord().angularVelocity[2], 0.5);

    const std::uint8_t patch[2] = {9, 9};
    // Offset 6 plus 2 bytes ends exactly at the size of 8, so the write is allowed. It must land
    // in the library frame itself.
    EXPECT_EQ(frame->frameOperation5(6, patch, 2), 0);
    EXPECT_EQ(raw->data[7], 9);
    // Here 7 + 2 = 9 passes the end of the 8 bytes, and the refusal comes back as a nonzero code.
    EXPECT_NE(frame->frameOperation5(7, patch, 2), 0);
}

TEST(FrameData, EmptyFrames)
{
    EXPECT_FALSE(nl::FrameData::create(nullptr, 0));

    auto raw = std::make_shared<FakeFrame>();  // no data
    auto frame = nl::FrameData::create(raw, 0);
    EXPECT_EQ(frame->getData(), nullptr);
    EXPECT_EQ(frame->getDataSize(), 0);
    EXPECT_TRUE(frame->getPoints().empty());
    EXPECT_TRUE(frame->getMarkers().empty());
}

TEST(FrameData, ListCopiesAreRefilledNotAppended)
{
    auto raw = std::make_shared<FakeFrame>();
    raw->format = 260;
    raw->points = {{1, 2, 3}, {4, 5, 6}};
    raw->markers = {{1, 2, 3, 0, 0, 1, 5.0}};
    auto frame = nl::FrameData::create(raw, 0);

    const std::vector<nl::PointRecord>& first = frame->getPoints();
    ASSERT_EQ(first.size(), 2u);
    // The point is added after create() and after the first read, so seeing it proves that each
    // getPoints() call reads the library list again.
    raw->points.push_back({7, 8, 9});
    const std::vector<nl::PointRecord>& second = frame->getPoints();
    EXPECT_EQ(&first, &second);  // the same copy, refilled
    ASSERT_EQ(second.size(), 3u);
    EXPECT_DOUBLE_EQ(second[2].z, 9.0);

    EXPECT_EQ(frame->getMarkers().size(), 1u);
    // Emptying the markers must leave the points alone, as the two lists are refilled separately.
    raw->markers.clear();
    EXPECT_TRUE(frame->getMarkers().empty());
    EXPECT_DOUBLE_EQ(frame->getPoints()[0].x, 1.0);
}

TEST(FrameData, KeepsTheLibraryFrameAlive)
{
    auto raw = std::make_shared<FakeFrame>();
    raw->data = {1, 2};
    std::weak_ptr<FakeFrame> watch = raw;
    // Moving raw gives up the test's only strong reference, so from here the wrapper alone keeps
    // the frame alive.
    auto frame = nl::FrameData::create(std::move(raw), 0);
    EXPECT_FALSE(watch.expired());
    const std::uint8_t* data = frame->getData();
    EXPECT_EQ(data[1], 2);
    // This releases the last owner, and the data pointer taken above dangles from here on.
    frame.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
