// Board reconstruction from stored pairs: the rule board, the points in
// left-camera millimetres, neighbour spacing, refusals.

#include "BoardRenderForTest.h"
#include "CameraCalibration.h"
#include "WorkFolderForTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KX::Calibration;
using namespace calibtest;

namespace reconstruction_test {

// Stores one board pose as both cameras see it. The pose is given in the left camera's frame, and
// rightPose() carries it over to the right camera; rendering both sides with the same pose would
// lose the disparity that reconstruction depends on. The index n becomes part of both file names.
void writePair(const WorkFolder& folder, int n, const Pose& pose)
{
    folder.writeFrame("check/dataL" + std::to_string(n) + ".bin", renderView(standardFace(), leftCamera(), pose));
    folder.writeFrame("check/dataR" + std::to_string(n) + ".bin",
                      renderView(standardFace(), rightCamera(), rightPose(pose)));
}

} // namespace reconstruction_test

using namespace reconstruction_test;

TEST(CameraReconstruction, RuleBoardAndNeighbourSpacing)
{
    WorkFolder folder;
    CameraReconstruction rec;
    // There is no target until setWorkDir() has succeeded.
    EXPECT_EQ(rec.getTargetInfo(), nullptr);
    ASSERT_EQ(rec.setWorkDir(folder.path(), 1600, 1200), kCalibOk);
    // Matches the files writePair() stores, which hold one byte per pixel.
    rec.setIsImage(false);
    const auto* rule = dynamic_cast<const RuleCalibrationTargetInfo*>(rec.getTargetInfo());
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->targetType, 4);
    EXPECT_EQ(rule->rowCnt, 16); // ids to a row
    EXPECT_EQ(rule->colCnt, 9);  // rows
    EXPECT_FLOAT_EQ(rule->spacing, 20.0f);

    const BoardDescription board;
    struct Case
    {
        double distance, lr, fb;
    } cases[] = {{250.0, 0.0, 0.0}, {250.0, 8.0, -5.0}, {300.0, -20.0, 15.0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const Pose pose = placeBoard(board, c.distance, c.lr, c.fb, {800, 600}, leftCamera());
        writePair(folder, n, pose);
        // The three outputs start with junk entries. The size checks below then show that the call
        // replaces old content instead of appending to it.
        std::vector<Point3d> pts{{9.0, 9.0, 9.0}};
        std::vector<int> ids{77};
        std::vector<double> extra{5.0};
        const std::string base = folder.path() + "/check/data";
        const int count = rec.ReconstructionPoints(base + "L" + std::to_string(n) + ".bin",
                                                   base + "R" + std::to_string(n) + ".bin", pts, ids, &extra);
        // ASSERT rather than EXPECT, because the loop below indexes all three vectors up to count.
        // Part of the board is enough: 20 points out of 16 x 9 = 144.
        ASSERT_GE(count, 20);
        ASSERT_EQ(pts.size(), size_t(count));
        ASSERT_EQ(ids.size(), size_t(count));
        ASSERT_EQ(extra.size(), size_t(count));
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        // Every point where the pose puts it; every pair of row neighbours
        // 20 mm apart.
        double worstPoint = 0.0, worstSpacing = 0.0;
        for (int k = 0; k < count; ++k) {
            // An id counts along the rows, 16 to a row. Id 35 gives column 35 % 16 = 3 and row 35
            // / 16 = 2, so it lies at (60, 40, 0) mm on the board before the pose moves it into
            // the left camera's frame.
            const cv::Vec3d truth = pose.R * cv::Vec3d((ids[size_t(k)] % 16) * 20.0, (ids[size_t(k)] / 16) * 20.0, 0.0)
                                    + pose.t;
            const cv::Vec3d p(std::get<0>(pts[size_t(k)]), std::get<1>(pts[size_t(k)]), std::get<2>(pts[size_t(k)]));
            worstPoint = std::max(worstPoint, cv::norm(p - truth));
            // Relies on the ascending ids checked above, which put row neighbours next to each
            // other in the list. A gap in the ids is skipped, and so is the end of a row: ids 15
            // and 16 are consecutive but lie at opposite ends of two rows, about 300 mm apart.
            if (k + 1 < count && ids[size_t(k) + 1] == ids[size_t(k)] + 1 && ids[size_t(k)] % 16 != 15) {
                const cv::Vec3d q(std::get<0>(pts[size_t(k) + 1]), std::get<1>(pts[size_t(k) + 1]),
                                  std::get<2>(pts[size_t(k) + 1]));
                worstSpacing = std::max(worstSpacing, std::abs(cv::norm(q - p) - 20.0));
            }
            EXPECT_LT(extra[size_t(k)], 0.1);
        }
        EXPECT_LT(worstPoint, 0.3);
        EXPECT_LT(worstSpacing, 0.1);
        std::printf("[ reconstruction ] %d points, worst point %.3f mm, worst spacing error %.3f mm\n", count,
                    worstPoint, worstSpacing);
        // Moves on to fresh file names, so a case cannot read the frames of the one before.
        ++n;
    }
}

