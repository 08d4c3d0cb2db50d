/*
 * Drives a BaseTestDocument through state queries, edits, detections and local smoothing, and
 * checks what reaches the undo stacks, the project node and the signals. A typical test puts a
 * node, handlers and geometry into the document, runs an edit, then compares object pointers, the
 * records in pushes, the scan step and the two cached measures. checkEditsUndoRedo applies that
 * scheme to a whole list of edits, for clouds and meshes alike. Failure tests run tables of cases
 * and expect the document to stay as it was. The processing mode and the log capture outlive a
 * single document, so tests reset or clear them.
 */
#include "BaseTestDocument.h"
#include "BaseTestGeometry.h"
#include "BaseTestHandlers.h"
#include "BaseTestNodes.h"

#include "LogCapture.h"
#include "NlResult.h"
#include "PointCloud.h"
#include "SmoothPointCloudCommand.h"
#include "SmoothTriMeshCommand.h"
#include "TestSupport.h"
#include "TriMesh.h"

#include <QSignalSpy>
#include <QThread>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using basetest::gridMesh;
using basetest::sphereCloud;

namespace {

// The fake scan node reads its step from this same id, so the constant and
// FakeScanSubProject::scanStep have to change together.
constexpr int kPropScanStep = 0x30000001;
constexpr int kPropMeshFile = 0x30000003;
constexpr int kPropVertexCount = 0x10000006;
constexpr int kPropFaceCount = 0x10000007;
constexpr int kPropMeshQuality = 0x1000000a;
constexpr int kPropScanColor = 0x3000000c;
constexpr int kPropScannerSn = 0x30000011;
constexpr int kPropModelColor = 0x40000004;
constexpr int kPropModelType = 0x40000000;

// A signal argument of a type that is registered by name only.
template <class T>
T argOf(const QVariant& v)
{
    // Reads the variant's storage without conversion or type check, so T must be exactly the type
    // that the signal argument was stored with. The result is a copy and may outlive the spy.
    return *static_cast<const T*>(v.constData());
}

// Serial whose model code (characters 13 to 15) is code.
std::string serialWith(const std::string& code)
{
    // The prefix has 13 characters, so the code starts at zero-based position 13: "0M1" gives
    // ABCDEFGHIJKLM0M10001.
    return std::string("ABCDEFGHIJKLM") + code + "0001";
}

// One step of an undo test. run performs the edit and returns its result code; text is the
// untranslated command text, which is passed through tr before it is compared.
struct Edit
{
    const char* name;
    std::function<int(BaseTestDocument&)> run;
    const char* text;
};

// Runs the edits in order on doc's stack; each must succeed, push exactly one
// command and install a new object. Then undoes all and redoes all, checking
// that the very same objects, steps and measures come back.
template <class T>
void checkEditsUndoRedo(BaseTestDocument& doc, QUndoStack* stack, const std::vector<Edit>& edits,
                        const std::function<std::shared_ptr<T>()>& current)
{
    // objects and steps get one entry more than edits: entry i is the state before edit i, entry i
    // + 1 the state after it. The shared pointers keep replaced objects alive, so an address
    // cannot be reused and equal pointers mean the same object.
    std::vector<std::shared_ptr<T>> objects{current()};
    std::vector<int> steps{doc.step()};
    std::vector<std::pair<double, double>> measures;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(edits[i].name);
        // Measures of the document when the command is made; the command
        // restores them on undo and redo.
        const std::pair<double, double> m{0.5 + static_cast<double>(i), 3.0 + static_cast<double>(i)};
        // Each edit gets its own pair, (0.5, 3.0), then (1.5, 4.0) and so on, so a command that
        // restores the measures of a neighbouring edit is noticed.
        doc.setMeasures(m.first, m.second);
        measures.push_back(m);
        const int countBefore = stack->count();
        const std::size_t pushesBefore = doc.pushes.size();
        // A failed ASSERT leaves only this helper, not the test that called it; the undo and redo
        // rounds are then skipped, since their lists would be incomplete.
        ASSERT_EQ(edits[i].run(doc), nl::SUCCESS);
        ASSERT_EQ(stack->count(), countBefore + 1);
        ASSERT_EQ(doc.pushes.size(), pushesBefore + 1);
        EXPECT_EQ(doc.pushes.back().text, QObject::tr(edits[i].text));
        // The push record is compared by address, hence the cast. The edit must have started from
        // the object that the edit before it installed.
        EXPECT_EQ(doc.pushes.back().before, static_cast<const void*>(objects.back().get()));
        ASSERT_NE(current(), nullptr);
        // Undo works by swapping pointers. An edit that changed the object in place would also
        // change the very state that undo has to bring back.
        EXPECT_NE(current(), objects.back());
        EXPECT_EQ(static_cast<const void*>(current().get()), doc.pushes.back().after);
        objects.push_back(current());
        steps.push_back(doc.step());
    }
    // Undo runs from the last edit to the first. i stays one above the edit's index, so the
    // unsigned counter can stop at 0 without wrapping: with 5 edits the first round undoes edit 4
    // and expects objects[4].
    for (std::size_t i = edits.size(); i > 0; --i) {
        SCOPED_TRACE(edits[i - 1].name);
        // Marker values that no edit used, so the measures expected below can only come from the
        // undo itself.
        doc.setMeasures(-7.0, -7.0);
        stack->undo();
        EXPECT_EQ(current(), objects[i - 1]);
        EXPECT_EQ(doc.step(), steps[i - 1]);
        EXPECT_EQ(doc.cachedPitch(), measures[i - 1].first);
        EXPECT_EQ(doc.cachedLevel(), measures[i - 1].second);
    }
    // After redo the object and step are entry i + 1, but the measures are again entry i: the
    // command carries the pair that was valid when it was made, in both directions.
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(edits[i].name);
        doc.setMeasures(-7.0, -7.0);
        stack->redo();
        EXPECT_EQ(current(), objects[i + 1]);
        EXPECT_EQ(doc.step(), steps[i + 1]);
        EXPECT_EQ(doc.cachedPitch(), measures[i].first);
        EXPECT_EQ(doc.cachedLevel(), measures[i].second);
    }
}

// Builds a new cloud from the points with even index, with their normals: 5 points give the 3 at
// 0, 2 and 4. The input is only read, as the crop edit needs it intact for undo. cloud must not be
// null.
std::shared_ptr<DIZ::PointCloud> halfCloud(const std::shared_ptr<DIZ::PointCloud>& cloud)
{
    auto out = std::make_shared<DIZ::PointCloud>(true);
    for (int i = 0; i < cloud->GetPointCount(); i += 2) {
        const int id = out->InsertPoint(static_cast<float>(cloud->GetPointCoord(i).x),
                                        static_cast<float>(cloud->GetPointCoord(i).y),
                                        static_cast<float>(cloud->GetPointCoord(i).z));
        out->SetPointNormal(id, cloud->GetPointNormal(i));
    }
    return out;
}

} // namespace

