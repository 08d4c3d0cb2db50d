/*
 * Aligns several point clouds into the frame of the first one and can merge them. The clouds are
 * prepared as copies (thinned, given smooth normals, stripped of isolated points), then added one
 * by one: a coarse alignment against a growing reference, an ICP refinement, and a fusion into
 * that reference. A global registration over all clouds finally turns these chained poses into the
 * returned transforms. Merging applies those transforms to the clouds as passed in, not to the
 * thinned copies. Progress goes to a shared singleton, whose stage count must be set before the
 * stages run.
 */
#include "AlignFuserConcrete.h"

#include "AlignNoMarkParm.h"
#include "AlignPointCloud.h"
#include "DIZWrapper.h"
#include "ErrorCode.h"
#include "GeometryEdit.h"
#include "Geometry.h"
#include "GlobalRegistration.h"
#include "ICPParm.h"
#include "ICPRegistration.h"
#include "LogRecord.h"
#include "PointCloudInfo.h"
#include "PointCloudNormal.h"
#include "PostProcessProgress.h"
#include "ThreadCount.h"

#include <QString>

#include <algorithm>

namespace nl {

namespace {

constexpr int kMinPointCount = 50;
constexpr int kSampleAbove = 1000000;
constexpr int kHeavySampleAbove = 4000000;
constexpr double kSampleRatio = 0.4;
constexpr double kHeavySampleRatio = 0.1;
constexpr int kNormalNeighbors = 9;
constexpr double kNormalSmoothWeight = 0.5;
constexpr int kNormalSmoothIterations = 1;
constexpr double kMinOverlap = 0.01;
constexpr const char* kLowOverlapText =
    "An error occurred while aligning point clouds because of a low overlap rate. Overlap rate: %1";

// Keeps the geometry library's thread count at its default for a scope and
// restores the previous setting at its end.
class DefaultThreadCount
{
public:
    // The previous count is read before it is overwritten, as members are initialised ahead of the
    // constructor body. Used as a local object, this restores the setting on every way out of the
    // scope.
    DefaultThreadCount() : m_previous(DIZ::GetThreadCount()) { DIZ::SetThreadCount(0); }
    ~DefaultThreadCount() { DIZ::SetThreadCount(m_previous); }
    DefaultThreadCount(const DefaultThreadCount&) = delete;
    DefaultThreadCount& operator=(const DefaultThreadCount&) = delete;

private:
    int m_previous;
};

// Brings the normals of a cloud up to date after its points changed.
int updateNormals(DIZ::PointCloud& cloud, DIZ::PointCloudInfo& info)
{
    const int code = DIZ::PointCloudNormal::Update(cloud, &info, kNormalNeighbors);
    if (code != DIZ::ErrorCode::Success) {
        return code;
    }
    return DIZ::PointCloudNormal::Smooth(cloud, &info, kNormalSmoothWeight, kNormalSmoothIterations, kNormalNeighbors,
                                         nullptr);
}

// Whether any valid point carries a normal of some length: a scan whose
// normals are all zero (as laser scans can come) has none to speak of.
bool hasUsableNormals(const DIZ::PointCloud& cloud)
{
    if (!cloud.HasNormal()) {
        return false;
    }
    const int n = cloud.GetPointCount();
    for (int i = 0; i < n; ++i) {
        // The squared length is compared, so 0.25 means a length above 0.5. Unit normals pass,
        // zero ones do not, and one passing point is enough for the whole cloud.
        if (cloud.IsPointValid(i) && cloud.GetPointNormal(i).LengthSquared() > 0.25) {
            return true;
        }
    }
    return false;
}

} // namespace

AlignFuserConcrete::AlignFuserConcrete()
{
    AS::DIZWrapper::LazyInit("qdPointCloudProcessing.log");
}

std::shared_ptr<IAlignFuser> createAlignFuser()
{
    registerNlResultMetaType();
    return std::make_shared<AlignFuserConcrete>();
}

// Works in place: entries of clouds may be replaced by samples, and the cloud objects themselves
// get new normals and lose points. Callers that still need the originals have to pass copies, as
// alignFeatureStages() does.
NlResult AlignFuserConcrete::prepareClouds(std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds)
{
    // Null pointers and small clouds are looked for in passes of their own, so these refusals come
    // before any cloud has been changed.
    for (const auto& cloud : clouds) {
        if (!cloud) {
            return FAILED;
        }
    }
    for (const auto& cloud : clouds) {
        if (cloud->GetPointCount() < kMinPointCount) {
            NL_WARN << "Failed to merge the point clouds.";
            return FAILED;
        }
    }
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        std::shared_ptr<DIZ::PointCloud>& cloud = clouds[i];
        const int n = cloud->GetPointCount();
        bool sampled = false;
        if (n > kSampleAbove) {
            // A cloud of 1,000,000 points stays whole, 2,000,000 points are thinned to 800,000,
            // and 5,000,000 to 500,000. The stronger ratio starts just above 4,000,000, where the
            // target drops from 1,600,000 to about 400,000.
            const double ratio = n <= kHeavySampleAbove ? kSampleRatio : kHeavySampleRatio;
            const int target = static_cast<int>(n * ratio);
            auto sample = std::make_shared<DIZ::PointCloud>();
            // Failed sampling is not an error: the full cloud stays in use, and sampled stays
            // false so that its normals are treated as unchanged.
            if (AS::DIZWrapper::SamplePointCloud(target, 0, *cloud, *sample, nullptr, nullptr)) {
                cloud = sample;
                sampled = true;
            }
        }

        DIZ::PointCloudInfo info;
        int code = DIZ::ErrorCode::Success;
        // Three cases: without usable normals they are computed from scratch, after sampling the
        // existing ones are updated to the thinner neighbourhood, and otherwise they are kept. All
        // three are smoothed afterwards, unless the step before failed.
        if (!hasUsableNormals(*cloud)) {
            code = DIZ::PointCloudNormal::Compute(*cloud, &info, kNormalNeighbors, false, nullptr);
        } else if (sampled) {
            code = DIZ::PointCloudNormal::Update(*cloud, &info, kNormalNeighbors);
        }
        if (code == DIZ::ErrorCode::Success) {
            code = DIZ::PointCloudNormal::Smooth(*cloud, &info, kNormalSmoothWeight, kNormalSmoothIterations,
                                                 kNormalNeighbors, nullptr);
        }
        if (code != DIZ::ErrorCode::Success) {
            NL_WARN << QString("Failed to update model normals (the number %1 model). Error code: %2")
                           .arg(static_cast<int>(i + 1))
                           .arg(code);
            return NORMAL_UPDATE_FAILED;
        }
        AS::DIZWrapper::RemoveIsolation(*cloud, &info, nullptr, 0.05, 16, 90, 1.0);
    }
    return SUCCESS;
}

