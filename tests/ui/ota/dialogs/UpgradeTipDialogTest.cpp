// The firmware update prompt with a simulated scanner connected, offscreen.
#include "AppContext.h"
#include "CameraManager.h"
#include "FakeUpgradeManager.h"
#include "KxSim.h"
#include "NaloScanGlobal.h"
#include "OTAUpgradeTipDialog.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Checks the firmware update prompt twice: against a CameraManager that has found a simulated
// scanner, and alone with an owner window. The fixture starts the simulator from the devices
// folder, hands the camera manager to appctx and waits for a serial. The first test derives the
// expected model name from that serial and later unplugs the same device, which is what ends the
// prompt's modal loop. The second test needs no scanner and sets version and notes on the dialog
// directly.
class UpgradeTipWithScanner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The simulated devices are in place before the CameraManager is built, so it can find
        // them from its start.
        kx::sim::reset((QCoreApplication::applicationDirPath() + QStringLiteral("/devices")).toStdString());
        m_camera = std::make_unique<CameraManager>();
        appctx::Managers managers;
        managers.camera = m_camera.get();
        appctx::setManagers(managers);
        // The connection comes some time after construction, so the serial is polled for up to 15
        // seconds. A failed assertion here keeps the test body from running with an empty serial.
        ASSERT_TRUE(nltest::waitUntil([this] { return !m_camera->getConnectedSerial(0).empty(); }, 15000));
        m_serial = m_camera->getConnectedSerial(0);
    }
    void TearDown() override
    {
        // appctx holds a raw pointer to the camera manager, so it is cleared before the manager is
        // destroyed. The simulator is pointed at the empty folder last, when no manager is
        // watching it any more.
        appctx::clearManagers();
        m_camera.reset();
        kx::sim::reset(m_empty.pathStd());
    }
    nltest::TempDir m_empty;
    std::unique_ptr<CameraManager> m_camera;
    std::string m_serial;
    FakeUpgradeManager m_manager;
};

TEST_F(UpgradeTipWithScanner, NamesTheModelAndClosesWhenTheScannerGoes)
{
    m_manager.method = 2;
    const QString model = NaloScanGlobal::modelNameFromSerial(QString::fromStdString(m_serial));
    ASSERT_FALSE(model.isEmpty());
    auto tip = std::make_unique<OTAUpgradeTipDialog>();
    auto* headline = tip->findChild<QLabel*>(QStringLiteral("firmwareUpgradeTipTitle"));
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->text(), QStringLiteral("检测到%1三维扫描仪固件可更新，是否更新到最新版本？").arg(model));

    // The zero timer fires once exec() runs its event loop. No button is clicked, so the return
    // value 1 can come from the disconnection alone.
    QTimer::singleShot(0, [this]() { kx::sim::unplugDevice(m_serial); });
    EXPECT_EQ(tip->exec(), 1);
    EXPECT_EQ(tip->choice(), otarules::Ignore);
    // Still alive after its exec: other prompts wait until it is gone.
    EXPECT_TRUE(OTAUpgradeTipDialog::isShowing());
    tip.reset();
    EXPECT_FALSE(OTAUpgradeTipDialog::isShowing());
}

TEST(OTAUpgradeTipDialog, VersionNotesAndPlacement)
{
    FakeUpgradeManager manager;
    QWidget owner;
    owner.setGeometry(100, 80, 1000, 700);
    owner.show();
    OTAUpgradeTipDialog tip(&owner);

    // Searches the labels anew on each call, so the same lambda reads the text before and after
    // setVersion(). Comparing with a one-element list also proves that exactly one label carries
    // the version.
    const auto versionText = [&tip]() {
        QStringList versions;
        for (QLabel* label : tip.findChildren<OTAUpgradeTipLabel*>()) {
            EXPECT_EQ(label->contentsMargins().left(), 15);
            if (label->text().startsWith(QStringLiteral("可更新固件版本号"))) {
                versions << label->text();
            }
        }
        return versions;
    };
    EXPECT_EQ(versionText(), QStringList{QStringLiteral("可更新固件版本号: ")});
    tip.setVersion(QStringLiteral("v1.5.0.230"));
    EXPECT_EQ(versionText(), QStringList{QStringLiteral("可更新固件版本号: v1.5.0.230")});

    auto* notes = tip.findChild<QTextEdit*>(QStringLiteral("OTAUpgradeTipTextEdit"));
    ASSERT_NE(notes, nullptr);
    // The notes are given as HTML; the plain text without the tags shows that they were rendered
    // and not shown literally.
    tip.setDescription(QStringLiteral("<b>Faster</b> tracking"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("Faster tracking"));
    EXPECT_EQ(notes->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(notes->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_TRUE(notes->isReadOnly());

    tip.show();
    // Centred on the owner, in global coordinates: a prompt 400 wide over the owner's 1000 would
    // start (1000 - 400) / 2 = 300 pixels from its left edge.
    const QPoint expected = owner.mapToGlobal(QPoint((owner.width() - tip.width()) / 2, (owner.height() - tip.height()) / 2));
    EXPECT_EQ(tip.pos(), expected);
}

} // namespace
