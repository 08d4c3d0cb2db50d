#include "SpaceMouseNavigator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// The navigation side against a recording accessor table: what it reads and
// writes for a batch of events, without a view.

namespace {

struct Recorder
{
    std::vector<std::string> calls; // "r:<property>", "w:<property>", "cmd:<id>"
    std::array<double, 16> camera{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    int cameraWrites = 0;
};

Recorder* recorder = nullptr;

std::uint32_t readProperty(std::int64_t, const char* property, NavValue* value)
{
    recorder->calls.push_back(std::string("r:") + property);
    const std::string name = property;
    if (name == "view.affine") {
        value->type = NavValue::Matrix;
        value->matrix = recorder->camera;
    } else if (name == "pivot.position") {
        value->type = NavValue::Point;
        value->point = {0, 0, 0};
    } else if (name == "coordinateSystem") {
        value->type = NavValue::Matrix;
        value->matrix = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    } else if (name == "model.extents") {
        value->type = NavValue::Box;
        value->box = {-1, -1, -1, 1, 1, 1};
    }
    return navresult::kOk;
}

std::uint32_t writeProperty(std::int64_t, const char* property, NavValue* value)
{
    const std::string name = property;
    if (name == "view.affine") {
        recorder->calls.push_back("w:view.affine");
        recorder->camera = value->matrix;
        ++recorder->cameraWrites;
    } else {
        recorder->calls.push_back("cmd:" + std::string(value->text));
    }
    return navresult::kOk;
}

class NavigatorTest : public ::testing::Test
{
protected:
    void SetUp() override { recorder = &rec; }
    void TearDown() override { recorder = nullptr; }

    SpaceMouseNavigator navigator{{{"commands.activeCommand", nullptr, &writeProperty, 0},
                                   {"coordinateSystem", &readProperty, nullptr, 0},
                                   {"view.affine", &readProperty, &writeProperty, 0},
                                   {"pivot.position", &readProperty, nullptr, 0},
                                   {"model.extents", &readProperty, nullptr, 0}},
                                  "test"};
    Recorder rec;
};

int count(const std::vector<std::string>& calls, const std::string& call)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// A batch of motion is one camera write (one redraw), the same as its sum.
TEST_F(NavigatorTest, MotionOfABatchIsWrittenOnce)
{
    std::vector<SpaceMouseEvent> batch(5, SpaceMouseEvent::motion({10, 0, 0}, {0, 70, 0}, 10));
    navigator.apply(batch);
    EXPECT_EQ(rec.cameraWrites, 1);
    EXPECT_EQ(count(rec.calls, "r:view.affine"), 1);
    const std::array<double, 16> batched = rec.camera;

    rec.camera = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    navigator.apply({SpaceMouseEvent::motion({50, 0, 0}, {0, 350, 0}, 10)});
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(batched[i], rec.camera[i], 1e-9) << i;
    }

    // The cap at rest: nothing read, nothing written.
    rec.calls.clear();
    navigator.apply({SpaceMouseEvent::motion({0, 0, 0}, {0, 0, 0}, 10)});
    EXPECT_TRUE(rec.calls.empty());
}

// Buttons 0 and 1 press Undo and Redo; the motion before a button is
// applied before its command, the motion after it afterwards.
TEST_F(NavigatorTest, ButtonsRunTheirCommandsInOrder)
{
    const SpaceMouseEvent move = SpaceMouseEvent::motion({0, 0, 0}, {0, 100, 0}, 10);
    navigator.apply({move, SpaceMouseEvent::buttonEvent(0, true), SpaceMouseEvent::buttonEvent(0, false), move,
                     SpaceMouseEvent::buttonEvent(1, true), SpaceMouseEvent::buttonEvent(1, false),
                     SpaceMouseEvent::buttonEvent(2, true), SpaceMouseEvent::buttonEvent(7, true)});
    std::vector<std::string> order;
    for (const std::string& c : rec.calls) {
        if (c.rfind("r:", 0) != 0) {
            order.push_back(c);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"w:view.affine", "cmd:201", "w:view.affine", "cmd:202"}));
}

// A device turn about its vertical axis turns the camera about the world's
// up axis (z) through the pivot, the model following the cap: counter-
// clockwise seen from above for a positive turn, by 120 degrees a second
// at full deflection.
TEST_F(NavigatorTest, TurnAboutTheVerticalAxisCirclesThePivot)
{
    // A camera 10 in front of the pivot at the origin, looking along +y, z up.
    const std::array<double, 16> front{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, -10, 0, 1};
    SpaceMouseNavigator::Motion motion;
    motion.turn[1] = 0.25;
    const auto moved = SpaceMouseNavigator::moveCamera(front, {0, 0, 0},
                                                       {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 2.0,
                                                       motion);
    // The camera goes the other way round: -0.25 about z.
    EXPECT_NEAR(moved[12], -10 * -std::sin(-0.25), 1e-9);
    EXPECT_NEAR(moved[13], -10 * std::cos(-0.25), 1e-9);
    EXPECT_NEAR(moved[14], 0.0, 1e-9);
    // Still looking at the pivot: the view axis (-z of the camera) points at it.
    EXPECT_NEAR(moved[8] * moved[12] + moved[9] * moved[13] + moved[10] * moved[14], 10.0, 1e-9);
    EXPECT_NEAR(moved[6], 1.0, 1e-9); // up stays up

    const auto m = SpaceMouseNavigator::motionOf(SpaceMouseEvent::motion({350, 0, -175}, {0, 350, 0}, 250), 4.0);
    EXPECT_NEAR(m.turn[1], 2.0943951023931953 * 0.1, 1e-12); // periods cut to 100 ms
    EXPECT_NEAR(m.shift[0], 0.4, 1e-12);
    EXPECT_NEAR(m.shift[2], -0.2, 1e-12);
}

// Pushing the model towards the eye stops short of the pivot.
TEST_F(NavigatorTest, ApproachStopsBeforeThePivot)
{
    const std::array<double, 16> front{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, -10, 0, 1};
    SpaceMouseNavigator::Motion motion;
    motion.shift[2] = 50.0;
    const auto moved = SpaceMouseNavigator::moveCamera(front, {0, 0, 0}, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 2.0, motion);
    EXPECT_NEAR(moved[13], -0.02, 1e-9);
}

} // namespace
