// Loading a scan sub-project made by the scan engine into a scan document:
// the data of each step, markers-only sources, failed loads, the frames
// cloud and the display states of the registered frames.

#include "FakeScanSubProject.h"
#include "ScanProjectFixture.h"

#include "NaloProject.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUndoStack>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace pid = nl::PropertyId;

// Runs each test against a scan project newly built on disk, with ScanDocument objects created in
// the test body. Tests steer a load by changing m_project.sub in place (its step or source type)
// and then loading it. gtest builds a new fixture per test, so such changes stay within one test,
// but they do carry over from one loop round to the next.
class documentscan_Load : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        // A fatal failure here makes gtest skip the test body, so the tests use m_project.sub
        // without checking it.
        ASSERT_TRUE(scanfixture::makeScanProject(m_dir.pathStd() + "/project", m_project, why)) << why;
    }

    // Every property the store answers for the fixture's sub-project.
    std::map<int, std::string> storedProperties()
    {
        std::map<int, std::string> out;
        for (int id : {pid::SourceType, pid::ScanStep, pid::TextureFile, pid::MeshFile, pid::FuseFile,
                       pid::DepthWidth, pid::DepthHeight, pid::IrWidth, pid::IrHeight, pid::ColorType, pid::ScanMode,
                       pid::ScanObject, pid::DepthScale, pid::ScannerSn, pid::ScanPattern, pid::RotateState,
                       pid::ParamIndex, pid::RecommendPointPitch}) {
            std::string value;
            // 0 means the store had an answer. Ids without one are left out of the map instead of
            // being entered with an empty value.
            if (m_project.sub->getProperty(id, value) == 0) {
                out[id] = value;
            }
        }
        return out;
    }

    // Declared before m_project, so it is destroyed after it: the project lets go before the
    // folder object does.
    nltest::TempDir m_dir;
    scanfixture::ScanProject m_project;
};

// The data builds up: step 1 has the preview cloud, 2 adds the point cloud, 3 the mesh, 4 the
// textured mesh. Only the step number changes between rounds, so the data of all four steps is
// already in the project, and a lower step must hold back what lies beyond it.
TEST_F(documentscan_Load, EachStepHoldsItsData)
{
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        m_project.sub->setScanStep(step);
        // Clears any change mark left by setting the step, so that the isModified() check at the
        // end of the round is about the load.
        m_project.sub->setModified(false);
        ScanDocument document;
        // The spy must exist before load(). No event loop runs before the count is read, so the
        // signal has to be emitted before load() returns.
        QSignalSpy finished(&document, &NaloDocument::signalLoadFinished);
        ASSERT_TRUE(document.load(m_project.sub));
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(document.projectNode(), m_project.sub);
        EXPECT_EQ(document.scanSubProject(), m_project.sub);

        ASSERT_TRUE(document.previewCacheCloud());
        EXPECT_GT(document.previewCacheCloud()->GetPointCount(), 0);
        EXPECT_TRUE(document.hasOriginPointCloud());

        EXPECT_EQ(document.hasPointCloud(), step >= 2);
        if (step >= 2) {
            EXPECT_GT(document.pointCount(), 100);
        }
        EXPECT_EQ(document.hasTriMesh(), step >= 3);
        if (step >= 3) {
            EXPECT_GT(document.triangleCount(), 10);
        }
        std::string texturePath;
        const std::shared_ptr<DIZ::TriMesh> textured = document.texturedMesh(texturePath);
        EXPECT_EQ(static_cast<bool>(textured), step == 4);
        if (step == 4) {
            EXPECT_EQ(texturePath, m_project.sub->textureImagePath());
            EXPECT_GT(textured->GetTriangleCount(), 10);
            EXPECT_NE(textured, document.triMesh()) << "the plain mesh and the textured mesh are separate";
        } else {
            // The path is an output argument that starts empty, and it must stay so when there is
            // no textured mesh.
            EXPECT_TRUE(texturePath.empty());
        }
        // Colour is on: texturing is offered once there is a mesh.
        EXPECT_EQ(document.canTexture(), step >= 3);
        EXPECT_GT(document.recommendedPointPitch(), 0.0);
        EXPECT_FALSE(document.isModified());
    }
}

TEST_F(documentscan_Load, MarkerSourcesLoadOnlyTheirMarkers)
{
    for (const char* source : {"6", "7"}) {
        SCOPED_TRACE(std::string("source ") + source);
        m_project.sub->setProperty(pid::SourceType, source);
        ScanDocument document;
        // The load succeeds for these sources; having no clouds or meshes is a valid result here,
        // unlike the failed loads below.
        ASSERT_TRUE(document.load(m_project.sub));
        EXPECT_FALSE(document.previewCacheCloud());
        EXPECT_FALSE(document.hasPointCloud());
        EXPECT_FALSE(document.hasTriMesh());
        std::string texturePath;
        EXPECT_FALSE(document.texturedMesh(texturePath));
    }
}

