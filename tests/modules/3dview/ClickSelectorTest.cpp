// The click tool and the click selector, without a display: drawables of the
// headless selection view picked under the fixture's camera, scripted mouse
// events, and a clock the test sets.
#include "SelectionFixtures.h"

#include "ClickSelector.h"
#include "ClickSelectorTool.h"
#include "SelectorHolder.h"
#include "SelectorParam.h"

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/ValueObject>

#include <string>
#include <vector>

namespace {

// A named square drawable of side 20 on the plane z = 0 around the centre,
// marked as a pickable node.
osg::ref_ptr<osg::Geode> csSquare(const std::string& name, const osg::Vec3f& centre, int majorId)
{
    osg::ref_ptr<osg::Geometry> square = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    for (const osg::Vec3f& corner : {osg::Vec3f(-10, -10, 0), osg::Vec3f(10, -10, 0), osg::Vec3f(10, 10, 0),
                                     osg::Vec3f(-10, 10, 0)}) {
        vertices->push_back(centre + corner);
    }
    square->setVertexArray(vertices.get());
    const GLuint triangles[] = {0, 1, 2, 0, 2, 3};
    square->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, 6, triangles));
    square->setName(name);
    square->setUserValue("majorId", majorId);
    square->setUserValue("drawType", 0);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(square.get());
    return geode;
}

// Squares A and B in the model group, C elsewhere in the scene, and empty
// space around them.
struct ClickScene
{
    seltest::TestSelectionView view;
    osg::ref_ptr<osg::Geode> a = csSquare("A", {-20, 0, 0}, 1);
    osg::ref_ptr<osg::Geode> b = csSquare("B", {20, 0, 0}, 2);
    osg::ref_ptr<osg::Geode> c = csSquare("C", {0, 25, -20}, 3);
    double now = 100.0;

    ClickScene()
    {
        view.modelGroup->addChild(a.get());
        view.modelGroup->addChild(b.get());
        view.root->addChild(c.get());
    }

    nl::SelectorParam param() const
    {
        nl::SelectorParam p;
        p.modelNode = a;
        return p;
    }

    // The window point over a target: "A", "B", "C" or "-" (nothing).
    osg::Vec2f at(const std::string& target) const
    {
        if (target == "-") {
            return {380, 20};
        }
        const osg::Geode* geode = target == "A" ? a.get() : target == "B" ? b.get() : c.get();
        const osg::Vec3f centre = geode->getBound().center();
        const osg::Vec3d w = view.windowOf(geode, centre);
        return {float(std::round(w.x())), float(std::round(w.y()))};
    }
};

// One gesture of a script, at a time on the test's clock.
struct CsStep
{
    // c click, t click released 1 unit off its press, d drag of 3 units,
    // q click whose press comes as a double click (the second press of a
    // quick pair), k click whose press the view cube took, r right click,
    // m move
    char gesture;
    const char* target;
    double time;
};

// Plays the steps; the tool never takes an event.
void csPlay(ClickScene& scene, osgGA::GUIEventHandler& tool, const std::vector<CsStep>& steps)
{
    seltest::EventScript script(tool, *scene.view.viewer);
    for (const CsStep& s : steps) {
        scene.now = 100.0 + s.time;
        const osg::Vec2f p = scene.at(s.target);
        switch (s.gesture) {
        case 'm':
            EXPECT_FALSE(script.move(p.x(), p.y()));
            break;
        case 'r':
            EXPECT_FALSE(script.push(p.x(), p.y(), osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON));
            EXPECT_FALSE(script.release(p.x(), p.y(), osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON));
            break;
        case 'q':
            EXPECT_FALSE(script.doubleClick(p.x(), p.y()));
            EXPECT_FALSE(script.release(p.x(), p.y()));
            break;
        default: {
            if (s.gesture == 'k') {
                scene.view.viewer->setUserValue("isPickByBoxDragger", true);
            }
            const float off = s.gesture == 't' ? 1.0f : s.gesture == 'd' ? 3.0f : 0.0f;
            EXPECT_FALSE(script.push(p.x(), p.y()));
            if (off > 0) {
                EXPECT_FALSE(script.drag(p.x() + off, p.y()));
            }
            EXPECT_FALSE(script.release(p.x() + off, p.y()));
        }
        }
    }
}

