// A model draw waits in a nested event loop; document notices delivered
// there must not run a second draw inside the first, and a document
// destroyed there must not be read afterwards.
#include "RendererFixture.h"

#include "LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

// A model document whose data the test sets.
class DataModelDocument : public ModelDocument
{
public:
    void setCloud(std::shared_ptr<DIZ::PointCloud> cloud) { storePointCloud(std::move(cloud)); }
    void setMesh(std::shared_ptr<DIZ::TriMesh> mesh) { storeTriMesh(std::move(mesh)); }
    void setDetected(std::set<int> found) { m_detectResult = std::move(found); }
};

} // namespace

TEST(RendererReentry, NoticesDuringADrawWaitForItsEnd)
{
    const struct
    {
        const char* what;
        std::function<void(RendererSetup&)> notice;
        int drawsAfter; // drawModel calls in all
    } cases[] = {
        {"data changed", [](RendererSetup& s) { emit s.modelDocument.signalDataChanged(ModelData::PointCloud); }, 2},
        {"detection", [](RendererSetup& s) { emit s.modelDocument.signalDetectChanged(ModelData::PointCloud,
                                                                                   Detect::Overlap); }, 1},
        {"partial change",
         [](RendererSetup& s) {
             emit s.modelDocument.signalDataChangedByIndexs(ModelData::PointCloud, std::vector<int>{1});
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RendererSetup s;
        s.data->pointCloud = cloudOf(4);
        s.data->detected = {1};
        auto r = s.modelRenderer(&s.container);
        r->load(ModelData::PointCloud, false, false);
        r->setHost(&s.host);
        std::vector<std::string> opsAtNotice;
        s.container.insideDraw = [&]() {
            // What the nested loop of the first draw delivers.
            r->active(true); // the work frame activating again: held as well
            c.notice(s);
            opsAtNotice = s.container.ops();
        };

        r->active(true);

        EXPECT_EQ(s.container.maxDrawDepth, 1) << "a draw started inside another";
        EXPECT_EQ(s.container.ops().size() > opsAtNotice.size(), true) << "the held notice ran afterwards";
        EXPECT_EQ(s.container.count("drawModel"), c.drawsAfter);
        EXPECT_TRUE(r->isActive());
    }
}

TEST(RendererReentry, HeldNoticesRunInOrderAfterTheDraw)
{
    RendererSetup s;
    s.data->pointCloud = cloudOf(10);
    s.data->detected = {4};
    auto r = s.modelRenderer(&s.container);
    r->load(ModelData::PointCloud, false, false);
    s.container.insideDraw = [&]() {
        emit s.modelDocument.signalDetectChanged(ModelData::PointCloud, Detect::Overlap);
        emit s.modelDocument.signalDataChangedByIndexs(ModelData::PointCloud, std::vector<int>{4});
        EXPECT_EQ(s.container.count("drawResultPoints"), 0);
    };

    r->active(true);

    const std::vector<std::string> ops = s.container.ops();
    const auto first = [&](const std::string& op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
    ASSERT_EQ(s.container.count("drawResultPoints"), 1);
    ASSERT_EQ(s.container.count("updateModelPart"), 1);
    EXPECT_LT(first("home"), first("drawResultPoints")) << "the activation finished first";
    EXPECT_LT(first("drawResultPoints"), first("updateModelPart"));
}

TEST(RendererReentry, DocumentDestroyedDuringADrawIsNotReadAfterwards)
{
    RendererSetup s;
    auto* document = new DataModelDocument();
    document->setCloud(cloudOf(6));
    auto mesh = std::make_shared<DIZ::TriMesh>();
    mesh->InsertVertex(DIZ::Vector3(0, 0, 0));
    document->setMesh(mesh);
    document->setDetected({1, 2});
    ModelEditRenderer r(document, &s.container);
    r.active(true); // shows the mesh; the cloud is drawn by the detection's load
    ASSERT_EQ(s.container.count("drawModel"), 1);
    s.container.insideDraw = [&]() { delete document; };
    nltest::LogCapture::instance().clear();

    // The overlay reads the detected points after the draw.
    r.slotDataDetected(ModelData::PointCloud, Detect::Overlap);

    EXPECT_EQ(r.document(), nullptr);
    EXPECT_EQ(nltest::LogCapture::instance().count("No point cloud data in document."), 1);
    EXPECT_EQ(s.container.count("drawResultPoints"), 0);

    // Later notices and draws find no data and change nothing.
    s.container.clearCalls();
    r.render(ModelData::PointCloud);
    r.slotModelChangedByIndexs(ModelData::PointCloud, {1});
    EXPECT_EQ(s.container.count("drawModel"), 0);
    EXPECT_EQ(s.container.count("updateModelPart"), 0);
}
