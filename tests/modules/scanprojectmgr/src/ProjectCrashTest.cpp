// A process killed while it saves leaves a project that opens, with every
// file either as before or as after a save.

#include "ModelSubProject.h"
#include "NaloProject.h"
#include "ProjectFiles.h"
#include "ProjectPropertyId.h"
#include "ProjectResult.h"
#include "ScanSubProject.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

namespace {

namespace Id = nl::PropertyId;
namespace R = nl::ProjectResult;

// The test puts the root file path into this variable for the child process only. The initialiser
// of g_saverExit reads it there and turns the child into the saver.
const char* const kChildVar = "NALOSCAN_STORE_SAVER";

// Opens the project and saves it over and over, with every file changing at
// each round, until it is killed.
int runSaver(const std::string& rootFile)
{
    std::shared_ptr<nl::NaloProject> project;
    if (nl::NaloProject::open(rootFile, project) != R::Ok) {
        return 2;
    }
    for (int i = 0;; ++i) {
        project->setScanSceneInt("counter", i);
        project->setName("name " + std::to_string(i));
        // Breadth-first walk. The queue holds shared pointers, so a node stays alive while it
        // waits for its turn.
        std::deque<std::shared_ptr<nl::ProjectNode>> queue{project};
        while (!queue.empty()) {
            auto node = queue.front();
            queue.pop_front();
            for (const auto& child : node->children()) {
                queue.push_back(child);
            }
            if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
                scan->setProperty(Id::VfCount, std::to_string(i));
                // The remainder limits the names to frame0 up to frame49, so round 57 uses frame7
                // again and the set of names stops growing.
                scan->setFrameEnabled("frame" + std::to_string(i % 50), false);
            } else if (auto model = std::dynamic_pointer_cast<nl::ModelSubProject>(node)) {
                model->setProperty(Id::PointCount, std::to_string(i));
            }
        }
        if (project->save() != R::Ok) {
            return 3;
        }
        // Only the first finished save is reported, because the test waits for this output before
        // it starts the countdown to the kill. Without the flush the text would stay in the buffer
        // of the pipe.
        if (i == 0) {
            std::fputs("saved\n", stdout);
            std::fflush(stdout);
        }
    }
}

// Runs before main() when this executable is started as the saver.
const int g_saverExit = [] {
    const char* root = std::getenv(kChildVar);
    // In an ordinary test run the variable is unset, so the initialiser gives 0 and main() goes on
    // to run the tests.
    if (!root || !*root) {
        return 0;
    }
    // runSaver returns only on failure, with 2 for the open and 3 for a save. _Exit then ends the
    // process before main(), so the child runs no tests of its own.
    const int rc = runSaver(root);
    std::fflush(stdout);
    std::_Exit(rc);
}();

TEST(ProjectCrashTest, KillingASaveLeavesAProjectThatOpens)
{
    nltest::TempDir dir;
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::create(dir.pathStd(), "crash", project), R::Ok);
    std::shared_ptr<nl::ProjectNode> group;
    std::shared_ptr<nl::ScanSubProject> scanA, scanB;
    std::shared_ptr<nl::ModelSubProject> model;
    // The order of creation matters for the checks below: the group becomes the first top-level
    // node, with scan "a" and then the model in it, and scan "b" is the second top-level node.
    ASSERT_EQ(project->addNode("group", nullptr, group), R::Ok);
    ASSERT_EQ(project->createScanSubProject("a", group, scanA), R::Ok);
    ASSERT_EQ(project->createScanSubProject("b", nullptr, scanB), R::Ok);
    ASSERT_EQ(project->createModelSubProject("m", group, model), R::Ok);
    ASSERT_EQ(project->save(), R::Ok);
    const std::string rootFile = project->filePath();

    auto* random = QRandomGenerator::global();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess saver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVar), QString::fromStdString(rootFile));
        saver.setProcessEnvironment(env);
        saver.start(QCoreApplication::applicationFilePath(), QStringList());
        ASSERT_TRUE(saver.waitForStarted(10000));
        ASSERT_TRUE(saver.waitForReadyRead(60000)) << saver.readAllStandardError().constData();
        // The upper bound is exclusive, so the wait is 1 to 79 ms and the kill hits a different
        // point of the save loop from round to round.
        QThread::msleep(random->bounded(1, 80));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(10000));
        // A killed process counts as a crash exit, while a saver that returned 2 or 3 would show a
        // normal exit.
        EXPECT_EQ(saver.exitStatus(), QProcess::CrashExit) << "the saver stopped by itself";

        std::shared_ptr<nl::NaloProject> opened;
        ASSERT_EQ(nl::NaloProject::open(rootFile, opened), R::Ok);
        ASSERT_EQ(opened->children().size(), 2u);
        ASSERT_EQ(opened->children().front()->children().size(), 2u);
        // The saver sets the counter before its first save, so the fallback -1 would mean that the
        // value was lost.
        EXPECT_GE(opened->scanSceneInt("counter", -1), 0);
        for (const auto& sub : {scanA->directory(), scanB->directory()}) {
            nl::ScanSubProjectData data;
            EXPECT_EQ(nl::ProjectFiles::readScanPropertyFile(sub + "/property.nlproj", data), R::Ok) << sub;
            nl::FrameFlag flags;
            EXPECT_EQ(nl::ProjectFiles::readFrameFlagFile(sub + "/frameFlag.json", flags), R::Ok) << sub;
        }
        auto openedModel = std::dynamic_pointer_cast<nl::ModelSubProject>(opened->children().front()->children().back());
        ASSERT_TRUE(openedModel);
        EXPECT_EQ(openedModel->openResult(), R::Ok);
    }
}

} // namespace
