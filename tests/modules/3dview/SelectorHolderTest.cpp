// The selector holder, the selector base and the geometry lookups, without a
// display: a fake view with a real model group and an unrealised viewer, and
// fake selectors that write what happens to them into one journal.
#include "ViewFixtures.h"

#include "ASGLManipulator.h"
#include "GeometryLookup.h"
#include "ISelectionView.h"
#include "LogCapture.h"
#include "ModelSelectorBase.h"
#include "SelectorHolder.h"
#include "SelectorParam.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Switch>
#include <osg/observer_ptr>
#include <osgGA/GUIEventHandler>
#include <osgText/Text>
#include <osgViewer/Viewer>

#include <functional>
#include <string>
#include <vector>

namespace {

using SelectorJournal = std::vector<std::string>;

// Records repaint requests in the journal shared with the selectors, so their place among the
// build and destroy entries shows the order of the holder's steps. The journal is held by
// reference and must outlive the view.
struct HeadlessSelectionView : nl::ISelectionView
{
    SelectorJournal& journal;
    // Holds a second reference to modelGroup as its child. A test that wants the view to let go of
    // the group has to clear both pointers.
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Group> modelGroup = new osg::Group;
    osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
    bool toolMode = false;
    // A counter instead of a flag, so that taking the focus twice would show.
    int focusGiven = 0;

    explicit HeadlessSelectionView(SelectorJournal& j) : journal(j)
    {
        root->setName("root_node");
        root->addChild(modelGroup.get());
    }

    osg::Group* selectionModelGroup() const override { return modelGroup.get(); }
    osgViewer::Viewer* selectionViewer() const override { return viewer.get(); }
    int selectionPixelRatio() const override { return 1; }
    bool requestUpdate() override
    {
        journal.push_back("repaint");
        return true;
    }
    void takeKeyboardFocus() override { ++focusGiven; }
    void setManipulatorToolMode(bool on) override { toolMode = on; }
    void requestDepthImage() override {}
    // An empty depth record here and null nodes below are enough, because the selectors in these
    // tests use none of the drawing calls.
    nl::SelectionDepth currentDepth() const override { return {}; }
    osg::ref_ptr<osg::Geode> addSelectionNode() override { return {}; }
    void removeSelectionNode(osg::Node*) override {}
    void drawSelectionPolylines(osg::Geode*, const std::vector<std::vector<DIZ::Vector3>>&, int,
                                const osg::Vec4f&) override
    {
    }
    void setSelectionGeometryColor(osg::Geometry*, const osg::Vec4f&) override {}
    osg::ref_ptr<osg::Geode> createPointMarker(const osg::Vec3f&, const osg::Vec3f&, float,
                                               const std::string&) override
    {
        return {};
    }
    void setPointMarkerColor(osg::Geode*, const osg::Vec4f&) override {}
    void setPointMarkerLabel(osg::Geode*, const std::string&) override {}
    void notifyPointPicked(nl::SelectorType, int, const DIZ::Vector3&) override {}
    void notifyPointRemoved(nl::SelectorType, int, const DIZ::Vector3&) override {}
    void notifyCountChanged(nl::SelectorType, unsigned) override {}
    void notifyDrawingState(bool, bool) override {}
    void notifyHover(bool) override {}
    void notifyClicked(osg::Node*) override {}
    void notifyDoubleClicked(osg::Node*) override {}
    void notifyClickHover(bool, osg::Node*) override {}
};

// Kinds 1 and 4 answer options, like the mesh hole and shape selectors; the
// others keep the base's (ignore every option, never write one back).
class JournalSelector : public nl::ModelSelectorBase
{
public:
    // Writes "build 4 a" for a shape selector on a model named a, and just "build 4" when the
    // parameter has no model node.
    JournalSelector(nl::ISelectionView* view, nl::SelectorType type, const nl::SelectorParam& param,
                    SelectorJournal& journal)
        : ModelSelectorBase(view, type), m_journal(journal)
    {
        const std::string model = param.modelNode.valid() ? " " + param.modelNode->getName() : "";
        m_journal.push_back("build " + std::to_string(type) + model);
    }
    // Runs before the base's destructor, so this entry comes ahead of anything the base's clean-up
    // might journal, and type() can still be called.
    ~JournalSelector() override { m_journal.push_back("destroy " + std::to_string(type())); }

