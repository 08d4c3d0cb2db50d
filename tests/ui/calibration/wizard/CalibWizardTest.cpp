// The practice wizard on a run model: the demonstration and its buttons,
// the model's frame checks paused and resumed, the practice targets, the
// counting of good frames up to the practice-end box and its countdown,
// "continue practising", the crude check error's countdown, a run without
// a pose to practise or without a guide, and the don't-show-again box.

#include "WizardFixture.h"

#include "CalibShowImg.h"
#include "CalibSlider.h"
#include "CalibVideoTipSetting.h"
#include "CircleLabel.h"
#include "PropertyLabel.h"
#include "ShowFrameInfo.h"
#include "VideoWidget.h"

#include "NlDefaultButton.h"
#include "NlMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>

using namespace wizardtest;

namespace {

// Expected guidance when a frame shows no board (code 10). The line break is part of the text, as
// the label is compared as a whole.
const QString kAimText = QStringLiteral("请将扫描仪对准标定板至红色游标出现\n将三个游标移动至指示位置后练习结束");

// Counts the practice-end boxes that were shown.
class BoxWatch : public QObject
{
public:
    // The filter sits on the application, so it sees the show event of a box that does not exist
    // yet when the test begins.
    BoxWatch() { qApp->installEventFilter(this); }
    ~BoxWatch() override { qApp->removeEventFilter(this); }

    // Holds addresses only. The tests read whether the set is empty and its size, so an entry may
    // outlive its box.
    QSet<QObject*> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false below lets each event go on to its receiver, so watching does not change
        // how the box behaves.
        if (event->type() == QEvent::Show && qobject_cast<NlMessageBox*>(watched)) {
            shown.insert(watched);
        }
        return false;
    }
};

// The box's buttons by their place: the start button was added first.
QPushButton* boxButton(NlMessageBox* box, int value)
{
    const QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
    // The start button (101) is told by its class NlDefaultButton, the other one (100) is the
    // first button of another class that has a text. A button without text is passed over, and any
    // other value gives null.
    for (QPushButton* button : buttons) {
        const bool isStart = qobject_cast<NlDefaultButton*>(button) != nullptr;
        if ((value == 101 && isStart) || (value == 100 && !isStart && !button->text().isEmpty())) {
            return button;
        }
    }
    return nullptr;
}

// Adds to the fixture the opening steps shared by the tests that need the practice phase.
class CalibWizardTest : public WizardTest
{
protected:
    // Steps that click through the demonstration into the practice phase.
    void throughDemonstration(Script& script)
    {
        // Three clicks move on through the entries and the fourth enters the practice. Nothing is
        // clicked here: the steps are only queued and run once the wizard's modal loop turns. They
        // capture this alone, because this function has returned by then.
        for (int i = 0; i < 4; ++i) {
            script.waitFor([this] { return wizard().isVisible(); }).then([this] {
                wizard().nextButtonWidget()->click();
            });
        }
        // Steps added after this call can rely on the practice page being up.
        script.waitFor([this] { return wizard().isPracticePhase(); });
    }
};

} // namespace

