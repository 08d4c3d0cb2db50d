// Labelled marker points, the mark pool's glyphs and their reuse, the hand
// over of live mark drawings from a worker, detected faces and points,
// arrows and closed outlines, all on the scene graph without a display.
#include "ViewFixtures.h"

#include "MarkPool.h"
#include "SphereGeode.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <osg/Billboard>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/MatrixTransform>
#include <osg/PolygonOffset>
#include <osg/Program>
#include <osg/ShapeDrawable>
#include <osg/Texture2D>
#include <osg/Uniform>
#include <osgText/Text>

#include <cmath>
#include <thread>

namespace marktest {

using namespace viewtest;

// The source tree's data folder (shader and res/pic beside each other).
std::string sourceDataDir()
{
    // canonicalPath resolves the ".." step and gives an empty string when the folder does not
    // exist. The tests that load real pictures therefore need the source tree beside the test
    // data.
    return QDir(nltest::dataDir() + "/../../data").canonicalPath().toStdString();
}

// Each component is checked on its own against an absolute tolerance. The checks are EXPECTs, so
// one call can report all three components and the calling test goes on.
void expectVec(const osg::Vec3f& got, const osg::Vec3f& want, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.z(), want.z(), tolerance);
}

// Counts direct children of the two glyph geodes only: a labelled glyph, which is a group holding
// a billboard and a text, counts as one.
std::size_t glyphNodes(const nl::MarkPool& pool)
{
    return pool.geodeA()->getNumChildren() + pool.geodeB()->getNumChildren();
}

// Points 10 apart along x at height z, so row(3, 7) is (0,0,7), (10,0,7), (20,0,7). The tests also
// pass row(n) as normals; its first element is then the zero vector, so the drawings must cope
// with a mark that has no direction.
std::vector<DIZ::Vector3> row(int n, double z = 0.0)
{
    std::vector<DIZ::Vector3> list;
    for (int i = 0; i < n; ++i) {
        list.emplace_back(10.0 * i, 0.0, z);
    }
    return list;
}

} // namespace marktest

using namespace marktest;

// The label position is the point plus three sizes times the unit normal. In the last case the
// normal (-3, 0, 4) has length 5, so 3 * 5 * (-0.6, 0, 0.8) gives (-9, 0, 12). In the first, 3 *
// 1.5 = 4.5 is added to z = 3.
TEST(ViewMarker, LabelSitsThreeSizesAlongTheNormal)
{
    struct Case
    {
        osg::Vec3f position, normal;
        float size;
        osg::Vec3f label;
    };
    const Case cases[] = {
        {{1, 2, 3}, {0, 0, 2}, 1.5f, {1, 2, 7.5f}},   // normal is normalised
        {{1, 2, 3}, {0, 0, 0}, 4.0f, {1, 2, 3}},      // zero normal: on the point
        {{0, 0, 0}, {-3, 0, 4}, 5.0f, {-9, 0, 12}},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<nl::SphereGeode> marker = new nl::SphereGeode(c.position, c.normal, c.size, "7");
        // The order is fixed: drawable 0 is the point, drawable 1 the label. The assertion stops
        // the test before either is fetched by index.
        ASSERT_EQ(marker->getNumDrawables(), 2u);
        auto* point = marker->getDrawable(0)->asGeometry();
        auto* label = dynamic_cast<osgText::Text*>(marker->getDrawable(1));
        ASSERT_NE(point, nullptr);
        ASSERT_NE(label, nullptr);
        expectVec(label->getPosition(), c.label);
        // Only the label is shifted along the normal; the point's single vertex stays at the
        // position passed in.
        expectVec((*static_cast<osg::Vec3Array*>(point->getVertexArray()))[0], c.position);
        EXPECT_EQ(label->getText().createUTF8EncodedString(), "7");
    }
}

