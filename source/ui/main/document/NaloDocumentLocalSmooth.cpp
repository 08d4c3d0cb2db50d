// Local smoothing of a selection: the document hands the request to its
// local smoothing controller, which runs the smooth on its own thread and
// pushes the undo command when it ends.

#include "NaloDocument.h"

#include "LocalSmoothController.h"

#include <utility>

int NaloDocument::localSmoothPointCloud(int neighborCount, int iterationCount, float lambda,
                                        std::set<int> pointIndices)
{
    if (!m_localSmoothController) {
        m_localSmoothController = new LocalSmoothController(this, nullptr);
    }
    m_localSmoothController->startPCLocalSmooth(neighborCount, iterationCount, lambda, std::move(pointIndices));
    return 0;
}

int NaloDocument::localSmoothTriMesh(float positionWeight, int iterationCount, std::set<int> triangleIndices)
{
    if (!m_localSmoothController) {
        m_localSmoothController = new LocalSmoothController(this, nullptr);
    }
    m_localSmoothController->startMeshLocalSmooth(positionWeight, iterationCount, std::move(triangleIndices));
    return 0;
}
