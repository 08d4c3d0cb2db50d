// Display settings, camera, crop box, render box, selection and screenshots
// of the view container.
#include "ASGLWidgetContainer.h"

#include "ASGLWidget.h"
#include "ASGLWidgetContainerRegistry.h"
#include "LogRecord.h"
#include "Matrix4x4.h"
#include "ModelProcess.h"
#include "NaloScanModelData.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <osg/MatrixTransform>

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// A quarter turn with OSG's right-hand rule: the point (0, 1, 0) ends at (0, 0, 1), so +Y becomes
// +Z. Both transCam overloads use it.
osg::Matrixd halfPiAboutX()
{
    return osg::Matrixd::rotate(kHalfPi, osg::Vec3d(1.0, 0.0, 0.0));
}

} // namespace

// ---- display settings ----

void ASGLWidgetContainer::setBoundingBoxVisible(bool visible)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setBoundingBoxVisible(visible);
    }
}

// Puts back the flag stored in m_display. setBoundingBoxVisible passes its argument straight to
// the view without storing it, so a value set that way lasts only until this runs.
void ASGLWidgetContainer::updateBoundingBox()
{
    if (m_glWidget != nullptr) {
        m_glWidget->setBoundingBoxVisible(m_display.boundingBoxVisible);
        requestRedraw();
    }
}

void ASGLWidgetContainer::setGridVisible(bool visible, const QString& name)
{
    if (m_glWidget == nullptr) {
        return;
    }
    const int scanState = containerScanState();
    // In scan states 1 and 2 a request to show the grid is turned into a hide. The state is read
    // only at this moment, so a later change of state does not bring the grid back by itself.
    if (scanState == 1 || scanState == 2) {
        visible = false;
    }
    // The geode can be null when the name is not found; the view is still told about the
    // visibility.
    m_glWidget->setGridVisible(visible, getGeode(name, false));
}

void ASGLWidgetContainer::setShowBackColor(bool on)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setShowBackColor(on);
    }
}

void ASGLWidgetContainer::setDisplayMode(int mode)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setWireframe(mode);
    }
}

void ASGLWidgetContainer::setModelColorMask(int type)
{
    if (m_glWidget == nullptr) {
        return;
    }
    const osg::Vec4f colour = toOsgColour(viewrules::colorMaskColor(type));
    // The enabled flag guards only the view's own model colour. The current geode below is
    // recoloured either way, so with the mask off a call still changes that one geode.
    if (m_display.colorMaskEnabled) {
        m_glWidget->setModelColor(colour);
    }
    if (osg::Geode* current = getGeode(m_currentGeode, false)) {
        m_glWidget->applyModelColor(current, colour);
    }
}

void ASGLWidgetContainer::setModelMaterialMask(int type)
{
    if (m_glWidget == nullptr || !m_display.materialMaskEnabled) {
        return;
    }
    std::vector<osg::Vec4f> material;
    // The entries keep the order of the preset, since the view receives them as a plain list
    // without names.
    for (const viewrules::Rgba& entry : viewrules::materialPreset(type)) {
        material.push_back(toOsgColour(entry));
    }
    m_glWidget->setModelMaterial(material);
}

void ASGLWidgetContainer::setCenterBallVisible(bool visible)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setCenterBallVisible(visible);
        requestRedraw();
    }
}

void ASGLWidgetContainer::setCaptureOverlayVisible(bool /*visible*/)
{
    // The view has no capture-region overlay; nothing to show or hide.
}

void ASGLWidgetContainer::setRedrawEnabled(bool enabled)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setUpdateEnabled(enabled);
    }
}

// IViewContainer allows this call from any thread. Nothing is locked or handed over here, so
// requestUpdate has to accept calls from outside the GUI thread.
void ASGLWidgetContainer::requestRedraw()
{
    if (m_glWidget != nullptr) {
        m_glWidget->requestUpdate();
    }
}

// ---- camera ----

void ASGLWidgetContainer::home()
{
    if (m_glWidget != nullptr) {
        m_glWidget->home();
    }
}

void ASGLWidgetContainer::recoveryView()
{
    if (m_glWidget != nullptr) {
        m_glWidget->recoveryView();
    }
}

// The camera goes home after the switch, so home() works with the new projection; the position the
// user had before is given up.
void ASGLWidgetContainer::setProjectionMode(bool orthographic)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setProjectionMode(orthographic);
        m_glWidget->home();
    }
}

bool ASGLWidgetContainer::isOrthographic() const
{
    return m_glWidget != nullptr && m_glWidget->isOrthographic();
}

