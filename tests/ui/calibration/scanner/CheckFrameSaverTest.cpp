// The check-frame saver: which capture of a group it writes, the file
// contents, linked groups, and the flush.

#include "ScannerModelFixture.h"

#include "CalibCheckImageDefinition.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace calibtest;

namespace {

constexpr int kW = 30;
constexpr int kH = 20;

std::vector<CalibFrameImages> captures(int count, int sharpIndex, bool withColour, bool eightBit, int seed = 0)
{
    std::vector<CalibFrameImages> frames;
    for (int i = 0; i < count; ++i) {
        const bool sharp = i == sharpIndex;
        CalibFrameImages capture;
        // Only the measured image (colour, or left without colour) is sharp.
        const bool leftSharp = sharp && !withColour;
        capture.left = eightBit ? greyImage(kW, kH, seed + i, leftSharp) : colourImage(kW, kH, seed + i, leftSharp);
        capture.right = eightBit ? greyImage(kW, kH, seed + 20 + i) : colourImage(kW, kH, seed + 20 + i);
        if (withColour)
            capture.colour = colourImage(kW, kH, seed + 40 + i, sharp);
        frames.push_back(capture);
    }
    return frames;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace

TEST(CheckFrameSaver, FiveCapturesWriteTheThirdSharpestByteForByte)
{
    nltest::TempDir dir;
    const std::vector<CalibFrameImages> frames = captures(5, 2, true, true);
    CalibCheckImageDefinition saver;
    saver.addFrames(dir.path(), frames, 0);
    saver.stopAndFlush();

    const QByteArray left = fileBytes(dir.file("dataL0.bin"));
    const QByteArray right = fileBytes(dir.file("dataR0.bin"));
    const QByteArray colour = fileBytes(dir.file("data-0.bin"));
    EXPECT_EQ(left.size(), kW * kH);
    EXPECT_EQ(colour.size(), kW * kH * 3);
    EXPECT_EQ(left, rawBytes(frames[2].left, false));
    EXPECT_EQ(right, rawBytes(frames[2].right, false));
    EXPECT_EQ(colour, rawBytes(frames[2].colour, true));
    // Exactly the three files of number 0 (no temporaries left behind).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(CheckFrameSaver, ChoosesTheCaptureByTheMeasuredImage)
{
    struct Case
    {
        const char* name;
        std::vector<CalibFrameImages> frames;
        int expected;
    };
    std::vector<Case> cases;
    // 8-bit infrared without colour: measured as single-channel grey.
    cases.push_back({"grey IR, no colour", captures(4, 1, false, true), 1});
    // 24-bit infrared without colour: the left image's three channels.
    cases.push_back({"24-bit IR, no colour", captures(3, 2, false, false), 2});
    // Equal values keep the first capture (identical left images, rights
    // tell the captures apart).
    {
        std::vector<CalibFrameImages> same = captures(3, -1, false, true);
        for (CalibFrameImages& capture : same)
            capture.left = same.front().left;
        cases.push_back({"equal values", same, 0});
    }
    // Images too small to measure: capture 0.
    {
        std::vector<CalibFrameImages> tiny;
        for (int i = 0; i < 3; ++i)
            tiny.push_back({greyImage(2, 2, i), greyImage(2, 2, i + 5), QImage()});
        cases.push_back({"nothing measurable", tiny, 0});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nltest::TempDir dir;
        CalibCheckImageDefinition saver;
        saver.addFrames(dir.path(), c.frames, 4);
        saver.stopAndFlush();
        const CalibFrameImages& chosen = c.frames[static_cast<std::size_t>(c.expected)];
        EXPECT_EQ(fileBytes(dir.file("dataL4.bin")), rawBytes(chosen.left, false));
        EXPECT_EQ(fileBytes(dir.file("dataR4.bin")), rawBytes(chosen.right, false));
        EXPECT_EQ(fileBytes(dir.file("dataR4.bin")).size(), chosen.right.width() * chosen.right.height());
        EXPECT_FALSE(QFile::exists(dir.file("data-4.bin")));
    }
}

TEST(CheckFrameSaver, LinkedGroupsAreWrittenWithTheirOwnMainGroupsChoice)
{
    nltest::TempDir dir;
    const QStringList laser{dir.file("imgD0"), dir.file("imgD1"), dir.file("imgD2")};
    for (const QString& folder : laser)
        QDir().mkpath(folder);

    // Two capture cycles queued back to back; the first chooses capture 0,
    // the second capture 2. Each linked group holds captures of its own.
    CalibCheckImageDefinition saver;
    std::vector<std::vector<std::vector<CalibFrameImages>>> linked(2);
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int slot = 0; slot < 4; ++slot) {
            std::vector<CalibFrameImages> group = captures(3, -1, slot == 3, true, 100 * (cycle + 1) + 10 * slot);
            linked[cycle].push_back(group);
            if (slot < 3)
                saver.addLinkedFrames(laser[slot], group, cycle, QStringLiteral("data"));
            else
                saver.addLinkedFrames(dir.path(), group, cycle, QStringLiteral("syncData"));
        }
        saver.addFrames(dir.path(), captures(3, cycle == 0 ? 0 : 2, false, true, 50 * cycle), cycle);
    }
    saver.stopAndFlush();

    for (int cycle = 0; cycle < 2; ++cycle) {
        const std::size_t chosen = cycle == 0 ? 0 : 2;
        for (int slot = 0; slot < 3; ++slot) {
            SCOPED_TRACE(testing::Message() << "cycle " << cycle << " direction " << slot);
            const CalibFrameImages& capture = linked[cycle][slot][chosen];
            EXPECT_EQ(fileBytes(QStringLiteral("%1/dataL%2.bin").arg(laser[slot]).arg(cycle)),
                      rawBytes(capture.left, false));
            EXPECT_EQ(fileBytes(QStringLiteral("%1/dataR%2.bin").arg(laser[slot]).arg(cycle)),
                      rawBytes(capture.right, false));
        }
        const CalibFrameImages& sync = linked[cycle][3][chosen];
        EXPECT_EQ(fileBytes(dir.file(QStringLiteral("syncDataL%1.bin").arg(cycle))), rawBytes(sync.left, false));
        EXPECT_EQ(fileBytes(dir.file(QStringLiteral("syncData-%1.bin").arg(cycle))), rawBytes(sync.colour, true));
    }
}

TEST(CheckFrameSaver, FlushWritesEverythingQueuedAndTheThreadRunsAgain)
{
    nltest::TempDir dir;
    CalibCheckImageDefinition saver;
    // A group whose folder is missing is logged and skipped; the rest are
    // written.
    saver.addFrames(dir.file("missing"), captures(2, 0, true, true), 99);
    for (int number = 0; number < 8; ++number)
        saver.addFrames(dir.path(), captures(2, number % 2, true, true, number), number);
    saver.stopAndFlush();
    for (int number = 0; number < 8; ++number) {
        for (const char* side : {"L", "R", "-"})
            EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("data%1%2.bin").arg(side).arg(number))))
                << side << number;
    }
    EXPECT_FALSE(QFile::exists(dir.file("missing/dataL99.bin")));

    // A linked group with no main group after it stays queued over a
    // flush and goes with the next main group.
    const std::vector<CalibFrameImages> orphan = captures(2, -1, false, true, 70);
    saver.addLinkedFrames(dir.path(), orphan, 20, QStringLiteral("syncData"));
    saver.stopAndFlush();
    EXPECT_FALSE(QFile::exists(dir.file("syncDataL20.bin")));

    saver.addFrames(dir.path(), captures(2, 1, false, true, 80), 21);
    saver.stopAndFlush();
    EXPECT_TRUE(QFile::exists(dir.file("dataL21.bin")));
    EXPECT_EQ(fileBytes(dir.file("syncDataL20.bin")), rawBytes(orphan[1].left, false));
}