    // A bool is journalled as 0 or 1, so select-through set to true reads "option 0=1". Other
    // values are read as int, and std::get would throw for a different type.
    void setOption(nl::SelectorOption key, const nl::OptionValue& value) override
    {
        if (!answersOptions()) {
            return;
        }
        m_options[key] = value;
        const int shown = std::holds_alternative<bool>(value) ? std::get<bool>(value) : std::get<int>(value);
        m_journal.push_back("option " + std::to_string(key) + "=" + std::to_string(shown));
    }
    // Writes the stored value whatever type the caller's variant holds. Leaving a destination of
    // the wrong type alone is therefore up to the holder.
    void option(nl::SelectorOption key, nl::OptionValue& value) const override
    {
        if (!answersOptions()) {
            return;
        }
        if (const auto it = m_options.find(key); it != m_options.end()) {
            value = it->second;
        }
    }
    // Replaces the indices and leaves the other fields of the record as they were.
    void selection(nl::SelectionResult& result) const override { result.indices = m_selected; }
    // The invert flag is journalled but not applied, since the tests check that it is passed on
    // and not what it does.
    void setSelection(const nl::SelectionResult& result, bool invert) override
    {
        m_selected = result.indices;
        m_journal.push_back("select " + std::to_string(result.indices.size()) + (invert ? " invert" : ""));
    }
    bool isIdle() const override { return !busy; }

    // Public so that a maker can put the selector in the middle of a drawing before the holder
    // gets it.
    bool busy = false;

private:
    bool answersOptions() const { return type() == nl::kSelectorMeshHole || type() == nl::kSelectorShape; }