// Only apply has an effect here. The sphere around the marker group decides the framing, so the
// threshold, step, blend and maximum distance are ignored.
void ASGLWidgetContainer::homeByMarkers(float threshold, int distanceStep, float blend, bool apply,
                                        int maxDistance)
{
    (void)threshold;
    (void)distanceStep;
    (void)blend;
    (void)maxDistance;
    if (m_glWidget == nullptr || m_glWidget->markerGroup() == nullptr) {
        return;
    }
    osg::Group* markers = m_glWidget->markerGroup();
    const osg::BoundingSphere bound = markers->getBound();
    // Counting children is not enough: a group whose children hold no geometry has a bound with a
    // negative radius, which valid() reports as false.
    if (markers->getNumChildren() == 0 || !bound.valid()) {
        NL_INFO << "ASGLWidgetContainer::homeByMarkers: no markers, camera unchanged";
        return;
    }
    // The view gets a pointer to a local copy of the bound, which is good only until this method
    // returns.
    m_glWidget->homeOnSphere(&bound, false, apply);
    requestRedraw();
}

void ASGLWidgetContainer::homeByScene()
{
    if (m_glWidget == nullptr) {
        return;
    }
    m_glWidget->computeHomePosition(true, 1.0f, nullptr);
    requestRedraw();
    QPointer<nl::ASGLWidget> view = m_glWidget;
    // A second update follows 10 ms after the redraw request. With the view as the timer's context
    // Qt drops the call if the view is destroyed first, and the QPointer checks the same thing
    // again.
    QTimer::singleShot(10, m_glWidget, [view] {
        if (view) {
            view->update();
        }
    });
}

void ASGLWidgetContainer::homeCamByGeode(const QString& name, bool deferred)
{
    osg::Geode* geode = getGeode(name, false);
    if (geode == nullptr) {
        NL_ERROR << "ASGLWidgetContainer homeCamByGeode Fail : getGeode is nullptr!";
        return;
    }
    if (m_glWidget != nullptr) {
        m_glWidget->homeCamByGeode(geode, deferred);
    }
}

void ASGLWidgetContainer::homeByPointCloud(int mode, std::shared_ptr<NaloScanModelData> model, float threshold,
                                           int distanceStep, float blend, bool apply, int maxDistance,
                                           const QString& name)
{
    if (m_glWidget == nullptr || !model || !model->pointCloud) {
        return;
    }
    // A name that is not registered gives a null geode here and does not stop the computation,
    // unlike in homeCamByGeode.
    m_glWidget->computeHomePositionByPointCloud(mode, model->pointCloud, threshold, distanceStep, blend, apply,
                                                maxDistance, getGeode(name, false));
}

void ASGLWidgetContainer::homeByPointCloudAndMarker(int mode, std::shared_ptr<NaloScanModelData> model,
                                                    const std::vector<DIZ::Vector3>& markers, float threshold,
                                                    float blend, bool apply, int maxDistance)
{
    if (m_glWidget == nullptr) {
        return;
    }
    // A missing model is allowed, unlike in homeByPointCloud: the cloud is then null and the
    // markers are still passed on.
    m_glWidget->computeHomePositionByPointCloudAndMarkers(mode, model ? model->pointCloud : nullptr, markers,
                                                          threshold, blend, apply, maxDistance);
}

void ASGLWidgetContainer::rotateHalfPi()
{
    if (m_glWidget == nullptr) {
        return;
    }
    transCam();
    requestRedraw();
}

// Sets the model group's matrix instead of multiplying onto it. Calling this twice still leaves
// one quarter turn, and a pose set by the other overload is replaced.
void ASGLWidgetContainer::transCam()
{
    if (m_glWidget == nullptr || m_glWidget->modelGroup() == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_glWidget->sceneLock());
    osg::MatrixTransform* group = m_glWidget->modelGroup();
    group->setMatrix(halfPiAboutX());
    group->dirtyBound();
}

void ASGLWidgetContainer::transCam(const DIZ::Matrix4x4& pose)
{
    if (m_glWidget == nullptr || m_glWidget->modelGroup() == nullptr) {
        return;
    }
    osg::Matrixd transposed;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // OSG multiplies row vectors and keeps the translation in the last row, so rows and
            // columns are swapped: pose(0, 3) lands in transposed(3, 0), where OSG expects the x
            // shift.
            transposed(c, r) = pose(r, c);
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_glWidget->sceneLock());
    osg::MatrixTransform* group = m_glWidget->modelGroup();
    // With row vectors the left factor acts first: the pose is undone, then the quarter turn is
    // applied. For a pose that only shifts by (0, 5, 0), the point (0, 6, 0) becomes (0, 1, 0) and
    // then (0, 0, 1). The pose must be invertible.
    group->setMatrix(osg::Matrixd::inverse(transposed) * halfPiAboutX());
    group->dirtyBound();
}

void ASGLWidgetContainer::setViewFocus()
{
    if (m_glWidget != nullptr) {
        m_glWidget->setFocus();
    }
}