// ---- Plain state ------------------------------------------------------------------

TEST(baseDocumentState, FreshDocumentHoldsNothing)
{
    // In these tests type 0 documents get a scan node and type 1 documents a model node; type 2 is
    // used without a node.
    BaseTestDocument doc(2);
    EXPECT_EQ(doc.documentType(), 2);
    EXPECT_FALSE(doc.hasPointCloud());
    EXPECT_FALSE(doc.hasTriMesh());
    EXPECT_EQ(doc.pointCount(), 0);
    EXPECT_EQ(doc.vertexCount(), 0);
    EXPECT_EQ(doc.triangleCount(), 0);
    EXPECT_TRUE(doc.name().isEmpty());
    ASSERT_NE(doc.pointCloudUndoStack(), nullptr);
    ASSERT_NE(doc.meshUndoStack(), nullptr);
    // Two separate histories, so undoing a mesh edit cannot take back a point-cloud edit.
    EXPECT_NE(doc.pointCloudUndoStack(), doc.meshUndoStack());
    EXPECT_FALSE(doc.import(nullptr, QStringLiteral("a.ply")));
    EXPECT_EQ(doc.save(), 0);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.estimateFuseTime(0.3, 1), 0.0f);
    EXPECT_EQ(doc.estimateMeshTime(5.0f, 1), 0.0f);
    EXPECT_EQ(doc.estimateTextureTime(4096), 0.0f);
    EXPECT_EQ(doc.minFusePointPitch(1), 0.0);
    EXPECT_TRUE(doc.isMeshBlank());
    EXPECT_FALSE(doc.isColorModel());
    // Starts with text in it, to show that the output is cleared even though no mesh is returned.
    std::string texture = "x";
    EXPECT_EQ(doc.texturedMesh(texture), nullptr);
    EXPECT_TRUE(texture.empty());
    EXPECT_TRUE(doc.holesDirty());
    // -1 marks a measure that has not been computed; a later request then computes it instead of
    // returning it.
    EXPECT_EQ(doc.cachedPitch(), -1.0);
    EXPECT_EQ(doc.cachedLevel(), -1.0);
}

TEST(baseDocumentState, ClearDetectResultAlwaysSignalsNoData)
{
    BaseTestDocument doc(1);
    doc.putPointCloud(sphereCloud(500));
    QSignalSpy spy(&doc, &NaloDocument::signalDetectChanged);
    for (int round = 0; round < 2; ++round) { // second round: result already empty
        EXPECT_EQ(doc.clearDetectResult(), 0);
        // Preset with an index, so the check fails if detectResult adds to the set or leaves it
        // alone instead of replacing its content.
        std::set<int> result{1};
        doc.detectResult(result);
        EXPECT_TRUE(result.empty());
    }
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(argOf<ModelDataType>(spy.at(1).at(0)), ModelData::NoData);
    // A cleared result is reported with detect type -1, compared as a number. Both rounds have to
    // signal, although the second one has nothing left to clear.
    EXPECT_EQ(static_cast<int>(argOf<DetectType>(spy.at(1).at(1))), -1);
}

TEST(baseDocumentState, ProcessingModeFlags)
{
    struct Case
    {
        int mode;
        int unfold;
        int tex;
    };
    // Modes 0 to 3 behave like two bits, unfold being the low one and tex the high one: mode 2
    // gives 0 and 1, mode 3 gives 1 and 1. For 7 and -1 the preset 9 must survive, which means
    // that the call leaves both outputs alone.
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {7, 9, 9}, {-1, 9, 9}};
    for (const Case& c : cases) {
        NaloDocument::setProcessingMode(c.mode);
        EXPECT_EQ(NaloDocument::processingMode(), c.mode);
        int unfold = 9;
        int tex = 9;
        NaloDocument::processingModeFlags(unfold, tex);
        EXPECT_EQ(unfold, c.unfold) << c.mode;
        EXPECT_EQ(tex, c.tex) << c.mode;
    }
    // The mode is static and so shared by all documents; without this the tests that follow would
    // start with -1, the last mode of the table.
    NaloDocument::setProcessingMode(0);
}

TEST(baseDocumentState, ColorModelFlagByDocumentType)
{
    struct Case
    {
        int type;
        int prop;
        const char* value; // null: property missing
        bool expected;
    };
    // Each type answers from its own id: a scan ignores the model's color id and a model the
    // scan's, even with "1" stored. For the model "2" counts as color too, so the flag is not a
    // plain comparison with 1.
    const Case cases[] = {
        {0, kPropScanColor, "1", true},   {0, kPropScanColor, "0", false}, {0, kPropScanColor, nullptr, false},
        {0, kPropModelColor, "1", false}, {1, kPropModelColor, "2", true}, {1, kPropModelColor, "0", false},
        {1, kPropScanColor, "1", false},
    };
    for (const Case& c : cases) {
        BaseTestDocument doc(c.type);
        std::shared_ptr<nl::ProjectNode> node;
        if (c.type == 0) {
            auto scan = std::make_shared<FakeScanNode>();
            if (c.value) {
                scan->props[c.prop] = c.value;
            }
            node = scan;
        } else {
            auto model = std::make_shared<FakeModelNode>();
            if (c.value) {
                model->props[c.prop] = c.value;
            }
            node = model;
        }
        doc.putNode(node);
        EXPECT_EQ(doc.isColorModel(), c.expected) << c.type << " " << std::hex << c.prop;
    }
    BaseTestDocument none(2);
    // The capture is one shared instance. Clearing it first makes sure that the message found
    // below comes from this call.
    nltest::LogCapture::instance().clear();
    EXPECT_FALSE(none.isColorModel());
    EXPECT_TRUE(nltest::LogCapture::instance().contains("not support document tpye"));
}

