// The crop box handle's parts as built, without a display: the three
// labelled arrows, their setters, the scale tetrahedron and the glyphs of
// the labels' font; and the labels as drawn through Mesa under Xvfb.
#include "ViewFixtures.h"

#include "CropBox.h"
#include "NlTranslateAxisDragger.h"
#include "Scale3DDragger.h"
#include "ViewFont.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <osg/Camera>
#include <osg/Viewport>
#include <osgViewer/Viewer>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/Material>
#include <osg/ShapeDrawable>
#include <osgText/Font>
#include <osgText/Text>

#include <array>
#include <cmath>
#include <string>

namespace {

// Takes the channels as bytes from 0 to 255 and alpha as a fraction already, so 230 becomes about
// 0.902 while 0.3 stays 0.3.
osg::Vec4 draggerByteColour(int r, int g, int b, float a = 1.0f)
{
    return osg::Vec4(r / 255.0f, g / 255.0f, b / 255.0f, a);
}

// The tolerance of 1e-6 absorbs float rounding but is far finer than one byte step, 1/255 or about
// 0.004. EXPECT rather than ASSERT lets one call report all the components that differ.
void draggerExpectNear(const osg::Vec4& got, const osg::Vec4& want)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-6f) << "component " << i;
    }
}

// Borrowed pointers into the scene graph, valid only while the dragger keeps its children. A part
// that was not found stays null, so callers must check before using it.
struct DraggerAxisParts
{
    osg::Geode* line = nullptr;
    osg::Geode* head = nullptr;
    const osg::Cone* cone = nullptr;
    osg::ShapeDrawable* coneDrawable = nullptr;
    const osgText::Text* label = nullptr;
    const osg::Cylinder* pick = nullptr;
    // Kept beside the shape because the cull callback and the drawn bounds belong to the drawable,
    // while radius and height belong to the shape.
    osg::ShapeDrawable* pickDrawable = nullptr;
};

// The parts of one axis: the line geode, then the head with cone, label
// and pick cylinder, in that order.
DraggerAxisParts draggerAxisParts(osgManipulator::Translate1DDragger* dragger)
{
    // ASSERT macros return without a value and cannot be used in a function that returns one.
    // Failures are therefore recorded here, and the caller stops on the null fields.
    DraggerAxisParts parts;
    EXPECT_EQ(dragger->getNumChildren(), 2u);
    // Without this return the getChild calls below could reach past the end of the child list.
    if (dragger->getNumChildren() != 2u) {
        return parts;
    }
    parts.line = dragger->getChild(0)->asGeode();
    parts.head = dragger->getChild(1)->asGeode();
    EXPECT_NE(parts.line, nullptr);
    EXPECT_NE(parts.head, nullptr);
    // The null test comes first so that a head that is no geode is reported instead of
    // dereferenced.
    if (parts.head == nullptr || parts.head->getNumDrawables() != 3u) {
        ADD_FAILURE() << "head is not cone, label and pick cylinder";
        return parts;
    }
    // A drawable of another type, or the right ones in another order, casts to null and shows up
    // as a failure below.
    parts.coneDrawable = dynamic_cast<osg::ShapeDrawable*>(parts.head->getDrawable(0));
    parts.label = dynamic_cast<const osgText::Text*>(parts.head->getDrawable(1));
    parts.pickDrawable = dynamic_cast<osg::ShapeDrawable*>(parts.head->getDrawable(2));
    EXPECT_NE(parts.coneDrawable, nullptr);
    EXPECT_NE(parts.label, nullptr);
    EXPECT_NE(parts.pickDrawable, nullptr);
    if (parts.coneDrawable != nullptr) {
        parts.cone = dynamic_cast<const osg::Cone*>(parts.coneDrawable->getShape());
    }
    if (parts.pickDrawable != nullptr) {
        parts.pick = dynamic_cast<const osg::Cylinder*>(parts.pickDrawable->getShape());
    }
    EXPECT_NE(parts.cone, nullptr);
    EXPECT_NE(parts.pick, nullptr);
    return parts;
}