TEST_F(CalibWizardTest, DemonstrationLeadsToThePracticeOfTheFirstCheckPose)
{
    initModel();
    CalibWizard& w = wizard();
    QStringList buttons;
    QStringList texts;
    Script script;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the step runs long after the loop has ended. The
        // other locals are captured by reference and must live until runWizard returns.
        script.waitFor([&] { return w.isVisible(); }).then([&, i] {
            buttons << w.nextButtonWidget()->text();
            texts << w.textLabelWidget()->text();
            EXPECT_EQ(w.titleLabelWidget()->text(), QStringLiteral("操作示意"));
            EXPECT_TRUE(w.dontShowBoxWidget()->isVisible());
            EXPECT_GE(w.nextButtonWidget()->width(), 204);
            // The first entry is a picture, the others clips.
            EXPECT_EQ(w.videoWidget()->isPlaying(), i > 0) << i;
            // Frames are shown but not checked; no calibration frame is kept.
            EXPECT_TRUE(m_model->isPracticeMode());
            // The fake's counter runs on through the whole test, so only the difference around one
            // delivery tells whether that frame was checked.
            const int checks = frameChecks();
            deliverFrameSet();
            EXPECT_EQ(frameChecks(), checks);
            if (i == 0) {
                // Centred on its owner, 18 pixels higher.
                const QRect owner(m_owner->mapToGlobal(QPoint(0, 0)), m_owner->size());
                // Screen y grows downwards, so higher means a smaller y. With the 1200 x 800 owner
                // at (0, 0) its centre is (599, 399), and the wizard's has to be (599, 381).
                EXPECT_EQ(w.geometry().center(), owner.center() - QPoint(0, 18));
            }
            w.nextButtonWidget()->click();
        });
    }
    script.waitFor([&] { return w.isPracticePhase(); }).then([&] {
        EXPECT_EQ(w.titleLabelWidget()->text(), QStringLiteral("练习操作"));
        EXPECT_TRUE(w.frameInfoWidget()->isVisible());
        EXPECT_FALSE(w.videoWidget()->isVisible());
        EXPECT_FALSE(w.videoWidget()->isPlaying());
        EXPECT_FALSE(w.nextButtonWidget()->isVisible());
        EXPECT_FALSE(w.dontShowBoxWidget()->isVisible());
        EXPECT_TRUE(w.textLabelWidget()->text().isEmpty());
        // Left-right 30, height 150, tolerances 10.
        CalibSlider* tilt = w.frameInfoWidget()->tiltSlider();
        // The tilt slider runs against the sign of the pose: left-right 30 lies at -30, and a
        // tolerance of 10 to both sides gives -40 to -20. The pitch of 0 gives -10 to 10 with
        // either sign, and the height keeps its sign, 140 to 160.
        CalibSlider* pitch = w.frameInfoWidget()->pitchSlider();
        CalibSlider* height = w.frameInfoWidget()->heightSlider();
        EXPECT_EQ(tilt->validPos(0).start, -40);
        EXPECT_EQ(tilt->validPos(0).end, -20);
        EXPECT_EQ(pitch->validPos(0).start, -10);
        EXPECT_EQ(pitch->validPos(0).end, 10);
        EXPECT_EQ(height->validPos(0).start, 140);
        EXPECT_EQ(height->validPos(0).end, 160);
        // The height scale reaches 60 to either side of the pose's 150, so the valid zone lies in
        // its middle.
        EXPECT_EQ(height->scaleMin(), 90);
        EXPECT_EQ(height->scaleMax(), 210);
        EXPECT_EQ(w.tiltTargetZone().start, -40);
        EXPECT_EQ(w.heightTargetZone().end, 160);
        // No check result has arrived in the practice yet, so there is no position for a handle to
        // show.
        EXPECT_FALSE(tilt->isHandleVisible());
        EXPECT_TRUE(w.frameInfoWidget()->isSingleView());
        // The height bar's label names the zone's centre.
        ASSERT_EQ(w.frameInfoWidget()->heightLabels().count(0), 1u);
        // The pose's height of 150 is shown in centimetres, hence 15. If the assertion before this
        // fails, it leaves only this step: the exit click below is not made and the watchdog of
        // runWizard has to close the wizard.
        EXPECT_EQ(w.frameInfoWidget()->heightLabels().at(0)->text(), QStringLiteral("15cm"));
        // Frames are checked now, still without being kept.
        EXPECT_TRUE(m_model->isPracticeMode());
        calibtest::FakeCalibrationMgr::FrameAnswer noBoard;
        // Code 10 keeps this delivery from counting as a good practice frame.
        noBoard.code = 10;
        noBoard.reconSuccess = false;
        m_mgr->scriptFrames({noBoard});
        const int checks = frameChecks();
        deliverFrameSet();
        EXPECT_EQ(frameChecks(), checks + 1);
        // Leaving by the exit button counts as accepted, unlike closing the window, which another
        // test expects to be rejected.
        w.exitButtonWidget()->click();
    });

    EXPECT_EQ(runWizard(true, script), QDialog::Accepted);
    EXPECT_TRUE(script.finished());
    // The texts were gathered inside the steps and are compared here, so an entry that was skipped
    // or came twice shows up as a wrong list.
    EXPECT_EQ(buttons, QStringList({QStringLiteral("下一步2 (1/4)"), QStringLiteral("下一步2 (2/4)"),
                                    QStringLiteral("下一步2 (3/4)"), QStringLiteral("开始练习")}));
    // The assertion guards the call of front below, which needs a list that is not empty.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts.front(), QStringLiteral("请在正常的室内照明环境操作，避免过亮或过暗的照明环境"));
    // Afterwards the frames are paused and the practice flag is off.
    EXPECT_FALSE(m_model->isPracticeMode());
    const int checks = frameChecks();
    deliverFrameSet();
    EXPECT_EQ(frameChecks(), checks);
    EXPECT_FALSE(w.videoWidget()->isPlaying());
}

