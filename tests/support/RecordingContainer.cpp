/*
 * Stands in for a render view by writing down each operation as a name and a comma-joined argument
 * text instead of drawing. Beside that call list it keeps a small registry: which geodes exist,
 * which are meshes or point clouds, which are hidden and which is current. Drawing and removing
 * calls update the registry, and several setters answer from it through hasGeode. Calls are
 * recorded before any check, so a call on an unknown name or a null model still shows up in ops,
 * count and argsOf.
 */
#include "RecordingContainer.h"

#include "NaloScanModelData.h"
#include "PyramidInfo.h"
#include "Vector3.h"

#include <algorithm>

namespace {

// Spells a flag the way it appears in the argument texts, so tests compare against "true" and
// "false".
QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Appends at the end, so m_calls keeps the order in which the operations arrived; ops and argsOf
// rely on that order. Nothing in this file empties the list, clearAll included.
void RecordingContainer::record(const char* op, const QString& args)
{
    m_calls.push_back({op, args});
}

std::vector<std::string> RecordingContainer::ops() const
{
    std::vector<std::string> names;
    for (const Call& c : m_calls) {
        names.push_back(c.op);
    }
    return names;
}

// Matches the whole name: after one drawModel and one drawModelWithQuality, count("drawModel") is
// 1.
int RecordingContainer::count(const std::string& op) const
{
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.op == op; }));
}

// Gives one entry for each matching call, oldest first. A call without arguments still adds its
// empty text, so the list is as long as count(op) and entry i belongs to the i-th such call.
QStringList RecordingContainer::argsOf(const std::string& op) const
{
    QStringList list;
    for (const Call& c : m_calls) {
        if (c.op == op) {
            list << c.args;
        }
    }
    return list;
}

// There is no widget behind the recording. A subclass that needs one to show or hide overrides
// this, as FrameView does.
QWidget* RecordingContainer::widget()
{
    return nullptr;
}

// ---- registry ----

void RecordingContainer::forget(const QString& name)
{
    m_pointCloudGeodes.remove(name);
    m_meshGeodes.remove(name);
}

// Enters a drawn model under its name and notes its kind. The name is stored as key and as value,
// which lets hideAllGeodes walk the values and still get names.
void RecordingContainer::registerDrawn(const QString& name, const NaloScanModelData* model)
{
    m_geodes.insert(name, name);
    // A model with neither a mesh nor a point cloud registers the name but leaves an earlier kind
    // as it was.
    if (model == nullptr || (!model->triMesh && !model->pointCloud)) {
        return;
    }
    // Dropping the old kind first keeps a name out of both sets at once: a name drawn as a point
    // cloud and then as a mesh ends up only in m_meshGeodes.
    forget(name);
    // The mesh wins when the model carries both.
    if (model->triMesh) {
        m_meshGeodes.insert(name);
    } else {
        m_pointCloudGeodes.insert(name);
    }
}

// Registers the name without a kind, so it is in neither the mesh nor the point cloud set until a
// model is drawn under it.
void RecordingContainer::addGeode(const QString& name)
{
    record("addGeode", name);
    m_geodes.insert(name, name);
}

void RecordingContainer::removeGeode(const QString& name, bool redraw)
{
    record("removeGeode", name + QStringLiteral(",") + flag(redraw));
    // remove returns how many entries went, so the kind and the hidden mark are cleaned up just
    // when the name was registered. Clearing the hidden mark matters for reuse: a geode added
    // later under the same name starts visible.
    if (m_geodes.remove(name) > 0) {
        forget(name);
        m_hidden.remove(name);
    }
}

void RecordingContainer::showGeode(const QString& name, bool visible)
{
    record("showGeode", name + QStringLiteral(",") + flag(visible));
    // Unknown names stop here, so m_hidden does not collect names that were never registered.
    // Hiding a geode before it is drawn therefore has no effect on it once it is drawn.
    if (!m_geodes.contains(name)) {
        return;
    }
    if (visible) {
        m_hidden.remove(name);
    } else {
        m_hidden.insert(name);
    }
}

// Hides what is registered at this moment. A geode added under a new name afterwards is visible,
// while redrawing a hidden one does not bring it back, since drawing leaves m_hidden alone.
void RecordingContainer::hideAllGeodes()
{
    record("hideAllGeodes");
    for (const QString& name : m_geodes) {
        m_hidden.insert(name);
    }
}

void RecordingContainer::setCurrentGeode(const QString& name)
{
    record("setCurrentGeode", name);
    // An empty name is accepted and means no current geode; an unknown name is recorded but leaves
    // the current one in place.
    if (name.isEmpty() || m_geodes.contains(name)) {
        m_currentGeode = name;
    }
}

