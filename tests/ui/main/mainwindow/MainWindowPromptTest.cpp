// The rating prompt of the main window: shown on the first textured-mesh
// change only, remembered in the configuration file (so not after a
// restart), and closing it counts as shown.
#include "ExperienceDialog.h"
#include "JsonConfig.h"
#include "MainWindowTestSupport.h"
#include "NaloScanConfig.h"
#include "TestSupport.h"

#include <QApplication>
#include <QStandardPaths>

namespace {

using mainwindowtest::WindowTest;

ExperienceDialog* openPrompt()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<ExperienceDialog*>(w);
        if (dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// What a program started now would read: a second store on the same file.
QJsonValue storedOnDisk()
{
    JsonConfig fresh(QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).value(0)
                     + QStringLiteral("/config/naloscan.cfg"));
    return fresh.value(QStringLiteral("common"), QStringLiteral("experienceDialog"));
}

class MainWindowPrompt : public WindowTest
{
};

TEST_F(MainWindowPrompt, ShowsOnceOnATexturedMeshAndClosingCounts)
{
    NaloScanConfig::setExperienceDialog(true);
    makeWindow();

    for (ModelDataType other : {ModelData::PointCloud, ModelData::TriMesh}) {
        window->slotDataChanged(other);
        QCoreApplication::processEvents();
        EXPECT_EQ(openPrompt(), nullptr) << int(other);
    }
    EXPECT_TRUE(NaloScanConfig::getExperienceDialog(true));

    window->slotDataChanged(ModelData::TextureMesh);
    ASSERT_TRUE(nltest::waitUntil([] { return openPrompt() != nullptr; }, 5000));
    // A second change while it is open shows no second prompt.
    window->slotDataChanged(ModelData::TextureMesh);
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        open += qobject_cast<ExperienceDialog*>(w) != nullptr && w->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(open, 1);
    // Closed without rating: shown all the same.
    openPrompt()->close();
    ASSERT_TRUE(nltest::waitUntil([] { return openPrompt() == nullptr; }, 5000));
    EXPECT_FALSE(NaloScanConfig::getExperienceDialog(true));
    ASSERT_TRUE(nltest::waitUntil([] { return storedOnDisk() == QJsonValue(false); }, 10000));

    window->slotDataChanged(ModelData::TextureMesh);
    QCoreApplication::processEvents();
    EXPECT_EQ(openPrompt(), nullptr);

    // Set back by hand, it shows again.
    NaloScanConfig::setExperienceDialog(true);
    window->slotDataChanged(ModelData::TextureMesh);
    ASSERT_TRUE(nltest::waitUntil([] { return openPrompt() != nullptr; }, 5000));
    openPrompt()->close();
    ASSERT_TRUE(nltest::waitUntil([] { return openPrompt() == nullptr; }, 5000));
}

} // namespace