// X, Y, Z order is relied on by the label test, which pairs these entries with its tips and
// colours by index.
std::array<osgManipulator::Translate1DDragger*, 3> draggerAxesOf(osgManipulator::NlTranslateAxisDragger& d)
{
    return {d.getXDragger(), d.getYDragger(), d.getZDragger()};
}

TEST(CropDragger, ArrowsCarryTheirLabelsConesAndPickCylinders)
{
    osg::ref_ptr<osgManipulator::NlTranslateAxisDragger> dragger = new osgManipulator::NlTranslateAxisDragger;
    EXPECT_STREQ(dragger->className(), "NlTranslateAxisDragger");
    EXPECT_STREQ(dragger->libraryName(), "osgManipulator");
    // cloneType hands back a bare new object; the ref_ptr takes ownership and frees it at the end
    // of the test.
    osg::ref_ptr<osg::Object> clone = dragger->cloneType();
    EXPECT_NE(dynamic_cast<osgManipulator::NlTranslateAxisDragger*>(clone.get()), nullptr);
    EXPECT_TRUE(dragger->isSameKindAs(clone.get()));
    // The counterexample: an isSameKindAs that accepted every dragger would pass the check above
    // but fail with this sibling class.
    osg::ref_ptr<osgManipulator::Scale3DDragger> other = new osgManipulator::Scale3DDragger;
    EXPECT_FALSE(dragger->isSameKindAs(other.get()));
    // The two counts are separate lists: children are what the scene graph traverses, draggers are
    // what the composite dragger manages. An arrow has to be in both.
    ASSERT_EQ(dragger->getNumChildren(), 3u);
    ASSERT_EQ(dragger->getNumDraggers(), 3u);
    for (auto* axis : draggerAxesOf(*dragger)) {
        EXPECT_EQ(axis->getNumChildren(), 0u);  // drawn only once set up
        EXPECT_EQ(axis->getParentDragger(), dragger.get());
    }

    dragger->setupDefaultGeometry();
    struct Axis
    {
        osgManipulator::Translate1DDragger* dragger;
        std::string label;
        osg::Vec4 colour;
        // Where the arrow's own +Z must point once its matrix is applied; every arrow is modelled
        // along +Z.
        osg::Vec3d direction;
    };
    const Axis axes[] = {
        {dragger->getXDragger(), "X", draggerByteColour(230, 69, 69), {1, 0, 0}},
        {dragger->getYDragger(), "Y", draggerByteColour(6, 172, 255), {0, 1, 0}},
        {dragger->getZDragger(), "Z", draggerByteColour(32, 210, 120), {0, 0, 1}},
    };
    const osg::ref_ptr<osgText::Font> viewFont = nl::sharedViewFont();
    osg::Geode* sharedLine = nullptr;
    for (const Axis& a : axes) {
        SCOPED_TRACE(a.label);
        const DraggerAxisParts parts = draggerAxisParts(a.dragger);
        // The helper only records failures, so these stop the test before a null part is
        // dereferenced.
        ASSERT_NE(parts.label, nullptr);
        ASSERT_NE(parts.cone, nullptr);
        ASSERT_NE(parts.pick, nullptr);

        // One line geode for all three axes: (0, 0, 0)-(0, 0, 1), 2 pixels.
        if (sharedLine == nullptr) {
            // The first pass stores the X arrow's line and the later passes compare addresses with
            // it. If it was null, the assertion after the loop catches that.
            sharedLine = parts.line;
        }
        EXPECT_EQ(parts.line, sharedLine);
        EXPECT_NE(parts.head, sharedLine);

        EXPECT_EQ(parts.label->getText().createUTF8EncodedString(), a.label);
        draggerExpectNear(parts.label->getColor(), a.colour);
        // Compared by address: the label must use the shared font object itself, not an equal one
        // loaded again.
        EXPECT_EQ(parts.label->getFont(), viewFont.get());
        // The draw mode is a set of bits, so equality with TEXT also rules out a drawn bounding
        // box or alignment cross.
        EXPECT_EQ(parts.label->getDrawMode(), static_cast<unsigned>(osgText::Text::TEXT));
        // With screen coordinates the height of 16 is in pixels, so zooming does not resize the
        // letter. The screen alignment below keeps it facing the viewer although each arrow is
        // turned differently.
        EXPECT_EQ(parts.label->getCharacterSizeMode(), osgText::Text::SCREEN_COORDS);
        EXPECT_FLOAT_EQ(parts.label->getCharacterHeight(), 16.0f);
        EXPECT_EQ(parts.label->getAxisAlignment(), osgText::Text::SCREEN);
        EXPECT_EQ(parts.label->getPosition(), osg::Vec3(0, 0, 1.1f));

        // The cone at the tip is half as wide in radius as it is high.
        EXPECT_EQ(parts.cone->getCenter(), osg::Vec3(0, 0, 1));
        // OSG places a cone's centre a quarter of its height above the base. With height 0.1 at z
        // 1 the cone runs from 0.975 to 1.075, which ends below the label at 1.1.
        EXPECT_FLOAT_EQ(parts.cone->getHeight(), 0.1f);
        EXPECT_FLOAT_EQ(parts.cone->getRadius(), 0.05f);
        // Rescales normals to unit length after the handle's matrix is applied; otherwise the
        // cone's shading would change with the handle's scale.
        EXPECT_EQ(parts.head->getStateSet()->getMode(GL_NORMALIZE), osg::StateAttribute::ON);

        // The pick cylinder along the whole line, never drawn.
        EXPECT_EQ(parts.pick->getCenter(), osg::Vec3(0, 0, 0.5f));
        // Centre 0.5 and height 1 make the cylinder span z 0 to 1, the same as the line, and the
        // radius gives the pointer some width to hit.
        EXPECT_FLOAT_EQ(parts.pick->getRadius(), 0.015f);
        EXPECT_FLOAT_EQ(parts.pick->getHeight(), 1.0f);
        const auto* cull = dynamic_cast<const osg::DrawableCullCallback*>(parts.pickDrawable->getCullCallback());
        ASSERT_NE(cull, nullptr);
        // True means the drawable is dropped. Passing null for the visitor and render info
        // requires the callback to decide without touching either.
        EXPECT_TRUE(cull->cull(nullptr, parts.pickDrawable, static_cast<osg::RenderInfo*>(nullptr)));
        EXPECT_EQ(parts.coneDrawable->getCullCallback(), nullptr);

        draggerExpectNear(a.dragger->getColor(), a.colour);
        draggerExpectNear(a.dragger->getPickColor(), draggerByteColour(229, 229, 114));
        // OSG multiplies row vectors from the left, so this applies the arrow's matrix to its
        // modelled direction. The small tolerance covers rounding in the rotation.
        const osg::Vec3d turned = osg::Vec3d(0, 0, 1) * a.dragger->getMatrix();
        EXPECT_NEAR((turned - a.direction).length(), 0.0, 1e-6);
    }
    ASSERT_NE(sharedLine, nullptr);
    ASSERT_EQ(sharedLine->getNumDrawables(), 1u);
    const osg::Geometry* line = sharedLine->getDrawable(0)->asGeometry();
    ASSERT_NE(line, nullptr);
    const auto* ends = dynamic_cast<const osg::Vec3Array*>(line->getVertexArray());
    ASSERT_NE(ends, nullptr);
    ASSERT_EQ(ends->size(), 2u);
    EXPECT_EQ((*ends)[0], osg::Vec3(0, 0, 0));
    EXPECT_EQ((*ends)[1], osg::Vec3(0, 0, 1));
    EXPECT_EQ(line->getPrimitiveSet(0)->getMode(), static_cast<GLenum>(GL_LINES));
    const auto* width =
        dynamic_cast<const osg::LineWidth*>(sharedLine->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH));
    ASSERT_NE(width, nullptr);
    EXPECT_FLOAT_EQ(width->getWidth(), 2.0f);
    // Only the ON bit is tested, so override or protected flags on the mode make no difference.
    EXPECT_EQ(sharedLine->getStateSet()->getMode(GL_LIGHTING) & osg::StateAttribute::ON, 0u);
}

