/*
 * Lets code that drives an IViewContainer run in a test with no view, and lets the test read back
 * what was asked of it. Operations leave a text entry in m_calls, while the small registry of
 * geode names answers questions about what exists, its kind and its visibility. The queries
 * defined inline here only read members and add no entry to calls(), so they don't disturb a test
 * that checks the exact list of operations. Some answers, such as the capture result and the
 * selector type, are set by the test beforehand. The class has no lock among its members, so use
 * one object from one thread.
 */
#pragma once

#include "IViewContainer.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

// A view container without a view for tests: records every call (operation
// name and a short text of its arguments) and keeps a geode registry by the
// same rules as ASGLWidgetContainer: names exist from addGeode or a drawing
// until removeGeode or clearAll; a drawn record with a mesh registers as a
// mesh, else as a point cloud; drawModel makes the name current;
// setCurrentGeode takes an empty or registered name only.
class RecordingContainer : public IViewContainer
{
public:
    // One logged operation. It holds text only, so a logged draw doesn't keep the drawn model
    // alive. op is a std::string and args a QString, so a test compares each with its own string
    // type.
    struct Call
    {
        std::string op;
        QString args;
    };

    // Returns the live list, not a copy. A further recorded call or clearCalls() can invalidate
    // iterators and references into it, so copy the vector when a snapshot is needed across more
    // operations.
    const std::vector<Call>& calls() const { return m_calls; }
    // Operation names in call order.
    std::vector<std::string> ops() const;
    int count(const std::string& op) const;
    // The argument texts of every call of op, in order.
    QStringList argsOf(const std::string& op) const;
    // Empties the log alone: the registry, the current name, the display state and the prepared
    // answers stay. A test can therefore build up a scene, clear the log, and then check just the
    // operations that follow.
    void clearCalls() { m_calls.clear(); }

    // Gives the names in sorted order and not in order of creation, because QMap walks its keys in
    // ascending order. After "b" and then "a" are registered the list is "a", "b".
    QStringList geodeNames() const { return m_geodes.values(); }
    // Looks at the kind set alone and not at m_geodes, so a name that leaves the registry must
    // leave this set too, or it would still be reported as a point cloud. The same goes for
    // m_meshGeodes below.
    bool isPointCloudGeode(const QString& name) const { return m_pointCloudGeodes.contains(name); }
    bool isMeshGeode(const QString& name) const { return m_meshGeodes.contains(name); }
    // A name that isn't registered counts as not visible. A registered one is visible unless it is
    // listed in m_hidden, so a new name needs no extra bookkeeping to start out visible.
    bool isGeodeVisible(const QString& name) const { return m_geodes.contains(name) && !m_hidden.contains(name); }
    // What screenCapture returns (true: "writes" nothing but succeeds).
    void setCaptureResult(bool ok) { m_captureResult = ok; }
    // Changes what selectorType() reports without logging an operation, so a test can prepare the
    // state before the code under test asks for it.
    void setSelectorTypeValue(int type) { m_selectorType = type; }

    QWidget* widget() override;

    void setModelName(const QString& name) override;
    void setModelIndex(int index) override;
    void showModelTitle(bool show) override;
    void setTitleColor(const QColor& color) override;
    void setSelectedFrame(bool selected) override;
    void showAlignGuide(bool show) override;
    void setContextMenuEnabled(bool enabled) override;
    void setCameraSceneState(bool nearCamera) override;
    void setDepthViewActive(bool active) override;
    void setLightDirectionButtonVisible(bool visible) override;
    void setManipulatorFlag(bool on) override;
    void setQualityMaximum(int maximum) override;

    void addGeode(const QString& name) override;
    // Compares the exact name, including case, and leaves no log entry.
    bool hasGeode(const QString& name) const override { return m_geodes.contains(name); }
    void removeGeode(const QString& name, bool redraw) override;
    void showGeode(const QString& name, bool visible) override;
    void hideAllGeodes() override;
    void setCurrentGeode(const QString& name) override;
    // Gives an empty string until a name has been made current.
    QString currentGeode() const override { return m_currentGeode; }
    void clearAll() override;
    void clearGeode(const QString& name) override;
    void dropPendingDraws(const QString& name) override;

