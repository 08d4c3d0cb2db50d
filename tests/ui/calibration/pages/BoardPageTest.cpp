// The board QR page inside the calibration window: the error strip of
// rejected codes, the success message, the overlays' places, the way on to
// the capture page and the scanner dropping off.

#include "PagesWindowFixture.h"

#include "AnimatedTrapezoid.h"
#include "CalibCollectionComple.h"
#include "CalibScanQRPage.h"
#include "CalibShowImg.h"

#include "DialogAnswerer.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace pagestest;

namespace {

class BoardPageTest : public PagesWindowTest
{
protected:
    // Builds a new window on each call, so page pointers from an earlier call are dead afterwards.
    // A wrong current page is only recorded by EXPECT, and the test goes on with the pointer.
    CalibScanQRPage* enterBoardPage()
    {
        openWindow();
        m_window->switchPage(PageBoardQr);
        auto* board = page<CalibScanQRPage>();
        EXPECT_EQ(m_window->currentPageId(), PageBoardQr);
        return board;
    }

    // The strip under the picture (the picture's own tip line has the same
    // object name).
    static QLabel* errorStrip(CalibScanQRPage* board)
    {
        for (QLabel* label : board->findChildren<QLabel*>(QStringLiteral("calibStepTipLabel"))) {
            // Only the direct parent decides. Without such a label outside the picture the result
            // is nullptr, which callers have to check.
            if (!qobject_cast<CalibShowImg*>(label->parentWidget())) {
                return label;
            }
        }
        return nullptr;
    }

    // The tests look at the page straight after this call without running the event loop, so they
    // count on the slots running inside the emit.
    void codeRead(const QString& text, bool done) { emit model()->sigReadingQRInfo(text, done); }
};

TEST_F(BoardPageTest, RejectedCodesShareOneStripThatGoesOneTipTimeAfterTheLast)
{
    CalibScanQRPage* board = enterBoardPage();
    QLabel* strip = errorStrip(board);
    ASSERT_NE(strip, nullptr);
    const int tipMs = CalibWizardTimings::current().qrTipMs;
    EXPECT_FALSE(strip->isVisible());

    codeRead(QStringLiteral("first"), false);
    EXPECT_TRUE(strip->isVisible());
    // With the fixture's 400 ms tip time the second text comes at about 200 ms. A wait still
    // counting from the first text would then hide the strip some 200 ms after the second, well
    // under the 380 ms demanded below.
    QTest::qWait(tipMs / 2);
    codeRead(QStringLiteral("second"), false);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->text(), QStringLiteral("second"));
    ASSERT_TRUE(nltest::waitUntil([&] { return !strip->isVisible(); }, 10 * tipMs));
    // Not at the first text's time: the second one started the wait again
    // (a coarse timer may end up to 5 % early).
    EXPECT_GE(sinceSecond.elapsed(), tipMs * 95 / 100);

    // An empty text hides the strip at once.
    codeRead(QStringLiteral("third"), false);
    EXPECT_TRUE(strip->isVisible());
    codeRead(QString(), false);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(BoardPageTest, AcceptedCodeIsCentredOverThePictureWithoutTheScanLight)
{
    CalibScanQRPage* board = enterBoardPage();
    auto* view = board->findChild<CalibShowImg*>();
    auto* light = board->findChild<AnimatedTrapezoid*>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->isVisible());

    codeRead(QStringLiteral("标定板信息已录入成功"), true);
    auto* message = view->findChild<CalibCollectionComple*>();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("标定板信息已录入成功"));
    // geometry() is in the parent's coordinates and rect() in the view's own, so the two centres
    // compare only with the message as a direct child of the view. One pixel is left for halving
    // odd sizes.
    EXPECT_LE((message->geometry().center() - view->rect().center()).manhattanLength(), 1);
    EXPECT_FALSE(light->isVisible());
}

TEST_F(BoardPageTest, OverlaysFollowThePictureWhenTheWindowIsResized)
{
    CalibScanQRPage* board = enterBoardPage();
    auto* view = board->findChild<CalibShowImg*>();
    auto* light = board->findChild<AnimatedTrapezoid*>();
    QLabel* stripLabel = errorStrip(board);
    ASSERT_NE(stripLabel, nullptr);
    QWidget* strip = stripLabel->parentWidget();
    for (const QSize& size : {QSize(1200, 800), QSize(1700, 1000)}) {
        SCOPED_TRACE(size.width());
        m_window->resize(size);
        QCoreApplication::processEvents();
        const QRect picture = view->geometry();
        // QRect::bottom() is the last row inside the rectangle: a picture with y 100 and height
        // 500 has bottom 599, so the strip starts at 619 and 19 rows stay free.
        EXPECT_EQ(strip->y(), picture.bottom() + 20);
        EXPECT_EQ(strip->x(), picture.x());
        EXPECT_EQ(strip->height(), 80);
        EXPECT_EQ(light->size(), QSize(picture.width() / 4, picture.height() / 2));
        EXPECT_LE((light->geometry().center() - picture.center()).manhattanLength(), 2);
    }
}

TEST_F(BoardPageTest, SkipOrTheEndOfReadingLeadsToTheCapturePage)
{
    for (bool bySkip : {true, false}) {
        SCOPED_TRACE(bySkip ? "skip" : "end of reading");
        // gtest has already run SetUp() once, so each round first takes that state down and builds
        // a new one; the last round's state is left for gtest's own TearDown().
        TearDown();
        SetUp();
        CalibScanQRPage* board = enterBoardPage();
        // Reading must be under way here, or the final check for false would prove nothing about
        // leaving the page.
        ASSERT_TRUE(model()->isReadingBoard());
        if (bySkip) {
            auto* skip = board->findChild<QPushButton*>(QStringLiteral("calibStepVideoButton"));
            ASSERT_NE(skip, nullptr);
            skip->click();
        } else {
            emit model()->sigFinishReadingQR();
        }
        EXPECT_EQ(m_window->currentPageId(), PageCalib);
        EXPECT_FALSE(model()->isReadingBoard());
    }
}

TEST_F(BoardPageTest, ScannerLostTellsTheUserAndLeavesTheCalibration)
{
    enterBoardPage();
    // The answerer and the spy both exist before the disconnect, so nothing shown or emitted
    // during it is missed.
    nltest::DialogAnswerer answerer;
    QSignalSpy runEnded(model(), &CalibrationScannerModel::sigUninit);
    disconnectScanner();
    ASSERT_TRUE(nltest::waitUntil([&] { return runEnded.count() == 1; }, 20000));
    ASSERT_FALSE(answerer.seen().empty());
    EXPECT_TRUE(answerer.seen().front().texts.contains(QStringLiteral("设备断开连接")))
        << answerer.seen().front().texts.toStdString();
    EXPECT_EQ(m_window->currentPageId(), PageNone);
}

} // namespace