NlResult AlignFuserConcrete::alignByFeatures(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                             std::vector<DIZ::Matrix4x4>& transforms,
                                             const std::vector<DIZ::Matrix4x4>* initialTransforms, bool prepare)
{
    // The stage total is set here and not in alignFeatureStages(), because alignAndMerge() runs
    // the same two stages as part of three.
    PostProcessProgress::instance().setStages(2);
    return alignFeatureStages(clouds, transforms, initialTransforms, prepare);
}

NlResult AlignFuserConcrete::alignFeatureStages(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                                std::vector<DIZ::Matrix4x4>& transforms,
                                                const std::vector<DIZ::Matrix4x4>* initialTransforms, bool prepare)
{
    PostProcessProgress& progress = PostProcessProgress::instance();
    progress.setStage(1);
    // This copies the pointers only, so work still shares its clouds with the caller. With prepare
    // set each entry is replaced by a copy before prepareClouds() alters it; without it the
    // caller's clouds are used directly, and their normals must already be fit for alignment.
    std::vector<std::shared_ptr<DIZ::PointCloud>> work = clouds;
    if (prepare) {
        for (std::size_t i = 0; i < work.size(); ++i) {
            if (!work[i]) {
                return FAILED;
            }
            NL_INFO << QString::asprintf("align feature %d, count:%d", static_cast<int>(i),
                                         work[i]->GetPointCount());
            work[i] = std::shared_ptr<DIZ::PointCloud>(DIZ::CopyPointCloud(*work[i]));
        }
        const NlResult prepared = prepareClouds(work);
        if (prepared != SUCCESS) {
            return prepared;
        }
        for (std::size_t i = 0; i < work.size(); ++i) {
            NL_INFO << QString::asprintf("preproc %d, count:%d", static_cast<int>(i), work[i]->GetPointCount());
        }
    }
    progress.setStage(2);
    return alignSequence(work, transforms, initialTransforms);
}