TEST(ViewMarker, ColourGoesToPointAndOutlineAndEveryLabelSharesTheViewFont)
{
    auto view = makeView();
    osg::ref_ptr<nl::SphereGeode> a, b;
    view->addSphereGeode(a, {0, 0, 0}, {1, 0, 0, 1}, "1", osg::Matrixd::identity());
    view->addSphereGeode(b, {1, 0, 0}, {0, 0, 1, 1}, "2", osg::Matrixd::identity());
    osg::Vec4f colour;
    // get returns false when the uniform is not a four-float vector and then leaves colour
    // untouched, so the comparison below means something only after this succeeds.
    ASSERT_TRUE(a->colorUniform()->get(colour));
    EXPECT_EQ(colour, osg::Vec4f(1, 0, 0, 1));
    // The marker's colour reaches the text as its outline alone; the letters stay white, so they
    // stand out from the outline whatever colour is chosen.
    EXPECT_EQ(a->label()->getBackdropColor(), osg::Vec4f(1, 0, 0, 1));
    EXPECT_EQ(a->label()->getColor(), osg::Vec4f(1, 1, 1, 1));
    EXPECT_EQ(a->label()->getFont(), view->textFont());
    EXPECT_EQ(b->label()->getFont(), view->textFont());
    // The point is drawn over the model by the marker program.
    const osg::StateSet* ss = a->getDrawable(0)->getStateSet();
    const auto* program = dynamic_cast<const osg::Program*>(ss->getAttribute(osg::StateAttribute::PROGRAM));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->getName(), "hsv_adjust");
    // A mode value can also carry override or protected bits, so the ON bit is masked out and
    // compared alone.
    EXPECT_EQ(a->getStateSet()->getMode(GL_DEPTH_TEST) & osg::StateAttribute::ON, 0u);
}

// The size is taken from the scene's bounds, which must leave out the markers. If they counted,
// each new label would enlarge the box and later markers would grow.
TEST(ViewMarker, SizeComesFromTheModelsAloneAndMarkersAreSeparateNodes)
{
    auto view = makeView();
    osg::ref_ptr<osg::Geode> mesh = view->addNode();
    view->updateTriMeshGeode(mesh, makeSquare(160.0), nullptr, GL_FILL, false, nullptr);
    // Half the box diagonal over 80: sqrt(160^2 + 160^2) / 2 / 80.
    const float size = std::sqrt(2.0f);
    // The matrix belongs on the transform above the marker. The label position checked below stays
    // in the marker's own coordinates, without the (5, 6, 7) shift.
    const osg::Matrixd matrix = osg::Matrixd::translate(5, 6, 7);
    osg::ref_ptr<nl::SphereGeode> first, second;
    view->addSphereGeode(first, {1, 2, 3}, {0, 1, 0, 1}, "1", matrix);
    view->addSphereGeode(second, {1, 2, 3}, {0, 1, 0, 1}, "1", matrix);
    // The first marker's label does not count as model for the second.
    EXPECT_NEAR(first->size(), size, 1e-4f);
    EXPECT_NEAR(second->size(), size, 1e-4f);
    // addSphereGeode is given no normal here, and the label goes up along z: three sizes of about
    // 1.414 put it near z = 7.24.
    expectVec(first->label()->getPosition(), {1, 2, 3 + 3 * size});
    // Both calls had the same position, label and matrix, yet two markers must exist: equal
    // arguments are not merged, and each marker can be removed by itself.
    ASSERT_NE(first.get(), second.get());
    ASSERT_EQ(view->markerGroup()->getNumChildren(), 2u);
    auto* transform = dynamic_cast<osg::MatrixTransform*>(first->getParent(0));
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->getMatrix(), matrix);
    EXPECT_EQ(transform->getParent(0), view->markerGroup());

    // Removal has to take out the transform above the marker too, as the group's children are the
    // transforms. Otherwise an empty transform would stay behind and the count would still be 2.
    view->removeSphereGeode(first);
    ASSERT_EQ(view->markerGroup()->getNumChildren(), 1u);
    EXPECT_EQ(view->markerGroup()->getChild(0)->asGroup()->getChild(0), second.get());
    view->removeSphereGeode(first);  // removed already: nothing happens
    EXPECT_EQ(view->markerGroup()->getNumChildren(), 1u);
}

