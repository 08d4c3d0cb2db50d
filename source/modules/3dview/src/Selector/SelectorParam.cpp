#include "SelectorParam.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include <osg/Node>

namespace nl {

// Out of line so that users of the record need no scene-graph headers.
SelectorParam::SelectorParam() = default;
SelectorParam::SelectorParam(const SelectorParam&) = default;
SelectorParam::SelectorParam(SelectorParam&&) noexcept = default;
SelectorParam& SelectorParam::operator=(const SelectorParam&) = default;
SelectorParam& SelectorParam::operator=(SelectorParam&&) noexcept = default;
SelectorParam::~SelectorParam() = default;

} // namespace nl
