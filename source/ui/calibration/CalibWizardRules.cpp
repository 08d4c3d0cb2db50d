/*
 * Turns guide tips, pose tolerances, frame checks and tick numbers into the values and texts the
 * practice wizard shows, without touching a widget. The running count in PracticeCounter is the
 * only state kept between calls; everything else depends on its arguments and on the translation
 * installed at the time of the call. Frame checks are used twice: take() decides whether the
 * practice ends, and practiceGuidance() words what the user should correct.
 */
#include "CalibWizardRules.h"

#include "CalibCaptureRules.h"

#include <QCoreApplication>

#include <algorithm>

namespace calibwizard {

namespace {

constexpr int kNextButtonWidth = 204;
constexpr int kAboveParentCentre = 18;
constexpr int kHeightScaleMargin = 60;

QString countdownText(const QString& caption, int remaining)
{
    return QStringLiteral("%1 (%2)").arg(caption).arg(remaining);
}

} // namespace

QString stepButtonText(int index, int count)
{
    return QStringLiteral("%1 (%2/%3)")
        .arg(QCoreApplication::translate("CalibWizard", "下一步2"))
        .arg(index)
        .arg(count);
}

QString lastStepButtonText(bool practice)
{
    return practice ? QCoreApplication::translate("CalibWizard", "开始练习")
                    : QCoreApplication::translate("CalibWizard", "开始标定");
}

std::map<int, WizardStep> wizardSteps(const QList<CalibCheckTip>& tips, bool practice)
{
    std::map<int, WizardStep> steps;
    const int count = tips.size();
    for (int i = 0; i < count; ++i) {
        const CalibCheckTip& tip = tips.at(i);
        steps[i] = WizardStep{tip.text, tip.path, tip.isImage, stepButtonText(i + 1, count)};
    }
    // rbegin() must not be dereferenced on an empty map, so an empty tip list returns no steps.
    // With three tips the buttons end in (1/3) and (2/3), and the last loses its (3/3) for the
    // closing text; a single tip gets only the closing text.
    if (!steps.empty()) {
        steps.rbegin()->second.buttonText = lastStepButtonText(practice);
    }
    return steps;
}

int guideKey(int deviceType, const QString& serial, int stateCode)
{
    // A serial too short for position 13 yields an empty or partial string from mid(), which
    // cannot match, so the state code is used.
    if (deviceType == 16 || (deviceType == 8 && serial.mid(13, 3) == QLatin1String("1AA"))) {
        return 13;
    }
    return stateCode;
}

PracticeZones practiceZones(const nl::CalibMarkConfig& mark, int angleMin, int angleMax, int distance)
{
    // Integer division drops a half: limits 3 and 6 give 4, so a pose with angleLR 20 gets a tilt
    // zone from -24 to -16.
    const int half = (angleMin + angleMax) / 2;
    PracticeZones zones;
    zones.tilt = calibbars::ValidPos{-mark.angleLR - half, -mark.angleLR + half, true, false, true};
    zones.pitch = calibbars::ValidPos{-mark.angleFB - half, -mark.angleFB + half, true, false, true};
    zones.height = calibbars::ValidPos{mark.height - distance, mark.height + distance, true, false, true};
    zones.heightScaleMin = mark.height - kHeightScaleMargin;
    zones.heightScaleMax = mark.height + kHeightScaleMargin;
    return zones;
}

bool PracticeCounter::take(bool valid, int status, bool crudeError)
{
    // Returning before the count is touched keeps a streak alive across such frames: two good, one
    // invalid and two good frames still reach the goal.
    if (crudeError || !valid) {
        return false;
    }
    if (status == nl::FrameCheckResult::kPassed) {
        ++m_count;
        // Equality, not >=, makes a fifth good frame return false, so the end is reported once
        // until reset().
        return m_count == kGoal;
    }
    if (m_count < kGoal) {
        m_count = 0;
    }
    return false;
}

QString practiceGuidance(const nl::FrameCheckResult& result)
{
    switch (result.code) {
    case nl::FrameCheckResult::kPassed:
        return QString();
    case nl::FrameCheckResult::kTooNear:
    case nl::FrameCheckResult::kTooFar:
    case nl::FrameCheckResult::kTiltLRLow:
    case nl::FrameCheckResult::kTiltLRHigh:
    case nl::FrameCheckResult::kTiltFBLow:
    case nl::FrameCheckResult::kTiltFBHigh:
    case nl::FrameCheckResult::kOutOfRegion:
        // The capture page's move hints: the same words for the same
        // statuses.
        return calibcapture::moveHintText(result);
    case nl::FrameCheckResult::kBoardTurned:
        return QCoreApplication::translate("CalibWizard", "请按图上指示形状放置标定板");
    case nl::FrameCheckResult::kNewGroup:
        return QCoreApplication::translate("CalibWizard", "请持稳扫描仪至数据采集完成");
    default:
        return QStringLiteral("%1\n%2").arg(
            QCoreApplication::translate("CalibWizard", "请将扫描仪对准标定板至红色游标出现"),
            QCoreApplication::translate("CalibWizard", "将三个游标移动至指示位置后练习结束"));
    }
}

std::optional<int> countdownTick(int from, int tick)
{
    // Zero is still shown for one tick: from 3, tick 3 gives 0 and tick 4 ends it.
    if (tick > from) {
        return std::nullopt;
    }
    return from - tick;
}

QString startCountdownText(int remaining)
{
    return countdownText(QCoreApplication::translate("CalibWizard", "开始标定"), remaining);
}

QString paramCountdownText(int remaining)
{
    return countdownText(QCoreApplication::translate("CalibWizard", "获取参数"), remaining);
}

QPoint centredAbove(const QRect& parentGlobal, const QSize& dialog)
{
    QRect placed(QPoint(0, 0), dialog);
    placed.moveCenter(parentGlobal.center());
    return placed.topLeft() - QPoint(0, kAboveParentCentre);
}

int nextButtonWidth(int sizeHintWidth)
{
    return std::max(sizeHintWidth, kNextButtonWidth);
}

} // namespace calibwizard