// An empty osg bounding box holds inverted extremes of the float range. A size worked out from it
// directly could overflow to infinity and carry the label with it, so the scene without a model
// needs a finite size of its own.
TEST(ViewMarker, EmptySceneGivesAFiniteLabel)
{
    auto view = makeView();
    osg::ref_ptr<nl::SphereGeode> marker;
    view->addSphereGeode(marker, {1, 2, 3}, {0, 1, 0, 1}, "1", osg::Matrixd::identity());
    ASSERT_TRUE(marker.valid());
    const osg::Vec3f p = marker->label()->getPosition();
    EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()));
}

TEST(ViewMarkGlyphs, QuadCornersTurnOntoTheNormalAndFaceByFacing)
{
    nl::MarkerQuad flat(0, 0);
    flat.setPositionAndNormal({0, 0, 0}, {0, 0, 1});
    const auto& v = *static_cast<osg::Vec3Array*>(flat.geometry()->getVertexArray());
    // Side 11 centred on the position gives corners at 5.5 either way. They run counterclockwise
    // seen from +z, the order on which the winding check further down relies.
    const osg::Vec3f want[4] = {{-5.5f, -5.5f, 0}, {5.5f, -5.5f, 0}, {5.5f, 5.5f, 0}, {-5.5f, 5.5f, 0}};
    for (int i = 0; i < 4; ++i) {
        expectVec(v[i], want[i]);
    }

    struct Case
    {
        int facing;
        osg::Vec3d position, normal;
    };
    const Case cases[] = {
        {0, {10, 0, 0}, {1, 0, 0}},
        {1, {10, 0, 0}, {1, 0, 0}},
        {0, {0, 5, 5}, {0, -1, 1}},
        {1, {0, 0, 0}, {0, 0, -1}},
        {0, {3, 3, 3}, {0, 0, 0}},  // no normal: flat in x-y, finite
    };
    for (const Case& c : cases) {
        nl::MarkerQuad quad(2, c.facing);
        // Position and normal are set in separate calls here, unlike the combined call above. The
        // corners must be right after the second call, whichever setter was used.
        quad.setPosition(c.position.x(), c.position.y(), c.position.z());
        quad.setNormal(c.normal.x(), c.normal.y(), c.normal.z());
        const auto& q = *static_cast<osg::Vec3Array*>(quad.geometry()->getVertexArray());
        // Mirrors the fallback expected of the quad: a zero normal cannot be normalised, so +z
        // stands in for it.
        osg::Vec3d n = c.normal.length2() > 0 ? c.normal : osg::Vec3d(0, 0, 1);
        n.normalize();
        // osg::Vec3d starts at zero, so the mean of the corners can be summed straight into it.
        osg::Vec3d centre;
        for (int i = 0; i < 4; ++i) {
            centre += osg::Vec3d(q[i]) / 4.0;
            // Between osg vectors * is the dot product: the corner's distance from the plane
            // through the position must be zero.
            EXPECT_NEAR((osg::Vec3d(q[i]) - c.position) * n, 0.0, 1e-4);  // in the marker's plane
        }
        expectVec(centre, c.position);
        // ^ is the cross product. An edge crossed with the diagonal has the square's area as its
        // length and the winding direction as its direction: (11,0,0) ^ (11,11,0) = (0,0,121).
        osg::Vec3d front = (osg::Vec3d(q[1]) - osg::Vec3d(q[0])) ^ (osg::Vec3d(q[2]) - osg::Vec3d(q[0]));
        EXPECT_NEAR(front.length(), 121.0, 1e-3);  // side 11
        front.normalize();
        // Facing 0 winds counterclockwise about the normal and facing 1 the other way round, so
        // two quads at one place can form the front and the back of a mark.
        EXPECT_NEAR(front * n, c.facing == 0 ? 1.0 : -1.0, 1e-6);
    }
}

