#include "FileWriteBuffer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <string>

using nl::modelio::FileWriteBuffer;

namespace {

std::string contents(const nltest::TempDir& dir, const char* name)
{
    return nltest::readAll(dir.file(name)).toStdString();
}

QStringList entries(const nltest::TempDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The target keeps its old bytes until close() succeeds; a writer that gives
// up (or fails) on the way leaves it as it was, with nothing beside it.
TEST(FileWriteBuffer, TheTargetIsReplacedOnlyByASuccessfulClose)
{
    nltest::TempDir dir;
    const std::string target = dir.fileStd("model.ply");
    ASSERT_TRUE(nltest::writeAll(dir.file("model.ply"), "old model"));
    {
        FileWriteBuffer out(target);
        ASSERT_TRUE(out.isOpen());
        out.text(std::string(3 << 20, 'n')); // more than the buffer holds
        EXPECT_EQ(contents(dir, "model.ply"), "old model");
        // Destroyed without close(): the writer gave up.
    }
    EXPECT_EQ(contents(dir, "model.ply"), "old model");
    EXPECT_EQ(entries(dir), QStringList{"model.ply"});

    {
        FileWriteBuffer out(target);
        out.text("new model");
        std::string error;
        EXPECT_TRUE(out.finish(&error)) << error;
        EXPECT_FALSE(out.close()); // once only
    }
    EXPECT_EQ(contents(dir, "model.ply"), "new model");
    EXPECT_EQ(entries(dir), QStringList{"model.ply"});

    FileWriteBuffer nowhere(dir.fileStd("missing/model.ply"));
    std::string error;
    EXPECT_FALSE(nowhere.isOpenOr(&error));
    EXPECT_NE(error.find("missing/model.ply"), std::string::npos) << error;
    EXPECT_FALSE(nowhere.finish(&error));
}
