// The pyramid layer: the state table over hover, leave, pick, select and
// reset (disabled pyramids and pyramids without picture among them), the
// picture cache, the view's drawing of pyramid lists from the GUI thread and
// from a worker.
#include "ViewFixtures.h"

#include "PictureTexture.h"
#include "PyramidInfo.h"
#include "PyramidLayer.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osg/UserDataContainer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace pyrtest {

using nl::PyramidInfo;
using nl::PyramidLayer;

const char* const kPicture[4] = {"normal.png", "select.png", "hover.png", "disable.png"};

// Pictures named after their state, or with a folder the program's pyramid
// pictures.
PyramidInfo pyramid(int id, bool enabled = true, bool selected = false, bool pictures = true,
                    const std::string& folder = {})
{
    PyramidInfo info;
    info.id = id;
    info.enabled = enabled;
    info.selected = selected;
    info.pose = osg::Matrixd::translate(10.0 * id, 0.0, 0.0);
    if (pictures && !folder.empty()) {
        info.normalPicture = folder + "/res/pic/img_color_normal.png";
        info.selectPicture = folder + "/res/pic/img_color_select.png";
        info.hoverPicture = folder + "/res/pic/img_color_hover.png";
        info.disablePicture = folder + "/res/pic/img_color_disable.png";
    } else if (pictures) {
        info.normalPicture = kPicture[PyramidLayer::Normal];
        info.selectPicture = kPicture[PyramidLayer::Selected];
        info.hoverPicture = kPicture[PyramidLayer::Hover];
        info.disablePicture = kPicture[PyramidLayer::Disabled];
    }
    return info;
}

osg::Vec4f stateColour(int state)
{
    const PyramidInfo defaults;
    switch (state) {
    case PyramidLayer::Normal:
        return defaults.normalColor;
    case PyramidLayer::Selected:
        return defaults.selectColor;
    case PyramidLayer::Hover:
        return defaults.hoverColor;
    default:
        return defaults.disableColor;
    }
}

std::string describe(const osg::Vec4f& c)
{
    return "(" + std::to_string(c.r()) + ", " + std::to_string(c.g()) + ", " + std::to_string(c.b()) + ", " +
           std::to_string(c.a()) + ")";
}

// A layer whose pictures are empty textures named by their path; reads are
// counted per path, "missing.png" cannot be read.
struct CountingLayer
{
    std::map<std::string, int> reads;
    PyramidLayer layer{[this](const std::string& path) -> osg::ref_ptr<osg::Texture2D> {
        ++reads[path];
        if (path == "missing.png") {
            return nullptr;
        }
        osg::ref_ptr<osg::Texture2D> t = new osg::Texture2D;
        t->setName(path);
        return t;
    }};
};

// Colour of the wireframe (all five vertices alike) and the picture on the
// quad of a pyramid.
struct Look
{
    bool uniform = true;
    osg::Vec4f colour;
    std::string picture;
    bool hasQuad = false;
};

