// The camera picture with its markers, and the dot grid painting.

#include "CalibBigCircleLabel.h"
#include "CalibShowImg.h"
#include "CalibWidgetStyle.h"
#include "CircleLabel.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QPixmap picture(int w, int h)
{
    QPixmap pixmap(w, h);
    pixmap.fill(QColor(90, 90, 140));
    return pixmap;
}

} // namespace

TEST(CalibShowImg, MarkersFollowALetterboxedPicture)
{
    CalibShowImg view;
    view.resize(800, 800);
    view.setImage(picture(1920, 1080), QSize(1920, 1080));
    EXPECT_EQ(view.displayedSize(), QSize(800, 450));
    EXPECT_TRUE(view.testAttribute(Qt::WA_TranslucentBackground));

    // Switched off: no marker moves, and switching on does not move them either.
    const QRect before = view.targetCircle()->geometry();
    view.setTargetRect(960, 540, 192, 108);
    view.setTargetVisible(true);
    EXPECT_EQ(view.targetCircle()->geometry(), before);

    view.setTargetRect(960, 540, 192, 108);
    EXPECT_EQ(view.grid()->geometry(), QRect(400, 400, 80, 45));
    EXPECT_EQ(view.targetCircle()->geometry(), QRect(400, 400, 80, 45));

    // A tall picture in the same label: free bands left and right.
    view.setImage(picture(800, 1600), QSize(800, 1600));
    EXPECT_EQ(view.displayedSize(), QSize(400, 800));
    view.setTargetRect(0, 0, 400, 800);
    EXPECT_EQ(view.targetCircle()->geometry(), QRect(200, 0, 200, 400));
    // One detected point: a square of the pads' larger side, here 200 picture
    // pixels, centred on it.
    view.setDetectedPoints({{400, 800}}, 200, 100);
    EXPECT_EQ(view.detectionCircle()->geometry(), QRect(200 + 150, 350, 100, 100));

    // A null picture changes nothing.
    view.setImage(QPixmap(), QSize(10, 10));
    EXPECT_EQ(view.sourceSize(), QSize(800, 1600));
}