// The setters change every arrow alike, before or after the geometry is
// built, and what is drawn follows at once.
TEST(CropDragger, ArrowSettersReachEveryArrowAndItsDrawing)
{
    struct Sizes
    {
        float coneHeight, pickRadius, lineWidth;
    };
    // Being a void lambda it may use ASSERT, but a failed one leaves only the lambda and the test
    // carries on after the call.
    auto expectSizes = [](osgManipulator::NlTranslateAxisDragger& dragger, const Sizes& s) {
        EXPECT_FLOAT_EQ(dragger.getConeHeight(), s.coneHeight);
        EXPECT_FLOAT_EQ(dragger.getPickCylinderRadius(), s.pickRadius);
        EXPECT_FLOAT_EQ(dragger.getAxisLineWidth(), s.lineWidth);
        for (auto* axis : draggerAxesOf(dragger)) {
            const DraggerAxisParts parts = draggerAxisParts(axis);
            ASSERT_NE(parts.cone, nullptr);
            ASSERT_NE(parts.pick, nullptr);
            EXPECT_FLOAT_EQ(parts.cone->getHeight(), s.coneHeight);
            // The radius follows from the height and is not set by itself: a height of 0.3 must
            // give 0.15.
            EXPECT_FLOAT_EQ(parts.cone->getRadius(), s.coneHeight / 2);
            EXPECT_FLOAT_EQ(parts.pick->getRadius(), s.pickRadius);
            // The drawn cone reaches three quarters of its height above its
            // centre and is as wide as its radius; the cylinder as wide as
            // the pick radius.
            const osg::BoundingBox cone = parts.coneDrawable->getBoundingBox();
            // For height 0.3 the top is 1 + 0.225 = 1.225. The bounds come from the built
            // drawable, so they expose a setter that changed the shape without rebuilding what is
            // drawn.
            EXPECT_NEAR(cone.zMax(), 1.0f + 0.75f * s.coneHeight, 1e-4f);
            EXPECT_NEAR(cone.xMax(), s.coneHeight / 2, 1e-4f);
            EXPECT_NEAR(parts.pickDrawable->getBoundingBox().xMax(), s.pickRadius, 1e-4f);
            const auto* width = dynamic_cast<const osg::LineWidth*>(
                parts.line->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH));
            ASSERT_NE(width, nullptr);
            EXPECT_FLOAT_EQ(width->getWidth(), s.lineWidth);
        }
    };

    // Set before the geometry: it is built with them.
    osg::ref_ptr<osgManipulator::NlTranslateAxisDragger> early = new osgManipulator::NlTranslateAxisDragger;
    // No shapes exist yet, so the setters have to remember their values for setupDefaultGeometry
    // to use.
    early->setConeHeight(0.2f);
    early->setPickCylinderRadius(0.03f);
    early->setAxisLineWidth(3.0f);
    early->setupDefaultGeometry();
    expectSizes(*early, {0.2f, 0.03f, 3.0f});

    // Set after: the shapes and what draws them change on all three axes.
    osg::ref_ptr<osgManipulator::NlTranslateAxisDragger> late = new osgManipulator::NlTranslateAxisDragger;
    late->setupDefaultGeometry();
    // Confirms the defaults and also makes OSG compute and cache the bounds, so the second check
    // fails if a setter leaves stale ones behind.
    expectSizes(*late, {0.1f, 0.015f, 2.0f});
    late->setConeHeight(0.3f);
    late->setPickCylinderRadius(0.05f);
    late->setAxisLineWidth(4.0f);
    expectSizes(*late, {0.3f, 0.05f, 4.0f});
}

