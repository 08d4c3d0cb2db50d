// Live-scan camera follow: homes on the growing cloud and its markers, with
// smoothing, a threshold, a quantised distance and the retraction ratio.
#include "ASGLWidget.h"

#include "ASGLManipulator.h"
#include "ViewRules.h"

#include "LogRecord.h"
#include "PointCloud.h"

#include <osg/Camera>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace nl {

namespace {

// Keeps the camera's home on a growing scan. The cloud and marker entry points take m_sceneLock,
// work out a target centre and distance, and pass them to followStep or to the cloud-mean path,
// which has its own threshold test. Both end in homeOnSphere, which records m_homeDistance and
// m_homeCenter and places the eye. Those two fields carry over from one update to the next: a new
// target is compared with them and blended from them. m_lastHomeSphere keeps the last target so
// that a change of retraction ratio can home on it again.
bool finite(const DIZ::Vector3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool finite(const osg::Vec3f& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}

// Mean of the finite points among every stride-th point of the cloud
// (stride at least 1): an organised frame marks its holes with NaN. False
// when none of them is finite.
bool cloudMean(const DIZ::PointCloud& cloud, int stride, DIZ::Vector3& mean)
{
    const int n = cloud.GetPointCount();
    const int step = std::max(stride, 1);
    DIZ::Vector3 sum;
    int count = 0;
    for (int i = 0; i < n; i += step) {
        const DIZ::Vector3 p = cloud.GetPointCoord(i);
        if (finite(p)) {
            sum += p;
            ++count;
        }
    }
    if (count == 0) {
        return false;
    }
    mean = sum / count;
    return true;
}

// Multiplies in double and narrows to float only at the end. The group's own matrix is applied,
// not those of its parents.
osg::Vec3f toWorld(const osg::MatrixTransform* group, const DIZ::Vector3& p)
{
    const osg::Vec3d q = osg::Vec3d(p.x, p.y, p.z) * group->getMatrix();
    return osg::Vec3f(q);
}

} // namespace

// The sphere's radius is a viewing distance here: the eye sits radius times m_retractionRatio from
// the centre along negative Y, so radius 400 at ratio 0.5 puts it 200 away. A null sphere measures
// the scene instead. With apply false the home is recorded but the camera stays put.
void ASGLWidget::homeOnSphere(const osg::BoundingSphere* sphere, bool useBoundingBox, bool apply)
{
    if (!m_manipulator.valid()) {
        NL_ERROR << "ASGLWidget::computeHomePosition miss manipulator";
        return;
    }
    osg::Vec3d eye;
    if (sphere != nullptr) {
        // Checked before any field is written, so a bad sphere leaves the previous home intact.
        if (!finite(sphere->center()) || !std::isfinite(sphere->radius())) {
            NL_ERROR << "ASGLWidget::homeOnSphere: non-finite sphere, camera unchanged";
            return;
        }
        m_homeDistance = sphere->radius();
        m_homeCenter = sphere->center();
        eye = osg::Vec3d(m_homeCenter) - osg::Vec3d(0.0, sphere->radius() * m_retractionRatio, 0.0);
    } else {
        // Stays zero in this branch, so the next followStep sees the full distance as its
        // difference.
        m_homeDistance = 0.0f;
        float d = 0.0f;
        osg::Vec3f centre;
        if (!getRenderSceneCenterAndDistance(centre, d, useBoundingBox) || !finite(centre) || !std::isfinite(d)) {
            return;
        }
        m_homeCenter = centre;
        eye = osg::Vec3d(m_homeCenter) - osg::Vec3d(0.0, d, 0.0);
    }
    if (apply) {
        // The false keeps the manipulator from computing a home of its own in place of this eye
        // and centre.
        manipulator()->setHomePosition(eye, osg::Vec3d(m_homeCenter), osg::Vec3d(0, 0, 1), false);
        m_viewer->home();
    }
}

// Steps 6 and 7 of the cloud homes: the distance update, then a move when
// the distance or the centre changed by more than the threshold.
void ASGLWidget::followStep(const osg::Vec3f& centre, float distance, float threshold, float blend, bool apply)
{
    if (!finite(centre) || !std::isfinite(distance)) {
        return;
    }
    // Taken before m_homeDistance is overwritten, because the threshold applies to the full jump
    // and not to the smoothed one. The stored distance advances even when the camera does not
    // move.
    const float diff = std::fabs(m_homeDistance - distance);
    m_homeDistance = view::nextFollowDistance(m_homeDistance, distance, blend);
    if (diff > threshold || (centre - m_homeCenter).length() > threshold) {
        // A blend of 0.25 from x = 0 towards x = 100 gives 25; a blend of 1 jumps straight to the
        // target.
        const osg::Vec3f newCentre = m_homeCenter * (1.0f - blend) + centre * blend;
        m_lastHomeSphere = osg::BoundingSphere(newCentre, m_homeDistance);
        homeOnSphere(&m_lastHomeSphere, true, apply);
    }
}

void ASGLWidget::computeHomePositionByPointCloud(int mode, std::shared_ptr<DIZ::PointCloud> cloud, float threshold,
                                                 int distanceStep, float blend, bool apply, int maxDistance,
                                                 osg::ref_ptr<osg::Node> node)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (!cloud) {
        return;
    }
    if (mode == 2) {
        computeHomePositionByCloudMean(cloud, node, threshold, blend, apply);
        return;
    }
    if (mode != 0 && mode != 1) {
        return;
    }
    osg::Vec3f c;
    float d = 0.0f;
    if (!getRenderSceneCenterAndDistance(c, d, true)) {
        computeHomePositionByCloudMean(cloud, node, threshold, blend, apply);
        return;
    }
    if (mode == 1) {
        DIZ::Vector3 m;
        if (!cloudMean(*cloud, 10, m)) {
            return;
        }
        const osg::Vec3f q = toWorld(m_modelGroup.get(), m);
        // The cloud dominates: scene centre x = 0 and cloud mean x = 100 give 90.
        c = c * 0.1f + q * 0.9f;
        // Uses the mean's z from before the model matrix. A z of -400 and a scene distance of 600
        // give 500, which is then quantised.
        d = static_cast<float>(0.5 * std::fabs(m.z) + 0.5 * d);
    }
    d = view::quantiseFollowDistance(d, distanceStep, maxDistance);
    followStep(c, d, threshold, blend, apply);
}

