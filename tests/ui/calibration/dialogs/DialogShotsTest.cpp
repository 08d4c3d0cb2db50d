// The calibration dialogs under the calibration window's style rules, in
// Chinese and English: the rules reach them through the window (the question
// box is a window of its own, parented to the window's mask), no Chinese is
// left in English, and with NALOSCAN_SHOT_DIR set, pictures
// calibdialogs-<dialog>-<language>.png there.

#include "CalibCurFarNearTip.h"
#include "CalibResultTip.h"
#include "CalibWaitCheckWidget.h"
#include "CalibWaitConnectWidget.h"
#include "CalibrationMainPage.h"

#include "NlSkin.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QSlider>

namespace {

// Builds the real calibration window once per language, raises its mask and puts the question box,
// the waiting panels and the far/near caption on it in turn. Labels are checked for the font size
// and colour that the style sheet gives, which shows that the rules reached them, and
// expectNoChinese looks through the panels that bring their own wording. Pictures are a
// by-product: without the environment variable the checks run just the same. The application's
// style sheet and language are changed on the way and put back at the end.
void shoot(QWidget* widget, const QString& name, const QString& language, const QRect& area = QRect())
{
    const QString dir = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!dir.isEmpty()) {
        // A null area, the default, takes the whole widget; otherwise the area is cut out in the
        // widget's own coordinates.
        const QPixmap picture = area.isNull() ? widget->grab() : widget->grab(area);
        picture.save(QStringLiteral("%1/calibdialogs-%2-%3.png").arg(dir, name, language));
    }
}

// Reports every offending text by name and goes on, as EXPECT does not end the test.
void expectNoChinese(const QWidget& widget)
{
    for (const QString& line : nltest::widgetTexts(widget)) {
        EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
    }
}

struct Texts
{
    // textsIn fills these by position, so a field added or moved here has to be moved in both of
    // its lists too.
    QString title, text, save, discard, retry, quit, exportLog, near, far;
};

Texts textsIn(bool english)
{
    if (english) {
        return {QStringLiteral("Calibration finished"),
                QStringLiteral("The precision is fine. You can save the new result; if you discard it the "
                               "scanner keeps its former parameters."),
                QStringLiteral("Save the result"),
                QStringLiteral("Discard"),
                QStringLiteral("Calibrate again"),
                QStringLiteral("Quit"),
                QStringLiteral("Export the log"),
                QStringLiteral("Near camera"),
                QStringLiteral("Far camera")};
    }
    return {QStringLiteral("标定完成"),
            QStringLiteral("精度合格，您可保存当前标定结果，若放弃则沿用原扫描仪参数"),
            QStringLiteral("保存结果"),
            QStringLiteral("放弃"),
            QStringLiteral("重新标定"),
            QStringLiteral("退出"),
            QStringLiteral("导出日志"),
            QStringLiteral("近景相机"),
            QStringLiteral("远景相机")};
}