TEST(baseDocumentState, MeshBlank)
{
    BaseTestDocument doc(1);
    // Three vertices at the origin and one triangle: the mesh is not empty by its counts, yet it
    // has to read as blank because all its coordinates are zero.
    auto zero = std::make_shared<DIZ::TriMesh>();
    for (int i = 0; i < 3; ++i) {
        zero->InsertVertex(DIZ::Vector3{0.0, 0.0, 0.0});
    }
    zero->InsertTriangle(0, 1, 2);
    doc.putTriMesh(zero);
    EXPECT_TRUE(doc.isMeshBlank());
    doc.putTriMesh(gridMesh(3));
    EXPECT_FALSE(doc.isMeshBlank());

    // Per-corner coordinates and no vertex coordinates: only vertices that
    // triangles use count.
    auto corner = gridMesh(2);
    // gridMesh(2) has vertices 0 to 3, so this one becomes a fifth. The loop below zeroes only the
    // four that the triangles use, and the leftover (5, 5, 5) must not make the mesh count as
    // filled.
    corner->InsertVertex(DIZ::Vector3{5.0, 5.0, 5.0}); // used by no triangle
    corner->SetHasTriangleTexCoord(true);
    for (int v = 0; v < 4; ++v) {
        corner->SetVertexCoord(v, DIZ::Vector3{0.0, 0.0, 0.0});
    }
    doc.putTriMesh(corner);
    EXPECT_TRUE(doc.isMeshBlank());
}

TEST(baseDocumentState, ClearSelectedDisplayStateClearsOneEntry)
{
    BaseTestDocument doc(0);
    for (int i = 0; i < 6; ++i) {
        FrameDisplayState s;
        s.frameId = i;
        // Selects the odd ids 1, 3 and 5, so there are several candidates, of which just one may
        // be cleared.
        s.selected = i % 2 == 1;
        doc.displayStates().insert(i, s);
    }
    // QHash has no defined order, so id 1 need not come first. The test takes the order from the
    // hash itself and expects the first selected entry met in it to be the one cleared.
    const QHash<int, FrameDisplayState> before = doc.displayStateHash();
    int firstSelected = -1;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.value().selected) {
            firstSelected = it.key();
            break;
        }
    }
    ASSERT_GE(firstSelected, 0);
    doc.clearSelectedDisplayState();
    const QHash<int, FrameDisplayState> after = doc.displayStateHash();
    for (auto it = before.begin(); it != before.end(); ++it) {
        // The other selected entries must keep their flag, and the unselected ones must stay
        // unselected.
        const bool expected = it.key() == firstSelected ? false : it.value().selected;
        EXPECT_EQ(after.value(it.key()).selected, expected) << it.key();
    }
}

TEST(baseDocumentState, MaxMeshingLevelByScannerModel)
{
    struct Case
    {
        const char* code;
        double expected;
    };
    // The codes 0M1 and 3A8 lower the limit to 7, while 0A3 and a missing serial give 8. The empty
    // code stands for a node without the property, not for a serial with a gap.
    const Case cases[] = {{"0M1", 7.0}, {"3A8", 7.0}, {"0A3", 8.0}, {"", 8.0}};
    for (const Case& c : cases) {
        BaseTestDocument doc(0);
        auto node = std::make_shared<FakeScanNode>();
        if (*c.code) {
            node->props[kPropScannerSn] = serialWith(c.code);
        }
        doc.putNode(node);
        // With a level already cached, meshingLevel can answer 5 although the document has no
        // point cloud.
        doc.setMeasures(1.0, 5.0);
        EXPECT_EQ(doc.maxMeshingLevel(), c.expected) << c.code;
        double level = 0.0;
        double maxLevel = 0.0;
        doc.meshingLevel(level, maxLevel);
        EXPECT_EQ(level, 5.0);
        // meshingLevel reports 8 for every code in the table, also where maxMeshingLevel gives 7;
        // the two limits are separate answers.
        EXPECT_EQ(maxLevel, 8.0);
    }
}

TEST(baseDocumentState, UpdateMeshProperties)
{
    struct Case
    {
        const char* color; // null: missing
        const char* step;  // null: missing
        const char* meshFile;
        const char* stepAfter; // null: missing
    };
    // Color "1" selects the file name with rgb, "0" or no property the plain one. A step of 2
    // rises to 3, a step of 4 is not lowered, and a missing step is not created.
    const Case cases[] = {
        {"1", "2", "fuse_mesh_rgb.ply", "3"},
        {"0", "4", "fuse_mesh.ply", "4"},
        {nullptr, nullptr, "fuse_mesh.ply", nullptr},
    };
    for (const Case& c : cases) {
        BaseTestDocument doc(0);
        auto node = std::make_shared<FakeScanNode>();
        if (c.color) {
            node->props[kPropScanColor] = c.color;
        }
        if (c.step) {
            node->props[kPropScanStep] = c.step;
        }
        doc.putNode(node);
        doc.updateMeshProperties(); // no mesh: nothing
        // Asked with count, because operator[] would create the entry and so spoil the checks that
        // follow.
        EXPECT_EQ(node->props.count(kPropMeshFile), 0u);
        doc.putTriMesh(gridMesh(3));
        doc.updateMeshProperties();
        EXPECT_EQ(node->props[kPropMeshFile], c.meshFile);
        // A 3 x 3 vertex grid has 4 cells of two triangles each, thus 8 faces on 9 vertices.
        EXPECT_EQ(node->props[kPropFaceCount], "8");
        EXPECT_EQ(node->props[kPropVertexCount], "9");
        if (c.stepAfter) {
            EXPECT_EQ(node->props[kPropScanStep], c.stepAfter);
        } else {
            EXPECT_EQ(node->props.count(kPropScanStep), 0u);
        }
    }
    // A model document uses one fixed file name and also writes the model type.
    BaseTestDocument model(1);
    auto node = std::make_shared<FakeModelNode>();
    model.putNode(node);
    model.putTriMesh(gridMesh(3));
    model.updateMeshProperties();
    EXPECT_EQ(node->props[kPropMeshFile], "model_mesh.ply");
    EXPECT_EQ(node->props[kPropFaceCount], "8");
    EXPECT_EQ(node->props[kPropVertexCount], "9");
    EXPECT_EQ(node->props[kPropModelType], "1");
}

// ---- Point-cloud edits -------------------------------------------------------------

