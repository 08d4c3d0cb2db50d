// The far/near camera caption: the current camera's caption is white, the
// other grey, with the property the style rules select on; the page's choice
// of visible parts.

#include "CalibCurFarNearTip.h"
#include "CalibrationMainPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace {

struct Parts
{
    QLabel* nearLabel = nullptr;
    QLabel* arrowLabel = nullptr;
    QLabel* farLabel = nullptr;
};

// The captions in the row's order: near, arrow, far.
Parts partsOf(const CalibCurFarNearTip& tip)
{
    Parts parts;
    parts.nearLabel = tip.findChild<QLabel*>(QStringLiteral("DisplayFarNearLbl"));
    for (QLabel* label : tip.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("远景相机")) {
            parts.farLabel = label;
        } else if (label != parts.nearLabel) {
            parts.arrowLabel = label;
        }
    }
    return parts;
}

TEST(CalibCurFarNearTipTest, ModeSwapsTheCurrentCaption)
{
    calibui::ensureResources();
    CalibCurFarNearTip tip;
    tip.setFarText(QStringLiteral("远景相机"));
    tip.setNearText(QStringLiteral("近景相机"));
    tip.setArrowPicture(QStringLiteral(":/res/calib/icon_camera_next.png"));
    const Parts parts = partsOf(tip);
    ASSERT_TRUE(parts.nearLabel && parts.arrowLabel && parts.farLabel);
    EXPECT_EQ(tip.objectName(), QStringLiteral("FarNearTip"));
    EXPECT_EQ(tip.size(), QSize(280, 50));
    EXPECT_EQ(parts.nearLabel->text(), QStringLiteral("近景相机"));
    EXPECT_FALSE(parts.arrowLabel->pixmap(Qt::ReturnByValue).isNull());

    const QString white = QStringLiteral("color: #FFFFFF;font-size: 20px;");
    const QString grey = QStringLiteral("color: #858585;font-size: 20px;");
    for (bool far : {true, false, true}) {
        SCOPED_TRACE(far);
        tip.setCurrentMode(far);
        EXPECT_EQ(parts.farLabel->styleSheet(), far ? white : grey);
        EXPECT_EQ(parts.nearLabel->styleSheet(), far ? grey : white);
        EXPECT_EQ(parts.farLabel->property("isCurMode").toBool(), far);
        EXPECT_EQ(parts.nearLabel->property("isCurMode").toBool(), !far);
        // The look the user sees, not only the sheet text.
        EXPECT_EQ(parts.farLabel->palette().color(QPalette::WindowText), far ? QColor("#FFFFFF") : QColor("#858585"));
        EXPECT_EQ(parts.nearLabel->palette().color(QPalette::WindowText), far ? QColor("#858585") : QColor("#FFFFFF"));
    }
}

TEST(CalibCurFarNearTipTest, PartsShownAsThePageAsks)
{
    calibui::ensureResources();
    QWidget host;
    auto* tip = new CalibCurFarNearTip(&host);
    tip->setFarText(QStringLiteral("远景相机"));
    tip->setNearText(QStringLiteral("近景相机"));
    tip->setArrowPicture(QStringLiteral(":/res/calib/icon_camera_next.png"));
    host.show();
    const Parts parts = partsOf(*tip);
    ASSERT_TRUE(parts.nearLabel && parts.arrowLabel && parts.farLabel);

    // Checks: all three, near first.
    tip->setPartsVisible(true, true, true);
    QApplication::processEvents();
    EXPECT_TRUE(parts.nearLabel->isVisible() && parts.arrowLabel->isVisible() && parts.farLabel->isVisible());
    EXPECT_LT(parts.nearLabel->x(), parts.arrowLabel->x());
    EXPECT_LT(parts.arrowLabel->x(), parts.farLabel->x());
    const int leftEdge = 0;
    EXPECT_EQ(parts.nearLabel->x(), leftEdge);

    // Calibration of the near camera: its caption alone, at the left edge.
    tip->setPartsVisible(false, true, false);
    QApplication::processEvents();
    EXPECT_TRUE(parts.nearLabel->isVisible());
    EXPECT_FALSE(parts.arrowLabel->isVisible());
    EXPECT_FALSE(parts.farLabel->isVisible());
    EXPECT_EQ(parts.nearLabel->x(), leftEdge);

    // Of the far camera: the far caption moves to the left edge.
    tip->setPartsVisible(true, false, false);
    QApplication::processEvents();
    EXPECT_TRUE(parts.farLabel->isVisible());
    EXPECT_FALSE(parts.nearLabel->isVisible());
    EXPECT_EQ(parts.farLabel->x(), leftEdge);
}

} // namespace