// Empties the registry and the current name together, so no kind or hidden mark outlives its
// geode. The recorded calls, the display state, the projection and the selector option stay.
void RecordingContainer::clearAll()
{
    record("clearAll");
    m_geodes.clear();
    m_pointCloudGeodes.clear();
    m_meshGeodes.clear();
    m_hidden.clear();
    m_currentGeode.clear();
}

// ---- drawing ----

void RecordingContainer::drawModel(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                                   bool lightOn, QColor color, const QString& texturePath)
{
    // color.name() gives the form #rrggbb without alpha, so white with colour on, light off and no
    // texture is recorded as "name,true,false,#ffffff,". The empty texture path still leaves its
    // trailing comma.
    record("drawModel", QStringList{name, flag(showColor), flag(lightOn), color.name(), texturePath}.join(','));
    if (!model) {
        return;
    }
    registerDrawn(name, model.get());
    // A plain draw also makes the geode current; the two drawModelWithQuality overloads register
    // the model but leave the current geode alone.
    m_currentGeode = name;
}

void RecordingContainer::drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model,
                                              bool showColor, bool lightOn, QColor color,
                                              const QString& texturePath, const std::vector<float>& qualities)
{
    // Of the qualities just their number is recorded, so a test can see that values were passed
    // but not which ones.
    record("drawModelWithQuality", QStringList{name, flag(showColor), flag(lightOn), color.name(), texturePath,
                                               QString::number(qualities.size())}
                                       .join(','));
    if (model) {
        registerDrawn(name, model.get());
    }
}

void RecordingContainer::drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model,
                                              bool showColor, bool lightOn, int colorType,
                                              const QString& texturePath, const std::vector<float>& qualities)
{
    // The overload with a colour type gets an operation name of its own, because both overloads
    // have the same C++ name and a test could not tell them apart otherwise.
    record("drawModelWithQualityType", QStringList{name, flag(showColor), flag(lightOn), QString::number(colorType),
                                                   texturePath, QString::number(qualities.size())}
                                           .join(','));
    if (model) {
        registerDrawn(name, model.get());
    }
}

void RecordingContainer::updateModelPart(const QString& name, std::shared_ptr<NaloScanModelData> /*model*/,
                                         const std::vector<int>& indices)
{
    // Records how many indices were to be updated. It registers nothing, so updating a name that
    // was never drawn does not create a geode.
    record("updateModelPart", name + QStringLiteral(",") + QString::number(indices.size()));
}

void RecordingContainer::drawResultPoints(const QString& name, const std::vector<DIZ::Vector3>& points,
                                          const QColor& color)
{
    record("drawResultPoints", QStringList{name, QString::number(points.size()), color.name()}.join(','));
    // Result points become a geode without a kind; a name drawn earlier as a mesh or point cloud
    // keeps that kind. The triangle and mark drawings below register their names in the same way.
    m_geodes.insert(name, name);
}

void RecordingContainer::drawResultTriangles(const QString& name, const std::vector<DIZ::Vector3>& vertices,
                                             const std::vector<unsigned>& indices, const QColor& color)
{
    // Three indices make a triangle, so the third field is a triangle count: 4 vertices with 6
    // indices give "name,4,2,#rrggbb". The division drops a remainder.
    record("drawResultTriangles", QStringList{name, QString::number(vertices.size()),
                                              QString::number(indices.size() / 3), color.name()}
                                      .join(','));
    m_geodes.insert(name, name);
}

void RecordingContainer::drawMarks(const QString& name, const nl::MarkRecord& /*record*/, bool showIds,
                                   bool depthTest)
{
    record("drawMarks", QStringList{name, flag(showIds), flag(depthTest)}.join(','));
    m_geodes.insert(name, name);
}

void RecordingContainer::drawMarksWithNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                                              const std::vector<DIZ::Vector3>& /*normals*/, int kind)
{
    record("drawMarksWithNormals", QStringList{name, QString::number(positions.size()), QString::number(kind)}.join(','));
    m_geodes.insert(name, name);
}

void RecordingContainer::drawMarksWithoutNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                                                 bool depthTest)
{
    record("drawMarksWithoutNormals", QStringList{name, QString::number(positions.size()), flag(depthTest)}.join(','));
    m_geodes.insert(name, name);
}

