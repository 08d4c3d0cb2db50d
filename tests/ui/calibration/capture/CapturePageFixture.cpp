/*
 * Brings the capture page up without a scanner and answers the questions it opens. A question is
 * modal and holds up the test that caused it, so a timer running inside the question's own event
 * loop looks for it, records its texts and clicks the queued answer. The page is entered only
 * after the model is initialised and the settings file holds the wanted values.
 */
#include "CapturePageFixture.h"

#include "CalibResultTip.h"
#include "CalibVideoTipSetting.h"
#include "CalibWizardTimings.h"
#include "IniFile.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace capturetest {

QuestionHand::QuestionHand()
{
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { answerOpenQuestion(); });
    m_timer.start();
}

QStringList QuestionHand::titles() const
{
    QStringList all;
    for (const Seen& s : m_seen) {
        // A question without any text gives an empty title, so the list keeps the same indices as
        // seen().
        all << (s.labels.isEmpty() ? QString() : s.labels.first());
    }
    return all;
}

void QuestionHand::answerOpenQuestion()
{
    auto* tip = qobject_cast<CalibResultTip*>(QApplication::activeModalWidget());
    if (!tip || !tip->isVisible()) {
        return;
    }
    // Called while the question is still open and unanswered, so a picture shows it as the user
    // would see it.
    if (m_look) {
        m_look(tip);
    }
    Seen seen;
    for (QLabel* label : tip->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            seen.labels << label->text();
        }
    }
    QPushButton* chosen = nullptr;
    seen.answer = m_answers.empty() ? QString() : m_answers.front();
    // The answer is used up even when no button carries its text; the question is then closed
    // without a button.
    if (!m_answers.empty()) {
        m_answers.pop_front();
    }
    for (QPushButton* button : tip->findChildren<QPushButton*>()) {
        if (button->text().isEmpty() || !button->isVisible()) {
            continue;
        }
        seen.buttons << button->text();
        if (!seen.answer.isEmpty() && button->text() == seen.answer) {
            chosen = button;
        }
    }
    // Recorded before the click, which may already lead on to the next question.
    m_seen.push_back(seen);
    if (chosen) {
        chosen->click();
    } else {
        tip->close();
    }
}

void CapturePageTest::SetUp()
{
    PagesWindowTest::SetUp();
    // The unattached unit answers at once (the base set them back).
    calibtest::CalibTestWaits::shortenDeviceWaits(2000);
    // Starts from the current timings, so only the three waits below change.
    CalibWizardTimings timings = CalibWizardTimings::current();
    timings.crudeErrorMessageMs = 20;
    timings.stepTipEnableMs = 5;
    timings.countdownTickMs = 5;
    CalibWizardTimings::set(timings);
}

CalibScannerPageCalib* CapturePageTest::enterCapturePage(int errorCheck, bool tips)
{
    openWindow();
    model()->setConnectedSerial(kLaserSerial);
    if (!model()->init()) {
        ADD_FAILURE() << "the run model did not initialise for the laser scanner";
        return nullptr;
    }
    writeVideoTipShow(model()->getConfigPath(), tips);
    // The first init shows what the settings file holds. Only a different value is written, and
    // then the run has to be started again.
    if (model()->settingsSnapshot().errorCheck != errorCheck) {
        setErrorCheck(errorCheck);
        // The settings are read when the run starts.
        model()->uninit();
        model()->setConnectedSerial(kLaserSerial);
        if (!model()->init()) {
            ADD_FAILURE() << "the run model did not initialise again";
            return nullptr;
        }
    }
    m_window->switchPage(PageCalib);
    return page<CalibScannerPageCalib>();
}

void CapturePageTest::setErrorCheck(int value)
{
    // Loads the whole file first, so saving keeps its other settings.
    nl::IniFile ini;
    ASSERT_EQ(ini.load(model()->getConfigPath()), nl::IniFile::kOk);
    ASSERT_EQ(ini.setIntValue("Test", "errorCheck", value), nl::IniFile::kOk);
    ASSERT_EQ(ini.save(), nl::IniFile::kOk);
}

} // namespace capturetest