// Returns one transform per cloud, in the order of clouds. transforms is handed only to the final
// global registration, so a failure in the pairwise part leaves it as it was.
NlResult AlignFuserConcrete::alignSequence(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                           std::vector<DIZ::Matrix4x4>& transforms,
                                           const std::vector<DIZ::Matrix4x4>* initialTransforms)
{
    const int n = static_cast<int>(clouds.size());
    // The size test also protects the density computation below, which reads clouds[0] and
    // clouds[1].
    if (n < 2 || std::any_of(clouds.begin(), clouds.end(), [](const auto& c) { return !c; })) {
        return FAILED;
    }
    std::vector<DIZ::Matrix4x4> local(static_cast<std::size_t>(n));
    // Initial transforms are used only when there is exactly one per cloud; a list of another
    // length is ignored without an error.
    if (initialTransforms && static_cast<int>(initialTransforms->size()) == n) {
        local = *initialTransforms;
    }

    std::shared_ptr<DIZ::PointCloud> reference = clouds[0];
    // The larger density of the first two clouds is computed once and used for every fusion, so
    // the resolution asked for does not drift as the reference grows.
    const double density = std::max(AS::Geometry::CalcDensityQuick(*clouds[1], nullptr, 4, 100),
                                    AS::Geometry::CalcDensityQuick(*clouds[0], nullptr, 4, 100));

    PostProcessProgress& progress = PostProcessProgress::instance();
    const DefaultThreadCount threads;
    // Each pair has three slots and the global registration one. With three clouds that makes 7:
    // the first pair uses 1 to 3, the second 4 and 5, and the global registration 7. Slot 6 would
    // be the last pair's fusion, which is not needed.
    progress.setSubStages(static_cast<std::uint64_t>(3 * n - 2));

    DIZ::AlignNoMarkParm coarse;
    coarse.voxelScale = 1.0;
    coarse.overlapDistanceScale = 1.0;
    DIZ::ICPParm icp;
    icp.coarseIterationCount = 20;
    icp.fineIterationCount = 20;
    icp.sampleRatio = 0.3;

    NlResult result = SUCCESS;
    // Cloud i is aligned to everything fused so far and not just to cloud i - 1, so it may overlap
    // any earlier cloud. The order still matters: a cloud that overlaps none of those before it
    // ends the sequence with an error.
    for (int i = 1; i < n && result == SUCCESS; ++i) {
        progress.setSubStage(static_cast<std::uint64_t>(3 * i - 2));
        NL_INFO << "AlignPointCloud::Align start";
        double overlap = 0.0;
        int code = DIZ::AlignPointCloud::Align(*reference, nullptr, *clouds[i], nullptr, local[i], overlap, coarse);
        NL_INFO << "AlignPointCloud::Align stop";
        NL_INFO << "Registrate Pointcloud align pointcloud overlap rate:" << overlap;
        if (code != DIZ::ErrorCode::Success) {
            NL_WARN << QString("Initialization error.%1").arg(code);
            result = FAILED;
            break;
        }
        // A successful return code is not enough: an alignment with less than 1 % overlap is
        // rejected here, before ICP would refine a meaningless pose.
        if (overlap < kMinOverlap) {
            NL_WARN << QString(kLowOverlapText).arg(overlap);
            result = LOW_OVERLAP;
            break;
        }

        // Cleared so that the check after ICP judges the value of ICP and not the one left from
        // the coarse step.
        overlap = 0.0;
        DIZ::Matrix4x4 refinement;
        progress.setSubStage(static_cast<std::uint64_t>(3 * i - 1));
        NL_INFO << "ICPRegistration::Register start";
        code = DIZ::ICPRegistration::Register(*reference, nullptr, *clouds[i], nullptr, refinement, local[i], icp,
                                              &overlap);
        NL_INFO << "ICPRegistration::Register stop";
        // ICP starts from local[i] and returns only a correction, so the two are multiplied, with
        // the correction on the left as the later step. Doing this before the code check does no
        // harm, since local is dropped on failure.
        local[i] = refinement * local[i];
        NL_INFO << "ICP registrate overlap rate:" << overlap;
        if (code != DIZ::ErrorCode::Success) {
            NL_WARN << QString("An error occurred during global registration.%1").arg(code);
            result = REGISTRATION_FAILED;
            break;
        }
        if (overlap < kMinOverlap) {
            NL_WARN << QString(kLowOverlapText).arg(overlap);
            result = LOW_OVERLAP;
            break;
        }

        // The reference only needs to grow while another cloud follows: with three clouds the
        // fusion runs after the first pair, with two not at all.
        if (n > 2 && i < n - 1) {
            progress.setSubStage(static_cast<std::uint64_t>(3 * i));
            std::shared_ptr<DIZ::PointCloud> grown;
            // The reference goes in with a default matrix and the new cloud with its pose, so the
            // result stays in the frame of the first cloud and later poses refer to it too.
            if (fuseClouds({reference, clouds[i]}, {DIZ::Matrix4x4(), local[i]}, grown, density, 1, false) !=
                SUCCESS) {
                result = FAILED;
                break;
            }
            DIZ::PointCloudInfo info;
            const int normals = updateNormals(*grown, info);
            if (normals != DIZ::ErrorCode::Success) {
                // Only logged: the fused cloud still becomes the next reference, with whatever
                // normals it has.
                NL_WARN << "Updating the normals of the merged reference failed: " << normals;
            }
            reference = grown;
        }
    }

    progress.setSubStage(static_cast<std::uint64_t>(3 * n - 2));
    if (result == SUCCESS) {
        NL_INFO << "GlobalRegistration::Register start";
        // Registers the single clouds, not the fused reference, with the chained poses as the
        // start, so that errors added up along the chain can be spread over all clouds.
        const int code = DIZ::GlobalRegistration::Register(clouds, nullptr, transforms, &local);
        NL_INFO << "GlobalRegistration::Register stop";
        if (code != DIZ::ErrorCode::Success) {
            NL_WARN << QString("An error occurred during global registration: %1").arg(code);
            result = REGISTRATION_FAILED;
        }
    }
    progress.setSubStage(static_cast<std::uint64_t>(3 * n - 1));
    return result;
}

