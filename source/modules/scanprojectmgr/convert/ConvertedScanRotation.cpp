/*
 * Adapts a converted scan to another sensor rotation code. The frame files are turned first, then
 * one matrix is built from the old and new codes and applied to each listed model, which is
 * loaded, counted, turned and written back through the replacing exports. A model that cannot be
 * read or turned does not stop the others.
 */
#include "ConvertedScanRotation.h"

#include "ConvertedModelExport.h"
#include "FrameFileConversion.h"
#include "GeometryTransform.h"
#include "IModelIOer.h"
#include "LogRecord.h"
#include "Util.h"

namespace nl {

// Several model indices share a code: index 2 gives 0, index 14 gives 1, index 7 gives 3 and index
// 5 falls to the default, -1.
int rotateTypeFromSerial(const std::string& serial, bool enabled)
{
    if (serial.empty() || !enabled) {
        return -1;
    }
    switch (util::modelIndexFromSerial(serial)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 15:
    case 16:
    case 22:
        return 0;
    case 6:
    case 7:
    case 9:
        return 3;
    case 8:
    case 14:
    case 19:
        return 1;
    default:
        return -1;
    }
}

bool rotateConvertedModels(const std::string& folder, const std::vector<std::string>& pointClouds,
                           const std::vector<std::string>& meshes, std::vector<int>& pointCounts,
                           std::vector<std::pair<int, int>>& meshCounts, int oldRotation, int newRotation,
                           const std::string& frameSubfolder)
{
    // 1. Frames are converted in every case.
    AS::FrameFileConversion::ConvertFrameFilesBySensorRotateType(util::joinPath(folder, frameSubfolder),
                                                                 oldRotation, newRotation);

    // 2.
    DIZ::Matrix4x4 transform = AS::FrameFileConversion::SensorRotateMatrix(newRotation) *
                               AS::FrameFileConversion::SensorRotateMatrix(oldRotation).AffineInverse();
    // For example, from -1 to 3 the matrix is R(3) x inverse(R(-1)) x inverse(R(0)), while from 1
    // to 3 it is just R(3) x inverse(R(1)).
    if (oldRotation == -1) {
        transform = transform * AS::FrameFileConversion::SensorRotateMatrix(0).AffineInverse();
    }
    // Only the pair -1 to 0 skips the rewrite; the models are still loaded for their counts. Equal
    // codes such as 1 and 1 do rewrite.
    const bool rewrite = !(oldRotation == -1 && newRotation == 0);

    // 3.
    pointCounts.assign(pointClouds.size(), 0);
    // Sized before loading so that entry i belongs to name i even when earlier files are skipped.
    meshCounts.assign(meshes.size(), std::make_pair(0, 0));

    // 4, 5. One model in memory at a time.
    const std::shared_ptr<IModelIOer> ioer = createModelIOer();
    for (std::size_t i = 0; i < pointClouds.size(); ++i) {
        const std::string path = util::joinPath(folder, pointClouds[i]);
        std::shared_ptr<DIZ::PointCloud> cloud;
        std::shared_ptr<DIZ::TriMesh> mesh;
        std::string texture;
        ioer->import(path, cloud, mesh, texture);
        if (!cloud) {
            continue;
        }
        // Counted before turning, so the count stands even if the turn or the write fails.
        pointCounts[i] = cloud->GetPointCount();
        if (rewrite) {
            if (DIZ::TransformPointCloud(*cloud, transform) == 0) {
                exportPointCloudReplacing(*ioer, cloud, path);
            } else {
                NL_WARN << "Convert project: point cloud '" << path << "' could not be turned";
            }
        }
    }
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const std::string path = util::joinPath(folder, meshes[i]);
        std::shared_ptr<DIZ::PointCloud> cloud;
        std::shared_ptr<DIZ::TriMesh> mesh;
        std::string texture;
        ioer->import(path, cloud, mesh, texture);
        if (!mesh) {
            continue;
        }
        meshCounts[i] = std::make_pair(mesh->GetVertexCount(), mesh->GetTriangleCount());
        if (rewrite) {
            if (DIZ::TransformTriMesh(*mesh, transform) == 0) {
                // Only the texture's file name is passed on, without its folder.
                exportTriMeshReplacing(*ioer, mesh, path, util::fileNameOf(texture));
            } else {
                NL_WARN << "Convert project: mesh '" << path << "' could not be turned";
            }
        }
    }
    return true;
}

} // namespace nl
