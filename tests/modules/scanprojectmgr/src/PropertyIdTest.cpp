/*
 * Text values are pushed through setProperty on a scan node and a model node of one project and
 * read back through getProperty, first in memory and then from a copy reopened from disk. Two
 * tables pair each identifier with the text set and the text expected, and expectAll walks a table
 * against a node. Two further lists hold identifiers that a node has to refuse. The second test
 * covers rules that a plain store and read does not show, such as merging, number parsing and
 * clamping.
 */
#include "ModelSubProject.h"
#include "NaloProject.h"
#include "ProjectPropertyId.h"
#include "ProjectResult.h"
#include "ScanSubProject.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace Id = nl::PropertyId;
namespace R = nl::ProjectResult;

// One identifier: the text set (null: the node does not store it) and the
// text read back.
struct PropertyCase
{
    int id;
    const char* set;
    // Differs from the set text for floating values, which come back with six decimals: "4" reads
    // as "4.000000".
    const char* get;
};

// Distinct values, so that two identifiers wired to one field show up.
const PropertyCase kScanCases[] = {
    {Id::PointCount, "101", "101"},
    {Id::VertexCount, "102", "102"},
    {Id::FaceCount, "103", "103"},
    {Id::SourceType, "-104", "-104"},
    {Id::MeshQuality, "0.25", "0.250000"},
    {Id::ScanStep, "3", "3"},
    {Id::TextureFile, "tex.ply", "tex.ply"},
    {Id::MeshFile, "mesh.ply", "mesh.ply"},
    {Id::FuseFile, "fuse.ply", "fuse.ply"},
    {Id::VfCount, "105", "105"},
    {Id::PointPitch, "0.2", "0.200000"},
    {Id::DepthWidth, "106", "106"},
    {Id::DepthHeight, "107", "107"},
    {Id::IrWidth, "108", "108"},
    {Id::IrHeight, "109", "109"},
    {Id::ColorType, "110", "110"},
    {Id::ScanMode, "111", "111"},
    {Id::ScanObject, "112", "112"},
    {Id::AccuracyType, "113", "113"},
    {Id::DepthScale, "1", "1.000000"}, // integral: must survive the file
    {Id::ScannerSn, "SN-1", "SN-1"},
    {Id::ScanPattern, "b", "b"},
    {Id::ScanDevice, "device", "device"},
    {Id::PointPitchMin, "0.05", "0.050000"},
    {Id::PointPitchMax, "4", "4.000000"},
    {Id::MeshLevelMin, "114", "114"},
    {Id::MeshLevelMax, "115", "115"},
    {Id::ParamIndex, "116", "116"},
    {Id::ColorWidth, "117", "117"},
    {Id::ColorHeight, "118", "118"},
    {Id::AlgoType, "119", "119"},
    {Id::AlgoVer, "9.8.7", "9.8.7"},
    {Id::ProjectMode, "120", "120"},
    {Id::FuseType, "121", "121"},
    {Id::ClipMarkerRatio, "2", "2.000000"},
    {Id::CanFuseOptimize, "1", "1"},
    {Id::RecommendPointPitch, "0.75", "0.750000"},
    {Id::RotateState, nullptr, "1"},
};

// The last two rows use 1 because these identifiers keep 0 and 1 only; a larger distinct number
// would read back as 0.
const PropertyCase kModelCases[] = {
    {Id::PointCount, "201", "201"},
    {Id::VertexCount, "202", "202"},
    {Id::FaceCount, "203", "203"},
    {Id::SourceType, "204", "204"},
    {Id::MeshQuality, "3", "3.000000"},
    {Id::TextureFile, "t.ply", "t.ply"},
    {Id::MeshFile, "m.ply", "m.ply"},
    {Id::FuseFile, "f.ply", "f.ply"},
    {Id::ModelType, "1", "1"},
    {Id::ModelColorType, "1", "1"},
};

// Identifiers each kind must refuse, on get and on set.
const int kNotScan[] = {Id::Name, Id::Size, Id::ModelPointCloudCount, Id::ModelType, Id::ModelColorType,
                        Id::ModelPath, 0x3000000b, 0x12345678};