    SelectorJournal& m_journal;
    std::map<nl::SelectorOption, nl::OptionValue> m_options;
    std::set<std::uint32_t> m_selected;
};

// Makers for every kind but the plane clip, which the holder cannot start.
nl::SelectorMakers journalMakers(SelectorJournal& journal)
{
    nl::SelectorMakers makers;
    for (nl::SelectorType type :
         {nl::kSelectorMeshHole, nl::kSelectorPaintPoint, nl::kSelectorShape, nl::kSelectorClick}) {
        // The kind is captured by value because the loop variable is gone when the maker runs. The
        // journal is captured by reference and must outlive the makers.
        makers[type] = [&journal, type](nl::ISelectionView* view, const nl::SelectorParam& param) {
            return std::make_shared<JournalSelector>(view, type, param, journal);
        };
    }
    return makers;
}

// The name turns up in the build entry, which tells a test which of two requests was carried out.
nl::SelectorParam paramWithModel(const std::string& modelName)
{
    nl::SelectorParam param;
    param.modelNode = new osg::Geode;
    param.modelNode->setName(modelName);
    return param;
}

// Declaration order matters. The holder is destroyed first, and its selector then still finds the
// view to undo its changes in and the journal to write "destroy" to.
struct HolderFixture
{
    SelectorJournal journal;
    HeadlessSelectionView view{journal};
    nl::SelectorHolder holder{&view, journalMakers(journal)};
};

// Expected is the complete journal of the steps, so a surplus repaint or build fails the case just
// as a missing one does.
struct HolderCase
{
    const char* name;
    std::function<void(nl::SelectorHolder&)> steps;
    SelectorJournal expected;
    nl::SelectorType finalType;
};

TEST(SelectorHolder, StartsEndsAndRepaintsAsTheTableSays)
{
    const nl::SelectionResult two{{1, 2}, {}, nullptr, nullptr};
    // Numbers in the entries are the kinds: 1 mesh hole, 2 paint point, 4 shape, 5 click. Each
    // start journals a repaint before its build, on an empty holder too, because the old selection
    // is ended first.
    const std::vector<HolderCase> cases = {
        {"start on an empty holder", [](auto& h) { h.setSelector(nl::kSelectorShape, paramWithModel("a")); },
         {"repaint", "build 4 a"}, nl::kSelectorShape},
        {"the same kind twice keeps the first",
         [](auto& h) {
             h.setSelector(nl::kSelectorShape, paramWithModel("a"));
             // Neither a second build nor a second repaint may follow, so a caller who wants the
             // new model has to end the selection first.
             h.setSelector(nl::kSelectorShape, paramWithModel("b"));
         },
         {"repaint", "build 4 a"}, nl::kSelectorShape},
        {"another kind: the old one goes, one repaint, then the new one",
         [](auto& h) {
             h.setSelector(nl::kSelectorShape, paramWithModel("a"));
             // The old selector must be gone before the new one is built. Otherwise both would
             // have their changes in the view at once, and the old one's undo could upset the new
             // one's set-up.
             h.setSelector(nl::kSelectorMeshHole, paramWithModel("b"));
         },
         {"repaint", "build 4 a", "destroy 4", "repaint", "build 1 b"}, nl::kSelectorMeshHole},
        {"None ends the selection",
         [](auto& h) {
             h.setSelector(nl::kSelectorClick, {});
             h.setSelector(nl::kSelectorNone, {});
         },
         {"repaint", "build 5", "destroy 5", "repaint"}, nl::kSelectorNone},
        {"values outside the kinds change nothing",
         [](auto& h) {
             h.setSelector(nl::kSelectorShape, {});
             // These two lie outside the range of kinds at either end, and the running selector
             // has to survive them.
             h.setSelector(static_cast<nl::SelectorType>(6), {});
             h.setSelector(static_cast<nl::SelectorType>(-1), {});
         },
         {"repaint", "build 4"}, nl::kSelectorShape},
        {"a kind without a maker ends the old selection and starts nothing",
         [](auto& h) {
             h.setSelector(nl::kSelectorShape, {});
             // Unlike the values above, this is a real kind, so the old selection is ended before
             // the lack of a maker matters.
             h.setSelector(nl::kSelectorPlaneClip, {});
         },
         {"repaint", "build 4", "destroy 4", "repaint"}, nl::kSelectorNone},
        {"setSelection on an empty holder: nothing, no repaint", [two](auto& h) { h.setSelection(two, true); },
         {}, nl::kSelectorNone},
        {"setSelection passes on, then one repaint",
         [two](auto& h) {
             h.setSelector(nl::kSelectorShape, {});
             // The entry gives the number of indices, 2, and the repaint comes after it so that
             // the new selection is what gets drawn.
             h.setSelection(two, true);
         },
         {"repaint", "build 4", "select 2 invert", "repaint"}, nl::kSelectorShape},
        {"clearSelector on an empty holder still repaints", [](auto& h) { h.clearSelector(); }, {"repaint"},
         nl::kSelectorNone},
        {"clearSelector destroys, then repaints",
         [](auto& h) {
             h.setSelector(nl::kSelectorPaintPoint, {});
             // Repainting after the destruction draws the scene without whatever the selector had
             // put there.
             h.clearSelector();
         },
         {"repaint", "build 2", "destroy 2", "repaint"}, nl::kSelectorNone},
        {"options: keys 0 to 2 with their types pass, the rest is dropped",
         [](auto& h) {
             // The value is dropped and not kept for later: no "option 1=2" appears once the shape
             // selector starts.
             h.setOption(nl::kOptionMode, 2);  // no selector yet
             h.setSelector(nl::kSelectorShape, {});
             h.setOption(nl::kOptionSelectThrough, true);
             h.setOption(nl::kOptionMode, 5);
             h.setOption(nl::kOptionBrushRadius, 30);
             h.setOption(static_cast<nl::SelectorOption>(3), 1);
             // The key is known but takes a bool, so an int is refused. The next line tries the
             // reverse, a bool for a key that takes an int.
             h.setOption(nl::kOptionSelectThrough, 1);
             h.setOption(nl::kOptionMode, true);
         },
         {"repaint", "build 4", "option 0=1", "option 1=5", "option 2=30"}, nl::kSelectorShape},
    };
    for (const HolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so the journal starts empty and no selector is carried
        // over.
        HolderFixture f;
        c.steps(f.holder);
        // Compared while the holder is alive. Its destruction adds a further "destroy" entry for a
        // selector still running, which the expected lists leave out.
        EXPECT_EQ(f.journal, c.expected);
        EXPECT_EQ(f.holder.selectorType(), c.finalType);
    }
}

TEST(SelectorHolder, KindWithoutMakerSaysSoInTheLog)
{
    HolderFixture f;
    // The capture is one instance shared by the whole test program, so a message left by an
    // earlier test could otherwise satisfy the check.
    nltest::LogCapture::instance().clear();
    f.holder.setSelector(nl::kSelectorPlaneClip, {});
    EXPECT_TRUE(nltest::LogCapture::instance().contains("the view cannot start a selection tool"));
}

TEST(SelectorHolder, SameKindKeepsTheFirstSelectorsOptions)
{
    HolderFixture f;
    f.holder.setSelector(nl::kSelectorShape, paramWithModel("a"));
    f.holder.setOption(nl::kOptionMode, 2);
    f.holder.setSelector(nl::kSelectorShape, paramWithModel("b"));
    // Starts as an int, the type of this key, and differs from the stored 2, so a 2 afterwards can
    // only have come from the first selector.
    nl::OptionValue mode = 0;
    f.holder.option(nl::kOptionMode, mode);
    EXPECT_EQ(std::get<int>(mode), 2);
}

TEST(SelectorHolder, OptionReadLeavesTheCallersValueUnlessTheSelectorKnowsTheKey)
{
    // The initial values differ from the 6 and true stored below, so a write shows: the mode goes
    // from 7 to 6, and a 7 that stays 7 was not touched.
    struct Case
    {
        const char* name;
        nl::SelectorType kind;  // kSelectorNone: empty holder
        nl::SelectorOption key;
        nl::OptionValue initial;
        nl::OptionValue expected;
    };
    const auto unknown = static_cast<nl::SelectorOption>(3);
    // In the wrong-type row the selector does hold 6 for the mode and would write it over the
    // bool, so the case passes only if the holder compares types.
    const std::vector<Case> cases = {
        {"shape answers the mode", nl::kSelectorShape, nl::kOptionMode, 7, 6},
        {"shape answers select-through", nl::kSelectorShape, nl::kOptionSelectThrough, false, true},
        {"key 3 leaves the value", nl::kSelectorShape, unknown, 7, 7},
        {"a destination of the wrong type is left alone", nl::kSelectorShape, nl::kOptionMode, false, false},
        {"point for painting does not answer", nl::kSelectorPaintPoint, nl::kOptionMode, 7, 7},
        {"click does not answer", nl::kSelectorClick, nl::kOptionMode, 7, 7},
        {"empty holder", nl::kSelectorNone, nl::kOptionMode, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HolderFixture f;
        // For the empty-holder row this asks for None and starts nothing, and the two options set
        // next are dropped.
        f.holder.setSelector(c.kind, {});
        f.holder.setOption(nl::kOptionMode, 6);
        f.holder.setOption(nl::kOptionSelectThrough, true);
        nl::OptionValue value = c.initial;
        f.holder.option(c.key, value);
        // Variants are equal only if they hold the same type as well as the same value, so a false
        // turned into an int 0 would fail.
        EXPECT_EQ(value, c.expected);
    }
}

TEST(SelectorHolder, ReadsThroughTheSelectorOrLeavesTheRecord)
{
    HolderFixture f;
    nl::SelectionResult result;
    // With no selector there is nobody to fill the record, so the 9 must remain, and an empty
    // holder counts as idle.
    result.indices = {9};
    f.holder.fillSelection(result);
    EXPECT_EQ(result.indices, std::set<std::uint32_t>{9});
    EXPECT_TRUE(f.holder.isIdle());

    f.holder.setSelector(nl::kSelectorShape, {});
    f.holder.setSelection({{3, 4, 5}, {}, nullptr, nullptr}, false);
    // The 9 disappears because the selector replaces the set and does not merge into it.
    f.holder.fillSelection(result);
    EXPECT_EQ(result.indices, (std::set<std::uint32_t>{3, 4, 5}));
    // A selector in the middle of a drawing is not idle.
    const nl::SelectorMaker busyShape = [&f](nl::ISelectionView* v, const nl::SelectorParam& p) {
        auto s = std::make_shared<JournalSelector>(v, nl::kSelectorShape, p, f.journal);
        s->busy = true;
        return s;
    };
    // Declared after the fixture and so destroyed before it, which lets its selector still write
    // to the fixture's journal.
    nl::SelectorHolder busyHolder(&f.view, {{nl::kSelectorShape, busyShape}});
    busyHolder.setSelector(nl::kSelectorShape, {});
    EXPECT_FALSE(busyHolder.isIdle());
}

TEST(SelectorHolder, ReleasedViewIsNeverReachedAgain)
{
    HolderFixture f;
    f.holder.setSelector(nl::kSelectorShape, {});
    // Drops the entries from the start, leaving just what the release and the later calls write.
    f.journal.clear();
    f.holder.releaseView();
    EXPECT_EQ(f.journal, SelectorJournal{"destroy 4"});
    // With a view, this call would journal a repaint and the next one a build. The unchanged
    // journal shows that both do nothing after the release.
    f.holder.clearSelector();
    f.holder.setSelector(nl::kSelectorMeshHole, {});
    EXPECT_EQ(f.journal, SelectorJournal{"destroy 4"});
    EXPECT_EQ(f.holder.selectorType(), nl::kSelectorNone);
}

// ---- the selector base

class IdleTool : public osgGA::GUIEventHandler
{
};

// Installs a named group, a tool, focus and tool mode, as the shape
// selector does.
class InstallingSelector : public JournalSelector
{
public:
    // Runs once the base is complete, as the calls need the view it was given. Three of the four
    // changes have to be undone on destruction; the focus has no counterpart to give it back.
    InstallingSelector(nl::ISelectionView* view, SelectorJournal& journal, osgGA::GUIEventHandler* tool)
        : JournalSelector(view, nl::kSelectorShape, {}, journal)
    {
        addModelGroupChild("SelectBox");
        installTool(tool);
        takeKeyboardFocus();
        enterToolMode();
    }
};

// Gives the names in child order, so the comparisons also notice children that changed places.
std::vector<std::string> modelGroupChildNames(const osg::Group& group)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < group.getNumChildren(); ++i) {
        names.push_back(group.getChild(i)->getName());
    }
    return names;
}

