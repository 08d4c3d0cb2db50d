/*
 * Opens the same library path twice in a temporary folder, each time with a separate manager, to
 * show that the first call creates the project and the second reads it back.
 */
#include "NaloProjectManager.h"
#include "NlApplication.h"
#include "TestSupport.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// ---- The application's two managers ---------------------------------------------

TEST(ProjectManagerApplicationTest, GlobalMarkerLibraryIsCreatedOnceThenOpened)
{
    nltest::TempDir dir;
    const QString path = dir.path() + QStringLiteral("/lib/GlobalMarkerLibrary/GlobalMarkerLibrary.nalo");
    {
        NaloProjectManager manager;
        EXPECT_TRUE(NlApplication::openGlobalMarkerLibrary(manager, path));
        EXPECT_EQ(manager.projectName(), QStringLiteral("GlobalMarkerLibrary"));
        ASSERT_TRUE(manager.createScanSubProject(QStringLiteral("framework")));
        ASSERT_EQ(manager.saveProject(), 0u);
    }
    // A fresh manager has nothing in memory, so the node name must come from the saved file.
    NaloProjectManager manager;
    EXPECT_TRUE(NlApplication::openGlobalMarkerLibrary(manager, path));
    EXPECT_EQ(manager.nodeNames(), QStringList{"framework"});
}

} // namespace
