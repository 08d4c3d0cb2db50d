// Model uniforms and display states on filled geodes, without a context.
#include "ViewFixtures.h"

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/PointSprite>
#include <osg/Texture2D>
#include <osg/Uniform>

#include <cmath>
#include <limits>

namespace {

using namespace viewtest;

// Reads the state set of the geometry itself, not of its geode, and dereferences it unchecked, so
// the geode must have been filled before.
std::vector<std::string> uniformNames(osg::Geometry* g)
{
    // The uniform list is a map; the order of creation is not kept by it.
    std::vector<std::string> names;
    for (const auto& [name, u] : g->getStateSet()->getUniformList()) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One view with a geode of each kind, filled in the constructor. The view is declared first
// because the geode initialisers call it; members are destroyed in reverse order, so these
// references go before the view does.
struct Models
{
    std::unique_ptr<nl::ASGLWidget> view = makeView();
    osg::ref_ptr<osg::Geode> cloud = view->addNode();
    osg::ref_ptr<osg::Geode> mesh = view->addNode();
    osg::ref_ptr<osg::Geode> textured = view->addNode();

    Models()
    {
        // Two points with normals; the empty colour list makes makeCloud leave colours off.
        view->updatePointCloudGeode(cloud, makeCloud({{{0, 0, 0}, {1, 1, 1}}, true, {}}), false, true, nullptr);
        view->updateTriMeshGeode(mesh, makeSquare(1.0), nullptr, GL_FILL, false, nullptr);
        osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
        // The flags of makeSquare ask for texture coordinates per vertex, not per triangle corner.
        // The texture carries no image, which is enough as nothing is drawn.
        view->updateTriMeshGeode(textured, makeSquare(1.0, false, true), texture, GL_FILL, true, nullptr);
    }
};

TEST(ViewDisplayState, EachKindGetsItsUniformSet)
{
    Models m;
    // Vectors compare element by element, so these lists must stay in the order std::sort gives.
    // Capitals sort before small letters, which puts "pOnPlane" ahead of "pointSize".
    const std::vector<std::string> mesh = {"backColor", "hasColorNeedLight", "isLineClipMode", "isShowWireframe",
                                           "lightColor", "lightOn", "normalOfPlane", "pOnPlane", "pointSize",
                                           "showBackColor", "showVertexColor", "u_lights"};
    auto cloud = mesh;
    cloud.erase(std::find(cloud.begin(), cloud.end(), "isShowWireframe"));
    // Inserting before "showBackColor" keeps the list sorted: "pointSize", "roundPoints",
    // "showBackColor".
    cloud.insert(std::find(cloud.begin(), cloud.end(), "showBackColor"), "roundPoints");
    // A textured model takes the line clip's uniforms too.
    const std::vector<std::string> textured = {"backColor",     "isLineClipMode", "isShowWireframe", "lightColor",
                                               "normalOfPlane", "pOnPlane",       "showBackColor",   "showVertexColor",
                                               "texture0",      "u_lights"};
    EXPECT_EQ(uniformNames(geometryOf(m.cloud)), cloud);
    EXPECT_EQ(uniformNames(geometryOf(m.mesh)), mesh);
    EXPECT_EQ(uniformNames(geometryOf(m.textured)), textured);
    // Compares addresses: the geometry must hold the view's own program object, not an equal copy.
    EXPECT_EQ(geometryOf(m.cloud)->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM),
              m.view->pointCloudProgram());
    EXPECT_EQ(geometryOf(m.mesh)->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM), m.view->meshProgram());
    EXPECT_EQ(geometryOf(m.textured)->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM),
              m.view->textureMeshProgram());
    float pointSize = 0;
    geometryOf(m.cloud)->getStateSet()->getUniform("pointSize")->get(pointSize);
    EXPECT_FLOAT_EQ(pointSize, 2.0f);
    // The light sphere took the mesh program at the first set-up.
    EXPECT_EQ(m.view->lightSphereGeode()->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM),
              m.view->meshProgram());
}