NlResult AlignFuserConcrete::alignAndMerge(std::vector<std::shared_ptr<DIZ::PointCloud>> clouds,
                                           std::shared_ptr<DIZ::PointCloud>& merged)
{
    std::vector<std::shared_ptr<DIZ::PointCloud>> distinct;
    for (const auto& cloud : clouds) {
        // Duplicates are found by pointer: the same cloud passed twice counts once, while two
        // objects with equal points count as two. Null entries are dropped here, so the limits
        // below apply to what remains.
        if (cloud && std::find(distinct.begin(), distinct.end(), cloud) == distinct.end()) {
            distinct.push_back(cloud);
        }
    }
    if (distinct.size() < 2 || distinct.size() > 9) {
        return MODEL_COUNT_INVALID;
    }
    PostProcessProgress& progress = PostProcessProgress::instance();
    progress.setStages(3);
    std::vector<DIZ::Matrix4x4> transforms;
    // Preparation works on copies, so distinct still holds the full clouds for the merge, and
    // transforms has the same order as distinct.
    const NlResult aligned = alignFeatureStages(distinct, transforms, nullptr, true);
    if (aligned != SUCCESS) {
        return aligned;
    }
    // Reset only after the alignment succeeded; on an earlier error the caller's merged cloud is
    // left alone.
    merged.reset();
    progress.setStage(3);
    return mergeClouds(distinct, transforms, merged, 0.0, 1);
}

} // namespace nl
