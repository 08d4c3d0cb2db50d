// The tutorial dialog of a capture step: its wait before the next button,
// how it ends, and the don't-show box written into the model's settings
// file; the tip switch's reader and writer on awkward files.

#include "StepTipsFixture.h"

#include "CalibStepTip.h"
#include "CalibVideoTipSetting.h"
#include "VideoWidget.h"

#include "LogCapture.h"
#include "NlDefaultButton.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace steptipstest;

namespace {

QString nextText()
{
    return QCoreApplication::translate("CalibStepTip", "下一步2");
}

// A settings file as the model writes it (right comments without a space
// after the delimiter), with comments, another section and the switch.
const char* const kSettings = "# per-model calibration settings\n"
                             "[ScanParam]\n"
                             "exposure=12 #ms\n"
                             "\n"
                             "[wizard]\n"
                             "# tutorial tips\n"
                             "VideoTipShow=true\n";

// The file as text, for readable differences.
std::string fileText(const QString& path)
{
    return nltest::readAll(path).toStdString();
}

// Runs body once the dialog's own event loop runs.
void whenOpen(const std::function<void()>& body)
{
    QTimer::singleShot(0, body);
}

} // namespace

TEST_F(StepTipsTest, StepTipWaitsThenEndsByNextOrByCloseTip)
{
    struct Case
    {
        const char* name;
        bool byCloseTip;
        int result;
    };
    const Case cases[] = {
        {"next button", false, QDialog::Accepted},
        {"closeTip", true, QDialog::Rejected},
    };
    QWidget parent;
    parent.setGeometry(100, 50, 1200, 800);
    parent.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalibStepTip tip(&parent);
        bool waited = false;
        whenOpen([&] {
            // Right after opening: the button waits and the box is away.
            EXPECT_TRUE(tip.isVisible());
            EXPECT_FALSE(tip.nextButton()->isEnabled());
            EXPECT_EQ(tip.nextButton()->text(), QStringLiteral("%1 (0)").arg(nextText()));
            EXPECT_TRUE(tip.dontShowBox()->isHidden());
            EXPECT_EQ(tip.checkRow()->height(), 16);
            EXPECT_EQ(tip.currentStep(), 1);
            EXPECT_EQ(tip.size(), QSize(900, 600));
            EXPECT_EQ(tip.frameGeometry().center(), parent.frameGeometry().center());
            EXPECT_EQ(tip.textLabel()->text(), guide().stepTexts[1]);
            EXPECT_EQ(tip.video()->videoPath(), guide().stepVideos[1]);

            waited = nltest::waitUntil([&] { return tip.nextButton()->isEnabled(); }, 5000);
            EXPECT_TRUE(waited);
            EXPECT_EQ(tip.nextButton()->text(), nextText());
            EXPECT_FALSE(tip.dontShowBox()->isHidden());
            nltest::waitUntil([&] { return tip.checkRow()->height() == 36; }, 1000);
            EXPECT_EQ(tip.checkRow()->height(), 36);

            if (c.byCloseTip) {
                tip.closeTip();
                EXPECT_EQ(tip.currentStep(), CalibStepTip::kNoStep);
                EXPECT_EQ(tip.waitCounter(), 0);
            } else {
                QTest::mouseClick(tip.nextButton(), Qt::LeftButton);
            }
        });
        EXPECT_EQ(tip.showTip(1, kDeviceType, std::string(), kStateCode), c.result);
        EXPECT_TRUE(waited);
        EXPECT_FALSE(tip.isVisible());
        EXPECT_EQ(tip.currentStep(), CalibStepTip::kNoStep);
        // The clip is over and its last frame gone.
        EXPECT_FALSE(tip.video()->isPlaying());
        EXPECT_TRUE(tip.video()->currentFrame().isNull());
    }
}

