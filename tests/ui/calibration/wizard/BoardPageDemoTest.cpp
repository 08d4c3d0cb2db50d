// The board QR page's demonstration button, hidden as the page builds it:
// behind it the wizard as a plain demonstration, the frames paused
// meanwhile and resumed after it, the instruction back afterwards; leaving
// the page closes an open wizard.

#include "WizardFixture.h"

#include "CalibScanQRPage.h"
#include "CalibTipLabel.h"

#include "NlDefaultButton.h"

#include <QLabel>
#include <QPushButton>

using namespace wizardtest;

namespace {

class BoardPageDemoTest : public WizardTest
{
protected:
    CalibScanQRPage* openBoardPage()
    {
        initModel();
        // Without the window: the page's mask calls are skipped.
        m_page = new CalibScanQRPage(m_model.get(), nullptr, m_owner.get());
        m_page->resize(1200, 760);
        m_page->show();
        m_page->enterPage();
        return m_page;
    }
    QPushButton* demoButton() const
    {
        return m_page->findChild<QPushButton*>(QStringLiteral("calibShowStepInfoBtn"));
    }
    CalibWizard* pageWizard() const { return m_page->findChild<CalibWizard*>(); }
    QString instruction() const { return m_page->findChild<CalibTipLabel*>()->infoLabel()->text(); }

    CalibScanQRPage* m_page = nullptr;
};

} // namespace

TEST_F(BoardPageDemoTest, HiddenButtonShowsThePlainDemonstrationWithTheFramesPaused)
{
    openBoardPage();
    QPushButton* button = demoButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isHidden());
    CalibWizard* wizard = pageWizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_FALSE(instruction().isEmpty());
    // The page checks the board's frames.
    int checks = frameChecks();
    deliverFrameSet();
    EXPECT_EQ(frameChecks(), checks + 1);

    QString lastButton;
    Script script;
    for (int i = 0; i < 4; ++i) {
        script.waitFor([&] { return wizard->isVisible(); }).then([&, i] {
            if (i == 0) {
                EXPECT_TRUE(instruction().isEmpty());
                const int before = frameChecks();
                deliverFrameSet();
                EXPECT_EQ(frameChecks(), before);
            }
            lastButton = wizard->nextButtonWidget()->text();
            wizard->nextButtonWidget()->click();
        });
    }
    button->click();
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(wizard->isPracticePhase());
    EXPECT_EQ(lastButton, QStringLiteral("开始标定"));
    // The run is initialised: its frames are checked again, and the
    // instruction is back.
    checks = frameChecks();
    deliverFrameSet();
    EXPECT_EQ(frameChecks(), checks + 1);
    EXPECT_FALSE(m_model->isPracticeMode());
    EXPECT_FALSE(instruction().isEmpty());
}

TEST_F(BoardPageDemoTest, LeavingThePageClosesAnOpenWizard)
{
    openBoardPage();
    CalibWizard* wizard = pageWizard();
    Script script;
    script.waitFor([&] { return wizard->isVisible(); }).then([&] { m_page->leavePage(); });
    demoButton()->click();
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(wizard->isVisible());
    // Left: no instruction put back, frames left paused for the next page.
    const int checks = frameChecks();
    deliverFrameSet();
    EXPECT_EQ(frameChecks(), checks);
}
