/*
 * Scan and model nodes are driven directly on a temporary folder, without a project around them.
 * Tests write files into that folder, let a node open or save them, and then compare the node's
 * answers with what lies on disk. The model fixture builds on the scan fixture and uses the same
 * folder. A node has to get its folder through open or setDirectory before it can save.
 */
#include "ModelSubProjectImpl.h"
#include "ProjectFiles.h"
#include "ProjectPropertyId.h"
#include "ProjectResult.h"
#include "ScanSubProjectImpl.h"
#include "StoreTestHelpers.h"
#include "TestSupport.h"
#include "json_variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

namespace Id = nl::PropertyId;
namespace R = nl::ProjectResult;
using storetest::readText;
using storetest::writeText;

// Gives each test an existing empty folder and a scan node that does not know it yet, so the test
// itself chooses between open and setDirectory.
class ScanSubProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = m_dir.fileStd("scan");
        std::filesystem::create_directories(m_folder);
        m_scan = std::make_shared<nl::ScanSubProjectImpl>("0a0b0c0d-0000-4000-8000-000000000001", "scan");
    }

    // Joins without checking, so the name may also lead into a subfolder, as in "cache/a.dph".
    std::string file(const std::string& name) const { return m_folder + "/" + name; }

    // Declared first, so the directory exists before the node is made and outlives it.
    nltest::TempDir m_dir;
    std::string m_folder;
    std::shared_ptr<nl::ScanSubProjectImpl> m_scan;
};

TEST_F(ScanSubProjectTest, OpenReadsBothFilesAndReportsFailures)
{
    // The helper supplies the three pitch members without which the document does not load; the
    // two extra members are what this test adds.
    writeText(file("property.nlproj"), storetest::minimalScanProperty("\"scan_step\": 2, \"fuse_file\": \"fuse.ply\""));
    writeText(file("frameFlag.json"), "{\"disabled_index\": [\"f2\", \"f1\"]}");
    EXPECT_EQ(m_scan->open(m_folder), R::Ok);
    EXPECT_EQ(m_scan->scanStep(), 2);
    // The order of the file is kept: "f2" stays before "f1".
    EXPECT_EQ(m_scan->disabledFrames(), (std::vector<std::string>{"f2", "f1"}));
    EXPECT_FALSE(m_scan->isFrameEnabled("f1"));
    // Reading values from disk is no change, so a freshly opened node has nothing to save.
    EXPECT_FALSE(m_scan->isModified());

    // An empty frame flag object leaves the list; a missing file means no
    // frame is switched off.
    writeText(file("frameFlag.json"), "{}");
    EXPECT_EQ(m_scan->open(m_folder), R::Ok);
    EXPECT_EQ(m_scan->disabledFrames().size(), 2u);
    // A new node carries no list over from an earlier open, so what it answers comes from this
    // folder alone.
    auto fresh = std::make_shared<nl::ScanSubProjectImpl>("g", "n");
    std::filesystem::remove(file("frameFlag.json"));
    EXPECT_EQ(fresh->open(m_folder), R::Ok);
    EXPECT_TRUE(fresh->disabledFrames().empty());

    // The entries have to be strings; a number in the list fails the whole open, and openResult
    // keeps that code for later callers.
    writeText(file("frameFlag.json"), "{\"disabled_index\": [1]}");
    EXPECT_EQ(fresh->open(m_folder), R::FileParseFailed);
    EXPECT_EQ(fresh->openResult(), R::FileParseFailed);

    auto other = std::make_shared<nl::ScanSubProjectImpl>("g", "n");
    EXPECT_EQ(other->open(m_dir.fileStd("missing")), R::FolderMissing);
    // After a failed open on a missing folder the node must not remember the path.
    EXPECT_EQ(other->directory(), "");
}

