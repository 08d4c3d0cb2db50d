// Model geodes: fills from clouds and meshes, the node registry and geode
// transforms, vertex refresh and the hand-over from worker threads.
#include "ModelArrays.h"
#include "ViewFixtures.h"
#include "ViewRules.h"

#include "Matrix4x4.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Texture2D>

#include <QImage>

#include <limits>
#include <thread>

namespace {

using namespace viewtest;

// The draw reads one entry per vertex of every array bound per vertex.
void expectDrawable(osg::Geometry* g)
{
    const std::size_t n = g->getVertexArray()->getNumElements();
    const osg::Array* arrays[] = {g->getNormalArray(), g->getColorArray(), g->getTexCoordArray(0)};
    for (const osg::Array* a : arrays) {
        // Arrays with another binding may have any length. The mesh case "corner UVs without
        // texture" relies on this: it keeps 4 texture coordinates beside 6 vertices and passes
        // because that array is not bound per vertex.
        if (a != nullptr && a->getBinding() == osg::Array::BIND_PER_VERTEX) {
            EXPECT_EQ(a->getNumElements(), n) << "array bound per vertex is shorter or longer than the vertices";
        }
    }
    // Exactly one primitive set is required, as set 0 is read next. A failed ASSERT leaves this
    // helper, not the calling test, which goes on.
    ASSERT_EQ(g->getNumPrimitiveSets(), 1u);
    const osg::PrimitiveSet* p = g->getPrimitiveSet(0);
    if (auto* e = dynamic_cast<const osg::DrawElementsUInt*>(p)) {
        for (GLuint i : *e) {
            EXPECT_LT(i, n);
        }
    } else if (auto* d = dynamic_cast<const osg::DrawArrays*>(p)) {
        // First plus count is one past the last vertex drawn, so equality is allowed: 3 points
        // drawn from 0 give 0 + 3 <= 3. The indices above are positions themselves and must stay
        // strictly below n.
        EXPECT_LE(static_cast<std::size_t>(d->getFirst() + d->getCount()), n);
    }
}

// Runs a table of clouds, a new view for each row, and checks array sizes, bindings and shader
// uniforms after one fill.
TEST(ViewGeode, CloudFillsOverSmallFixtures)
{
    struct Case
    {
        const char* name;
        CloudParts parts;
        bool showColor;
        std::size_t normals;
        osg::Array::Binding colourBinding;
        // Expected value of the uniform of that name: true when the cloud has colours and the call
        // asks to show them.
        bool showVertexColor;
    };
    const DIZ::Color4 red(255, 0, 0), green(0, 255, 0);
    const std::vector<DIZ::Vector3> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // With one colour for three points, binding per vertex is still expected, so the fill has to
    // bring the array up to three entries or expectDrawable fails. In "colours not shown" the
    // array stays bound per vertex and just the uniform turns false.
    const Case cases[] = {
        {"no points", {{}, true, {}}, true, 0, osg::Array::BIND_OFF, false},
        {"no normals or colours", {three, false, {}}, true, 0, osg::Array::BIND_OFF, false},
        {"normals and colours", {three, true, {red, green, red}}, true, 3, osg::Array::BIND_PER_VERTEX, true},
        {"short colour list", {three, false, {red}}, true, 0, osg::Array::BIND_PER_VERTEX, true},
        {"colours not shown", {three, true, {red, green, red}}, false, 3, osg::Array::BIND_PER_VERTEX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView();
        auto geode = view->addNode();
        const float white[4] = {1, 1, 1, 1};
        auto cloud = makeCloud(c.parts);
        // Sets the list to exactly the length given in the row, so "short colour list" has 1 entry
        // against 3 points. The row without points and the one without colours leave the list
        // alone.
        if (!c.parts.colours.empty()) {
            cloud->GetColorList()->resize(c.parts.colours.size());  // a list shorter than the points
        }
        view->updatePointCloudGeode(geode, cloud, c.showColor, true, white);
        osg::Geometry* g = geometryOf(geode);
        EXPECT_EQ(g->getVertexArray()->getNumElements(), c.parts.points.size());
        EXPECT_EQ(g->getNormalArray()->getNumElements(), c.normals);
        EXPECT_EQ(g->getColorBinding(), c.colourBinding);
        expectDrawable(g);
        // Starts as true so that a read which writes nothing fails the rows expecting false; lit
        // below starts as false for the same reason.
        bool shown = true;
        g->getStateSet()->getUniform("showVertexColor")->get(shown);
        EXPECT_EQ(shown, c.showVertexColor);
        // A cloud with normals is drawn lit, each point with its own normal.
        bool lit = false;
        g->getStateSet()->getUniform("lightOn")->get(lit);
        EXPECT_TRUE(lit);
        if (c.normals > 0) {
            EXPECT_EQ(g->getNormalBinding(), osg::Array::BIND_PER_VERTEX);
            const auto& normals = *dynamic_cast<osg::Vec3Array*>(g->getNormalArray());
            for (std::size_t i = 0; i < normals.size(); ++i) {
                // The expected normal is narrowed to float like the stored one, so the comparison
                // can be exact.
                const DIZ::Vector3 n = cloud->GetPointNormal(static_cast<int>(i));
                EXPECT_EQ(normals[i], osg::Vec3(float(n.x), float(n.y), float(n.z)));
            }
        }
        if (c.colourBinding == osg::Array::BIND_PER_VERTEX) {
            const auto& colours = *dynamic_cast<osg::Vec4Array*>(g->getColorArray());
            // Red comes first in each row that has colours. Channels of 0 to 255 become 0 to 1, so
            // (255, 0, 0) is stored as (1, 0, 0) with alpha 1.
            EXPECT_EQ(colours[0], osg::Vec4(1, 0, 0, 1));
        }
    }
}

// Checks the index function alone first, then the same quality through a fill of one point, so a
// failure shows which of the two steps went wrong.
TEST(ViewGeode, QualityColoursFollowThePaletteAndAZeroMaximumIsSafe)
{
    struct Case
    {
        float quality;
        int maximum;
        int entry;
    };
    // The ramp is not linear: 7.5 of 30 is a quarter but gives entry 8, and 1.875 of 30, a
    // sixteenth, gives 4. Both fit the square root of the ratio (0.5 and 0.25) spread over the
    // entries 0 to 15. Values beyond the range are clamped, -1 to 0 and 99 to 15; NaN and a
    // maximum of zero or less give entry 0.
    const Case cases[] = {{-1, 30, 0}, {0, 30, 0}, {1.875f, 30, 4}, {7.5f, 30, 8}, {30, 30, 15}, {99, 30, 15},
                          {5, 0, 0},   {5, -3, 0}, {std::numeric_limits<float>::quiet_NaN(), 30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quality << " of " << c.maximum);
        EXPECT_EQ(nl::view::qualityPaletteIndex(c.quality, static_cast<float>(c.maximum)), c.entry);
        auto view = makeView();
        // Has to come before the fill, which turns qualities into colours using the maximum set at
        // that time.
        view->setQualityMaximum(c.maximum);
        auto geode = view->addNode();
        view->updatePointCloudGeodeWithQuality(geode, makeCloud({{{0, 0, 0}}, false, {}}), true, {c.quality});
        const auto& colours = *dynamic_cast<osg::Vec4Array*>(geometryOf(geode)->getColorArray());
        ASSERT_EQ(colours.size(), 1u);
        const auto expected = nl::view::qualityPaletteColour(c.entry);
        EXPECT_EQ(colours[0], osg::Vec4(expected[0], expected[1], expected[2], expected[3]));
    }
    // Entries outside the ramp read as its ends.
    EXPECT_EQ(nl::view::qualityPaletteColour(-1), nl::view::qualityPaletteColour(0));
    // 16 is one past the last entry, 15.
    EXPECT_EQ(nl::view::qualityPaletteColour(16), nl::view::qualityPaletteColour(15));
}

// The square has two triangles. With shared vertices it needs 4; in corner mode each triangle
// brings its own three, 2 * 3 = 6, since a vertex shared by triangles can hold just one texture
// coordinate.
TEST(ViewGeode, MeshFillsInCornerAndSharedVertexMode)
{
    struct Case
    {
        const char* name;
        bool cornerUVs, vertexUVs, texture;
        std::size_t vertices;
        std::size_t texCoords;
        bool textured;
    };
    // Corner UVs alone decide on 6 vertices, with or without a texture. Without one the texture
    // coordinates stay at 4 and must not be bound per vertex. As soon as the vertices have UVs of
    // their own, the mesh stays at 4 shared vertices.
    const Case cases[] = {
        {"shared vertices", false, false, false, 4, 4, false},
        {"corner UVs, zero vertex UVs", true, false, true, 6, 6, true},
        {"corner UVs without texture", true, false, false, 6, 4, false},
        {"vertex UVs win over corner UVs", true, true, true, 4, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView();
        auto geode = view->addNode();
        osg::ref_ptr<osg::Texture2D> texture = c.texture ? new osg::Texture2D : nullptr;
        view->updateTriMeshGeode(geode, makeSquare(2.0, c.cornerUVs, c.vertexUVs), texture, GL_FILL, true, nullptr);
        osg::Geometry* g = geometryOf(geode);
        EXPECT_EQ(g->getVertexArray()->getNumElements(), c.vertices);
        EXPECT_EQ(g->getTexCoordArray(0)->getNumElements(), c.texCoords);
        // What counts is whether the uniform exists, not its value: an untextured mesh must not
        // have it at all.
        EXPECT_EQ(g->getStateSet()->getUniform("texture0") != nullptr, c.textured);
        expectDrawable(g);
    }
}

TEST(ViewGeode, MeshWithoutTrianglesOrWithBadIdsDrawsNothingWrong)
{
    auto view = makeView();
    auto geode = view->addNode();
    auto mesh = makeSquare(1.0, true, false);
    mesh->GetTriangleList()->clear();
    // Corner coordinates belong to triangles, so both lists are emptied together. The vertices
    // stay, which leaves a mesh with points but nothing to connect them.
    mesh->GetTriangleTexcoordList()->clear();
    view->updateTriMeshGeode(geode, mesh, new osg::Texture2D, GL_FILL, true, nullptr);
    expectDrawable(geometryOf(geode));
    // The primitive set itself must still be there, as expectDrawable asks for one; it just holds
    // no indices.
    EXPECT_EQ(geometryOf(geode)->getPrimitiveSet(0)->getNumIndices(), 0u);
}

TEST(ViewGeode, RefreshOutsideTheArraysChangesNothing)
{
    auto view = makeView();
    auto cloudGeode = view->addNode();
    auto cloud = makeCloud({{{0, 0, 0}, {1, 1, 1}}, false, {}});
    view->updatePointCloudGeode(cloudGeode, cloud, false, true, nullptr);
    // The cloud gained normals and points after the geode was filled.
    auto grown = makeCloud({{{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}, true, {}});
    // The geode holds points 0 and 1. Id -1 is invalid, 2 exists in the grown cloud but not in the
    // geode, and 3 is in neither, so 1 alone is copied. Point 0 keeps its old place although the
    // new cloud moved it, because it is not in the list.
    view->refreshPointCloudVertices(cloudGeode, grown, {-1, 2, 3, 1});
    const auto& v = *dynamic_cast<osg::Vec3Array*>(geometryOf(cloudGeode)->getVertexArray());
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], osg::Vec3(0, 0, 0));
    EXPECT_EQ(v[1], osg::Vec3(6, 6, 6));
    // The grown cloud has normals, but a refresh must not add them to a geode filled without any:
    // the sizes are fixed by the last fill.
    EXPECT_EQ(geometryOf(cloudGeode)->getNormalArray()->getNumElements(), 0u);

    auto meshGeode = view->addNode();
    auto mesh = makeSquare(2.0, true, false);
    view->updateTriMeshGeode(meshGeode, mesh, nullptr, GL_FILL, false, nullptr);  // corner mode, 6 vertices
    auto moved = makeSquare(4.0, true, false);
    moved->InsertVertex({9, 9, 9}, {0, 0, 1});
    moved->InsertVertex({9, 8, 9}, {0, 0, 1});
    // This becomes triangle 2. In corner mode its vertices would sit at 6 to 8, past the end of
    // the geode's 6.
    moved->InsertTriangle(4, 5, 0);
    moved->SetTriangleTexcoord(2, 0, {0, 0, 0});
    // In corner mode the ids are triangles, and triangle t owns the vertices 3t to 3t + 2. Id 1
    // therefore rewrites 3 to 5; 2 is known to the new mesh alone, and 7 and -4 to neither. The
    // squares of side 2 and 4 have this corner at -1 and -2, which tells old values from new ones
    // below.
    view->refreshTriMeshVertices(meshGeode, moved, {1, 2, 7, -4});
    const auto& mv = *dynamic_cast<osg::Vec3Array*>(geometryOf(meshGeode)->getVertexArray());
    ASSERT_EQ(mv.size(), 6u);
    EXPECT_EQ(mv[0], osg::Vec3(-1, -1, 0));  // triangle 0 untouched
    EXPECT_EQ(mv[3], osg::Vec3(-2, -2, 0));  // triangle 1 corner 0 refreshed
}

TEST(ViewGeode, TransformsKeepOneWrapperAndLeaveParentlessGeodesAlone)
{
    auto view = makeView();
    auto geode = view->addNode();
    DIZ::Matrix4x4 m;
    m.GetValues()[3] = 10.0;  // row 0, column 3: x translation
    view->setGeodeMatrix(geode, m);
    // The second call must reuse the wrapper: one nested in the first would give the geode's
    // parent another parent than the model group.
    view->setGeodeMatrix(geode, m);
    ASSERT_EQ(geode->getNumParents(), 1u);
    auto* wrapper = dynamic_cast<osg::MatrixTransform*>(geode->getParent(0));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->getParent(0), view->modelGroup());
    EXPECT_EQ(view->modelGroup()->getNumChildren(), 3u);  // sprite, markers, this wrapper
    // OSG keeps the translation in the last row, while m has it in the last column, so 10 arrives
    // here only if the matrix is transposed on the way.
    EXPECT_DOUBLE_EQ(wrapper->getMatrix().getTrans().x(), 10.0);

    view->resetGeodeMatrix(geode);
    // The second reset finds no wrapper and must leave the geode where the first one put it,
    // directly under the model group.
    view->resetGeodeMatrix(geode);
    EXPECT_EQ(geode->getParent(0), view->modelGroup());
    EXPECT_EQ(view->modelGroup()->getNumChildren(), 3u);

    // Empties the group, sprite and markers included. Setting and resetting a matrix afterwards
    // must not bring the geode back into the scene.
    view->clearModelGroup();
    view->setGeodeMatrix(geode, m);
    view->resetGeodeMatrix(geode);
    EXPECT_EQ(geode->getNumParents(), 0u);
    EXPECT_EQ(view->modelGroup()->getNumChildren(), 0u);

    view->removeNode(geode);
    // Two nodes are still registered while the model group has no children: clearing the group
    // does not empty the registry.
    EXPECT_EQ(view->nodeList().size(), 2u);
}

TEST(ViewGeode, ClearedVerticesLeaveNothingToDrawUntilTheNextFill)
{
    auto view = makeView();
    auto geode = view->addNode();
    auto cloud = makeCloud({{{0, 0, 0}, {1, 1, 1}}, true, {}});
    view->updatePointCloudGeode(geode, cloud, false, true, nullptr);
    view->clearGeodeVertices(geode);
    // Kept across the next fill on purpose: the check for 2 vertices below passes only if the fill
    // reuses this same geometry.
    osg::Geometry* g = geometryOf(geode);
    EXPECT_EQ(g->getVertexArray()->getNumElements(), 0u);
    // Having no primitive set at all is accepted here as well as empty ones, which is why
    // expectDrawable, with its demand for exactly one, is not used.
    for (unsigned i = 0; i < g->getNumPrimitiveSets(); ++i) {
        EXPECT_EQ(g->getPrimitiveSet(i)->getNumIndices(), 0u);
    }
    view->updatePointCloudGeode(geode, cloud, false, true, nullptr);
    EXPECT_EQ(g->getVertexArray()->getNumElements(), 2u);
    EXPECT_EQ(geode->getParent(0), view->modelGroup());
}

TEST(ViewGeode, WorkerFillsAreInstalledOnTheGuiThreadNewestOnly)
{
    auto view = makeView();
    auto geode = view->addNode();
    auto removed = view->addNode();
    osg::Geometry* g = geometryOf(geode);
    // The worker posts two fills for one geode and one for another. They wait in the GUI thread's
    // event queue until processEvents, so the state between join and that call can be checked
    // without a race.
    std::thread worker([&] {
        view->updatePointCloudGeode(geode, makeCloud({{{0, 0, 0}}, false, {}}), false, true, nullptr);
        view->updatePointCloudGeode(geode, makeCloud({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false, {}}), false, true,
                                    nullptr);
        view->updatePointCloudGeode(removed, makeCloud({{{0, 0, 0}}, false, {}}), false, true, nullptr);
    });
    worker.join();
    EXPECT_EQ(g->getVertexArray()->getNumElements(), 0u);  // nothing changed on the worker
    // The fill for this geode is already pending, so the removal has to cancel it; otherwise the
    // geode would end with 1 vertex instead of 0.
    view->removeNode(removed);
    QCoreApplication::processEvents();
    EXPECT_EQ(g->getVertexArray()->getNumElements(), 3u);
    EXPECT_EQ(geometryOf(removed)->getVertexArray()->getNumElements(), 0u);
    expectDrawable(g);
}

// Without a cloud the arrays stay as they are; only whether the model shows
// its colours is noted, on the GUI thread and after the fills asked before.
TEST(ViewGeode, ACallWithoutCloudOnlyNotesWhetherColoursShow)
{
    // Gives -1 when the value was never noted, so that a missing note is not taken for "colours
    // hidden" (0).
    auto showsColour = [](osg::Geometry* g) {
        bool shown = false;
        return g->getUserValue("isShowColor", shown) ? int(shown) : -1;
    };
    auto view = makeView();
    auto geode = view->addNode();
    osg::Geometry* g = geometryOf(geode);
    view->updatePointCloudGeode(geode, makeCloud({{{0, 0, 0}, {1, 1, 1}}, true, {}}), false, true, nullptr);
    ASSERT_EQ(showsColour(g), 0);
    view->updatePointCloudGeode(geode, nullptr, true, true, nullptr);
    EXPECT_EQ(showsColour(g), 1);
    EXPECT_EQ(g->getVertexArray()->getNumElements(), 2u);
    view->updatePointCloudGeode(geode, nullptr, false, true, nullptr);
    EXPECT_EQ(showsColour(g), 0);
    view->updatePointCloudGeodeWithQuality(geode, nullptr, true, {});
    EXPECT_EQ(showsColour(g), 1);

    // Order matters here. The fill notes true and the call without a cloud notes false, so the end
    // must be 0 with 3 vertices. If the note ran first the flag would end as 1, and if it replaced
    // the pending fill the 3 points would never arrive.
    std::thread worker([&] {
        view->updatePointCloudGeode(geode, makeCloud({{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false, {}}), true, true,
                                    nullptr);
        view->updatePointCloudGeode(geode, nullptr, false, true, nullptr);
    });
    worker.join();
    EXPECT_EQ(showsColour(g), 1);  // nothing changed on the worker
    QCoreApplication::processEvents();
    EXPECT_EQ(g->getVertexArray()->getNumElements(), 3u);
    EXPECT_EQ(showsColour(g), 0);
    expectDrawable(g);
}

TEST(ViewGeode, TextureImagesAreFlippedRgbOrRgba)
{
    nltest::TempDir dir;
    // Four different colours, so that a picture left unflipped or mirrored sideways puts another
    // colour at the pixel checked.
    QImage rgb(2, 2, QImage::Format_RGB888);
    rgb.setPixelColor(0, 0, QColor(255, 0, 0));  // top left
    rgb.setPixelColor(1, 0, QColor(0, 255, 0));
    rgb.setPixelColor(0, 1, QColor(0, 0, 255));  // bottom left
    rgb.setPixelColor(1, 1, QColor(255, 255, 255));
    // PNG is lossless, which lets the bytes be compared exactly later on.
    ASSERT_TRUE(rgb.save(dir.file("rgb.png")));
    auto texture = nl::ASGLWidget::loadTextureImage(dir.fileStd("rgb.png"));
    ASSERT_TRUE(texture.valid());
    const osg::Image* image = texture->getImage();
    EXPECT_EQ(image->getPixelFormat(), static_cast<GLenum>(GL_RGB));
    // QImage counts rows from the top, while OpenGL takes the first row as the bottom one, so the
    // loader has to flip the picture.
    const unsigned char* first = image->data(0, 0);
    // No red and full blue together single out the bottom-left pixel: white has blue too but also
    // red, and the other two have no blue.
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[2], 255);  // the picture's bottom-left blue
    EXPECT_FALSE(nl::ASGLWidget::loadTextureImage(dir.fileStd("missing.png")).valid());
    EXPECT_FALSE(nl::ASGLWidget::loadTextureImage("").valid());
}

} // namespace
