// The gyro calibration dialog over a stand-in device and over the
// simulated scanner.
#include "AppContext.h"
#include "CameraManager.h"
#include "GyroCalibrateDialog.h"
#include "GyroCalibrationDevice.h"
#include "KxSim.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using gyrorules::Step;

class FakeGyro : public GyroCalibrationDevice
{
public:
    bool supported = true;
    std::int32_t startResult = 0;
    std::int32_t stateResult = 0;
    int pollsUntilDone = 2;
    std::vector<int> started;
    int polls = 0;
    int stops = 0;
    unsigned int date = 0;

    bool isSupported() override { return supported; }
    std::int32_t startCalibration(int plane) override
    {
        started.push_back(plane);
        polls = 0;
        return startResult;
    }
    std::int32_t calibrationState(int, int& state) override
    {
        state = ++polls >= pollsUntilDone ? 1 : 0;
        return stateResult;
    }
    std::int32_t stopCalibration() override
    {
        ++stops;
        return 0;
    }
    std::int32_t setCalibrationDate(unsigned int seconds) override
    {
        date = seconds;
        return 0;
    }
};

QPushButton* startButton(GyroCalibrateDialog& dialog)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("开始校准") && !b->isHidden()) {
            return b;
        }
    }
    return nullptr;
}

TEST(GyroCalibrateDialog, BothPlanesInTurnThenTheDateIsWritten)
{
    auto gyro = std::make_shared<FakeGyro>();
    GyroCalibrateDialog dialog(15, nullptr, gyro);
    dialog.setPollInterval(5);
    EXPECT_TRUE(GyroCalibrateDialog::isRunning());
    EXPECT_EQ(dialog.modelIndex(), 15);
    EXPECT_EQ(dialog.step(), Step::VerticalReady);

    ASSERT_NE(startButton(dialog), nullptr);
    startButton(dialog)->click();
    EXPECT_EQ(dialog.step(), Step::VerticalRunning);
    ASSERT_TRUE(nltest::waitUntil([&] { return dialog.step() == Step::HorizontalReady; }));
    EXPECT_EQ(gyro->date, 0u);
    startButton(dialog)->click();
    ASSERT_TRUE(nltest::waitUntil([&] { return dialog.step() == Step::Finished; }));
    EXPECT_EQ(gyro->started, (std::vector<int>{2, 0}));
    EXPECT_GE(gyro->date, static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch() - 60));
    EXPECT_EQ(startButton(dialog), nullptr);
    dialog.close();
    EXPECT_EQ(gyro->stops, 0);
}

TEST(GyroCalibrateDialog, FailuresAndAbsenceEndTheCalibration)
{
    {
        auto gyro = std::make_shared<FakeGyro>();
        gyro->supported = false;
        GyroCalibrateDialog dialog(15, nullptr, gyro);
        EXPECT_EQ(dialog.step(), Step::Unavailable);
        EXPECT_EQ(startButton(dialog), nullptr);
    }
    EXPECT_FALSE(GyroCalibrateDialog::isRunning());
    {
        // No device at all (no camera manager in this process).
        GyroCalibrateDialog dialog(15, nullptr);
        EXPECT_EQ(dialog.step(), Step::Unavailable);
    }
    {
        auto gyro = std::make_shared<FakeGyro>();
        gyro->startResult = 0x3020001;
        GyroCalibrateDialog dialog(15, nullptr, gyro);
        startButton(dialog)->click();
        EXPECT_EQ(dialog.step(), Step::Failed);
    }
    {
        auto gyro = std::make_shared<FakeGyro>();
        gyro->stateResult = 0x3020001;
        GyroCalibrateDialog dialog(15, nullptr, gyro);
        dialog.setPollInterval(5);
        startButton(dialog)->click();
        ASSERT_TRUE(nltest::waitUntil([&] { return dialog.step() == Step::Failed; }));
    }
    {
        // Closed while a plane calibrates: the scanner is told to stop.
        auto gyro = std::make_shared<FakeGyro>();
        gyro->pollsUntilDone = 1000000;
        GyroCalibrateDialog dialog(15, nullptr, gyro);
        dialog.setPollInterval(5);
        startButton(dialog)->click();
        dialog.reject();
        EXPECT_EQ(gyro->stops, 1);
        EXPECT_FALSE(GyroCalibrateDialog::isRunning());
        const int polls = gyro->polls;
        nltest::waitUntil([] { return false; }, 50);
        EXPECT_EQ(gyro->polls, polls);
    }
}

// The simulated scanner with a short gyro calibration.
class SimulatedScanner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QDir source(QCoreApplication::applicationDirPath() + QStringLiteral("/devices"));
        for (const QString& name : source.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QJsonObject description = QJsonDocument::fromJson(nltest::readAll(source.filePath(name))).object();
            QJsonObject timing = description.value(QStringLiteral("timing")).toObject();
            timing.insert(QStringLiteral("imuCalibrationMs"), 100);
            description.insert(QStringLiteral("timing"), timing);
            ASSERT_TRUE(nltest::writeAll(m_devices.file(name), QJsonDocument(description).toJson()));
        }
        // Files the description names, relative to its folder.
        copyTree(source.filePath(QStringLiteral("files")), m_devices.file(QStringLiteral("files")));
        kx::sim::reset(m_devices.pathStd());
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
    static void copyTree(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        const QDir dir(from);
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (info.isDir()) {
                copyTree(info.filePath(), to + QLatin1Char('/') + info.fileName());
            } else {
                QFile::copy(info.filePath(), to + QLatin1Char('/') + info.fileName());
            }
        }
    }

    nltest::TempDir m_devices;
    nltest::TempDir m_empty;
    std::unique_ptr<CameraManager> m_camera;
};

TEST_F(SimulatedScanner, TheScannersGyroIsCalibratedAndItsDateWritten)
{
    const int before = m_camera->getIMUCalibrationDate();
    GyroCalibrateDialog dialog(15, nullptr);
    dialog.setPollInterval(20);
    ASSERT_EQ(dialog.step(), Step::VerticalReady);
    startButton(dialog)->click();
    ASSERT_TRUE(nltest::waitUntil([&] { return dialog.step() == Step::HorizontalReady; }, 5000));
    startButton(dialog)->click();
    ASSERT_TRUE(nltest::waitUntil([&] { return dialog.step() == Step::Finished; }, 5000));
    const int after = m_camera->getIMUCalibrationDate();
    EXPECT_GE(after, before);
    EXPECT_GE(after, static_cast<int>(QDateTime::currentSecsSinceEpoch() - 60));
}

} // namespace
