/*
 * Holds the capture page's decisions as functions that turn frame results, mark configurations and
 * device types into texts, zones, rectangles and question cards. Angle targets and tolerances
 * first become bounds on the measured angle, then zones on the bar's scale of target minus
 * measured. A question card pairs buttons with actions, and actionOf later turns the dialog's
 * result back into one of them. The shared frame counter is the state kept between calls;
 * showBoardLayout is the one function that acts on a view.
 */
#include "CalibCaptureRules.h"

#include "CalibSharedTables.h"
#include "CalibShowImg.h"
#include "CalibrationScannerModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace calibcapture {

namespace {

// The literal is both the lookup key and the text shown when no translation is found, so editing
// one also means updating the translation files.
QString pageText(const char* text)
{
    return QCoreApplication::translate("CalibScannerPageCalib", text);
}

// Board state codes of the run.
constexpr int kCircleTarget = 4;
constexpr int kCentreCross = 12;
constexpr int kCircleTargetLaser = 13;

// Codes 4 and 13 share their guidance texts, so both must be accepted wherever the circle target
// is meant.
bool isCircleTarget(int stateCode)
{
    return stateCode == kCircleTarget || stateCode == kCircleTargetLaser;
}

// Target angle "none" of a configuration; anything from -359 up is a target.
constexpr int kNoAngleFloor = -359;

// Height bar: the least window the heights of a group are shown in.
constexpr float kLeastHeightWindow = 100.0f;

} // namespace

// The status is looked at first and the board second. Statuses 1 to 6 and 8 give the same text for
// every board; 9 to 12 depend on the board and stay empty for a state code without a text of its
// own.
QString guidanceText(const nl::FrameCheckResult& result, int stateCode, int checkType)
{
    const int status = result.code;
    if (status >= 1 && status <= 6) {
        return pageText("将红色游标移入白色指示位置");
    }
    switch (status) {
    case 7:
        if (stateCode == kCentreCross) {
            return pageText("请按图中所示形状摆放标定板，扫描仪对准中心十字后将红色游标移入白色指示位置");
        }
        return pageText("请按图上指示形状放置标定板");
    case 8:
        return pageText("请持稳扫描仪至数据采集完成");
    case 9:
        if (isCircleTarget(stateCode)) {
            // The circle text is for a precision check whose reconstruction failed and for every
            // crude check. With check type 1 and reconSuccess true, or with check type 3, the user
            // is told to move the cursor instead.
            const bool circle = (checkType == 1 && !result.reconSuccess) || checkType == 2;
            return circle ? pageText("将红色圆圈移入白色圆圈中") : pageText("将红色游标移入白色指示位置");
        }
        if (stateCode == kFiveCircleBoard) {
            return pageText("请将五个大圆点移入指示位置");
        }
        if (stateCode == kCentreCross) {
            return pageText("请将扫描仪对准中心十字");
        }
        return QString();
    case 10:
    case 11:
    case 12:
        if (isCircleTarget(stateCode)) {
            return pageText("请手持扫描仪垂直对准标定板，上下移动直至屏幕中心出现红色圆圈");
        }
        if (stateCode == kFiveCircleBoard) {
            return pageText("请让五个大圆点同时出现在相机中");
        }
        if (stateCode == kCentreCross) {
            return pageText("请将扫描仪对准中心十字");
        }
        return QString();
    default:
        return QString();
    }
}

QString moveHintText(const nl::FrameCheckResult& result)
{
    switch (result.code) {
    case 1:
        return pageText("上移远离板");
    case 2:
        return pageText("下移靠近板");
    case 3:
        return pageText("向左倾斜");
    case 4:
        return pageText("向右倾斜");
    case 5:
        return pageText("向前俯");
    case 6:
        return pageText("向后仰");
    // Status 9 is the one case that reads the direction bits; the others name their move by the
    // code alone.
    case 9:
        return translationHintText(result.positionHints);
    default:
        return QString();
    }
}