void RecordingContainer::drawLabelSpheres(const std::vector<DIZ::Vector3>& positions, QColor color,
                                          const DIZ::Matrix4x4& /*transform*/)
{
    // Takes no name and enters nothing in the registry, so hideAllGeodes and clearAll do not
    // affect label spheres here.
    record("drawLabelSpheres", QString::number(positions.size()) + QStringLiteral(",") + color.name());
}

void RecordingContainer::drawPyramids(const std::vector<nl::PyramidInfo>& pyramids)
{
    // Pyramids are counted in the record but not kept; removePyramid and highlightPyramid below
    // therefore take any frame id.
    record("drawPyramids", QString::number(pyramids.size()));
}

void RecordingContainer::addPyramid(const nl::PyramidInfo& /*pyramid*/)
{
    record("addPyramid");
}

void RecordingContainer::setGeodeMatrix(const QString& name, const DIZ::Matrix4x4& /*matrix*/)
{
    // The matrix values are left out of the record. FrameView calls this and then stores the 16
    // values itself.
    record("setGeodeMatrix", name);
}

bool RecordingContainer::setGeodeLightColor(const QString& name, const QColor& color)
{
    record("setGeodeLightColor", name + QStringLiteral(",") + color.name());
    // The colour is not stored; the answer says whether the geode is registered. The other setters
    // that return a bool work alike, so a test reaches their failure path by using a name that was
    // never drawn or was removed.
    return hasGeode(name);
}

bool RecordingContainer::setGeodeLightOn(const QString& name, bool on)
{
    record("setGeodeLightOn", name + QStringLiteral(",") + flag(on));
    return hasGeode(name);
}

bool RecordingContainer::setGeodeColor(const QString& name, const QColor& color)
{
    record("setGeodeColor", name + QStringLiteral(",") + color.name());
    return hasGeode(name);
}

bool RecordingContainer::setGeodePointSize(const QString& name, float size)
{
    // QString::number writes a float in its short form: 2.5 becomes "2.5" and 3.0 becomes "3",
    // which is what the expected text has to contain.
    record("setGeodePointSize", name + QStringLiteral(",") + QString::number(size));
    return hasGeode(name);
}

bool RecordingContainer::setGeodePointSizeUniform(const QString& name, float size)
{
    record("setGeodePointSizeUniform", name + QStringLiteral(",") + QString::number(size));
    return hasGeode(name);
}

bool RecordingContainer::setGeodeShowVertexColor(const QString& name, bool show)
{
    record("setGeodeShowVertexColor", name + QStringLiteral(",") + flag(show));
    return hasGeode(name);
}

void RecordingContainer::setDisplayState(const ViewDisplayState& state)
{
    record("setDisplayState");
    // The state is kept whole because the record carries no arguments for it; each call replaces
    // the previous state.
    m_display = state;
}

void RecordingContainer::setProjectionMode(bool orthographic)
{
    record("setProjectionMode", flag(orthographic));
    m_orthographic = orthographic;
}

void RecordingContainer::transCam()
{
    record("transCam");
}

void RecordingContainer::transCam(const DIZ::Matrix4x4& /*pose*/)
{
    // Recorded under another name than the overload without a pose, so that the two can be counted
    // separately.
    record("transCamPose");
}

std::vector<DIZ::Vector3> RecordingContainer::cubeFilterPoints()
{
    // Queries are recorded like commands, so a test can also check that the caller asked. The
    // result is always empty here.
    record("cubeFilterPoints");
    return {};
}

void RecordingContainer::calcPointsAABB(std::shared_ptr<NaloScanModelData> /*model*/, int step, bool parallel)
{
    record("calcPointsAABB", QString::number(step) + QStringLiteral(",") + flag(parallel));
}

void RecordingContainer::homeByPointCloud(int mode, std::shared_ptr<NaloScanModelData> /*model*/, float /*threshold*/,
                                          int /*distanceStep*/, float /*blend*/, bool /*apply*/, int /*maxDistance*/,
                                          const QString& name)
{
    // Only the mode and the name reach the record; changes to the threshold, blend or distances
    // cannot be seen in a test through this call.
    record("homeByPointCloud", QString::number(mode) + QStringLiteral(",") + name);
}

void RecordingContainer::homeByPointCloudAndMarker(int mode, std::shared_ptr<NaloScanModelData> /*model*/,
                                                   const std::vector<DIZ::Vector3>& markers, float /*threshold*/,
                                                   float /*blend*/, bool /*apply*/, int /*maxDistance*/)
{
    record("homeByPointCloudAndMarker", QString::number(mode) + QStringLiteral(",") + QString::number(markers.size()));
}

void RecordingContainer::setSelectorOption(unsigned option)
{
    record("setSelectorOption", QString::number(option));
    // Kept besides being recorded, so the last option set can be read as a value.
    // setSelectorOption2 only records and does not change it.
    m_selectorOption = option;
}

