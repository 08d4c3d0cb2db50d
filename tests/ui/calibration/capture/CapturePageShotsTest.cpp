// The capture page in its phases, in Chinese and English, with the window's
// style rules: the precision check under "精度检测" with the scanner off its
// pose, the calibration with the step bar off and on the pose, and a
// question. No Chinese is left in English; with NALOSCAN_SHOT_DIR set,
// pictures capture-<phase>-<language>.png there.

#include "CapturePageFixture.h"

#include "CalibCaptureRules.h"
#include "CalibResultTip.h"
#include "CalibTipLabel.h"
#include "CalibSlider.h"
#include "CalibStepBar.h"
#include "CalibStepGuides.h"
#include "ShowFrameInfo.h"

#include "NlSkin.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>

using namespace capturetest;

namespace {

QString pageText(const char* text)
{
    return QCoreApplication::translate("CalibScannerPageCalib", text);
}

// An infrared picture of the board as a camera of the scanner sees it: a
// dark room, the lit board with its dot grid, centred on (cx, cy).
QPixmap cameraFrame(int width, int height, QPoint centre)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(24, 24, 24));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int boardW = width / 2;
    const int boardH = height / 2;
    painter.fillRect(QRect(centre.x() - boardW / 2, centre.y() - boardH / 2, boardW, boardH), QColor(200, 200, 196));
    painter.setBrush(QColor(20, 20, 20));
    painter.setPen(Qt::NoPen);
    const int step = boardW / 10;
    for (int row = -3; row <= 3; ++row) {
        for (int column = -4; column <= 4; ++column) {
            painter.drawEllipse(QPoint(centre.x() + column * step, centre.y() + row * step), step / 5, step / 5);
        }
    }
    return QPixmap::fromImage(image);
}

nl::FrameCheckResult frameCheck(int code, int bits, float height, float lr, float fb, QPoint centre)
{
    nl::FrameCheckResult r;
    r.code = code;
    r.positionHints = bits;
    r.reconSuccess = true;
    r.distance = height;
    r.angleLR = lr;
    r.angleFB = fb;
    for (int i = -1; i <= 1; ++i) {
        r.points.push_back({double(centre.x() + 20 * i), double(centre.y() + 12 * i), 0.0});
    }
    return r;
}

class CapturePageShotsTest : public CapturePageTest
{
protected:
    void shoot(QWidget* widget, const QString& name, const QString& language)
    {
        const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
        if (!dir.isEmpty()) {
            widget->grab().save(QStringLiteral("%1/capture-%2-%3.png").arg(dir, name, language));
        }
    }

    void expectNoChinese(const QWidget& widget)
    {
        for (const QString& line : nltest::widgetTexts(widget)) {
            EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
        }
    }

    // A frame and its check at the current pose: on it, or off it by the
    // given status and direction bits.
    void feed(const nl::CalibMarkConfig& config, int code, int bits, float heightOff, float angleOff)
    {
        const int width = model()->getCalibSetting() > 0 ? model()->getCalibSetting() : 640;
        const int height = width * 5 / 8;
        const QPoint target(config.markLeft[0] + config.markLeft[2] / 2, config.markLeft[1] + config.markLeft[3] / 2);
        const QPoint centre = code == 0 ? target : target + QPoint(width / 8, height / 10);
        emit model()->sigReceiveFrameL(cameraFrame(width, height, centre));
        emit model()->sigReceiveFrameR(cameraFrame(width, height, centre - QPoint(width / 10, 0)));
        const bool apply = calibStepGuideOf(model()->getDeviceType(), model()->getStateCode()).boardPosed;
        const float lr = (apply ? float(config.angleLR) : 0.0f) + angleOff;
        const float fb = (apply && config.angleFB > -360 ? float(config.angleFB) : 0.0f);
        emit model()->sigFrameInfo(
            frameCheck(code, bits, float(config.height > 0 ? config.height : 300) + heightOff, lr, fb, centre));
        // The bars' handles glide to their values.
        nltest::waitUntil([] { return false; }, 400);
    }
};

} // namespace

