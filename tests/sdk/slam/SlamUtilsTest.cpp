/*
 * Tests the small helpers around the scanner code: reading images, lowering ASCII text, timing a
 * scope and reading a timer. The image test writes its own good and broken files to a temporary
 * folder and reads them back through ImageRead. The timing test listens on the shared logger
 * through an extra sink, so it has to put the logger's level and sinks back before it returns.
 */
#include "ImageUtils.h"
#include "ScopeTime.h"
#include "Timer.h"
#include "Utils.h"

#include "Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode and the string's own length keep zero bytes and line ends as given, which the cut
// picture needs.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

TEST(ImageUtils, ImageReadGivesBgrOrAnEmptyMatrix)
{
    nltest::TempDir dir;
    // A 3 x 2 picture, pixel (0, 0) pure red: stored BGR as (0, 0, 255).
    cv::Mat picture(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 128));
    picture.at<cv::Vec4b>(0, 0) = cv::Vec4b(0, 0, 255, 255);
    const std::string good = dir.fileStd("good.png");
    ASSERT_TRUE(cv::imwrite(good, picture));

    cv::Mat colour = AS::ImageUtils::ImageRead(good);
    ASSERT_FALSE(colour.empty());
    EXPECT_EQ(colour.type(), CV_8UC3);
    EXPECT_EQ(colour.cols, 3);
    EXPECT_EQ(colour.rows, 2);
    EXPECT_EQ(colour.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(colour.at<cv::Vec3b>(1, 2), cv::Vec3b(10, 20, 30));
    cv::Mat unchanged = AS::ImageUtils::ImageRead(good, -1);
    EXPECT_EQ(unchanged.type(), CV_8UC4);
    EXPECT_EQ(unchanged.at<cv::Vec4b>(1, 2), cv::Vec4b(10, 20, 30, 128));

    // Unreadable inputs: missing, empty path, a directory, garbage with a
    // picture's name, a picture cut short, an empty file.
    std::ifstream in(good, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeBytes(dir.fileStd("garbage.png"), "this is not a picture at all");
    writeBytes(dir.fileStd("cut.png"), bytes.substr(0, bytes.size() / 2));
    writeBytes(dir.fileStd("header.jpg"), std::string("\xFF\xD8\xFF\xE0", 4));
    writeBytes(dir.fileStd("empty.png"), "");
    const std::string bad[] = {dir.fileStd("missing.png"), "", dir.pathStd(), dir.fileStd("garbage.png"),
                               dir.fileStd("cut.png"), dir.fileStd("header.jpg"), dir.fileStd("empty.png")};
    for (const std::string& path : bad) {
        EXPECT_TRUE(AS::ImageUtils::ImageRead(path).empty()) << path;
        EXPECT_TRUE(AS::ImageUtils::ImageRead(path, -1).empty()) << path;
    }
}

TEST(SlamUtils, ToLowerChangesOnlyAsciiCapitals)
{
    // The characters @ [ ` { sit directly before and after the ranges A-Z and a-z, so a range
    // check that is off by one would change them. The bytes of the non-ASCII letter must pass
    // through untouched.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"PLY", "ply"}, {"Obj.Mtl", "obj.mtl"}, {"@[`{AZaz09", "@[`{azaz09"}, {"ÄB\xC3\x84", "Äb\xC3\x84"}};
    for (const auto& c : cases) {
        EXPECT_EQ(AS::Utils::ToLower(c.first), c.second) << c.first;
    }
}

TEST(SlamUtils, ScopeTimeLogsItsNameAtDebugLevel)
{
    auto logger = nl::Logger::get("")->logger();
    // The logger is shared with other tests, so its level is kept here and set back at the end.
    const auto level = logger->level();
    std::ostringstream text;
    // The sink refers to the local text stream. Leaving the test with the sink still attached
    // would let later log calls write to a destroyed stream, so the checks up to its removal do
    // not return early.
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(text);
    logger->sinks().push_back(sink);
    const auto count = [&text](const std::string& needle) {
        const std::string all = text.str();
        int n = 0;
        for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) {
            ++n;
        }
        return n;
    };
    logger->set_level(spdlog::level::debug);
    {
        AS::ScopeTime scope("handleScanning");
        // The line is written when the scope ends, so nothing may be logged while the object is
        // alive.
        EXPECT_EQ(count("handleScanning"), 0);
    }
    EXPECT_EQ(count("handleScanning took "), 1);
    logger->set_level(spdlog::level::info);
    { AS::ScopeTime scope("process"); }
    EXPECT_EQ(count("process took"), 0);
    logger->set_level(level);
    auto& sinks = logger->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());

    AS::Timer timer;
    const double first = timer.elapsedMs();
    EXPECT_GE(first, 0.0);
    // Two readings taken in quick succession may be equal, so the test asks only that time does
    // not run backwards.
    EXPECT_GE(timer.elapsedMs(), first);
    const auto t0 = AS::Timer::GetTime();
    EXPECT_GE(t0, 0);
    EXPECT_GE(AS::Timer::GetTime(), t0);
}

} // namespace
