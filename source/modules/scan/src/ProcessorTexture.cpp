// Texturing: the scan and document texture jobs, texturing a merged model
// from several scan sub-projects, the texture tool's progress and the
// texture size.

#include "Processor.h"

#include "LogRecord.h"
#include "Model.h"
#include "ResultFiles.h"
#include "ScanCodes.h"

#include "FileUtils.h"
#include "ImageInfo.h"
#include "Manager.h"
#include "MeshTextureUtils.h"
#include "ModelParser.h"
#include "TextureUtils.h"
#include "TextureViewSet.h"
#include "TriMesh.h"

#include <Eigen/Core>

#include <algorithm>
#include <exception>

namespace nl {

namespace jobdetail {

// Guards the texture tool pointer: it is replaced by one caller while
// another reads or resets its progress.
std::mutex& textureUtilsMutex()
{
    // One function-local mutex serves the whole process, so processors that swap or reset their
    // own tools still take turns.
    static std::mutex mutex;
    return mutex;
}

} // namespace jobdetail

namespace {

using jobdetail::textureUtilsMutex;


// Texture result code for a library error code: 1..8 in order from
// 0x3030009, 9 and anything else "in progress".
std::int32_t textureResultCode(int libraryCode)
{
    if (libraryCode == 0) {
        return scancode::kSuccess;
    }
    // The codes map one to one onto the range above kTextureErrorBase: with the first error at
    // 0x3030009, library code 3 becomes 0x303000B.
    if (libraryCode >= 1 && libraryCode <= 8) {
        return scancode::kTextureErrorBase + libraryCode;
    }
    // A negative code lands here too, which is why scanTextureJob turns this value into kFailed
    // and documentTextureJob sorts out negative codes before it asks.
    return scancode::kPending;
}

Eigen::Matrix4d toEigen(const DIZ::Matrix4x4& m)
{
    Eigen::Matrix4d out;
    // Copying through the (row, column) accessors keeps the transform right whatever storage order
    // the two types use.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out(r, c) = m(r, c);
        }
    }
    return out;
}

// Simplify, parameterisation flag and texturing, shared by both jobs.
int runTexture(AS::SLAM::Manager& slam, float simplifyRatio, int parameterised, int byVertexColour, bool libraryLog)
{
    // The cast truncates, so a ratio from 1.0 to just under 2.0 skips simplification, while 0.5
    // becomes 0 and 2.5 becomes 2; both of these simplify, with the untruncated ratio.
    if (static_cast<int>(simplifyRatio) != 1) {
        slam.simplifyMesh(simplifyRatio);
    }
    slam.setTextureParameterized(parameterised != 0);
    if (libraryLog) {
        slam.setLogOpen(true);
    }
    return byVertexColour != 0 ? slam.generateTextureByVertexColor() : slam.generateTexture();
}

} // namespace

void Processor::exportTexturedMesh()
{
    AS::SLAM::Manager* slam = m_pSLAM.get();
    if (!slam)
        return;
    if (m_projectPath.empty()) {
        NL_ERROR << "textured mesh not written, project path is empty";
    } else {
        // The name comes from the record's mesh file, or is fuse_mesh if that is unusable. If the
        // export throws, the written flag stays false and scanTextureJob reports the run as
        // failed.
        slam->exportMeshWithSuffix(m_projectPath, resultFileBaseName(model(), &Model::m_meshFile, "fuse_mesh"),
                                   resultFormatSuffix(m_exportFormat), true, kResultFileComment);
        m_texturedMeshWritten = true;
    }
    // The texture is kept even when no file was written for want of a path, so it can still be
    // fetched from memory.
    if (auto texture = slam->getMeshTexture()) {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_meshTexture = texture;
    }
}

void Processor::startScanTexture(float simplifyRatio, int parameterised, int byVertexColour)
{
    NL_INFO << "texture in progress";
    // Leaving here keeps the previous job's result and the work state untouched, whereas
    // startDocumentTexture resets its status before the same test.
    if (m_textureOn != 1) {
        return;
    }
    waitForFuseJob();
    {
        // State 8 has to be set before the job posts anything, since Scan::toNotifyUser reads
        // texture codes as progress only in that state.
        std::lock_guard<StateMutex> lock(m_slamMutex);
        setWorkState(8);
    }
    // These resets come before the thread starts; done later, they could overwrite what the job
    // has stored or lose a cancel request.
    m_jobResult = scancode::kPending;
    m_reportedProgress = 0;
    m_texturedMeshWritten = false;
    m_textureAbortRequested = false;
    startJobThread([this, simplifyRatio, parameterised, byVertexColour] {
        scanTextureJob(simplifyRatio, parameterised, byVertexColour);
    });
}