TEST(CropDragger, ScaleHandleIsATranslucentTetrahedronDrawnOnTop)
{
    osg::ref_ptr<osgManipulator::Scale3DDragger> dragger = new osgManipulator::Scale3DDragger;
    EXPECT_STREQ(dragger->className(), "Scale3DDragger");
    EXPECT_STREQ(dragger->libraryName(), "osgManipulator");
    osg::ref_ptr<osg::Object> clone = dragger->cloneType();
    EXPECT_TRUE(dragger->isSameKindAs(clone.get()));
    EXPECT_NE(dynamic_cast<osgManipulator::Scale3DDragger*>(clone.get()), nullptr);
    EXPECT_EQ(dragger->scaleCenter(), osg::Vec3d(-0.5, 0, 0));
    const osg::Vec4 white(1, 1, 1, 0.3f);
    draggerExpectNear(dragger->getColor(), white);
    // This pointer is used again after setColor at the end, so the colour must change in this same
    // material, not in a replacement.
    const auto* material =
        dynamic_cast<const osg::Material*>(dragger->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
    ASSERT_NE(material, nullptr);
    draggerExpectNear(material->getDiffuse(osg::Material::FRONT), white);
    EXPECT_EQ(dragger->getNumChildren(), 0u);

    dragger->setupDefaultGeometry();
    ASSERT_EQ(dragger->getNumChildren(), 1u);
    osg::Geode* geode = dragger->getChild(0)->asGeode();
    ASSERT_NE(geode, nullptr);
    osg::Geometry* g = dragger->handleGeometry();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(geode->getDrawable(0), g);
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(g->getVertexArray());
    ASSERT_NE(vertices, nullptr);
    // The order matters because the index lists below refer to it: 0 to 2 lie on the X, Y and Z
    // axes, and 3 is the origin.
    const std::vector<osg::Vec3> corners = {{0.3f, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.3f}, {0, 0, 0}};
    EXPECT_EQ(std::vector<osg::Vec3>(vertices->begin(), vertices->end()), corners);

    struct Set
    {
        GLenum mode;
        std::vector<unsigned> indices;
    };
    // First the slanted face opposite the origin, then the three faces that meet at the origin,
    // then all six edges as pairs. The order of the sets also decides which colour each one gets.
    const Set sets[] = {
        {GL_TRIANGLES, {0, 1, 2}},
        {GL_TRIANGLES, {0, 1, 3, 1, 2, 3, 2, 0, 3}},
        {GL_LINES, {3, 0, 3, 1, 3, 2, 0, 1, 1, 2, 2, 0}},
    };
    ASSERT_EQ(g->getNumPrimitiveSets(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        const auto* elements = dynamic_cast<const osg::DrawElementsUInt*>(g->getPrimitiveSet(i));
        ASSERT_NE(elements, nullptr) << i;
        EXPECT_EQ(elements->getMode(), sets[i].mode) << i;
        EXPECT_EQ(std::vector<unsigned>(elements->begin(), elements->end()), sets[i].indices) << i;
    }
    const auto* colours = dynamic_cast<const osg::Vec4Array*>(g->getColorArray());
    ASSERT_NE(colours, nullptr);
    // One colour per primitive set, matched by position, is what lets the edges be opaque while
    // both face sets stay translucent.
    EXPECT_EQ(g->getColorArray()->getBinding(), osg::Array::BIND_PER_PRIMITIVE_SET);
    ASSERT_EQ(colours->size(), 3u);
    draggerExpectNear((*colours)[0], white);
    draggerExpectNear((*colours)[1], white);
    draggerExpectNear((*colours)[2], osg::Vec4(1, 1, 1, 1));
    EXPECT_TRUE(g->getUseVertexBufferObjects());
    // A compiled display list would go on showing the old colours after the colour array is
    // edited.
    EXPECT_FALSE(g->getUseDisplayList());

    // Unlit, blended, and never hidden behind the model.
    const osg::StateSet* ss = geode->getStateSet();
    // OVERRIDE forces the mode on state further down the graph, and PROTECTED keeps an override
    // from further up from changing it.
    const auto forced = osg::StateAttribute::OVERRIDE | osg::StateAttribute::PROTECTED;
    EXPECT_EQ(ss->getMode(GL_LIGHTING), osg::StateAttribute::OFF);
    EXPECT_EQ(ss->getMode(GL_BLEND), osg::StateAttribute::ON | forced);
    EXPECT_EQ(ss->getMode(GL_DEPTH_TEST), osg::StateAttribute::OFF | forced);
    // The transparent bin is drawn after the opaque one, so with the depth test off the handle
    // lands on top of the model.
    EXPECT_EQ(ss->getRenderingHint(), static_cast<int>(osg::StateSet::TRANSPARENT_BIN));

    // A new colour shows at once, edges opaque.
    const osg::Vec4 blue(0.1f, 0.2f, 0.9f, 0.5f);
    dragger->setColor(blue);
    draggerExpectNear(dragger->getColor(), blue);
    // The array was fetched before setColor, so this passes only if the colours are rewritten in
    // the array the geometry already holds.
    draggerExpectNear((*colours)[0], blue);
    draggerExpectNear((*colours)[1], blue);
    draggerExpectNear((*colours)[2], osg::Vec4(0.1f, 0.2f, 0.9f, 1.0f));
    draggerExpectNear(material->getDiffuse(osg::Material::FRONT), blue);
}

TEST(CropDragger, BoxHandleHoldsTheArrowsThenTheScaleHandle)
{
    osg::ref_ptr<osgManipulator::TransAndScaleDragger> handle = new osgManipulator::TransAndScaleDragger;
    ASSERT_EQ(handle->getNumChildren(), 2u);
    EXPECT_EQ(handle->getChild(0), handle->translateDragger());
    EXPECT_EQ(handle->getChild(1), handle->scaleDragger());
    EXPECT_EQ(handle->getDragger(0), handle->translateDragger());
    EXPECT_EQ(handle->getDragger(1), handle->scaleDragger());
    // One call on the outer handle must build both parts, which the next two checks confirm from
    // each side.
    handle->setupDefaultGeometry();
    EXPECT_EQ(handle->translateDragger()->getXDragger()->getNumChildren(), 2u);
    EXPECT_NE(handle->scaleDragger()->handleGeometry(), nullptr);
}

// The labels' font renders the three axis names into glyph images without
// any GL context.
TEST(CropDragger, LabelFontRendersTheAxisNames)
{
    const osg::ref_ptr<osgText::Font> font = nl::sharedViewFont();
    ASSERT_TRUE(font.valid());
    for (char name : {'X', 'Y', 'Z'}) {
        SCOPED_TRACE(std::string(1, name));
        // The glyph belongs to the font, so `font` has to outlive the loop. The cast turns the
        // ASCII letter into the character code the font looks up.
        osgText::Glyph* glyph = font->getGlyph(osgText::FontResolution(32, 32), static_cast<unsigned>(name));
        ASSERT_NE(glyph, nullptr);
        ASSERT_GT(glyph->s(), 0);
        ASSERT_GT(glyph->t(), 0);
        ASSERT_NE(glyph->data(), nullptr);
        int inked = 0;
        for (unsigned i = 0; i < glyph->getTotalSizeInBytes(); ++i) {
            // Counts bytes above half intensity; the threshold of 20 below keeps a blank or nearly
            // blank image from passing.
            inked += glyph->data()[i] > 128 ? 1 : 0;
        }
        EXPECT_GT(inked, 20);
    }
}

// Each axis name shows beyond its arrow's tip in the arrow's colour: the
// pixels near the label's anchor that hold the axis colour with the labels
// and not without them.
TEST(GLCropDragger, LabelsShowInTheirAxisColours)
{
    std::unique_ptr<nl::ASGLWidget> view = viewtest::makeView();
    viewtest::showView(*view, QSize(640, 480));
    view->applyViewportSize(640, 480, 1.0);
    // A cloud whose box is (-4, -4, 0)-(4, 4, 6) in world terms (a world
    // point (x, y, z) is the model point (x, z, -y)), seen from the front
    // right, above.
    osg::ref_ptr<osg::Geode> cloud = view->addNode();
    // Two opposite corners are enough to span the box: world (-4, -4, 0) becomes model (-4, 0, 4),
    // and world (4, 4, 6) becomes (4, 6, -4).
    const viewtest::CloudParts corners{{DIZ::Vector3(-4, 0, 4), DIZ::Vector3(4, 6, -4)}, false, {}};
    view->updatePointCloudGeode(cloud, viewtest::makeCloud(corners), false, true, nullptr);
    view->setCubeFilterVisible(true);
    // lookAt yields the world-to-eye matrix, while the view is given the camera's own placement in
    // the world, hence the inverse.
    view->setCameraMatrix(
        osg::Matrixd::inverse(osg::Matrixd::lookAt(osg::Vec3d(14, -22, 14), osg::Vec3d(0, 0, 3), osg::Vec3d(0, 0, 1))));
    // The first grab is thrown away, so the picture returned comes from a frame drawn after the
    // view has settled.
    auto draw = [&] {
        view->grabFramebuffer();
        return view->grabFramebuffer();
    };
    const QImage with = draw();
    const QString artefacts = QCoreApplication::applicationDirPath() + "/artefacts";
    // QImage::save does not create missing folders, so the folder has to exist first.
    QDir().mkpath(artefacts);
    with.save(artefacts + "/cropdragger-labels.png");

    osgManipulator::NlTranslateAxisDragger* arrows = view->cubeFilter()->dragger()->translateDragger();
    const std::array<osgManipulator::Translate1DDragger*, 3> axes = draggerAxesOf(*arrows);
    for (auto* axis : axes) {
        // Child 1 is the head and drawable 1 its label. A zero node mask hides the letter alone,
        // so the cone and line stay the same in both pictures.
        axis->getChild(1)->asGeode()->getDrawable(1)->setNodeMask(0u);
    }
    const QImage without = draw();

    const osg::Matrixd handle = view->cubeFilter()->dragger()->getMatrix();
    osg::Camera* camera = view->viewer()->getCamera();
    // Applied left to right: world to eye, to clip space, to window pixels. It is read after
    // drawing so that it matches the frames just grabbed.
    const osg::Matrixd toWindow =
        camera->getViewMatrix() * camera->getProjectionMatrix() * camera->getViewport()->computeWindowMatrix();
    // The label anchors, 1.1 along each arrow, written with the arrows' turns already applied so
    // that only the handle's matrix remains.
    const osg::Vec3d tips[3] = {{1.1, 0, 0}, {0, 1.1, 0}, {0, 0, 1.1}};
    const QColor colours[3] = {QColor(230, 69, 69), QColor(6, 172, 255), QColor(32, 210, 120)};
    auto near = [](QColor a, QColor b) {
        // Sums the differences of the three channels; 120 leaves room for blended letter edges.
        // The closest two axis colours, Y and Z, are 26 + 38 + 135 = 199 apart.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 120;
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const osg::Vec3d w = tips[i] * handle * toWindow;
        // OSG counts window rows from the bottom and Qt from the top, so in a picture 480 high row
        // 0 becomes 479.
        const QPoint anchor(static_cast<int>(w.x()), 479 - static_cast<int>(w.y()));
        int label = 0;
        for (int dy = -30; dy <= 30; ++dy) {
            for (int dx = -30; dx <= 30; ++dx) {
                const QPoint p = anchor + QPoint(dx, dy);
                // The bounds test comes first because pixelColor needs a point inside the image.
                // The last condition discards pixels that hold the colour without the letter too,
                // such as those of the arrow itself.
                if (with.valid(p) && near(with.pixelColor(p), colours[i]) && !near(without.pixelColor(p), colours[i])) {
                    ++label;
                }
            }
        }
        // Requires more than a few stray pixels; the anchor in the message helps to find the spot
        // in the saved picture.
        EXPECT_GT(label, 8) << "at " << anchor.x() << ", " << anchor.y();
    }
}

} // namespace
