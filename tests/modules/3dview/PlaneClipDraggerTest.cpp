// The plane dragger, headless: the clip uniforms it writes and flips, and
// its drag handling (only Ctrl+Shift starts a drag, which moves the plane
// along its normal; the release applies the plane, a right release with the
// opposite normal). And OpenSceneGraph's notices go to our log.
#include "OsgNotify.h"
#include "PlaneDragger.h"

#include <osg/Notify>
#include <osg/Uniform>
#include <osgManipulator/Dragger>
#include <osgViewer/Viewer>

#include <gtest/gtest.h>

namespace {

using qd3DClip::PlaneDragger;
using EA = osgGA::GUIEventAdapter;

osg::Vec3f vec3(const osg::Geometry& g, const char* name)
{
    osg::Vec3f v(-99, -99, -99);
    const osg::Uniform* u = g.getStateSet() != nullptr ? g.getStateSet()->getUniform(name) : nullptr;
    if (u != nullptr) {
        u->get(v);
    }
    return v;
}

bool clipMode(const osg::Geometry& g)
{
    bool on = false;
    const osg::Uniform* u = g.getStateSet()->getUniform("isLineClipMode");
    return u != nullptr && u->get(on) && on;
}

osg::ref_ptr<osg::Geometry> geometryWith(bool mode, bool normal, bool point)
{
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    osg::StateSet* ss = g->getOrCreateStateSet();
    if (mode) {
        ss->addUniform(new osg::Uniform("isLineClipMode", false));
    }
    if (normal) {
        ss->addUniform(new osg::Uniform("normalOfPlane", osg::Vec3f()));
    }
    if (point) {
        ss->addUniform(new osg::Uniform("pOnPlane", osg::Vec3f()));
    }
    return g;
}

TEST(PlaneClipDragger, ApplyPlaneSetsTheUniformsThatExistAndFlipsTwiceBack)
{
    osg::ref_ptr<osg::Geometry> full = geometryWith(true, true, true);
    osg::ref_ptr<osg::Geometry> normalOnly = geometryWith(false, true, false);
    osg::ref_ptr<osg::Geometry> bare = new osg::Geometry;
    osg::ref_ptr<PlaneDragger> dragger = new PlaneDragger({full.get(), normalOnly.get(), bare.get()}, 10.0f);

    const osg::Vec3f point(1, 2, 3), normal(0.f, -0.6f, 0.8f);
    dragger->applyPlane(point, normal);
    EXPECT_TRUE(clipMode(*full));
    EXPECT_EQ(vec3(*full, "normalOfPlane"), normal);
    EXPECT_EQ(vec3(*full, "pOnPlane"), point);
    EXPECT_EQ(vec3(*normalOnly, "normalOfPlane"), normal);
    EXPECT_EQ(normalOnly->getStateSet()->getUniform("isLineClipMode"), nullptr);
    EXPECT_EQ(normalOnly->getStateSet()->getUniform("pOnPlane"), nullptr);
    EXPECT_TRUE(bare->getStateSet()->getUniformList().empty());

    PlaneDragger::flipPlaneNormal({full.get(), bare.get()});
    EXPECT_EQ(vec3(*full, "normalOfPlane"), -normal);
    EXPECT_EQ(vec3(*full, "pOnPlane"), point);
    EXPECT_EQ(vec3(*normalOnly, "normalOfPlane"), normal); // not in the list
    PlaneDragger::flipPlaneNormal({full.get()});
    EXPECT_EQ(vec3(*full, "normalOfPlane"), normal);
}

// A plane dragger whose local Y axis lies along world X, standing at (2, 0, 0),
// under a scene root; events reach it with a hit path through both draggers.
struct DraggerScene
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Geometry> model = geometryWith(true, true, true);
    osg::ref_ptr<PlaneDragger> dragger = new PlaneDragger({model.get()}, 10.0f);
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;

    DraggerScene()
    {
        dragger->setMatrix(osg::Matrixd::rotate(osg::Vec3d(0, 1, 0), osg::Vec3d(1, 0, 0)) *
                           osg::Matrixd::translate(2, 0, 0));
        dragger->setHandleEvents(true);
        root->addChild(dragger.get());
    }

