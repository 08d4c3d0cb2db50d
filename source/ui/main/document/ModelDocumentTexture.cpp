// Texturing of a merged model from the colour frames of its source scans:
// the scan workflow's engine textures a copy of the model's mesh from every
// source scan, each placed by the pose it had in the merge.
#include "ModelDocument.h"

#include "ListedSubProject.h"
#include "LogRecord.h"
#include "Matrix4x4.h"
#include "ModelSubProject.h"
#include "NaloProject.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "Scan.h"
#include "ScanSubProject.h"
#include "TriMesh.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The job's code until the engine answers: a job that ended without an
// answer (an exception) is a failure, never a success.
constexpr std::int32_t kJobFailed = 0x3030005;

constexpr const char* kTexturedMeshName = "model_mesh_text.ply";
constexpr const char* kTextureImageName = "model_mesh_text.jpg";

// The merge sources of a model: guids of the source scans and one pose each.
struct MergeSources
{
    std::vector<std::string> guids;
    std::vector<std::vector<double>> poses;
};

MergeSources mergeSourcesOf(const std::shared_ptr<nl::ModelSubProject>& sub)
{
    MergeSources out;
    if (sub) {
        sub->mergeSources(out.guids, out.poses);
    }
    return out;
}

// The scan sub-project with this guid in the project tree (sub-projects may
// sit in group nodes), or null.
std::shared_ptr<nl::ScanSubProject> findScan(const std::shared_ptr<nl::ProjectNode>& parent, const std::string& guid)
{
    if (!parent) {
        return nullptr;
    }
    for (const std::shared_ptr<nl::ProjectNode>& child : parent->children()) {
        if (!child) {
            continue;
        }
        if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(child)) {
            if (scan->guid() == guid) {
                return scan;
            }
            continue;  // a sub-project holds no children
        }
        if (auto found = findScan(child, guid)) {
            return found;
        }
    }
    return nullptr;
}

nl::ListedSubProject describe(const std::shared_ptr<nl::ScanSubProject>& scan)
{
    nl::ListedSubProject out;
    out.path = scan->directory();
    out.params = ScanDocument::scanParamMap(scan);
    return out;
}

// Descriptors of the source scans in the order of the guids; stops at the
// first guid that is not in the project (the ones found so far are kept).
std::vector<nl::ListedSubProject> collectDescriptors(const std::shared_ptr<nl::NaloProject>& project,
                                                     const std::vector<std::string>& guids)
{
    std::vector<nl::ListedSubProject> out;
    if (guids.size() < 2) {
        return out;
    }
    for (const std::string& guid : guids) {
        std::shared_ptr<nl::ScanSubProject> scan = findScan(project, guid);
        if (!scan) {
            NL_ERROR << "can't found the depend noes: " << guid;
            break;
        }
        out.push_back(describe(scan));
    }
    return out;
}

} // namespace

bool ModelDocument::canTexture()
{
    const std::shared_ptr<nl::ProjectNode> node = projectNode();
    if (!node || !hasTriMesh()) {
        return false;
    }
    int colour = 0;
    if (!intProperty(node, nl::PropertyId::ModelColorType, colour) || colour == 0) {
        return false;
    }
    const MergeSources sources = mergeSourcesOf(m_modelSubProject);
    if (sources.guids.size() < 2) {
        return false;
    }
    const std::shared_ptr<nl::NaloProject> project = openProject();
    for (const std::string& guid : sources.guids) {
        if (!findScan(project, guid)) {
            return false;
        }
    }
    return true;
}

bool ModelDocument::texture(double simplify, int unfoldType, int texType)
{
    NL_INFO << "[post process] model texture begin, simplify: " << simplify << ", unfoldType: " << unfoldType
            << ", texType: " << texType;
    const auto start = std::chrono::steady_clock::now();
    if (!canTexture()) {
        return false;
    }

    bool result = false;
    const std::shared_ptr<nl::Scan> engine = workflowEngine();
    const std::shared_ptr<nl::NaloProject> project = openProject();
    if (engine && project) {
        const MergeSources sources = mergeSourcesOf(m_modelSubProject);
        std::vector<DIZ::Matrix4x4> matrices;
        matrices.reserve(sources.poses.size());
        for (const std::vector<double>& pose : sources.poses) {
            DIZ::Matrix4x4 matrix = DIZ::Matrix4x4::Identity();
            matrix.InitArray(pose);
            matrices.push_back(matrix);
        }
        const std::vector<nl::ListedSubProject> descriptors = collectDescriptors(project, sources.guids);
        const std::string folder = m_modelSubProject->directory();
        const std::string outputPath = folder + "/" + kTexturedMeshName;

        // The engine textures a copy of the mesh; the copy becomes the
        // textured mesh only when the engine succeeded, so nobody sees a mesh
        // that is being written on the job's thread.
        const std::shared_ptr<DIZ::TriMesh> source = triMesh();
        std::shared_ptr<DIZ::TriMesh> work;
        std::int32_t code = kJobFailed;
        QFuture<void> job = QtConcurrent::run(QThreadPool::globalInstance(), [&] {
            NL_INFO << "thread begin";
            try {
                work = std::make_shared<DIZ::TriMesh>(*source);
                code = engine->mergeProjectsTexture(descriptors, work, outputPath, matrices, unfoldType, texType);
            } catch (const std::exception& e) {
                NL_ERROR << "catch exception in textureByMergingProjects" << e.what();
            }
            NL_INFO << "thread end";
        });
        m_textureProgress = 0;
        engine->resetTextureUtilsProgress();

        // Reads the engine's progress once a second until the job has ended
        // or the reading reached 100, then waits for the job.
        for (;;) {
            const int progress = engine->getTextureUtilsProgress();
            m_textureProgress = progress;
            if (job.isFinished() || progress >= 100) {
                break;
            }
            const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (!job.isFinished() && std::chrono::steady_clock::now() < next) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        job.waitForFinished();

        std::string texturePath;
        texturedMesh(texturePath);
        if (code != 0) {
            NL_ERROR << "textureByMergingProjects error: " << code;
            m_textureProgress = 0;
            storeTextureMesh(nullptr, texturePath);
            return false;
        }
        m_textureProgress = 0;
        m_modelSubProject->setProperty(nl::PropertyId::TextureFile, kTexturedMeshName);
        storeTextureMesh(work, folder + "/" + kTextureImageName);
        emit signalDataChanged(ModelData::TextureMesh);
        result = true;
    }

    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    NL_INFO << "[post process] model texture end, duration: " << ms.count();
    return result;
}

float ModelDocument::estimateTextureTime(int size)
{
    if (!canTexture()) {
        return 0.0f;
    }
    const std::shared_ptr<nl::Scan> engine = workflowEngine();
    const std::shared_ptr<nl::NaloProject> project = openProject();
    if (!engine || !project) {
        return 0.0f;
    }
    const MergeSources sources = mergeSourcesOf(m_modelSubProject);
    return engine->estimateMergeTextureTime(size, collectDescriptors(project, sources.guids));
}