TEST_F(CapturePageShotsTest, PhasesInChineseAndEnglish)
{
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    // Chinese as the program shows it: the numbered keys read without their
    // number.
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QCoreApplication::applicationDirPath() + QStringLiteral("/lang/NaloScan_zh_CN.qm")));
    QCoreApplication::installTranslator(&chinese);
    for (bool english : {false, true}) {
        const QString language = english ? QStringLiteral("en") : QStringLiteral("zh");
        SCOPED_TRACE(language.toStdString());
        if (english) {
            QCoreApplication::removeTranslator(&chinese);
            ASSERT_TRUE(nltest::useEnglish(true));
        }
        TearDown();
        SetUp();
        CalibScannerPageCalib* capture = enterCapturePage();
        ASSERT_NE(capture, nullptr);
        m_window->resize(1200, 800);

        // The precision check with no board in view: a dark view whose checks
        // find none. Within a few seconds the page says so; the bars never
        // show a reading.
        model()->setCheckType(nl::CalibTypeCheck, false);
        const nl::CalibMarkConfig* check = model()->currentMarkConfig();
        ASSERT_NE(check, nullptr);
        const auto tipShows = [&](const QString& text) {
            QString shown = nltest::widgetTexts(*capture->tipLabel()).join(QString());
            shown.remove(QLatin1Char('\n'));
            return shown.contains(text);
        };
        nl::FrameCheckResult none;
        none.code = nl::FrameCheckResult::kNoBoard;
        const bool noticed = nltest::waitUntil(
            [&] {
                QPixmap dark(640, 400);
                dark.fill(Qt::black);
                emit model()->sigReceiveFrameL(dark);
                emit model()->sigFrameInfo(none);
                for (CalibSlider* bar : capture->findChildren<CalibSlider*>()) {
                    EXPECT_FALSE(bar->isHandleVisible());
                }
                return tipShows(calibcapture::noBoardText());
            },
            static_cast<int>(calibcapture::NoBoardWatch::kNoticeMs * 4));
        EXPECT_TRUE(noticed);
        shoot(m_window.get(), QStringLiteral("no-board"), language);
        if (english) {
            expectNoChinese(*capture);
        }

        // The scanner too close and beside the pose.
        feed(*check, 1, 0, -40.0f, 12.0f);
        EXPECT_EQ(capture->currentHeader(), static_cast<QWidget*>(capture->titleLabel()));
        EXPECT_EQ(capture->titleLabel()->text(), pageText("精度检测"));
        EXPECT_EQ(capture->frameInfo()->moveHint(), pageText("上移远离板"));
        shoot(m_window.get(), QStringLiteral("check"), language);
        if (english) {
            expectNoChinese(*capture);
        }

        // Q5, pictured, answered with "继续标定": the calibration.
        QuestionHand hand;
        hand.setOnQuestion([&](CalibResultTip* tip) {
            // The checks wait for the answer: however long the question
            // stays open, the page behind it does not say the board is gone.
            nltest::waitUntil([] { return false; }, static_cast<int>(calibcapture::NoBoardWatch::kNoticeMs + 1000));
            EXPECT_FALSE(tipShows(calibcapture::noBoardText()));
            shoot(m_window.get(), QStringLiteral("question-window"), language);
            shoot(tip, QStringLiteral("question"), language);
            if (english) {
                expectNoChinese(*tip);
            }
        });
        hand.queue(pageText("继续标定"));
        emit model()->sigCheckEnd(0.0f, 0.0f, true, true);
        ASSERT_EQ(hand.seen().size(), 1u);
        EXPECT_EQ(hand.titles().first(), pageText("精度检测合格"));
        EXPECT_EQ(hand.seen().front().buttons,
                  QStringList({pageText("继续标定"), english ? QStringLiteral("Finish") : QStringLiteral("完成")}));
        ASSERT_EQ(model()->getCheckType(), nl::CalibTypeCalibration);
        EXPECT_EQ(capture->currentHeader(), static_cast<QWidget*>(capture->stepBar()));

        const nl::CalibMarkConfig* pose = model()->currentMarkConfig();
        ASSERT_NE(pose, nullptr);
        // Off the pose: beside it (status 9, left and forward).
        feed(*pose, 9, 5, 0.0f, 0.0f);
        EXPECT_EQ(capture->frameInfo()->moveHint(), pageText("向左前方平移"));
        shoot(m_window.get(), QStringLiteral("calibration-off"), language);
        // On it: the handles inside their zones.
        feed(*pose, 0, 0, 0.0f, 0.0f);
        EXPECT_TRUE(capture->frameInfo()->moveHint().isEmpty());
        shoot(m_window.get(), QStringLiteral("calibration-on"), language);
        if (english) {
            expectNoChinese(*capture);
        }
        // Step names on the bar.
        for (const auto& text : capture->stepBar()->stepTexts()) {
            if (english) {
                EXPECT_FALSE(nltest::hasHan(text.second)) << text.second.toStdString();
            }
        }
    }
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
}