TEST(ClickSelectorTool, ClicksAndDoubleClicksOnTheDrawables)
{
    struct Case
    {
        const char* name;
        std::vector<CsStep> steps;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"a click, then double clicks each within 0.5 s of the one before",
         {{'c', "A", 0}, {'c', "A", 0.3}, {'c', "A", 0.6}},
         {"click:A", "double:A", "double:A"}},
        {"0.5 s apart are two clicks", {{'c', "A", 0}, {'c', "A", 0.5}}, {"click:A", "click:A"}},
        {"a quick click on another drawable reports nothing", {{'c', "A", 0}, {'c', "B", 0.2}}, {"click:A"}},
        {"a drag is no click but restarts the double-click time",
         {{'c', "A", 0}, {'d', "A", 1.0}, {'c', "A", 1.3}},
         {"click:A", "double:A"}},
        {"a release one unit off its press is a drag, no click", {{'t', "B", 0}, {'c', "A", 2}}, {"click:A"}},
        {"a press the view cube took is no click", {{'k', "A", 0}, {'c', "A", 2}}, {"click:A"}},
        {"the second press of a quick pair as a double-click event", {{'c', "B", 0}, {'q', "B", 0.2}},
         {"click:B", "double:B"}},
        {"empty space", {{'c', "-", 0}}, {}},
        {"the right button", {{'r', "A", 0}}, {}},
        {"the whole scene is searched", {{'c', "C", 0}}, {"click:C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickScene scene;
        nl::ClickSelector selector(&scene.view, scene.param(), [&scene] { return scene.now; });
        csPlay(scene, *selector.tool(), c.steps);
        EXPECT_EQ(scene.view.clicks, c.reports);
        bool mark = false;
        scene.view.viewer->getUserValue("isPickByBoxDragger", mark);
        EXPECT_FALSE(mark) << "the view cube's mark never outlives a left release";
    }
}

TEST(ClickSelectorTool, EnteringAndLeavingDrawables)
{
    ClickScene scene;
    nl::ClickSelector selector(&scene.view, scene.param());
    csPlay(scene, *selector.tool(),
           {{'m', "-", 0}, {'m', "A", 0}, {'m', "A", 0}, {'m', "B", 0}, {'m', "-", 0}, {'m', "-", 0}, {'m', "C", 0}});
    // Straight from A to B only B's entry is reported.
    EXPECT_EQ(scene.view.clicks, (std::vector<std::string>{"enter:A", "enter:B", "leave:B", "enter:C"}));
}

TEST(ClickSelector, InstallsItsToolAndTakesItAwayAgain)
{
    ClickScene scene;
    nl::SelectorMakers makers;
    makers[nl::kSelectorClick] = nl::makeClickSelector;
    nl::SelectorHolder holder(&scene.view, makers);
    const unsigned children = scene.view.modelGroup->getNumChildren();
    const std::size_t handlers = scene.view.viewer->getEventHandlers().size();

    holder.setSelector(nl::kSelectorClick, scene.param());
    ASSERT_EQ(scene.view.viewer->getEventHandlers().size(), handlers + 1);
    EXPECT_EQ(holder.selectorType(), nl::kSelectorClick);
    auto* tool = dynamic_cast<osgGA::GUIEventHandler*>(scene.view.viewer->getEventHandlers().back().get());
    ASSERT_NE(tool, nullptr);
    csPlay(scene, *tool, {{'c', "B", 0}});
    EXPECT_EQ(scene.view.clicks, (std::vector<std::string>{"click:B"}));

    // A click selection has no result and no options.
    nl::SelectionResult result;
    result.indices = {4};
    holder.fillSelection(result);
    holder.setSelection(result, true);
    EXPECT_EQ(result.indices, (std::set<std::uint32_t>{4}));
    nl::OptionValue mode = 9;
    holder.setOption(nl::kOptionMode, 0);
    holder.option(nl::kOptionMode, mode);
    EXPECT_EQ(std::get<int>(mode), 9);

    holder.clearSelector();
    EXPECT_EQ(scene.view.viewer->getEventHandlers().size(), handlers);
    EXPECT_EQ(scene.view.modelGroup->getNumChildren(), children);
    EXPECT_FALSE(scene.view.toolMode);
}

} // namespace