QString translationHintText(int bits)
{
    const bool left = (bits & nl::FrameCheckResult::kHintLeft) != 0;
    // Opposite bits are settled here, so the branches below see at most one direction per axis.
    // Bits 2 and 8 together give right and backward; bits 1, 2 and 4 give left and forward.
    const bool right = !left && (bits & nl::FrameCheckResult::kHintRight) != 0;
    const bool forward = (bits & nl::FrameCheckResult::kHintTop) != 0;
    const bool backward = !forward && (bits & nl::FrameCheckResult::kHintBottom) != 0;
    if (left) {
        if (forward) {
            return pageText("向左前方平移");
        }
        return backward ? pageText("向左后方平移") : pageText("向左平移");
    }
    if (right) {
        if (forward) {
            return pageText("向右前方平移");
        }
        return backward ? pageText("向右后方平移") : pageText("向右平移");
    }
    if (forward) {
        return pageText("向前平移");
    }
    if (backward) {
        return pageText("向后平移");
    }
    return QString();
}

bool BoardFrameCounter::hasBoardFrame(int status, int threshold)
{
    if (status <= 9) {
        missing = 0;
        seen = true;
        return true;
    }
    // Tested before the increment, so the count is that of the earlier missing frames and a
    // threshold of 0 tolerates none. threshold must not be negative: the cast would turn it into a
    // huge limit.
    const bool tolerated = seen && missing < static_cast<unsigned>(threshold);
    ++missing;
    return tolerated;
}

QString noBoardText()
{
    return pageText("未检测到标定板，请将扫描仪对准标定板");
}

QString noQrCodeText()
{
    return pageText("未识别到标定板二维码，请将扫描仪对准标定板上的二维码");
}

BoardFrameCounter& sharedBoardFrameCounter()
{
    // Created at the first call and kept until the process ends. The count and the seen flag
    // therefore carry over from one page to the next unless reset() is called.
    static BoardFrameCounter counter;
    return counter;
}

namespace {

// With angleMin 3 and angleMax 5, a target of -20 accepts -23 to -15 and a target of 20 accepts 15
// to 23. A target of 0 has no side towards zero, so both sides get the mean; tolerances 3 and 4
// give 3.5, cut to -3 and 3.
void boundsOf(int target, int angleMin, int angleMax, int& low, int& high)
{
    if (target < 0) {
        low = target - angleMin;
        high = target + angleMax;
    } else if (target > 0) {
        low = target - angleMax;
        high = target + angleMin;
    } else {
        const double half = (angleMin + angleMax) * 0.5;
        low = static_cast<int>(-half);
        high = static_cast<int>(half);
    }
}

BarZone angleZone(int target, int low, int high, int configAngle)
{
    BarZone zone;
    zone.key = 0;
    // Subtracting from the target reverses the order, so the larger bound gives the start. Target
    // 20 with bounds 15 and 23 gives a zone from -3 to 5.
    zone.start = target - std::max(low, high);
    zone.end = target - std::min(low, high);
    // Visibility is judged by the configured angle, not by target, which is 0 when the targets do
    // not apply and would hide the "none" value.
    zone.visible = configAngle >= kNoAngleFloor;
    return zone;
}

} // namespace

AngleBounds angleTargetBounds(const nl::CalibMarkConfig& config, int angleMin, int angleMax)
{
    AngleBounds bounds;
    boundsOf(config.angleLR, angleMin, angleMax, bounds.lrLow, bounds.lrHigh);
    boundsOf(config.angleFB, angleMin, angleMax, bounds.fbLow, bounds.fbHigh);
    return bounds;
}

AngleTargets angleTargets(const nl::CalibMarkConfig* config, bool targetsApply)
{
    AngleTargets targets;
    if (config && targetsApply) {
        targets.lr = config->angleLR;
        targets.fb = config->angleFB;
    }
    return targets;
}