// Save does not simply dump the node: the version and the rotation state already in the file take
// part in what is written. The test therefore changes the file behind the node's back and saves
// again.
TEST_F(ScanSubProjectTest, SaveWritesBothFilesAndKeepsRotationAndNewerVersion)
{
    ASSERT_EQ(m_scan->setDirectory(m_folder), R::Ok);
    EXPECT_EQ(m_scan->save(), R::Ok);
    // No frame was switched off, so the list has to come back without elements.
    EXPECT_EQ(jsonxx::json_variant::from_text(readText(file("frameFlag.json")))["disabled_index"].size(), 0u);
    nl::ScanSubProjectData onDisk;
    ASSERT_EQ(nl::ProjectFiles::readScanPropertyFile(file("property.nlproj"), onDisk), R::Ok);
    EXPECT_EQ(onDisk.version, "2.0");
    EXPECT_EQ(onDisk.guid, m_scan->guid());
    EXPECT_FALSE(onDisk.edit_time.empty());

    const struct
    {
        const char* version;
        bool rotate;
        // A version newer than 2.0 is kept, while an older or empty one becomes "2.0": "3.1" stays
        // "3.1" and "1.0" is raised.
        const char* written;
    } cases[] = {{"3.1", false, "3.1"}, {"1.0", true, "2.0"}, {"", false, "2.0"}};
    for (const auto& c : cases) {
        onDisk.version = c.version;
        onDisk.rotate_state = c.rotate;
        ASSERT_EQ(nl::ProjectFiles::writeScanPropertyFile(file("property.nlproj"), onDisk), R::Ok);
        // Raised by hand so that the check after the save proves that saving clears it.
        m_scan->setModified(true);
        EXPECT_EQ(m_scan->save(), R::Ok);
        EXPECT_FALSE(m_scan->isModified());
        nl::ScanSubProjectData written;
        ASSERT_EQ(nl::ProjectFiles::readScanPropertyFile(file("property.nlproj"), written), R::Ok);
        EXPECT_EQ(written.version, c.written);
        // The node was never told this value; it can only have come from the file that the save
        // replaced.
        EXPECT_EQ(written.rotate_state, c.rotate);
    }

    // A damaged file on disk is replaced by the node's record.
    writeText(file("property.nlproj"), "{broken");
    EXPECT_EQ(m_scan->save(), R::Ok);
    nl::ScanSubProjectData repaired;
    EXPECT_EQ(nl::ProjectFiles::readScanPropertyFile(file("property.nlproj"), repaired), R::Ok);
}

// A save that cannot finish must leave the old file byte for byte and the modified flag set, so
// that a later save can try again with the same data.
TEST_F(ScanSubProjectTest, SaveReportsAFailedWriteAndKeepsTheOldFile)
{
    ASSERT_EQ(m_scan->setDirectory(m_folder), R::Ok);
    ASSERT_EQ(m_scan->save(), R::Ok);
    const std::string before = readText(file("property.nlproj"));
    m_scan->setProperty(Id::VfCount, "5");
    // A folder in the way of the temporary file makes the write fail.
    std::filesystem::create_directories(file("property.nlproj.tmp/x"));
    // The entry "x" keeps the blocking folder non-empty, so an ordinary remove of the temporary
    // path cannot clear the way.
    EXPECT_EQ(m_scan->save(), R::WriteFailed);
    EXPECT_TRUE(m_scan->isModified());
    EXPECT_EQ(readText(file("property.nlproj")), before);
    std::filesystem::remove_all(file("property.nlproj.tmp"));
    EXPECT_EQ(m_scan->save(), R::Ok);
    EXPECT_NE(readText(file("property.nlproj")), before);

    auto noFolder = std::make_shared<nl::ScanSubProjectImpl>("g", "n");
    // Without a folder there is nowhere to write, and save reports this as a failed write.
    EXPECT_EQ(noFolder->save(), R::WriteFailed);
}