    // The pointer's near point at world x (the far point behind it along z).
    bool send(EA::EventType type, double x, int modKeys, int button = EA::LEFT_MOUSE_BUTTON)
    {
        osgManipulator::PointerInfo pi;
        osg::NodePath path{root.get(), dragger.get(), dragger->clipDragger()};
        pi.addIntersection(path, osg::Vec3d(x, 0, 0));
        pi.setNearFarPoints(osg::Vec3d(x, 0, 10), osg::Vec3d(x, 0, -10));
        osg::ref_ptr<EA> ea = new EA;
        ea->setEventType(type);
        ea->setButton(button);
        ea->setModKeyMask(modKeys);
        return dragger->handle(pi, *ea, *viewer);
    }
};

TEST(PlaneClipDragger, OnlyCtrlShiftStartsADragAlongTheNormal)
{
    const int ctrlShift = EA::MODKEY_LEFT_CTRL | EA::MODKEY_LEFT_SHIFT;
    for (int mods : {0, int(EA::MODKEY_LEFT_CTRL), int(EA::MODKEY_LEFT_SHIFT)}) {
        DraggerScene s;
        EXPECT_FALSE(s.send(EA::PUSH, 7.0, mods)) << mods;
        EXPECT_FALSE(s.dragger->clipDragger()->dragging());
    }

    DraggerScene s;
    EXPECT_TRUE(s.send(EA::PUSH, 7.0, ctrlShift));
    EXPECT_TRUE(s.dragger->clipDragger()->dragging());
    EXPECT_TRUE(s.send(EA::DRAG, 10.0, ctrlShift));
    const osg::Vec3d moved = s.dragger->getMatrix().getTrans();
    EXPECT_NEAR(moved.x(), 5.0, 1e-9);
    EXPECT_NEAR(moved.y(), 0.0, 1e-9);
    EXPECT_NEAR(moved.z(), 0.0, 1e-9);
    // The uniforms follow only at the release: the plane at the new place,
    // its normal the frame's (0, -1, 0).
    EXPECT_FALSE(clipMode(*s.model));
    EXPECT_TRUE(s.send(EA::RELEASE, 10.0, ctrlShift));
    EXPECT_FALSE(s.dragger->clipDragger()->dragging());
    EXPECT_TRUE(clipMode(*s.model));
    const osg::Vec3f n = vec3(*s.model, "normalOfPlane");
    EXPECT_NEAR(n.x(), -1.0f, 1e-6f);
    EXPECT_NEAR(n.y(), 0.0f, 1e-6f);
    EXPECT_NEAR(vec3(*s.model, "pOnPlane").x(), 5.0f, 1e-5f);
}

TEST(PlaneClipDragger, RightReleaseFlipsTheSide)
{
    DraggerScene s;
    EXPECT_TRUE(s.send(EA::RELEASE, 7.0, 0, EA::RIGHT_MOUSE_BUTTON));
    const osg::Vec3f n = vec3(*s.model, "normalOfPlane");
    EXPECT_NEAR(n.x(), 1.0f, 1e-6f);
    EXPECT_NEAR(vec3(*s.model, "pOnPlane").x(), 2.0f, 1e-6f);

    // A pointer whose hit path misses the dragger is not ours.
    osgManipulator::PointerInfo elsewhere;
    osg::ref_ptr<osg::Group> other = new osg::Group;
    elsewhere.addIntersection(osg::NodePath{other.get()}, osg::Vec3d());
    osg::ref_ptr<EA> ea = new EA;
    ea->setEventType(EA::RELEASE);
    EXPECT_FALSE(s.dragger->handle(elsewhere, *ea, *s.viewer));
}

TEST(PlaneClipDragger, OsgNoticesGoToOurLogHandlerSetOnce)
{
    nl::installOsgNotifyHandler();
    osg::NotifyHandler* installed = osg::getNotifyHandler();
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(dynamic_cast<osg::StandardNotifyHandler*>(installed), nullptr);
    nl::installOsgNotifyHandler();
    osg::ref_ptr<osg::Geometry> g = geometryWith(true, true, true);
    osg::ref_ptr<PlaneDragger> dragger = new PlaneDragger({g.get()}, 1.0f);
    EXPECT_EQ(osg::getNotifyHandler(), installed);
    EXPECT_EQ(nl::osgSeverityLogLevel(osg::WARN), 3);
    EXPECT_EQ(nl::osgSeverityLogLevel(osg::FATAL), 5);
}

} // namespace
