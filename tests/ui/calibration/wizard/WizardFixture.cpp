/*
 * Puts the practice wizard on a model with a fake manager and drives it through its modal loops.
 * SetUp replaces settings shared by the whole process (timings, step guides, style sheet), which
 * TearDown puts back or clears. A test calls initModel before wizard(), queues its steps in a
 * Script and then blocks in runWizard, whose event loop runs the script's timer. Frames reach the
 * wizard as model signals, and countdowns move on only when a test ticks them.
 */
#include "WizardFixture.h"

#include "CalibPageRules.h"
#include "CalibStepGuides.h"
#include "CalibWidgetStyle.h"
#include "CalibrationMainPage.h"

#include "NlSkin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QVector>

#include <utility>

namespace wizardtest {

namespace {

constexpr int kScriptTickMs = 5;
// Far below the 600000 ms of a countdown tick, so the watchdog ends a stuck run before a countdown
// could move by itself.
constexpr int kWizardLimitMs = 30000;

QImage greyPicture(int width, int height, int seed)
{
    // An indexed image stores table positions, so the table of greys has to be set for the fill
    // value to mean a brightness.
    QImage image(width, height, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 256; ++i) {
        table.push_back(qRgb(i, i, i));
    }
    image.setColorTable(table);
    image.fill(static_cast<uint>(seed % 256));
    return image;
}

QImage colourPicture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(seed % 256, 90, 60));
    return image;
}

} // namespace