// Covers values that the node corrects or turns away when read: steps, model paths, the accuracy
// setting and the type.
TEST_F(ScanSubProjectTest, StepsModelPathsAndSettingsMap)
{
    ASSERT_EQ(m_scan->setDirectory(m_folder), R::Ok);
    m_scan->setModified(false);
    EXPECT_EQ(m_scan->setScanStep(7), R::Ok);
    EXPECT_TRUE(m_scan->isModified());
    // A step of 7 is accepted and marks the node modified, yet reads back as 0; the same holds for
    // 9 set as text, while 4 is returned unchanged.
    EXPECT_EQ(m_scan->scanStep(), 0);
    m_scan->setProperty(Id::ScanStep, "9");
    EXPECT_EQ(m_scan->scanStep(), 0);
    EXPECT_EQ(m_scan->setScanStep(4), R::Ok);
    EXPECT_EQ(m_scan->scanStep(), 4);

    m_scan->setProperty(Id::FuseFile, "fuse.ply");
    m_scan->setProperty(Id::TextureFile, "sub/tex.ply");
    // Steps 2, 3 and 4 select the fuse, mesh and texture file in that order, and the stored name
    // is joined to the node's folder.
    EXPECT_EQ(m_scan->modelPath(2), m_folder + "/fuse.ply");
    EXPECT_EQ(m_scan->modelPath(3), m_folder + "/"); // no mesh file named
    EXPECT_EQ(m_scan->modelPath(4), m_folder + "/sub/tex.ply");
    for (int step : {0, 1, 5}) {
        EXPECT_EQ(m_scan->modelPath(step), "") << step;
    }
    // Names that lead out of the folder give an empty path. "a/../../b.ply" starts inside but
    // climbs one level more than it descends, so looking at the first part alone would miss it.
    for (const char* hostile : {"../outside.ply", "/etc/passwd", "a/../../b.ply"}) {
        m_scan->setProperty(Id::FuseFile, hostile);
        EXPECT_EQ(m_scan->modelPath(2), "") << hostile;
    }
    // The name is fixed: the fuse file still holds the last refused path here, and the answer does
    // not depend on it.
    EXPECT_EQ(m_scan->textureImagePath(), m_folder + "/fuse_mesh_tex.jpg");

    const struct
    {
        const char* width;
        const char* accuracy;
        // Width and accuracy are judged together: at width 640 accuracy 0 is answered as 1, at 320
        // accuracy 1 becomes 0, and the other two pairs stay as set.
        const char* answered;
    } accuracy[] = {{"640", "0", "1"}, {"320", "1", "0"}, {"640", "2", "2"}, {"1280", "0", "0"}};
    for (const auto& a : accuracy) {
        m_scan->setProperty(Id::DepthWidth, a.width);
        m_scan->setProperty(Id::AccuracyType, a.accuracy);
        const auto map = m_scan->scanPropertyMap();
        EXPECT_EQ(map.size(), 15u);
        EXPECT_EQ(map.at(Id::AccuracyType), a.answered) << a.width << "/" << a.accuracy;
        // The node's own record has to hold the corrected number too, not just the returned map.
        EXPECT_EQ(m_scan->data().scan_param.accuracy_type, std::stoi(a.answered));
    }

    m_scan->setModified(false);
    // An empty map counts as not handled, whereas a map holding just an unknown identifier answers
    // Ok and marks the node modified.
    EXPECT_EQ(m_scan->setScanPropertyMap({}), R::SetPropertyNotHandled);
    EXPECT_FALSE(m_scan->isModified());
    EXPECT_EQ(m_scan->setScanPropertyMap({{0x12345, "x"}}), R::Ok);
    EXPECT_TRUE(m_scan->isModified());
    EXPECT_EQ(m_scan->setScanPropertyMap({{Id::ScanMode, "3"}, {Id::ScannerSn, "SN"}}), R::Ok);
    EXPECT_EQ(m_scan->scanPropertyMap().at(Id::ScannerSn), "SN");

    m_scan->setType(3);
    // Type 3 reads back as 2, while 5 is kept.
    EXPECT_EQ(m_scan->type(), 2);
    m_scan->setType(5);
    EXPECT_EQ(m_scan->type(), 5);
}

