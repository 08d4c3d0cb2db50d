// The capture page driven by the run model's signals: the questions between
// the phases and what each answer does, the failed write, the steps' tips
// and the step bar over the calibration plan, the live feedback, and
// leaving while the model computes.

#include "CapturePageFixture.h"

#include "CalibCollectionComple.h"
#include "CalibCurFarNearTip.h"
#include "CalibShowImg.h"
#include "CalibSlider.h"
#include "CalibStepBar.h"
#include "CalibStepGuides.h"
#include "CalibStepTip.h"
#include "CalibTipLabel.h"
#include "CalibVideoTipSetting.h"
#include "CalibWaitCheckWidget.h"
#include "ShowFrameInfo.h"
#include "SwitchButton.h"

#include "DialogAnswerer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

using namespace capturetest;

namespace {

// Whether a label below root shows text.
bool showsText(QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

// What the page did after the question (or, without one, the signal).
enum class Then
{
    StartsType,        // the run restarted with check type `type`
    BeginsCalibration, // check type 3 with the step bar and the video tip switch
    Exits,             // the calibration ends (the run model is released)
    ResultPage,        // page 9, no restart of the scanner
    Writes,            // the result is written (the waiting panel says so)
    Stays,             // nothing further: the run stays as it was
};

} // namespace

TEST_F(CapturePageTest, QuestionsAndTheirActions)
{
    using Stimulus = std::function<void(CalibrationScannerModel&)>;
    struct Row
    {
        const char* name;
        int startType;  // the run's check type when the signal comes
        int errorCheck; // the settings' test switch
        Stimulus stimulus;
        const char* question; // title of the question asked; null: none
        const char* answer;   // button pressed; "" closes the question
        Then then;
        int type; // StartsType: the check type started
    };
    const auto crudeError = [](CalibrationScannerModel& m) { emit m.sigCrudeCheckError(); };
    const auto exposureError = [](CalibrationScannerModel& m) { emit m.sigRGBExposureError(); };
    const auto calibEnd = [](bool ok) {
        return [ok](CalibrationScannerModel& m) { emit m.sigCalibEnd(ok, 0.0); };
    };
    const auto checkEnd = [](bool ok, bool dimensionOk) {
        return [ok, dimensionOk](CalibrationScannerModel& m) { emit m.sigCheckEnd(0.0f, 0.0f, ok, dimensionOk); };
    };
    const auto saveEnd = [](bool ok) { return [ok](CalibrationScannerModel& m) { emit m.sigSaveEnd(ok); }; };
    const auto lost = [this](CalibrationScannerModel&) { disconnectScanner(); };

    const Row rows[] = {
        // Q1: the model gave up on the frames of a check.
        {"Q1 start calibration", 1, 0, crudeError, "精度检测不合格", "开始标定", Then::StartsType, 2},
        {"Q1 check again", 2, 0, crudeError, "精度检测不合格", "重新检测", Then::StartsType, 1},
        // Q2: colour exposure.
        {"Q2 quit", 1, 0, exposureError, "相机参数异常", "退出程序", Then::Exits, 0},
        // Q3: the crude check's computation failed, or errorCheck 3 fails it.
        {"Q3 acquire manually", 2, 0, calibEnd(false), "相机参数异常", "手动获取", Then::StartsType, 2},
        {"Q3 quit", 2, 0, calibEnd(false), "相机参数异常", "退出程序", Then::Exits, 0},
        {"errorCheck 3 fails a good crude check", 2, 3, calibEnd(true), "相机参数异常", "手动获取", Then::StartsType,
         2},
        {"good crude check goes on to the calibration", 2, 0, calibEnd(true), nullptr, "", Then::BeginsCalibration,
         0},
        // Q4: the calibration failed, or left no frames to check with.
        {"Q4 quit", 3, 0, calibEnd(false), "标定失败", "退出程序", Then::Exits, 0},
        {"Q4 calibrate again", 3, 0, calibEnd(false), "标定失败", "重新校准", Then::StartsType, 3},
        {"no check frames gives Q4", 3, 0, calibEnd(true), "标定失败", "", Then::Stays, 0},
        // Q5: the precision check passed.
        {"Q5 continue calibration", 1, 0, checkEnd(true, true), "精度检测合格", "继续标定", Then::BeginsCalibration,
         0},
        {"Q5 finish", 1, 0, checkEnd(true, true), "精度检测合格", "完成2", Then::Exits, 0},
        // Q6: failed, the dimensions fine; errorCheck 1 fails a good check.
        {"Q6 start calibration", 1, 0, checkEnd(false, true), "精度检测不合格", "开始标定",
         Then::BeginsCalibration, 0},
        {"Q6 check again", 1, 0, checkEnd(false, true), "精度检测不合格", "重新检测", Then::StartsType, 1},
        {"errorCheck 1 fails a good check", 1, 1, checkEnd(true, true), "精度检测不合格", "重新检测",
         Then::StartsType, 1},
        {"failed dimensions go to the crude check unasked", 1, 0, checkEnd(false, false), nullptr, "",
         Then::StartsType, 2},
        // Q7: the new parameters passed their check.
        {"Q7 discard", 3, 0, checkEnd(true, true), "标定完成", "放弃", Then::ResultPage, 0},
        {"Q7 save", 3, 0, checkEnd(true, true), "标定完成", "保存结果", Then::Writes, 0},
        // Q8: they failed it.
        {"Q8 calibrate again", 3, 0, checkEnd(false, true), "标定完成", "重新校准", Then::StartsType, 3},
        // The write failed: ask, never the result page, no restart.
        {"failed write, write again", 3, 0, saveEnd(false), "写入失败", "重新写入", Then::Writes, 0},
        {"failed write, quit", 3, 0, saveEnd(false), "写入失败", "退出程序", Then::Exits, 0},
        // The scanner dropped off: its box, then the calibration ends.
        {"scanner lost", 1, 0, lost, nullptr, "", Then::Exits, 0},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        CalibScannerPageCalib* capture = enterCapturePage(row.errorCheck);
        ASSERT_NE(capture, nullptr);
        if (model()->getCheckType() != row.startType) {
            model()->setCheckType(row.startType, false);
        }
        ASSERT_EQ(model()->getCheckType(), row.startType);

        QuestionHand hand;
        hand.queue(QString::fromUtf8(row.answer));
        nltest::DialogAnswerer boxes;
        QSignalSpy stepStarts(model(), &CalibrationScannerModel::sigStepStart);
        QSignalSpy runEnded(model(), &CalibrationScannerModel::sigUninit);
        row.stimulus(*model());

        if (row.question) {
            ASSERT_TRUE(nltest::waitUntil([&] { return !hand.seen().empty(); }, 3000));
            EXPECT_EQ(hand.titles().first(), QString::fromUtf8(row.question));
            EXPECT_EQ(hand.seen().front().answer, QString::fromUtf8(row.answer));
        } else {
            nltest::waitUntil([] { return false; }, 60);
            EXPECT_TRUE(hand.seen().empty()) << hand.titles().join(QLatin1Char(',')).toStdString();
        }

        switch (row.then) {
        case Then::StartsType:
            ASSERT_TRUE(nltest::waitUntil([&] { return !stepStarts.isEmpty(); }, 2000));
            EXPECT_EQ(stepStarts.last().at(0).value<nl::CalibType>(), row.type);
            EXPECT_EQ(model()->getCheckType(), row.type);
            EXPECT_EQ(m_window->currentPageId(), PageCalib);
            break;
        case Then::BeginsCalibration:
            EXPECT_EQ(model()->getCheckType(), nl::CalibTypeCalibration);
            EXPECT_EQ(capture->currentHeader(), capture->stepBar());
            EXPECT_TRUE(capture->stepInfoButton()->isHidden());
            EXPECT_FALSE(capture->videoTipSwitch()->isHidden());
            // One camera view: the video tip is switched on.
            EXPECT_TRUE(capture->videoTipSwitch()->choose());
            break;
        case Then::Exits:
            EXPECT_TRUE(nltest::waitUntil([&] { return !runEnded.isEmpty(); }, 20000));
            EXPECT_EQ(m_window->currentPageId(), PageNone);
            break;
        case Then::ResultPage:
            EXPECT_EQ(m_window->currentPageId(), PageEnd);
            break;
        case Then::Writes:
            EXPECT_TRUE(capture->waitWidget()->isVisible());
            EXPECT_TRUE(showsText(capture->waitWidget(), QStringLiteral("正在写入结果，请稍等…")));
            EXPECT_TRUE(capture->isComputing());
            EXPECT_EQ(m_window->currentPageId(), PageCalib);
            // Nothing reaches the unattached test scanner: the write fails
            // and the page asks again (left unanswered here).
            EXPECT_TRUE(nltest::waitUntil([&] { return !capture->isComputing(); }, 10000));
            EXPECT_TRUE(nltest::waitUntil(
                [&] { return hand.titles().contains(QStringLiteral("写入失败")); }, 3000));
            EXPECT_NE(m_window->currentPageId(), PageEnd);
            break;
        case Then::Stays:
            EXPECT_EQ(model()->getCheckType(), row.startType);
            EXPECT_EQ(m_window->currentPageId(), PageCalib);
            break;
        }
        // Only a successful write lets the scanner restart.
        EXPECT_FALSE(model()->getStepOption());
        EXPECT_FALSE(QApplication::activeModalWidget() != nullptr && m_window->currentPageId() == PageCalib &&
                     row.then != Then::Writes)
            << "a dialog is still open";
    }
}

TEST_F(CapturePageTest, SuccessfulWriteShowsTheResultPageAndRestartsTheScanner)
{
    CalibScannerPageCalib* capture = enterCapturePage();
    ASSERT_NE(capture, nullptr);
    model()->setCheckType(nl::CalibTypeCalibration, false);
    QuestionHand hand;
    emit model()->sigSaveEnd(true);
    EXPECT_TRUE(hand.seen().empty());
    EXPECT_TRUE(model()->getStepOption());
    EXPECT_EQ(m_window->currentPageId(), PageEnd);
    EXPECT_FALSE(capture->waitWidget()->isVisible());
}

// Through the calibration plan: a step tip before the first configuration
// of each group only, the step bar on the group's step until its last
// capture, then on the next step value, past the last key at the end.
TEST_F(CapturePageTest, StepTipsAndStepBarOverTheCalibrationPlan)
{
    CalibScannerPageCalib* capture = enterCapturePage(0, false);
    ASSERT_NE(capture, nullptr);
    // Tips on from now on (the practice at entry is not wanted here).
    writeVideoTipShow(model()->getConfigPath(), true);

    std::vector<int> tipsForIndex;
    QTimer tipHand;
    QObject::connect(&tipHand, &QTimer::timeout, [&] {
        CalibStepTip* tip = capture->stepTip();
        if (tip->isVisible()) {
            tipsForIndex.push_back(model()->getCurrentIndex());
            tip->closeTip();
        }
    });
    tipHand.start(5);
    QuestionHand hand;

    QSignalSpy stepStarts(model(), &CalibrationScannerModel::sigStepStart);
    // Q5's "继续标定" starts the calibration.
    hand.queue(QStringLiteral("继续标定"));
    model()->setCheckType(nl::CalibTypeCheck, false);
    emit model()->sigCheckEnd(0.0f, 0.0f, true, true);
    ASSERT_EQ(model()->getCheckType(), nl::CalibTypeCalibration);
    EXPECT_EQ(capture->currentHeader(), capture->stepBar());

    const std::vector<int> steps = model()->stepsOfType(nl::CalibTypeCalibration);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(capture->stepBar()->stepCount(), static_cast<int>(steps.size()));
    EXPECT_EQ(capture->stepBar()->stepOrder(), steps);

    std::vector<int> expectedTips;
    QSignalSpy scanEnd(model(), &CalibrationScannerModel::sigScanEnd);
    int captures = 0;
    while (scanEnd.isEmpty() && captures < 100) {
        const nl::CalibMarkConfig* config = model()->currentMarkConfig();
        ASSERT_NE(config, nullptr);
        const std::map<int, const nl::CalibMarkConfig*> group = model()->getMarkConfigMap(config->step);
        const bool first = group.begin()->first == config->index;
        const bool last = group.rbegin()->first == config->index;
        if (first) {
            expectedTips.push_back(config->index);
        }
        EXPECT_EQ(capture->stepBar()->currentStep(), config->step) << "index " << config->index;
        const int before = stepStarts.count();
        emit model()->sigStepEnd(nl::CalibTypeCalibration, config->index, config, last);
        const int expectedBar = last ? model()->nextStepOf(nl::CalibTypeCalibration, config->step) : config->step;
        EXPECT_EQ(capture->stepBar()->currentStep(), expectedBar) << "index " << config->index;
        if (config->step == steps.back() && last) {
            EXPECT_EQ(expectedBar, steps.back() + 1) << "past the last key";
        }
        // The page moves the model on once "数据采集成功" is gone.
        ASSERT_TRUE(nltest::waitUntil([&] { return stepStarts.count() > before || !scanEnd.isEmpty(); }, 3000));
        ++captures;
    }
    EXPECT_EQ(tipsForIndex, expectedTips);
    EXPECT_LT(expectedTips.size(), static_cast<size_t>(captures)) << "the plan has groups of several poses";
    // After the last capture the page calibrates: no frames, so it fails.
    EXPECT_TRUE(nltest::waitUntil([&] { return hand.titles().contains(QStringLiteral("标定失败")); }, 20000));
}

TEST_F(CapturePageTest, LiveFeedbackOfFramesAndFrameChecks)
{
    CalibScannerPageCalib* capture = enterCapturePage();
    ASSERT_NE(capture, nullptr);
    model()->setCheckType(nl::CalibTypeCheck, false);
    const nl::CalibMarkConfig* config = model()->currentMarkConfig();
    ASSERT_NE(config, nullptr);
    ShowFrameInfo* info = capture->frameInfo();
    // Not the companion scanner: no far/near caption.
    EXPECT_TRUE(capture->farNearTip()->isHidden());

    QPixmap frame(640, 400);
    frame.fill(Qt::darkGray);
    emit model()->sigReceiveFrameL(frame);
    EXPECT_EQ(info->leftView()->sourceSize(), QSize(640, 400));

    struct Row
    {
        int code;
        int bits;
        bool handles;
        const char* hint;
    };
    const Row rows[] = {
        {1, 0, true, "上移远离板"},
        {9, 5, true, "向左前方平移"},
        {0, 0, true, ""},
        // Without the board: three frames keep the handles, the fourth not.
        {10, 0, true, ""},
        {11, 0, true, ""},
        {12, 0, true, ""},
        {10, 0, false, ""},
        {8, 0, true, ""},
    };
    for (const Row& r : rows) {
        nl::FrameCheckResult result;
        result.code = r.code;
        result.positionHints = r.bits;
        result.reconSuccess = true;
        result.distance = 300.0f;
        result.angleLR = 5.0f;
        result.angleFB = -3.0f;
        emit model()->sigFrameInfo(result);
        EXPECT_EQ(info->heightSlider()->isHandleVisible(), r.handles) << r.code;
        EXPECT_EQ(info->tiltSlider()->isHandleVisible(), r.handles) << r.code;
        EXPECT_EQ(info->moveHint(), QString::fromUtf8(r.hint)) << r.code;
        EXPECT_FLOAT_EQ(info->heightSlider()->value(), 300.0f);
    }
    // The angle bars show how far the scanner still has to turn; their
    // zones are where that lies when the angle is acceptable.
    const bool apply = calibStepGuideOf(model()->getDeviceType(), model()->getStateCode()).boardPosed;
    const float lrTarget = apply ? float(config->angleLR) : 0.0f;
    const float fbTarget = apply ? float(config->angleFB) : 0.0f;
    EXPECT_FLOAT_EQ(info->tiltSlider()->value(), lrTarget - 5.0f);
    EXPECT_FLOAT_EQ(info->pitchSlider()->value(), fbTarget + 3.0f);
    const nl::CalibConfigValues settings = model()->settingsSnapshot();
    const calibcapture::AngleZones zones =
        calibcapture::angleZones(*config, apply, settings.angleMin, settings.angleMax);
    EXPECT_EQ(info->tiltSlider()->validPos(0).start, zones.tilt.start);
    EXPECT_EQ(info->tiltSlider()->validPos(0).end, zones.tilt.end);
    EXPECT_EQ(info->pitchSlider()->validPos(0).start, zones.pitch.start);
    // A passed precision check without reconstruction hides the handles.
    nl::FrameCheckResult noRecon;
    noRecon.code = 0;
    emit model()->sigFrameInfo(noRecon);
    EXPECT_FALSE(info->pitchSlider()->isHandleVisible());

    // While the practice runs nothing reaches the page's bars.
    const float heightBefore = info->heightSlider()->value();
    nl::FrameCheckResult practice;
    practice.code = 2;
    practice.reconSuccess = true;
    practice.distance = heightBefore + 5.0f;
    model()->setPracticeMode(true);
    emit model()->sigFrameInfo(practice);
    model()->setPracticeMode(false);
    EXPECT_FLOAT_EQ(info->heightSlider()->value(), heightBefore);
    EXPECT_NE(info->moveHint(), QStringLiteral("下移靠近板"));
}

// Quitting while the model computes: the page waits for the computation
// with the waiting panel up (the window stays alive), then is left.
TEST_F(CapturePageTest, LeavingDuringAComputationWaitsWithThePanel)
{
    CalibScannerPageCalib* capture = enterCapturePage();
    ASSERT_NE(capture, nullptr);
    model()->setCheckType(nl::CalibTypeCheck, false);
    QuestionHand hand;
    // The frames are in: the page starts the check.
    emit model()->sigScanEnd(nl::CalibTypeCheck);
    ASSERT_TRUE(capture->isComputing());

    bool panelShown = false;
    bool panelText = false;
    QObject watch;
    struct ShowFilter : QObject
    {
        std::function<void()> onShow;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show) {
                onShow();
            }
            return false;
        }
    } filter;
    filter.onShow = [&] {
        panelShown = true;
        panelText = showsText(capture->waitWidget(), QStringLiteral("正在结束计算，请稍等…"));
    };
    capture->waitWidget()->installEventFilter(&filter);
    m_window->switchPage(PageNone);
    capture->waitWidget()->removeEventFilter(&filter);

    EXPECT_TRUE(panelShown);
    EXPECT_TRUE(panelText);
    EXPECT_FALSE(capture->isComputing());
    EXPECT_FALSE(capture->waitWidget()->isVisible());
    EXPECT_FALSE(m_window->maskLabel()->isVisible());
    EXPECT_EQ(model()->getCheckType(), nl::CalibTypeNone);
    // The check's result came while the page was left: no question.
    nltest::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(hand.seen().empty());
}
