/*
 * Draws scan markers as textured glyphs that are kept and reused between drawings. Each draw
 * method shows the pool, gives back the owner's former glyphs, takes up to two per marker from the
 * stock for its sort, sets them up and finally makes sure both geodes hang under the parent. A
 * reused glyph still has its old position, picture and depth state, so a drawing has to set again
 * whatever may differ. Textures are looked up by number at drawing time, so loadTexture() has to
 * come before the drawing that needs the picture.
 */
#include "MarkPool.h"

#include "PictureTexture.h"

#include <osg/Billboard>
#include <osg/BlendFunc>
#include <osg/CullFace>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/Texture2D>
#include <osgText/Font>
#include <osgText/Text>

#include <algorithm>

namespace nl {

namespace {

osg::Vec2Array* unitTexCoords()
{
    auto* uv = new osg::Vec2Array;
    uv->push_back(osg::Vec2f(0.0f, 0.0f));
    uv->push_back(osg::Vec2f(1.0f, 0.0f));
    uv->push_back(osg::Vec2f(1.0f, 1.0f));
    uv->push_back(osg::Vec2f(0.0f, 1.0f));
    return uv;
}

// The picture's own colours: white, whatever colour an earlier drawable left.
void setWhite(osg::Geometry* square)
{
    auto* colours = new osg::Vec4Array;
    colours->push_back(osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    square->setColorArray(colours, osg::Array::BIND_OVERALL);
}

// Null takes the picture off unit 0, which matters for a reused glyph that still carries one from
// an earlier drawing.
void setSquareTexture(osg::Geometry* square, osg::StateAttribute* texture)
{
    osg::StateSet* ss = square->getOrCreateStateSet();
    if (texture != nullptr) {
        ss->setTextureAttributeAndModes(0, texture, osg::StateAttribute::ON);
    } else {
        ss->removeTextureAttribute(0, osg::StateAttribute::TEXTURE);
    }
}

// A viewer-facing square of the given half side in the billboard's x-z
// plane, carried by a billboard that turns about its position.
osg::ref_ptr<osg::Geometry> billboardSquare(float h)
{
    osg::ref_ptr<osg::Geometry> square = new osg::Geometry;
    auto* vertices = new osg::Vec3Array;
    // Counter-clockwise as seen from -y, the side osg::Billboard turns to the viewer by default
    // and the side the normal points to.
    vertices->push_back(osg::Vec3f(-h, 0.0f, -h));
    vertices->push_back(osg::Vec3f(h, 0.0f, -h));
    vertices->push_back(osg::Vec3f(h, 0.0f, h));
    vertices->push_back(osg::Vec3f(-h, 0.0f, h));
    square->setVertexArray(vertices);
    auto* normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, -1.0f, 0.0f));
    square->setNormalArray(normals, osg::Array::BIND_OVERALL);
    square->setTexCoordArray(0, unitTexCoords(), osg::Array::BIND_PER_VERTEX);
    setWhite(square.get());
    square->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    square->setUseDisplayList(false);
    osg::StateSet* ss = square->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    return square;
}

osg::ref_ptr<osg::Billboard> carrier(osg::Geometry* square)
{
    osg::ref_ptr<osg::Billboard> billboard = new osg::Billboard;
    billboard->setMode(osg::Billboard::POINT_ROT_EYE);
    // The square is drawable 0 of its billboard; the setPosition() methods move it by that index.
    billboard->addDrawable(square, osg::Vec3f());
    return billboard;
}

} // namespace

// --- MarkerQuad

MarkerQuad::MarkerQuad(int style, int facing) : m_style(style), m_facing(facing)
{
    m_geometry = new osg::Geometry;
    m_geometry->setVertexArray(new osg::Vec3Array(4));
    m_geometry->setTexCoordArray(0, unitTexCoords(), osg::Array::BIND_PER_VERTEX);
    setWhite(m_geometry.get());
    auto* indices = new osg::DrawElementsUInt(GL_QUADS);
    for (unsigned i = 0; i < 4; ++i) {
        indices->push_back(i);
    }
    m_geometry->addPrimitiveSet(indices);
    m_geometry->setUseDisplayList(false);
    osg::StateSet* ss = m_geometry->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    // Culling lets a facing 0 and a facing 1 quad share one place, with just one of them seen from
    // either side.
    ss->setAttributeAndModes(new osg::CullFace(osg::CullFace::BACK), osg::StateAttribute::ON);
    // Has to follow setRenderingHint(), which itself selects bin 10; the other way round, style 1
    // would lose its bin 11.
    setStyle(style);
    place();
}