// Both runs use the same wizard object, since wizard() makes it once. The second run therefore
// shows that start goes back to the first entry and does not carry on from where the first run
// ended.
TEST_F(CalibWizardTest, WithoutPracticeTheLastStepAcceptsAndAnotherStartBeginsAgain)
{
    initModel();
    CalibWizard& w = wizard();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QString last;
        // A script uses up its steps, so each run needs its own.
        Script script;
        for (int i = 0; i < 4; ++i) {
            script.waitFor([&] { return w.isVisible(); }).then([&] {
                // Overwritten at each of the four entries, so it ends up with the text of the last
                // one, which offers the calibration here and not the practice.
                last = w.nextButtonWidget()->text();
                w.nextButtonWidget()->click();
            });
        }
        EXPECT_EQ(runWizard(false, script), QDialog::Accepted);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(last, QStringLiteral("开始标定"));
        EXPECT_FALSE(w.isPracticePhase());
        EXPECT_FALSE(m_model->isPracticeMode());
    }
}

TEST_F(CalibWizardTest, PracticeFramesMoveTheCursorsAndTheGuidance)
{
    initModel();
    CalibWizard& w = wizard();
    // One frame check with what the page must show after it: whether the slider handles are
    // visible, and the guidance text.
    struct Case
    {
        nl::FrameCheckResult frame;
        bool handles;
        QString text;
    };
    // Code 9 is tested together with a position hint; the value 1 has to give the text for a shift
    // to the left.
    nl::FrameCheckResult hinted = frameCheck(9);
    hinted.positionHints = 1;
    const std::vector<Case> cases = {
        {frameCheck(3, true, 12.0f, -4.0f, 171.0f), true, QStringLiteral("向左倾斜")},
        {frameCheck(7), true, QStringLiteral("请按图上指示形状放置标定板")},
        {hinted, true, QStringLiteral("向左平移")},
        // Not reconstructed: the handles go, the guidance stays.
        {frameCheck(2, false), false, QStringLiteral("下移靠近板")},
        // No board.
        {frameCheck(10), false, kAimText},
        {frameCheck(0), true, QString()},
    };
    Script script;
    throughDemonstration(script);
    // The first case is the one with angles other than 0: left-right 12 has to put the tilt slider
    // at -12, front-back -4 the pitch slider at 4, and height 171 stays 171. The other cases use
    // the defaults 0, 0 and 150.
    for (const Case& c : cases) {
        script.then([&, c] {
            SCOPED_TRACE(c.frame.code);
            // Emitted directly and not posted, so the page has already changed when the next lines
            // look at it. This is possible because the cases hold a single good frame, too few to
            // open a modal box that would block the step.
            emit m_model->sigFrameInfo(c.frame);
            ShowFrameInfo* info = w.frameInfoWidget();
            // The slider values are expected for frames that hide the handles as well.
            EXPECT_EQ(info->tiltSlider()->value(), -c.frame.angleLR);
            EXPECT_EQ(info->pitchSlider()->value(), -c.frame.angleFB);
            EXPECT_EQ(info->heightSlider()->value(), c.frame.distance);
            EXPECT_EQ(info->tiltSlider()->isHandleVisible(), c.handles);
            EXPECT_EQ(info->heightSlider()->isHandleVisible(), c.handles);
            EXPECT_EQ(w.textLabelWidget()->text(), c.text);
        });
    }
    script.then([&] {
        // The left picture with the practised pose's mark as its target.
        QPixmap picture(640, 400);
        picture.fill(Qt::darkGray);
        emit m_model->sigReceiveFrameL(picture);
        CalibShowImg* view = w.frameInfoWidget()->leftView();
        EXPECT_EQ(view->sourceSize(), QSize(640, 400));
        EXPECT_TRUE(view->targetCircle()->isVisible());
        EXPECT_FALSE(w.frameInfoWidget()->rightView()->isVisible());
        // Of the six cases only the last has code 0, so exactly one frame has counted.
        EXPECT_EQ(w.practiceCount(), 1);
        w.close();
    });
    // Closed by other means than its buttons: rejected.
    EXPECT_EQ(runWizard(true, script), QDialog::Rejected);
    EXPECT_TRUE(script.finished());
}

