#pragma once

#include "TextureViewSource.h"

#include <Eigen/Core>

#include <memory>
#include <vector>

namespace AS {
namespace SLAM {

// The views of several scans for one mesh: each source is placed by a 4x4
// rigid pose that takes the scan's coordinates into the mesh's coordinates
// (for a merged model, the pose the scan had in the merge). The views are
// numbered source by source in the order added; view i of a source keeps its
// image and intrinsics, its world-to-camera transform becomes
// worldToCamera * pose^-1.
class TextureViewSet final : public TextureViewSource
{
public:
    TextureViewSet() = default;

    // False (nothing added) for a null source or a pose that is not
    // invertible.
    bool add(std::shared_ptr<const TextureViewSource> source, const Eigen::Matrix4d& scanToMesh);

    int count() const override;
    bool view(int i, TextureView& out) const override;

private:
    struct Entry
    {
        std::shared_ptr<const TextureViewSource> source;
        Eigen::Matrix4d meshToScan;
    };
    std::vector<Entry> m_entries;
};

} // namespace SLAM
} // namespace AS