// Every setter, given the geometry or its geode, on each kind of model.
TEST(ViewDisplayState, SettersAcceptGeodeOrGeometryAndReportMissingUniforms)
{
    Models m;
    struct Setter
    {
        const char* name;
        std::function<bool(osg::ref_ptr<osg::Node>)> call;
        // The result expected for each kind: true where the kind has the uniform. These flags must
        // agree with the name sets in EachKindGetsItsUniformSet; a textured model, for one, has no
        // "pointSize".
        bool cloud, mesh, textured;
    };
    nl::ASGLWidget* v = m.view.get();
    const osg::Vec4f colour(0.5f, 0.25f, 0.125f, 1.0f);
    const Setter setters[] = {
        {"backColor", [&](auto n) { return v->setBackColor(n, colour); }, true, true, true},
        {"lightColor", [&](auto n) { return v->setLightColor(n, colour); }, true, true, true},
        {"lightOn", [&](auto n) { return v->setLightOn(n, false); }, true, true, false},
        {"hasColorNeedLight", [&](auto n) { return v->setHasColorNeedLight(n, true); }, true, true, false},
        {"showVertexColor", [&](auto n) { return v->setShowVertexColor(n, true); }, true, true, true},
        {"isShowWireframe", [&](auto n) { return v->setShowWireframe(n, 1); }, false, true, true},
        {"pointSize", [&](auto n) { return v->setPointSize(n, 3.0f); }, true, true, false},
        {"u_lights", [&](auto n) { return v->setMaterial(n, {colour, colour}); }, true, true, true},
    };
    for (const auto& s : setters) {
        const std::pair<osg::ref_ptr<osg::Geode>, bool> models[] = {
            {m.cloud, s.cloud}, {m.mesh, s.mesh}, {m.textured, s.textured}};
        for (const auto& [geode, expected] : models) {
            EXPECT_EQ(s.call(geode), expected) << s.name << " on the geode";
            // The second call passes the value that the first has just set, so the result must
            // tell whether the uniform exists, not whether its value changed.
            EXPECT_EQ(s.call(osg::ref_ptr<osg::Node>(geometryOf(geode))), expected) << s.name << " on the geometry";
        }
        EXPECT_FALSE(s.call(nullptr)) << s.name;
    }
    float size = 0;
    geometryOf(m.mesh)->getStateSet()->getUniform("pointSize")->get(size);
    // The uniform holds twice the size passed in: 3 gives 6. It is still 6 after two calls, so the
    // doubling applies to the argument and not to the stored value.
    EXPECT_FLOAT_EQ(size, 6.0f);
    bool shown = false;
    // Besides the uniforms, the geometry must carry this user value after the setters ran.
    // getUserValue returns false when there is none, so a missing value fails like a false one.
    EXPECT_TRUE(geometryOf(m.cloud)->getUserValue("isShowColor", shown) && shown);
}

TEST(ViewDisplayState, MasksKeepAModelOutOfViewWideChanges)
{
    Models m;
    // The masks are crossed: the mesh is kept out of the colour change and the cloud out of the
    // material change. Each view-wide call thus has one model that must follow and one that must
    // not.
    m.view->setModelColorMask(m.mesh, true);
    m.view->setModelMaterialMask(m.cloud, true);
    const osg::Vec4f red(1, 0, 0, 1);
    m.view->setModelColor(red);
    osg::Vec4f c;
    geometryOf(m.cloud)->getStateSet()->getUniform("lightColor")->get(c);
    EXPECT_EQ(c, red);
    geometryOf(m.mesh)->getStateSet()->getUniform("lightColor")->get(c);
    // Here c still holds red from the cloud, so a read that failed would not pass as a masked
    // model.
    EXPECT_NE(c, red);

    const std::vector<osg::Vec4f> material = {{9, 9, 9, 9}, {0.1f, 0.1f, 0.1f, 1}, {0.8f, 0.8f, 0.8f, 1}};
    m.view->setModelMaterial(material);
    osg::Vec4f e1;
    geometryOf(m.cloud)->getStateSet()->getUniform("u_lights")->getElement(1, e1);
    // The masked cloud keeps the 0.2 it had before the call, while the mesh below takes the 0.1
    // from the list.
    EXPECT_FLOAT_EQ(e1.x(), 0.2f);
    geometryOf(m.mesh)->getStateSet()->getUniform("u_lights")->getElement(1, e1);
    EXPECT_FLOAT_EQ(e1.x(), 0.1f);
}

