#pragma once

// One simulated scanner of a chosen model behind the application's camera
// manager, for the settings and gyro dialogs.

#include "AppContext.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "KxSim.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include <memory>

namespace devicesettingtest {

// The model code goes to characters 13-15 of the serial.
inline QString serialOf(const QString& modelCode)
{
    return QStringLiteral("SIM2024010001") + modelCode + QStringLiteral("1");
}

struct ScannerSetup
{
    QString modelCode = QStringLiteral("0A8");  // model index 15, with a gyro
    QString firmware = QStringLiteral("v3.2.10.20240105");  // Host mode from v2.5
    QString region = QStringLiteral("CN");
    QString regions = QStringLiteral("CN US EU JP KR");
    bool network = false;
};

class SimScanner : public ::testing::Test
{
protected:
    void TearDown() override { stop(); }

    // Replaces the simulated scanners by one of setup and waits until the
    // camera manager has connected it.
    void start(const ScannerSetup& setup = ScannerSetup())
    {
        stop();
        const QString devices = QCoreApplication::applicationDirPath() + QStringLiteral("/devices");
        QJsonObject description =
            QJsonDocument::fromJson(nltest::readAll(devices + QStringLiteral("/tovani.json"))).object();
        m_serial = serialOf(setup.modelCode);
        description.insert(QStringLiteral("serial"), m_serial);
        description.insert(QStringLiteral("firmware"), setup.firmware);
        description.insert(QStringLiteral("wifiRegion"), setup.region);
        description.insert(QStringLiteral("wifiRegions"), setup.regions);
        if (setup.network) {
            description.insert(QStringLiteral("address"), QStringLiteral("192.168.10.20"));
        }
        description.remove(QStringLiteral("brightnessGainMap"));
        // The calibration mode belongs to the laser model only; these
        // scanners are of other models.
        description.remove(QStringLiteral("calibration"));
        description.insert(QStringLiteral("timing"),
                           QJsonObject{{QStringLiteral("restartMs"), 300}, {QStringLiteral("imuCalibrationMs"), 150},
                                       {QStringLiteral("upgradeMs"), 2000}});
        m_devices = std::make_unique<nltest::TempDir>();
        ASSERT_TRUE(nltest::writeAll(m_devices->file(QStringLiteral("scanner.json")),
                                     QJsonDocument(description).toJson()));
        kx::sim::reset(m_devices->pathStd());
        m_camera = std::make_unique<CameraManager>();
        appctx::Managers managers;
        managers.camera = m_camera.get();
        appctx::setManagers(managers);
        ASSERT_TRUE(waitConnected());
    }

    void stop()
    {
        if (!m_camera) {
            return;
        }
        appctx::clearManagers();
        m_camera.reset();
        kx::sim::reset(m_empty.pathStd());
    }

    bool waitConnected()
    {
        return nltest::waitUntil([this] { return m_camera->getConnectedSerial(0) == m_serial.toStdString(); },
                                 15000);
    }

    std::size_t writesReceived() const { return kx::sim::receivedWrites(m_serial.toStdString()).size(); }

    nltest::TempDir m_empty;
    std::unique_ptr<nltest::TempDir> m_devices;
    std::unique_ptr<CameraManager> m_camera;
    QString m_serial;
};

// The next CommonDialog that runs modally: its texts, and a press of the
// button with buttonText (or a reject when there is none).
struct MessageSeen
{
    bool seen = false;
    QStringList texts;
};

inline void answerNextMessage(MessageSeen& seen, const QString& buttonText)
{
    QTimer::singleShot(0, [&seen, buttonText]() {
        auto* message = qobject_cast<CommonDialog*>(QApplication::activeModalWidget());
        if (!message) {
            return;
        }
        seen.seen = true;
        for (QLabel* label : message->findChildren<QLabel*>()) {
            seen.texts << label->text();
        }
        for (QPushButton* button : message->findChildren<QPushButton*>()) {
            if (button->text() == buttonText && button->isVisibleTo(message)) {
                button->click();
                return;
            }
        }
        message->reject();
    });
}

// The program's Chinese texts for pictures: the texts that carry a number to
// tell two uses apart, and the region names.
class ChineseTexts
{
public:
    ChineseTexts()
    {
        m_loaded = m_translator.load(QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/lang/NaloScan_zh_CN.qm")) &&
                   QCoreApplication::installTranslator(&m_translator);
    }
    ~ChineseTexts() { QCoreApplication::removeTranslator(&m_translator); }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

} // namespace devicesettingtest
