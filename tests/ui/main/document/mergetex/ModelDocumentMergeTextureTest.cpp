// Texturing a merged model from the colour frames of its two source scans,
// on a real project: two synthetic scans of one object recorded by the scan
// engine and a model of the object with the poses of the merge.
#include "ListedSubProject.h"
#include "LogCapture.h"
#include "MergedProjectFixture.h"
#include "ModelDocument.h"
#include "ModelSubProject.h"
#include "NaloProject.h"
#include "ProjectPropertyId.h"
#include "Scan.h"
#include "ScanSubProject.h"
#include "TestSupport.h"
#include "TriMesh.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using nl::PropertyId::ModelColorType;
using nl::PropertyId::TextureFile;

// A model document on a given engine and project.
class MergeDocument : public ModelDocument
{
public:
    std::shared_ptr<nl::Scan> engine;
    std::shared_ptr<nl::NaloProject> project;

    void setEarlierTexture(std::shared_ptr<DIZ::TriMesh> mesh, const std::string& path)
    {
        storeTextureMesh(std::move(mesh), path);
    }
    void dropMesh() { storeTriMesh(nullptr); }
    std::string texturePath() const
    {
        std::string path;
        texturedMesh(path);
        return path;
    }

protected:
    std::shared_ptr<nl::Scan> workflowEngine() const override { return engine; }
    std::shared_ptr<nl::NaloProject> openProject() const override { return project; }
};

std::string prop(const std::shared_ptr<nl::ProjectNode>& node, int id)
{
    std::string value;
    node->getProperty(id, value);
    return value;
}

class mergetexTexture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(mergefixture::makeMergedProject(m_dir.path().toStdString() + "/project", m_fixture, why)) << why;
        m_engine = nl::createScan();
        m_doc.engine = m_engine;
        m_doc.project = m_fixture.project;
        ASSERT_TRUE(m_doc.load(m_fixture.model));
        ASSERT_TRUE(m_doc.hasTriMesh());
        QObject::connect(&m_doc, &NaloDocument::signalDataChanged, [this](ModelDataType type) {
            m_signals.push_back(static_cast<int>(type));
        });
    }

    // The parameter map the engine is to get for a source scan.
    static nl::ListedSubProject expectedDescriptor(const std::shared_ptr<nl::ScanSubProject>& scan)
    {
        nl::ListedSubProject d;
        d.path = scan->directory();
        d.params = {{"param_path", scan->directory()},
                    {"scan_mode", prop(scan, nl::PropertyId::ScanMode)},
                    {"scan_object", prop(scan, nl::PropertyId::ScanObject)},
                    {"scan_texture", prop(scan, nl::PropertyId::ColorType)},
                    {"depth_width", prop(scan, nl::PropertyId::DepthWidth)},
                    {"depth_height", prop(scan, nl::PropertyId::DepthHeight)},
                    {"ir_width", prop(scan, nl::PropertyId::IrWidth)},
                    {"ir_height", prop(scan, nl::PropertyId::IrHeight)},
                    {"depth_scale", prop(scan, nl::PropertyId::DepthScale)},
                    {"scan_step", prop(scan, nl::PropertyId::ScanStep)},
                    {"scanner_name", prop(scan, nl::PropertyId::ScannerSn)},
                    {"rotate_state", prop(scan, nl::PropertyId::RotateState)},
                    {"param_index", prop(scan, nl::PropertyId::ParamIndex)}};
        return d;
    }

    nltest::TempDir m_dir;
    mergefixture::MergedProject m_fixture;
    std::shared_ptr<nl::Scan> m_engine;
    MergeDocument m_doc;
    std::vector<int> m_signals;
};

// ---- colour check ----------------------------------------------------------

// Whether the segment from p to c crosses a triangle of mesh (other than
// the one p lies on, which the start offset along the normal avoids).
bool occluded(const DIZ::TriMesh& mesh, const DIZ::Vector3& p, const DIZ::Vector3& c)
{
    const DIZ::Vector3 dir = c - p;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        const DIZ::Vector3 a = mesh.GetVertexCoord(ids[0]);
        const DIZ::Vector3 e1 = mesh.GetVertexCoord(ids[1]) - a;
        const DIZ::Vector3 e2 = mesh.GetVertexCoord(ids[2]) - a;
        const DIZ::Vector3 h = dir.Cross(e2);
        const double det = e1.Dot(h);
        if (std::fabs(det) < 1e-12) {
            continue;
        }
        const DIZ::Vector3 s = p - a;
        const double u = s.Dot(h) / det;
        if (u < 0.0 || u > 1.0) {
            continue;
        }
        const DIZ::Vector3 q = s.Cross(e1);
        const double v = dir.Dot(q) / det;
        if (v < 0.0 || u + v > 1.0) {
            continue;
        }
        const double t0 = e2.Dot(q) / det;
        if (t0 > 0.0 && t0 < 1.0) {
            return true;
        }
    }
    return false;
}