void MarkerQuad::setStyle(int style)
{
    m_style = style;
    osg::StateSet* ss = m_geometry->getOrCreateStateSet();
    // Both branches set the mode and the bin, since a quad may change style in either direction.
    // Bin 11 is drawn after bin 10, so a style 1 quad also covers markers of the other styles.
    if (style == 1) {
        ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
        ss->setRenderBinDetails(11, "DepthSortedBin");
    } else {
        ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
        ss->setRenderBinDetails(10, "DepthSortedBin");
    }
}

void MarkerQuad::setPosition(double x, double y, double z)
{
    m_position.set(x, y, z);
    place();
}

void MarkerQuad::setNormal(double x, double y, double z)
{
    m_normal.set(x, y, z);
    place();
}

void MarkerQuad::setPositionAndNormal(const osg::Vec3d& position, const osg::Vec3d& normal)
{
    m_position = position;
    m_normal = normal;
    place();
}

void MarkerQuad::setTexture(osg::StateAttribute* texture) { setSquareTexture(m_geometry.get(), texture); }

osg::Node* MarkerQuad::node() const { return m_geometry.get(); }

// The corners turned from +Z onto the normal and moved to the position. A
// zero normal keeps the square in the x-y plane.
void MarkerQuad::place()
{
    // kFront runs counter-clockwise seen from +z and kBack clockwise, so the front face of kBack
    // looks along -z before the turn. With facing 0, normal (0, 0, 1) and position (10, 20, 0) the
    // first corner (-5.5, -5.5) lands at (4.5, 14.5, 0).
    static const float kFront[4][2] = {{-5.5f, -5.5f}, {5.5f, -5.5f}, {5.5f, 5.5f}, {-5.5f, 5.5f}};
    static const float kBack[4][2] = {{-5.5f, 5.5f}, {5.5f, 5.5f}, {5.5f, -5.5f}, {-5.5f, -5.5f}};
    osg::Matrixd m;
    if (m_normal.length2() > 0.0) {
        m.makeRotate(osg::Vec3d(0.0, 0.0, 1.0), m_normal);
    }
    // Set after makeRotate(), which overwrites the whole matrix; a corner is thus turned about the
    // origin first and then moved.
    m.setTrans(m_position);
    const auto& corners = m_facing == 1 ? kBack : kFront;
    auto* vertices = static_cast<osg::Vec3Array*>(m_geometry->getVertexArray());
    for (int i = 0; i < 4; ++i) {
        (*vertices)[i] = osg::Vec3f(osg::Vec3d(corners[i][0], corners[i][1], 0.0) * m);
    }
    vertices->dirty();
    m_geometry->dirtyBound();
}

// --- MarkerBillboard

MarkerBillboard::MarkerBillboard()
{
    m_square = billboardSquare(4.0f);
    m_billboard = carrier(m_square.get());
}

void MarkerBillboard::setPosition(const osg::Vec3d& position)
{
    m_position = position;
    m_square->getVertexArray()->dirty();
    m_billboard->setPosition(0, osg::Vec3f(position));
    m_billboard->dirtyBound();
}

void MarkerBillboard::setTexture(osg::StateAttribute* texture) { setSquareTexture(m_square.get(), texture); }

void MarkerBillboard::setDepthTest(bool on)
{
    m_square->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, on ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
}

osg::Node* MarkerBillboard::node() const { return m_billboard.get(); }

// --- LabelledMarkerBillboard

LabelledMarkerBillboard::LabelledMarkerBillboard(osgText::Font* font)
{
    m_square = billboardSquare(8.0f);
    // Replaces the bin 10 that billboardSquare() chose through its rendering hint, so labelled
    // squares are drawn after plain ones.
    m_square->getOrCreateStateSet()->setRenderBinDetails(11, "DepthSortedBin");
    m_billboard = carrier(m_square.get());
    m_label = new osgText::Text;
    m_label->setFont(font);
    m_label->setCharacterSize(20.0f);
    m_label->setAutoRotateToScreen(true);
    m_label->setAxisAlignment(osgText::Text::SCREEN);
    osg::ref_ptr<osg::Geode> labelGeode = new osg::Geode;
    labelGeode->addDrawable(m_label.get());
    labelGeode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    m_group = new osg::Group;
    m_group->addChild(m_billboard.get());
    m_group->addChild(labelGeode.get());
}

void LabelledMarkerBillboard::setPosition(const osg::Vec3d& position)
{
    m_position = position;
    m_square->getVertexArray()->dirty();
    m_billboard->setPosition(0, osg::Vec3f(position));
    m_billboard->dirtyBound();
    // The offset is in world axes, not screen axes, so where the label appears relative to the
    // square changes with the view direction.
    m_label->setPosition(osg::Vec3f(position + osg::Vec3d(10.0, 0.0, 10.0)));
}