TEST(ViewDisplayState, MaterialTakesAtMostFiveElementsAndTheLightVector)
{
    Models m;
    // The pointer is kept across both setMaterial calls, so they must write into this uniform; one
    // put in its place would not be seen here.
    osg::Uniform* lights = geometryOf(m.mesh)->getStateSet()->getUniform("u_lights");
    std::vector<osg::Vec4f> seven;
    for (int i = 0; i < 7; ++i) {
        seven.emplace_back(float(i), float(i), float(i), 1.0f);
    }
    // A usable light vector takes the place of the first material element, with w = 0: (1, 2, 3,
    // 0) is read back instead of seven[0], which is (0, 0, 0, 1).
    m.view->setLightVector({1, 2, 3});
    ASSERT_TRUE(m.view->setMaterial(m.mesh, {seven[0], seven[1], seven[2]}));
    osg::Vec4f e;
    lights->getElement(0, e);
    EXPECT_EQ(e, osg::Vec4f(1, 2, 3, 0));
    lights->getElement(2, e);
    EXPECT_EQ(e, seven[2]);
    // Only elements 0 to 2 were passed; the one after them must read as black with alpha 1.
    lights->getElement(3, e);
    EXPECT_EQ(e, osg::Vec4f(0, 0, 0, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With a NaN in the light vector, element 0 comes from the caller's list again.
    m.view->setLightVector({nan, 0, 0});
    // A list that is too long is still accepted: the call returns true, and element 4 is (4, 4, 4,
    // 1).
    ASSERT_TRUE(m.view->setMaterial(m.mesh, seven));
    lights->getElement(0, e);
    EXPECT_EQ(e, seven[0]);
    lights->getElement(4, e);
    EXPECT_EQ(e, seven[4]);
}

TEST(ViewDisplayState, WireframeModesAndBackColourSwitchReachEveryModel)
{
    Models m;
    for (int mode : {2, 1, 0}) {
        m.view->setWireframe(mode);
        // Starts at a value that is no mode, so a failed read of the mesh cannot match.
        int value = -1;
        geometryOf(m.mesh)->getStateSet()->getUniform("isShowWireframe")->get(value);
        EXPECT_EQ(value, mode);
        geometryOf(m.textured)->getStateSet()->getUniform("isShowWireframe")->get(value);
        EXPECT_EQ(value, mode);
    }
    // Switching the back colour off shows in the alpha of "backColor", which becomes 0; the
    // "showBackColor" uniform itself stays true.
    m.view->setShowBackColor(false);
    osg::Vec4f back;
    bool show = false;
    geometryOf(m.cloud)->getStateSet()->getUniform("backColor")->get(back);
    geometryOf(m.cloud)->getStateSet()->getUniform("showBackColor")->get(show);
    EXPECT_FLOAT_EQ(back.a(), 0.0f);
    EXPECT_TRUE(show);
}

TEST(ViewDisplayState, PointStyleWithoutTextureTurnsSpritesOff)
{
    Models m;
    // The sprite and its texture are looked up in the geode's state set, whereas "pointSize" lives
    // in that of the geometry.
    osg::StateSet* ss = m.cloud->getOrCreateStateSet();
    m.view->setPointStyle(m.cloud, 5, m.view->discSpriteTexture());
    EXPECT_NE(ss->getTextureAttribute(0, osg::StateAttribute::POINTSPRITE), nullptr);
    EXPECT_EQ(ss->getTextureAttribute(0, osg::StateAttribute::TEXTURE), m.view->discSpriteTexture().get());
    // A null texture must remove both the sprite attribute and the texture from unit 0, yet the
    // size still applies: 3 gives 6, replacing what the earlier call with 5 had set.
    m.view->setPointStyle(m.cloud, 3, nullptr);
    EXPECT_EQ(ss->getTextureAttribute(0, osg::StateAttribute::POINTSPRITE), nullptr);
    EXPECT_EQ(ss->getTextureAttribute(0, osg::StateAttribute::TEXTURE), nullptr);
    float size = 0;
    geometryOf(m.cloud)->getStateSet()->getUniform("pointSize")->get(size);
    EXPECT_FLOAT_EQ(size, 6.0f);
}

TEST(ViewDisplayState, ModelColourMarksNothingWithoutASelectorAndOnlyWhenColoursNeedLight)
{
    Models m;
    const osg::Vec4f blue(0, 0, 1, 1);
    m.view->applyModelColor(m.mesh, blue);  // "hasColorNeedLight" is false
    // While the flag is false, the call must not even bind a colour array.
    EXPECT_EQ(geometryOf(m.mesh)->getColorBinding(), osg::Array::BIND_OFF);
    m.view->setHasColorNeedLight(m.mesh, true);
    m.view->applyModelColor(m.mesh, blue);
    auto* colours = dynamic_cast<osg::Vec4Array*>(geometryOf(m.mesh)->getColorArray());
    ASSERT_NE(colours, nullptr);
    // One colour for each of the square's four vertices; its two triangles share two of them, so
    // there are not six. The assertion on null has to come first, as colours is dereferenced here.
    ASSERT_EQ(colours->size(), 4u);
    for (const auto& c : *colours) {
        EXPECT_EQ(c, blue);
    }
}

} // namespace