TEST(ModelSelectorBase, DestructionUndoesExactlyWhatTheSelectorChanged)
{
    SelectorJournal journal;
    HeadlessSelectionView view(journal);
    // Added before the selector, so that a clean-up emptying the whole group would be caught.
    for (const char* name : {"model", "markers"}) {
        osg::ref_ptr<osg::Geode> child = new osg::Geode;
        child->setName(name);
        view.modelGroup->addChild(child.get());
    }
    // A handler the selector did not install. Removing every handler, or the first one, would take
    // this away.
    osg::ref_ptr<osgGA::GUIEventHandler> viewsOwn = new IdleTool;
    view.viewer->addEventHandler(viewsOwn.get());

    // The observer does not own the tool, whose first reference is taken when the selector
    // installs it. That is why its validity at the end tells whether anyone still holds it.
    osg::observer_ptr<osgGA::GUIEventHandler> tool = new IdleTool;
    auto selector = std::make_unique<InstallingSelector>(&view, journal, tool.get());
    EXPECT_EQ(modelGroupChildNames(*view.modelGroup), (std::vector<std::string>{"model", "markers", "SelectBox"}));
    EXPECT_EQ(view.viewer->getEventHandlers().size(), 2u);
    EXPECT_TRUE(view.toolMode);
    EXPECT_EQ(view.focusGiven, 1);

    // The view marks a point while the selector is active; that stays.
    osg::ref_ptr<osg::Geode> marker = new osg::Geode;
    // Comes after "SelectBox" in the group. A clean-up that cut the group back to its earlier two
    // children, or removed the last child, would lose it.
    marker->setName("marker added since");
    view.modelGroup->addChild(marker.get());

    selector.reset();
    EXPECT_EQ(modelGroupChildNames(*view.modelGroup),
              (std::vector<std::string>{"model", "markers", "marker added since"}));
    // Stops the test on a wrong count, since front() on an empty list is undefined.
    ASSERT_EQ(view.viewer->getEventHandlers().size(), 1u);
    EXPECT_EQ(view.viewer->getEventHandlers().front().get(), viewsOwn.get());
    EXPECT_FALSE(view.toolMode);
    // Out of the viewer and gone: no further event can reach it.
    EXPECT_FALSE(tool.valid());
}