void LabelledMarkerBillboard::setLabel(const std::string& label)
{
    m_text = label;
    m_label->setText(label);
    m_label->setPosition(osg::Vec3f(m_position + osg::Vec3d(10.0, 0.0, 10.0)));
}

void LabelledMarkerBillboard::setTexture(osg::StateAttribute* texture) { setSquareTexture(m_square.get(), texture); }

// Applies to the square alone; the label's text keeps the depth state it inherits.
void LabelledMarkerBillboard::setDepthTest(bool on)
{
    m_square->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, on ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
}

osg::Node* LabelledMarkerBillboard::node() const { return m_group.get(); }

// --- MarkPool

MarkPool::MarkPool(osg::Group* parent, osgText::Font* font) : m_parent(parent), m_font(font)
{
    m_geodeA = new osg::Geode;
    m_geodeA->setName("marks_a");
    m_geodeB = new osg::Geode;
    m_geodeB->setName("marks_b");
}

// Defined here because the osg types are only forward-declared in the header, and releasing a
// ref_ptr needs the full type.
MarkPool::~MarkPool() = default;

// Hides by node mask, so the glyphs stay active with their owners; the next drawing, whoever owns
// it, shows the whole pool again.
void MarkPool::setVisible(bool visible)
{
    m_geodeA->setNodeMask(visible ? 1u : 0u);
    m_geodeB->setNodeMask(visible ? 1u : 0u);
}

void MarkPool::loadTexture(int key, const std::string& path)
{
    osg::ref_ptr<osg::Texture2D> picture = readPictureTexture(path);
    if (picture.valid()) {
        m_textures[key] = picture;
    } else {
        // A failed load drops the key's earlier picture as well; glyphs already drawn keep it
        // through their own reference until they are set up again.
        m_textures.erase(key);
    }
}

osg::Texture2D* MarkPool::texture(int key) const
{
    const auto it = m_textures.find(key);
    return it == m_textures.end() ? nullptr : it->second.get();
}

// Hands out a free glyph or makes one, and hangs its node into the geode. Made glyphs stay owned
// by stock.made, whose unique_ptrs keep the raw pointers in free and active valid when the vector
// grows. A glyph is in either free or active: if a sole owner draws 5 plain markers, then 3, then
// 4, the pool makes 5 glyphs in all.
template <class T, class Make>
T* MarkPool::take(Stock<T>& stock, Owner owner, osg::Geode* geode, Make make)
{
    T* glyph = nullptr;
    if (!stock.free.empty()) {
        glyph = stock.free.back();
        stock.free.pop_back();
    } else {
        stock.made.push_back(make());
        glyph = stock.made.back().get();
    }
    stock.active.emplace_back(owner, glyph);
    geode->addChild(glyph->node());
    return glyph;
}

// Compacts active in place while handing glyphs to free. With owners p, q, p and p given back, q's
// entry moves to slot 0 and the two leftover slots are erased. When all is true, owner is ignored.
template <class T>
void MarkPool::giveBack(Stock<T>& stock, osg::Geode* geode, bool all, Owner owner)
{
    auto keep = stock.active.begin();
    for (auto it = stock.active.begin(); it != stock.active.end(); ++it) {
        if (all || it->first == owner) {
            geode->removeChild(it->second->node());
            stock.free.push_back(it->second);
        } else {
            *keep++ = *it;
        }
    }
    stock.active.erase(keep, stock.active.end());
}

// Each stock has to be paired with the geode its glyphs were hung into by take(). With the wrong
// geode a glyph would count as free and yet stay on show.
void MarkPool::giveBackOwner(Owner owner)
{
    giveBack(m_style1Quads, m_geodeB.get(), false, owner);
    giveBack(m_kind4, m_geodeB.get(), false, owner);
    giveBack(m_backQuads, m_geodeA.get(), false, owner);
    giveBack(m_frontQuads, m_geodeA.get(), false, owner);
    giveBack(m_labelled, m_geodeA.get(), false, owner);
    giveBack(m_plain, m_geodeA.get(), false, owner);
}

void MarkPool::hangGeodes()
{
    if (!m_parent.valid()) {
        return;
    }
    for (osg::Geode* geode : {m_geodeA.get(), m_geodeB.get()}) {
        if (!m_parent->containsNode(geode)) {
            m_parent->addChild(geode);
        }
    }
}