std::shared_ptr<NaloScanModelData> RecordingContainer::selectionResult()
{
    record("selectionResult");
    // Hands out a new, non-null model built from two null arguments on each call, so callers can
    // dereference the result, but no selection is carried in it.
    return std::make_shared<NaloScanModelData>(nullptr, nullptr);
}

std::set<std::uint32_t> RecordingContainer::selectedIndexSet()
{
    record("selectedIndexSet");
    return {};
}

std::vector<DIZ::Vector3> RecordingContainer::selectedPoints()
{
    // The picked points are empty by default; FrameView overrides this with settable points and
    // does not record the query.
    record("selectedPoints");
    return {};
}

void RecordingContainer::setSelector(int type, const QVariantMap& parameters)
{
    QString args = QString::number(type);
    // A QVariantMap iterates in key order, so the text does not depend on the order of insertion:
    // type 2 with b=1 and then a=5 gives "2,a=5,b=1". Without parameters it is just "2".
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        args += QStringLiteral(",%1=%2").arg(it.key(), it.value().toString());
    }
    record("setSelector", args);
}

void RecordingContainer::clearSelectionResult()
{
    record("clearSelectionResult");
}

void RecordingContainer::selectAll()
{
    record("selectAll");
}

void RecordingContainer::invertSelection()
{
    record("invertSelection");
}

bool RecordingContainer::screenCapture(const std::string& path)
{
    record("screenCapture", QString::fromStdString(path));
    // No picture is written. The preset result lets a test play a capture that succeeds or fails.
    return m_captureResult;
}

// ---- the remaining operations only record ----

void RecordingContainer::setModelName(const QString& name)
{
    record("setModelName", name);
}

void RecordingContainer::setModelIndex(int index)
{
    record("setModelIndex", QString::number(index));
}

void RecordingContainer::showModelTitle(bool show)
{
    record("showModelTitle", flag(show));
}

void RecordingContainer::setTitleColor(const QColor& color)
{
    record("setTitleColor", color.name());
}

void RecordingContainer::setSelectedFrame(bool selected)
{
    record("setSelectedFrame", flag(selected));
}

void RecordingContainer::showAlignGuide(bool show)
{
    record("showAlignGuide", flag(show));
}

void RecordingContainer::setContextMenuEnabled(bool enabled)
{
    record("setContextMenuEnabled", flag(enabled));
}

void RecordingContainer::setCameraSceneState(bool nearCamera)
{
    record("setCameraSceneState", flag(nearCamera));
}

void RecordingContainer::setDepthViewActive(bool active)
{
    record("setDepthViewActive", flag(active));
}

void RecordingContainer::setLightDirectionButtonVisible(bool visible)
{
    record("setLightDirectionButtonVisible", flag(visible));
}

void RecordingContainer::setManipulatorFlag(bool on)
{
    record("setManipulatorFlag", flag(on));
}

void RecordingContainer::setQualityMaximum(int maximum)
{
    record("setQualityMaximum", QString::number(maximum));
}

void RecordingContainer::clearGeode(const QString& name)
{
    // Unlike removeGeode, this leaves the name registered along with its kind and visibility, so
    // hasGeode-based setters answer as before.
    record("clearGeode", name);
}

void RecordingContainer::dropPendingDraws(const QString& name)
{
    record("dropPendingDraws", name);
}

void RecordingContainer::clearCurrentMarks()
{
    // Marks drawn under a name stay registered after this call and after resetMarks; removeGeode
    // or clearAll takes them out.
    record("clearCurrentMarks");
}

void RecordingContainer::resetMarks()
{
    record("resetMarks");
}

void RecordingContainer::showMarks(bool visible)
{
    record("showMarks", flag(visible));
}

void RecordingContainer::clearLabelSpheres()
{
    record("clearLabelSpheres");
}

void RecordingContainer::removePyramid(int frameId)
{
    record("removePyramid", QString::number(frameId));
}

void RecordingContainer::highlightPyramid(int frameId)
{
    record("highlightPyramid", QString::number(frameId));
}

void RecordingContainer::clearPyramidHighlight()
{
    record("clearPyramidHighlight");
}

void RecordingContainer::showPyramids(bool visible)
{
    record("showPyramids", flag(visible));
}

void RecordingContainer::resetGeodeMatrix(const QString& name)
{
    record("resetGeodeMatrix", name);
}

