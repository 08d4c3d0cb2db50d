#pragma once

#include "PyramidInfo.h"

#include <osg/ref_ptr>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace osg {
class Drawable;
class Geode;
class Node;
class StateSet;
class Texture2D;
} // namespace osg

namespace nl {

// The camera pyramids of a scan's frames: per pyramid a wireframe (base
// rectangle and apex) and, when its look has a picture, a picture quad in
// the base. All drawables hang in one geode that bounding-box computations
// skip; both drawables of a pyramid carry "majorId" (the id) and "drawType".
//
// States: 0 normal, 1 selected, 2 hover, 3 disabled (4: no such pyramid).
// A pyramid made with enabled false rests in state 3 and only a selection
// takes it out of there; hovering is for pyramids at rest in state 0.
// Pictures are read once per path (failures too) through the reader.
//
// Not thread-safe: the view uses it on the GUI thread under its scene lock.
class PyramidLayer
{
public:
    enum State { Normal = 0, Selected = 1, Hover = 2, Disabled = 3, NoPyramid = 4 };
    using PictureReader = std::function<osg::ref_ptr<osg::Texture2D>(const std::string& path)>;

    // Without a reader pictures are read with readPictureTexture.
    explicit PyramidLayer(PictureReader reader = {});
    ~PyramidLayer();
    PyramidLayer(const PyramidLayer&) = delete;
    PyramidLayer& operator=(const PyramidLayer&) = delete;

    osg::Geode* geode() const;
    // Replaces the layer's geode by a new empty one (the caller hangs it in
    // the scene) and returns it.
    osg::Geode* renewGeode();
    // Takes every pyramid away; the picture cache stays.
    void clear();
    // Size unit: a pyramid's shape is scaled by 30 size units; the view
    // takes the unit from the size of its models.
    float size() const { return m_size; }
    void setSize(float size) { m_size = size; }

    // Adds a pyramid; an id already present is ignored.
    void add(const PyramidInfo& info);
    // Ids without a pyramid are ignored.
    void remove(int id);
    void select(int id);
    // Every pyramid back to its rest state (normal, or disabled).
    void resetStates();
    void setVisible(bool visible);
    // A picked drawable with "drawType" 0: hover clears every other hover
    // and hovers its pyramid when that rests in state 0; unhover ends its
    // hover; selectPicked resets every pyramid and selects its one. Other
    // drawables change nothing.
    void hover(const osg::Node* drawable);
    void unhover(const osg::Node* drawable);
    void selectPicked(const osg::Node* drawable);

    int state(int id) const;
    std::size_t count() const { return m_records.size(); }
    // The pyramid's wireframe, then its picture quad when it has one.
    std::vector<osg::Drawable*> drawablesOf(int id) const;
    // The cached texture of a picture (read on first use); null when the
    // picture cannot be read.
    osg::Texture2D* texture(const std::string& path);

private:
    struct Record
    {
        PyramidInfo info;
        int state = Normal;
    };
    static int restState(const PyramidInfo& info) { return info.enabled ? Normal : Disabled; }
    static int pickedId(const osg::Node* drawable);
    void changeState(int id, int state);
    void clearHovers();
    osg::StateSet* wireframeState();

    PictureReader m_reader;
    osg::ref_ptr<osg::Geode> m_geode;
    std::map<int, Record> m_records;
    std::map<int, std::vector<osg::ref_ptr<osg::Drawable>>> m_drawables;
    std::unordered_map<std::string, osg::ref_ptr<osg::Texture2D>> m_textures;
    osg::ref_ptr<osg::StateSet> m_wireframeState;
    float m_size = 1.0f;
};

} // namespace nl