// The first constructor argument selects the style. Without the depth test the result depends on
// drawing order alone, so style one also needs the higher bin number, 11 against 10, to come after
// the ordinary quads.
TEST(ViewMarkGlyphs, StyleOneIsDrawnWithoutDepthTestInALaterBin)
{
    nl::MarkerQuad on(1, 0), off(0, 0);
    EXPECT_EQ(on.geometry()->getStateSet()->getMode(GL_DEPTH_TEST) & osg::StateAttribute::ON, 0u);
    EXPECT_EQ(on.geometry()->getStateSet()->getBinNumber(), 11);
    EXPECT_NE(off.geometry()->getStateSet()->getMode(GL_DEPTH_TEST) & osg::StateAttribute::ON, 0u);
    EXPECT_EQ(off.geometry()->getStateSet()->getBinNumber(), 10);
}

TEST(ViewMarkPool, PicturesLoadForTheSevenKeys)
{
    auto view = makeView(sourceDataDir());
    for (int key = 0; key < 7; ++key) {
        const osg::Texture2D* texture = view->markPool()->texture(key);
        // Stops at the first missing picture, before its image is dereferenced below.
        ASSERT_NE(texture, nullptr) << "key " << key;
        EXPECT_EQ(texture->getImage()->getPixelFormat(), static_cast<GLenum>(GL_RGBA));
    }
    // A view whose folder lacks the pictures has no textures and still draws.
    nltest::TempDir empty;
    auto bare = makeView(empty.pathStd());
    EXPECT_EQ(bare->markPool()->texture(5), nullptr);
    osg::ref_ptr<osg::Geode> geode = bare->addNode();
    // Two points still give two glyphs: a missing picture must cost only the texture, never the
    // mark.
    bare->drawMarksWithoutNormal(geode, row(2), true);
    EXPECT_EQ(glyphNodes(*bare->markPool()), 2u);
}

