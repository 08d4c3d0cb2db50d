// Model uniforms and display states: the uniform set of each kind of model
// geometry, the per-node and all-model setters and the model colour.
#include "ASGLWidget.h"

#include <osg/BlendFunc>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/Point>
#include <osg/PointSprite>
#include <osg/Program>
#include <osg/Scissor>
#include <osg/ShapeDrawable>
#include <osg/Texture2D>
#include <osg/Uniform>
#include <osg/UserDataContainer>

#include <algorithm>
#include <cmath>

namespace nl {

namespace {

// Red, green, blue and alpha, with 8-bit levels scaled to 0..1: 27 becomes about 0.106. The
// textured back colour has the same red, green and blue that setShowBackColor sends, so the two
// must be changed together.
const osg::Vec4f kDefaultLightColor(27.0f / 255.0f, 144.0f / 255.0f, 217.0f / 255.0f, 1.0f);
const osg::Vec4f kDefaultBackColor(92.0f / 255.0f, 76.0f / 255.0f, 68.0f / 255.0f, 1.0f);
const osg::Vec4f kTextureBackColor(0.368f, 76.0f / 255.0f, 0.272f, 1.0f);

// Builds the five-element array that setMaterial later overwrites by index, so the order of the
// elements must match there. The uniform comes back without an owner, and the caller has to add it
// to a state set, which then holds it.
osg::Uniform* lightsUniform(const osg::Vec4f& element0, float shininess)
{
    auto* u = new osg::Uniform(osg::Uniform::FLOAT_VEC4, "u_lights", 5);
    u->setElement(0, element0);
    u->setElement(1, osg::Vec4f(0.2f, 0.2f, 0.2f, 1.0f));
    u->setElement(2, osg::Vec4f(0.7f, 0.7f, 0.7f, 1.0f));
    u->setElement(3, osg::Vec4f(0.0f, 0.0f, 0.0f, 1.0f));
    // The value is repeated in all four components, so 256 is stored as (256,256,256,256).
    u->setElement(4, osg::Vec4f(shininess, shininess, shininess, shininess));
    return u;
}

void addUniform(osg::StateSet* ss, osg::Uniform* u)
{
    // The state set takes a reference and so owns the new uniform. One of the same name already
    // there is replaced, which resets its value.
    ss->addUniform(u, osg::StateAttribute::ON);
}

// The uniform of the node's state set (of drawable 0 for a model geode).
template <typename T>
bool setUniformValue(osg::Geometry* geometry, const char* name, const T& value)
{
    // Values are only changed, never created: without a state set or the named uniform the result
    // is false. The type must match the one the uniform was made with, since set refuses another
    // type, so a float sent to an int uniform changes nothing.
    if (geometry == nullptr || geometry->getStateSet() == nullptr) {
        return false;
    }
    osg::Uniform* u = geometry->getStateSet()->getUniform(name);
    if (u == nullptr) {
        return false;
    }
    return u->set(value);
}

bool userFlag(const osg::Node* node, const char* name)
{
    // A flag that was never stored reads as false, so nodes take part in the all-model setters
    // until they are marked.
    bool value = false;
    return node != nullptr && node->getUserValue(name, value) && value;
}

void addCloudAndMeshUniforms(osg::StateSet* ss, double dpr, const osg::Vec3f& lightVector, bool mesh)
{
    // Two units per device pixel ratio, so a ratio of 1.5 starts at 3.
    addUniform(ss, new osg::Uniform("pointSize", static_cast<float>(2.0 * dpr)));
    addUniform(ss, new osg::Uniform("lightColor", kDefaultLightColor));
    addUniform(ss, new osg::Uniform("showVertexColor", false));
    addUniform(ss, new osg::Uniform("lightOn", true));
    addUniform(ss, new osg::Uniform("hasColorNeedLight", false));
    addUniform(ss, new osg::Uniform("showBackColor", true));
    addUniform(ss, new osg::Uniform("backColor", kDefaultBackColor));
    addUniform(ss, new osg::Uniform("normalOfPlane", osg::Vec3f()));
    addUniform(ss, new osg::Uniform("pOnPlane", osg::Vec3f()));
    // Clipping starts switched off, with zero vectors for the plane. The uniforms must exist from
    // the start because setters built like setUniformValue do not add missing ones.
    addUniform(ss, new osg::Uniform("isLineClipMode", false));
    // Point clouds go without this uniform, so setShowWireframe returns false for them.
    // setupMeshState adds it when a cloud becomes a mesh.
    if (mesh) {
        addUniform(ss, new osg::Uniform("isShowWireframe", 0));
    }
    (void)lightVector;
    // The first element is a fixed starting value. setMaterial replaces it with m_lightVector once
    // a material is applied.
    addUniform(ss, lightsUniform(osg::Vec4f(10.0f, 0.0f, 10.0f, 0.0f), 1.0f));
}

} // namespace

void ASGLWidget::setupPointCloudState(osg::ref_ptr<osg::Geometry> geometry, const osg::Vec4f& lightColor)
{
    if (!geometry.valid()) {
        return;
    }
    osg::StateSet* ss = geometry->getOrCreateStateSet();
    // Without the program nothing is set up, not even the colour, so the call has to be repeated
    // once the program exists.
    if (!m_pointCloudProgram.valid()) {
        return;
    }
    ss->setAttributeAndModes(m_pointCloudProgram.get(), osg::StateAttribute::ON);
    // The presence of pointSize stands for the whole set. A repeated call therefore keeps values
    // changed since, such as the point size, and only the light colour is written again. The mode
    // lets the vertex program decide the size of each point.
    if (ss->getUniform("pointSize") == nullptr) {
        addCloudAndMeshUniforms(ss, devicePixelRatioF(), m_lightVector, false);
        ss->setMode(GL_VERTEX_PROGRAM_POINT_SIZE, osg::StateAttribute::ON);
    }
    // Smooth points are round: the program drops the fragments outside the
    // disc of the point sprite. The same picture as the driver's smooth
    // points without blending, but a software renderer draws sprites as they
    // are, where smooth points cost it a triangle pair each on this thread.
    if (ss->getUniform("roundPoints") == nullptr) {
        addUniform(ss, new osg::Uniform("roundPoints", m_smoothPoints));
        if (m_smoothPoints) {
            ss->setTextureAttributeAndModes(0, new osg::PointSprite, osg::StateAttribute::ON);
        }
    }
    // Has to follow the uniforms above: setLightColor changes an existing uniform and would fail
    // on a fresh state set.
    setLightColor(geometry, lightColor);
    lightSphereStep();
}

void ASGLWidget::setupMeshState(osg::ref_ptr<osg::Geometry> geometry, const osg::Vec4f& lightColor)
{
    if (!geometry.valid()) {
        return;
    }
    osg::StateSet* ss = geometry->getOrCreateStateSet();
    if (!m_meshProgram.valid()) {
        return;
    }
    // A state set holds one program, so this replaces the point cloud program on a geometry that
    // changes its kind.
    ss->setAttributeAndModes(m_meshProgram.get(), osg::StateAttribute::ON);
    if (osg::Uniform* round = ss->getUniform("roundPoints")) {
        round->set(false);  // a geometry that was a point cloud before
    }
    // The full set is added only once. A former cloud already has it with its current values and
    // lacks just the wireframe uniform.
    if (ss->getUniform("pointSize") == nullptr) {
        addCloudAndMeshUniforms(ss, devicePixelRatioF(), m_lightVector, true);
        ss->setMode(GL_VERTEX_PROGRAM_POINT_SIZE, osg::StateAttribute::ON);
    } else if (ss->getUniform("isShowWireframe") == nullptr) {
        // A geometry that was a point cloud before.
        addUniform(ss, new osg::Uniform("isShowWireframe", 0));
    }
    setLightColor(geometry, lightColor);
    lightSphereStep();
}

void ASGLWidget::setupTextureMeshState(osg::ref_ptr<osg::Geometry> geometry)
{
    if (!geometry.valid()) {
        return;
    }
    osg::StateSet* ss = geometry->getOrCreateStateSet();
    if (!m_textureMeshProgram.valid()) {
        return;
    }
    ss->setAttributeAndModes(m_textureMeshProgram.get(), osg::StateAttribute::ON);
    // Here texture0 marks the set as present, because pointSize would also be found on a former
    // cloud or mesh. On such a geometry the uniforms of the same name are replaced by the textured
    // defaults, with vertex colours on. The value 0 is the texture unit the sampler reads.
    if (ss->getUniform("texture0") == nullptr) {
        addUniform(ss, new osg::Uniform("texture0", 0));
        addUniform(ss, new osg::Uniform("showBackColor", true));
        addUniform(ss, new osg::Uniform("backColor", kTextureBackColor));
        addUniform(ss, new osg::Uniform("lightColor", kDefaultLightColor));
        addUniform(ss, new osg::Uniform("showVertexColor", true));
        addUniform(ss, new osg::Uniform("isShowWireframe", 0));
        addUniform(ss, lightsUniform(osg::Vec4f(10.0f, 0.0f, 10.0f, 0.0f), 1.0f));
        // The line clip cuts a textured model too.
        addUniform(ss, new osg::Uniform("normalOfPlane", osg::Vec3f()));
        addUniform(ss, new osg::Uniform("pOnPlane", osg::Vec3f()));
        addUniform(ss, new osg::Uniform("isLineClipMode", false));
    }
    lightSphereStep();
}

void ASGLWidget::lightSphereStep()
{
    // Each of the three setup methods ends with this step, because the light sphere may be created
    // before the mesh program is. Until both exist it does nothing, and after that lightColor
    // marks the uniforms as added, so repeated calls only set the program again.
    if (!m_lightSphereGeode.valid()) {
        return;
    }
    osg::StateSet* ss = m_lightSphereGeode->getOrCreateStateSet();
    if (m_meshProgram.valid()) {
        ss->setAttributeAndModes(m_meshProgram.get(), osg::StateAttribute::ON);
        if (ss->getUniform("lightColor") == nullptr) {
            addUniform(ss, new osg::Uniform("lightColor", osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f)));
            // The sphere is drawn in plain white, with no separate colour for its back faces.
            addUniform(ss, new osg::Uniform("showBackColor", false));
            addUniform(ss, new osg::Uniform("lightOn", true));
        }
    }
}