AngleZones angleZones(const nl::CalibMarkConfig& config, bool targetsApply, int angleMin, int angleMax)
{
    const AngleTargets targets = angleTargets(&config, targetsApply);
    // The bounds come from the configuration even when the targets do not apply. For an angle of
    // 20 with tolerances 3 and 5 the zone then runs from -23 to -15, which is 0 minus the accepted
    // angles.
    const AngleBounds bounds = angleTargetBounds(config, angleMin, angleMax);
    AngleZones zones;
    zones.tilt = angleZone(targets.lr, bounds.lrLow, bounds.lrHigh, config.angleLR);
    zones.pitch = angleZone(targets.fb, bounds.fbLow, bounds.fbHigh, config.angleFB);
    return zones;
}

HeightTargets heightTargets(const std::map<int, const nl::CalibMarkConfig*>& group, int distance)
{
    HeightTargets targets;
    // The start values lie beyond real heights, so the first usable one replaces both. If the
    // group has none, they meet the narrow case below: the span is -199998, the pad 100049, and
    // the window becomes -50 to 50.
    float low = 99999.0f;
    float high = -99999.0f;
    for (const auto& entry : group) {
        const nl::CalibMarkConfig* config = entry.second;
        // A missing configuration or one without a positive height gets no zone and must not
        // stretch the scale.
        if (!config || config->height <= 0) {
            continue;
        }
        BarZone zone;
        zone.key = config->index;
        zone.start = config->height - distance;
        zone.end = config->height + distance;
        zone.visible = false;
        targets.zones.push_back(zone);
        low = std::min(low, static_cast<float>(config->height));
        high = std::max(high, static_cast<float>(config->height));
    }
    const float span = high - low;
    if (span < kLeastHeightWindow) {
        // The window grows evenly on both sides. Heights 200 and 240 give a span of 40 and a pad
        // of 30, so 170 to 270; with distance 10 the scale is 150 to 290.
        const float pad = (kLeastHeightWindow - span) * 0.5f;
        low -= pad;
        high += pad;
    } else {
        // The order matters, as the lower margin is taken from the span already widened above.
        // Heights 200 and 400 give 450 at the top, then 200 - 62.5 = 137.5 at the bottom; with
        // distance 10 the scale is 117 to 470.
        high += span * 0.25f;
        low -= (high - low) * 0.25f;
    }
    targets.scaleMin = static_cast<int>(low - 2.0f * distance);
    targets.scaleMax = static_cast<int>(high + 2.0f * distance);
    return targets;
}

QRect targetRect(int deviceType, const nl::CalibMarkConfig& config, int frameWidth)
{
    const int x = config.markLeft[0];
    const int y = config.markLeft[1];
    const int w = config.markLeft[2];
    const int h = config.markLeft[3];
    switch (deviceType) {
    case 4:
    case 8:
    case CalibSharedTables::kCompanionFarType: {
        // Here the mark position is the centre, while the default case takes it as the top left
        // corner, and the mark height is not used. A mark at (400, 300) of width 21 gives a side
        // of 105 and, with the half cut to 52, a corner at (348, 248).
        const int side = 5 * w;
        return QRect(x - side / 2, y - side / 2, side, side);
    }
    case 13:
        return QRect(y, frameWidth - x - w, w, h);
    default:
        return QRect(x, y, w, h);
    }
}

