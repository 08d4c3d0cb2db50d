// The light-direction handle: double press resets, a press and drag turns
// the light within the handle's range, the direction is stored, and the
// first-use tip appears once per run.
#include "ContainerFixture.h"

#include "BuildInfo.h"
#include "GuideTip.h"
#include "IViewContainerHost.h"
#include "NaloScanConfig.h"
#include "ViewContainerRules.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The side panel width of 100 narrows the span the light handle moves in: 800 - 100 - 20 = 680
// pixels in a view 800 wide. The other members are inert, as these tests ask nothing more of the
// host.
class SideHost : public IViewContainerHost
{
public:
    viewrules::ContextMenuFacts contextMenuFacts() const override { return {}; }
    void triggerCurrentFrameBtn() override {}
    void goOnScanCurrent() override {}
    void refreshDisplayModeActions() override {}
    void setDisplayModeFromActions() override {}
    int sidePanelWidth() const override { return 100; }
};

const QString kVersion = QStringLiteral("V%1.%2.%3.%4")
                             .arg(nl::kVersionMajor)
                             .arg(nl::kVersionMinor)
                             .arg(nl::kVersionPatch)
                             .arg(nl::kVersionBuild);

// Host, press clock and tip state are static in the container class and outlast any one container,
// so SetUp sets them afresh. The clock reads now, which lets a test choose the time between two
// presses without sleeping.
class LightHandle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASGLWidgetContainer::setHost(&host);
        ASGLWidgetContainer::setPressClock([this] { return now; });
        // No tip in the way unless a test asks for one.
        NaloScanConfig::setVersionLightdirection(kVersion);
        ASGLWidgetContainer::resetLightTipPending();
    }
    void TearDown() override
    {
        // The clock captures this and the host is a member of the fixture, so both must be
        // unhooked before the fixture is destroyed.
        ASGLWidgetContainer::setPressClock(nullptr);
        ASGLWidgetContainer::setHost(nullptr);
    }

    // A move with the left button held, straight to the container.
    static void dragTo(ASGLWidgetContainer& c, QPoint p)
    {
        // A move event names no button of its own; the held left button goes in the buttons
        // argument. sendEvent delivers at once, even for a point far outside the widget.
        QMouseEvent move(QEvent::MouseMove, p, c.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&c, &move);
    }
    QPoint handleCentre(ASGLWidgetContainer& c) { return c.lightDirectionLabel()->geometry().center(); }
    void pressAt(ASGLWidgetContainer& c, QPoint p, std::int64_t at)
    {
        now = at;
        QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, p);
    }

    SideHost host;
    std::int64_t now = 100000;
};

TEST_F(LightHandle, PlacedFromStoredFractions)
{
    ASGLWidgetContainer c;
    ASSERT_TRUE(containertest::showExposed(c, QSize(800, 600)));
    c.setLightDirectionButtonVisible(true);
    // px = (800 - 100 - 20) * 0.42 + 20 = 305, py = (600 - 200) * 0.48 + 100 = 292.
    EXPECT_EQ(c.lightDirectionLabel()->pos(), QPoint(305 - 16, 292 - 16));
    EXPECT_TRUE(c.lightDirectionLabel()->isVisible());
}

TEST_F(LightHandle, SecondPressResetsOrDragsByInterval)
{
    struct Case
    {
        std::int64_t gapMs;
        bool resets;
    };
    // A second press 400 ms after the first resets the light, while one after 600 ms starts
    // another drag. Each case gets its own container.
    for (const Case& k : {Case{400, true}, Case{600, false}}) {
        SCOPED_TRACE(k.gapMs);
        ASGLWidgetContainer c;
        ASSERT_TRUE(containertest::showExposed(c, QSize(800, 600)));
        c.setLightDirectionButtonVisible(true);
        // Drag the light away from its initial direction first.
        const QPoint start = handleCentre(c);
        // Stepping the clock by 5000 ms before this press, and again before the next, keeps either
        // from counting as the second half of a double press. In the first round the presses fall
        // at 105000, 110000 and 110400.
        now += 5000;
        QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, start);
        dragTo(c, start + QPoint(60, 40));
        QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, start + QPoint(60, 40));
        // Without this, the reset check could pass on a light that never moved.
        ASSERT_NE(c.lightDirection()[0], viewrules::kDefaultLightX);

        const QPoint onHandle = handleCentre(c);
        pressAt(c, onHandle, now + 5000);
        now += k.gapMs;
        QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, onHandle);
        EXPECT_EQ(c.isLightDragging(), !k.resets);
        QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, onHandle);
        if (k.resets) {
            EXPECT_FLOAT_EQ(c.lightDirection()[0], viewrules::kDefaultLightX);
            EXPECT_FLOAT_EQ(c.lightDirection()[1], viewrules::kDefaultLightY);
            EXPECT_EQ(NaloScanConfig::getLightingDirection(), QStringLiteral("0.42,0.48"));
            EXPECT_EQ(c.lightDirectionLabel()->pos(), QPoint(305 - 16, 292 - 16));
        } else {
            EXPECT_NE(c.lightDirection()[0], viewrules::kDefaultLightX);
        }
        EXPECT_TRUE(c.isLightAdjusting());
    }
}