TEST(ModelSelectorBase, KeepsItsOwnReferencesWhenTheViewLetsGo)
{
    SelectorJournal journal;
    HeadlessSelectionView view(journal);
    // Watches the group without keeping it alive, so that the last real reference can be seen to
    // go.
    osg::observer_ptr<osg::Group> group = view.modelGroup.get();
    auto selector = std::make_unique<InstallingSelector>(&view, journal, new IdleTool);
    // Has to go as well, because the root holds the group as its child.
    view.root = nullptr;
    view.modelGroup = nullptr;
    view.viewer = nullptr;
    EXPECT_TRUE(group.valid());
    // The view's pointers are null by now, so the clean-up has to work through the selector's own
    // references. Those were the last ones, and the group goes with them.
    selector.reset();
    EXPECT_FALSE(group.valid());
}

// ---- the view as its selectors see it

TEST(SelectorView, CountsAndPicksReachTheSignalsOfTheirKind)
{
    struct Case
    {
        nl::SelectorType kind;
        int picked, pointsChanged, selectedChanged;
    };
    // One count notification takes different ways: for painting points it is announced as changed
    // align points, for plane clip and shape as a changed model selection, and for mesh hole and
    // click not at all. A pick is announced for painting points alone.
    const std::vector<Case> cases = {
        {nl::kSelectorMeshHole, 0, 0, 0}, {nl::kSelectorPaintPoint, 1, 1, 0}, {nl::kSelectorPlaneClip, 0, 0, 1},
        {nl::kSelectorShape, 0, 0, 1},    {nl::kSelectorClick, 0, 0, 0},
    };
    auto view = viewtest::makeView();
    // Calls go through the interface, as a selector would make them, while the spies listen on the
    // widget behind it.
    nl::ISelectionView& seam = *view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // New spies for each case, so every count starts at zero.
        QSignalSpy picked(view.get(), &nl::ASGLWidget::signalAlignPointPicked);
        QSignalSpy pointsChanged(view.get(), &nl::ASGLWidget::signalAlignPointsChanged);
        QSignalSpy selectedChanged(view.get(), &nl::ASGLWidget::signalModelSelectedChanged);
        seam.notifyPointPicked(c.kind, 0, DIZ::Vector3{});
        seam.notifyCountChanged(c.kind, 12);
        EXPECT_EQ(picked.count(), c.picked);
        EXPECT_EQ(pointsChanged.count(), c.pointsChanged);
        // Must stop on a mismatch, because front() below needs an emission to be there.
        ASSERT_EQ(selectedChanged.count(), c.selectedChanged);
        if (c.selectedChanged == 1) {
            // The outer front is the first emission and the inner one its first argument, which
            // must be the 12 passed above.
            EXPECT_EQ(selectedChanged.front().front().toUInt(), 12u);
        }
    }
    EXPECT_EQ(seam.selectionModelGroup(), view->modelGroup());
    EXPECT_EQ(seam.selectionViewer(), view->viewer());
    // Switched both ways, so a seam that ignored its argument would fail one of the two checks.
    seam.setManipulatorToolMode(true);
    EXPECT_TRUE(view->manipulator()->toolMode());
    seam.setManipulatorToolMode(false);
    EXPECT_FALSE(view->manipulator()->toolMode());
}

