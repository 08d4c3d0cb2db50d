// A model save replaces the old file as a whole: a save killed at any moment,
// or one that runs out of space, leaves the old file whole and importable.

#include "ModelIOerConcrete.h"
#include "NlResult.h"
#include "PostProcessFixtures.h"

#include "ChildProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>

using nl::ModelIOerConcrete;

namespace {

// Points (a cloud) or vertices (a mesh) the project's importer reads from
// path; -1 when it reads nothing.
int importedCount(const std::string& path)
{
    ModelIOerConcrete ioer;
    std::shared_ptr<DIZ::PointCloud> cloud;
    std::shared_ptr<DIZ::TriMesh> mesh;
    std::string texture;
    if (ioer.import(path, cloud, mesh, texture) != nl::SUCCESS) {
        return -1;
    }
    return cloud ? cloud->GetPointCount() : mesh ? mesh->GetVertexCount() : -1;
}

} // namespace

// A child process saving a point cloud over the previous one is killed at
// random moments through the save, and soon after the target first changes
// on disk: the file imports afterwards with exactly the old or the new point
// count, never a cut file.
TEST(ModelSaveSafety, KilledSaveLeavesTheOldOrTheNewFile)
{
    struct Case
    {
        const char* file;
        int suffix;
        int oldCount;
        int newCount;
        int rounds;
    };
    const Case cases[] = {
        {"cloud.ply", 0, 300000, 200001, 8},
        {"cloud.obj", 1, 80000, 60001, 6},
    };
    nltest::TempDir dir;
    std::mt19937 rng(29);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string target = dir.fileStd(c.file);
        const std::shared_ptr<DIZ::PointCloud> clouds[2] = {pptest::sphereCloud(c.oldCount),
                                                            pptest::sphereCloud(c.newCount, 12.0)};
        const int counts[2] = {c.oldCount, c.newCount};
        auto save = [&](int which) {
            return [&, which] {
                ModelIOerConcrete ioer;
                return ioer.exportPointCloud(clouds[which], target, c.suffix) == nl::SUCCESS;
            };
        };
        ASSERT_TRUE(save(0)());
        // How long a whole save takes: the kills are spread over it.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(nltest::runInChild(save(1)), 0);
        const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_EQ(importedCount(target), c.newCount);

        std::uniform_int_distribution<long> delay(0, span.count() * 11 / 10);
        int killed = 0;
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(round);
            const int which = round % 2;
            const bool cut = nltest::killDuring(save(which), target, std::chrono::microseconds(delay(rng)), rng);
            killed += cut ? 1 : 0;
            const int count = importedCount(target);
            if (cut) {
                EXPECT_TRUE(count == counts[0] || count == counts[1]) << count;
            } else {
                EXPECT_EQ(count, counts[which]);
            }
        }
        EXPECT_GT(killed, 0) << "no save was interrupted";
        // The next save clears what a killed one left behind.
        ASSERT_TRUE(save(0)());
        EXPECT_EQ(nltest::snapshot(dir.pathStd()).count(std::string(c.file) + ".tmp"), 0u);
    }
}

// Every model writer, saving a larger model in a child process whose files
// may not grow past half of it: the save reports failure and the folder is
// byte for byte what it was (the old model whole, nothing left behind).
TEST(ModelSaveSafety, SaveThatRunsOutOfSpaceKeepsTheOldFile)
{
    struct Case
    {
        const char* file;
        int suffix;
        bool mesh;
    };
    const Case cases[] = {
        {"m.ply", 0, false}, {"m.obj", 1, false}, {"m.asc", 4, false}, {"m.ply", 0, true}, {"m.obj", 1, true},
        {"m.stl", 2, true},  {"m.fbx", 3, true},  {"m.gltf", 5, true}, {"m.3mf", 6, true},
    };
    const std::shared_ptr<DIZ::PointCloud> oldCloud = pptest::sphereCloud(500);
    const std::shared_ptr<DIZ::PointCloud> newCloud = pptest::sphereCloud(40000);
    const std::shared_ptr<DIZ::TriMesh> oldMesh = pptest::icosphere(1);
    const std::shared_ptr<DIZ::TriMesh> newMesh = pptest::icosphere(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.mesh ? " mesh" : " cloud"));
        nltest::TempDir dir;
        nltest::TempDir probeDir;
        ModelIOerConcrete ioer;
        auto save = [&](const std::string& path, bool large) {
            return c.mesh ? ioer.exportTriMesh(large ? newMesh : oldMesh, path, c.suffix, "")
                          : ioer.exportPointCloud(large ? newCloud : oldCloud, path, c.suffix);
        };
        const std::string target = dir.fileStd(c.file);
        ASSERT_EQ(save(target, false), nl::SUCCESS);
        // The size of the new model's files, saved elsewhere.
        ASSERT_EQ(save(probeDir.fileStd(c.file), true), nl::SUCCESS);
        std::size_t newBytes = 0;
        for (const auto& file : nltest::snapshot(probeDir.pathStd())) {
            newBytes = std::max(newBytes, file.second.size());
        }
        const auto before = nltest::snapshot(dir.pathStd());

        EXPECT_EQ(nltest::runInChild([&] { return save(target, true) == nl::SUCCESS; }, newBytes / 2), 1);
        EXPECT_EQ(nltest::snapshot(dir.pathStd()), before);
    }
}

// A texture image copied beside the model replaces an earlier copy as a
// whole: a copy that runs out of space leaves the earlier image whole.
TEST(ModelSaveSafety, TextureCopyThatRunsOutOfSpaceKeepsTheOldImage)
{
    nltest::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("model"));
    const std::string oldImage(3000, 'o');
    const std::string newImage(400000, 'n');
    ASSERT_TRUE(nltest::writeAll(dir.file("old.png"), QByteArray::fromStdString(oldImage)));
    ASSERT_TRUE(nltest::writeAll(dir.file("new.png"), QByteArray::fromStdString(newImage)));
    const std::shared_ptr<DIZ::TriMesh> mesh = pptest::icosphere(1);
    const std::string target = dir.fileStd("model/m.obj");
    ModelIOerConcrete ioer;
    ASSERT_EQ(ioer.exportTriMesh(mesh, target, 1, dir.fileStd("old.png")), nl::SUCCESS);
    ASSERT_EQ(nltest::readAll(dir.file("model/m.png")).toStdString(), oldImage);

    // The model fits under the limit, the image does not.
    nltest::runInChild([&] { return ioer.exportTriMesh(mesh, target, 1, dir.fileStd("new.png")) == nl::SUCCESS; },
               newImage.size() / 2);
    EXPECT_EQ(nltest::readAll(dir.file("model/m.png")).toStdString(), oldImage);
    EXPECT_EQ(nltest::snapshot(dir.pathStd() + "/model").count("m.png.tmp"), 0u);

    ASSERT_EQ(ioer.exportTriMesh(mesh, target, 1, dir.fileStd("new.png")), nl::SUCCESS);
    EXPECT_EQ(nltest::readAll(dir.file("model/m.png")).toStdString(), newImage);
}