TEST(CalibShowImg, MarkerVisibility)
{
    struct Case
    {
        const char* name;
        bool targetVisible, gridMode, boardFound, passed;
        bool grid, target, detection;
    };
    const Case cases[] = {
        {"off", false, false, true, false, false, false, true},
        {"grid", true, true, true, false, true, false, false},
        {"circle, board found, not passed", true, false, true, false, false, true, true},
        {"circle, board found, passed", true, false, true, true, false, true, false},
        {"circle, no board", true, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        CalibShowImg view;
        view.resize(400, 300);
        view.show();
        view.setTargetVisible(c.targetVisible);
        view.setGridMode(c.gridMode);
        view.setBoardFound(c.boardFound);
        view.setPassed(c.passed);
        EXPECT_EQ(view.grid()->isVisible(), c.grid) << c.name;
        EXPECT_EQ(view.targetCircle()->isVisible(), c.target) << c.name;
        EXPECT_EQ(view.detectionCircle()->isVisible(), c.detection) << c.name;
        EXPECT_FALSE(view.tipLabel()->isVisible()) << c.name;
    }

    // Passing turns the target green and the grid green even with an error;
    // failing again brings the red detection circle back.
    CalibShowImg view;
    view.show();
    view.setTargetVisible(true);
    view.setGridMode(false);
    view.setBoardFound(true);
    view.setError(true);
    view.setPassed(true);
    EXPECT_EQ(view.targetCircle()->currentColor(), QColor(115, 201, 0));
    EXPECT_TRUE(view.grid()->isPassed());
    EXPECT_FALSE(view.detectionCircle()->isVisible());
    view.setPassed(false);
    EXPECT_EQ(view.targetCircle()->currentColor(), QColor(255, 255, 255));
    EXPECT_TRUE(view.detectionCircle()->isVisible());
    // Into grid mode: the red circle goes at once, and comes back on leaving it.
    view.setGridMode(true);
    EXPECT_FALSE(view.detectionCircle()->isVisible());
    view.setGridMode(false);
    EXPECT_TRUE(view.detectionCircle()->isVisible());

    view.setTipText(QStringLiteral("请移动扫描仪"));
    EXPECT_TRUE(view.tipLabel()->isVisible());
    view.setTipText(QString());
    EXPECT_FALSE(view.tipLabel()->isVisible());
}

TEST(CalibBigCircleLabel, PaintsItsDots)
{
    struct Case
    {
        const char* name;
        std::vector<QPoint> points;
        bool passed, error;
        std::vector<QPoint> dots; // centres that must be painted
        QColor colour;
    };
    const Case cases[] = {
        {"grid, white", {{0, 0}, {2, 1}}, false, false, {{10, 10}, {70, 50}}, QColor(255, 255, 255)},
        // One row: painted at mid-height rather than dividing by zero.
        {"one row, red", {{0, 3}, {1, 3}, {2, 3}}, false, true, {{10, 30}, {40, 30}, {70, 30}}, QColor(238, 86, 87)},
        {"passed wins over error", {{0, 0}, {0, 1}}, true, true, {{40, 10}, {40, 50}}, QColor(115, 201, 0)},
    };
    for (const Case& c : cases) {
        CalibBigCircleLabel grid;
        grid.setFrameShape(QFrame::NoFrame);
        grid.resize(80, 60);
        grid.setCirclePositions(c.points);
        grid.setPassed(c.passed);
        grid.setError(c.error);
        QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        grid.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        for (const QPoint& dot : c.dots) {
            const QColor seen = image.pixelColor(dot);
            // Fill at alpha 153 over black.
            EXPECT_NEAR(seen.red(), c.colour.red() * 153 / 255, 3) << c.name;
            EXPECT_NEAR(seen.green(), c.colour.green() * 153 / 255, 3) << c.name;
        }
        // Between the dots stays black.
        EXPECT_EQ(image.pixelColor(25, 5), QColor(Qt::black)) << c.name;
    }

    // The last list replaces the earlier one; an empty list paints nothing.
    CalibBigCircleLabel grid;
    grid.setFrameShape(QFrame::NoFrame);
    grid.resize(80, 60);
    grid.setCirclePositions({{0, 0}, {1, 1}});
    grid.setCirclePositions({});
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    grid.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::black));
}

TEST(CalibShowImg, Screenshot)
{
    QWidget frame;
    frame.setStyleSheet(calibwidgets::styleSheet());
    frame.resize(800, 500);
    auto* view = new CalibShowImg(&frame);
    view->setGeometry(0, 0, 800, 500);
    frame.show();
    QPixmap camera(1280, 1024);
    camera.fill(QColor(70, 70, 70));
    {
        QPainter p(&camera);
        p.setPen(QPen(Qt::lightGray, 4));
        p.drawRect(400, 300, 480, 400);
    }
    view->setImage(camera, camera.size());
    view->setTargetVisible(true);
    view->setGridMode(true);
    std::vector<QPoint> circles;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c) {
            circles.emplace_back(c, r);
        }
    }
    view->setCirclePositions(circles);
    view->setTargetRect(400, 300, 480, 400);
    view->setTipText(QStringLiteral("请将扫描仪对准标定板"));
    view->setBoardFound(true);
    EXPECT_TRUE(view->grab().save(QStringLiteral("/tmp/calibwidgets-showimg-grid.png")));

    view->setGridMode(false);
    view->setDetectedPoints({{600, 480}, {700, 560}}, 0, 0);
    view->setDetectedAngle(30.0F);
    EXPECT_TRUE(view->grab().save(QStringLiteral("/tmp/calibwidgets-showimg-circle.png")));
}