void ASGLWidget::computeHomePositionByPointCloudAndMarkers(int mode, std::shared_ptr<DIZ::PointCloud> cloud,
                                                           const std::vector<DIZ::Vector3>& markers, float threshold,
                                                           float blend, bool apply, int maxDistance)
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    if (markers.empty() || !cloud) {
        return;
    }
    DIZ::Vector3 mk;
    int finiteMarkers = 0;
    for (const auto& m : markers) {
        if (finite(m)) {
            mk += m;
            ++finiteMarkers;
        }
    }
    // Without this return the mean below would divide by zero.
    if (finiteMarkers == 0) {
        return;
    }
    mk = mk / static_cast<double>(finiteMarkers);
    const float zM = static_cast<float>(std::fabs(mk.z));
    const osg::Vec3f qm = toWorld(m_modelGroup.get(), mk);
    if (mode == 0 || mode == 1) {
        osg::Vec3f c;
        float d = 0.0f;
        if (!getRenderSceneCenterAndDistance(c, d, false)) {
            home();
            return;
        }
        DIZ::Vector3 mean;
        if (!cloudMean(*cloud, 1, mean)) {
            return;
        }
        const osg::Vec3f qc = toWorld(m_modelGroup.get(), mean);
        const osg::Vec3f c2 = c * 0.05f + qm * 0.05f + qc * 0.9f;
        // With d = 500 and zM = 400 this gives 350 + 120 = 470.
        float d2 = static_cast<float>(0.7 * d + 0.30000000000000004 * zM);
        d2 = view::quantiseFollowDistance(d2, 0, maxDistance);
        followStep(c2, d2, threshold, blend, apply);
    } else if (mode == 2) {
        // Mode 2 looks at the markers alone: a mean z of -400 gives a distance of 500, and
        // maxDistance is not applied.
        followStep(qm, zM + 100.0f, threshold, blend, apply);
    }
}

void ASGLWidget::computeHomePositionByCloudMean(std::shared_ptr<DIZ::PointCloud> cloud, osg::ref_ptr<osg::Node> node,
                                                float threshold, float blend, bool apply)
{
    if (!m_viewer.valid() || m_viewer->getCamera() == nullptr) {
        NL_ERROR << "ASGLWidget::computeHomePosition miss camera";
        return;
    }
    float d = 0.0f;
    if (node.valid()) {
        const osg::BoundingSphere sphere = sceneSphere(node.get(), true);
        // Written as a negation so that a NaN radius is refused too. The bound is marked dirty so
        // that a later call measures it afresh.
        if (!(sphere.radius() >= 0.1f)) {
            node->dirtyBound();
            return;
        }
        d = std::max(sphere.radius(), 1.0f) * 3.5f;
        fitDistanceFor(sphere.radius(), m_homeDistanceFactor, true, d);
    }
    if (!cloud || cloud->GetCoordZList()->size() < 100) {
        return;
    }
    if (std::fabs(d - m_homeDistance) > threshold) {
        // Smooths only from an existing home distance; otherwise the target is taken at once. From
        // 200 towards 400 with blend 0.25 the result is 250.
        if (blend > 0.01f && m_homeDistance > 0.1f) {
            d = (1.0f - blend) * m_homeDistance + blend * d;
        }
        DIZ::Vector3 m;
        // Limits the work on big clouds: 50,000 points give stride 5 and 10,000 samples, and fewer
        // than 20,000 points are read one by one.
        if (!cloudMean(*cloud, std::max(1, cloud->GetPointCount() / 10000), m)) {
            return;
        }
        m_lastHomeSphere = osg::BoundingSphere(toWorld(m_modelGroup.get(), m), d);
        homeOnSphere(&m_lastHomeSphere, true, apply);
    }
}

void ASGLWidget::slotViewRetractionRatioChanged()
{
    // Toggles between 1.0 and 0.5. The sphere's radius is unchanged, so only the eye moves nearer
    // or farther.
    m_retractionRatio = m_retractionRatio < 1.0f ? 1.0f : 0.5f;
    homeOnSphere(&m_lastHomeSphere, true, true);
}

} // namespace nl
