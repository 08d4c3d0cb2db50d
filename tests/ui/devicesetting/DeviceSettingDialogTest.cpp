// The scanner settings: what they show of the connected scanner and the
// dialogs they open.
#include "AppContext.h"
#include "CameraManager.h"
#include "DeviceSettingDialog.h"
#include "DeviceSettingRules.h"
#include "GyroCalibrateDialog.h"
#include "KxSim.h"
#include "TrackedDialogList.h"
#include "TestSupport.h"
#include "NlSkin.h"
#include "UiLanguage.h"
#include "GyroCalibrationDevice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using devicesettingrules::DeviceFacts;

TEST(DeviceSettingRules, RowsAndTheFirmwareOffer)
{
    DeviceFacts facts;
    facts.connected = true;
    facts.modelName = QStringLiteral("KEV 3");
    facts.serial = QStringLiteral("SN");
    facts.firmware = QStringLiteral("v1.4");
    const auto rows = devicesettingrules::infoRows(facts, 1);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_STREQ(rows[3].caption, "连接方式");
    EXPECT_EQ(rows[3].value, QStringLiteral("Wi-Fi"));
    EXPECT_EQ(devicesettingrules::connectionText(0), QStringLiteral("USB"));
    EXPECT_EQ(devicesettingrules::connectionText(5), QString());

    EXPECT_FALSE(devicesettingrules::offersFirmwareUpdate(facts, 0));
    facts.offeredFirmware = QStringLiteral("v1.5");
    EXPECT_TRUE(devicesettingrules::offersFirmwareUpdate(facts, 0));
    EXPECT_FALSE(devicesettingrules::offersFirmwareUpdate(facts, 1));
    facts.connected = false;
    EXPECT_FALSE(devicesettingrules::offersFirmwareUpdate(facts, 0));
}

QStringList visibleTexts(QWidget& root)
{
    QStringList texts;
    for (QLabel* l : root.findChildren<QLabel*>()) {
        if (l->isVisibleTo(&root) && !l->text().isEmpty()) {
            texts << l->text();
        }
    }
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (b->isVisibleTo(&root) && !b->text().isEmpty()) {
            texts << b->text();
        }
    }
    return texts;
}

TEST(DeviceSettingDialog, WithoutAScannerItSaysSo)
{
    DeviceSettingDialog dialog(0, nullptr);
    EXPECT_TRUE(DeviceSettingDialog::isShowing());
    EXPECT_FALSE(dialog.facts().connected);
    const QStringList texts = visibleTexts(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("扫描仪未连接")));
    EXPECT_FALSE(texts.contains(QStringLiteral("陀螺仪校准")));
}

class DeviceSettingSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kx::sim::reset((QCoreApplication::applicationDirPath() + QStringLiteral("/devices")).toStdString());
        m_camera = std::make_unique<CameraManager>();
        appctx::Managers managers;
        managers.camera = m_camera.get();
        appctx::setManagers(managers);
        ASSERT_TRUE(nltest::waitUntil([this] { return !m_camera->getConnectedSerial(0).empty(); }, 15000));
    }
    void TearDown() override
    {
        appctx::clearManagers();
        m_camera.reset();
        kx::sim::reset(m_empty.pathStd());
    }
    nltest::TempDir m_empty;
    std::unique_ptr<CameraManager> m_camera;
};

TEST_F(DeviceSettingSim, ShowsTheConnectedScannerAndTracksTheGyroDialog)
{
    nl::ScannerInfo info;
    ASSERT_TRUE(m_camera->getOnlineDeviceInfo(info, 0));
    const QString serial = QString::fromStdString(nl::ScannerInfo::text(info.serial));
    const QString firmware = QString::fromStdString(nl::ScannerInfo::text(info.firmware));

    DeviceSettingDialog dialog(0, nullptr);
    ASSERT_TRUE(dialog.facts().connected);
    const QStringList texts = visibleTexts(dialog);
    EXPECT_TRUE(texts.contains(serial)) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(firmware));
    EXPECT_TRUE(texts.contains(QStringLiteral("USB")));
    EXPECT_FALSE(texts.contains(QStringLiteral("扫描仪未连接")));
    // The simulated scanner has a gyro; no firmware was offered.
    EXPECT_TRUE(texts.contains(QStringLiteral("陀螺仪校准")));
    EXPECT_FALSE(texts.contains(QStringLiteral("固件更新")));

    // The gyro dialog is listed while it runs and released afterwards.
    bool listed = false;
    QTimer::singleShot(0, [&]() {
        auto* gyro = qobject_cast<GyroCalibrateDialog*>(QApplication::activeModalWidget());
        listed = gyro && dialogtrack::openDialogList().contains(gyro);
        if (gyro) {
            gyro->reject();
        }
    });
    dialog.slotGyroCalibrate();
    EXPECT_TRUE(listed);
    EXPECT_TRUE(dialogtrack::openDialogList().isEmpty());
}

// A stand-in gyro for the pictures of the calibration steps.
class PictureGyro : public GyroCalibrationDevice
{
public:
    bool supported = true;
    bool isSupported() override { return supported; }
    std::int32_t startCalibration(int) override { return 0; }
    std::int32_t calibrationState(int, int& state) override
    {
        state = 1;
        return 0;
    }
    std::int32_t stopCalibration() override { return 0; }
    std::int32_t setCalibrationDate(unsigned int) override { return 0; }
};

// With NALOSCAN_SHOT_DIR set: pictures of the settings (with the simulated
// scanner and without one) and of the gyro calibration's steps, in Chinese
// and in English, with the program's look.
TEST_F(DeviceSettingSim, Pictures)
{
    const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (dir.isEmpty()) {
        GTEST_SKIP() << "no picture folder";
    }
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    auto save = [&](QWidget& w, const QString& name, bool english) {
        w.show();
        w.adjustSize();
        w.grab().save(QStringLiteral("%1/%2_%3.png").arg(dir, name, english ? QStringLiteral("en") : QStringLiteral("zh")));
    };
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        {
            DeviceSettingDialog dialog(0, nullptr);
            save(dialog, QStringLiteral("devicesetting_connected"), english);
        }
        {
            appctx::clearManagers();
            DeviceSettingDialog dialog(0, nullptr);
            save(dialog, QStringLiteral("devicesetting_none"), english);
            appctx::Managers managers;
            managers.camera = m_camera.get();
            appctx::setManagers(managers);
        }
        for (int step = 0; step < 3; ++step) {
            auto gyro = std::make_shared<PictureGyro>();
            gyro->supported = step != 2;
            GyroCalibrateDialog dialog(15, nullptr, gyro);
            dialog.setPollInterval(1);
            if (step == 1) {
                for (int plane = 0; plane < 2; ++plane) {
                    dialog.slotStart();
                    nltest::waitUntil([&] { return !gyrorules::isRunning(dialog.step()); });
                }
            }
            const char* names[] = {"gyro_vertical", "gyro_finished", "gyro_unavailable"};
            save(dialog, QString::fromLatin1(names[step]), english);
        }
    }
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
}

} // namespace