// Goes through the node's side files: the disabled frame list, the preview image, the cached
// frames and the version check.
TEST_F(ScanSubProjectTest, FramesThumbnailAndCache)
{
    ASSERT_EQ(m_scan->setDirectory(m_folder), R::Ok);
    m_scan->setModified(false);
    // Enabling a frame that was never disabled changes nothing, so the node stays unmodified.
    EXPECT_EQ(m_scan->setFrameEnabled("k1", true), R::Ok);
    EXPECT_FALSE(m_scan->isModified());
    m_scan->setFrameEnabled("k1", false);
    m_scan->setFrameEnabled("k1", false);
    m_scan->setFrameEnabled("k1", true); // switching on again does not list it out
    // One entry is left after two disables, so no duplicate is added. The enable leaves it in
    // place, and clearDisabledFrames then empties the list.
    EXPECT_EQ(m_scan->disabledFrames(), std::vector<std::string>{"k1"});
    EXPECT_TRUE(m_scan->isModified());
    EXPECT_EQ(m_scan->clearDisabledFrames(), R::Ok);
    EXPECT_TRUE(m_scan->disabledFrames().empty());

    EXPECT_EQ(m_scan->thumbnailPath(), "");
    m_scan->setModified(false);
    // A source that does not exist is ignored without marking the node; an existing one is copied
    // into the folder as preview.png.
    m_scan->setThumbnail(m_dir.fileStd("missing.png"));
    EXPECT_FALSE(m_scan->isModified());
    writeText(m_dir.fileStd("p.png"), "PNG");
    m_scan->setThumbnail(m_dir.fileStd("p.png"));
    EXPECT_TRUE(m_scan->isModified());
    EXPECT_EQ(m_scan->thumbnailPath(), file("preview.png"));
    EXPECT_EQ(readText(file("preview.png")), "PNG");

    std::vector<std::string> frames{"kept"};
    // Results are appended to the caller's list, and a cache folder that does not exist yet adds
    // nothing.
    m_scan->cachedFrameFiles(frames);
    EXPECT_EQ(frames.size(), 1u);
    for (const char* name : {"a.dph", "a.jpg", "b.dph"}) {
        writeText(file(std::string("cache/") + name), "x");
    }
    m_scan->cachedFrameFiles(frames);
    // The sort skips "kept" and makes the check independent of the listing order. The files a.dph
    // and a.jpg share one entry, "cache/a.", which ends in the dot so that a caller can add the
    // extension.
    std::sort(frames.begin() + 1, frames.end());
    EXPECT_EQ(frames, (std::vector<std::string>{"kept", file("cache/a."), file("cache/b.")}));

    const struct
    {
        const char* version;
        bool supported;
    } versions[] = {{"", true}, {"1.0", true}, {"2.0", true}, {"2.9", true}, {"3.0", false}};
    for (const auto& v : versions) {
        nl::ScanSubProjectData d;
        d.version = v.version;
        ASSERT_EQ(nl::ProjectFiles::writeScanPropertyFile(file("property.nlproj"), d), R::Ok);
        auto node = std::make_shared<nl::ScanSubProjectImpl>("g", "n");
        // Opening succeeds for version 3.0 as well; support is a separate question that the caller
        // has to ask. 2.9 still counts as supported, 3.0 no longer does.
        ASSERT_EQ(node->open(m_folder), R::Ok);
        EXPECT_EQ(node->isVersionSupported(), v.supported) << v.version;
    }
}

// Reuses the scan fixture for its folder and the file helper. The model node already has its
// folder when a test starts, unlike the scan node.
class ModelSubProjectTest : public ScanSubProjectTest
{
protected:
    void SetUp() override
    {
        // Has to run first, because it creates the folder that setDirectory receives below.
        ScanSubProjectTest::SetUp();
        m_model = std::make_shared<nl::ModelSubProjectImpl>("0a0b0c0d-0000-4000-8000-000000000002", "model");
        ASSERT_EQ(m_model->setDirectory(m_folder), R::Ok);
    }
    std::shared_ptr<nl::ModelSubProjectImpl> m_model;
};

TEST_F(ModelSubProjectTest, SaveCountsTheFolderBeforeWriting)
{
    writeText(file("model_mesh.ply"), std::string(1000, 'm'));
    writeText(file("property.nlproj"), std::string(200, ' ') + "{}");
    // 1000 bytes of mesh plus the old property file of 200 blanks and "{}". The size is taken
    // before the write, so the file about to be replaced counts with its old length.
    const std::int64_t expected = 1000 + 202;
    EXPECT_EQ(m_model->save(), R::Ok);
    nl::ModelSubProjectData onDisk;
    ASSERT_EQ(nl::ProjectFiles::readModelPropertyFile(file("property.nlproj"), onDisk), R::Ok);
    EXPECT_EQ(onDisk.size, expected);
    EXPECT_EQ(onDisk.version, "2.0");

    auto reopened = std::make_shared<nl::ModelSubProjectImpl>("g", "n");
    EXPECT_EQ(reopened->open(m_folder), R::Ok);
    EXPECT_EQ(reopened->data().size, expected);
    writeText(file("property.nlproj"), "[");
    // The failed open also decides the next save: this node refuses to write, while the scan node
    // replaces a damaged file.
    EXPECT_EQ(reopened->open(m_folder), R::FileParseFailed);
    EXPECT_EQ(reopened->save(), R::FileParseFailed); // never overwrites what it could not read
    EXPECT_EQ(readText(file("property.nlproj")), "[");
}