// Every live drawing path, repeated 100 times on one geode as a scan does
// frame by frame: the glyphs of the previous drawing are given back and
// reused, so the node count stays that of one drawing.
TEST(ViewMarkPool, RepeatedLiveDrawingsReuseTheirGlyphs)
{
    struct Case
    {
        const char* name;
        std::function<void(nl::ASGLWidget&, osg::ref_ptr<osg::Geode>, int)> draw;
        std::size_t nodesA, nodesB;
    };
    // Even entries carry their index as id, odd ones -1: four entries have the ids 0, -1, 2, -1.
    // Half of them have no real id, which is what separates the two record cases below.
    auto record = [](int kind, int n) {
        nl::MarkRecord r;
        r.kind = kind;
        for (int i = 0; i < n; ++i) {
            r.entries.push_back({i % 2 == 0 ? i : -1, DIZ::Vector3(i, 0, 0), DIZ::Vector3(0, 0, 1)});
        }
        return r;
    };
    // The expected counts follow from the glyphs per point. Kinds 0 and 2 put two quads a point
    // into A, so three points give 6, while kind 1 and the drawing without normals put one into B.
    // A record of four entries gives 4 glyphs with the first flag set and 2 without, and kind 0
    // doubles 4 to 8.
    const Case cases[] = {
        {"with normals, kind 0", [](nl::ASGLWidget& v, auto g, int i) { v.drawMarksWithNormal(g, row(3, i), row(3), 0); }, 6, 0},
        {"with normals, kind 1", [](nl::ASGLWidget& v, auto g, int i) { v.drawMarksWithNormal(g, row(3, i), row(3), 1); }, 0, 3},
        {"with normals, kind 2", [](nl::ASGLWidget& v, auto g, int i) { v.drawMarksWithNormal(g, row(3, i), row(3), 2); }, 6, 0},
        {"without normals", [](nl::ASGLWidget& v, auto g, int i) { v.drawMarksWithoutNormal(g, row(3, i), true); }, 0, 3},
        {"record with ids", [&](nl::ASGLWidget& v, auto g, int) { v.drawMarks(g, record(1, 4), true, true); }, 4, 0},
        {"record without ids", [&](nl::ASGLWidget& v, auto g, int) { v.drawMarks(g, record(1, 4), false, true); }, 2, 0},
        {"record of kind 0", [&](nl::ASGLWidget& v, auto g, int) { v.drawMarks(g, record(0, 4), true, true); }, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView();
        nl::MarkPool& pool = *view->markPool();
        osg::ref_ptr<osg::Geode> geode = view->addNode();
        c.draw(*view, geode, 0);
        // Taken after the first drawing, the one that has to create glyphs. The 99 drawings that
        // follow must not raise it.
        const std::size_t made = pool.glyphsMade();
        for (int i = 1; i < 100; ++i) {
            c.draw(*view, geode, i);
        }
        EXPECT_EQ(pool.geodeA()->getNumChildren(), c.nodesA);
        EXPECT_EQ(pool.geodeB()->getNumChildren(), c.nodesB);
        // The node counts alone would also hold if old glyphs were dropped and new ones created
        // every frame; an unchanged total of glyphs made shows that they were reused.
        EXPECT_EQ(pool.glyphsMade(), made);
    }
}

TEST(ViewMarkPool, MarkSetsOfDifferentGeodesStayTogetherUntilClearOrReset)
{
    auto view = makeView();
    nl::MarkPool& pool = *view->markPool();
    osg::ref_ptr<osg::Geode> sum = view->addNode(), current = view->addNode(), photo = view->addNode();
    // Each geode owns its own set of marks: drawing for one gives back only that geode's earlier
    // glyphs, so the three sets add up to 8 in A and 2 + 3 = 5 in B.
    view->drawMarksWithNormal(sum, row(4), row(4), 0);      // 8 quads in A
    view->drawMarksWithNormal(current, row(2), row(2), 1);  // 2 quads in B
    view->drawMarksWithoutNormal(photo, row(3), false);     // 3 billboards in B
    EXPECT_EQ(pool.geodeA()->getNumChildren(), 8u);
    EXPECT_EQ(pool.geodeB()->getNumChildren(), 5u);
    const std::size_t made = pool.glyphsMade();

    // clear empties geode B and gives its glyphs back for reuse.
    view->clearMarks();
    EXPECT_EQ(pool.geodeA()->getNumChildren(), 8u);
    EXPECT_EQ(pool.geodeB()->getNumChildren(), 0u);
    view->drawMarksWithNormal(current, row(2), row(2), 1);
    view->drawMarksWithoutNormal(photo, row(3), false);
    EXPECT_EQ(pool.geodeB()->getNumChildren(), 5u);
    EXPECT_EQ(pool.glyphsMade(), made);

    // reset gives back every glyph; the next drawings reuse them.
    view->resetMarks();
    EXPECT_EQ(glyphNodes(pool), 0u);
    // Drawn as kind 2 this time, where the quads were made for kind 0. That the total made stays
    // the same shows that the two kinds share their quads.
    view->drawMarksWithNormal(sum, row(4), row(4), 2);
    view->drawMarksWithNormal(current, row(2), row(2), 1);
    view->drawMarksWithoutNormal(photo, row(3), false);
    EXPECT_EQ(glyphNodes(pool), 13u);
    EXPECT_EQ(pool.glyphsMade(), made);

    // A node mask of 0 hides the geodes from traversal without removing their children, so hiding
    // gives no glyphs back.
    view->setMarksVisible(false);
    EXPECT_EQ(pool.geodeA()->getNodeMask(), 0u);
    EXPECT_EQ(pool.geodeB()->getNodeMask(), 0u);
    view->drawMarksWithoutNormal(photo, row(1), false);  // a drawing shows the marks again
    EXPECT_EQ(pool.geodeA()->getNodeMask(), 1u);
}

TEST(ViewMarkPool, ReusedFrontQuadTakesTheNewKindsPicture)
{
    // The real pictures are needed here: without loaded textures the front and back quads could
    // not be told apart.
    auto view = makeView(sourceDataDir());
    nl::MarkPool& pool = *view->markPool();
    osg::ref_ptr<osg::Geode> geode = view->addNode();
    view->drawMarksWithNormal(geode, row(1), row(1), 0);
    view->drawMarksWithNormal(geode, row(1), row(1), 2);
    int front = 0;
    for (unsigned i = 0; i < pool.geodeA()->getNumChildren(); ++i) {
        const osg::StateSet* ss = pool.geodeA()->getChild(i)->getStateSet();
        const osg::StateAttribute* t = ss->getTextureAttribute(0, osg::StateAttribute::TEXTURE);
        // Comparing pointers is enough, as the glyphs use the pool's own texture objects. The
        // second drawing must replace the front picture left on the quad by kind 0.
        if (t == pool.texture(2)) {
            ++front;
        } else {
            EXPECT_EQ(t, pool.texture(3));  // the back face
        }
    }
    EXPECT_EQ(front, 1);
}

TEST(ViewMarkPool, MarksAndRecordsWithLabelsAndDepthTest)
{
    auto view = makeView();
    nl::MarkPool& pool = *view->markPool();
    osg::ref_ptr<osg::Geode> geode = view->addNode();
    nl::MarkRecord r;
    r.kind = 3;
    r.entries = {{12, {1, 2, 3}, {0, 0, 1}}, {-1, {4, 5, 6}, {0, 0, 1}}};
    // With the third argument true, the entry with id -1 is drawn as well, but without a label.
    // The last argument, false, turns the depth test off, as checked on the plain billboard below.
    view->drawMarks(geode, r, true, false);
    ASSERT_EQ(pool.geodeA()->getNumChildren(), 2u);
    // The labelled glyph: a group of its billboard and its label at +(10, 0, 10).
    osg::Group* labelled = pool.geodeA()->getChild(0)->asGroup();
    ASSERT_NE(labelled, nullptr);
    auto* billboard = dynamic_cast<osg::Billboard*>(labelled->getChild(0));
    ASSERT_NE(billboard, nullptr);
    expectVec(billboard->getPosition(0), {1, 2, 3});
    auto* text = dynamic_cast<osgText::Text*>(labelled->getChild(1)->asGeode()->getDrawable(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText().createUTF8EncodedString(), "12");
    expectVec(text->getPosition(), {11, 2, 13});
    EXPECT_EQ(text->getFont(), view->textFont());
    auto* plain = dynamic_cast<osg::Billboard*>(pool.geodeA()->getChild(1));
    ASSERT_NE(plain, nullptr);
    expectVec(plain->getPosition(0), {4, 5, 6});
    EXPECT_EQ(plain->getDrawable(0)->getStateSet()->getMode(GL_DEPTH_TEST) & osg::StateAttribute::ON, 0u);

    // The kind-0 record writes its marks into the geode like the normal path.
    r.kind = 0;
    view->drawMarks(geode, r, true, false);
    const auto& v = *static_cast<osg::Vec3Array*>(geometryOf(geode)->getVertexArray());
    // Kind 0 also stores the mark positions as vertices of the geode itself, one an entry, besides
    // the quads in the pool.
    ASSERT_EQ(v.size(), 2u);
    expectVec(v[1], {4, 5, 6});
    // The glyph geodes hang under the model group, again after it was emptied.
    EXPECT_TRUE(view->modelGroup()->containsNode(pool.geodeA()));
    EXPECT_TRUE(view->modelGroup()->containsNode(pool.geodeB()));
    // Emptying the model group detaches the pool's geodes too, though the pool still holds them.
    // The next drawing has to hang them back in, or the marks would be filled in but never shown.
    view->clearModelGroup();
    view->drawMarks(geode, r, true, false);
    EXPECT_TRUE(view->modelGroup()->containsNode(pool.geodeA()));
    // Empty lists and geodes without geometry leave everything as it was.
    const std::size_t nodes = glyphNodes(pool);
    // Three ways of having nothing to draw: empty lists, a geode without a geometry to write into,
    // and a record without entries. None may give back glyphs or add any.
    view->drawMarksWithNormal(geode, {}, {}, 0);
    view->drawMarksWithoutNormal(new osg::Geode, row(2), true);
    view->drawMarks(geode, nl::MarkRecord{}, true, true);
    EXPECT_EQ(glyphNodes(pool), nodes);
}

// The live scan draws from its own thread: the drawings reach the GUI thread
// queued, only the newest of a geode is drawn, none for a geode taken out of
// the scene meanwhile, and clear/reset keep their place between drawings.
TEST(ViewMarkPool, WorkerDrawingsAreQueuedToTheGuiThread)
{
    auto view = makeView();
    nl::MarkPool& pool = *view->markPool();
    osg::ref_ptr<osg::Geode> live = view->addNode(), removed = view->addNode();
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            // The count cycles from 1 to 5 and z carries the frame number, so the surviving
            // drawing can be recognised: i = 99 gives 1 + 99 % 5 = 5 points at z = 99.
            view->drawMarksWithNormal(live, row(1 + i % 5, i), row(1 + i % 5), 0);
        }
        view->drawMarksWithoutNormal(removed, row(3), true);
    });
    // Joining first makes sure that every drawing has been queued and that the worker no longer
    // uses the local variables it captured by reference.
    worker.join();
    EXPECT_EQ(glyphNodes(pool), 0u);  // nothing changed off the GUI thread
    // Must come before processEvents: the drawing for this geode is already queued, and on
    // delivery it has to find the geode gone from the scene.
    view->removeNode(removed);
    QCoreApplication::processEvents();
    // The last drawing: 5 markers at z = 99, two quads each.
    EXPECT_EQ(pool.geodeA()->getNumChildren(), 10u);
    // The removed geode's drawing would have put three billboards here.
    EXPECT_EQ(pool.geodeB()->getNumChildren(), 0u);
    const auto& v = *static_cast<osg::Vec3Array*>(geometryOf(live)->getVertexArray());
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].z(), 99.0f);
    // Five points need ten quads at two each. More than that would mean that outdated frames were
    // drawn without their glyphs being reused.
    EXPECT_LE(pool.glyphsMade(), 10u);

    std::thread second([&] {
        view->drawMarksWithNormal(live, row(2), row(2), 1);
        // The order of the queue matters here. A reset run after the last drawing would leave B
        // empty; run in its place, it leaves just that drawing's one billboard.
        view->resetMarks();
        view->drawMarksWithoutNormal(live, row(1), true);
    });
    second.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(pool.geodeA()->getNumChildren(), 0u);
    EXPECT_EQ(pool.geodeB()->getNumChildren(), 1u);
}

