// The far-camera dialog against the real calibration camera manager and a
// simulated companion scanner whose camera change takes a chosen time.

#include "CalibSimScanner.h"
#include "CameraMgrTestSupport.h"

#include "CalibWaitQuendaFar.h"
#include "CalibWizardTimings.h"
#include "VideoWidget.h"

#include "DialogAnswerer.h"
#include "KxSim.h"
#include "NlDefaultButton.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

class FarCameraDialogTest : public cmgrtest::CameraMgrTest
{
protected:
    void TearDown() override
    {
        m_dialog.reset();
        CameraMgrTest::TearDown();
    }

    // The companion scanner on (or changing to) its near camera; a change
    // takes switchMs. The dialog polls every 20 ms and gives up after
    // timeoutMs.
    void startOnNearCamera(int switchMs, int timeoutMs)
    {
        connectScanner(cmgrtest::kCompanionSerial, calibtest::companionCameraChange(switchMs));
        CalibWizardTimings timings;
        timings.farCameraPollMs = 20;
        timings.farCameraTimeoutMs = timeoutMs;
        CalibWizardTimings::set(timings);
        // Towards the near camera: a long change is still under way when the
        // dialog asks for the far one, which then takes as long again.
        ASSERT_TRUE(m_mgr->switchCamera(1));
        ASSERT_TRUE(nltest::waitUntil([&] { return m_mgr->queryCameraState() == (switchMs > 10000 ? 2 : 1); },
                                      10000));
        m_dialog = std::make_unique<CalibWaitQuendaFar>(m_model.get(), &m_owner);
        m_button = m_dialog->findChild<NlDefaultButton*>();
        m_video = m_dialog->findChild<VideoWidget*>();
        m_poll = m_dialog->findChild<QTimer*>(QStringLiteral("farCameraPollTimer"));
        ASSERT_NE(m_button, nullptr);
        ASSERT_NE(m_video, nullptr);
        ASSERT_NE(m_poll, nullptr);
    }

    struct Sample
    {
        int cameraState;
        QString buttonText;
        bool buttonEnabled;
        bool clipPlaying;
    };

    // Runs the dialog; while it shows, every 10 ms a sample is taken and
    // then act(sample) is called.
    int runDialog(const std::function<void(const Sample&)>& act)
    {
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (!m_dialog->isVisible()) {
                return;
            }
            const Sample sample{m_mgr->queryCameraState(), m_button->text(), m_button->isEnabled(),
                                m_video->isPlaying()};
            m_samples.push_back(sample);
            act(sample);
        });
        watcher.start(10);
        return m_dialog->run();
    }

    QWidget m_owner;
    std::unique_ptr<CalibWaitQuendaFar> m_dialog;
    NlDefaultButton* m_button = nullptr;
    VideoWidget* m_video = nullptr;
    QTimer* m_poll = nullptr;
    std::vector<Sample> m_samples;
};

TEST_F(FarCameraDialogTest, StartIsOfferedOnceTheScannerIsBackOnItsFarCamera)
{
    ASSERT_NO_FATAL_FAILURE(startOnNearCamera(400, 30000));
    nltest::DialogAnswerer answerer;
    const int result = runDialog([&](const Sample& s) {
        if (s.buttonEnabled && s.buttonText == QStringLiteral("开始标定")) {
            m_button->click();
        }
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(answerer.seen().empty());

    bool sawSwitching = false;
    for (const Sample& s : m_samples) {
        if (s.cameraState != 0) {
            sawSwitching = true;
            EXPECT_EQ(s.buttonText, QStringLiteral("切换中..."));
            EXPECT_FALSE(s.buttonEnabled);
            EXPECT_TRUE(s.clipPlaying);
        }
    }
    EXPECT_TRUE(sawSwitching);
    // The scanner left and entered calibration mode again for the far camera.
    EXPECT_FALSE(m_model->isNearCamera());
    EXPECT_EQ(m_mgr->queryCameraState(), 0);
    EXPECT_FALSE(m_video->isPlaying());
    EXPECT_FALSE(m_poll->isActive());
}

TEST_F(FarCameraDialogTest, ScannerLostOrNoSwitchInTimeEndsTheDialogWithNothingRunning)
{
    struct Case
    {
        const char* what;
        bool unplug;
        int timeoutMs;
        bool message;
    };
    const Case cases[] = {
        {"scanner unplugged", true, 30000, false},
        {"camera change over the time-out", false, 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The camera change takes a minute.
        ASSERT_NO_FATAL_FAILURE(startOnNearCamera(60000, c.timeoutMs));
        nltest::DialogAnswerer answerer;
        bool unplugged = false;
        const int result = runDialog([&](const Sample& s) {
            if (c.unplug && !unplugged && s.clipPlaying) {
                unplugged = true;
                kx::sim::unplugDevice(m_serial);
            }
        });
        EXPECT_EQ(result, 0);
        ASSERT_FALSE(m_samples.empty());
        EXPECT_EQ(m_samples.back().buttonText, QStringLiteral("切换中..."));
        EXPECT_FALSE(m_samples.back().buttonEnabled);
        EXPECT_FALSE(m_video->isPlaying());
        EXPECT_FALSE(m_poll->isActive());
        EXPECT_TRUE(m_model->isNearCamera()) << "the scanner never left calibration mode";
        ASSERT_EQ(answerer.seen().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_TRUE(answerer.seen().front().texts.contains(QStringLiteral("切换远景相机超时")))
                << answerer.seen().front().texts.toStdString();
        }
    }
}

TEST_F(FarCameraDialogTest, DialogDeletedWhileTheScannerReentersWaitsForTheEntry)
{
    ASSERT_NO_FATAL_FAILURE(startOnNearCamera(20, 30000));
    // Rejected as soon as the leave has ended and the entry runs.
    const int result = runDialog([&](const Sample&) {
        if (!m_model->isNearCamera()) {
            m_dialog->reject();
        }
    });
    EXPECT_EQ(result, 0);
    m_dialog.reset();
    // The entry's finish reaches no dialog.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_mgr->queryCameraState(), 0);
}

} // namespace