Look lookOf(const PyramidLayer& layer, int id)
{
    Look look;
    const std::vector<osg::Drawable*> parts = layer.drawablesOf(id);
    if (parts.empty()) {
        return look;
    }
    const auto* colours = dynamic_cast<const osg::Vec4Array*>(parts[0]->asGeometry()->getColorArray());
    look.colour = colours->front();
    for (const auto& c : *colours) {
        look.uniform = look.uniform && c == look.colour;
    }
    if (parts.size() > 1) {
        look.hasQuad = true;
        const osg::StateSet* ss = parts[1]->getStateSet();
        const auto* t = ss == nullptr ? nullptr
                                      : dynamic_cast<const osg::Texture2D*>(
                                            ss->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
        look.picture = t == nullptr ? "" : t->getName();
    }
    return look;
}

struct Step
{
    enum Op { Hover, Leave, Pick, Select, Reset, Remove, HoverOther, PickBare } op;
    int id = 0;
    int part = 0;  // 0 the wireframe, 1 the picture quad
};

struct StateCase
{
    const char* name;
    std::vector<Step> steps;
    std::map<int, int> changed;  // id -> state, over the starting states
};

// Geode order: 10, 20 (no picture: one drawable), 30, 40 (disabled), 50
// (created selected). 30 is the pyramid right after the one without quad.
TEST(ViewPyramid, StateTableOverHoverLeaveSelectResetAndDisabled)
{
    const std::map<int, int> start = {{10, 0}, {20, 0}, {30, 0}, {40, 3}, {50, 1}};
    const std::vector<StateCase> cases = {
        {"hover the wireframe", {{Step::Hover, 30}}, {{30, 2}}},
        {"hover the picture quad", {{Step::Hover, 30, 1}}, {{30, 2}}},
        {"hover then leave", {{Step::Hover, 30}, {Step::Leave, 30}}, {}},
        {"a new hover ends the last", {{Step::Hover, 10}, {Step::Hover, 30}}, {{30, 2}}},
        {"leave without hover", {{Step::Leave, 10}}, {}},
        {"hover without picture", {{Step::Hover, 20}}, {{20, 2}}},
        {"hover the quad after the one without picture",
         {{Step::Hover, 30, 1}, {Step::Leave, 30, 1}, {Step::Hover, 30}},
         {{30, 2}}},
        {"a selected pyramid ignores hover", {{Step::Hover, 50}, {Step::Leave, 50}}, {}},
        {"a disabled pyramid ignores hover", {{Step::Hover, 40}}, {}},
        {"a disabled pyramid stays disabled after leave", {{Step::Hover, 40}, {Step::Leave, 40}}, {}},
        {"pick selects only the picked", {{Step::Pick, 30}}, {{30, 1}, {50, 0}}},
        {"pick through the quad", {{Step::Pick, 10, 1}}, {{10, 1}, {50, 0}}},
        {"select by id keeps the others", {{Step::Select, 30}}, {{30, 1}}},
        {"hover after a pick", {{Step::Pick, 30}, {Step::Hover, 30}, {Step::Hover, 10}}, {{30, 1}, {50, 0}, {10, 2}}},
        {"reset to the rest states", {{Step::Hover, 10}, {Step::Select, 30}, {Step::Reset}}, {{50, 0}}},
        {"a selected disabled pyramid rests disabled", {{Step::Select, 40}, {Step::Reset}}, {{50, 0}}},
        {"a picked disabled pyramid", {{Step::Pick, 40}}, {{40, 1}, {50, 0}}},
        {"unknown ids", {{Step::Select, 99}, {Step::Remove, 99}}, {}},
        {"drawables that are no pyramid", {{Step::HoverOther, 30}, {Step::PickBare, 30}}, {}},
        {"remove one, the rest keep their drawables", {{Step::Remove, 20}, {Step::Hover, 30, 1}, {Step::Pick, 40}},
         {{20, 4}, {30, 0}, {40, 1}, {50, 0}}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountingLayer counting;
        PyramidLayer& layer = counting.layer;
        layer.add(pyramid(10));
        layer.add(pyramid(20, true, false, false));
        layer.add(pyramid(30));
        layer.add(pyramid(40, false));
        layer.add(pyramid(50, true, true));
        ASSERT_EQ(layer.geode()->getNumDrawables(), 9u);
        for (const Step& s : c.steps) {
            const std::vector<osg::Drawable*> parts = layer.drawablesOf(s.id);
            const osg::Node* drawable =
                parts.empty() ? nullptr : parts[std::min<std::size_t>(s.part, parts.size() - 1)];
            switch (s.op) {
            case Step::Hover:
                layer.hover(drawable);
                break;
            case Step::Leave:
                layer.unhover(drawable);
                break;
            case Step::Pick:
                layer.selectPicked(drawable);
                break;
            case Step::Select:
                layer.select(s.id);
                break;
            case Step::Reset:
                layer.resetStates();
                break;
            case Step::Remove:
                layer.remove(s.id);
                break;
            case Step::HoverOther: {
                // Same id, but another kind of pickable drawable.
                osg::ref_ptr<osg::Geometry> other = new osg::Geometry;
                other->setUserValue("majorId", s.id);
                other->setUserValue("drawType", 1);
                layer.hover(other.get());
                layer.selectPicked(other.get());
                break;
            }
            case Step::PickBare: {
                osg::ref_ptr<osg::Geometry> bare = new osg::Geometry;
                layer.hover(bare.get());
                layer.selectPicked(bare.get());
                layer.unhover(bare.get());
                break;
            }
            }
        }
        std::map<int, int> expected = start;
        for (const auto& [id, state] : c.changed) {
            expected[id] = state;
        }
        std::size_t drawables = 0;
        for (const auto& [id, state] : expected) {
            SCOPED_TRACE("pyramid " + std::to_string(id));
            EXPECT_EQ(layer.state(id), state);
            if (state == PyramidLayer::NoPyramid) {
                EXPECT_TRUE(layer.drawablesOf(id).empty());
                continue;
            }
            const Look look = lookOf(layer, id);
            EXPECT_TRUE(look.uniform);
            EXPECT_EQ(describe(look.colour), describe(stateColour(state)));
            EXPECT_EQ(look.hasQuad, id != 20);
            if (look.hasQuad) {
                EXPECT_EQ(look.picture, kPicture[state]);
            }
            for (osg::Drawable* d : layer.drawablesOf(id)) {
                EXPECT_TRUE(layer.geode()->containsDrawable(d));
                ++drawables;
            }
        }
        EXPECT_EQ(layer.geode()->getNumDrawables(), drawables);
    }
}

// Pictures: read on first use, once per path, a failed read too; every
// pyramid of a picture shares one texture.
TEST(ViewPyramid, SharedPicturesAreReadOnce)
{
    CountingLayer counting;
    PyramidLayer& layer = counting.layer;
    for (int id = 0; id < 100; ++id) {
        PyramidInfo info = pyramid(id, id % 3 != 0);
        info.hoverPicture = "missing.png";
        layer.add(info);
    }
    for (int id = 0; id < 100; ++id) {
        const std::vector<osg::Drawable*> parts = layer.drawablesOf(id);
        layer.hover(parts[0]);
        layer.unhover(parts[1]);
        layer.selectPicked(parts[1]);
    }
    layer.resetStates();
    const std::map<std::string, int> once = {
        {"normal.png", 1}, {"select.png", 1}, {"disable.png", 1}, {"missing.png", 1}};
    EXPECT_EQ(counting.reads, once);
    // A picture that cannot be read leaves the quad's last picture.
    layer.hover(layer.drawablesOf(1)[0]);
    EXPECT_EQ(layer.state(1), PyramidLayer::Hover);
    EXPECT_EQ(lookOf(layer, 1).picture, "normal.png");

    auto pictureOf = [&](int id) {
        return layer.drawablesOf(id)[1]->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE);
    };
    for (int id : {4, 98}) {
        EXPECT_EQ(pictureOf(id), pictureOf(2));
    }

    // Clearing the pyramids keeps the pictures.
    layer.clear();
    EXPECT_EQ(layer.count(), 0u);
    EXPECT_EQ(layer.geode()->getNumDrawables(), 0u);
    layer.add(pyramid(7));
    EXPECT_EQ(counting.reads, once);
}

// Picture files: 8-bit with 3 or 4 channels, first row at the bottom, RGB
// order; anything else gives no texture.
TEST(ViewPyramid, PictureFilesBecomeTexturesBottomRowFirst)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto save = [&](const QString& name, QImage image) {
        // Top left red, bottom left blue, alpha 128 where there is alpha.
        image.fill(Qt::white);
        image.setPixelColor(0, 0, QColor(255, 0, 0, 128));
        image.setPixelColor(0, 1, QColor(0, 0, 255, 128));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG")) << name.toStdString();
        return path.toStdString();
    };
    struct Kind
    {
        const char* name;
        QImage::Format format;
        GLenum expected;  // 0: no texture
    };
    const Kind kinds[] = {
        {"rgb.png", QImage::Format_RGB888, GL_RGB},
        {"rgba.png", QImage::Format_ARGB32, GL_RGBA},
        {"grey.png", QImage::Format_Grayscale8, 0},
        {"deep.png", QImage::Format_RGBA64, 0},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string path = save(k.name, QImage(3, 2, k.format));
        osg::ref_ptr<osg::Texture2D> t = nl::readPictureTexture(path);
        if (k.expected == 0) {
            EXPECT_FALSE(t.valid());
            continue;
        }
        ASSERT_TRUE(t.valid());
        const osg::Image* image = t->getImage();
        ASSERT_EQ(image->s(), 3);
        ASSERT_EQ(image->t(), 2);
        EXPECT_EQ(image->getPixelFormat(), k.expected);
        const unsigned char* bottom = image->data(0, 0);
        const unsigned char* top = image->data(0, 1);
        EXPECT_EQ(std::vector<int>(bottom, bottom + 3), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(std::vector<int>(top, top + 3), (std::vector<int>{255, 0, 0}));
        if (k.expected == GL_RGBA) {
            EXPECT_EQ(top[3], 128);
        }
    }
    EXPECT_FALSE(nl::readPictureTexture(dir.filePath("none.png").toStdString()).valid());
    EXPECT_FALSE(nl::readPictureTexture("").valid());

    // The pyramid pictures beside the program.
    for (const char* set : {"img_color_", "img_white_"}) {
        for (const char* state : {"normal", "select", "disable", "hover"}) {
            const std::string path = viewtest::programDir() + "/res/pic/" + set + state + ".png";
            osg::ref_ptr<osg::Texture2D> t = nl::readPictureTexture(path);
            ASSERT_TRUE(t.valid()) << path;
            EXPECT_GT(t->getImage()->s(), 0);
        }
    }
}

bool inModelGroup(nl::ASGLWidget& view, const osg::Node* node)
{
    return node != nullptr && view.modelGroup()->containsNode(node);
}

// Without pictures: a view that was never shown must not end with textures
// in its scene (its viewer's end would set up GL state for a context that
// does not exist, and later views in the process draw no textures).
PyramidInfo shown(int id)
{
    return pyramid(id, true, false, false);
}

std::vector<PyramidInfo> pyramids(std::initializer_list<int> ids)
{
    std::vector<PyramidInfo> list;
    for (int id : ids) {
        list.push_back(shown(id));
    }
    return list;
}

// Each list replaces the pyramids; an empty one leaves none in the scene.
TEST(ViewPyramid, DrawReplacesThePyramidsOfTheView)
{
    auto view = viewtest::makeView();
    // Before the first list there is no layer to change.
    view->selectPyramid(1);
    view->addPyramid(shown(1));
    view->setPyramidsVisible(false);
    EXPECT_EQ(view->pyramidLayer(), nullptr);

    view->drawPyramids(pyramids({1, 2, 3}));
    nl::PyramidLayer* layer = view->pyramidLayer();
    ASSERT_NE(layer, nullptr);
    osg::ref_ptr<osg::Geode> first = layer->geode();
    EXPECT_TRUE(inModelGroup(*view, first.get()));
    EXPECT_EQ(layer->count(), 3u);

    view->drawPyramids(pyramids({4, 5}));
    EXPECT_FALSE(inModelGroup(*view, first.get()));
    EXPECT_TRUE(inModelGroup(*view, layer->geode()));
    EXPECT_EQ(layer->count(), 2u);
    EXPECT_EQ(layer->state(1), nl::PyramidLayer::NoPyramid);
    EXPECT_EQ(layer->geode()->getNumDrawables(), 2u);

    view->setPyramidsVisible(false);
    EXPECT_EQ(layer->geode()->getNodeMask(), 0u);
    view->setPyramidsVisible(true);
    EXPECT_EQ(layer->geode()->getNodeMask(), 1u);

    view->drawPyramids({});
    EXPECT_EQ(layer->count(), 0u);
    EXPECT_FALSE(inModelGroup(*view, layer->geode()));
    // A pyramid added afterwards is shown.
    view->addPyramid(shown(6));
    EXPECT_TRUE(inModelGroup(*view, layer->geode()));
    EXPECT_EQ(layer->count(), 1u);
}

// The size unit is half the models' box diagonal / 240, and pyramids never
// count in a bounding box. Without models pyramids keep unit 1 and finite
// corners, and their apex points along the pose's -y (world -y after the
// model turn).
TEST(ViewPyramid, SizeFollowsTheModelsAndPyramidsStayOutOfBounds)
{
    auto view = viewtest::makeView();
    view->drawPyramids({shown(0)});
    ASSERT_NE(view->pyramidLayer(), nullptr);
    EXPECT_FLOAT_EQ(view->pyramidLayer()->size(), 1.0f);
    PyramidInfo placed = shown(1);
    placed.pose = osg::Matrixd::translate(1.0, 2.0, 3.0);
    view->drawPyramids({placed});
    const auto* corners =
        dynamic_cast<const osg::Vec3Array*>(view->pyramidLayer()->drawablesOf(1)[0]->asGeometry()->getVertexArray());
    ASSERT_NE(corners, nullptr);
    const osg::Matrixd toWorld = view->modelGroup()->getMatrix();
    const osg::Vec3d apex = osg::Vec3d((*corners)[4]) * toWorld;
    const osg::Vec3d p0 = osg::Vec3d((*corners)[0]) * toWorld;
    EXPECT_NEAR((apex - osg::Vec3d(1, -15, 2)).length(), 0.0, 1e-4);
    EXPECT_NEAR((p0 - osg::Vec3d(-5, -3, -2.5)).length(), 0.0, 1e-4);

    osg::ref_ptr<osg::Geode> mesh = view->addNode();
    view->updateTriMeshGeode(mesh, viewtest::makeSquare(48.0), nullptr, GL_FILL, false, nullptr);
    osg::ComputeBoundsVisitor before;
    view->modelGroup()->accept(before);
    const osg::BoundingSphere sphereBefore = view->modelGroup()->getBound();
    PyramidInfo far = shown(2);
    far.pose = osg::Matrixd::translate(5000.0, 0.0, 0.0);
    view->drawPyramids({far});
    // Neither the box nor the bound the homes measure grows (the live scan's
    // home followed the pyramids' cage).
    view->modelGroup()->dirtyBound();
    EXPECT_EQ(view->modelGroup()->getBound().center(), sphereBefore.center());
    EXPECT_EQ(view->modelGroup()->getBound().radius(), sphereBefore.radius());
    EXPECT_NEAR(view->pyramidLayer()->size(), std::sqrt(48.0 * 48.0 * 2) / 2 / 240, 1e-5);
    osg::ComputeBoundsVisitor after;
    view->modelGroup()->accept(after);
    EXPECT_EQ(after.getBoundingBox()._min, before.getBoundingBox()._min);
    EXPECT_EQ(after.getBoundingBox()._max, before.getBoundingBox()._max);
    // Added singly, a pyramid takes the unit of the last list.
    view->addPyramid(shown(3));
    const auto* added =
        dynamic_cast<const osg::Vec3Array*>(view->pyramidLayer()->drawablesOf(3)[0]->asGeometry()->getVertexArray());
    EXPECT_NEAR(((*added)[1] - (*added)[0]).length(), 0.4 * 30 * view->pyramidLayer()->size(), 1e-4);
}

// Live drawing: a worker's list reaches the scene on the GUI thread, the
// newest pending list only; a list drawn on the GUI thread meanwhile wins.
TEST(ViewPyramid, WorkerListsAreDrawnOnTheGuiThreadNewestOnly)
{
    auto view = viewtest::makeView();
    std::thread worker([&] {
        view->drawPyramids(pyramids({1, 2, 3}));
        view->drawPyramids(pyramids({4}));
    });
    worker.join();
    EXPECT_EQ(view->pyramidLayer(), nullptr);
    QCoreApplication::processEvents();
    ASSERT_NE(view->pyramidLayer(), nullptr);
    EXPECT_EQ(view->pyramidLayer()->count(), 1u);
    EXPECT_EQ(view->pyramidLayer()->state(4), nl::PyramidLayer::Normal);

    std::thread late([&] { view->drawPyramids(pyramids({5, 6})); });
    late.join();
    view->drawPyramids(pyramids({7}));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->pyramidLayer()->count(), 1u);
    EXPECT_EQ(view->pyramidLayer()->state(7), nl::PyramidLayer::Normal);
    EXPECT_TRUE(inModelGroup(*view, view->pyramidLayer()->geode()));
}