// ScanStep, VfCount, PointPitch and RotateState are answered by the scan node, so this list also
// proves that the two kinds keep separate sets. Size is absent because the model does store it.
const int kNotModel[] = {Id::Name, Id::ScanStep, Id::VfCount, Id::PointPitch, Id::RotateState, Id::ModelPath,
                         0x40000001};

// Reads each row into a new empty string, so a value left from the row before cannot pass as an
// answer. The label tells a failure in memory from one after the reopen.
void expectAll(nl::ProjectNode& node, const PropertyCase* begin, const PropertyCase* end, const char* when)
{
    for (const PropertyCase* c = begin; c != end; ++c) {
        std::string value;
        EXPECT_EQ(node.getProperty(c->id, value), R::Ok) << std::hex << c->id << " " << when;
        EXPECT_EQ(value, c->get) << std::hex << c->id << " " << when;
    }
}

// Order matters here: the accepted sets run first, then the refused ones, then the reads, and the
// save comes last so that the file holds exactly what was checked in memory.
TEST(PropertyIdTest, EveryIdentifierStoresReadsAndSurvivesSaveAndReopen)
{
    // Declared before the project pointers and therefore destroyed after them.
    nltest::TempDir dir;
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::create(dir.pathStd(), "props", project), R::Ok);
    std::shared_ptr<nl::ScanSubProject> scan;
    std::shared_ptr<nl::ModelSubProject> model;
    ASSERT_EQ(project->createScanSubProject("scan", nullptr, scan), R::Ok);
    ASSERT_EQ(project->createModelSubProject("model", nullptr, model), R::Ok);

    for (const PropertyCase& c : kScanCases) {
        // Cleared for each row, so the flag seen below comes from this one set and not from an
        // earlier row.
        scan->setModified(false);
        if (c.set) {
            EXPECT_EQ(scan->setProperty(c.id, c.set), R::Ok) << std::hex << c.id;
            EXPECT_TRUE(scan->isModified()) << std::hex << c.id;
        } else {
            // RotateState is read-only here: setting "0" is refused, leaves the node unmodified,
            // and the later read still gives "1".
            EXPECT_EQ(scan->setProperty(c.id, "0"), R::SetPropertyNotHandled) << std::hex << c.id;
            EXPECT_FALSE(scan->isModified()) << std::hex << c.id;
        }
    }
    for (const PropertyCase& c : kModelCases) {
        EXPECT_EQ(model->setProperty(c.id, c.set), R::Ok) << std::hex << c.id;
    }
    for (int id : kNotScan) {
        // A refused get must leave the caller's string as it was, which a preset text makes
        // visible.
        std::string value = "kept";
        EXPECT_EQ(scan->getProperty(id, value), R::GetPropertyNotHandled) << std::hex << id;
        EXPECT_EQ(value, "kept");
        EXPECT_EQ(scan->setProperty(id, "1"), R::SetPropertyNotHandled) << std::hex << id;
    }
    for (int id : kNotModel) {
        std::string value = "kept";
        EXPECT_EQ(model->getProperty(id, value), R::GetPropertyNotHandled) << std::hex << id;
        EXPECT_EQ(value, "kept");
        EXPECT_EQ(model->setProperty(id, "1"), R::SetPropertyNotHandled) << std::hex << id;
    }
    // Runs after the refused sets, so a set of "1" that answered "not handled" but still wrote
    // into a stored field shows up as a wrong value here.
    expectAll(*scan, std::begin(kScanCases), std::end(kScanCases), "in memory");
    expectAll(*model, std::begin(kModelCases), std::end(kModelCases), "in memory");

    ASSERT_EQ(project->save(), R::Ok);
    std::shared_ptr<nl::NaloProject> reopened;
    ASSERT_EQ(nl::NaloProject::open(project->filePath(), reopened), R::Ok);
    // The scan node was created first, so it is expected at the front and the model at the back; a
    // changed order makes the casts below yield null.
    ASSERT_EQ(reopened->children().size(), 2u);
    auto scanAgain = std::dynamic_pointer_cast<nl::ScanSubProject>(reopened->children().front());
    auto modelAgain = std::dynamic_pointer_cast<nl::ModelSubProject>(reopened->children().back());
    ASSERT_TRUE(scanAgain && modelAgain);
    expectAll(*scanAgain, std::begin(kScanCases), std::end(kScanCases), "after reopen");
    expectAll(*modelAgain, std::begin(kModelCases), std::end(kModelCases), "after reopen");

    std::string version;
    // No test step sets the version; the saved and reopened node has to answer it all the same.
    EXPECT_EQ(scanAgain->getProperty(Id::Version, version), R::Ok);
    EXPECT_EQ(version, "2.0");
    std::string guid;
    EXPECT_EQ(modelAgain->getProperty(Id::Guid, guid), R::Ok);
    // Compared with the node from before the save, so the identity has to come from the file and
    // not be made anew on opening.
    EXPECT_EQ(guid, model->guid());
}

