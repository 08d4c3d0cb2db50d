#pragma once

#include <vector>

namespace osg {
class Geode;
class Geometry;
class Node;
} // namespace osg

namespace nl {

// The model geometry below a node: the tools read and colour the first
// geometry of the first geode met depth-first below the node they are given
// (a model node or the view's model group). Nodes the traversal mask hides
// are skipped.

// The first geode in a depth-first walk from node in child order (node
// itself when it is a geode); null for a null node or when there is none.
osg::Geode* findGeode(osg::Node* node);

// The first drawable of findGeode's geode when it is a geometry; null when
// there is no geode, it has no drawables, or its first drawable is not a
// geometry.
osg::Geometry* firstGeometry(osg::Node* node);

// Every drawable of findGeode's geode that is a geometry, in drawable order;
// empty when there is no geode.
std::vector<osg::Geometry*> geometries(osg::Node* node);

} // namespace nl