Script::Script()
{
    m_timer.setInterval(kScriptTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    // The timer runs from here on, but a tick needs an event loop, so there is time to queue the
    // steps before the wizard starts.
    m_timer.start();
}

Script& Script::then(std::function<void()> step)
{
    // The wrapper reports success whatever the step did, so the step is not repeated.
    m_steps.push_back([step = std::move(step)] {
        step();
        return true;
    });
    return *this;
}

Script& Script::waitFor(std::function<bool()> condition)
{
    m_steps.push_back(std::move(condition));
    return *this;
}

void Script::tick()
{
    if (m_steps.empty()) {
        // Nothing starts the timer again, so a step added after the queue has run empty would not
        // be carried out.
        m_timer.stop();
        return;
    }
    // Taken out before it runs: a step that opens a modal loop must not run
    // again from inside it.
    std::function<bool()> step = std::move(m_steps.front());
    m_steps.pop_front();
    // A condition that does not hold yet goes back to the front, which keeps the order: later
    // steps cannot overtake it. At most one step is taken per tick.
    if (!step()) {
        m_steps.push_front(std::move(step));
    }
}

void post(QObject* context, std::function<void()> call)
{
    // The call is dropped if the context is destroyed before it is delivered.
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

nl::FrameCheckResult frameCheck(int status, bool valid, float angleLR, float angleFB, float height)
{
    nl::FrameCheckResult result;
    result.code = status;
    result.reconSuccess = valid;
    result.angleLR = angleLR;
    result.angleFB = angleFB;
    result.distance = height;
    // The roll and the two points are the same in all frames; the tests vary only the status, the
    // validity and the pose.
    result.angleRoll = 12.0f;
    result.points = {{310.5, 205.9, 0.0}, {330.2, 205.1, 0.0}};
    return result;
}

nl::CalibMarkConfig practisedPose()
{
    nl::CalibMarkConfig pose;
    pose.name = "level";
    pose.index = 0;
    pose.step = 0;
    pose.height = 150;
    pose.angleLR = 30;
    pose.angleFB = 0;
    pose.markLeft = {300, 200, 40, 30};
    pose.check = true;
    return pose;
}

void WizardTest::SetUp()
{
    m_savedTimings = CalibWizardTimings::current();
    // The countdowns are ticked by the tests (tick): their own period is
    // longer than any test.
    CalibWizardTimings timings;
    timings.countdownTickMs = kCountdownTickMs;
    CalibWizardTimings::set(timings);

    // The guides are shared by the process, so they are emptied before they are filled.
    calibStepGuides().clear();
    fillCalibStepGuides(calibStepGuides());

    m_mgr = std::make_shared<calibtest::FakeCalibrationMgr>();
    m_mgr->settings.WorkDir = m_work.pathStd();
    m_mgr->settings.picNum = 1;
    // These tolerances of 10 set the width of the practice zones the tests expect.
    m_mgr->settings.angleMin = 10;
    m_mgr->settings.angleMax = 10;
    m_mgr->settings.distance = 10;
    m_mgr->settings.frameWidth = 640;
    m_mgr->boardCode = 13;
    m_mgr->configPath = (m_work.path() + QStringLiteral("/NaloCalibration_0L1.ini")).toStdString();
    nl::CalibMarkConfig second = practisedPose();
    // The second pose differs from the first in its left-right angle, 0 and not 30. A practice
    // that took its target from plan 2 would show a tilt zone of -10 to 10 and fail the test.
    second.index = 1;
    second.step = 1;
    second.angleLR = 0;
    m_mgr->plans[1] = {{0, practisedPose()}, {1, second}};
    m_mgr->plans[2] = {{0, second}};
    m_mgr->plans[3] = {{0, practisedPose()}, {1, second}};

    m_savedSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    calibui::ensureResources();
    calibwidgets::ensureResources();
    m_owner = std::make_unique<QWidget>();
    m_owner->setObjectName(QStringLiteral("calibMainWidget"));
    m_owner->setStyleSheet(calibwidgets::styleSheet() + calibpages::styleSheet() + calibui::windowStyleSheet());
    m_owner->resize(1200, 800);
    m_owner->show();
}

void WizardTest::TearDown()
{
    // The wizard goes first, as it was given pointers to both the owner and the model. Where a
    // test let the owner delete it, the pointer is null and this does nothing.
    delete m_wizard;
    m_wizard = nullptr;
    m_owner.reset();
    m_model.reset();
    // No event loop runs between tests, so objects waiting for deleteLater are destroyed here,
    // while the shared state still stands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    calibStepGuides().clear();
    qApp->setStyleSheet(m_savedSheet);
    CalibWizardTimings::set(m_savedTimings);
}

void WizardTest::initModel()
{
    m_model = std::make_unique<CalibrationScannerModel>(nullptr, m_mgr);
    m_model->setCalibrationDevice(&m_device);
    m_model->setConnectedSerial(kLaserSerial);
    ASSERT_TRUE(m_model->init());
    ASSERT_EQ(m_model->getDeviceType(), 16);
    // The board is known: frames that are not paused go to the frame check
    // (not to the board's code), where the tests see them.
    m_model->stopBoardReading();
}

CalibWizard& WizardTest::wizard()
{
    if (!m_wizard) {
        // The owner deletes the wizard as its child. The model pointer is taken at this moment, so
        // the model has to exist before the first call.
        m_wizard = new CalibWizard(m_model.get(), m_owner.get());
    }
    return *m_wizard;
}

int WizardTest::runWizard(bool practice, const Script& script)
{
    CalibWizard& dialog = wizard();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // With the dialog as context the connection ends when the dialog is destroyed, so the
    // reference is not used after that.
    QObject::connect(&watchdog, &QTimer::timeout, &dialog, [&dialog, &script] {
        ADD_FAILURE() << "the wizard was still open with " << script.stepsLeft() << " script steps left";
        // A box on top has its own modal loop, which must end before the wizard's can return.
        if (QWidget* box = QApplication::activeModalWidget(); box && box != &dialog) {
            box->close();
        }
        dialog.close();
    });
    watchdog.start(kWizardLimitMs);
    const int result = dialog.start(practice);
    watchdog.stop();
    // Only the number is used here, since a script may have destroyed the dialog.
    return result;
}

void WizardTest::tick(QObject* owner, const char* timerName)
{
    auto* timer = owner ? owner->findChild<QTimer*>(QLatin1String(timerName)) : nullptr;
    ASSERT_NE(timer, nullptr) << timerName;
    EXPECT_TRUE(timer->isActive()) << timerName;
    EXPECT_EQ(timer->interval(), kCountdownTickMs) << timerName;
    // Fires the timer's private signal by name, so the connected slots run before this returns.
    QMetaObject::invokeMethod(timer, "timeout");
}

void WizardTest::postFrame(const nl::FrameCheckResult& result)
{
    // The call runs later, so it holds the pointer and a copy of the result and no reference to
    // the caller's frame.
    CalibrationScannerModel* model = m_model.get();
    post(model, [model, result] { emit model->sigFrameInfo(result); });
}

void WizardTest::deliverFrameSet()
{
    constexpr int width = 30;
    constexpr int height = 20;
    ScanStreamObserver::ImagePairMap kinds;
    // Kinds 1 to 3 are pairs of grey pictures and kind 4 is a colour pair; the seeds make the two
    // pictures of a pair differ.
    for (int key = 1; key <= 3; ++key) {
        kinds[key] = {greyPicture(width, height, key), greyPicture(width, height, key + 5)};
    }
    kinds[4] = {colourPicture(width, height, 4), colourPicture(width, height, 5)};
    m_model->onImageSet(greyPicture(width, height, 7), greyPicture(width, height, 8), colourPicture(width, height, 9),
                        kinds);
}

QString WizardTest::settingsFile() const
{
    return QString::fromStdString(m_mgr->configPath);
}

void WizardTest::shoot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!dir.isEmpty() && widget) {
        widget->grab().save(QStringLiteral("%1/calibwizard-%2.png").arg(dir, name));
    }
}

} // namespace wizardtest