// Each block sets a value and reads it back at once, because the stored text may differ from the
// text given even when the set answers Ok.
TEST(PropertyIdTest, SetRulesOfSingleIdentifiers)
{
    nltest::TempDir dir;
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::create(dir.pathStd(), "rules", project), R::Ok);
    std::shared_ptr<nl::ScanSubProject> scan;
    std::shared_ptr<nl::ModelSubProject> model;
    ASSERT_EQ(project->createScanSubProject("scan", nullptr, scan), R::Ok);
    ASSERT_EQ(project->createModelSubProject("model", nullptr, model), R::Ok);
    std::string text;

    // The pattern set: merged, sorted, without duplicates or empty pieces.
    const struct
    {
        const char* add;
        const char* result;
    } patterns[] = {{"", ""}, {"c", "c"}, {"a", "a,c"}, {"b", "a,b,c"}, {"a", "a,b,c"}, {",d,,", "a,b,c,d"}};
    // The rows build on one another and cannot be reordered: "c" then "a" gives "a,c", the second
    // "a" changes nothing, and ",d,," adds just "d".
    for (const auto& p : patterns) {
        EXPECT_EQ(scan->setProperty(Id::ScanPattern, p.add), R::Ok);
        scan->getProperty(Id::ScanPattern, text);
        EXPECT_EQ(text, p.result) << "after adding '" << p.add << "'";
    }

    // Numbers parse by their leading part.
    scan->setProperty(Id::VfCount, "12abc");
    scan->getProperty(Id::VfCount, text);
    EXPECT_EQ(text, "12");
    // Text without a leading number is no error; it is stored as zero.
    scan->setProperty(Id::PointPitch, "x");
    scan->getProperty(Id::PointPitch, text);
    EXPECT_EQ(text, "0.000000");

    // The model's type and colour take 0 and 1 only, and still answer 0.
    model->setModified(false);
    // An out-of-range 7 is accepted with Ok and marks the node modified, but is stored as 0, so
    // isMeshModel stays false until 1 is set.
    EXPECT_EQ(model->setProperty(Id::ModelType, "7"), R::Ok);
    EXPECT_TRUE(model->isModified());
    model->getProperty(Id::ModelType, text);
    EXPECT_EQ(text, "0");
    EXPECT_FALSE(model->isMeshModel());
    EXPECT_EQ(model->setProperty(Id::ModelType, "1"), R::Ok);
    EXPECT_TRUE(model->isMeshModel());
    EXPECT_EQ(model->setProperty(Id::Size, "123"), R::Ok);
    model->getProperty(Id::Size, text);
    EXPECT_EQ(text, "123");
    // Larger than 32 bits can hold (4294967295 at most), so a size kept in a narrower type would
    // come back changed.
    EXPECT_EQ(model->setProperty(Id::Size, "6000000000"), R::Ok);
    model->getProperty(Id::Size, text);
    EXPECT_EQ(text, "6000000000");
}

} // namespace