// ---- geometry lookups

struct LookupCase
{
    const char* name;
    // Owns the tree. The raw pointers below point into it and are valid as long as this reference
    // is held.
    osg::ref_ptr<osg::Node> node;
    osg::Geode* geode;
    osg::Geometry* first;
    std::vector<osg::Geometry*> all;
};

// Each block's local references end with the block. The tree lives on through the node stored in
// the case.
std::vector<LookupCase> lookupCases()
{
    std::vector<LookupCase> cases;
    cases.push_back({"null node", nullptr, nullptr, nullptr, {}});
    {
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        osg::ref_ptr<osg::Geometry> a = new osg::Geometry, b = new osg::Geometry;
        geode->addDrawable(a.get());
        // Text between two geometries: it is left out of the list, and the search goes on to the
        // second geometry.
        geode->addDrawable(new osgText::Text);
        geode->addDrawable(b.get());
        cases.push_back({"the node itself is the geode", geode, geode.get(), a.get(), {a.get(), b.get()}});
    }
    {
        osg::ref_ptr<osg::Group> model = new osg::Group;
        osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
        osg::ref_ptr<osg::Geode> inner = new osg::Geode, second = new osg::Geode;
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
        inner->addDrawable(g.get());
        second->addDrawable(new osg::Geometry);
        transform->addChild(inner.get());
        // The geode under the transform is one level deeper than the second geode but is reached
        // first. A search level by level would return the second one, whose geometry is not in the
        // expected list either.
        model->addChild(transform.get());
        model->addChild(second.get());
        cases.push_back({"a transform's geode comes before a later geode", model, inner.get(), g.get(), {g.get()}});
    }
    {
        osg::ref_ptr<osg::Group> model = new osg::Group;
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
        // The first geometry is looked for in drawable 0 alone, so text there gives null although
        // the full list still finds the geometry after it.
        geode->addDrawable(new osgText::Text);
        geode->addDrawable(g.get());
        model->addChild(geode.get());
        cases.push_back({"text first: no first geometry", model, geode.get(), nullptr, {g.get()}});
    }
    {
        osg::ref_ptr<osg::Group> model = new osg::Group;
        osg::ref_ptr<osg::Geode> empty = new osg::Geode, later = new osg::Geode;
        later->addDrawable(new osg::Geometry);
        model->addChild(new osg::Group);
        // An empty group is passed over, but an empty geode ends the search, so the geometry in
        // the later geode is not reported.
        model->addChild(empty.get());
        model->addChild(later.get());
        cases.push_back({"the first geode counts even without drawables", model, empty.get(), nullptr, {}});
    }
    {
        osg::ref_ptr<osg::Group> model = new osg::Group;
        model->addChild(new osg::Group);
        cases.push_back({"no geode below", model, nullptr, nullptr, {}});
    }
    {
        osg::ref_ptr<osg::Group> model = new osg::Group;
        osg::ref_ptr<osg::Geode> hidden = new osg::Geode, shown = new osg::Geode;
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
        // A mask of 0 keeps the search out of this node, so the next geode answers with its own
        // geometry.
        hidden->setNodeMask(0);
        hidden->addDrawable(new osg::Geometry);
        shown->addDrawable(g.get());
        model->addChild(hidden.get());
        model->addChild(shown.get());
        cases.push_back({"a node masked out is skipped", model, shown.get(), g.get(), {g.get()}});
    }
    {
        osg::ref_ptr<osg::Switch> model = new osg::Switch;
        osg::ref_ptr<osg::Geode> off = new osg::Geode;
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
        off->addDrawable(g.get());
        // Switched off, yet still found. A search of the active children alone would return the
        // empty geode added next. So a switch does not hide a geode from the lookup, while a node
        // mask does.
        model->addChild(off.get(), false);
        model->addChild(new osg::Geode, true);
        cases.push_back({"a switch's children all count", model, off.get(), g.get(), {g.get()}});
    }
    return cases;
}

TEST(GeometryLookup, FirstGeodeDepthFirstAndItsGeometries)
{
    for (const LookupCase& c : lookupCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nl::findGeode(c.node.get()), c.geode);
        EXPECT_EQ(nl::firstGeometry(c.node.get()), c.first);
        EXPECT_EQ(nl::geometries(c.node.get()), c.all);
    }
}

TEST(GeometryLookup, LeavesAGeodeNobodyReferencedYetAlive)
{
    // Nobody holds a reference yet. If the lookup took one for a moment, releasing it would bring
    // the count from one back to zero and delete the geode, which the observer would show.
    osg::Geode* loose = new osg::Geode;
    osg::observer_ptr<osg::Geode> watch = loose;
    EXPECT_EQ(nl::findGeode(loose), loose);
    EXPECT_TRUE(watch.valid());
    // Takes ownership at last, so the geode is freed when the test ends.
    osg::ref_ptr<osg::Geode> owner = loose;
}

} // namespace