namespace {

QString q5Text(int deviceType, const CalibDate& lastCalib)
{
    QString text;
    switch (deviceType) {
    case CalibSharedTables::kCompanionNearType:
        text = pageText("QUENDA近景相机精度检测合格，您可以放心使用设备，并点击“完成”返回首页。"
                        "如需要重新校准设备，请点击“继续标定”。点击“切换到远景相机”可进行远景相机的精度检测。");
        break;
    case CalibSharedTables::kCompanionFarType:
        text = pageText("QUENDA远景相机精度检测合格，您可以放心使用设备，并点击“完成”返回首页。"
                        "如需要重新校准设备，请点击“继续标定”。");
        break;
    default:
        text = pageText("设备当前精度检测合格，您可以放心使用设备，并点击“完成”返回首页。"
                        "如需要校准设备，请点击“继续标定”。");
        break;
    }
    // Year 0 means no known date, so the line is left out. Month and day are written without
    // leading zeros.
    if (lastCalib.year > 0) {
        text += QStringLiteral("\n%1: %2-%3-%4")
                    .arg(pageText("上次标定时间"))
                    .arg(lastCalib.year)
                    .arg(lastCalib.month)
                    .arg(lastCalib.day);
    }
    return text;
}

QString figureLine(const CheckFigure& figure)
{
    // Written as a negated comparison so that a NaN limit is rejected too. The empty result can be
    // appended as it is and leaves the question's text unchanged.
    if (!(figure.limit > 0.0f) || !std::isfinite(figure.measured)) {
        return QString();
    }
    const QString unit = figure.millimetres ? pageText("毫米") : pageText("像素");
    // Each arg() fills the lowest marker left, in every place it occurs, so the order must stay
    // measured, limit, unit; the unit fills both %3. Errors of 0.1234 against 0.05 read 0.123 and
    // 0.050.
    return QStringLiteral("\n") + pageText("检测误差 %1 %3，合格上限 %2 %3")
                                      .arg(QString::number(figure.measured, 'f', 3))
                                      .arg(QString::number(figure.limit, 'f', 3))
                                      .arg(unit);
}

} // namespace

// Each case fills in only the buttons it offers; the rest keep an empty text and Action::None. A
// new question needs a case here, or the card comes back blank.
QuestionCard question(Question which, int deviceType, const CalibDate& lastCalib, const CheckFigure& figure)
{
    QuestionCard q;
    switch (which) {
    case Question::CrudeCheckError:
        q.title = pageText("精度检测不合格");
        q.text = pageText("请重新检测扫描仪精度，或手动标定扫描仪精度");
        q.leftText = pageText("开始标定");
        // The label is the same as in CheckFailed, but this button leads to the crude check and
        // not straight to the calibration poses.
        q.leftAction = Action::CrudeCheck;
        q.rightText = pageText("重新检测");
        q.rightAction = Action::PrecisionCheck;
        break;
    case Question::ExposureError:
        q.title = pageText("相机参数异常");
        q.text = pageText("自动调节RGB曝光超过100次，请重启扫描仪重新进入标定程序。");
        q.rightText = pageText("退出程序");
        q.rightAction = Action::ExitCalibration;
        q.leftIsDefault = true;
        break;
    case Question::CrudeCalibFailed:
        q.title = pageText("相机参数异常");
        q.text = pageText("您可以尝试通过手动获取相机参数进行标定");
        q.leftText = pageText("手动获取");
        q.leftAction = Action::CrudeCheck;
        q.rightText = pageText("退出程序");
        q.rightAction = Action::ExitCalibration;
        q.leftIsDefault = true;
        break;
    case Question::CalibFailed:
        q.title = pageText("标定失败");
        q.text = pageText("数据处理失败请重新进行校准");
        q.leftText = pageText("退出程序");
        q.leftAction = Action::ExitCalibration;
        q.rightText = pageText("重新校准");
        q.rightAction = Action::Recalibrate;
        break;
    case Question::CheckPassed:
        q.title = pageText("精度检测合格");
        q.text = q5Text(deviceType, lastCalib);
        q.leftText = pageText("继续标定");
        q.leftAction = Action::BeginCalibration;
        q.rightText = pageText("完成2");
        q.rightAction = Action::ExitCalibration;
        // The third button is offered for the near camera alone; its passed text tells the user
        // about the switch to the far one.
        if (deviceType == CalibSharedTables::kCompanionNearType) {
            q.exportText = pageText("切换相机");
            q.exportAction = Action::FarCamera;
        }
        break;
    case Question::CheckFailed:
        q.title = pageText("精度检测不合格");
        if (deviceType == CalibSharedTables::kCompanionNearType) {
            q.text = pageText("请重新检测QUENDA近景相机精度，或手动标定其精度");
        } else if (deviceType == CalibSharedTables::kCompanionFarType) {
            q.text = pageText("请重新检测QUENDA远景相机精度，或手动标定其精度");
        } else {
            q.text = pageText("请重新检测扫描仪精度，或手动标定扫描仪精度");
        }
        // Added after the device's own text, so all three variants end with the figure when there
        // is one.
        q.text += figureLine(figure);
        q.leftText = pageText("开始标定");
        q.leftAction = Action::BeginCalibration;
        q.rightText = pageText("重新检测");
        q.rightAction = Action::PrecisionCheck;
        break;
    case Question::CalibCheckPassed:
        q.title = pageText("标定完成");
        q.text = pageText("精度合格，您可保存当前标定结果，若放弃则沿用原扫描仪参数");
        q.leftText = pageText("放弃");
        // Discarding leads to the result page without writing, so the scanner keeps its old
        // parameters.
        q.leftAction = Action::ResultPage;
        q.rightText = pageText("保存结果");
        q.rightAction = Action::SaveResult;
        break;
    case Question::CalibCheckFailed:
        q.title = pageText("标定完成");
        q.text = pageText("本次标定结果不合格，请重新校准");
        q.rightText = pageText("重新校准");
        q.rightAction = Action::Recalibrate;
        break;
    case Question::SaveFailed:
        q.title = pageText("写入失败");
        q.text = pageText("标定结果未能写入扫描仪，您可以重新写入，或退出程序（扫描仪沿用原参数）");
        q.leftText = pageText("退出程序");
        q.leftAction = Action::ExitCalibration;
        q.rightText = pageText("重新写入");
        // Asks for the same action as the save button of CalibCheckPassed, so a retry takes the
        // same path as the first attempt.
        q.rightAction = Action::SaveResult;
        break;
    }
    return q;
}

