#include "SettingRules.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace settingrules;

TEST(SettingRules, ProcessorChoiceAndRestart)
{
    const QStringList names{"GPU A", "GPU B", "GPU A"};
    EXPECT_EQ(gpuIndex(names, "GPU A"), 2) << "the last item of that name";
    EXPECT_EQ(gpuIndex(names, "GPU B"), 1);
    EXPECT_EQ(gpuIndex(names, "gpu b"), 0) << "exact names only; else the first";
    EXPECT_EQ(gpuIndex(names, QString()), 0);
    EXPECT_EQ(gpuIndex({}, "GPU A"), -1);

    struct Case
    {
        bool touched;
        int storedMode;
        int chosenMode;
        const char* storedGpu;
        const char* chosenGpu;
        bool restart;
    };
    const Case cases[] = {
        {false, 0, 1, "", "GPU A", false}, // never touched: nothing to restart for
        {true, 0, 1, "GPU A", "GPU A", true},
        {true, 1, 1, "GPU A", "GPU B", true},
        {true, 1, 1, "GPU A", "GPU A", false},
        {true, 1, 0, "GPU A", "GPU A", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(needsRestart(c.touched, c.storedMode, c.chosenMode, c.storedGpu, c.chosenGpu), c.restart)
            << c.storedMode << "->" << c.chosenMode << " " << c.storedGpu << "->" << c.chosenGpu;
    }

    EXPECT_TRUE(restartProceeds(SaveAnswer::NothingToSave));
    EXPECT_TRUE(restartProceeds(SaveAnswer::Saved));
    EXPECT_TRUE(restartProceeds(SaveAnswer::Discarded));
    EXPECT_FALSE(restartProceeds(SaveAnswer::SaveFailed));
    EXPECT_FALSE(restartProceeds(SaveAnswer::Dismissed));

    EXPECT_EQ(pageFor(2), Performance);
    EXPECT_EQ(pageFor(3), General);
    EXPECT_EQ(pageFor(-1), General);
    EXPECT_EQ(benchmarkGrade(0), -1);
    EXPECT_EQ(benchmarkGrade(4), 4);
    EXPECT_EQ(benchmarkGrade(5), -1);
}

TEST(SettingRules, FolderWriteTestCreatesAFile)
{
    nltest::TempDir dir;

    // A writable folder passes and keeps no trace of the test.
    EXPECT_TRUE(folderAcceptsWrites(dir.path()));
    EXPECT_FALSE(QFileInfo::exists(dir.file("data")));

    // A "data" folder that was there passes and stays as it was.
    ASSERT_TRUE(QDir().mkpath(dir.file("kept/data")));
    ASSERT_TRUE(nltest::writeAll(dir.file("kept/data/scan.bin"), "123"));
    EXPECT_TRUE(folderAcceptsWrites(dir.file("kept")));
    EXPECT_EQ(QDir(dir.file("kept/data")).entryList(QDir::Files | QDir::Hidden), QStringList{"scan.bin"});

    // Places where nothing can be created, whoever runs the test: below a
    // regular file, and a folder whose "data" is a regular file.
    ASSERT_TRUE(nltest::writeAll(dir.file("plain"), "x"));
    EXPECT_FALSE(folderAcceptsWrites(dir.file("plain")));
    EXPECT_FALSE(folderAcceptsWrites(dir.file("plain/sub")));
    ASSERT_TRUE(QDir().mkpath(dir.file("odd")));
    ASSERT_TRUE(nltest::writeAll(dir.file("odd/data"), "x"));
    EXPECT_FALSE(folderAcceptsWrites(dir.file("odd")));
    EXPECT_FALSE(folderAcceptsWrites(QString()));
}

} // namespace