// Counts a broken run first and a full one afterwards. The frames are posted and not emitted in a
// step, because the fourth good one opens a modal box inside its handler and would hold up the
// script's timer.
TEST_F(CalibWizardTest, FourGoodFramesInARowOpenOneBoxThatStartsTheCalibrationByItself)
{
    initModel();
    CalibWizard& w = wizard();
    BoxWatch watch;
    QStringList countdown;
    QStringList boxTexts;
    Script script;
    throughDemonstration(script);
    script.then([&] {
        // Three good frames are one short of the four needed, and the bad one after them has to
        // bring the count back to 0.
        for (int i = 0; i < 3; ++i) {
            postFrame(frameCheck(0));
        }
        postFrame(frameCheck(3));
    });
    // Posted calls arrive in order, so once the text of code 3 is shown the three good frames
    // before it have been handled too.
    script.waitFor([&] { return w.textLabelWidget()->text() == QStringLiteral("向左倾斜"); }).then([&] {
        EXPECT_EQ(w.practiceCount(), 0);
        EXPECT_TRUE(watch.shown.isEmpty());
        // The fourth of these opens the box. The three posted after them are delivered by the
        // box's own loop and bring the count from 4 over 5 to 6, with the bad one in the middle
        // leaving it alone.
        for (int i = 0; i < 4; ++i) {
            postFrame(frameCheck(0));
        }
        // Frames that come while the box is open.
        postFrame(frameCheck(0));
        postFrame(frameCheck(5));
        postFrame(frameCheck(0));
    });
    // The box pointer is set only while the box is up, so it serves as the sign that the modal
    // loop has been entered.
    script.waitFor([&] { return w.practiceEndBox() != nullptr; }).then([&] {
        NlMessageBox* box = w.practiceEndBox();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            boxTexts << label->text();
        }
        EXPECT_TRUE(w.textLabelWidget()->text().isEmpty());
        QPushButton* carryOn = boxButton(box, 100);
        ASSERT_NE(carryOn, nullptr);
        EXPECT_EQ(carryOn->text(), QStringLiteral("继续练习"));
        EXPECT_GE(box->width(), 480);
    });
    // The frames that come while the box is open still count (a bad one no
    // longer resets).
    script.waitFor([&] { return w.practiceCount() == 6; }).then([&] {
        NlMessageBox* box = w.practiceEndBox();
        ASSERT_NE(box, nullptr);
        QPushButton* start = boxButton(box, 101);
        ASSERT_NE(start, nullptr);
        // Taken before the first tick, so the list begins with 5 and has six entries after five
        // ticks.
        countdown << start->text();
        // Five ticks show 4 ... 0, the sixth starts the calibration.
        for (int i = 0; i < 5; ++i) {
            tick(box, "calibWizardStartCountdown");
            countdown << start->text();
        }
        // Reaching 0 does not end anything yet; the wizard must still be open here.
        EXPECT_TRUE(w.isVisible());
        // This tick closes the box and the wizard behind it, so the box must not be used after it.
        tick(box, "calibWizardStartCountdown");
    });
    EXPECT_EQ(runWizard(true, script), QDialog::Accepted);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(watch.shown.size(), 1);
    EXPECT_EQ(countdown, QStringList({QStringLiteral("开始标定 (5)"), QStringLiteral("开始标定 (4)"),
                                      QStringLiteral("开始标定 (3)"), QStringLiteral("开始标定 (2)"),
                                      QStringLiteral("开始标定 (1)"), QStringLiteral("开始标定 (0)")}));
    // The frames that came while the box was open opened no second box.
    EXPECT_EQ(w.practiceCount(), 6);
    EXPECT_TRUE(boxTexts.contains(QStringLiteral("恭喜练习结束"))) << boxTexts.join('|').toStdString();
    EXPECT_TRUE(boxTexts.contains(QStringLiteral("恭喜练习结束，点击开始检测进入精度检测页面")))
        << boxTexts.join('|').toStdString();
}