Action actionOf(const QuestionCard& card, int result)
{
    switch (result) {
    case 1:
        // The text decides whether a button exists. CalibCheckFailed has no left button, so result
        // 1 gives None there.
        return card.leftText.isEmpty() ? Action::None : card.leftAction;
    case 2:
        return card.rightText.isEmpty() ? Action::None : card.rightAction;
    case 3:
        return card.exportText.isEmpty() ? Action::None : card.exportAction;
    default:
        return Action::None;
    }
}

QFont calibFont(int style, int pixelSize)
{
    QFont font;
    switch (style) {
    case 0:
        font.setFamily(QStringLiteral("Source Han Sans CN"));
        font.setWeight(63);
        break;
    case 1:
    case 3:
        font.setFamily(QStringLiteral("Source Han Sans CN"));
        font.setWeight(QFont::Normal);
        break;
    case 2:
        font.setFamily(QStringLiteral("Source Han Sans CN"));
        font.setWeight(QFont::Bold);
        break;
    case 4:
        font.setFamily(QStringLiteral("HarmonyOS Sans"));
        font.setWeight(63);
        break;
    case 5:
    case 6:
        font.setFamily(QStringLiteral("HarmonyOS Sans"));
        font.setWeight(QFont::Normal);
        break;
    default:
        font.setFamily(QString());
        font.setWeight(QFont::Normal);
        break;
    }
    // Qt refuses a pixel size of 0 or less and would keep the font's previous size, so such input
    // becomes 1.
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    return font;
}

void showBoardLayout(CalibShowImg& view, CalibrationScannerModel& model, int stateCode)
{
    // Set for every board, so that moving on from the five-circle board also switches its grid
    // off. The early return then leaves the view's circle positions untouched.
    view.setGridMode(stateCode == kFiveCircleBoard);
    if (stateCode != kFiveCircleBoard)
        return;
    std::vector<std::pair<int, int>> circles;
    // The model reports plain number pairs; first becomes x and second y. An empty report is
    // passed on too and replaces the positions of an earlier call.
    model.getTargetCircleInfo(circles);
    std::vector<QPoint> positions;
    positions.reserve(circles.size());
    for (const auto& circle : circles)
        positions.emplace_back(circle.first, circle.second);
    view.setCirclePositions(positions);
}

} // namespace calibcapture
