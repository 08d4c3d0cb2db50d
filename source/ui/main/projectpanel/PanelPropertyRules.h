#pragma once

#include "ModelTableMode.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

// The project panel's rules, apart from its widgets: which property rows a
// node shows with which texts, the scene, mode and source lines, the height
// of the property area, and the header buttons per table mode. Texts are
// translated in the context "ProjectPanel".
namespace panelprops {

// The nineteen caption and value rows of the property area, top down.
enum Row : int
{
    ProjectName = 1,
    LastModified = 2,
    PointCloudModelCount = 3,
    MeshModelCount = 4,
    ModelName = 5,
    DeviceModel = 6,
    FrameName = 7, // never shown
    DeviceSerial = 8,
    RenderState = 9,
    DotPitch = 10,
    Quality = 11,
    FrameCount = 12,
    PointCount = 13,
    VertexDensity = 14, // never shown
    DeviceName = 15,    // never shown
    VertexCount = 16,
    FaceCount = 17,
    Source = 18,
    FrameworkPointCount = 19,
};
constexpr int kFirstRow = ProjectName;
constexpr int kLastRow = FrameworkPointCount;

// The untranslated caption (without the ":"), and the object names the
// style sheet addresses.
const char* captionKey(Row row);
const char* captionObjectName(Row row);
const char* valueObjectName(Row row);
// The translated caption followed by ":".
QString captionText(Row row);

// A decimal integer with a comma every three digits ("1234567" gives
// "1,234,567"); text that is no integer counts as 0.
QString groupDigits(const QString& decimal);
// The last-modified row: the store keeps decimal seconds since 1970, shown
// as the local date and time ("yyyy-MM-dd hh:mm:ss"); any other text as is.
QString lastModifiedText(const QString& stored);
// Row 9's value for a ModelDataType: raw data, point cloud, mesh, texture;
// any other value "unknown".
QString renderStateText(int modelDataType);
// The source row's text for the stored source (1 to 7); empty for any
// other value, which leaves the row as it is.
QString sourceText(const QString& source);

// The scene and mode lines of a scan, from its stored accuracy, alignment
// kind, scan object and scan modes (comma-separated). Both are empty when
// the accuracy, alignment kind or object lies outside its table: the lines
// are then cleared, never left showing another node's.
struct ScanLines
{
    QString scene;
    QString mode;
};
ScanLines scanLines(const QString& accuracy, const QString& alignKind, const QString& object,
                    const QString& modes);

// What a node's property view is filled from.
struct NodeFacts
{
    int nodeType = -1;           // nl::ProjectNode::type
    bool modelSubProject = false; // type 3: the node is a model sub-project
    bool meshModel = false;      // ... with a mesh
    int renderType = -1;         // ModelDataType the current renderer shows
    int shownRenderState = -1;   // what the view was last filled for
    QString name;
    std::function<QString(int id)> property; // a stored property's text, empty when missing
    long long vertexCount = 0;   // of the open document's mesh
    long long faceCount = 0;
    int frameworkMarkers = 0;    // of a global-marker set's open scan document
};

// How the view changes for a node.
struct PropertyView
{
    bool changed = false;  // false: the view stays as it is
    bool clear = false;    // every row and both lines hidden first
    std::vector<std::pair<Row, QString>> rows; // rows shown, in order, with their texts
    bool scanLines = false; // the scene and mode lines are written (lines below)
    ScanLines lines;
    bool writeSource = false; // the source row is written (when sourceText is not empty)
    QString source;
    int shownRenderState = -1; // after
};
PropertyView propertyView(const NodeFacts& facts);

// The fixed height of the property area: 28 for each counted row shown,
// the wrapped line heights (-1: hidden) plus 4 and 14, 16 at the end.
struct HeightFacts
{
    std::vector<Row> shownRows;  // rows whose value label is not hidden
    bool frameworkRowOnScreen = false; // row 19 counts only when on screen
    int sceneTextHeight = -1;
    int modeTextHeight = -1;
};
int propertyHeight(const HeightFacts& facts);

// ---- the model page's header

// Batch processing is offered for quick processing, fusion, meshing and
// texture mapping only.
bool isBatchCapableAction(int actionId);
// The deselect-align button shows while some or all rows are checked for
// alignment (check state 1 or 2) in an alignment table mode.
bool alignSelectButtonVisible(int checkState, int tableMode);
// The table mode a work mode enters: align mode by the align view mode
// (1 markers), every other mode the batch flag's.
nlPrj::ModelTableMode tableModeForWorkMode(int workMode, int alignViewMode, bool batch);

struct HeaderLayout
{
    bool batchShown = false;
    bool batchEnabled = false;
    bool quitBatchShown = false;
    bool propertiesShown = false; // the property title, help button and area
};
HeaderLayout headerLayout(nlPrj::ModelTableMode mode, bool batchCapable);

} // namespace panelprops