void ASGLWidget::addLightSphereDrawable(const osg::Vec3f& centre)
{
    // A sphere of radius 1 around the centre. m_lightSphereGeode must exist already, since it is
    // used without a check.
    auto* sphere = new osg::ShapeDrawable(new osg::Sphere(centre, 1.0f));
    auto* material = new osg::Material;
    material->setDiffuse(osg::Material::FRONT, osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    sphere->getOrCreateStateSet()->setAttribute(material);
    m_lightSphereGeode->addDrawable(sphere);
    // One uniform object goes into both state sets, so a later change to it reaches the geode and
    // the drawable together. Two separate ones could drift apart, and the drawable's would win.
    osg::Uniform* lights =
        lightsUniform(osg::Vec4f(m_lightVector.x(), m_lightVector.y(), m_lightVector.z(), 0.0f), 256.0f);
    m_lightSphereGeode->getOrCreateStateSet()->addUniform(lights, osg::StateAttribute::ON);
    sphere->getOrCreateStateSet()->addUniform(lights, osg::StateAttribute::ON);
    m_lightSphereGeode->getOrCreateStateSet()->addUniform(new osg::Uniform("showVertexColor", false),
                                                          osg::StateAttribute::ON);
}

bool ASGLWidget::setBackColor(osg::ref_ptr<osg::Node> node, const osg::Vec4f& colour)
{
    // Like the setters that follow, this reaches the geometry behind the node and returns false if
    // its kind has no such uniform. A node must therefore have been through one of the setup
    // methods first.
    return setUniformValue(modelGeometry(node.get()), "backColor", colour);
}

bool ASGLWidget::setLightColor(osg::ref_ptr<osg::Node> node, const osg::Vec4f& colour)
{
    return setUniformValue(modelGeometry(node.get()), "lightColor", colour);
}

bool ASGLWidget::setLightOn(osg::ref_ptr<osg::Node> node, bool on)
{
    return setUniformValue(modelGeometry(node.get()), "lightOn", on);
}

bool ASGLWidget::setHasColorNeedLight(osg::ref_ptr<osg::Node> node, bool on)
{
    return setUniformValue(modelGeometry(node.get()), "hasColorNeedLight", on);
}

bool ASGLWidget::setShowVertexColor(osg::ref_ptr<osg::Node> node, bool on)
{
    osg::Geometry* geometry = modelGeometry(node.get());
    // The user value is stored only after the uniform has taken the new state, so the two cannot
    // disagree after a failure.
    if (!setUniformValue(geometry, "showVertexColor", on)) {
        return false;
    }
    geometry->setUserValue("isShowColor", on);
    return true;
}

bool ASGLWidget::setShowWireframe(osg::ref_ptr<osg::Node> node, int mode)
{
    return setUniformValue(modelGeometry(node.get()), "isShowWireframe", mode);
}

bool ASGLWidget::setPointSize(osg::ref_ptr<osg::Node> node, float size)
{
    // The uniform holds twice the given size: 3 is stored as 6. The device pixel ratio used for
    // the starting value is not applied here.
    return setUniformValue(modelGeometry(node.get()), "pointSize", 2.0f * size);
}

bool ASGLWidget::setMaterial(osg::ref_ptr<osg::Node> node, const std::vector<osg::Vec4f>& material)
{
    osg::Geometry* geometry = modelGeometry(node.get());
    if (geometry == nullptr || geometry->getStateSet() == nullptr) {
        return false;
    }
    osg::Uniform* u = geometry->getStateSet()->getUniform("u_lights");
    if (u == nullptr) {
        return false;
    }
    // The array has five elements, so further entries are ignored. A shorter list changes only the
    // elements it covers: with three entries, elements 3 and 4 keep their values. An empty list
    // counts as success and changes nothing.
    const std::size_t n = std::min<std::size_t>(material.size(), 5);
    if (n == 0) {
        return true;
    }
    // The light vector takes the place of material[0], which is used only if a component of the
    // vector is NaN.
    const bool lightValid =
        !std::isnan(m_lightVector.x()) && !std::isnan(m_lightVector.y()) && !std::isnan(m_lightVector.z());
    u->setElement(0, lightValid ? osg::Vec4f(m_lightVector, 0.0f) : material[0]);
    for (std::size_t i = 1; i < n; ++i) {
        u->setElement(static_cast<unsigned>(i), material[i]);
    }
    return true;
}

void ASGLWidget::setModelColorMask(osg::ref_ptr<osg::Node> geode, bool on)
{
    if (geode.valid()) {
        // A marked node is passed over by setModelColor and applyModelColor. A direct
        // setLightColor call still changes it.
        geode->setUserValue("modelShaderColorMask", on);
    }
}

void ASGLWidget::setModelMaterialMask(osg::ref_ptr<osg::Node> geode, bool on)
{
    if (geode.valid()) {
        // Only setModelMaterial looks at this mark, so a direct setMaterial call still works on
        // the node.
        geode->setUserValue("modelShaderMaterialMask", on);
    }
}

void ASGLWidget::setPointStyle(osg::ref_ptr<osg::Node> node, int size, osg::ref_ptr<osg::Texture2D> sprite)
{
    if (!node.valid()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    osg::StateSet* ss = node->getOrCreateStateSet();
    // The size is given twice: as the fixed point size on the node's state, and through
    // setPointSize for a program that sets its own. A size of 4 gives 4 in the first and 8 in the
    // uniform.
    ss->setAttribute(new osg::Point(static_cast<float>(size)));
    setPointSize(node, static_cast<float>(size));
    if (sprite.valid()) {
        // Blending lets the transparent parts of the sprite image show what lies behind. The point
        // sprite makes texture coordinates run across each point, without which the whole point
        // would take a single texel.
        ss->setMode(GL_BLEND, osg::StateAttribute::ON);
        ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                                                    GL_ONE_MINUS_SRC_ALPHA),
                                 osg::StateAttribute::ON);
        ss->setTextureAttributeAndModes(0, new osg::PointSprite, osg::StateAttribute::ON);
        ss->setTextureAttributeAndModes(0, sprite.get(), osg::StateAttribute::ON);
    } else {
        // Square points again: the sprite and its texture leave the node.
        ss->removeTextureAttribute(0, osg::StateAttribute::POINTSPRITE);
        ss->removeTextureAttribute(0, osg::StateAttribute::TEXTURE);
        // The modes are removed rather than switched off, so the node inherits them from its
        // parents again instead of forcing them off.
        ss->removeMode(GL_POINT_SPRITE_ARB);
        ss->removeTextureMode(0, GL_TEXTURE_2D);
        ss->removeAttribute(osg::StateAttribute::BLENDFUNC);
        ss->removeMode(GL_BLEND);
    }
}