// ---- crop box and render box ----

std::vector<DIZ::Vector3> ASGLWidgetContainer::cubeFilterPoints()
{
    std::vector<DIZ::Vector3> corners;
    if (m_glWidget == nullptr) {
        return corners;
    }
    for (const std::vector<float>& p : m_glWidget->cubeFilterPoints()) {
        // Entries with fewer than three values are skipped, so the result can be shorter than the
        // view's list and its indices need not match it. Values after the third are ignored.
        if (p.size() >= 3) {
            corners.emplace_back(p[0], p[1], p[2]);
        }
    }
    return corners;
}

void ASGLWidgetContainer::updateCubeFilter()
{
    if (m_glWidget != nullptr) {
        m_glWidget->updateCubeFilter();
        requestRedraw();
    }
}

void ASGLWidgetContainer::setCubeFilterVisible(bool visible)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setCubeFilterVisible(visible);
        requestRedraw();
    }
}

void ASGLWidgetContainer::setDraggerHandleEvents(bool on)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setDraggerHandleEvents(on);
        requestRedraw();
    }
}

void ASGLWidgetContainer::calcPointsAABB(std::shared_ptr<NaloScanModelData> model, int step, bool parallel)
{
    if (m_glWidget == nullptr || !model || !model->pointCloud) {
        return;
    }
    DIZ::Vector3 lower;
    DIZ::Vector3 upper;
    AS::ModelProcess::ComputeAABB(*model->pointCloud, lower, upper, step, parallel);
    // The box is computed into locals before the lock is taken, so renderBox() does not wait for a
    // large cloud. Both corners are then stored under one lock, so a reader never gets a new lower
    // corner with an old upper one.
    std::lock_guard<std::mutex> lock(m_renderBoxLock);
    m_renderBox.lower = lower;
    m_renderBox.upper = upper;
}

void ASGLWidgetContainer::clearRenderBox()
{
    if (m_glWidget == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_renderBoxLock);
    m_renderBox = viewrules::RenderBox();
}

// Returns a copy made under the lock, so the caller can keep it while calcPointsAABB or
// clearRenderBox changes the member.
viewrules::RenderBox ASGLWidgetContainer::renderBox() const
{
    std::lock_guard<std::mutex> lock(m_renderBoxLock);
    return m_renderBox;
}

// ---- selection ----

void ASGLWidgetContainer::setSelector(int type, const QVariantMap& parameters)
{
    NL_INFO << "asglWidgetcon : this : " << static_cast<const void*>(this);
    if (!m_selectorHolder) {
        return;
    }
    nl::SelectorParam param = viewrules::selectorParamFrom(parameters);
    // The current geode's node, cloud and mesh take precedence over what came from the parameters.
    // Where the registry has no entry, the value from selectorParamFrom stays. These maps are for
    // the GUI thread only.
    if (osg::ref_ptr<osg::Geode> node = m_registry->geodes.value(m_currentGeode)) {
        param.modelNode = node;
    }
    if (std::shared_ptr<DIZ::PointCloud> cloud = m_registry->pointClouds.value(m_currentGeode)) {
        param.pointCloud = cloud;
    }
    if (std::shared_ptr<DIZ::TriMesh> mesh = m_registry->triMeshes.value(m_currentGeode)) {
        param.triMesh = mesh;
    }
    m_selectorHolder->setSelector(static_cast<nl::SelectorType>(type), param);
    // Applied after the tool is set, so a select-through choice made earlier, even while there was
    // no holder, reaches the new tool.
    m_selectorHolder->setOption(nl::kOptionSelectThrough, nl::OptionValue(m_selectorPenetrate));
}

// The choice is stored even without a holder; setSelector reads it when the next tool starts.
void ASGLWidgetContainer::setSelectorPenetrate(bool on)
{
    m_selectorPenetrate = on;
    if (m_selectorHolder) {
        m_selectorHolder->setOption(nl::kOptionSelectThrough, nl::OptionValue(on));
    }
}

void ASGLWidgetContainer::setSelectorOption(unsigned option)
{
    m_selectorOption = option;
    if (m_selectorHolder) {
        m_selectorHolder->setOption(nl::kOptionMode, nl::OptionValue(static_cast<int>(option)));
    }
}

void ASGLWidgetContainer::setSelectorOption2(unsigned option)
{
    m_selectorOption2 = option;
    if (m_selectorHolder) {
        m_selectorHolder->setOption(nl::kOptionBrushRadius, nl::OptionValue(static_cast<int>(option)));
    }
}