TEST(CameraReconstruction, RefusalsGiveNoPoints)
{
    WorkFolder folder;
    CameraReconstruction rec;
    std::vector<Point3d> pts{{1.0, 2.0, 3.0}};
    std::vector<int> ids{4};
    // Before setWorkDir.
    EXPECT_EQ(rec.ReconstructionPoints("a", "b", pts, ids, nullptr), 0);
    EXPECT_TRUE(pts.empty() && ids.empty());
    ASSERT_EQ(rec.setWorkDir(folder.path(), 1600, 1200), kCalibOk);

    const Pose pose = placeBoard(BoardDescription{}, 250.0, 0.0, 0.0, {800, 600}, leftCamera());
    writePair(folder, 0, pose);
    const std::string l = folder.path() + "/check/dataL0.bin", r = folder.path() + "/check/dataR0.bin";
    folder.writeFrame("check/blankR0.bin", cv::Mat(1200, 1600, CV_8UC1, cv::Scalar(80)));
    // One row short: 1199 x 1600 = 1,918,400 bytes where a frame needs 1,920,000.
    folder.writeFrame("check/shortR0.bin", cv::Mat(1199, 1600, CV_8UC1, cv::Scalar(80)));
    const std::string cases[][2] = {
        {l, folder.path() + "/check/missing.bin"},
        {l, folder.path() + "/check/blankR0.bin"},
        {l, folder.path() + "/check/shortR0.bin"},
    };
    for (const auto& c : cases) {
        // Filled again for each case, so the empty vectors afterwards prove that this very call
        // cleared them.
        pts.assign(3, Point3d{1.0, 1.0, 1.0});
        ids.assign(3, 1);
        EXPECT_EQ(rec.ReconstructionPoints(c[0], c[1], pts, ids, nullptr), 0) << c[1];
        EXPECT_TRUE(pts.empty() && ids.empty());
    }
    // Three bytes per pixel when told so: the one-byte files no longer fit.
    rec.setIsImage(true);
    EXPECT_EQ(rec.ReconstructionPoints(l, r, pts, ids, nullptr), 0);
    rec.setIsImage(false);
    // The same object still reconstructs after the refusals, and the good pair shows that the
    // earlier zeros came from the bad right-hand files.
    EXPECT_GT(rec.ReconstructionPoints(l, r, pts, ids, nullptr), 20);
}

TEST(CameraReconstruction, WorkFolderRefusals)
{
    CameraReconstruction rec;
    EXPECT_NE(rec.setWorkDir("", 1600, 1200), kCalibOk);
    {
        // Has the configuration but no currentparam, so the missing parameters are what gets
        // reported. The inner block deletes this folder before the next one is made.
        WorkFolder noParams(BoardDescription{}, false);
        EXPECT_EQ(rec.setWorkDir(noParams.path(), 1600, 1200), kCalibNoWorkingParams);
        EXPECT_EQ(rec.getTargetInfo(), nullptr);
    }
    WorkFolder folder;
    // The folder itself is complete here, which leaves the zero width as the only reason to
    // refuse.
    EXPECT_NE(rec.setWorkDir(folder.path(), 0, 1200), kCalibOk);
    EXPECT_NE(rec.setWorkDir(folder.path() + "/nothing", 1600, 1200), kCalibOk);
}