void ASGLWidget::setRenderBin(osg::ref_ptr<osg::Node> node, int bin)
{
    if (node.valid()) {
        // Bins are drawn in ascending order of their number, so a higher one puts the node over
        // those drawn before it when depth testing allows.
        node->getOrCreateStateSet()->setRenderBinDetails(bin, "RenderBin", osg::StateSet::USE_RENDERBIN_DETAILS);
    }
}

void ASGLWidget::setDepthTest(osg::ref_ptr<osg::Node> node, bool on)
{
    if (node.valid()) {
        node->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, on ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
        // Once the geode itself has the wanted depth test, preparing for it is pointless and the
        // request goes. A request for the opposite value stays, since that state is still to come.
        m_depthTestsToPrepare.erase(std::remove_if(m_depthTestsToPrepare.begin(), m_depthTestsToPrepare.end(),
                                                   [&node, on](const auto& wanted) {
                                                       return wanted.first.get() == node.get() && wanted.second == on;
                                                   }),
                                    m_depthTestsToPrepare.end());
    }
}

void ASGLWidget::prepareDepthTest(osg::ref_ptr<osg::Geode> geode, bool on)
{
    if (!geode.valid()) {
        return;
    }
    // Each geode has at most one request and the latest value wins: asking for true and then false
    // leaves a single entry with false. The entry holds a reference, so the geode lives at least
    // until the request is dropped.
    for (auto& wanted : m_depthTestsToPrepare) {
        if (wanted.first == geode) {
            wanted.second = on;
            return;
        }
    }
    m_depthTestsToPrepare.emplace_back(geode, on);
}