void Processor::startDocumentTexture(float simplifyRatio, int parameterised, int byVertexColour)
{
    NL_INFO << "texture in progress";
    m_textureStatus = scancode::kPending;
    m_textureProgress = 0;
    m_texturedMeshWritten = false;
    m_textureAbortRequested = false;
    if (m_textureOn != 1) {
        // Nothing runs: the poll ends at once and the status is no success.
        m_textureProgress = 100;
        return;
    }
    waitForFuseJob();
    if (AS::SLAM::Manager* slam = m_pSLAM.get()) {
        slam->resetTextureProgress();
    }
    startJobThread([this, simplifyRatio, parameterised, byVertexColour] {
        documentTextureJob(simplifyRatio, parameterised, byVertexColour);
    });
}

int Processor::runTextureUnlessAborted(AS::SLAM::Manager& slam, float simplifyRatio, int parameterised,
                                       int byVertexColour, bool libraryLog)
{
    // The engine clears its own abort flag when its job starts: a cancel
    // asked for before that counts all the same.
    if (m_textureAbortRequested) {
        return AS::MeshTextureUtils::Aborted;
    }
    const int code = runTexture(slam, simplifyRatio, parameterised, byVertexColour, libraryLog);
    // A cancel that arrives during the run turns a success into Aborted, so the scan job exports
    // nothing; a library error keeps its own code.
    return code == 0 && m_textureAbortRequested ? AS::MeshTextureUtils::Aborted : code;
}

void Processor::scanTextureJob(float simplifyRatio, int parameterised, int byVertexColour)
{
    int code = -1;
    try {
        NL_INFO << "thread begin";
        postMessage(scancode::kTextureRunning, 1, 1.0f);
        if (AS::SLAM::Manager* slam = m_pSLAM.get()) {
            code = runTextureUnlessAborted(*slam, simplifyRatio, parameterised, byVertexColour, false);
            if (code != 0) {
                NL_INFO << "generate texture failed";
            } else {
                NL_INFO << "generate texture successed";
                // The export runs inside the try block: if it throws, code goes back to -1 and the
                // job counts as failed although the texturing itself worked.
                exportTexturedMesh();
            }
        } else {
            NL_INFO << "generate texture failed";
        }
    } catch (const std::exception& e) {
        NL_ERROR << "texture job failed: " << e.what();
        code = -1;
    } catch (...) {
        NL_ERROR << "texture job failed";
        code = -1;
    }
    const bool ok = code == 0;
    if (ok) {
        m_jobResult = scancode::kSuccess;
    } else {
        const std::int32_t mapped = textureResultCode(code);
        // The job is over, so "in progress" must not remain: -1 maps to kPending and is stored as
        // kFailed, while 3 keeps its own error code.
        m_jobResult = mapped == scancode::kPending ? scancode::kFailed : mapped;
    }
    // Posted after the result is stored and before the state moves to 9: Scan::toNotifyUser turns
    // these codes into 100 or 255 only while the state is 8.
    postMessage(ok ? scancode::kTextureCompleted : scancode::kTextureFailedStatus, 1, 1.0f);
    {
        std::lock_guard<StateMutex> lock(m_slamMutex);
        setWorkState(9);
    }
    NL_INFO << "thread end";
}

