/*
 * Builds the camera pyramids' drawables and changes their look as they are selected or hovered.
 * Adding one bakes its pose and the current size into the vertices, then files its drawables and a
 * copy of its info under its id. Later changes of state go through changeState, which recolours
 * the wireframe and swaps the quad's texture but leaves the geometry alone. Mouse calls get the id
 * from values stored on the picked drawable. The records and the drawables are two maps over the
 * same ids and must change together.
 */
#include "PyramidLayer.h"

#include "PictureTexture.h"

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/PolygonMode>
#include <osg/Texture2D>
#include <osg/UserDataContainer>

#include <algorithm>
#include <array>

namespace nl {

namespace {

// Pyramid drawables never count in a bounding box or in the bound of the
// group that holds them: pyramids are sized from the models, must not grow
// the box they are sized by, and the homes frame the models alone. Without a
// bound of its own the geode is not culled as a whole; each drawable still is
// by its own bound.
class PyramidGeode : public osg::Geode
{
public:
    PyramidGeode() { setCullingActive(false); }

    void accept(osg::NodeVisitor& nv) override
    {
        // Turning the visitor away here matters as well as the empty bound below: a bounds visitor
        // would otherwise gather the drawables' own boxes.
        if (dynamic_cast<osg::ComputeBoundsVisitor*>(&nv) != nullptr) {
            return;
        }
        osg::Geode::accept(nv);
    }

    // A default sphere is invalid, and a parent group skips invalid bounds when it adds up its
    // own.
    osg::BoundingSphere computeBound() const override { return {}; }
};

// The pyramid in its own frame: the base rectangle p0..p3 in the x-z plane
// and the apex p4 on -y.
const std::array<osg::Vec3f, 5> kPyramidShape = {
    osg::Vec3f(-0.2f, 0.0f, -0.15f), osg::Vec3f(0.2f, 0.0f, -0.15f), osg::Vec3f(0.2f, 0.0f, 0.15f),
    osg::Vec3f(-0.2f, 0.0f, 0.15f), osg::Vec3f(0.0f, -0.4f, 0.0f)};

const osg::Vec4f kQuadColour(0.85f, 0.85f, 0.85f, 1.0f);

// The picture pointer refers into the PyramidInfo that lookOf was given, so a Look must not
// outlive that info.
struct Look
{
    osg::Vec4f colour;
    const std::string* picture = nullptr;
};

Look lookOf(const PyramidInfo& info, int state)
{
    switch (state) {
    case PyramidLayer::Normal:
        return {info.normalColor, &info.normalPicture};
    case PyramidLayer::Selected:
        return {info.selectColor, &info.selectPicture};
    case PyramidLayer::Hover:
        return {info.hoverColor, &info.hoverPicture};
    case PyramidLayer::Disabled:
        return {info.disableColor, &info.disablePicture};
    default:
        return {osg::Vec4f(0.0f, 0.0f, 0.0f, 0.0f), nullptr};
    }
}

// Both values are stored as int and must be read as int: getUserValue fails when the type differs.
void tag(osg::Drawable* drawable, const PyramidInfo& info)
{
    drawable->setUserValue("drawType", info.drawType);
    drawable->setUserValue("majorId", info.id);
}

void setOverlayModes(osg::StateSet* ss)
{
    // PROTECTED keeps a parent's OVERRIDE from switching lighting back on, so the colours show as
    // given.
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_BLEND, osg::StateAttribute::ON);
    ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
}

} // namespace

// The lambda is needed because readPictureTexture has a second parameter, and default arguments
// are lost when a function is stored as an object.
PyramidLayer::PyramidLayer(PictureReader reader)
    : m_reader(reader ? std::move(reader)
                      : PictureReader([](const std::string& path) { return readPictureTexture(path); })),
      m_geode(new PyramidGeode)
{
}

PyramidLayer::~PyramidLayer() = default;

osg::Geode* PyramidLayer::geode() const
{
    return m_geode.get();
}

osg::Geode* PyramidLayer::renewGeode()
{
    m_geode = new PyramidGeode;
    return m_geode.get();
}

void PyramidLayer::clear()
{
    m_geode->removeDrawables(0, m_geode->getNumDrawables());
    m_records.clear();
    m_drawables.clear();
}

// One state set serves every wireframe, made on first use. That works because the colour lies in
// the vertices; a change made here would show on all pyramids.
osg::StateSet* PyramidLayer::wireframeState()
{
    if (!m_wireframeState.valid()) {
        m_wireframeState = new osg::StateSet;
        setOverlayModes(m_wireframeState.get());
        m_wireframeState->setAttributeAndModes(
            new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::LINE));
    }
    return m_wireframeState.get();
}