TEST_F(documentscan_Load, FailedLoadsLeaveTheDocumentEmpty)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<nl::ProjectNode> node;
    };
    // The fake answers the same properties as the fixture's sub-project, so a missing property
    // cannot be the reason its load fails.
    auto noFolder = std::make_shared<FakeScanSubProject>("", storedProperties());
    // A null node, two nodes that are not scan sub-projects, and one of the right kind that fails
    // for its folder.
    const Case cases[] = {
        {"no node", nullptr},
        {"a group node", std::make_shared<nl::ProjectNode>("guid", "group")},
        {"the project root", m_project.project},
        {"a scan sub-project without a folder", noFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanDocument document;
        QSignalSpy finished(&document, &NaloDocument::signalLoadFinished);
        EXPECT_FALSE(document.load(c.node));
        EXPECT_EQ(finished.count(), 0);
        EXPECT_FALSE(document.projectNode());
        EXPECT_FALSE(document.scanSubProject());
        EXPECT_FALSE(document.previewCacheCloud());
        EXPECT_FALSE(document.hasPointCloud());
        EXPECT_EQ(document.scanMode(), 0);
        EXPECT_FALSE(document.canTexture());
        // Operations that read the sub-project stay harmless.
        document.updateStepProperties(4);
        // Starting at -1 shows that the call writes both values even without a sub-project: 0.0
        // and 0.1.
        double recommended = -1.0;
        double minimum = -1.0;
        document.pointPitchLimits(recommended, minimum);
        EXPECT_EQ(recommended, 0.0);
        EXPECT_EQ(minimum, 0.1);
        EXPECT_EQ(document.meshingLevelLimit(), 6.0);
    }
}

TEST_F(documentscan_Load, FramesCloudIsMergedFromTheValidFrames)
{
    ScanDocument document;
    ASSERT_TRUE(document.load(m_project.sub));
    const int frames = document.frameCount();
    const int valid = document.validFrameCount();
    EXPECT_GT(valid, 5);
    EXPECT_LE(valid, frames);
    std::vector<nl::FrameListInfo> rows;
    document.frameListInfos(rows);
    // One row per frame, valid or not, so the row count matches frameCount() and not the smaller
    // validFrameCount().
    EXPECT_EQ(static_cast<int>(rows.size()), frames);

    // Loading does not build the merged cloud; updatePreviewCache() does.
    EXPECT_FALSE(document.hasFramesCloud());
    std::vector<int> changed;
    QObject::connect(&document, &NaloDocument::signalDataChanged,
                     [&changed](ModelDataType type) { changed.push_back(type); });
    document.updatePreviewCache();
    // Comparing the whole list checks both the kind of change and that it was signalled exactly
    // once.
    EXPECT_EQ(changed, std::vector<int>{ModelData::Frames});
    ASSERT_TRUE(document.framesCloud());
    EXPECT_TRUE(document.hasFramesCloud());
    const int merged = document.framesCloud()->GetPointCount();
    EXPECT_GT(merged, 100);

    // The capture is shared, so it is emptied first; a match can then only come from the call
    // below.
    nltest::LogCapture::instance().clear();
    EXPECT_FALSE(document.initPreviewCacheData(nullptr));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("ScanDocument initPreviewCacheData Fail : scanPtr is nullptr!"));
}

TEST_F(documentscan_Load, DisplayStatesCoverTheRegisteredFrames)
{
    ScanDocument document;
    ASSERT_TRUE(document.load(m_project.sub));
    const QHash<int, FrameDisplayState> states = document.displayStateHash();
    const std::map<int, nl::FrameListInfo> registered = document.scan()->getValidFrames();
    std::vector<nl::FrameListInfo> rows;
    document.frameListInfos(rows);
    ASSERT_FALSE(registered.empty());
    EXPECT_GT(states.size(), 0);
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        SCOPED_TRACE("frame " + std::to_string(it.key()));
        const auto found = registered.find(it.key());
        // Must be fatal, because found is dereferenced further down. The size check that follows
        // guards the row access in the same way, as the frame's key is also its row index.
        ASSERT_NE(found, registered.end()) << "only registered frames have a display state";
        ASSERT_LT(it.key(), static_cast<int>(rows.size()));
        EXPECT_NE(rows[static_cast<std::size_t>(it.key())].flag, 0);
        EXPECT_EQ(it->frameId, found->second.frameId);
        EXPECT_EQ(it->fusionId, found->second.fusionId);
        EXPECT_FALSE(it->selected);
    }
    // Every registered, valid frame with a pose has its entry.
    for (const auto& entry : registered) {
        DIZ::Matrix4x4 pose;
        // The reverse of the loop above: that one finds no extra entries, this one no missing
        // ones. Frames without a pose are passed over. The size test has to stay first, since it
        // protects the row access.
        if (entry.first < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(entry.first)].flag != 0 &&
            document.scan()->getFramePose(entry.second, pose)) {
            EXPECT_TRUE(states.contains(entry.first)) << "frame " << entry.first;
        }
    }

    nltest::LogCapture::instance().clear();
    const int key = states.constBegin().key();
    EXPECT_FALSE(document.isCameraPoseSelected(key));
    // The last word logged tells whether the frame has an entry, not whether it is selected. With
    // 12 states and key 3 the log holds "[camera pose]12 3 true" while the call returns false. For
    // -5 the result is also false, and only the log tells the two cases apart.
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[camera pose]" + std::to_string(states.size()) + " " +
                                                        std::to_string(key) + " true"));
    EXPECT_FALSE(document.isCameraPoseSelected(-5));
    EXPECT_TRUE(nltest::LogCapture::instance().contains(" -5 false"));
}

} // namespace
