#pragma once

#include <QString>

struct PerfThresholds;

// The tables of the computer performance test dialog: how long a test may
// take, what the tester is built with, and what a finished, failed or
// timed-out test shows and stores.
namespace perftest {

// Time limit of a test: longer for the first check of the computer.
constexpr int kFirstCheckLimitMs = 45000;
constexpr int kLaterCheckLimitMs = 35000;
int timeLimitMs(bool checkedBefore);

// What the tester is built with.
struct TesterSetup
{
    float factor = 0.75f;
    bool useGpu = false;
    QString gpuName;
    int gpuIndex = 0;
};

// calculateMode is common/lineCalculateMode1 (1: compute on the graphics
// processor), gpuName the chosen processor and foundIndex its index in the
// supported list, or -1 when it is not (or no longer) in the list.
TesterSetup testerSetup(int calculateMode, const QString& gpuName, int foundIndex);

// The seconds the estimate line promises: what the parts the tester runs
// (the point clouds, and the render when testing with the graphics
// processor) take on the reference computer, rounded up, at least 1.
int estimatedSeconds(const PerfThresholds& thresholds, bool useGpu);
// The estimate line for that many seconds, translated.
QString estimateText(int seconds);

// The picture and sentence a result shows.
enum class Shown {
    Excellent,
    Good,
    Medium,
    Bad,
    NotMeasured, // the test failed or ran out of time before any check was completed
};

// What a result does: store `grade` as the check's result (and mark the
// computer checked) when `store` is set, and show `shown`.
struct Outcome
{
    bool store = false;
    int grade = 0;
    Shown shown = Shown::NotMeasured;
};

// A grade reported by the tester (0 or below: the run failed). On the first
// check every measured grade other than 1 to 3 counts as medium; a failed
// run is never stored.
Outcome gradeOutcome(bool checkedBefore, int grade);
// No grade within the time limit: on a later check the computer does not
// meet the requirements (4); on the first check nothing was measured and
// nothing is stored, so the check is offered again at the next start.
Outcome timeOutOutcome(bool checkedBefore);

// The row of a grade: 1, 2 and 3 have their own, every other value is Bad.
Shown shownForGrade(int grade);
// Resource path of the picture.
QString picture(Shown shown);
// Untranslated sentence, context "PerformanceTestingDlg".
const char* sentence(Shown shown);

} // namespace perftest
