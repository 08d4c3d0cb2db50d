#pragma once

// The capture page inside the real calibration window, its run model
// initialised for the laser scanner (no scanner connected: the tests emit
// the model's signals), and a hand that answers the page's questions.

#include "PagesWindowFixture.h"

#include "CalibScannerPageCalib.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class CalibResultTip;

namespace capturetest {

// The laser scanner (0L1), the one family with step plans.
constexpr const char* kLaserSerial = "TST20240100060L11";

// Answers the page's questions (CalibResultTip) as they open: the next
// queued button text is clicked; an empty text, or none queued, closes the
// question without a button.
class QuestionHand
{
public:
    struct Seen
    {
        QStringList labels;  // title and text
        QStringList buttons; // button texts
        QString answer;
    };

    QuestionHand();

    void queue(const QString& buttonText) { m_answers.push_back(buttonText); }
    // Runs for each question before it is answered (pictures).
    void setOnQuestion(std::function<void(CalibResultTip*)> look) { m_look = std::move(look); }
    const std::vector<Seen>& seen() const { return m_seen; }
    // The title of every question seen, in order.
    QStringList titles() const;
    void clear()
    {
        m_seen.clear();
        m_answers.clear();
    }

private:
    void answerOpenQuestion();

    QTimer m_timer;
    std::deque<QString> m_answers;
    std::vector<Seen> m_seen;
    std::function<void(CalibResultTip*)> m_look;
};

class CapturePageTest : public pagestest::PagesWindowTest
{
protected:
    void SetUp() override;

    // The window with its pages, the model initialised for the laser
    // scanner with the settings' errorCheck and tip switch as given (the
    // settings file outlives the window: both are always written), and the
    // capture page current (the run started). Null when the model could not
    // be initialised (the failure is recorded).
    CalibScannerPageCalib* enterCapturePage(int errorCheck = 0, bool tips = false);
    // Writes [Test] errorCheck of the model's settings file.
    void setErrorCheck(int value);
};

} // namespace capturetest