    void drawModel(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor, bool lightOn,
                   QColor color, const QString& texturePath) override;
    void drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                              bool lightOn, QColor color, const QString& texturePath,
                              const std::vector<float>& qualities) override;
    // Differs from the overload above in the fifth parameter alone, so the static type of that
    // argument picks the overload. A plain int lands here, and so does a bare Qt::red, because an
    // unscoped enum promotes to int before a conversion to QColor is considered. Write
    // QColor(Qt::red) to reach the colour version.
    void drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                              bool lightOn, int colorType, const QString& texturePath,
                              const std::vector<float>& qualities) override;
    void updateModelPart(const QString& name, std::shared_ptr<NaloScanModelData> model,
                         const std::vector<int>& indices) override;
    void drawResultPoints(const QString& name, const std::vector<DIZ::Vector3>& points,
                          const QColor& color) override;
    void drawResultTriangles(const QString& name, const std::vector<DIZ::Vector3>& vertices,
                             const std::vector<unsigned>& indices, const QColor& color) override;

    void drawMarks(const QString& name, const nl::MarkRecord& record, bool showIds, bool depthTest) override;
    void drawMarksWithNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                              const std::vector<DIZ::Vector3>& normals, int kind) override;
    void drawMarksWithoutNormals(const QString& name, const std::vector<DIZ::Vector3>& positions,
                                 bool depthTest) override;
    void clearCurrentMarks() override;
    void resetMarks() override;
    void showMarks(bool visible) override;
    void drawLabelSpheres(const std::vector<DIZ::Vector3>& positions, QColor color,
                          const DIZ::Matrix4x4& transform) override;
    void clearLabelSpheres() override;

    void drawPyramids(const std::vector<nl::PyramidInfo>& pyramids) override;
    void addPyramid(const nl::PyramidInfo& pyramid) override;
    void removePyramid(int frameId) override;
    void highlightPyramid(int frameId) override;
    void clearPyramidHighlight() override;
    void showPyramids(bool visible) override;

    void setGeodeMatrix(const QString& name, const DIZ::Matrix4x4& matrix) override;
    void resetGeodeMatrix(const QString& name) override;
    void setGeodeDepthTest(const QString& name, bool on) override;
    void prepareGeodeDepthTest(const QString& name, bool on) override;
    bool setGeodeLightColor(const QString& name, const QColor& color) override;
    bool setGeodeLightOn(const QString& name, bool on) override;
    bool setGeodeColor(const QString& name, const QColor& color) override;
    void setGeodeColorMask(const QString& name, int value) override;
    void setGeodeMaterialMask(const QString& name, int value) override;
    bool setGeodePointSize(const QString& name, float size) override;
    bool setGeodePointSizeUniform(const QString& name, float size) override;
    void setGeodePointStyle(const QString& name, int size, bool sprite) override;
    void setGeodeRenderBin(const QString& name, int bin) override;
    bool setGeodeShowVertexColor(const QString& name, bool show) override;

    // Hands out a copy, so changing the returned object leaves m_display as it was.
    ViewDisplayState displayState() const override { return m_display; }
    void setDisplayState(const ViewDisplayState& state) override;
    void setBoundingBoxVisible(bool visible) override;
    void updateBoundingBox() override;
    void setGridVisible(bool visible, const QString& name) override;
    void setShowBackColor(bool on) override;
    void setDisplayMode(int mode) override;
    void setModelColorMask(int type) override;
    void setModelMaterialMask(int type) override;
    void setCenterBallVisible(bool visible) override;
    void setCaptureOverlayVisible(bool visible) override;
    void setRedrawEnabled(bool enabled) override;
    void requestRedraw() override;

    void home() override;
    void recoveryView() override;
    void setProjectionMode(bool orthographic) override;
    bool isOrthographic() const override { return m_orthographic; }
    void homeByScene() override;
    void homeCamByGeode(const QString& name, bool deferred) override;
    void homeByPointCloud(int mode, std::shared_ptr<NaloScanModelData> model, float threshold, int distanceStep,
                          float blend, bool apply, int maxDistance, const QString& name) override;
    void homeByPointCloudAndMarker(int mode, std::shared_ptr<NaloScanModelData> model,
                                   const std::vector<DIZ::Vector3>& markers, float threshold, float blend,
                                   bool apply, int maxDistance) override;
    void homeByMarkers(float threshold, int distanceStep, float blend, bool apply, int maxDistance) override;
    void rotateHalfPi() override;
    void transCam() override;
    void transCam(const DIZ::Matrix4x4& pose) override;
    void setViewFocus() override;

    std::vector<DIZ::Vector3> cubeFilterPoints() override;
    void updateCubeFilter() override;
    void setCubeFilterVisible(bool visible) override;
    void setDraggerHandleEvents(bool on) override;
    void calcPointsAABB(std::shared_ptr<NaloScanModelData> model, int step, bool parallel) override;
    void clearRenderBox() override;

    int selectorType() const override { return m_selectorType; }
    void clearSelector() override;
    void setSelectorPenetrate(bool on) override;
    void setSelectorOption(unsigned option) override;
    void setSelectorOption2(unsigned option) override;
    unsigned selectorOption() const override { return m_selectorOption; }
    std::shared_ptr<NaloScanModelData> selectionResult() override;
    std::set<std::uint32_t> selectedIndexSet() override;
    std::vector<DIZ::Vector3> selectedPoints() override;
    // Recorded as the type, then each parameter as key=value in key order.
    void setSelector(int type, const QVariantMap& parameters) override;
    void clearSelectionResult() override;
    void selectAll() override;
    void invertSelection() override;

    bool screenCapture(const std::string& path) override;

private:
    // The default for args lets operations without parameters log their name with an empty
    // argument text.
    void record(const char* op, const QString& args = QString());
    // A raw pointer is enough because no member keeps a model: it is needed only to tell the kind
    // of geode while the name is being registered.
    void registerDrawn(const QString& name, const NaloScanModelData* model);
    void forget(const QString& name);

    // Grows with each logged operation until clearCalls().
    std::vector<Call> m_calls;
    // Key and value must be the same text, since hasGeode() tests the keys while geodeNames()
    // returns the values.
    QMap<QString, QString> m_geodes;  // name -> name, ordered like the real registry
    QSet<QString> m_pointCloudGeodes;
    QSet<QString> m_meshGeodes;
    // Stores the exceptions to the visible default. A leftover entry has no effect while its name
    // is unregistered, but would make the geode start hidden if the same name were registered
    // again.
    QSet<QString> m_hidden;
    QString m_currentGeode;
    ViewDisplayState m_display;
    bool m_orthographic = false;
    // Starts as true, so a test calls setCaptureResult only to try the failing path.
    bool m_captureResult = true;
    int m_selectorType = 0;
    unsigned m_selectorOption = 0;
};