// Unlike the scan job, this one posts no notices and exports no mesh; its outcome shows only
// through the status and progress fields.
void Processor::documentTextureJob(float simplifyRatio, int parameterised, int byVertexColour)
{
    int code = -1;
    try {
        NL_INFO << "thread begin";
        if (AS::SLAM::Manager* slam = m_pSLAM.get()) {
            code = runTextureUnlessAborted(*slam, simplifyRatio, parameterised, byVertexColour, true);
        }
    } catch (const std::exception& e) {
        NL_ERROR << "texture job failed: " << e.what();
        code = -1;
    } catch (...) {
        NL_ERROR << "texture job failed";
        code = -1;
    }
    if (code < 0) {
        // No manager or an exception: a failure the library did not name.
        m_textureStatus = scancode::kFailed;
    } else {
        m_textureStatus = textureResultCode(code);
    }
    if (code != 0) {
        NL_INFO << "generate texture failed, error code = " << m_textureStatus.load();
    } else {
        NL_INFO << "generate texture successed";
    }
    // The status is stored first: a poll that sees 100 reads the result.
    m_textureProgress = 100;
    NL_INFO << "thread end";
}

std::int32_t Processor::textureMergedProjects(const std::vector<ListedSubProject>& projects,
                                              std::shared_ptr<DIZ::TriMesh> mesh, const std::string& outputPath,
                                              const std::vector<DIZ::Matrix4x4>& matrices, int parameterised,
                                              int byVertexColour)
{
    if (projects.size() < 2 || outputPath.empty() || matrices.size() != projects.size() || !mesh) {
        NL_INFO << "Merge texture parameter error!";
        return scancode::kInvalidArgument;
    }
    try {
        // The lock covers only the swap of the tool. The long work then uses the raw pointer, so a
        // progress reset need not wait for it to end.
        AS::SLAM::TextureUtils* utils = nullptr;
        {
            std::lock_guard<std::mutex> lock(textureUtilsMutex());
            m_textureUtils = std::make_unique<AS::SLAM::TextureUtils>();
            utils = m_textureUtils.get();
        }
        DIZ::ImageInfo image;
        int code = 0;
        utils->setTextureParameterizedType(parameterised == 0);
        // This path works from the mesh alone, so it opens no manager and uses the projects and
        // matrices only for the argument check above.
        if (byVertexColour != 0) {
            code = utils->textureByVertexColor(*mesh, image);
        } else {
            std::vector<std::unique_ptr<AS::SLAM::Manager>> managers;
            // Managers are added in project order and one failure ends the merge, because
            // managers[i], projects[i] and matrices[i] must stay in step.
            for (const ListedSubProject& project : projects) {
                std::unique_ptr<AS::SLAM::Manager> created = createListedManager(project);
                if (!created) {
                    managers.clear();
                    NL_INFO << "Create object failed!";
                    return scancode::kCreateManagerFailed;
                }
                managers.push_back(std::move(created));
            }
            {
                // The views read the managers' frame stores: the set goes
                // before the managers.
                AS::SLAM::TextureViewSet views;
                for (std::size_t i = 0; i < managers.size(); ++i) {
                    if (!views.add(managers[i]->getTextureViewSource(), toEigen(matrices[i]))) {
                        NL_WARN << "merged texture: views of " << projects[i].path << " not used";
                    }
                }
                // The abort switch is static and so shared by every tool; clearing it keeps an
                // earlier abort from stopping this run.
                AS::SLAM::TextureUtils::SetAbort(false);
                code = utils->textureByColorImage(*mesh, image, views);
            }
            managers.clear();
        }
        if (code != 0) {
            const std::int32_t result = textureResultCode(code);
            NL_INFO << "Merged Projects texture failed, errorcode:" << result;
            return result;
        }
        if (!utils->save(outputPath, *mesh, image, "")) {
            NL_INFO << "Save merged Projects texture data failed!";
            return scancode::kSaveFailed;
        }
        return scancode::kSuccess;
    } catch (const std::exception& e) {
        NL_ERROR << "Merged Projects texture failed: " << e.what();
        return scancode::kFailed;
    }
}

void Processor::resetTextureUtilsProgress()
{
    // Held through the reset so that a merge starting meanwhile cannot replace the tool under it.
    // Before the first merge there is nothing to reset.
    std::lock_guard<std::mutex> lock(textureUtilsMutex());
    if (m_textureUtils) {
        m_textureUtils->resetProgress();
    }
}

void Processor::setTextureSize(int size)
{
    if (AS::SLAM::Manager* slam = m_pSLAM.get()) {
        // 128 is the lower bound: 64 becomes 128 and 4096 passes unchanged. Without a manager the
        // size is dropped, not remembered.
        slam->setTextureSize(std::max(size, 128));
    }
}

} // namespace nl