TEST(baseDocumentPointCloud, EachEditPushesOneCommandAndUndoRedoSwapsObjects)
{
    for (int type : {1, 0}) {
        SCOPED_TRACE(type);
        BaseTestDocument doc(type);
        auto node = std::make_shared<FakeScanNode>();
        node->props[kPropScanStep] = "2";
        if (type == 0) {
            doc.putNode(node);
        } else {
            doc.putNode(std::make_shared<FakeModelNode>());
        }
        auto handler = std::make_shared<RecordingPointCloudHandler>();
        doc.setHandlers(handler, nullptr);
        const auto loaded = sphereCloud(2000);
        doc.putPointCloud(loaded);
        // Copies of the lists, not the pointers, so that a later change inside the loaded cloud
        // would show in the comparison at the end.
        const std::vector<float> normalsX = *loaded->GetNormalXList(), normalsY = *loaded->GetNormalYList(),
                                 normalsZ = *loaded->GetNormalZList();
        const std::vector<Edit> edits = {
            {"delete", [](BaseTestDocument& d) { return d.deletePointCloudIndexes({0, 1, 2}); }, "删除所选择元素"},
            {"simplify geometry",
             [&](BaseTestDocument& d) {
                 // Taken before the call, since the edit changes the count. The product is formed
                 // in float and cut to int: after the deletion of 3 points, 1997 * 0.25 is 499.25
                 // and the target 499.
                 const int n = d.pointCount();
                 const int code = d.simplifyPointCloud(0.25f, true);
                 EXPECT_EQ(handler->lastSimplifyTarget, static_cast<int>(static_cast<float>(n) * 0.25f));
                 return code;
             },
             "简化"},
            {"simplify uniform", [](BaseTestDocument& d) { return d.simplifyPointCloud(0.9f, false); }, "简化"},
            {"smooth", [](BaseTestDocument& d) { return d.smoothPointCloud(8, 1); }, "平滑"},
            {"crop", [](BaseTestDocument& d) { return d.crop(nullptr, halfCloud(d.pointCloud())); }, "裁剪"},
        };
        checkEditsUndoRedo<DIZ::PointCloud>(doc, doc.pointCloudUndoStack(), edits,
                                            [&doc] { return doc.pointCloud(); });
        // Point-cloud edits do not move the scan step, so before and after are equal: 2 for the
        // scan, and -1 for the model, which has no step.
        const int expectedStep = type == 0 ? 2 : -1;
        for (const PushRecord& p : doc.pushes) {
            EXPECT_FALSE(p.mesh);
            EXPECT_EQ(p.stepBefore, expectedStep);
            EXPECT_EQ(p.stepAfter, expectedStep);
        }
        EXPECT_EQ(doc.meshUndoStack()->count(), 0);
        // The helper leaves all edits redone. The reset has to walk back through them, not just
        // forget them, or the loaded cloud would not be the current one again.
        doc.resetUndoStacks();
        EXPECT_EQ(doc.pointCloudUndoStack()->index(), 0);
        EXPECT_EQ(doc.pointCloud(), loaded);
        // The edits (the smoothing re-estimates normals) worked on copies:
        // undone, the cloud has its own normals again.
        ASSERT_TRUE(loaded->HasNormal());
        EXPECT_EQ(*loaded->GetNormalXList(), normalsX);
        EXPECT_EQ(*loaded->GetNormalYList(), normalsY);
        EXPECT_EQ(*loaded->GetNormalZList(), normalsZ);
    }
}