void PyramidLayer::add(const PyramidInfo& info)
{
    if (m_records.count(info.id) != 0) {
        return;
    }
    // With size 1 the factor is 30, so the base measures 12 x 9 and the apex lies 12 away from it.
    // A later setSize does not touch pyramids already added.
    const double scale = 30.0 * static_cast<double>(m_size);
    // Vectors are rows, so the left factor acts first: rotate, scale, then pose. The inverse
    // quarter turn takes -y to +z, which puts the apex (0, -0.4, 0) at (0, 0, 12) in the pose's
    // frame for size 1.
    const osg::Matrixd local = osg::Matrixd::inverse(osg::Matrixd::rotate(osg::PI_2, osg::Vec3d(1.0, 0.0, 0.0))) *
                               osg::Matrixd::scale(scale, scale, scale);
    const osg::Matrixd m = local * info.pose;
    // Selection outranks the disabled look here; resetStates later brings such a pyramid to
    // Disabled.
    const int state = info.selected ? Selected : restState(info);
    const Look look = lookOf(info, state);
    std::vector<osg::ref_ptr<osg::Drawable>>& parts = m_drawables[info.id];

    osg::ref_ptr<osg::Geometry> wire = new osg::Geometry;
    auto* corners = new osg::Vec3Array;
    for (const osg::Vec3f& p : kPyramidShape) {
        // The product is formed in double and rounded to float only at the end, which limits the
        // rounding for poses far from the origin.
        corners->push_back(osg::Vec3f(osg::Vec3d(p) * m));
    }
    wire->setVertexArray(corners);
    wire->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    const GLushort sides[4][3] = {{0, 3, 4}, {2, 1, 4}, {3, 2, 4}, {0, 1, 4}};
    for (const auto& side : sides) {
        wire->addPrimitiveSet(new osg::DrawElementsUShort(GL_TRIANGLES, 3, side));
    }
    // One colour per vertex, all equal; changeState overwrites them in place.
    auto* colours = new osg::Vec4Array(kPyramidShape.size());
    std::fill(colours->begin(), colours->end(), look.colour);
    wire->setColorArray(colours, osg::Array::BIND_PER_VERTEX);
    wire->setUseDisplayList(false);
    wire->setUseVertexBufferObjects(true);
    wire->setStateSet(wireframeState());
    tag(wire.get(), info);
    m_geode->addDrawable(wire.get());
    parts.emplace_back(wire.get());

    // Only the starting look decides whether there is a quad. Without one, later states recolour
    // the wireframe and show no picture.
    if (look.picture != nullptr && !look.picture->empty()) {
        osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
        auto* base = new osg::Vec3Array;
        for (int i = 0; i < 4; ++i) {
            base->push_back(osg::Vec3f(osg::Vec3d(kPyramidShape[i]) * m));
        }
        quad->setVertexArray(base);
        quad->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
        auto* uv = new osg::Vec2Array;
        uv->push_back(osg::Vec2f(0.0f, 0.0f));
        uv->push_back(osg::Vec2f(1.0f, 0.0f));
        uv->push_back(osg::Vec2f(1.0f, 1.0f));
        uv->push_back(osg::Vec2f(0.0f, 1.0f));
        quad->setTexCoordArray(0, uv, osg::Array::BIND_PER_VERTEX);
        auto* grey = new osg::Vec4Array(4);
        std::fill(grey->begin(), grey->end(), kQuadColour);
        quad->setColorArray(grey, osg::Array::BIND_PER_VERTEX);
        quad->setUseDisplayList(false);
        quad->setUseVertexBufferObjects(true);
        osg::StateSet* ss = quad->getOrCreateStateSet();
        setOverlayModes(ss);
        // A picture that cannot be read still leaves the quad, drawn in its plain grey.
        if (osg::Texture2D* picture = texture(*look.picture)) {
            ss->setTextureAttributeAndModes(0, picture, osg::StateAttribute::ON);
        }
        tag(quad.get(), info);
        m_geode->addDrawable(quad.get());
        parts.emplace_back(quad.get());
    }
    // The copy of the info supplies the colours and picture paths of the other states later on.
    m_records[info.id] = Record{info, state};
}

void PyramidLayer::remove(int id)
{
    auto it = m_drawables.find(id);
    if (it == m_drawables.end()) {
        return;
    }
    for (const auto& drawable : it->second) {
        m_geode->removeDrawable(drawable.get());
    }
    m_drawables.erase(it);
    m_records.erase(id);
}

// Other pyramids keep their state, so several can be selected at once; selectPicked is the call
// that leaves just one.
void PyramidLayer::select(int id)
{
    changeState(id, Selected);
}