// Declining the box leaves the practice running, but from then on frames only add to the count,
// and the calibration starts by the button on the page.
TEST_F(CalibWizardTest, ContinuePractisingKeepsThePosePageWithTheStartButton)
{
    initModel();
    CalibWizard& w = wizard();
    BoxWatch watch;
    Script script;
    throughDemonstration(script);
    script.then([&] {
        for (int i = 0; i < 4; ++i) {
            postFrame(frameCheck(0));
        }
    });
    script.waitFor([&] { return w.practiceEndBox() != nullptr; }).then([&] {
        // Button 100 is the one to go on practising.
        boxButton(w.practiceEndBox(), 100)->click();
    });
    // The box has to be gone first, because its modal loop lies on top of the frame handler that
    // opened it.
    script.waitFor([&] { return w.practiceEndBox() == nullptr; }).then([&] {
        EXPECT_TRUE(w.isPracticePhase());
        EXPECT_TRUE(w.frameInfoWidget()->isVisible());
        EXPECT_TRUE(w.nextButtonWidget()->isVisible());
        EXPECT_EQ(w.nextButtonWidget()->text(), QStringLiteral("开始标定"));
        // The text keeps its place above the button.
        EXPECT_EQ(w.textLabelWidget()->height(), 85);
        EXPECT_TRUE(w.textLabelWidget()->text().isEmpty());
        // Good frames go on counting without a second box or guidance.
        postFrame(frameCheck(0));
        // A bad frame gives no guidance now and does not reset the count: the 4 from before and
        // the good frame above make the 5 that the next step waits for.
        postFrame(frameCheck(4));
    });
    script.waitFor([&] { return w.practiceCount() == 5; }).then([&] {
        EXPECT_TRUE(w.textLabelWidget()->text().isEmpty());
        w.nextButtonWidget()->click();
    });

    EXPECT_EQ(runWizard(true, script), QDialog::Accepted);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(watch.shown.size(), 1);
}

// Runs the error once in the practice and once in the demonstration, on the same wizard and model.
// The second run also shows that start clears the countdown left by the first.
TEST_F(CalibWizardTest, CrudeCheckErrorClosesThePracticeAfterItsCountdown)
{
    initModel();
    for (const bool duringDemonstration : {false, true}) {
        SCOPED_TRACE(duringDemonstration ? "during the demonstration" : "during the practice");
        CalibWizard& w = wizard();
        QStringList shown;
        Script script;
        if (duringDemonstration) {
            script.waitFor([&] { return w.isVisible(); }).then([&] {
                // The button takes over the countdown text at once, although the practice has not
                // begun.
                emit m_model->sigCrudeCheckError();
                EXPECT_EQ(w.nextButtonWidget()->text(), QStringLiteral("获取参数 (3)"));
                // The countdown waits for the practice: its ticks change
                // nothing yet.
                for (int i = 0; i < 5; ++i) {
                    // The helper expects a running timer, so the timer is active during the
                    // demonstration and its ticks are merely passed over.
                    tick(&w, "calibWizardParamTimer");
                }
                EXPECT_EQ(w.nextButtonWidget()->text(), QStringLiteral("获取参数 (3)"));
                EXPECT_TRUE(w.isVisible());
            });
            // The four clicks still lead through the demonstration while the button carries the
            // countdown text.
            throughDemonstration(script);
        } else {
            throughDemonstration(script);
            script.then([&] {
                emit m_model->sigCrudeCheckError();
                // The button is hidden in the practice, so the error has to bring it back to show
                // the countdown.
                EXPECT_TRUE(w.nextButtonWidget()->isVisible());
                shown << w.nextButtonWidget()->text();
            });
        }
        script.then([&] {
            // Nothing counts any more.
            for (int i = 0; i < 4; ++i) {
                // Without the error these four would open the practice-end box. The count of 0
                // checked after the run proves that they were ignored.
                postFrame(frameCheck(0));
            }
        });
        script.waitFor([&] { return w.textLabelWidget()->text().isEmpty() && w.isVisible(); }).then([&] {
            // Three ticks show 2, 1, 0; the fourth ends the wizard.
            for (int i = 0; i < 3; ++i) {
                tick(&w, "calibWizardParamTimer");
                shown << w.nextButtonWidget()->text();
            }
            // As with the box, showing 0 is not the end; one more tick is needed.
            EXPECT_TRUE(w.isVisible());
            tick(&w, "calibWizardParamTimer");
        });

        EXPECT_EQ(runWizard(true, script), QDialog::Accepted);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(w.practiceCount(), 0);
        const QStringList expected = {QStringLiteral("获取参数 (3)"), QStringLiteral("获取参数 (2)"),
                                      QStringLiteral("获取参数 (1)"), QStringLiteral("获取参数 (0)")};
        // In the demonstration run the text with 3 was checked on the spot and not added to the
        // list, so the expected list begins at 2.
        EXPECT_EQ(shown, duringDemonstration ? QStringList(expected.mid(1)) : expected);
    }
}