// Asks the holder for its mode and falls back to the stored option if the answer is not an int or
// is negative. With 2 stored, an answer of 3 returns 3, while -1 returns 2. The stored option is
// not changed.
unsigned ASGLWidgetContainer::selectorOption() const
{
    nl::OptionValue mode(static_cast<int>(m_selectorOption));
    if (m_selectorHolder) {
        m_selectorHolder->option(nl::kOptionMode, mode);
    }
    const int* value = std::get_if<int>(&mode);
    return value != nullptr && *value >= 0 ? static_cast<unsigned>(*value) : m_selectorOption;
}

void ASGLWidgetContainer::clearSelectionResult()
{
    if (m_selectorHolder) {
        m_selectorHolder->setSelection(nl::SelectionResult(), false);
    }
}

void ASGLWidgetContainer::selectAll()
{
    if (m_selectorHolder) {
        // The second argument inverts the given result: inverting an empty selection selects
        // everything. clearSelectionResult passes the same empty result with false.
        m_selectorHolder->setSelection(nl::SelectionResult(), true);
    }
}

void ASGLWidgetContainer::invertSelection()
{
    if (!m_selectorHolder) {
        return;
    }
    nl::SelectionResult result;
    // For a plane clip the selection is not read, so the holder gets an empty result with the
    // invert flag, the same call as in selectAll. Other tools get their current selection back to
    // be inverted.
    if (m_selectorHolder->selectorType() != nl::kSelectorPlaneClip) {
        m_selectorHolder->fillSelection(result);
    }
    m_selectorHolder->setSelection(result, true);
}

int ASGLWidgetContainer::selectorType() const
{
    return m_selectorHolder ? static_cast<int>(m_selectorHolder->selectorType()) : 0;
}

void ASGLWidgetContainer::clearSelector()
{
    if (m_selectorHolder) {
        m_selectorHolder->clearSelector();
    } else {
        // Without a holder there is no tool to clear, but the view is still redrawn.
        requestRedraw();
    }
}

std::shared_ptr<NaloScanModelData> ASGLWidgetContainer::selectionResult()
{
    nl::SelectionResult result;
    // Only the cloud and mesh are used here, so the holder is told that the index set is not
    // needed.
    result.wantIndices = false;
    if (m_selectorHolder) {
        m_selectorHolder->fillSelection(result);
    }
    // The returned model itself is never null, but its cloud and mesh can be, for example when
    // there is no holder.
    return std::make_shared<NaloScanModelData>(result.pointCloud, result.triMesh);
}

// Fills the model and the indices from a single fillSelection, so both describe the same
// selection; the interface's default reads it twice. The caller's set is replaced, and comes back
// empty when there is no holder.
std::shared_ptr<NaloScanModelData> ASGLWidgetContainer::selectionWithIndices(std::set<std::uint32_t>& indices)
{
    nl::SelectionResult result;
    if (m_selectorHolder) {
        m_selectorHolder->fillSelection(result);
    }
    indices = std::move(result.indices);
    return std::make_shared<NaloScanModelData>(result.pointCloud, result.triMesh);
}

std::set<std::uint32_t> ASGLWidgetContainer::selectedIndexSet()
{
    nl::SelectionResult result;
    if (m_selectorHolder) {
        m_selectorHolder->fillSelection(result);
    }
    return result.indices;
}

std::vector<DIZ::Vector3> ASGLWidgetContainer::selectedPoints()
{
    nl::SelectionResult result;
    if (m_selectorHolder) {
        m_selectorHolder->fillSelection(result);
    }
    return result.points;
}

// ---- screenshot ----

bool ASGLWidgetContainer::viewCanDraw() const
{
    return m_glWidget != nullptr && m_glWidget->isVisible() && m_glWidget->updatesEnabled();
}

bool ASGLWidgetContainer::screenCapture(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    if (file.isEmpty()) {
        return false;
    }
    // The folder must already exist; it is not created here. A relative path is resolved against
    // the working directory.
    if (!QFileInfo(file).absoluteDir().exists()) {
        NL_ERROR << "screenCapture: no folder for " << path;
        return false;
    }
    // Checked before grabbing because QWidget::grab() can return a non-null pixmap for a hidden
    // widget, which the isNull() test below would let through and save over an existing picture.
    if (!viewCanDraw()) {
        NL_ERROR << "screenCapture: the view cannot draw now, " << path << " is left as it is";
        return false;
    }
    NL_INFO << "screenCapture: size{" << width() << "," << height() << "}";
    // Grabs this whole container, including its child widgets, not just the 3-D view.
    const QPixmap picture = grab();
    // The format is fixed, so the file holds PNG data whatever its extension says.
    if (picture.isNull() || !picture.save(file, "PNG")) {
        NL_ERROR << "screenCapture: could not write " << path;
        return false;
    }
    return true;
}

void ASGLWidgetContainer::setEventFilterMode(bool enabled)
{
    if (m_glWidget != nullptr) {
        m_glWidget->setEventFilterMode(enabled);
    }
}