bool seenFrom(const DIZ::TriMesh& mesh, const DIZ::Vector3& p, const DIZ::Vector3& normal,
              const std::vector<DIZ::Vector3>& cameras)
{
    for (const DIZ::Vector3& c : cameras) {
        DIZ::Vector3 toCamera = c - p;
        toCamera.Normalize();
        if (normal.Dot(toCamera) > 0.5 && !occluded(mesh, p + normal * 0.05, c)) {
            return true;
        }
    }
    return false;
}

struct ColourErrors
{
    std::vector<int> seenByFirst;        // seen by scan 1
    std::vector<int> seenOnlyBySecond;   // seen by scan 2 alone
};

// For every triangle's centroid: the largest channel difference between
// the texture (through the corner texture coordinates) and the true colour
// (the vertex colours interpolated, as the scene is coloured), grouped by
// which scan's cameras see the point.
ColourErrors colourErrors(const DIZ::TriMesh& mesh, const QImage& image, const mergefixture::MergedProject& f)
{
    ColourErrors out;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        int ids[3];
        mesh.GetTriangleVertexIds(t, ids);
        DIZ::Vector3 p(0, 0, 0);
        double uv[2] = {0.0, 0.0};
        double truth[3] = {0.0, 0.0, 0.0};
        for (int c = 0; c < 3; ++c) {
            p = p + mesh.GetVertexCoord(ids[c]) / 3.0;
            const DIZ::Vector3 tc = mesh.GetTriangleTexcoord(t, c);
            uv[0] += tc.x / 3.0;
            uv[1] += tc.y / 3.0;
            const DIZ::Color4 colour = mesh.GetVertexColor(ids[c]);
            truth[0] += colour.r / 3.0;
            truth[1] += colour.g / 3.0;
            truth[2] += colour.b / 3.0;
        }
        DIZ::Vector3 normal = (mesh.GetVertexCoord(ids[1]) - mesh.GetVertexCoord(ids[0]))
                                  .Cross(mesh.GetVertexCoord(ids[2]) - mesh.GetVertexCoord(ids[0]));
        if (normal.Normalize() <= 0.0) {
            continue;
        }
        const bool first = seenFrom(mesh, p, normal, f.cameras1);
        const bool second = !first && seenFrom(mesh, p, normal, f.cameras2);
        if (!first && !second) {
            continue;
        }
        const int x = std::clamp(static_cast<int>(uv[0] * image.width()), 0, image.width() - 1);
        const int y = std::clamp(static_cast<int>((1.0 - uv[1]) * image.height()), 0, image.height() - 1);
        const QRgb texel = image.pixel(x, y);
        const int error = std::max({std::abs(qRed(texel) - static_cast<int>(std::lround(truth[0]))),
                                    std::abs(qGreen(texel) - static_cast<int>(std::lround(truth[1]))),
                                    std::abs(qBlue(texel) - static_cast<int>(std::lround(truth[2])))});
        (first ? out.seenByFirst : out.seenOnlyBySecond).push_back(error);
    }
    return out;
}

int percentile(std::vector<int> values, double share)
{
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()));
    return values[i];
}

// ---- texturing ---------------------------------------------------------------

TEST_F(mergetexTexture, TexturesTheModelFromBothScansWithTheTrueColours)
{
    nltest::LogCapture::instance().clear();
    ASSERT_TRUE(m_doc.canTexture());
    ASSERT_TRUE(m_doc.texture(1.0, 0, 0));

    const std::string folder = m_fixture.model->directory();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder + "/model_mesh_text.ply")));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder + "/model_mesh_text.jpg")));
    EXPECT_EQ(prop(m_fixture.model, TextureFile), "model_mesh_text.ply");
    EXPECT_EQ(m_doc.texturePath(), folder + "/model_mesh_text.jpg");
    EXPECT_EQ(m_signals, std::vector<int>{3});
    EXPECT_EQ(m_doc.textureProgress(), 0);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[post process] model texture end, duration: "));

    std::string texturePath;
    const std::shared_ptr<DIZ::TriMesh> textured = m_doc.texturedMesh(texturePath);
    ASSERT_TRUE(textured);
    ASSERT_TRUE(textured->HasTriangleTexCoord());
    // The engine worked on a copy: the model's own mesh has no texture.
    EXPECT_NE(textured, m_doc.triMesh());
    EXPECT_FALSE(m_doc.triMesh()->HasTriangleTexCoord());
    ASSERT_EQ(textured->GetVertexCount(), m_doc.triMesh()->GetVertexCount());

    const QImage image(QString::fromStdString(texturePath));
    ASSERT_FALSE(image.isNull());
    const ColourErrors errors = colourErrors(*textured, image, m_fixture);
    // Both groups are large enough to judge; the second one can only be
    // right when scan 2's frames were placed by its merge pose.
    ASSERT_GE(errors.seenByFirst.size(), 100u);
    ASSERT_GE(errors.seenOnlyBySecond.size(), 50u);
    // Tolerance: the colour frames are 160 x 100 pixels (about 2.5 mm a
    // pixel at the scanning distance), the scans' poses are the engine's own
    // registration, the texture is a JPEG and the scene's colour changes
    // abruptly between neighbouring vertices (chequers, stripes), so texels
    // near a colour edge mix both sides. Most samples still lie within 40
    // of the truth per channel (of 255), while the scene's colours differ by
    // 100 and more between its patches; a view placed by a wrong pose
    // paints other patches' colours.
    for (const auto* group : {&errors.seenByFirst, &errors.seenOnlyBySecond}) {
        EXPECT_LE(percentile(*group, 0.5), 20) << group->size() << " samples";
        EXPECT_LE(percentile(*group, 0.75), 40) << group->size() << " samples";
    }
}

