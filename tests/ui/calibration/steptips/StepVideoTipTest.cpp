// The tip clip of the capture page: the step's clip and text, the play
// button over exactly the visible picture, pause and resume on click; the
// processor line the tips log for some families.

#include "StepTipsFixture.h"

#include "CalibStepTip.h"
#include "CalibStepVideoTip.h"
#include "VideoWidget.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace steptipstest;

namespace {

// Where the clip's picture lies inside the player: scaled into it, at the
// bottom centre.
QRect shownPicture(VideoWidget* video)
{
    const QLabel* view = video->viewLabel();
    const QPixmap pixmap = view->pixmap(Qt::ReturnByValue);
    if (pixmap.isNull()) {
        return QRect();
    }
    const QSize size = pixmap.size();
    return QRect(QPoint((view->width() - size.width()) / 2, view->height() - size.height()), size);
}

// Shows step and waits until its clip has drawn a frame and the button has
// been placed for it.
bool showAndWait(CalibStepVideoTip& tip, int step)
{
    bool begun = false;
    const QMetaObject::Connection connection =
        QObject::connect(tip.video(), &VideoWidget::playBegin, &tip, [&begun] { begun = true; }, Qt::QueuedConnection);
    tip.showTip(step, kDeviceType, kStateCode);
    const bool ok = nltest::waitUntil([&] { return begun; }, 10000);
    QObject::disconnect(connection);
    // The button's own reaction to the first frame, queued alike.
    QCoreApplication::processEvents();
    return ok;
}

} // namespace

TEST_F(StepTipsTest, VideoTipShowsTheStepsClipAndPausesOnClick)
{
    QPixmap playSymbol(QStringLiteral(":/res/calib/calibVideoPlay.png"));
    ASSERT_FALSE(playSymbol.isNull());
    CalibStepVideoTip tip;
    tip.resize(600, 450);
    tip.show();
    ASSERT_TRUE(showAndWait(tip, 1));
    EXPECT_EQ(tip.currentStep(), 1);
    EXPECT_EQ(tip.video()->videoPath(), guide().tipVideos[1]);
    EXPECT_EQ(tip.infoLabel()->text(), guide().tipTexts[1]);
    EXPECT_FALSE(tip.infoLabel()->text().isEmpty());
    QPushButton* play = tip.playButton();
    EXPECT_FALSE(shownPicture(tip.video()).isEmpty());
    EXPECT_EQ(play->geometry(), shownPicture(tip.video()));
    EXPECT_TRUE(play->icon().isNull());

    // Pause, then a new size: the button follows the picture.
    QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
    EXPECT_TRUE(play->isChecked());
    EXPECT_TRUE(tip.video()->isPaused());
    EXPECT_FALSE(play->icon().isNull());
    tip.resize(420, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(play->geometry(), shownPicture(tip.video()));
    EXPECT_GT(play->height(), 0);

    QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
    EXPECT_FALSE(play->isChecked());
    EXPECT_FALSE(tip.video()->isPaused());
    EXPECT_TRUE(play->icon().isNull());

    // Paused again, the next step starts unpaused.
    QTest::mouseClick(play, Qt::LeftButton, Qt::NoModifier, play->rect().center());
    ASSERT_TRUE(tip.video()->isPaused());
    ASSERT_TRUE(showAndWait(tip, 3));
    EXPECT_FALSE(tip.video()->isPaused());
    EXPECT_FALSE(play->isChecked());
    EXPECT_TRUE(play->icon().isNull());
    EXPECT_EQ(tip.video()->videoPath(), guide().tipVideos[3]);
    EXPECT_EQ(tip.infoLabel()->text(), guide().tipTexts[3]);

    // Outside the guide's five steps nothing changes.
    tip.showTip(5, kDeviceType, kStateCode);
    EXPECT_EQ(tip.currentStep(), 3);
    EXPECT_EQ(tip.video()->videoPath(), guide().tipVideos[3]);
    EXPECT_EQ(tip.infoLabel()->text(), guide().tipTexts[3]);
    EXPECT_TRUE(tip.video()->isPlaying());

    tip.stopVideo();
    EXPECT_FALSE(tip.video()->isPlaying());
}

TEST_F(StepTipsTest, TipsLogTheProcessorForThreeFamiliesOnBoardThree)
{
    struct Case
    {
        int deviceType;
        int stateCode;
        int lines;
    };
    const Case cases[] = {
        {1, 3, 1}, {2, 3, 1}, {14, 3, 1}, {1, 4, 0}, {14, 13, 0}, {5, 3, 0}, {16, 13, 0},
    };
    nltest::LogCapture& log = nltest::LogCapture::instance();
    CalibStepVideoTip videoTip;
    CalibStepTip stepTip;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceType << "/" << c.stateCode);
        log.clear();
        videoTip.showTip(0, c.deviceType, c.stateCode);
        EXPECT_EQ(log.count("cpu: "), c.lines);
        videoTip.stopVideo();

        log.clear();
        QTimer::singleShot(0, &stepTip, [&stepTip] { stepTip.closeTip(); });
        stepTip.showTip(0, c.deviceType, std::string(), c.stateCode);
        EXPECT_EQ(log.count("cpu: "), c.lines);
    }
}
