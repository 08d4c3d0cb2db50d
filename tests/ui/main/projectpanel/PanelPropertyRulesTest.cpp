// The project panel's rules without a display: the property rows a node
// shows for what the view shows of it, the scene, mode and source texts, the
// area's height, and the header buttons per table mode.
#include "NaloScanGlobal.h"
#include "PanelPropertyRules.h"
#include "ProjectPropertyId.h"

#include <gtest/gtest.h>

#include <QMap>

#include <vector>

using namespace panelprops;
namespace id = nl::PropertyId;

namespace {

// The first test asserts that this serial maps to a model name before it expects a DeviceModel row
// from it, so a replacement must be one modelNameFromSerial knows.
constexpr const char* kSerial = "TST20240100010A81";

// Keeps the order of the view's rows, so comparing the result with a list checks the sequence as
// well as which rows are there.
std::vector<Row> rowsOf(const PropertyView& view)
{
    std::vector<Row> rows;
    for (const auto& r : view.rows) {
        rows.push_back(r.first);
    }
    return rows;
}

// An absent row gives a marker text and not an empty string, so a failed comparison tells a
// missing row from a row whose value is empty.
QString textOf(const PropertyView& view, Row row)
{
    for (const auto& r : view.rows) {
        if (r.first == row) {
            return r.second;
        }
    }
    return QStringLiteral("<hidden>");
}

} // namespace