TEST_F(CalibWizardTest, WithoutAPoseToPractiseTheDemonstrationEndsTheWizard)
{
    initModel();
    CalibWizard& w = wizard();
    Script script;
    // The plan is taken away only after the wizard is up, so start still finds a pose and the lack
    // of one is noticed during the demonstration.
    script.waitFor([&] { return w.isVisible(); }).then([&] {
        // The new algorithm brings plans without an accuracy check.
        m_mgr->plans.erase(1);
        // Calling back with the changed plans leaves the model without a first mark, which the
        // next line makes sure of before the test goes on.
        m_mgr->newAlgorithmCallback()(true);
        ASSERT_EQ(m_model->firstMarkConfig(), nullptr);
    });
    // The fourth click would lead into the practice; without a pose it has to accept the wizard,
    // even though a practice was asked for.
    for (int i = 0; i < 4; ++i) {
        script.waitFor([&] { return w.isVisible(); }).then([&] { w.nextButtonWidget()->click(); });
    }
    EXPECT_EQ(runWizard(true, script), QDialog::Accepted);
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(w.isPracticePhase());
    EXPECT_FALSE(m_model->isPracticeMode());
}

TEST_F(CalibWizardTest, RunWithoutAGuideShowsNothing)
{
    // Never initialised: no scanner family, no guide.
    m_model = std::make_unique<CalibrationScannerModel>(nullptr, m_mgr);
    CalibWizard& w = wizard();
    // Start returns before any modal loop, so neither a script nor runWizard is needed. The -1 is
    // neither Accepted (1) nor Rejected (0), which lets a caller tell this case apart.
    EXPECT_EQ(w.start(true), -1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(m_model->isPracticeMode());
    // Not even the path of the settings file was asked for.
    EXPECT_EQ(m_mgr->count("getConfigPath"), 0);
}

TEST_F(CalibWizardTest, DontShowBoxWritesTheSwitchAndStartShowsIt)
{
    initModel();
    CalibWizard& w = wizard();
    // Each run takes over the switch that the click of the run before has stored, so the order of
    // the values matters. On shows an unchecked box and the click stores off; off shows a checked
    // one and the click stores on again; the third run starts from on.
    for (const bool tipsOn : {true, false, true}) {
        SCOPED_TRACE(tipsOn);
        // Starts with the value that the last expectation of the run rejects, so the test fails if
        // the step never ran.
        bool shownChecked = tipsOn;
        Script script;
        script.waitFor([&] { return w.isVisible(); }).then([&] {
            shownChecked = w.dontShowBoxWidget()->isChecked();
            // A click writes at once.
            w.dontShowBoxWidget()->click();
            // Read from the file while the wizard is still open, so the writing cannot have waited
            // for its end.
            EXPECT_EQ(readVideoTipShow(settingsFile().toStdString()), !tipsOn);
            w.exitButtonWidget()->click();
        });
        EXPECT_EQ(runWizard(false, script), QDialog::Accepted);
        EXPECT_TRUE(script.finished());
        // Checked when the stored switch is off.
        EXPECT_EQ(shownChecked, !tipsOn);
    }
}

// The owner, and with it the wizard, is destroyed from inside two nested modal loops. Start must
// still return and report a rejection.
TEST_F(CalibWizardTest, OwnerDeletedWhileThePracticeEndBoxIsOpen)
{
    initModel();
    CalibWizard& w = wizard();
    Script script;
    throughDemonstration(script);
    script.then([&] {
        for (int i = 0; i < 4; ++i) {
            postFrame(frameCheck(0));
        }
    });
    script.waitFor([&] { return w.practiceEndBox() != nullptr; }).then([&] {
        // The page that owns the wizard goes with the window.
        m_wizard = nullptr;
        // Deletes the wizard as the owner's child. The member is cleared before this so that
        // TearDown does not delete it again, and the reference w must not be used from here on.
        m_owner.reset();
    });
    // The result comes from a start whose dialog no longer exists when it returns.
    EXPECT_EQ(runWizard(true, script), QDialog::Rejected);
    EXPECT_TRUE(script.finished());
    // Later frame checks reach no one.
    emit m_model->sigFrameInfo(frameCheck(0));
}