TEST(ViewDetected, FacesAreRedInFrontOfCoplanarSurfacesAndPointsAddUp)
{
    auto view = makeView();
    osg::ref_ptr<osg::Geode> geode = view->addNode();
    const std::vector<osg::Vec3f> vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The last triangle names a vertex that does not exist and is left out.
    view->drawDetectedFaces(geode, vertices, {0, 1, 2, 0, 2, 3, 0, 2, 9}, {0, 1, 0, 1});
    osg::Geometry* g = geometryOf(geode);
    ASSERT_EQ(g->getNumPrimitiveSets(), 1u);
    auto* triangles = dynamic_cast<osg::DrawElementsUInt*>(g->getPrimitiveSet(0));
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(std::vector<unsigned>(triangles->begin(), triangles->end()), (std::vector<unsigned>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(g->getVertexArray()->getNumElements(), 4u);
    // A single normal serves the whole geometry, so none has to be supplied for each vertex.
    EXPECT_EQ(g->getNormalArray()->getBinding(), osg::Array::BIND_OVERALL);
    const auto* program =
        dynamic_cast<const osg::Program*>(g->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->getName(), "color_program");
    // Negative factor and units pull the faces' depth towards the viewer, so they win the depth
    // test against the surface they lie on instead of flickering with it.
    const auto* offset = dynamic_cast<const osg::PolygonOffset*>(
        geode->getStateSet()->getAttribute(osg::StateAttribute::POLYGONOFFSET));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->getFactor(), -1.0f);
    EXPECT_EQ(offset->getUnits(), -1.0f);

    view->drawDetectedPoints(geode, row(3), {1, 0, 0, 1});
    view->drawDetectedPoints(geode, row(2), {1, 0, 0, 1});
    // Points are appended, not replaced: the faces are drawable 0 and the two point sets are 1 and
    // 2, the newest last with its 2 vertices.
    ASSERT_EQ(geode->getNumDrawables(), 3u);
    EXPECT_EQ(geode->getDrawable(2)->asGeometry()->getVertexArray()->getNumElements(), 2u);
}

TEST(ViewDetected, ArrowConeBlendsOnlyWhenTranslucentAndCollapsesAtLengthZero)
{
    auto view = makeView();
    osg::ref_ptr<osg::Geode> geode = new osg::Geode, out;
    // The length is zero and the alpha 0.5. The tip is the start plus length times direction, so
    // both line ends and the cone's centre fall on (1, 2, 3).
    view->addArrow(out, geode, {1, 2, 3}, {0, 1, 0}, 0.0f, 2, 0.5f, {1, 0, 0, 0.5f});
    ASSERT_EQ(out.get(), geode.get());
    ASSERT_EQ(geode->getNumDrawables(), 2u);
    const auto& line = *static_cast<const osg::Vec3Array*>(geode->getDrawable(0)->asGeometry()->getVertexArray());
    expectVec(line[0], {1, 2, 3});
    expectVec(line[1], {1, 2, 3});
    auto* cone = dynamic_cast<osg::ShapeDrawable*>(geode->getDrawable(1));
    ASSERT_NE(cone, nullptr);
    expectVec(dynamic_cast<const osg::Cone*>(cone->getShape())->getCenter(), {1, 2, 3});
    EXPECT_EQ(cone->getStateSet()->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);
    const osg::StateSet* lineState = geode->getDrawable(0)->getStateSet();
    // Only the cone goes into the transparent bin, which is drawn after the opaque geometry; the
    // line stays out of it even though both share the translucent colour.
    EXPECT_NE(lineState->getRenderingHint(), osg::StateSet::TRANSPARENT_BIN);

    osg::ref_ptr<osg::Geode> opaque = new osg::Geode;
    view->addArrow(out, opaque, {0, 0, 0}, {0, 0, 1}, 2.0f, 1, 0.5f, {1, 0, 0, 1});
    // An opaque cone gets no state set of its own at all, so there is nothing on it that could
    // switch blending on.
    EXPECT_EQ(opaque->getDrawable(1)->getStateSet(), nullptr);
}

TEST(ViewOutline, EveryCurveBecomesOneClosedLoop)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<DIZ::Vector3>> curves;
        std::vector<unsigned> vertexCounts;
    };
    // Each curve yields exactly one drawable, even an empty one with a vertex count of 0. That
    // keeps drawable i matched to curve i, which the loop below depends on.
    const Case cases[] = {
        {"no curves", {}, {}},
        {"one point", {row(1)}, {1}},
        {"empty curve", {{}}, {0}},
        {"two curves", {row(4), row(3, 5)}, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView();
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        view->drawPolylines(geode, c.curves, 3, {0, 1, 1, 1});
        ASSERT_EQ(geode->getNumDrawables(), c.vertexCounts.size());
        for (unsigned i = 0; i < geode->getNumDrawables(); ++i) {
            osg::Geometry* g = geode->getDrawable(i)->asGeometry();
            ASSERT_EQ(g->getNumPrimitiveSets(), 1u);
            auto* loop = dynamic_cast<osg::DrawArrays*>(g->getPrimitiveSet(0));
            ASSERT_NE(loop, nullptr);
            EXPECT_EQ(loop->getMode(), static_cast<GLenum>(GL_LINE_LOOP));  // last point joins the first
            EXPECT_EQ(loop->getCount(), static_cast<GLsizei>(c.vertexCounts[i]));
            // The closing edge comes from the line loop mode, so the first point must not be
            // appended again: a curve of 4 points keeps 4 vertices.
            EXPECT_EQ(g->getVertexArray()->getNumElements(), c.vertexCounts[i]);
            const auto* width =
                dynamic_cast<const osg::LineWidth*>(g->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH));
            ASSERT_NE(width, nullptr);
            EXPECT_EQ(width->getWidth(), 3.0f);
            EXPECT_EQ((*static_cast<const osg::Vec4Array*>(g->getColorArray()))[0], osg::Vec4f(0, 1, 1, 1));
        }
    }
}
