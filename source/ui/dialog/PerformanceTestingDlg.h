#pragma once

#include "NlDialog.h"
#include "PerfTestRules.h"

#include <QPointer>

#include <functional>

class NlDefaultButton;
class PerformanceTester;
class QLabel;
class QTimerEvent;

// The computer performance test: an animation while the benchmark thread
// runs, then the grade's picture and sentence. A grade is stored in the
// configuration (common/environmentCheckResult, with environmentCheckFlag
// set) by the rules of perftest::gradeOutcome and timeOutOutcome; closing
// the dialog while the test runs stores nothing. The tester is not owned:
// the dialog asks it to stop without waiting, and it deletes itself when its
// thread has ended.
class PerformanceTestingDlg : public NlDialog
{
    Q_OBJECT

public:
    // Makes the tester for a setup; the dialog hands it the camera library's
    // settings, connects and starts it.
    using TesterFactory = std::function<PerformanceTester*(const perftest::TesterSetup&)>;

    explicit PerformanceTestingDlg(QWidget* parent = nullptr);
    // timeLimitMs above 0 replaces the limit the rules give.
    PerformanceTestingDlg(QWidget* parent, TesterFactory factory, int timeLimitMs = 0);
    ~PerformanceTestingDlg() override;

    // True once a grade has been stored.
    bool isResultSaved() const { return m_resultSaved; }

    // Runs the test modally over parent; true when it stored a grade.
    static bool runModal(QWidget* parent);
    // True once a result (grade, failure or time-out) is shown.
    bool isResultShown() const { return m_resultShown; }

    QLabel* pictureLabel() const { return m_pictureLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* estimateLabel() const { return m_estimateLabel; }
    NlDefaultButton* okButton() const { return m_okButton; }
    // The running test; null once a result is shown.
    PerformanceTester* tester() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void startTest();
    void stopTester();
    void onTestFinished(int grade);
    void showResult(const perftest::Outcome& outcome);
    void stopTimeLimit();

    TesterFactory m_factory;
    QLabel* m_pictureLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_estimateLabel = nullptr;
    NlDefaultButton* m_okButton = nullptr;
    QPointer<PerformanceTester> m_tester;
    int m_timerId = 0;
    bool m_resultSaved = false;
    bool m_resultShown = false;
};