void RecordingContainer::setGeodeDepthTest(const QString& name, bool on)
{
    // Returns nothing, so unlike the bool setters above it gives the caller no hint that the name
    // is unknown.
    record("setGeodeDepthTest", name + QStringLiteral(",") + flag(on));
}

void RecordingContainer::prepareGeodeDepthTest(const QString& name, bool on)
{
    record("prepareGeodeDepthTest", name + QStringLiteral(",") + flag(on));
}

void RecordingContainer::setGeodeColorMask(const QString& name, int value)
{
    record("setGeodeColorMask", name + QStringLiteral(",") + QString::number(value));
}

void RecordingContainer::setGeodeMaterialMask(const QString& name, int value)
{
    record("setGeodeMaterialMask", name + QStringLiteral(",") + QString::number(value));
}

void RecordingContainer::setGeodePointStyle(const QString& name, int size, bool sprite)
{
    // The fields are name, size and sprite, as in "cloud,4,true".
    record("setGeodePointStyle", name + QStringLiteral(",") + QString::number(size) + QStringLiteral(",") + flag(sprite));
}

void RecordingContainer::setGeodeRenderBin(const QString& name, int bin)
{
    record("setGeodeRenderBin", name + QStringLiteral(",") + QString::number(bin));
}

void RecordingContainer::setBoundingBoxVisible(bool visible)
{
    record("setBoundingBoxVisible", flag(visible));
}

void RecordingContainer::updateBoundingBox()
{
    record("updateBoundingBox");
}

void RecordingContainer::setGridVisible(bool visible, const QString& name)
{
    // The flag comes first here and the name second, the reverse of showGeode; expected texts have
    // to follow that order.
    record("setGridVisible", flag(visible) + QStringLiteral(",") + name);
}

void RecordingContainer::setShowBackColor(bool on)
{
    record("setShowBackColor", flag(on));
}

void RecordingContainer::setDisplayMode(int mode)
{
    record("setDisplayMode", QString::number(mode));
}

void RecordingContainer::setModelColorMask(int type)
{
    record("setModelColorMask", QString::number(type));
}

void RecordingContainer::setModelMaterialMask(int type)
{
    record("setModelMaterialMask", QString::number(type));
}

void RecordingContainer::setCenterBallVisible(bool visible)
{
    record("setCenterBallVisible", flag(visible));
}

void RecordingContainer::setCaptureOverlayVisible(bool visible)
{
    record("setCaptureOverlayVisible", flag(visible));
}

void RecordingContainer::setRedrawEnabled(bool enabled)
{
    // Does not gate anything: requestRedraw is still recorded while redrawing is off, so a test
    // sees each request and its place relative to this call.
    record("setRedrawEnabled", flag(enabled));
}

void RecordingContainer::requestRedraw()
{
    record("requestRedraw");
}

void RecordingContainer::home()
{
    record("home");
}

void RecordingContainer::recoveryView()
{
    record("recoveryView");
}

void RecordingContainer::homeByScene()
{
    record("homeByScene");
}

void RecordingContainer::homeCamByGeode(const QString& name, bool deferred)
{
    record("homeCamByGeode", name + QStringLiteral(",") + flag(deferred));
}

void RecordingContainer::homeByMarkers(float threshold, int distanceStep, float blend, bool apply, int maxDistance)
{
    // All five arguments are recorded in order: 0.5, 10, 0.25, true and 100 give
    // "0.5,10,0.25,true,100".
    record("homeByMarkers", QStringLiteral("%1,%2,%3,%4,%5")
                                .arg(threshold)
                                .arg(distanceStep)
                                .arg(blend)
                                .arg(flag(apply))
                                .arg(maxDistance));
}

void RecordingContainer::rotateHalfPi()
{
    record("rotateHalfPi");
}

void RecordingContainer::setViewFocus()
{
    record("setViewFocus");
}

void RecordingContainer::updateCubeFilter()
{
    record("updateCubeFilter");
}

void RecordingContainer::setCubeFilterVisible(bool visible)
{
    record("setCubeFilterVisible", flag(visible));
}

void RecordingContainer::setDraggerHandleEvents(bool on)
{
    record("setDraggerHandleEvents", flag(on));
}

void RecordingContainer::clearRenderBox()
{
    record("clearRenderBox");
}

void RecordingContainer::clearSelector()
{
    // Leaves the stored selector option as it was; a later setSelectorOption replaces it.
    record("clearSelector");
}

void RecordingContainer::setSelectorPenetrate(bool on)
{
    record("setSelectorPenetrate", flag(on));
}

void RecordingContainer::setSelectorOption2(unsigned option)
{
    record("setSelectorOption2", QString::number(option));
}
