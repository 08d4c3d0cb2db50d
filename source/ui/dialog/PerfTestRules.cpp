/*
 * Turns the facts of a performance test into decisions, without touching widgets or the
 * configuration. gradeOutcome and timeOutOutcome each return an Outcome, which holds what to store
 * and a Shown value; picture and sentence then translate that value into a resource path and a
 * text. The flag checkedBefore makes the first check of a computer more lenient than later ones.
 */
#include "PerfTestRules.h"

#include "PerfThresholds.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace perftest {

int timeLimitMs(bool checkedBefore)
{
    return checkedBefore ? kLaterCheckLimitMs : kFirstCheckLimitMs;
}

// In modes other than 1 the defaults of TesterSetup stay and both processor arguments are dropped.
// In mode 1 a foundIndex of -1 is passed on unchanged.
TesterSetup testerSetup(int calculateMode, const QString& gpuName, int foundIndex)
{
    TesterSetup setup;
    if (calculateMode == 1) {
        setup.factor = 0.8f;
        setup.useGpu = true;
        setup.gpuName = gpuName;
        setup.gpuIndex = foundIndex;
    }
    return setup;
}

int estimatedSeconds(const PerfThresholds& thresholds, bool useGpu)
{
    // A negative reference counts as 0, so it cannot shorten the other part. With compute 6.2 and
    // render 3.1 the result is 10 with the graphics processor and 7 without.
    const double compute = std::max(0.0, thresholds.computeReferenceSeconds);
    const double render = useGpu ? std::max(0.0, thresholds.renderReferenceSeconds) : 0.0;
    const double seconds = compute + render;
    return std::max(1, static_cast<int>(std::ceil(seconds)));
}

QString estimateText(int seconds)
{
    return QCoreApplication::translate("PerformanceTestingDlg", "预估需要%1秒完成检测").arg(seconds);
}

Outcome gradeOutcome(bool checkedBefore, int grade)
{
    if (grade <= 0) {
        return {false, grade, Shown::NotMeasured};
    }
    // A first check that reports 4 is stored as 3; a later check stores 4 and shows Bad.
    if (!checkedBefore && grade > 3) {
        return {true, 3, Shown::Medium};
    }
    return {true, grade, shownForGrade(grade)};
}

Outcome timeOutOutcome(bool checkedBefore)
{
    if (!checkedBefore) {
        return {false, 0, Shown::NotMeasured};
    }
    return {true, 4, Shown::Bad};
}

Shown shownForGrade(int grade)
{
    switch (grade) {
    case 1:
        return Shown::Excellent;
    case 2:
        return Shown::Good;
    case 3:
        return Shown::Medium;
    default:
        return Shown::Bad;
    }
}

QString picture(Shown shown)
{
    switch (shown) {
    case Shown::Excellent:
        return QStringLiteral(":/res/pic/img_result_excellent.png");
    case Shown::Good:
        return QStringLiteral(":/res/pic/img_result_good.png");
    case Shown::Medium:
        return QStringLiteral(":/res/pic/img_result_medium.png");
    case Shown::Bad:
        return QStringLiteral(":/res/pic/img_result_bad.png");
    case Shown::NotMeasured:
        break;
    }
    return QStringLiteral(":/res/pic/img_result_none.png");
}

const char* sentence(Shown shown)
{
    switch (shown) {
    case Shown::Excellent:
        return QT_TRANSLATE_NOOP("PerformanceTestingDlg", "优秀：您的电脑可以流畅使用Nalo Scan");
    case Shown::Good:
        return QT_TRANSLATE_NOOP("PerformanceTestingDlg", "良好：您的电脑可以正常使用Nalo Scan");
    case Shown::Medium:
        return QT_TRANSLATE_NOOP("PerformanceTestingDlg", "中等：您的电脑性能中等，使用中可能会卡顿");
    case Shown::Bad:
        return QT_TRANSLATE_NOOP("PerformanceTestingDlg", "不满足要求：请根据我们推荐的电脑配置再使用软件");
    case Shown::NotMeasured:
        break;
    }
    return QT_TRANSLATE_NOOP("PerformanceTestingDlg", "未能完成检测：本次结果未保存，请稍后重新检测");
}

} // namespace perftest
