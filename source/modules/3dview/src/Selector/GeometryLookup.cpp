#include "GeometryLookup.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/NodeVisitor>

namespace nl {

namespace {

// Finds the first geode depth-first and stops there.
class FindGeoNodeVisitor : public osg::NodeVisitor
{
public:
    FindGeoNodeVisitor() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}

    void apply(osg::Geode& geode) override
    {
        if (m_geode == nullptr) {
            m_geode = &geode;
        }
    }

    // Transforms, switches, cameras and other groups come here.
    void apply(osg::Group& group) override
    {
        for (unsigned i = 0; i < group.getNumChildren() && m_geode == nullptr; ++i) {
            if (osg::Node* child = group.getChild(i)) {
                child->accept(*this);
            }
        }
    }

    osg::Geode* geode() const { return m_geode; }

private:
    // Not a reference: the caller's node keeps the geode alive, and a
    // reference here would delete a geode nobody else referenced yet.
    osg::Geode* m_geode = nullptr;
};

} // namespace

osg::Geode* findGeode(osg::Node* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    FindGeoNodeVisitor visitor;
    node->accept(visitor);
    return visitor.geode();
}

osg::Geometry* firstGeometry(osg::Node* node)
{
    osg::Geode* geode = findGeode(node);
    if (geode == nullptr || geode->getNumDrawables() == 0) {
        return nullptr;
    }
    osg::Drawable* first = geode->getDrawable(0);
    return first != nullptr ? first->asGeometry() : nullptr;
}

std::vector<osg::Geometry*> geometries(osg::Node* node)
{
    std::vector<osg::Geometry*> list;
    osg::Geode* geode = findGeode(node);
    if (geode == nullptr) {
        return list;
    }
    for (unsigned i = 0; i < geode->getNumDrawables(); ++i) {
        osg::Drawable* drawable = geode->getDrawable(i);
        if (osg::Geometry* geometry = drawable != nullptr ? drawable->asGeometry() : nullptr) {
            list.push_back(geometry);
        }
    }
    return list;
}

} // namespace nl
