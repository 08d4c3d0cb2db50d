/*
 * Turns a fixed list of built-in rows into the tutorial guides of the calibration pages and
 * answers lookups in them. Each row points to shared arrays of marked but untranslated strings;
 * fillCalibStepGuides has makeGuide translate them and build absolute media paths, then stores the
 * result by device type and board code. calibStepGuideOf reads the same process-wide table and can
 * insert into it. The fill has to come before the first lookup, with the application object and
 * its translator in place, because texts keep the language current at the fill.
 */
#include "CalibStepGuides.h"

#include <QCoreApplication>

namespace {

// Has to equal the context literal in the QT_TRANSLATE_NOOP marks below: texts are catalogued
// under that literal and looked up under this one, and a mismatch would show the source text.
constexpr const char* kContext = "CalibStepGuides";

// The arrays hold source texts merely marked for extraction, so the lookup happens here at run
// time; when no translation is found, the source text comes back.
QString translated(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

using Texts = std::array<const char*, 5>;

// Instructions of the five capture steps.
// A: the board is re-posed on its stand.
const Texts kBoardPosedTexts = {
    QT_TRANSLATE_NOOP("CalibStepGuides", "请水平放置标定板，手持扫描仪将红色游标移入白色指示位置"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "请将标定板背面支架支起，以左高右低的姿态放置"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "请将标定板顺时针旋转90°，以近低远高的姿态放置"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "请将标定板顺时针旋转90°，以左低右高的姿态放置"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "请将标定板顺时针旋转90°，以近高远低的姿态放置"),
};
// B: the scanner is tilted 30° (no degree sign after the forward 30).
const Texts kTilt30Texts = {
    QT_TRANSLATE_NOOP("CalibStepGuides", "请水平放置标定板，手持扫描仪将红色游标移入白色指示位置"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "请将扫描仪对准中心十字，将扫描仪向左倾斜30°，沿倾斜线移动扫描仪"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "请将扫描仪对准中心十字，将扫描仪向右倾斜30°，沿倾斜线移动扫描仪"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "请将扫描仪对准中心十字，将扫描仪向前俯30，沿倾斜线移动扫描仪"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "请将扫描仪对准中心十字，将扫描仪向后仰30°，沿倾斜线移动扫描仪"),
};
// C: the handle is turned until the five big circles are in view.
const Texts kHandleTurnTexts = {
    QT_TRANSLATE_NOOP("CalibStepGuides", "请水平放置标定板，手持扫描仪将红色游标移入白色指示位置"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "将手柄向左旋转30°，往左移动至五个大圆出现在相机中，沿倾斜线移动相机"),
    QT_TRANSLATE_NOOP("CalibStepGuides",
                      "回到垂直位置后，将手柄向右旋转30°，往右移动至五个大圆出现在相机中，沿倾斜线移动相机"),
    QT_TRANSLATE_NOOP("CalibStepGuides",
                      "回到垂直位置后，将扫描仪向前俯30°，往前移动至五个大圆出现在相机中，沿倾斜线移动相机"),
    QT_TRANSLATE_NOOP("CalibStepGuides",
                      "回到垂直位置后，将扫描仪向后仰30°，往后移动至五个大圆出现在相机中，沿倾斜线移动相机"),
};
// D: B in the order level, left, forward, right, backward.
const Texts kTilt30ForwardFirstTexts = {kTilt30Texts[0], kTilt30Texts[1], kTilt30Texts[3], kTilt30Texts[2],
                                        kTilt30Texts[4]};
// Step names (the step bar).
const Texts kPoseNames = {
    QT_TRANSLATE_NOOP("CalibStepGuides", "水平放置"), QT_TRANSLATE_NOOP("CalibStepGuides", "左高右低"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "近低远高"), QT_TRANSLATE_NOOP("CalibStepGuides", "左低右高"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "近高远低"),
};
// Same step order as kTilt30Texts and kHandleTurnTexts: level, left, right, forward, back.
// makeGuide pairs names and texts by index alone.
const Texts kSideNames = {
    QT_TRANSLATE_NOOP("CalibStepGuides", "垂直"), QT_TRANSLATE_NOOP("CalibStepGuides", "左侧"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "右侧"), QT_TRANSLATE_NOOP("CalibStepGuides", "前侧"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "后侧"),
};
// Swaps positions 2 and 3 just as kTilt30ForwardFirstTexts does, so index 2 names the front side.
// It copies pointers out of kSideNames and therefore has to stay below it.
const Texts kSideForwardFirstNames = {kSideNames[0], kSideNames[1], kSideNames[3], kSideNames[2], kSideNames[4]};
// The laser scanner: its plan tilts the groups 30° in the order left
// (left/right +30), front (front/back +30), right (-30), back (-30), as its
// tilt and pitch bars ask; the first step is named after the board laid flat.
const Texts kLevelSideForwardFirstNames = {kPoseNames[0], kSideNames[1], kSideNames[3], kSideNames[2],
                                           kSideNames[4]};

// The check list.
const char* const kLightTip =
    QT_TRANSLATE_NOOP("CalibStepGuides", "请在正常的室内照明环境操作，避免过亮或过暗的照明环境");
const char* const kHeightTip =
    QT_TRANSLATE_NOOP("CalibStepGuides", "高度调节是指调节扫描仪与标定板之间的距离，使红色游标移入白色指示位置");

// Tilt and pitch tips: keep the angle at 0°, or follow the prompt.
struct AngleTips
{
    const char* tilt;
    const char* pitch;
};
const AngleTips kHoldTips = {
    QT_TRANSLATE_NOOP("CalibStepGuides", "相机倾斜调节指的是调整相机左右倾斜角度的操作，需要将相机倾斜角保持在0°"),
    QT_TRANSLATE_NOOP("CalibStepGuides", "相机俯仰调节指的是调整相机前后俯仰角度的操作，需要将相机俯仰角保持在0°"),
};
// The choice does not follow from the instruction set: with kTilt30Texts, the row (4, 12) takes
// these tips and (9, 4) takes kHoldTips.
const AngleTips kPromptTips = {
    QT_TRANSLATE_NOOP("CalibStepGuides",
                      "相机倾斜调节指的是调整相机左右倾斜角度的操作，请根据提示将红色游标移入白色指示位置"),
    QT_TRANSLATE_NOOP("CalibStepGuides",
                      "相机俯仰调节指的是调整相机前后俯仰角度的操作，请根据提示将红色游标移入白色指示位置"),
};

// Fifth check tip: how the boards lie for the far camera.
const char* const kFourBoardsTip =
    QT_TRANSLATE_NOOP("CalibStepGuides", "将四块标定板按图中所示形状摆放，将QUENDA相机对准十字中心进行远景相机精度检测");
const char* const kOneBoardTip =
    QT_TRANSLATE_NOOP("CalibStepGuides", "将一块标定板按图中所示形状摆放，将QUENDA相机对准板中心");

// The companion scanner's far camera: its guide's folder also holds the
// far-camera preparation clip.
constexpr const char* kFarCameraFolder = "/quendaF";

// One row per device type and board code. The pointers refer to file-level constants, so they stay
// valid for the whole run; makeGuide dereferences texts, names and angleTips without a check, so a
// row must set all three.
struct BuiltInEntry
{
    int deviceType;
    int boardCode;
    // Starts with a slash, because it is appended to the media folder without a separator.
    const char* folder;
    bool boardPosed;
    const Texts* texts;
    const Texts* names;
    const AngleTips* angleTips;
    const char* boardTip; // null: four check tips
};

// A pair listed twice would keep its later row. Families with a single row, such as 4 or 16,
// answer for other board codes too (see calibStepGuideOf); a second row for such a family ends
// that fallback. Folders may be shared, as "/kev3plus" is by types 5, 12 and 15.
const BuiltInEntry kEntries[] = {
    {1, 3, "/tosk", false, &kHandleTurnTexts, &kSideNames, &kPromptTips, nullptr},
    {2, 3, "/tosk", false, &kHandleTurnTexts, &kSideNames, &kPromptTips, nullptr},
    {4, 12, "/velta", false, &kTilt30Texts, &kSideNames, &kPromptTips, nullptr},
    {5, 4, "/kev3", true, &kBoardPosedTexts, &kPoseNames, &kHoldTips, nullptr},
    {5, 13, "/kev3plus", false, &kTilt30Texts, &kSideNames, &kPromptTips, nullptr},
    {7, 4, "/corbalt", true, &kBoardPosedTexts, &kPoseNames, &kHoldTips, nullptr},
    {8, 12, "/velta2", false, &kTilt30Texts, &kSideNames, &kPromptTips, nullptr},
    {8, 13, "/velta2Film", false, &kTilt30Texts, &kSideNames, &kHoldTips, kFourBoardsTip},
    {9, 4, "/tosk2", false, &kTilt30Texts, &kSideNames, &kHoldTips, nullptr},
    {9, 13, "/tosk2Film", false, &kTilt30Texts, &kSideNames, &kHoldTips, nullptr},
    {10, 4, "/quendaN", false, &kTilt30Texts, &kSideNames, &kHoldTips, kOneBoardTip},
    {10, 13, "/quendaFilmN", false, &kTilt30Texts, &kSideNames, &kHoldTips, kOneBoardTip},
    {11, 12, kFarCameraFolder, false, &kTilt30Texts, &kSideNames, &kHoldTips, kFourBoardsTip},
    {11, 13, "/quendaFilmF", false, &kTilt30Texts, &kSideNames, &kHoldTips, kFourBoardsTip},
    {12, 4, "/kev3_2A8", true, &kBoardPosedTexts, &kPoseNames, &kHoldTips, nullptr},
    {12, 13, "/kev3plus", false, &kTilt30Texts, &kSideNames, &kPromptTips, nullptr},
    {13, 4, "/bolterwyn2pro", false, &kTilt30ForwardFirstTexts, &kSideForwardFirstNames, &kHoldTips, nullptr},
    {14, 3, "/glimtplus", false, &kHandleTurnTexts, &kSideNames, &kPromptTips, nullptr},
    {15, 4, "/kev3plus", false, &kTilt30Texts, &kSideNames, &kPromptTips, nullptr},
    {16, 13, "/tovan", false, &kTilt30ForwardFirstTexts, &kLevelSideForwardFirstNames, &kPromptTips, nullptr},
};

// Builds paths by name only and does not check that the files exist: the row (4, 12) gets
// "/velta/step2.mp4" and "/velta/tip2.mp4" under the media folder for step 2.
CalibStepGuide makeGuide(const BuiltInEntry& entry, const QString& mediaFolder)
{
    const QString folder = mediaFolder + QLatin1String(entry.folder);
    CalibStepGuide guide;
    for (int i = 0; i < 5; ++i) {
        guide.stepVideos[i] = folder + QStringLiteral("/step%1.mp4").arg(i);
        guide.tipVideos[i] = folder + QStringLiteral("/tip%1.mp4").arg(i);
        guide.stepTexts[i] = translated((*entry.texts)[i]);
        // The tip clip has no wording of its own and repeats the step's instruction.
        guide.tipTexts[i] = guide.stepTexts[i];
        guide.stepNames[i] = translated((*entry.names)[i]);
    }
    guide.boardPosed = entry.boardPosed;
    guide.checkTips = {
        {folder + QStringLiteral("/checkLight.png"), translated(kLightTip), true},
        {folder + QStringLiteral("/checkTipHeight.mp4"), translated(kHeightTip), false},
        {folder + QStringLiteral("/checkTipLR.mp4"), translated(entry.angleTips->tilt), false},
        {folder + QStringLiteral("/checkTipFB.mp4"), translated(entry.angleTips->pitch), false},
    };
    // Rows without a board tip end with four items, so a reader of the list has to go by its size.
    if (entry.boardTip) {
        guide.checkTips.append({folder + QStringLiteral("/checkTipPlate.mp4"), translated(entry.boardTip), false});
    }
    return guide;
}

} // namespace

// Created on the first call, so it does not depend on the initialization order of other globals.
// Callers get the table itself, not a copy.
CalibStepGuideTable& calibStepGuides()
{
    static CalibStepGuideTable table;
    return table;
}

void fillCalibStepGuides(CalibStepGuideTable& table)
{
    const QString mediaFolder = calibMediaFolder();
    for (const BuiltInEntry& entry : kEntries) {
        // Replaces the whole guide, including an empty one that an earlier lookup inserted for
        // this pair.
        table[entry.deviceType][entry.boardCode] = makeGuide(entry, mediaFolder);
    }
}

const CalibStepGuide& calibStepGuideOf(int deviceType, int stateCode)
{
    CalibStepGuideTable& table = calibStepGuides();
    const auto family = table.find(deviceType);
    // find() keeps the first two attempts from inserting; operator[] here would create the entry
    // and hide the fallback.
    if (family != table.end()) {
        const auto entry = family->second.find(stateCode);
        if (entry != family->second.end())
            return entry->second;
        // Example: (16, 4) has no row and family 16 holds just code 13, so that guide is returned.
        // Entries inserted through operator[] count towards the size as well.
        if (family->second.size() == 1)
            return family->second.begin()->second;
    }
    // Reached for an unknown family, or for one with several boards and none under this code, such
    // as (5, 12). The reference stays valid when more entries are added, since map nodes do not
    // move.
    return table[deviceType][stateCode];
}

// Needs the application object: without one, Qt cannot tell the program's folder.
QString calibMediaFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config/calibration/res");
}

// Has to name the same file as the board tip clip in makeGuide, which the (11, 12) guide lists as
// its fifth check item.
QString calibFarCameraClip()
{
    return calibMediaFolder() + QLatin1String(kFarCameraFolder) + QStringLiteral("/checkTipPlate.mp4");
}