TEST_F(StepTipsTest, StepTipOutsideTheGuideKeepsWhatItShowed)
{
    CalibStepTip tip;
    for (int step : {2, 5, -1}) {
        SCOPED_TRACE(step);
        whenOpen([&] {
            // The wait ends whatever the step.
            EXPECT_TRUE(nltest::waitUntil([&] { return tip.nextButton()->isEnabled(); }, 5000));
            EXPECT_EQ(tip.textLabel()->text(), guide().stepTexts[2]);
            EXPECT_EQ(tip.currentStep(), step == 2 ? 2 : CalibStepTip::kNoStep);
            tip.closeTip();
        });
        EXPECT_EQ(tip.showTip(step, kDeviceType, std::string(), kStateCode), QDialog::Rejected);
    }
}

TEST_F(StepTipsTest, DontShowBoxRoundTripsThroughTheSettingsFile)
{
    nltest::TempDir dir;
    const QString path = dir.file(QStringLiteral("NaloCalibration_16.ini"));
    ASSERT_TRUE(nltest::writeAll(path, kSettings));
    CalibStepTip tip;
    whenOpen([&] {
        ASSERT_TRUE(nltest::waitUntil([&] { return tip.nextButton()->isEnabled(); }, 5000));
        QTest::mouseClick(tip.dontShowBox(), Qt::LeftButton);
        EXPECT_TRUE(tip.dontShowBox()->isChecked());
        EXPECT_FALSE(readVideoTipShow(path.toStdString()));
        EXPECT_EQ(fileText(path),
                  QByteArray(kSettings).replace("VideoTipShow=true", "VideoTipShow=false").toStdString());

        QTest::mouseClick(tip.dontShowBox(), Qt::LeftButton);
        EXPECT_TRUE(readVideoTipShow(path.toStdString()));
        EXPECT_EQ(fileText(path), kSettings);
        tip.closeTip();
    });
    tip.showTip(0, kDeviceType, path.toStdString(), kStateCode);
}

TEST(VideoTipSetting, ReadsAndWritesTheSwitchKeepingTheRestOfTheFile)
{
    nltest::TempDir dir;
    struct Case
    {
        const char* name;
        QByteArray before; // null: no file
        bool read;
        // After writing false: the whole file, or null when the write fails
        // and leaves it as it was.
        QByteArray afterWritingFalse;
    };
    const Case cases[] = {
        {"no file", QByteArray(), true, "[wizard]\nVideoTipShow=false\n"},
        {"no section", "[Main]\ncoverCfg=20\n", true, "[Main]\ncoverCfg=20\n[wizard]\nVideoTipShow=false\n"},
        {"switch off with a right comment", "[wizard]\nVideoTipShow=false #set by the tip\n", false,
         "[wizard]\nVideoTipShow=false #set by the tip\n"},
        {"not a boolean", "[wizard]\nVideoTipShow=maybe\n", true, "[wizard]\nVideoTipShow=false\n"},
        {"the whole file", kSettings, true, QByteArray(kSettings).replace("=true", "=false")},
        // Read up to its bad line; never written, as saving would keep only
        // what precedes that line.
        {"malformed", "[wizard]\nVideoTipShow=false\n[Main\ncoverCfg=20\n", false, QByteArray()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("settings%1.ini").arg(n++));
        if (!c.before.isNull()) {
            ASSERT_TRUE(nltest::writeAll(path, c.before));
        }
        EXPECT_EQ(readVideoTipShow(path.toStdString()), c.read);
        EXPECT_EQ(writeVideoTipShow(path.toStdString(), false), !c.afterWritingFalse.isNull());
        EXPECT_EQ(fileText(path), (c.afterWritingFalse.isNull() ? c.before : c.afterWritingFalse).toStdString());
    }

    // A folder that does not exist: nothing to write into.
    EXPECT_FALSE(writeVideoTipShow(dir.file(QStringLiteral("gone/settings.ini")).toStdString(), false));
    EXPECT_TRUE(readVideoTipShow(dir.file(QStringLiteral("gone/settings.ini")).toStdString()));
}