// Separates the answers that look at the disk from those that look at the recorded names; the two
// can disagree, and several checks below rely on that.
TEST_F(ModelSubProjectTest, PathsAndFiles)
{
    EXPECT_FALSE(m_model->hasModelFile());
    writeText(file("model_mesh.ply"), "x");
    EXPECT_TRUE(m_model->hasModelFile());
    EXPECT_EQ(m_model->pointCloudPath(), file("model_pointcloud.ply"));
    EXPECT_EQ(m_model->meshPath(), file("model_mesh.ply"));
    writeText(file("model_mesh_text.ply"), "x");
    // The file exists, but no texture name is recorded yet. Once one is set the fixed file name is
    // returned, not the recorded "t".
    EXPECT_EQ(m_model->texturedMeshPath(), "");
    m_model->setProperty(Id::TextureFile, "t");
    EXPECT_EQ(m_model->texturedMeshPath(), file("model_mesh_text.ply"));
    EXPECT_FALSE(m_model->hasPointCloudFile());
    m_model->setProperty(Id::FuseFile, "f");
    // The recorded fuse name alone decides: model_pointcloud.ply is not on disk yet. In the same
    // way hasMeshFile is false although model_mesh.ply exists, because no mesh name was set.
    EXPECT_TRUE(m_model->hasPointCloudFile());
    EXPECT_FALSE(m_model->hasMeshFile());

    m_model->setModified(false);
    std::string editTime;
    m_model->getProperty(Id::EditTime, editTime);
    // A failed copy must leave no trace, neither in the modified flag nor in the edit time.
    EXPECT_EQ(m_model->copyFileInA(m_dir.fileStd("missing"), file("model_pointcloud.ply")), R::SourceUnreadable);
    EXPECT_FALSE(m_model->isModified());
    std::string after;
    m_model->getProperty(Id::EditTime, after);
    EXPECT_EQ(after, editTime);
    writeText(m_dir.fileStd("cloud.ply"), std::string(50, 'c'));
    EXPECT_EQ(m_model->copyFileInB(m_dir.fileStd("cloud.ply"), file("model_pointcloud.ply")), R::Ok);
    EXPECT_TRUE(m_model->isModified());
    m_model->getProperty(Id::Size, after);
    // Two one-byte mesh files and the copied cloud of 50 bytes make 52, so a copy also refreshes
    // the stored size.
    EXPECT_EQ(after, std::to_string(1 + 1 + 50));
}

TEST_F(ModelSubProjectTest, MergeSources)
{
    m_model->setModified(false);
    // Two nodes with one pose are refused as a whole; nothing of the list is stored.
    EXPECT_EQ(m_model->setMergeSources({"a", "b"}, {{1.0}}), R::MergeSourcesMismatch);
    std::vector<std::string> nodes;
    std::vector<std::vector<double>> poses;
    m_model->mergeSources(nodes, poses);
    EXPECT_TRUE(nodes.empty());
    EXPECT_FALSE(m_model->isModified());

    // "a" appears twice, and its first pose {1.0, 2.0} is the one that lasts; {4.0} does not show
    // up in the result.
    EXPECT_EQ(m_model->setMergeSources({"a", "b", "a"}, {{1.0, 2.0}, {3.0}, {4.0}}), R::Ok);
    EXPECT_TRUE(m_model->isModified()); // the changed list reaches the next save
    nodes = {"b"};
    poses = {{9.0}};
    // Merges into the caller's lists: "b" is already there and keeps its pose {9.0}, and just "a"
    // is appended, so both lists stay the same length.
    EXPECT_EQ(m_model->mergeSources(nodes, poses), R::Ok);
    EXPECT_EQ(nodes, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(poses, (std::vector<std::vector<double>>{{9.0}, {1.0, 2.0}}));

    ASSERT_EQ(m_model->save(), R::Ok);
    auto reopened = std::make_shared<nl::ModelSubProjectImpl>("g", "n");
    ASSERT_EQ(reopened->open(m_folder), R::Ok);
    EXPECT_EQ(reopened->data().merge_depends, m_model->data().merge_depends);
}

} // namespace