TEST(CalibDialogShotsTest, DialogsUnderTheWindowsRulesInChineseAndEnglish)
{
    // Kept because NlSkin::apply works on the one application object, which other tests in the
    // same process use as well.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    EXPECT_TRUE(calibui::windowStyleSheet().contains(QStringLiteral("#calibResultInfoLabel")))
        << "the window does not read the dialogs' style rules";

    for (bool english : {false, true}) {
        const QString language = english ? QStringLiteral("en") : QStringLiteral("zh");
        SCOPED_TRACE(language.toStdString());
        // The switch has to succeed for English alone; in the Chinese round the second half is
        // true whatever useEnglish returns.
        ASSERT_TRUE(nltest::useEnglish(english) || !english);
        const Texts t = textsIn(english);

        // Declared before the window that receives its address, so it is destroyed after it.
        QWidget startPage;
        CalibrationMainPage window(false, &startPage);
        // The window's dark ground, as its pages have it.
        window.setObjectName(QStringLiteral("calibMainWidget"));
        window.resize(1200, 800);
        window.show();
        // The waiting panels below are children of the mask, and a child widget is not visible
        // while its parent is hidden, so the mask goes up first.
        window.showMask();
        QWidget* mask = window.maskLabel();

        // The question box, plain and with an export button.
        {
            // The box lives on the stack although it has a parent: the inner scope destroys it
            // before the mask, which takes it off the mask's child list and avoids a second
            // delete. It is opened with show, not exec, so the test goes on without waiting for a
            // button.
            CalibResultTip tip(t.title, t.text, t.save, t.discard, QString(), false, mask);
            tip.show();
            QApplication::processEvents();
            auto* info = tip.findChild<QLabel*>(QStringLiteral("calibResultInfoLabel"));
            ASSERT_NE(info, nullptr);
            // Size and colour are read from the resolved font and palette, after the events have
            // run, so they tell what the style rules really did to the label.
            EXPECT_EQ(info->font().pixelSize(), 14);
            EXPECT_EQ(info->palette().color(QPalette::WindowText), QColor("#FFFFFF"));
            shoot(&tip, QStringLiteral("result"), language);
        }
        {
            CalibResultTip tip(t.title, t.text, t.retry, t.quit, t.exportLog, true, mask);
            tip.show();
            QApplication::processEvents();
            shoot(&tip, QStringLiteral("result-export"), language);
        }

        // The waiting panel over the mask, part way.
        auto* wait = new CalibWaitCheckWidget(mask);
        // The panel gets its own initial text back, so the wording checked for Chinese below is
        // the panel's and not one from this test.
        wait->showWithText(wait->findChild<QLabel*>()->text());
        wait->setProgress(40);
        QApplication::processEvents();
        auto* waitInfo = wait->findChild<QLabel*>(QStringLiteral("calibWaitCheckInfoLabel"));
        ASSERT_NE(waitInfo, nullptr);
        EXPECT_EQ(waitInfo->font().pixelSize(), 16);
        EXPECT_EQ(waitInfo->palette().color(QPalette::WindowText), QColor("#FFFFFF"));
        // The picture is of the window, not the panel, so that the mask shows around it. With 40
        // added on each side, a panel of 440 by 118 gives a picture of 520 by 198.
        shoot(&window, QStringLiteral("waitcheck"), language, wait->geometry().adjusted(-40, -40, 40, 40));
        if (english) {
            expectNoChinese(*wait);
        }
        // Hidden so that it does not stand in the connect panel's pictures.
        wait->hide();

        // The connect panel, entering and leaving.
        for (bool entering : {true, false}) {
            auto* connectPanel = new CalibWaitConnectWidget(mask);
            connectPanel->start(entering);
            QApplication::processEvents();
            // Moved after start, so the fixed place holds whatever position start gave it; the
            // picture's corner is then at 340, 260.
            connectPanel->move(380, 300);
            shoot(&window, entering ? QStringLiteral("connect-enter") : QStringLiteral("connect-leave"), language,
                  connectPanel->geometry().adjusted(-40, -40, 40, 40));
            if (english) {
                expectNoChinese(*connectPanel);
            }
            connectPanel->finish();
            // Deleted in each round, since the mask as its parent would otherwise keep both panels
            // until the window goes.
            delete connectPanel;
        }

        // The far/near caption as the capture page places it, mask away.
        window.hideMask();
        // The caption's parent is the window itself, so hiding the mask does not hide it.
        auto* caption = new CalibCurFarNearTip(&window);
        caption->setFarText(t.far);
        caption->setNearText(t.near);
        caption->setArrowPicture(QStringLiteral(":/res/calib/icon_camera_next.png"));
        caption->setAttribute(Qt::WA_TranslucentBackground);
        caption->move(30, 40);
        caption->show();
        for (bool far : {false, true}) {
            caption->setCurrentMode(far);
            caption->setPartsVisible(true, true, true);
            QApplication::processEvents();
            shoot(&window, far ? QStringLiteral("farnear-far") : QStringLiteral("farnear-near"), language,
                  caption->geometry().adjusted(-10, -10, 10, 10));
        }
    }
    // The last round leaves English on, which would change the texts later tests compare with.
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
}

} // namespace
