// The wizard in Chinese and English under the calibration window's style
// sheet: the demonstration (a picture, a clip), the practice page with a
// frame, the practice-end box and the start button after "continue". No
// Chinese is left in English; with NALOSCAN_SHOT_DIR set, pictures
// calibwizard-<phase>-<language>.png there.

#include "WizardFixture.h"

#include "CalibSlider.h"
#include "CalibStepGuides.h"
#include "CalibrationMainPage.h"
#include "ShowFrameInfo.h"
#include "VideoWidget.h"

#include "NlDefaultButton.h"
#include "NlMessageBox.h"
#include "UiLanguage.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>

using namespace wizardtest;

namespace {

// A left camera picture: a light board with a dot grid on a dark desk.
QPixmap boardPicture()
{
    QPixmap picture(640, 400);
    picture.fill(QColor(40, 40, 40));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(150, 70, 340, 260), QColor(210, 210, 205));
    painter.setBrush(Qt::black);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 7; ++column) {
            painter.drawEllipse(QPoint(190 + column * 44, 110 + row * 44), 7, 7);
        }
    }
    return picture;
}

class WizardShotsTest : public WizardTest
{
protected:
    void expectNoChinese(QWidget* widget)
    {
        for (const QString& line : nltest::widgetTexts(*widget)) {
            EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
        }
    }
};

} // namespace

TEST_F(WizardShotsTest, DemonstrationAndPracticeInChineseAndEnglish)
{
    // The wizard's rules are part of the window's sheet.
    EXPECT_TRUE(calibui::windowStyleSheet().contains(QStringLiteral("calibStepExitButton")));
    initModel();
    for (const bool english : {false, true}) {
        const QString language = english ? QStringLiteral("en") : QStringLiteral("zh");
        SCOPED_TRACE(language.toStdString());
        if (english) {
            ASSERT_TRUE(nltest::useEnglish(true));
        }
        // Texts are taken when the guide is filled and the wizard built.
        calibStepGuides().clear();
        fillCalibStepGuides(calibStepGuides());
        delete m_wizard;
        m_wizard = nullptr;
        CalibWizard& w = wizard();

        qint64 pictureKey = 0;
        Script script;
        script.waitFor([&] { return w.isVisible(); }).then([&] {
            pictureKey = w.videoWidget()->currentFrame().cacheKey();
            shoot(&w, QStringLiteral("picture-") + language);
            if (english) {
                expectNoChinese(&w);
            }
            w.nextButtonWidget()->click();
        });
        // A frame of the clip in place of the picture.
        script.waitFor([&] {
            const QImage frame = w.videoWidget()->currentFrame();
            return !frame.isNull() && frame.cacheKey() != pictureKey;
        }).then([&] {
            shoot(&w, QStringLiteral("clip-") + language);
            if (english) {
                expectNoChinese(&w);
            }
        });
        for (int i = 1; i < 4; ++i) {
            script.then([&] { w.nextButtonWidget()->click(); });
        }
        script.waitFor([&] { return w.isPracticePhase(); }).then([&] {
            emit m_model->sigReceiveFrameL(boardPicture());
            emit m_model->sigFrameInfo(frameCheck(3, true, 12.0f, -3.0f, 171.0f));
            shoot(&w, QStringLiteral("practice-") + language);
            if (english) {
                expectNoChinese(&w);
            }
            for (int i = 0; i < 4; ++i) {
                postFrame(frameCheck(0, true, 30.0f, 1.0f, 152.0f));
            }
        });
        script.waitFor([&] { return w.practiceEndBox() != nullptr && w.practiceEndBox()->isVisible(); })
            .then([&] {
                NlMessageBox* box = w.practiceEndBox();
                shoot(box, QStringLiteral("end-") + language);
                if (english) {
                    expectNoChinese(box);
                }
                for (QPushButton* button : box->findChildren<QPushButton*>()) {
                    if (!qobject_cast<NlDefaultButton*>(button) && !button->text().isEmpty()) {
                        button->click();
                    }
                }
            });
        // The cursors at the last frame's pose (their animation done).
        script.waitFor([&] {
            CalibSlider* tilt = w.frameInfoWidget()->tiltSlider();
            CalibSlider* height = w.frameInfoWidget()->heightSlider();
            return w.practiceEndBox() == nullptr && w.nextButtonWidget()->isVisible() &&
                   tilt->shownValue() == tilt->value() && height->shownValue() == height->value();
        })
            .then([&] {
                shoot(&w, QStringLiteral("again-") + language);
                if (english) {
                    expectNoChinese(&w);
                }
                w.nextButtonWidget()->click();
            });
        EXPECT_EQ(runWizard(true, script), QDialog::Accepted);
        EXPECT_TRUE(script.finished());
    }
    nltest::useEnglish(false);
}