TEST_F(LightHandle, DragClampsAndStoresText)
{
    ASGLWidgetContainer c;
    ASSERT_TRUE(containertest::showExposed(c, QSize(800, 600)));
    c.setLightDirectionButtonVisible(true);
    const QPoint start = handleCentre(c);
    QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, start);
    // The label stops with its corner at (30, 458). Adding the offset of 16 gives (46, 474), and
    // taking off 20 and 100 leaves 26 and 374, so the fractions are 26 / 680 and 374 / 400 =
    // 0.935.
    dragTo(c, start + QPoint(-2000, 2000));
    EXPECT_EQ(c.lightDirectionLabel()->pos(), QPoint(30, 600 - 142));
    QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, start + QPoint(-2000, 2000));

    const float x = c.lightDirection()[0];
    const float y = c.lightDirection()[1];
    EXPECT_FLOAT_EQ(x, 26.0f / (800 - 20 - 100));
    EXPECT_FLOAT_EQ(y, 374.0f / 400.0f);
    EXPECT_EQ(NaloScanConfig::getLightingDirection(), viewrules::lightingDirectionText(x, y));
    EXPECT_FALSE(c.isLightDragging());
}

TEST_F(LightHandle, PressOutsideEndsAdjustment)
{
    ASGLWidgetContainer c;
    ASSERT_TRUE(containertest::showExposed(c, QSize(800, 600)));
    c.setLightDirectionButtonVisible(true);
    pressAt(c, QPoint(700, 550), now);
    EXPECT_FALSE(c.isLightAdjusting());
    EXPECT_FALSE(c.lightDirectionLabel()->isVisible());
}

TEST_F(LightHandle, TipOncePerRunAndFirstPressOnlyDismisses)
{
    NaloScanConfig::setVersionLightdirection(QStringLiteral("V0.0.0.1"));
    const int before = GuideTip::liveCount();
    ASGLWidgetContainer first;
    ASSERT_TRUE(containertest::showExposed(first, QSize(800, 600)));
    first.setLightDirectionButtonVisible(true);
    EXPECT_EQ(GuideTip::liveCount(), before + 1);
    EXPECT_EQ(NaloScanConfig::getVersionLightdirection(), kVersion);

    // The first press anywhere only dismisses the tip; the next one outside
    // the handle ends light adjustment.
    pressAt(first, QPoint(700, 550), now + 5000);
    EXPECT_TRUE(first.isLightAdjusting());
    pressAt(first, QPoint(700, 550), now + 5000);
    EXPECT_FALSE(first.isLightAdjusting());

    NaloScanConfig::setVersionLightdirection(QStringLiteral("V0.0.0.1"));
    // The dismissed tip may still wait for deferred deletion, which is delivered by hand here. If
    // it went later, its removal could hide a new tip in the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int shown = GuideTip::liveCount();
    ASGLWidgetContainer second;
    ASSERT_TRUE(containertest::showExposed(second, QSize(800, 600)));
    second.setLightDirectionButtonVisible(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The old version is in the config again, yet no tip comes up and the text stays untouched:
    // one tip per run holds across containers.
    EXPECT_EQ(GuideTip::liveCount(), shown);
    EXPECT_EQ(NaloScanConfig::getVersionLightdirection(), QStringLiteral("V0.0.0.1"));
}

} // namespace
