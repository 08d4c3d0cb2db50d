#pragma once

#include "Vector3.h"

#include <osg/Vec3d>
#include <osg/Vec3f>
#include <osg/ref_ptr>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace osg {
class Billboard;
class Geode;
class Geometry;
class Group;
class Node;
class StateAttribute;
class Texture2D;
} // namespace osg
namespace osgText {
class Font;
class Text;
} // namespace osgText

namespace nl {

// A list of scan markers as the live scan hands it to the view: a kind and
// the markers, each with an id (-1 for none), a position and a normal.
struct MarkEntry
{
    int id = -1;
    DIZ::Vector3 position;
    DIZ::Vector3 normal;
};
struct MarkRecord
{
    int kind = 0;
    std::vector<MarkEntry> entries;
};

// A textured square of side 11 lying in the marker's plane. Facing 0: its
// front faces along the normal; facing 1: against it (back faces are
// culled). Style 1 is drawn without depth test in bin 11, every other style
// with depth test in bin 10.
class MarkerQuad
{
public:
    MarkerQuad(int style, int facing);
    void setPosition(double x, double y, double z);
    void setNormal(double x, double y, double z);
    void setPositionAndNormal(const osg::Vec3d& position, const osg::Vec3d& normal);
    void setTexture(osg::StateAttribute* texture);
    void setStyle(int style);
    int style() const { return m_style; }
    int facing() const { return m_facing; }
    osg::Geometry* geometry() const { return m_geometry.get(); }
    osg::Node* node() const;

private:
    void place();

    osg::ref_ptr<osg::Geometry> m_geometry;
    osg::Vec3d m_normal;
    osg::Vec3d m_position;
    int m_style;
    int m_facing;
};

// A textured square that always faces the viewer.
class MarkerBillboard
{
public:
    MarkerBillboard();
    void setPosition(const osg::Vec3d& position);
    void setTexture(osg::StateAttribute* texture);
    void setDepthTest(bool on);
    osg::Node* node() const;
    osg::Geometry* square() const { return m_square.get(); }

private:
    osg::ref_ptr<osg::Geometry> m_square;
    osg::ref_ptr<osg::Billboard> m_billboard;
    osg::Vec3d m_position;
};

// A larger viewer-facing square with the marker's id beside it.
class LabelledMarkerBillboard
{
public:
    explicit LabelledMarkerBillboard(osgText::Font* font);
    void setPosition(const osg::Vec3d& position);
    void setLabel(const std::string& label);
    void setTexture(osg::StateAttribute* texture);
    void setDepthTest(bool on);
    osg::Node* node() const;
    osgText::Text* label() const { return m_label.get(); }

private:
    osg::ref_ptr<osg::Geometry> m_square;
    osg::ref_ptr<osg::Billboard> m_billboard;
    osg::ref_ptr<osgText::Text> m_label;
    osg::ref_ptr<osg::Group> m_group;
    osg::Vec3d m_position;
    std::string m_text;
};

// The view's scan-marker glyphs. Glyph nodes are made once and reused: a
// drawing takes glyphs from free lists and hangs them into geode A or B,
// which the first drawing (and any after the parent lost them) puts under
// the parent group. Every drawing names its owner (the geode of the
// live mark set it shows); the owner's next drawing first gives back the
// glyphs of its previous one, so repeated live drawings replace their
// glyphs instead of adding more. clear gives back the glyphs of geode B,
// reset every glyph.
class MarkPool
{
public:
    using Owner = const void*;

    MarkPool(osg::Group* parent, osgText::Font* font);
    ~MarkPool();
    MarkPool(const MarkPool&) = delete;
    MarkPool& operator=(const MarkPool&) = delete;

    void setVisible(bool visible);
    // Texture of a picture file: 8-bit with 3 or 4 channels; anything else
    // (or a file that cannot be read) gives no texture for the key.
    void loadTexture(int key, const std::string& path);
    osg::Texture2D* texture(int key) const;

    void drawMarkRecord(Owner owner, const MarkRecord& record, bool showIds, bool depthTest);
    // Kind 1: one depth-test-free quad per marker in geode B; other kinds: a
    // two-sided glyph (front of the kind's picture, back picture) in geode A.
    void drawMarksWithNormal(Owner owner, const std::vector<osg::Vec3f>& positions,
                             const std::vector<osg::Vec3f>& normals, int kind);
    // Kind 4: billboards of picture 4 in geode B; others: picture 5 in geode A.
    void drawMarksWithoutNormal(Owner owner, const std::vector<osg::Vec3f>& positions, int kind, bool depthTest);
    void clear();
    void reset();

    osg::Geode* geodeA() const;
    osg::Geode* geodeB() const;
    // Glyph nodes made so far (in use or free).
    std::size_t glyphsMade() const;

private:
    template <class T>
    struct Stock
    {
        std::vector<std::unique_ptr<T>> made;
        std::vector<T*> free;
        std::vector<std::pair<Owner, T*>> active;
    };
    template <class T, class Make>
    T* take(Stock<T>& stock, Owner owner, osg::Geode* geode, Make make);
    template <class T>
    void giveBack(Stock<T>& stock, osg::Geode* geode, bool all, Owner owner);
    void giveBackOwner(Owner owner);
    void hangGeodes();

    osg::ref_ptr<osg::Group> m_parent;
    osg::ref_ptr<osg::Geode> m_geodeA;
    osg::ref_ptr<osg::Geode> m_geodeB;
    osg::ref_ptr<osgText::Font> m_font;
    Stock<MarkerQuad> m_style1Quads;
    Stock<MarkerQuad> m_backQuads;
    Stock<MarkerQuad> m_frontQuads;
    Stock<LabelledMarkerBillboard> m_labelled;
    Stock<MarkerBillboard> m_plain;
    Stock<MarkerBillboard> m_kind4;
    std::map<int, osg::ref_ptr<osg::Texture2D>> m_textures;
};

} // namespace nl
