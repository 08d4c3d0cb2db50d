// Cropping the textured mesh of a scan document: the kept part replaces the
// textured mesh with its texture coordinates and picture, is written by the
// save and read back with them, and is one undo step; a cropped mesh that
// lost its texture coordinates is refused and the document keeps its model.

#include "ScanProjectFixture.h"

#include "NaloProject.h"
#include "NlResult.h"
#include "PlyReader.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"

#include "PointCloud.h"
#include "TriMesh.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QUndoStack>

#include <memory>
#include <string>

namespace {

class documentscan_Crop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(scanfixture::makeScanProject(m_dir.pathStd() + "/project", m_project, why)) << why;
        ASSERT_TRUE(m_document.load(m_project.sub));
        m_before = m_document.texturedMesh(m_texture);
        ASSERT_TRUE(m_before);
        ASSERT_TRUE(m_before->HasTriangleTexCoord() || m_before->HasVertexTexCoord());
        ASSERT_GT(m_before->GetTriangleCount(), 10);
    }

    // The first half of the triangles over the vertices they use, with
    // every attribute (the shape of what the plane clip hands over).
    std::shared_ptr<DIZ::TriMesh> firstHalf() const
    {
        const DIZ::TriMesh& in = *m_before;
        auto out = std::make_shared<DIZ::TriMesh>(in);
        out->GetTriangleList()->resize(std::size_t(in.GetTriangleCount() / 2));
        const std::size_t t = out->GetTriangleList()->size();
        if (in.HasTriangleTexCoord()) {
            out->GetTriangleTexcoordList()->resize(3 * t);
        }
        if (in.HasTriangleNormal()) {
            out->GetTriangleNormalList()->resize(t);
        }
        if (in.HasTriangleColor()) {
            out->GetTriangleColorList()->resize(t);
        }
        EXPECT_TRUE(out->CheckConsistency());
        return out;
    }

    nltest::TempDir m_dir;
    scanfixture::ScanProject m_project;
    ScanDocument m_document;
    std::shared_ptr<DIZ::TriMesh> m_before;
    std::string m_texture;
};

TEST_F(documentscan_Crop, TexturedCropIsSavedWithItsTextureCoordinatesAndUndone)
{
    const std::shared_ptr<DIZ::TriMesh> plain = m_document.triMesh();
    const std::shared_ptr<DIZ::TriMesh> kept = firstHalf();
    QSignalSpy changed(&m_document, &NaloDocument::signalDataChanged);

    ASSERT_EQ(m_document.cropTexturedMesh(kept), nl::SUCCESS);
    std::string texture;
    EXPECT_EQ(m_document.texturedMesh(texture), kept);
    EXPECT_EQ(texture, m_texture);
    EXPECT_EQ(m_document.triMesh(), plain) << "the plain mesh is not the one shown";
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<ModelDataType>(), ModelData::TextureMesh);
    EXPECT_EQ(m_document.meshUndoStack()->count(), 1);

    m_document.meshUndoStack()->undo();
    EXPECT_EQ(m_document.texturedMesh(texture), m_before);
    m_document.meshUndoStack()->redo();
    ASSERT_EQ(m_document.texturedMesh(texture), kept);

    ASSERT_EQ(m_document.save(), 0);
    const std::string file = m_project.sub->modelPath(4);
    ASSERT_FALSE(file.empty());
    // The file as written: the importer would also mend the mesh (drop
    // degenerate and repeated triangles), which a scan's mesh may hold.
    const nl::modelio::ModelReadResult written = nl::modelio::PlyReader::read(file);
    ASSERT_TRUE(written.error.empty()) << written.error;
    const std::shared_ptr<DIZ::TriMesh> read = written.mesh;
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetTriangleCount(), kept->GetTriangleCount());
    ASSERT_EQ(read->HasTriangleTexCoord(), kept->HasTriangleTexCoord());
    ASSERT_EQ(read->HasVertexTexCoord(), kept->HasVertexTexCoord());
    // The corners of the first and the last triangle map where they did.
    int checked = 0;
    for (int t : {0, kept->GetTriangleCount() - 1}) {
        int ids[3];
        kept->GetTriangleVertexIds(t, ids);
        int readIds[3];
        read->GetTriangleVertexIds(t, readIds);
        for (int c = 0; c < 3; ++c) {
            const DIZ::Vector3 want = kept->HasTriangleTexCoord() ? kept->GetTriangleTexcoord(t, c)
                                                                  : kept->GetVertexTexcoord(ids[c]);
            const DIZ::Vector3 got = read->HasTriangleTexCoord() ? read->GetTriangleTexcoord(t, c)
                                                                 : read->GetVertexTexcoord(readIds[c]);
            EXPECT_NEAR(got.x, want.x, 1e-5) << t << "/" << c;
            EXPECT_NEAR(got.y, want.y, 1e-5) << t << "/" << c;
            checked += (want.x != 0.0 || want.y != 0.0) ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 0) << "the fixture's texture coordinates are all zero";
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(m_texture)));
}

// What the drawn geometry's conversion gives for a textured model: a soup
// without texture coordinates. Taking it would leave the picture unmapped.
TEST_F(documentscan_Crop, CropWithoutTextureCoordinatesIsRefused)
{
    auto soup = std::make_shared<DIZ::TriMesh>(true, false, false);
    for (int t = 0; t < 4; ++t) {
        int ids[3];
        m_before->GetTriangleVertexIds(t, ids);
        const int base = soup->GetVertexCount();
        for (int id : ids) {
            soup->InsertVertex(m_before->GetVertexCoord(id), DIZ::Vector3(0, 0, 1));
        }
        soup->InsertTriangle(base, base + 1, base + 2);
    }
    const struct
    {
        const char* what;
        std::shared_ptr<DIZ::TriMesh> mesh;
    } cases[] = {
        {"no texture coordinates", soup},
        {"nothing", nullptr},
        {"no triangles", std::make_shared<DIZ::TriMesh>(*m_before)},
    };
    cases[2].mesh->GetTriangleList()->clear();
    cases[2].mesh->GetTriangleTexcoordList()->clear();
    for (const auto& c : cases) {
        EXPECT_EQ(m_document.cropTexturedMesh(c.mesh), nl::FAILED) << c.what;
        std::string texture;
        EXPECT_EQ(m_document.texturedMesh(texture), m_before) << c.what;
        EXPECT_EQ(m_document.meshUndoStack()->count(), 0) << c.what;
    }
}

} // namespace