void PyramidLayer::resetStates()
{
    // Changing states inside the loop is allowed because changeState neither adds nor erases
    // records.
    for (const auto& [id, record] : m_records) {
        changeState(id, restState(record.info));
    }
}

void PyramidLayer::setVisible(bool visible)
{
    // Mask 0 hides the geode from intersection visitors as well as from drawing, so hidden
    // pyramids cannot be picked.
    m_geode->setNodeMask(visible ? 1u : 0u);
}

int PyramidLayer::pickedId(const osg::Node* drawable)
{
    int drawType = -1;
    int id = -1;
    if (drawable == nullptr || !drawable->getUserValue("drawType", drawType) || drawType != 0 ||
        !drawable->getUserValue("majorId", id)) {
        // -1 stands for no pyramid: changeState ignores negative ids.
        return -1;
    }
    return id;
}

void PyramidLayer::clearHovers()
{
    for (const auto& [id, record] : m_records) {
        if (record.state == Hover) {
            // Normal is the right state to return to, since hover starts only from Normal.
            changeState(id, Normal);
        }
    }
}

void PyramidLayer::hover(const osg::Node* drawable)
{
    int drawType = -1;
    if (drawable == nullptr || !drawable->getUserValue("drawType", drawType) || drawType != 0) {
        return;
    }
    // Other hovers end even when the pyramid under the pointer is selected or disabled and so does
    // not hover itself.
    clearHovers();
    const int id = pickedId(drawable);
    if (state(id) == Normal) {
        changeState(id, Hover);
    }
}

void PyramidLayer::unhover(const osg::Node* drawable)
{
    const int id = pickedId(drawable);
    if (state(id) == Hover) {
        changeState(id, Normal);
    }
}

void PyramidLayer::selectPicked(const osg::Node* drawable)
{
    int drawType = -1;
    if (drawable == nullptr || !drawable->getUserValue("drawType", drawType) || drawType != 0) {
        return;
    }
    // The reset comes first, or it would undo the new selection. If 3 is selected and 7 is picked,
    // 3 goes to its rest state and then 7 is selected.
    resetStates();
    changeState(pickedId(drawable), Selected);
}

int PyramidLayer::state(int id) const
{
    auto it = m_records.find(id);
    return it == m_records.end() ? NoPyramid : it->second.state;
}

// The pointers are not owning; they are good only while the pyramid stays in the layer or
// something else holds its drawables.
std::vector<osg::Drawable*> PyramidLayer::drawablesOf(int id) const
{
    std::vector<osg::Drawable*> out;
    auto it = m_drawables.find(id);
    if (it != m_drawables.end()) {
        for (const auto& d : it->second) {
            out.push_back(d.get());
        }
    }
    return out;
}

osg::Texture2D* PyramidLayer::texture(const std::string& path)
{
    auto it = m_textures.find(path);
    if (it == m_textures.end()) {
        osg::ref_ptr<osg::Texture2D> t = path.empty() ? nullptr : m_reader(path);
        if (t.valid()) {
            // These replace the filters the reader set, so the default reader's linear ones do not
            // last.
            t->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST_MIPMAP_NEAREST);
            t->setFilter(osg::Texture::MAG_FILTER, osg::Texture::NEAREST);
        }
        // A null result is stored too, which spares reading a bad file again. The cache owns the
        // texture, and pyramids with the same path share it.
        it = m_textures.emplace(path, t).first;
    }
    return it->second.get();
}

// The pyramid's drawables are found through its id, never through their
// positions in the geode: a pyramid without picture has one drawable only.
void PyramidLayer::changeState(int id, int state)
{
    if (id < 0) {
        return;
    }
    auto record = m_records.find(id);
    auto parts = m_drawables.find(id);
    if (record == m_records.end() || parts == m_drawables.end() || parts->second.empty() ||
        record->second.state == state) {
        return;
    }
    record->second.state = state;
    const Look look = lookOf(record->second.info, state);
    // Index 0 is the wireframe and index 1 the quad, the order in which add files them.
    if (osg::Geometry* wire = parts->second[0]->asGeometry()) {
        if (auto* colours = dynamic_cast<osg::Vec4Array*>(wire->getColorArray())) {
            for (auto& c : *colours) {
                c = look.colour;
            }
            // Without dirty the buffer object would keep the old colours on the graphics card.
            colours->dirty();
            wire->setColorArray(colours, osg::Array::BIND_PER_VERTEX);
        }
    }
    if (parts->second.size() > 1 && look.picture != nullptr) {
        // When the new look's picture is empty or unreadable, the quad keeps the texture it had.
        if (osg::Texture2D* picture = texture(*look.picture)) {
            parts->second[1]->getOrCreateStateSet()->setTextureAttributeAndModes(0, picture, osg::StateAttribute::ON);
        }
    }
}

} // namespace nl