TEST(baseDocumentPointCloud, FailuresPushNothing)
{
    struct Case
    {
        const char* name;
        bool withCloud;
        std::function<int(BaseTestDocument&)> run;
        int expected;
    };
    // The cloud, where there is one, has the indexes 0 to 999. So 5000 names no point, and the
    // factor 2 asks for 2000 out of 1000 points.
    const Case cases[] = {
        {"delete without cloud", false, [](BaseTestDocument& d) { return d.deletePointCloudIndexes({0}); },
         nl::FAILED},
        {"simplify without cloud", false, [](BaseTestDocument& d) { return d.simplifyPointCloud(0.5f, true); },
         nl::FAILED},
        {"smooth without cloud", false, [](BaseTestDocument& d) { return d.smoothPointCloud(8, 1); }, nl::FAILED},
        {"delete nothing", true, [](BaseTestDocument& d) { return d.deletePointCloudIndexes({}); }, nl::FAILED},
        {"delete outside", true, [](BaseTestDocument& d) { return d.deletePointCloudIndexes({5000}); },
         nl::FAILED},
        {"simplify above count", true, [](BaseTestDocument& d) { return d.simplifyPointCloud(2.0f, false); },
         nl::TARGET_POINT_COUNT_TOO_LARGE},
        {"detect isolation without cloud", false,
         [](BaseTestDocument& d) { return d.detectPointCloudIsolation(0.05f, 16, 80); }, nl::FAILED},
        {"detect overlap without cloud", false, [](BaseTestDocument& d) { return d.detectOverlap(0.1); },
         nl::FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseTestDocument doc(1);
        const auto cloud = c.withCloud ? sphereCloud(1000) : nullptr;
        doc.putPointCloud(cloud);
        QSignalSpy detect(&doc, &NaloDocument::signalDetectChanged);
        QSignalSpy changed(&doc, &NaloDocument::signalDataChanged);
        EXPECT_EQ(c.run(doc), c.expected);
        // A failed call must leave no trace: no command to undo, the same object installed and no
        // signal that would make a view reload.
        EXPECT_EQ(doc.pointCloudUndoStack()->count(), 0);
        EXPECT_TRUE(doc.pushes.empty());
        EXPECT_EQ(doc.pointCloud(), cloud);
        EXPECT_EQ(detect.count(), 0);
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST(baseDocumentPointCloud, DetectionsSignalOnlyOnSuccess)
{
    BaseTestDocument doc(1);
    auto cloud = sphereCloud(3000);
    // A small far-away cluster: isolated points.
    std::set<int> outliers;
    // Three points at x = 200, 230 and 260, far from the sphere of radius 10 and from one another.
    for (int i = 0; i < 3; ++i) {
        const int id = cloud->InsertPoint(200.0f + static_cast<float>(i) * 30.0f, 200.0f, 200.0f);
        cloud->SetPointNormal(id, DIZ::Vector3{0.0, 0.0, 1.0});
        outliers.insert(id);
    }
    doc.putPointCloud(cloud);
    QSignalSpy spy(&doc, &NaloDocument::signalDetectChanged);

    ASSERT_EQ(doc.detectPointCloudIsolation(0.05f, 16, 80), nl::SUCCESS);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(argOf<ModelDataType>(spy.at(0).at(0)), ModelData::PointCloud);
    EXPECT_EQ(argOf<DetectType>(spy.at(0).at(1)), Detect::Isolation);
    std::set<int> found;
    doc.detectResult(found);
    // Only the three outliers are required; the detection may report other points as well, and the
    // deletion below works with whatever was found.
    for (int id : outliers) {
        EXPECT_EQ(found.count(id), 1u) << id;
    }
    EXPECT_EQ(doc.pointCloudUndoStack()->count(), 0);

    // A single clean layer has no overlap: nothing found, no signal, the
    // previous result stays.
    const int overlap = doc.detectOverlap(0.01);
    EXPECT_EQ(overlap, nl::NO_DATA_DETECTED);
    EXPECT_EQ(spy.count(), 1);
    std::set<int> still;
    doc.detectResult(still);
    EXPECT_EQ(still, found);

    // Detect, then delete the found points: one command.
    ASSERT_EQ(doc.deletePointCloudIndexes(found), nl::SUCCESS);
    // cloud still has all its points, because the deletion installs a new object. The difference
    // therefore has to be exactly the number of found ids.
    EXPECT_EQ(doc.pointCount(), cloud->GetPointCount() - static_cast<int>(found.size()));
    EXPECT_EQ(doc.pointCloudUndoStack()->count(), 1);

    // A flat sheet with a smaller second layer just above part of it (two
    // scans that do not fit exactly): the second layer overlaps.
    auto layered = std::make_shared<DIZ::PointCloud>(true);
    const DIZ::Vector3 up{0.0, 0.0, 1.0};
    // 60 x 60 points with a spacing of 0.1 cover 0 to 5.9 in both directions at height 0.
    for (int r = 0; r < 60; ++r) {
        for (int c = 0; c < 60; ++c) {
            layered->SetPointNormal(layered->InsertPoint(0.1f * c, 0.1f * r, 0.0f), up);
        }
    }
    // 20 x 20 points with the same spacing, shifted by half a step so that none lies straight
    // above another: 1.05 to 2.95 at height 0.08, well within the 0.3 passed to the detection.
    for (int r = 0; r < 20; ++r) {
        for (int c = 0; c < 20; ++c) {
            layered->SetPointNormal(layered->InsertPoint(1.0f + 0.1f * c + 0.05f, 1.0f + 0.1f * r + 0.05f, 0.08f), up);
        }
    }
    doc.putPointCloud(layered);
    ASSERT_EQ(doc.detectOverlap(0.3), nl::SUCCESS);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(argOf<ModelDataType>(spy.at(1).at(0)), ModelData::PointCloud);
    EXPECT_EQ(argOf<DetectType>(spy.at(1).at(1)), Detect::Overlap);
    std::set<int> over;
    doc.detectResult(over);
    EXPECT_FALSE(over.empty());
    // Still only the deletion from above; a detection is not an edit and has nothing to undo.
    EXPECT_EQ(doc.pointCloudUndoStack()->count(), 1);
}

TEST(baseDocumentPointCloud, MeasuresAreCachedAndComputedOnDemand)
{
    BaseTestDocument doc(1);
    auto handler = std::make_shared<RecordingPointCloudHandler>();
    doc.setHandlers(handler, nullptr);

    // No cloud: the pitch reads 0 and is tried again next time.
    EXPECT_EQ(doc.pointPitch(), 0.0);
    doc.putPointCloud(sphereCloud(2000));
    const double pitch = doc.pointPitch();
    EXPECT_GT(pitch, 0.0);
    // The box is filled along with the pitch. The sphere is centred on the origin, so both ends
    // mirror each other, up to the gaps between the points.
    EXPECT_NEAR(doc.boxMin().x, -doc.boxMax().x, 0.05);
    EXPECT_GT(doc.boxMax().x, 9.0);
    // Overwrites the computed pitch with a value that the cloud would not give, to show that the
    // cache answers. The level of -1 makes meshingLevel compute it below.
    doc.setMeasures(0.123, -1.0);
    EXPECT_EQ(doc.pointPitch(), 0.123); // cached

    double level = 0.0;
    double maxLevel = 0.0;
    doc.meshingLevel(level, maxLevel);
    EXPECT_GT(level, 0.0);
    EXPECT_EQ(level, doc.cachedLevel());
    EXPECT_EQ(maxLevel, 8.0);

    // Starts above zero, so the 0 checked below must have been written by the call. The level 0.05
    // is answered that way without reaching the handler.
    double cell = 5.0;
    doc.meshingPitchForLevel(0.05, cell);
    EXPECT_EQ(cell, 0.0);
    EXPECT_EQ(handler->pitchForLevelCalls, 0);
    doc.meshingPitchForLevel(level, cell);
    EXPECT_EQ(handler->pitchForLevelCalls, 1);
    EXPECT_GT(cell, 0.0);

    // A fresh document computes the box on first request.
    BaseTestDocument fresh(1);
    fresh.putPointCloud(sphereCloud(2000));
    double freshCell = 0.0;
    fresh.meshingPitchForLevel(level, freshCell);
    EXPECT_NE(fresh.boxMin(), fresh.boxMax());
    // The handler gets only the level and the box, so equal points give an equal cell size,
    // although the first document has 0.123 cached as its pitch and this one has not computed any.
    EXPECT_DOUBLE_EQ(freshCell, cell);
    EXPECT_EQ(fresh.initPointCloudNNQuery(20), nl::SUCCESS);
}

TEST(baseDocumentPointCloud, EditFromWorkerPushesOnGuiThread)
{
    BaseTestDocument doc(1);
    doc.putPointCloud(sphereCloud(1500));
    std::atomic<bool> done{false};
    std::atomic<int> code{-1};
    // The edit itself runs on the worker, while the new cloud has to be installed and pushed on
    // the thread that owns the document, which is the test's own.
    std::thread worker([&] {
        code = doc.simplifyPointCloud(0.5f, false);
        // Set last, so that once done reads true the result code has been stored as well.
        done = true;
    });
    // Waits before joining. A join right away would block this thread, and the worker could then
    // wait forever for a push that has to happen here.
    EXPECT_TRUE(nltest::waitUntil([&] { return done.load(); }, 30000));
    worker.join();
    EXPECT_EQ(code.load(), nl::SUCCESS);
    EXPECT_EQ(doc.pointCloudUndoStack()->count(), 1);
    ASSERT_EQ(doc.installThreads.size(), 1u);
    EXPECT_EQ(doc.installThreads[0], QThread::currentThread());
    // Half of the 1500 points.
    EXPECT_EQ(doc.pointCount(), 750);
}

// ---- Tri-mesh edits ------------------------------------------------------------------

TEST(baseDocumentTriMesh, EachEditPushesOneCommandAndUndoRedoSwapsObjects)
{
    for (int type : {1, 0}) {
        SCOPED_TRACE(type);
        BaseTestDocument doc(type);
        auto scan = std::make_shared<FakeScanNode>();
        scan->props[kPropScanStep] = "3";
        if (type == 0) {
            doc.putNode(scan);
        } else {
            doc.putNode(std::make_shared<FakeModelNode>());
        }
        auto handler = std::make_shared<RecordingTriMeshHandler>();
        doc.setHandlers(nullptr, handler);
        // Rows have 11 cells, so 27 is row 2, column 5, 60 is row 5, column 5, and 90 is row 8,
        // column 2. All three lie inside the grid and apart from each other, which gives three
        // separate holes.
        const auto loaded = gridMesh(12, {27, 60, 90});
        doc.putTriMesh(loaded);
        const std::vector<Edit> edits = {
            {"delete triangles", [](BaseTestDocument& d) { return d.deleteTriMeshIndexes({0, 1}, true); },
             "删除所选择元素"},
            {"delete vertices", [](BaseTestDocument& d) { return d.deleteTriMeshIndexes({100}, false); },
             "删除所选择元素"},
            {"fill holes",
             [&](BaseTestDocument& d) {
                 // Detection has to come first, because fillHoles takes positions in the list of
                 // detected holes. It belongs to this edit, since the deletions before it changed
                 // the mesh.
                 EXPECT_EQ(d.detectHoles(), nl::SUCCESS);
                 EXPECT_FALSE(d.holesDirty());
                 std::vector<std::vector<int>> holes;
                 d.holes(holes);
                 // A lower bound only, because the deletions before this edit may have opened
                 // further holes.
                 EXPECT_GE(holes.size(), 3u);
                 // Hole 0 exists and 77 does not. The unknown number has to be skipped without
                 // failing the edit, so that the handler receives a single loop.
                 const int code = d.fillHoles(0, {0, 77});
                 EXPECT_EQ(handler->lastFillSelection.size(), 1u);
                 // A failed EXPECT does not stop the lambda, so this keeps the index 0 below from
                 // reading an empty list.
                 if (handler->lastFillSelection.size() != 1u || holes.empty()) {
                     return -1;
                 }
                 EXPECT_EQ(handler->lastFillSelection[0], holes[0]);
                 return code;
             },
             "手动补洞"},
            {"sharpen", [](BaseTestDocument& d) { return d.sharpen(0.5f); }, "锐化"},
            {"smooth geometry",
             [&](BaseTestDocument& d) {
                 const int code = d.smoothTriMesh(0, 0.6, 3);
                 EXPECT_EQ(handler->laplaceCalls, 1);
                 // The document does not pass its argument through: 0.6 goes in and 0.5 arrives,
                 // and the trailing 3 still leads to a single call of the handler.
                 EXPECT_DOUBLE_EQ(handler->lastLaplaceWeight, 0.5);
                 return code;
             },
             "平滑"},
            {"smooth denoise",
             [&](BaseTestDocument& d) {
                 const int code = d.smoothTriMesh(1, 0.5, 2);
                 EXPECT_EQ(handler->smoothGeometryCalls, 1);
                 return code;
             },
             "平滑"},
            {"simplify",
             [&](BaseTestDocument& d) {
                 // Read before the call, as in the cloud test, because the target follows from the
                 // count before the edit.
                 const int n = d.triangleCount();
                 const int code = d.simplifyTriMesh(0.5f);
                 EXPECT_EQ(handler->lastSimplifyTarget, static_cast<int>(static_cast<float>(n) * 0.5f));
                 return code;
             },
             "简化"},
            {"crop", [](BaseTestDocument& d) { return d.crop(std::make_shared<DIZ::TriMesh>(*d.triMesh()), nullptr); },
             "裁剪"},
        };
        checkEditsUndoRedo<DIZ::TriMesh>(doc, doc.meshUndoStack(), edits, [&doc] { return doc.triMesh(); });
        EXPECT_TRUE(doc.holesDirty()); // a mesh edit after the detection
        // Editing an existing mesh leaves the scan step where it was; in these tests only meshing
        // moves it.
        const int expectedStep = type == 0 ? 3 : -1;
        for (const PushRecord& p : doc.pushes) {
            EXPECT_TRUE(p.mesh);
            EXPECT_EQ(p.stepBefore, expectedStep);
            EXPECT_EQ(p.stepAfter, expectedStep);
            EXPECT_TRUE(p.texturePath.empty());
        }
        EXPECT_EQ(doc.pointCloudUndoStack()->count(), 0);
        doc.resetUndoStacks();
        EXPECT_EQ(doc.meshUndoStack()->index(), 0);
        EXPECT_EQ(doc.triMesh(), loaded);
    }
}

TEST(baseDocumentTriMesh, MeshingPushesWithStepThreeAndRecomputesMeasures)
{
    BaseTestDocument doc(0);
    auto node = std::make_shared<FakeScanNode>();
    node->props[kPropScanStep] = "2";
    doc.putNode(node);
    doc.putPointCloud(sphereCloud(1500));
    // Two recognisable values: meshing has to replace both, and undo has to bring back exactly
    // these.
    doc.setMeasures(0.777, 1.5);
    nltest::LogCapture::instance().clear();
    ASSERT_EQ(doc.meshing(1.5f, false, 0.0f), nl::SUCCESS);
    // The line is matched with its values, so it also pins how they are printed: 1.5 without
    // trailing zeros, the flag as a word, and the 1500 points of the cloud.
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[post process] triMesh meshing begin, quality: 1.5, needFillHole: false, maxHoleAreaRatio: 0, pcCnt: 1500"));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[post process] triMesh meshing end, duration: "));
    ASSERT_EQ(doc.pushes.size(), 1u);
    EXPECT_EQ(doc.pushes[0].text, QObject::tr("构网"));
    EXPECT_EQ(doc.pushes[0].stepBefore, 2);
    EXPECT_EQ(doc.pushes[0].stepAfter, 3);
    EXPECT_EQ(doc.meshUndoStack()->count(), 1);
    // The property holds six decimals, unlike the log line, so readers of the text get "1.500000"
    // for 1.5.
    EXPECT_EQ(node->props[kPropMeshQuality], "1.500000");
    // Read from the node, not from the push record, so this shows that the new step was really
    // stored.
    EXPECT_EQ(node->scanStep(), 3);
    ASSERT_TRUE(doc.hasTriMesh());
    EXPECT_GT(doc.triangleCount(), 0);
    EXPECT_GT(doc.cachedPitch(), 0.0);
    EXPECT_NE(doc.cachedPitch(), 0.777);
    EXPECT_GT(doc.cachedLevel(), 0.0);
    EXPECT_NE(doc.cachedLevel(), 1.5);

    // There was no mesh before, so undo has to leave the document without one, and the step in the
    // node has to return to 2 together with the measures.
    doc.meshUndoStack()->undo();
    EXPECT_FALSE(doc.hasTriMesh());
    EXPECT_EQ(node->scanStep(), 2);
    EXPECT_EQ(doc.cachedPitch(), 0.777);
    EXPECT_EQ(doc.cachedLevel(), 1.5);
}

TEST(baseDocumentTriMesh, MeshingThatProducesNothingKeepsTheOldMesh)
{
    struct Case
    {
        const char* name;
        bool emptyMesh;
        bool nullMesh;
        bool withCloud;
    };
    // In the first two cases the handler reports SUCCESS, so the result code alone does not tell a
    // usable mesh; the document has to look at the mesh as well.
    const Case cases[] = {
        {"empty mesh", true, false, true},
        {"no mesh", false, true, true},
        {"no point cloud", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseTestDocument doc(0);
        auto node = std::make_shared<FakeScanNode>();
        node->props[kPropScanStep] = "2";
        doc.putNode(node);
        auto handler = std::make_shared<RecordingPointCloudHandler>();
        handler->meshingGivesEmptyMesh = c.emptyMesh;
        handler->meshingGivesNull = c.nullMesh;
        doc.setHandlers(handler, nullptr);
        if (c.withCloud) {
            doc.putPointCloud(sphereCloud(500));
        }
        const auto oldMesh = gridMesh(3);
        doc.putTriMesh(oldMesh);
        doc.setMeasures(0.5, 4.0);
        EXPECT_EQ(doc.meshing(5.0f, false, 0.0f), nl::FAILED);
        // Without a cloud the document must give up before it asks the handler.
        EXPECT_EQ(handler->reconstructCalls, c.withCloud ? 1 : 0);
        EXPECT_EQ(doc.triMesh(), oldMesh);
        EXPECT_EQ(doc.meshUndoStack()->count(), 0);
        // The quality, the step and the measures may change only once a mesh has been accepted;
        // otherwise the node would describe a mesh that does not exist.
        EXPECT_EQ(node->props.count(kPropMeshQuality), 0u);
        EXPECT_EQ(node->scanStep(), 2);
        EXPECT_EQ(doc.cachedPitch(), 0.5);
        EXPECT_EQ(doc.cachedLevel(), 4.0);
    }
}

TEST(baseDocumentTriMesh, FailuresPushNothing)
{
    struct Case
    {
        const char* name;
        bool withMesh;
        std::function<int(BaseTestDocument&)> run;
        int expected;
    };
    // gridMesh(6) has 36 vertices and 50 triangles, so vertex 9999 does not exist and the factor 2
    // asks for 100 triangles. Simplifying without a mesh has its own code, MESH_EMPTY, where the
    // other calls without a mesh give FAILED.
    const Case cases[] = {
        {"simplify without mesh", false, [](BaseTestDocument& d) { return d.simplifyTriMesh(0.5f); },
         nl::MESH_EMPTY},
        {"simplify above count", true, [](BaseTestDocument& d) { return d.simplifyTriMesh(2.0f); },
         nl::TARGET_TRIANGLE_COUNT_TOO_LARGE},
        {"smooth unknown type", true, [](BaseTestDocument& d) { return d.smoothTriMesh(2, 0.5, 1); }, nl::FAILED},
        {"smooth without mesh", false, [](BaseTestDocument& d) { return d.smoothTriMesh(0, 0.5, 1); }, nl::FAILED},
        {"delete nothing", true, [](BaseTestDocument& d) { return d.deleteTriMeshIndexes({}, true); }, nl::FAILED},
        {"delete outside", true, [](BaseTestDocument& d) { return d.deleteTriMeshIndexes({9999}, false); },
         nl::FAILED},
        {"fill with no holes listed", true, [](BaseTestDocument& d) { return d.fillHoles(0, {}); }, nl::FAILED},
        {"sharpen without mesh", false, [](BaseTestDocument& d) { return d.sharpen(0.5f); }, nl::FAILED},
        {"isolation without mesh", false, [](BaseTestDocument& d) { return d.detectTriMeshIsolation(0.1f); },
         nl::FAILED},
        {"holes without mesh", false, [](BaseTestDocument& d) { return d.detectHoles(); }, nl::FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseTestDocument doc(1);
        const auto mesh = c.withMesh ? gridMesh(6) : nullptr;
        doc.putTriMesh(mesh);
        QSignalSpy detect(&doc, &NaloDocument::signalDetectChanged);
        EXPECT_EQ(c.run(doc), c.expected);
        EXPECT_EQ(doc.meshUndoStack()->count(), 0);
        EXPECT_TRUE(doc.pushes.empty());
        // Also covers the cases without a mesh: both pointers are then null.
        EXPECT_EQ(doc.triMesh(), mesh);
        EXPECT_EQ(detect.count(), 0);
    }
}

TEST(baseDocumentTriMesh, SimplifyWithoutMeshLogsOnlyTheBeginLine)
{
    BaseTestDocument doc(1);
    // Cleared, because an end line left by an earlier test would break the negative check below.
    nltest::LogCapture::instance().clear();
    EXPECT_EQ(doc.simplifyTriMesh(0.5f), nl::MESH_EMPTY);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[post process] triMesh simplify begin, factor: 0.5"));
    EXPECT_FALSE(nltest::LogCapture::instance().contains("[post process] triMesh simplify end"));
}

TEST(baseDocumentTriMesh, IsolationDetectionSignalsMeshIsolation)
{
    BaseTestDocument doc(1);
    const auto mesh = gridMesh(20, {}, true);
    doc.putTriMesh(mesh);
    QSignalSpy spy(&doc, &NaloDocument::signalDetectChanged);
    ASSERT_EQ(doc.detectTriMeshIsolation(0.1f), nl::SUCCESS);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(argOf<ModelDataType>(spy.at(0).at(0)), ModelData::TriMesh);
    EXPECT_EQ(argOf<DetectType>(spy.at(0).at(1)), Detect::Isolation);
    std::set<int> found;
    doc.detectResult(found);
    // gridMesh adds the island last, so it has the highest index: the grid's 19 x 19 cells give
    // the triangles 0 to 721, and the island is 722.
    EXPECT_EQ(found.count(mesh->GetTriangleCount() - 1), 1u); // the island
    EXPECT_EQ(doc.meshUndoStack()->count(), 0);

    // One component only: nothing isolated, no signal, the result stays.
    doc.putTriMesh(gridMesh(20));
    // Any code other than SUCCESS will do here; what matters is that neither the signal count nor
    // the stored result changes.
    EXPECT_NE(doc.detectTriMeshIsolation(0.1f), nl::SUCCESS);
    EXPECT_EQ(spy.count(), 1);
    std::set<int> still;
    doc.detectResult(still);
    EXPECT_EQ(still, found);
}

TEST(baseDocumentTriMesh, CropRules)
{
    // Type 2 document: a cropped mesh is neither repaired nor pushed.
    BaseTestDocument none(2);
    none.putTriMesh(gridMesh(4));
    // The call still returns 0, so for this type the return value does not tell whether anything
    // was pushed.
    EXPECT_EQ(none.crop(gridMesh(3), nullptr), 0);
    EXPECT_EQ(none.meshUndoStack()->count(), 0);
    EXPECT_EQ(none.crop(nullptr, sphereCloud(10)), 0);
    EXPECT_EQ(none.pointCloudUndoStack()->count(), 0);
    EXPECT_TRUE(none.pushes.empty());

    // Nothing handed in: nothing happens.
    BaseTestDocument model(1);
    EXPECT_EQ(model.crop(nullptr, nullptr), 0);
    EXPECT_TRUE(model.pushes.empty());
}

// ---- Local-smooth commands ------------------------------------------------------------

TEST(baseDocumentLocalSmooth, PointCloudCommandWritesAndRestoresListedPoints)
{
    BaseTestDocument doc(1);
    const auto original = sphereCloud(100);
    // The commands write into target, while original stays as the reference for the values before
    // smoothing.
    const auto target = std::make_shared<DIZ::PointCloud>(*original);
    doc.putPointCloud(sphereCloud(5)); // another object: the command installs its own
    LocalSmoothData before;
    LocalSmoothData after;
    // The lists of a record run in parallel: entry k of coordinates and normals belongs to ids[k].
    // before and after name the same points in the same order.
    for (int id : {3, 10, 42}) {
        before.ids.push_back(id);
        before.coordinates.push_back(original->GetPointCoord(id));
        before.normals.push_back(original->GetPointNormal(id));
        after.ids.push_back(id);
        // x is the id itself, so point 42 has to land at (42, 2, 3) and a mix-up between the
        // points would show.
        after.coordinates.push_back(DIZ::Vector3{1.0 * id, 2.0, 3.0});
        after.normals.push_back(DIZ::Vector3{0.0, 1.0, 0.0});
    }
    // The signal is overloaded, so its name alone does not say which one to watch; this picks the
    // variant that carries a list of indexes.
    QSignalSpy spy(&doc, qOverload<ModelDataType, std::vector<int>>(&NaloDocument::signalDataChangedByIndexs));
    doc.pushSmoothPointCloudCommand(target, before, after, QObject::tr("平滑"));
    ASSERT_EQ(doc.pointCloudUndoStack()->count(), 1);
    EXPECT_EQ(doc.pointCloudUndoStack()->text(0), QObject::tr("平滑"));
    // QUndoStack::push runs the command's redo at once, so one signal has been sent and the new
    // coordinates are in place before any explicit redo.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(argOf<ModelDataType>(spy.at(0).at(0)), ModelData::PointCloud);
    EXPECT_EQ(spy.at(0).at(1).value<std::vector<int>>(), after.ids);
    EXPECT_EQ(doc.pointCloud(), target);
    EXPECT_EQ(target->GetPointCoord(42), (DIZ::Vector3{42.0, 2.0, 3.0}));
    EXPECT_EQ(target->GetPointNormal(10), (DIZ::Vector3{0.0, 1.0, 0.0}));

    // Installs a foreign cloud again, so that undo has to put target back itself and cannot rely
    // on finding it.
    doc.putPointCloud(sphereCloud(5));
    doc.pointCloudUndoStack()->undo();
    EXPECT_EQ(doc.pointCloud(), target);
    EXPECT_EQ(spy.count(), 2);
    // Compares all 100 points, not just the three listed, so that a write to a wrong index is
    // noticed too.
    for (int i = 0; i < original->GetPointCount(); ++i) {
        ASSERT_EQ(target->GetPointCoord(i), original->GetPointCoord(i)) << i;
        ASSERT_EQ(target->GetPointNormal(i), original->GetPointNormal(i)) << i;
    }
}

TEST(baseDocumentLocalSmooth, TriMeshCommandSignalsTriangleIds)
{
    BaseTestDocument doc(1);
    const auto original = gridMesh(4);
    const auto target = std::make_shared<DIZ::TriMesh>(*original);
    LocalSmoothData before;
    LocalSmoothData after;
    before.ids = after.ids = {5, 6};
    // These numbers share nothing with the vertex ids 5 and 6, so the signal shows which list was
    // sent. They are unsorted on purpose of the check: the order 7, 2, 9 has to be kept.
    before.triangleIds = after.triangleIds = {7, 2, 9};
    for (int id : before.ids) {
        before.coordinates.push_back(original->GetVertexCoord(id));
        before.normals.push_back(original->GetVertexNormal(id));
        after.coordinates.push_back(original->GetVertexCoord(id) + DIZ::Vector3{0.0, 0.0, 0.5});
        after.normals.push_back(DIZ::Vector3{1.0, 0.0, 0.0});
    }
    QSignalSpy spy(&doc, qOverload<ModelDataType, std::vector<int>>(&NaloDocument::signalDataChangedByIndexs));
    doc.pushSmoothTriMeshCommand(target, before, after, QObject::tr("平滑"));
    ASSERT_EQ(doc.meshUndoStack()->count(), 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(argOf<ModelDataType>(spy.at(0).at(0)), ModelData::TriMesh);
    EXPECT_EQ(spy.at(0).at(1).value<std::vector<int>>(), (std::vector<int>{7, 2, 9}));
    EXPECT_EQ(doc.triMesh(), target);
    // The grid lies at height 0, so the added offset is the whole value.
    EXPECT_EQ(target->GetVertexCoord(6).z, 0.5);
    doc.meshUndoStack()->undo();
    for (int v = 0; v < original->GetVertexCount(); ++v) {
        ASSERT_EQ(target->GetVertexCoord(v), original->GetVertexCoord(v)) << v;
        ASSERT_EQ(target->GetVertexNormal(v), original->GetVertexNormal(v)) << v;
    }

    // Empty record: nothing moves, but the pointer is replaced and the
    // signal carries an empty list.
    const auto other = gridMesh(2);
    doc.putTriMesh(gridMesh(3));
    doc.pushSmoothTriMeshCommand(other, LocalSmoothData(), LocalSmoothData(), QObject::tr("平滑"));
    EXPECT_EQ(doc.triMesh(), other);
    // One signal each for the first push, its undo and this push.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_TRUE(spy.at(2).at(1).value<std::vector<int>>().empty());

    // A record that names vertices outside the mesh changes nothing there.
    LocalSmoothData bad;
    // gridMesh(2) has the vertices 0 to 3, so one id lies below the range and one above it. The
    // coordinates and normals still have one entry per id, which keeps the record well formed.
    bad.ids = {-1, 1000};
    bad.coordinates = {DIZ::Vector3{}, DIZ::Vector3{}};
    bad.normals = {DIZ::Vector3{}, DIZ::Vector3{}};
    // A copy taken before the push, because other is the object that the command works on.
    const DIZ::TriMesh otherBefore = *other;
    doc.pushSmoothTriMeshCommand(other, bad, bad, QObject::tr("平滑"));
    // The undone first command was dropped by the push after the undo.
    EXPECT_EQ(doc.meshUndoStack()->count(), 2);
    for (int v = 0; v < other->GetVertexCount(); ++v) {
        EXPECT_EQ(other->GetVertexCoord(v), otherBefore.GetVertexCoord(v));
    }
}