void MarkPool::drawMarkRecord(Owner owner, const MarkRecord& record, bool showIds, bool depthTest)
{
    setVisible(true);
    giveBackOwner(owner);
    for (const MarkEntry& entry : record.entries) {
        const osg::Vec3d position(entry.position.x, entry.position.y, entry.position.z);
        // A marker with an id is shown with its label or not at all: with showIds false, ids 7 and
        // -1 leave just the plain billboard of the second.
        if (entry.id != -1) {
            if (!showIds) {
                continue;
            }
            LabelledMarkerBillboard* glyph = take(m_labelled, owner, m_geodeA.get(), [this] {
                return std::make_unique<LabelledMarkerBillboard>(m_font.get());
            });
            glyph->setPosition(position);
            glyph->setLabel(std::to_string(entry.id));
            glyph->setTexture(texture(6));
            glyph->setDepthTest(depthTest);
        } else {
            MarkerBillboard* glyph =
                take(m_plain, owner, m_geodeA.get(), [] { return std::make_unique<MarkerBillboard>(); });
            glyph->setPosition(position);
            glyph->setTexture(texture(5));
            glyph->setDepthTest(depthTest);
        }
    }
    hangGeodes();
}

void MarkPool::drawMarksWithNormal(Owner owner, const std::vector<osg::Vec3f>& positions,
                                   const std::vector<osg::Vec3f>& normals, int kind)
{
    setVisible(true);
    giveBackOwner(owner);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const osg::Vec3d position(positions[i]);
        // A marker without a normal lies in the x-y plane.
        const osg::Vec3d normal = i < normals.size() ? osg::Vec3d(normals[i]) : osg::Vec3d();
        // Style 1 quads have a stock of their own because they hang in geode B, which clear()
        // empties without touching the two-sided glyphs.
        if (kind == 1) {
            MarkerQuad* quad =
                take(m_style1Quads, owner, m_geodeB.get(), [] { return std::make_unique<MarkerQuad>(1, 0); });
            quad->setTexture(texture(1));
            quad->setPositionAndNormal(position, normal);
            continue;
        }
        MarkerQuad* front =
            take(m_frontQuads, owner, m_geodeA.get(), [kind] { return std::make_unique<MarkerQuad>(kind, 0); });
        // Front quads are shared by the kinds other than 1, so one last used for kind 2 may now
        // serve kind 3.
        if (front->style() != kind) {
            front->setStyle(kind);
        }
        front->setTexture(texture(kind));
        front->setPositionAndNormal(position, normal);
        MarkerQuad* back =
            take(m_backQuads, owner, m_geodeA.get(), [] { return std::make_unique<MarkerQuad>(3, 1); });
        back->setTexture(texture(3));
        back->setPositionAndNormal(position, normal);
    }
    hangGeodes();
}

void MarkPool::drawMarksWithoutNormal(Owner owner, const std::vector<osg::Vec3f>& positions, int kind,
                                      bool depthTest)
{
    setVisible(true);
    giveBackOwner(owner);
    for (const osg::Vec3f& p : positions) {
        MarkerBillboard* glyph = kind == 4 ? take(m_kind4, owner, m_geodeB.get(),
                                                  [] { return std::make_unique<MarkerBillboard>(); })
                                           : take(m_plain, owner, m_geodeA.get(),
                                                  [] { return std::make_unique<MarkerBillboard>(); });
        glyph->setPosition(osg::Vec3d(p));
        glyph->setTexture(texture(kind == 4 ? 4 : 5));
        glyph->setDepthTest(depthTest);
    }
    hangGeodes();
}

// Glyphs go back to their stocks first, since emptying the geode alone would leave them listed as
// active. The final sweep takes out whatever else was put into geode B through geodeB().
void MarkPool::clear()
{
    giveBack(m_style1Quads, m_geodeB.get(), true, nullptr);
    giveBack(m_kind4, m_geodeB.get(), true, nullptr);
    m_geodeB->removeChildren(0, m_geodeB->getNumChildren());
}

// The glyphs made and the textures loaded stay, so a drawing after reset() needs no new glyphs up
// to the former number of its sort.
void MarkPool::reset()
{
    giveBack(m_style1Quads, m_geodeB.get(), true, nullptr);
    giveBack(m_kind4, m_geodeB.get(), true, nullptr);
    giveBack(m_backQuads, m_geodeA.get(), true, nullptr);
    giveBack(m_frontQuads, m_geodeA.get(), true, nullptr);
    giveBack(m_labelled, m_geodeA.get(), true, nullptr);
    giveBack(m_plain, m_geodeA.get(), true, nullptr);
    m_geodeA->removeChildren(0, m_geodeA->getNumChildren());
    m_geodeB->removeChildren(0, m_geodeB->getNumChildren());
}

osg::Geode* MarkPool::geodeA() const { return m_geodeA.get(); }
osg::Geode* MarkPool::geodeB() const { return m_geodeB.get(); }

std::size_t MarkPool::glyphsMade() const
{
    return m_style1Quads.made.size() + m_backQuads.made.size() + m_frontQuads.made.size() + m_labelled.made.size() +
           m_plain.made.size() + m_kind4.made.size();
}

} // namespace nl