TEST(PanelPropertyRulesTest, RowsPerNodeTypeAndRenderType)
{
    ASSERT_FALSE(NaloScanGlobal::modelNameFromSerial(QString::fromLatin1(kSerial)).isEmpty());
    // The point count here differs from the vertex and face counts in the facts below, so a row
    // that reads the wrong one of them shows a wrong number. A key that is not listed reads as an
    // empty string.
    const QMap<int, QString> stored = {
        {id::Name, QStringLiteral("proj")},       {id::EditTime, QStringLiteral("2024-01-02 03:04")},
        {id::ModelPointCloudCount, QStringLiteral("2")}, {id::ModelMeshCount, QStringLiteral("1")},
        {id::ScannerSn, QString::fromLatin1(kSerial)}, {id::VfCount, QStringLiteral("42")},
        {id::PointPitch, QStringLiteral("0.5")},  {id::PointCount, QStringLiteral("1234567")},
        {id::MeshQuality, QStringLiteral("0")},   {id::SourceType, QStringLiteral("1")},
    };
    const Row device[] = {DeviceModel, DeviceSerial};
    struct Case
    {
        const char* what;
        int nodeType;
        bool mesh;
        int render;
        std::vector<Row> rows; // shown, in order
        bool lines;
        int shownAfter; // the shown render state before is 3
    };
    // Puts the two device rows between head and tail: with({ModelName}, {RenderState}) gives
    // ModelName, DeviceModel, DeviceSerial, RenderState. It takes head by value, so it can grow it
    // and return it.
    const auto with = [&device](std::vector<Row> head, std::vector<Row> tail) {
        head.insert(head.end(), std::begin(device), std::end(device));
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The last column shows who writes the render state. The root and the marker set leave the
    // earlier 3 alone, a scan with nothing shown resets it to -1, and a model that is no mesh gets
    // 1 although 2 was drawn.
    const Case cases[] = {
        {"root", 0, false, 1, {ProjectName, LastModified, PointCloudModelCount, MeshModelCount}, false, 3},
        {"scan, nothing shown", 2, false, -1, {}, false, -1},
        {"scan, raw data", 2, false, 0, with({ModelName}, {RenderState, FrameCount}), true, 0},
        {"scan, point cloud", 2, false, 1, with({ModelName}, {RenderState, DotPitch, PointCount}), true, 1},
        {"scan, mesh (quality 0 hidden)", 2, false, 2, with({ModelName}, {RenderState, VertexCount, FaceCount}),
         true, 2},
        {"scan, texture", 2, false, 3, with({ModelName}, {RenderState}), true, 3},
        {"scan, markers", 2, false, 5, with({ModelName}, {RenderState, FrameworkPointCount}), false, 5},
        {"point-cloud model, whatever is drawn", 3, false, 2, {ModelName, RenderState, PointCount}, false, 1},
        {"mesh model as point cloud", 3, true, 1, {ModelName, RenderState, PointCount}, false, 1},
        {"mesh model as mesh", 3, true, 2, {ModelName, RenderState, VertexCount, FaceCount}, false, 2},
        {"mesh model as texture", 3, true, 3, {ModelName}, false, 3},
        {"global-marker set", 5, false, 0, with({ModelName}, {FrameworkPointCount}), false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so a fact set for one node type cannot leak into the next.
        NodeFacts facts;
        facts.nodeType = c.nodeType;
        facts.modelSubProject = c.nodeType == 3;
        facts.meshModel = c.mesh;
        facts.renderType = c.render;
        // A start value other than the results 0, 1, 2, 5 and -1 shows whether a case wrote the
        // state or left it.
        facts.shownRenderState = 3;
        facts.name = QStringLiteral("scan 1");
        // The callback refers to the map and does not copy it, so the map has to outlive the facts
        // and the view built from them.
        facts.property = [&stored](int key) { return stored.value(key); };
        facts.vertexCount = 1000;
        facts.faceCount = 2000000;
        facts.frameworkMarkers = 7;
        const PropertyView view = propertyView(facts);
        EXPECT_TRUE(view.changed);
        EXPECT_TRUE(view.clear);
        EXPECT_EQ(rowsOf(view), c.rows);
        EXPECT_EQ(view.scanLines, c.lines);
        EXPECT_EQ(view.shownRenderState, c.shownAfter);
        // The source row follows whenever a render state is known.
        EXPECT_EQ(view.writeSource, c.shownAfter != -1);
        // The stored source type is "1" for the root, the models and the marker set as well, so
        // one text fits every case that writes the row.
        if (view.writeSource) {
            EXPECT_EQ(view.source, QStringLiteral("连续扫描"));
        }
    }

    // The texts of one scan as a point cloud and as a mesh.
    NodeFacts scan;
    scan.nodeType = 2;
    scan.renderType = 1;
    scan.property = [&stored](int key) { return stored.value(key); };
    scan.vertexCount = 1234;
    scan.faceCount = 1234567;
    PropertyView view = propertyView(scan);
    // The stored "0.5" is padded to two decimals.
    EXPECT_EQ(textOf(view, DotPitch), QStringLiteral("0.50"));
    // Comes from the stored property; the vertex count of these facts is 1234 and would read
    // "1,234".
    EXPECT_EQ(textOf(view, PointCount), QStringLiteral("1,234,567"));
    EXPECT_EQ(textOf(view, DeviceSerial), QString::fromLatin1(kSerial));
    EXPECT_EQ(textOf(view, RenderState), QStringLiteral("点云"));
    scan.renderType = 2;
    view = propertyView(scan);
    // The same facts as a mesh now take the count from vertexCount, not from a stored property.
    EXPECT_EQ(textOf(view, VertexCount), QStringLiteral("1,234"));
    EXPECT_EQ(textOf(view, FaceCount), QStringLiteral("1,234,567"));
    scan.renderType = 5;
    // This row keeps its digits ungrouped, unlike the point count above with the same digits.
    EXPECT_EQ(textOf(propertyView(scan), FrameworkPointCount), QStringLiteral("1234567"));

    // Frames keep the rows as they are; a type-3 node that is no model and
    // an unknown type change nothing.
    scan.renderType = 4;
    // A caller must look at clear as well as at changed: here the view counts as changed, yet its
    // empty row list must not wipe the rows on show.
    view = propertyView(scan);
    EXPECT_TRUE(view.changed);
    EXPECT_FALSE(view.clear);
    EXPECT_TRUE(view.rows.empty());
    NodeFacts other;
    // modelSubProject keeps its default here; the node type 3 alone is not enough to get the model
    // rows.
    other.nodeType = 3;
    EXPECT_FALSE(propertyView(other).changed);
    other.nodeType = 1;
    EXPECT_FALSE(propertyView(other).changed);
}

TEST(PanelPropertyRulesTest, NumbersAndSourceTexts)
{
    // Groups of three count from the right and leave the sign out, so "-1234" becomes "-1,234".
    // Empty text and text that is no number both read as "0".
    const struct
    {
        const char* in;
        const char* out;
    } grouped[] = {{"1234567", "1,234,567"}, {"999", "999"}, {"1000", "1,000"}, {"", "0"}, {"abc", "0"},
                   {"-1234", "-1,234"}};
    for (const auto& g : grouped) {
        EXPECT_EQ(groupDigits(QString::fromLatin1(g.in)), QString::fromLatin1(g.out)) << g.in;
    }
    // A code without a text, such as "0", "8" or nothing stored, gives an empty string. QString
    // compares null and empty as equal, so either passes.
    const struct
    {
        const char* stored;
        QString text;
    } sources[] = {
        {"1", QStringLiteral("连续扫描")},        {"3", QStringLiteral("合并模型")},
        {"5", QStringLiteral("连续扫描 & 拍照扫描")}, {"7", QStringLiteral("全局标记点")},
        {"0", QString()},                          {"8", QString()},
        {"", QString()},
    };
    for (const auto& s : sources) {
        EXPECT_EQ(sourceText(QString::fromLatin1(s.stored)), s.text) << s.stored;
    }
    // The store's seconds since 1970 as a date and time; other text as is.
    const QString modified = lastModifiedText(QStringLiteral("1700000000"));
    // The moment is 22:13:20 UTC on 14 November 2023. The last digit of the day is left open
    // because the local time zone can move it to the 15th.
    EXPECT_TRUE(modified.startsWith(QStringLiteral("2023-11-1"))) << modified.toStdString();
    // Ten characters for the date, one between, and eight for a time with seconds.
    EXPECT_EQ(modified.size(), 19);
    EXPECT_EQ(lastModifiedText(QStringLiteral("2024-01-02 03:04")), QStringLiteral("2024-01-02 03:04"));
    EXPECT_EQ(renderStateText(2), QStringLiteral("网 格"));
    // A state without a text of its own gives this fixed word and not an empty string.
    EXPECT_EQ(renderStateText(4), QStringLiteral("unknown"));
}

// Accuracy, alignment and object act together: one value out of range clears both lines. A mode
// out of range empties just its own part, so "1,9" keeps the first name and ends in a bare "&".
TEST(PanelPropertyRulesTest, SceneAndModeLinesClearForSettingsOutsideTheTables)
{
    const struct
    {
        const char* what;
        const char* accuracy;
        const char* align;
        const char* object;
        const char* modes;
        QString scene; // empty: both lines cleared
        QString mode;
    } cases[] = {
        {"two modes", "1", "1", "8", "0,2", QStringLiteral("扫描场景:   标记点拼接-金属反光物体"),
         QStringLiteral("扫描模式:   全场高速扫描&单线扫描")},
        {"one mode", "2", "2", "7", "4", QStringLiteral("扫描场景:   全局标记点-黑色物体"),
         QStringLiteral("扫描模式:   转台自动扫描")},
        {"nothing stored reads as 0", "", "", "", "", QStringLiteral("扫描场景:   特征拼接-普通物体"),
         QStringLiteral("扫描模式:   全场高速扫描")},
        {"a mode outside the table is an empty part", "0", "0", "5", "1,9",
         QStringLiteral("扫描场景:   特征拼接-大物体"), QStringLiteral("扫描模式:   交叉线扫描&")},
        {"object 6", "0", "0", "6", "0", QString(), QString()},
        {"object 9", "0", "0", "9", "0", QString(), QString()},
        {"accuracy 3", "3", "0", "0", "0", QString(), QString()},
        {"accuracy -1", "-1", "0", "0", "0", QString(), QString()},
        {"alignment 3", "0", "3", "0", "0", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The four arguments have the same type, so a swapped pair would still compile; the order
        // is accuracy, alignment, object, modes.
        const ScanLines lines = scanLines(QString::fromLatin1(c.accuracy), QString::fromLatin1(c.align),
                                          QString::fromLatin1(c.object), QString::fromLatin1(c.modes));
        EXPECT_EQ(lines.scene, c.scene);
        EXPECT_EQ(lines.mode, c.mode);
    }
}

TEST(PanelPropertyRulesTest, HeightFollowsTheRowsAndLinesShown)
{
    // Each counted row adds 28 to a base of 16, so four rows give 4 x 28 + 16 = 128. The last two
    // numbers are the heights of the scene and mode lines, and -1 adds nothing. With lines of 20
    // and 40, one row gives 28 + 20 + 4 + 40 + 14 + 16 = 122.
    const struct
    {
        const char* what;
        HeightFacts facts;
        int height;
    } cases[] = {
        {"root: four rows", {{ProjectName, LastModified, PointCloudModelCount, MeshModelCount}, false, -1, -1}, 128},
        {"nothing", {{}, false, -1, -1}, 16},
        {"rows never counted", {{FrameName, VertexDensity, DeviceName}, false, -1, -1}, 16},
        {"source and framework rows", {{Source, FrameworkPointCount}, true, -1, -1}, 16 + 56},
        {"framework row hidden with the panel", {{FrameworkPointCount}, false, -1, -1}, 16},
        {"scan lines", {{ModelName}, false, 20, 40}, 28 + 20 + 4 + 40 + 14 + 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(propertyHeight(c.facts), c.height) << c.what;
    }
}

TEST(PanelPropertyRulesTest, HeaderButtonsByActionAndTableMode)
{
    // The range runs past the capable ids on both sides, so the gaps between them and the
    // neighbours 699 and 721 are checked too.
    for (int action = 699; action <= 721; ++action) {
        const bool capable = action == 700 || action == 701 || action == 706 || action == 712;
        EXPECT_EQ(isBatchCapableAction(action), capable) << action;
    }
    EXPECT_FALSE(isBatchCapableAction(-1));

    // The states 0 to 2 are the values of Qt::CheckState, so a partly checked list shows the
    // button just as a fully checked one does.
    for (int state = 0; state <= 2; ++state) {
        for (int mode = 0; mode <= 3; ++mode) {
            EXPECT_EQ(alignSelectButtonVisible(state, mode), state > 0 && mode >= 2) << state << " " << mode;
        }
    }

    // Work mode 3 goes by the align view and ignores the batch flag: a view of 1 means markers, 0
    // and -1 mean features. In the other work modes listed the batch flag alone decides.
    const struct
    {
        int workMode;
        int alignView;
        bool batch;
        nlPrj::ModelTableMode mode;
    } modes[] = {
        {0, 1, true, nlPrj::BatchProcessingMode}, {1, 1, false, nlPrj::NormalMode},
        {2, 0, true, nlPrj::BatchProcessingMode}, {3, 1, true, nlPrj::MarkerAlignMode},
        {3, 0, true, nlPrj::FeatureAlignMode},    {3, -1, false, nlPrj::FeatureAlignMode},
        {4, 1, true, nlPrj::BatchProcessingMode}, {7, 0, false, nlPrj::NormalMode},
    };
    for (const auto& m : modes) {
        EXPECT_EQ(tableModeForWorkMode(m.workMode, m.alignView, m.batch), m.mode) << m.workMode << " " << m.alignView;
    }

    // The batch button is enabled only in the normal mode and for a capable action. The first two
    // rows differ in that alone: the button stays shown and turns grey.
    const struct
    {
        nlPrj::ModelTableMode mode;
        bool capable;
        bool batch, enabled, quit, properties;
    } layouts[] = {
        {nlPrj::NormalMode, true, true, true, false, true},
        {nlPrj::NormalMode, false, true, false, false, true},
        {nlPrj::BatchProcessingMode, true, false, false, true, true},
        {nlPrj::FeatureAlignMode, true, false, false, false, false},
        {nlPrj::MarkerAlignMode, true, false, false, false, false},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(static_cast<int>(l.mode));
        const HeaderLayout layout = headerLayout(l.mode, l.capable);
        EXPECT_EQ(layout.batchShown, l.batch);
        EXPECT_EQ(layout.batchEnabled, l.enabled);
        EXPECT_EQ(layout.quitBatchShown, l.quit);
        EXPECT_EQ(layout.propertiesShown, l.properties);
    }
}