TEST_F(mergetexTexture, EngineFailureLeavesNoTexture)
{
    // Scan 2's frame journal is damaged: the engine cannot open that scan.
    const std::string journal = m_fixture.scan2->directory() + "/cache/frame_journal.bin";
    {
        std::fstream file(journal, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file.is_open());
        file.write("damaged!", 8);
    }
    auto earlier = std::make_shared<DIZ::TriMesh>();
    m_fixture.model->setProperty(TextureFile, "earlier.ply");
    m_doc.setEarlierTexture(earlier, "/earlier/texture.jpg");
    nltest::LogCapture::instance().clear();

    EXPECT_FALSE(m_doc.texture(1.0, 0, 0));
    std::string texturePath;
    EXPECT_FALSE(m_doc.texturedMesh(texturePath));
    EXPECT_EQ(texturePath, "/earlier/texture.jpg");
    EXPECT_EQ(prop(m_fixture.model, TextureFile), "earlier.ply");
    EXPECT_EQ(m_doc.textureProgress(), 0);
    EXPECT_TRUE(m_signals.empty());
    EXPECT_TRUE(nltest::LogCapture::instance().contains("textureByMergingProjects error: "));
}

// ---- what can be textured ------------------------------------------------------

TEST_F(mergetexTexture, NotTexturableCasesDoNothing)
{
    const std::string guid1 = m_fixture.scan1->guid();
    const std::string guid2 = m_fixture.scan2->guid();
    std::vector<std::vector<double>> poses;
    std::vector<std::string> guids;
    m_fixture.model->mergeSources(guids, poses);
    ASSERT_EQ(guids, (std::vector<std::string>{guid1, guid2}));

    struct Case
    {
        const char* name;
        std::function<void(MergeDocument&, nl::ModelSubProject&)> change;
    };
    const Case cases[] = {
        {"no mesh", [](MergeDocument& d, nl::ModelSubProject&) { d.dropMesh(); }},
        {"color_type 0", [](MergeDocument&, nl::ModelSubProject& m) { m.setProperty(ModelColorType, "0"); }},
        {"color_type empty", [](MergeDocument&, nl::ModelSubProject& m) { m.setProperty(ModelColorType, ""); }},
        {"one source",
         [&](MergeDocument&, nl::ModelSubProject& m) { m.setMergeSources({guid1}, {poses[0]}); }},
        {"a source not in the project",
         [&](MergeDocument&, nl::ModelSubProject& m) { m.setMergeSources({guid1, "no-such-scan"}, poses); }},
        {"no open project", [](MergeDocument& d, nl::ModelSubProject&) { d.project.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeDocument doc;
        doc.engine = m_engine;
        doc.project = m_fixture.project;
        ASSERT_TRUE(doc.load(m_fixture.model));
        ASSERT_TRUE(doc.canTexture());
        c.change(doc, *m_fixture.model);
        int changes = 0;
        QObject::connect(&doc, &NaloDocument::signalDataChanged, [&](ModelDataType) { ++changes; });
        nltest::LogCapture::instance().clear();

        EXPECT_FALSE(doc.canTexture());
        EXPECT_EQ(doc.estimateTextureTime(2048), 0.0f);
        EXPECT_FALSE(doc.texture(1.0, 0, 0));
        std::string path;
        EXPECT_FALSE(doc.texturedMesh(path));
        EXPECT_EQ(changes, 0);
        EXPECT_TRUE(nltest::LogCapture::instance().contains("[post process] model texture begin"));
        EXPECT_FALSE(nltest::LogCapture::instance().contains("[post process] model texture end"));

        // Back to the merged model of the fixture.
        m_fixture.model->setProperty(ModelColorType, "1");
        m_fixture.model->setMergeSources(guids, poses);
    }
}

TEST_F(mergetexTexture, EstimateIsTheEnginesForTheSourceScans)
{
    const std::vector<nl::ListedSubProject> expected = {expectedDescriptor(m_fixture.scan1),
                                                        expectedDescriptor(m_fixture.scan2)};
    const float engineTime = m_engine->estimateMergeTextureTime(2048, expected);
    EXPECT_GT(engineTime, 0.0f);
    EXPECT_FLOAT_EQ(m_doc.estimateTextureTime(2048), engineTime);
}

} // namespace