// The click tool's relay: entering a pyramid hovers it, leaving it
// unhovers it, a click selects it; each before its signal goes out, which
// carries the pyramid's id. A non-pyramid node changes no state.
TEST(ViewPyramid, ClickToolRelayChangesTheStateBeforeItsSignal)
{
    auto view = viewtest::makeView();
    view->drawPyramids(pyramids({1, 2}));
    PyramidLayer* layer = view->pyramidLayer();
    ASSERT_NE(layer, nullptr);
    std::string heard;
    auto note = [&](const char* what) {
        return [&heard, &layer, what](nl::ASGLWidget::ClickSelectorParam p) {
            heard += std::string(what) + " " + std::to_string(p.majorId) + ":" + std::to_string(layer->state(p.majorId)) +
                     " ";
        };
    };
    QObject::connect(view.get(), &nl::ASGLWidget::sigClickSelectorEnter, note("enter"));
    QObject::connect(view.get(), &nl::ASGLWidget::sigClickSelectorLeave, note("leave"));
    QObject::connect(view.get(), &nl::ASGLWidget::sigClickSelectorClicked, note("click"));
    osg::ref_ptr<osg::Node> two = layer->drawablesOf(2)[0];
    struct Step
    {
        std::function<void()> act;
        int stateOf2;
        std::string heard;
    };
    const std::vector<Step> steps = {
        {[&] { view->onClickSelectorHover(true, two); }, PyramidLayer::Hover,
         "enter 2:" + std::to_string(PyramidLayer::Hover) + " "},
        {[&] { view->onClickSelectorHover(false, two); }, PyramidLayer::Normal,
         "leave 2:" + std::to_string(PyramidLayer::Normal) + " "},
        {[&] { view->onClickSelectorClicked(two); }, PyramidLayer::Selected,
         "click 2:" + std::to_string(PyramidLayer::Selected) + " "},
        {[&] { view->onClickSelectorHover(true, layer->drawablesOf(1)[0]); }, PyramidLayer::Selected,
         "enter 1:" + std::to_string(PyramidLayer::Hover) + " "},
        {[&] { view->onClickSelectorClicked(new osg::Geode); }, PyramidLayer::Selected, ""},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        heard.clear();
        steps[i].act();
        EXPECT_EQ(layer->state(2), steps[i].stateOf2);
        EXPECT_EQ(heard, steps[i].heard);
    }
}

} // namespace pyrtest