// Under the scene lock, before the viewer draws: for each depth test asked
// for whose geode is shown with vertices, a sibling geode drawing the geode's
// first vertices with it, outside every pixel. It shares the geometry's
// arrays and state and copies the geode's state, so the renderer sees the
// very state the geode would be drawn with. Made again for every paint: the
// geode's look may have changed since the last.
std::vector<std::pair<osg::ref_ptr<osg::Group>, osg::ref_ptr<osg::Geode>>> ASGLWidget::attachStatePreparations()
{
    // Each pair names a sibling and the parent it was attached to, which is what is needed to
    // detach it again after drawing.
    std::vector<std::pair<osg::ref_ptr<osg::Group>, osg::ref_ptr<osg::Geode>>> attached;
    for (auto it = m_depthTestsToPrepare.begin(); it != m_depthTestsToPrepare.end();) {
        osg::Geode* geode = it->first.get();
        // A geode without a parent has left the scene, so its request is dropped for good,
        // together with the reference to it.
        if (geode->getNumParents() == 0) {
            it = m_depthTestsToPrepare.erase(it);
            continue;
        }
        osg::Geometry* geometry = modelGeometry(geode);
        const osg::Array* vertices = geometry != nullptr ? geometry->getVertexArray() : nullptr;
        osg::Group* parent = geode->getParent(0);
        const bool on = it->second;
        // Advancing before the checks lets the continue below keep the request: a hidden or still
        // empty geode is tried again at the next paint.
        ++it;
        if (geode->getNodeMask() == 0 || parent->getNodeMask() == 0 || vertices == nullptr ||
            vertices->getNumElements() == 0 || geometry->getNumPrimitiveSets() == 0) {
            continue;
        }
        // The shallow copy shares the vertex arrays but has its own list of primitive sets, so
        // clearing that list leaves the visible geometry as it is.
        osg::ref_ptr<osg::Geometry> once = new osg::Geometry(*geometry, osg::CopyOp::SHALLOW_COPY);
        once->removePrimitiveSet(0, once->getNumPrimitiveSets());
        // Three vertices are enough for one triangle, or three points, in the original mode. With
        // fewer in the array only those are used, so the draw never reads past its end.
        once->addPrimitiveSet(new osg::DrawArrays(geometry->getPrimitiveSet(0)->getMode(), 0,
                                                  std::min(vertices->getNumElements(), 3u)));
        // A few vertices make a bound too small to pass the cull.
        once->setCullingActive(false);
        osg::ref_ptr<osg::Geode> unseen = new osg::Geode;
        unseen->setCullingActive(false);
        // A state set of its own is needed because the depth test and the scissor below are
        // changed on it. On the shared one they would make the visible geode disappear.
        unseen->setStateSet(geode->getStateSet() != nullptr
                                ? new osg::StateSet(*geode->getStateSet(), osg::CopyOp::SHALLOW_COPY)
                                : new osg::StateSet);
        unseen->getStateSet()->setMode(GL_DEPTH_TEST, on ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
        // An empty scissor rectangle rejects every pixel, while the draw call and its state still
        // go through the renderer.
        unseen->getStateSet()->setAttributeAndModes(new osg::Scissor(0, 0, 0, 0), osg::StateAttribute::ON);
        unseen->addDrawable(once.get());
        parent->addChild(unseen.get());
        attached.emplace_back(parent, unseen);
    }
    return attached;
}

void ASGLWidget::setModelColor(const osg::Vec4f& colour)
{
    // The colour goes to unmarked nodes one at a time. Nodes without a lightColor uniform are left
    // as they are, because the result of setLightColor is not looked at.
    for (const auto& node : m_nodeList) {
        if (node.valid() && !userFlag(node.get(), "modelShaderColorMask")) {
            setLightColor(node, colour);
        }
    }
}

void ASGLWidget::setModelMaterial(const std::vector<osg::Vec4f>& material)
{
    for (const auto& node : m_nodeList) {
        // Uses a mark of its own, so a node can keep its material and still follow the common
        // colour, or the reverse.
        if (node.valid() && !userFlag(node.get(), "modelShaderMaterialMask")) {
            setMaterial(node, material);
        }
    }
}

void ASGLWidget::setWireframe(int mode)
{
    for (const auto& node : m_nodeList) {
        // Point clouds in the list lack the uniform and are simply left alone. There is no mark to
        // keep a node out of this call.
        setShowWireframe(node, mode);
    }
}

void ASGLWidget::setShowBackColor(bool on)
{
    // The switch travels in the alpha value, 1 for on and 0 for off. The showBackColor uniform is
    // not touched, and any back colour set for a single node is overwritten.
    const osg::Vec4f colour(0.368f, 76.0f / 255.0f, 0.272f, on ? 1.0f : 0.0f);
    for (const auto& node : m_nodeList) {
        setBackColor(node, colour);
    }
}

void ASGLWidget::applyModelColor(osg::ref_ptr<osg::Node> geode, const osg::Vec4f& colour)
{
    // Unlike setModelColor, this writes a colour for every vertex, with the selected ones in red.
    // It must run again after the selection or the vertices change, because the array is a
    // snapshot of both.
    if (!geode.valid() || userFlag(geode.get(), "modelShaderColorMask")) {
        return;
    }
    osg::Geometry* geometry = modelGeometry(geode.get());
    if (geometry == nullptr) {
        return;
    }
    auto* vertices = dynamic_cast<osg::Vec3Array*>(geometry->getVertexArray());
    if (vertices == nullptr || geometry->getStateSet() == nullptr) {
        return;
    }
    osg::Uniform* needLight = geometry->getStateSet()->getUniform("hasColorNeedLight");
    bool needLightOn = false;
    // Only a geometry whose hasColorNeedLight is on gets the array. For others, including those
    // without the uniform, the method ends with their colours untouched.
    if (needLight == nullptr || !needLight->get(needLightOn) || !needLightOn) {
        return;
    }
    if (geometry->getNumPrimitiveSets() == 0) {
        return;
    }
    const std::size_t n = vertices->size();
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array(static_cast<unsigned>(n));
    std::fill(colours->begin(), colours->end(), colour);
    // Stays empty when there is no selector, and all vertices then get the plain colour.
    SelectionResult selection;
    if (m_selectorHolder) {
        m_selectorHolder->fillSelection(selection);
    }
    // An alpha of -1 lies outside the range of ordinary colours, so selected vertices can be told
    // from red ones. It survives because the array holds floats; a byte format would lose it.
    const osg::Vec4f selected(1.0f, 0.0f, 0.0f, -1.0f);
    auto* elements = dynamic_cast<osg::DrawElementsUInt*>(geometry->getPrimitiveSet(0));
    // With an index list the selection names triangles, otherwise it names vertices. Only the
    // first primitive set is looked at, and it must hold 32-bit indices to count as a list.
    if (elements != nullptr && !elements->empty()) {
        const std::size_t count = elements->size();
        for (const std::uint32_t t : selection.indices) {
            // A stale selection may name triangles the mesh no longer has.
            const std::size_t first = 3u * static_cast<std::size_t>(t);
            // Triangle 2 uses entries 6, 7 and 8, which fit a list of 9. Triangle 3 would start at
            // 9 and is skipped.
            if (first + 2 >= count) {
                continue;
            }
            const GLuint a = (*elements)[first], b = (*elements)[first + 1], c = (*elements)[first + 2];
            // The indices come from the mesh data, so they are checked against the colour array
            // before writing. Colours belong to vertices, so a neighbour sharing a corner with a
            // selected triangle is tinted there too.
            if (a < n && b < n && c < n) {
                (*colours)[a] = selected;
                (*colours)[b] = selected;
                (*colours)[c] = selected;
            }
        }
    } else {
        for (const std::uint32_t i : selection.indices) {
            // Guards against a selection made while the cloud had more points than now.
            if (i < n) {
                (*colours)[i] = selected;
            }
        }
    }
    // The geometry takes its own reference to the new array and lets go of the old one. One colour
    // per vertex is required by this binding, which is why the array was sized from the vertices.
    geometry->setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
    colours->dirty();
    geometry->dirtyBound();
}

} // namespace nl
