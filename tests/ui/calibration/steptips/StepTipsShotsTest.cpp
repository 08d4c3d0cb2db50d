// Both tips under the calibration window's style rules, in Chinese and
// English: the rules reach them, no Chinese is left in English, and with
// NALOSCAN_SHOT_DIR set, pictures calibtips-<tip>-<language>.png there.

#include "StepTipsFixture.h"

#include "CalibPageRules.h"
#include "CalibStepTip.h"
#include "CalibStepVideoTip.h"
#include "CalibWidgetStyle.h"
#include "CalibrationMainPage.h"
#include "VideoWidget.h"

#include "NlDefaultButton.h"
#include "NlSkin.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace steptipstest;

namespace {

void shoot(QWidget* widget, const QString& name, const QString& language)
{
    const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!dir.isEmpty()) {
        widget->grab().save(QStringLiteral("%1/calibtips-%2-%3.png").arg(dir, name, language));
    }
}

void expectNoChinese(const QWidget& widget)
{
    for (const QString& line : nltest::widgetTexts(widget)) {
        EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
    }
}

bool waitForFirstFrame(VideoWidget* video)
{
    return nltest::waitUntil([video] { return !video->currentFrame().isNull(); }, 10000);
}

} // namespace

TEST_F(StepTipsTest, BothTipsUnderTheWindowsRulesInChineseAndEnglish)
{
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    const QString sheet = calibwidgets::styleSheet() + calibpages::styleSheet() + calibui::windowStyleSheet();
    // The window reads the tips' rules.
    EXPECT_TRUE(sheet.contains(QLatin1String("QWidget#calibStepVideoTipWidget")))
        << "calibui::windowStyleSheet() holds no rules of qss/calibtips.qss";
    for (bool english : {false, true}) {
        const QString language = english ? QStringLiteral("en") : QStringLiteral("zh");
        SCOPED_TRACE(language.toStdString());
        if (english) {
            ASSERT_TRUE(nltest::useEnglish(true));
            // The guide's texts are translated when it is filled.
            fillCalibStepGuides(calibStepGuides());
        }
        // Stands for the window: the dialog takes the rules through its
        // parent, the embedded tip as a child.
        QWidget window;
        window.setObjectName(QStringLiteral("calibMainWidget"));
        window.setStyleSheet(sheet);
        window.resize(1200, 800);
        auto* layout = new QVBoxLayout(&window);
        auto* videoTip = new CalibStepVideoTip(&window);
        videoTip->setFixedSize(640, 480);
        layout->addWidget(videoTip, 0, Qt::AlignCenter);
        window.show();

        videoTip->showTip(1, kDeviceType, kStateCode);
        ASSERT_TRUE(waitForFirstFrame(videoTip->video()));
        QCoreApplication::processEvents();
        // The embedded tip: its ground and text colour come from the rules.
        EXPECT_EQ(videoTip->grab().toImage().pixelColor(2, 2), QColor(0x35, 0x35, 0x35));
        EXPECT_EQ(videoTip->infoLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
        shoot(videoTip, QStringLiteral("videotip"), language);
        videoTip->playButton()->click();
        QCoreApplication::processEvents();
        shoot(videoTip, QStringLiteral("videotip-paused"), language);
        if (english) {
            expectNoChinese(*videoTip);
        }
        videoTip->stopVideo();

        CalibStepTip stepTip(&window);
        QTimer::singleShot(0, &stepTip, [&] {
            QCoreApplication::processEvents();
            shoot(&stepTip, QStringLiteral("steptip-waiting"), language);
            EXPECT_TRUE(nltest::waitUntil([&] { return stepTip.nextButton()->isEnabled(); }, 5000));
            EXPECT_TRUE(waitForFirstFrame(stepTip.video()));
            nltest::waitUntil([] { return false; }, 200);
            // The button keeps its size under the application's rules.
            EXPECT_EQ(stepTip.nextButton()->size(), QSize(204, 60));
            EXPECT_EQ(stepTip.textLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
            EXPECT_EQ(stepTip.dontShowBox()->palette().color(QPalette::WindowText), QColor(Qt::white));
            shoot(&stepTip, QStringLiteral("steptip"), language);
            if (english) {
                expectNoChinese(stepTip);
            }
            stepTip.closeTip();
        });
        stepTip.showTip(1, kDeviceType, std::string(), kStateCode);
    }
    nltest::useEnglish(false);
    fillCalibStepGuides(calibStepGuides());
    qApp->setStyleSheet(previousSheet);
}
