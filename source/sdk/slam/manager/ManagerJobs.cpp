/*
 * Turns the stored scan frames into a fused point cloud, the cloud into a mesh and the mesh into a
 * textured mesh, and writes these results and the markers to disk. The stages are linked through
 * shared state under resultMutex: generatePointCloud sets finalCloud, generateMesh reads it and
 * sets finalMesh, and runTexture works from finalMesh and stores the image in texture. The cloud
 * and the mesh can also be supplied through their setters. Fusion and texturing publish a pointer
 * to their local worker under fusionMutex, which is how progress and abort calls reach a running
 * job. The exports read the stored results and apply a transform to copies only.
 */
#include "ManagerState.h"

#include "DIZWrapper.h"
#include "FileUtils.h"
#include "GeometryTransform.h"
#include "FusionFrame.h"
#include "GlobalFusion.h"
#include "LogRecord.h"
#include "MeshSimplify.h"
#include "MeshTextureUtils.h"
#include "ModelParser.h"
#include "ModelProcess.h"
#include "StoreFusionSource.h"
#include "StoreTextureViewSource.h"
#include "TextureUtils.h"

#include "ImageInfo.h"
#include "TriMesh.h"

#include <algorithm>
#include <cmath>

namespace AS {
namespace SLAM {

namespace {

std::string lower(std::string s)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Keeps an export name to a single path component, so that joining it to the directory can't lead
// elsewhere: "scan.v2" passes, while "a/b", "a\b", ".." and an empty name are refused.
bool acceptedName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name != "." && name != "..";
}

} // namespace

// --------------------------------------------------------------- fusion

void Manager::applyFramePoseType(bool refined)
{
    // Only sets a flag. A fusion copies it into its settings as it starts, so a change made during
    // a run takes effect from the next one.
    std::lock_guard<std::mutex> lock(d->settingsMutex);
    d->refinePoses = refined;
}

// Fuses the stored frames and hands the cloud to the caller without making it finalCloud, unlike
// generatePointCloud. A spacing that is zero, negative or not finite selects the automatic pitch,
// and a fuseType outside 1 to 3 falls back to 1. The ratio stays 0 if the call is turned away at
// the start and becomes 1 once a run has ended, even a failed one.
std::shared_ptr<DIZ::PointCloud> Manager::integratePointCloud(float spacing, int fuseType, float& ratio)
{
    State::CallGuard guard(*d);
    ratio = 0.0f;
    if (d->closing.load() || !d->store.isOpen())
        return nullptr;
    d->waitStored();
    const TrackingSettings ts = d->settingsCopy();
    GlobalFusion::Settings fs;
    fs.fuseType = (fuseType >= 1 && fuseType <= 3) ? fuseType : 1;
    if (spacing > 0.0f && std::isfinite(spacing)) {
        fs.pitchMode = GlobalFusion::PitchGiven;
        fs.pitch = spacing;
    } else {
        fs.pitchMode = GlobalFusion::PitchAuto;
        fs.pitch = 5.5f;
    }
    fs.extractCredibleRatio = ts.fusion.extractCredibleRatio;
    fs.extractPointFrameCount = std::max(1, ts.fusion.extractPointFrameCount);
    fs.removeIsolation = false;
    {
        // The lock covers just these two reads and is released before the long run, so the
        // settings can still be changed meanwhile.
        std::lock_guard<std::mutex> lock(d->settingsMutex);
        fs.colour = d->fuseColor;
        fs.optimizePoses = d->refinePoses;
    }
    GlobalFusion fusion(fs);
    // Cleared before the worker is published, so an abort left over from an earlier run doesn't
    // stop this one.
    d->fuseAbort.store(false);
    StoreFusionSource source(d->store, fs.colour, &d->fuseAbort, &fusion);
    {
        // From here getGlobalFuseProgress and abortGlobalRegistrate can reach the worker. It lives
        // on this stack frame, so the pointer has to be set back to null under the same mutex
        // before the function returns.
        std::lock_guard<std::mutex> lock(d->fusionMutex);
        d->runningFusion = &fusion;
    }
    auto out = std::make_shared<DIZ::PointCloud>();
    const bool ok = fusion.run(source, *out);
    {
        std::lock_guard<std::mutex> lock(d->fusionMutex);
        d->runningFusion = nullptr;
    }
    d->fuseProgress.store(100);
    ratio = 1.0f;
    if (!ok) {
        NL_WARN << "slam: fusion failed: " << fusion.lastError();
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(d->resultMutex);
        d->finalDensity = fusion.usedPitch();
    }
    return out;
}

// Fuses with the fusion settings held by the manager and keeps the result as finalCloud. On
// failure or abort the previous cloud and its density stay in place, because both are written only
// after the run has succeeded.
bool Manager::generatePointCloud(bool removeIsolation)
{
    State::CallGuard guard(*d);
    if (d->closing.load() || !d->store.isOpen())
        return false;
    d->waitStored();
    const TrackingSettings ts = d->settingsCopy();
    GlobalFusion::Settings fs;
    fs.fuseType = (ts.fusion.fuseType >= 1 && ts.fusion.fuseType <= 3) ? ts.fusion.fuseType : 1;
    fs.pitchMode = ts.fusion.pitchMode == 1 ? GlobalFusion::PitchAuto : GlobalFusion::PitchGiven;
    fs.pitch = ts.fusion.pitch;
    fs.extractCredibleRatio = ts.fusion.extractCredibleRatio;
    fs.extractPointFrameCount = std::max(1, ts.fusion.extractPointFrameCount);
    fs.removeIsolation = removeIsolation;
    {
        std::lock_guard<std::mutex> lock(d->settingsMutex);
        fs.colour = d->fuseColor;
        fs.optimizePoses = d->refinePoses;
    }
    GlobalFusion fusion(fs);
    d->fuseAbort.store(false);
    d->fuseProgress.store(0);
    StoreFusionSource source(d->store, fs.colour, &d->fuseAbort, &fusion);
    {
        std::lock_guard<std::mutex> lock(d->fusionMutex);
        d->runningFusion = &fusion;
    }
    auto out = std::make_shared<DIZ::PointCloud>();
    // The flag is tested again after the run, so an abort that arrives too late to stop the fusion
    // still discards its cloud.
    const bool ok = fusion.run(source, *out) && !d->fuseAbort.load();
    {
        std::lock_guard<std::mutex> lock(d->fusionMutex);
        d->runningFusion = nullptr;
    }
    d->fuseProgress.store(100);
    if (!ok) {
        NL_WARN << "slam: fusion failed: " << fusion.lastError();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(d->resultMutex);
        d->finalCloud = out;
        d->finalDensity = fusion.usedPitch();
    }
    setLiveParam(3, fusion.usedPitch());
    NL_INFO << "slam: fused " << out->GetPointCount() << " points at pitch " << fusion.usedPitch();
    return true;
}

void Manager::setFinalPointCloud(const std::shared_ptr<DIZ::PointCloud>& cloud)
{
    std::lock_guard<std::mutex> lock(d->resultMutex);
    d->finalCloud = cloud;
    // Zero marks the density as unknown; the next getFinalPointCloudDensity call then computes it
    // from the new cloud.
    d->finalDensity = 0.0;
}

std::shared_ptr<DIZ::PointCloud> Manager::getFinalPointCloud() const
{
    std::lock_guard<std::mutex> lock(d->resultMutex);
    return d->finalCloud;
}

// Returns the cached density when it is above zero and no recompute is asked for; otherwise it
// measures the cloud and caches the outcome. Without a cloud the answer is 0.
double Manager::getFinalPointCloudDensity(bool recompute) const
{
    std::shared_ptr<DIZ::PointCloud> cloud;
    {
        std::lock_guard<std::mutex> lock(d->resultMutex);
        if (!d->finalCloud)
            return 0.0;
        if (!recompute && d->finalDensity > 0.0)
            return d->finalDensity;
        cloud = d->finalCloud;
    }
    // Measured without holding resultMutex, so other readers aren't blocked. The shared pointer
    // taken above keeps the cloud alive even if it is replaced meanwhile.
    const double density = GlobalFusion::density(*cloud);
    std::lock_guard<std::mutex> lock(d->resultMutex);
    // Cached only if the measured cloud is still the current one; otherwise the old cloud's
    // density would be attached to a new cloud.
    if (d->finalCloud == cloud && density > 0.0)
        d->finalDensity = density;
    return density;
}

void Manager::resetGlobalFuseProgress()
{
    d->fuseProgress.store(0);
}

int Manager::getGlobalFuseProgress() const
{
    // The mutex is held across the progress() call so the worker can't be unpublished and
    // destroyed in between. A live run is capped at 99, which leaves 100 to the value stored after
    // it has ended.
    std::lock_guard<std::mutex> lock(d->fusionMutex);
    if (d->runningFusion)
        return std::min(99, d->runningFusion->progress());
    return d->fuseProgress.load();
}

void Manager::abortGlobalRegistrate()
{
    // Sets the flag that the frame source and generatePointCloud look at, then tells the worker
    // itself if one is published. A run clears the flag as it starts, so this acts on a run under
    // way and isn't kept for a later one.
    d->fuseAbort.store(true);
    std::lock_guard<std::mutex> lock(d->fusionMutex);
    if (d->runningFusion)
        d->runningFusion->abort();
}

float Manager::estimateOptimizeAndIntegrateTime(int keyFrames, float density, float pitch, int fuseType) const
{
    // Callers count key frames, but the fusion integrates every stored frame:
    // scale by this scan's frames per key frame. The estimate is for depth
    // frames of 640 x 400; the integration's cost follows the pixels.
    double frames = keyFrames;
    // With 100 key frames and 1000 stored frames in this scan, a request for 50 key frames counts
    // as 50 * 1000 / 100 = 500 frames. If the first depth frame is 320 x 200, a quarter of the
    // reference pixels, that falls to 125. Without key frames the count is used unscaled.
    const int ownKeys = getKeyFrameCount();
    const unsigned int stored = getFrameValidCount();
    if (ownKeys > 0 && stored > static_cast<unsigned int>(ownKeys))
        frames = double(keyFrames) * double(stored) / double(ownKeys);
    if (d->store.isOpen()) {
        StoreFusionSource source(d->store, false);
        FusionFrame first;
        if (source.count() > 0 && source.frame(0, first) && !first.isPointFrame && first.hasDepth())
            frames *= double(first.depthIntrinsics.width) * first.depthIntrinsics.height / (640.0 * 400.0);
    }
    bool refine = false;
    {
        std::lock_guard<std::mutex> lock(d->settingsMutex);
        refine = d->refinePoses;
    }
    return GlobalFusion::estimateOptimizeAndIntegrateTime(std::max(1, static_cast<int>(std::lround(frames))), density, pitch,
                                                          fuseType, refine);
}

// --------------------------------------------------------------- meshing

bool Manager::generateMesh(double quality, double fillHoleRatio, bool simplify)
{
    State::CallGuard guard(*d);
    d->meshProgress.store(0);
    const std::shared_ptr<DIZ::PointCloud> cloud = getFinalPointCloud();
    bool ok = false;
    if (cloud && cloud->GetValidPointCount() > 0 && std::isfinite(quality) && !d->closing.load()) {
        d->meshProgress.store(5);
        // Colour needs both the setting and a cloud that carries it.
        const bool colour = getFuseColor() && cloud->HasColor();
        const double ratio = std::isfinite(fillHoleRatio) ? std::max(0.0, fillHoleRatio) : 0.0;
        std::shared_ptr<DIZ::TriMesh> mesh = ModelProcess::ReconstructMesh(*cloud, quality, ratio, colour, 0, true);
        d->meshProgress.store(90);
        if (mesh && mesh->GetTriangleCount() > 0) {
            if (simplify) {
                // The share of triangles to keep is held to 1 to 100 percent. For 10001 triangles
                // at 50 percent the integer division gives 5000; at 100 percent the target equals
                // the count and decimation is skipped.
                const int percent = std::min(100, std::max(1, getMeshParam()));
                const int target = std::max(1, mesh->GetTriangleCount() * percent / 100);
                if (target < mesh->GetTriangleCount() && MeshSimplify::quadricDecimate(*mesh, target) != 0)
                    NL_WARN << "slam: mesh simplification failed; the full mesh is kept";
            }
            // This lock ends with the enclosing block. The log line below calls getFinalMesh,
            // which takes the same non-recursive mutex and would deadlock if it were still held.
            std::lock_guard<std::mutex> lock(d->resultMutex);
            d->finalMesh = mesh;
            // The old image was laid out for the previous mesh, so it is dropped together with it.
            d->texture.reset();
            ok = true;
        }
    }
    if (ok)
        NL_INFO << "slam: mesh of " << getFinalMesh()->GetTriangleCount() << " triangles";
    else
        NL_WARN << "slam: meshing failed";
    d->meshProgress.store(100);
    return ok;
}

int Manager::getMeshProgress() const
{
    return d->meshProgress.load();
}

void Manager::resetMeshProgress()
{
    d->meshProgress.store(0);
}

std::shared_ptr<DIZ::TriMesh> Manager::getFinalMesh() const
{
    std::lock_guard<std::mutex> lock(d->resultMutex);
    return d->finalMesh;
}

void Manager::setFinalMesh(const std::shared_ptr<DIZ::TriMesh>& mesh)
{
    std::lock_guard<std::mutex> lock(d->resultMutex);
    d->finalMesh = mesh;
    d->texture.reset();
}

float Manager::estimateMeshReconstructTime(float quality, int count) const
{
    if (count <= 0 || !std::isfinite(quality))
        return 0.0f;
    // Poisson's octree at a level has about 4^level surface cells whatever
    // the point count (the level fixes the finest cell against the cloud's
    // extent); the points themselves cost their normals and splatting.
    // Calibrated with bench_quickedit (8 threads, 300 frames of 640 x 400).
    const double lv = std::min(8.0, std::max(-2.0, double(quality)));
    // For a million points at quality 6 this gives 0.5 + 2 + 0.018 * 4096, about 76 seconds. One
    // more level makes the last term four times as large, up to the clamp at 8.
    return static_cast<float>(0.5 + 2e-6 * count + 0.018 * std::pow(4.0, lv));
}

bool Manager::simplifyMesh(float ratio)
{
    State::CallGuard guard(*d);
    std::shared_ptr<DIZ::TriMesh> mesh = getFinalMesh();
    // Written as a negated comparison so that NaN is refused along with zero and negative ratios.
    // A ratio of 1 or more then succeeds without touching the mesh.
    if (!mesh || mesh->GetTriangleCount() == 0 || !(ratio > 0.0f))
        return false;
    if (ratio >= 1.0f)
        return true;
    // Decimates a copy, so a failure leaves finalMesh as it was and callers already holding the
    // old mesh don't see it change. With 1001 triangles and a ratio of 0.25 the target is 250.
    auto copy = std::make_shared<DIZ::TriMesh>(*mesh);
    const int target = std::max(1, static_cast<int>(std::lround(copy->GetTriangleCount() * double(ratio))));
    if (MeshSimplify::quadricDecimate(*copy, target) != 0)
        return false;
    std::lock_guard<std::mutex> lock(d->resultMutex);
    // If another mesh was set during the decimation, that one stays and the copy is dropped.
    if (d->finalMesh == mesh)
        d->finalMesh = copy;
    return true;
}

// --------------------------------------------------------------- texturing

int Manager::State::runTexture(Manager& m, bool byVertexColour)
{
    // Shared body of both texturing calls, which take the CallGuard before entering. Returns 0 on
    // success and otherwise a nonzero code, with progress at 100 in either case.
    State& s = *this;
    std::shared_ptr<DIZ::TriMesh> mesh = m.getFinalMesh();
    if (!mesh || mesh->GetTriangleCount() == 0) {
        s.textureProgress.store(100);
        return MeshTextureUtils::EmptyMesh;
    }
    s.waitStored();
    // Texturing writes into a copy and a fresh image, so a failed or aborted run leaves the
    // current mesh and texture in place.
    auto work = std::make_shared<DIZ::TriMesh>(*mesh);
    auto image = std::make_shared<DIZ::ImageInfo>();
    TextureUtils utils;
    const TrackingSettings ts = s.settingsCopy();
    utils.setTextureParameterizedType(!ts.textureParameterized);
    utils.setTextureSize(std::max(MeshTextureUtils::kMinTextureSize, ts.textureSize));
    s.textureAbort.store(false);
    // SetAbort is static rather than tied to this utils object, so a request made during an
    // earlier run has to be cleared here as well as in textureAbort.
    TextureUtils::SetAbort(false);
    s.textureProgress.store(0);
    {
        // Publishes the local worker for getTextureProgress and abortTexture; as with fusion, it
        // must be withdrawn under the mutex before utils goes out of scope.
        std::lock_guard<std::mutex> lock(s.fusionMutex);
        s.runningTexture = &utils;
    }
    int code = 0;
    if (byVertexColour) {
        code = utils.textureByVertexColor(*work, *image);
    } else {
        StoreTextureViewSource views(s.store);
        code = utils.textureByColorImage(*work, *image, views);
    }
    {
        std::lock_guard<std::mutex> lock(s.fusionMutex);
        s.runningTexture = nullptr;
    }
    // An abort that came too late to interrupt the work turns a finished run into Aborted, while a
    // real error code is kept.
    if (code == 0 && s.textureAbort.load())
        code = MeshTextureUtils::Aborted;
    s.textureProgress.store(100);
    if (code != 0) {
        NL_WARN << "slam: texturing failed with " << code;
        return code;
    }
    NL_INFO << "slam: texture of " << image->GetWidth() << " x " << image->GetHeight();
    std::lock_guard<std::mutex> lock(s.resultMutex);
    // The textured copy takes over only from the mesh it was made from, so a mesh set during the
    // run isn't overwritten.
    if (s.finalMesh == mesh)
        s.finalMesh = work;
    s.texture = image;
    return 0;
}

int Manager::generateTexture()
{
    State::CallGuard guard(*d);
    return d->runTexture(*this, false);
}

int Manager::generateTextureByVertexColor()
{
    State::CallGuard guard(*d);
    return d->runTexture(*this, true);
}

int Manager::getTextureProgress() const
{
    std::lock_guard<std::mutex> lock(d->fusionMutex);
    // The worker reports a fraction, so 0.5 becomes 50; the cap at 99 keeps a running job from
    // looking finished.
    if (d->runningTexture)
        return std::min(99, static_cast<int>(d->runningTexture->getProgress() * 100.0));
    return d->textureProgress.load();
}

void Manager::resetTextureProgress()
{
    d->textureProgress.store(0);
}

std::shared_ptr<DIZ::ImageInfo> Manager::getMeshTexture() const
{
    std::lock_guard<std::mutex> lock(d->resultMutex);
    return d->texture;
}

void Manager::abortTexture()
{
    d->textureAbort.store(true);
    std::lock_guard<std::mutex> lock(d->fusionMutex);
    // The static abort is raised only while a run is published; textureAbort alone covers the
    // moment after the worker has been withdrawn.
    if (d->runningTexture)
        TextureUtils::SetAbort(true);
}

float Manager::estimateTextureTime(int keyFrames, int size) const
{
    return MeshTextureUtils::EstimateTextureTime(keyFrames, size);
}

// --------------------------------------------------------------- exports

bool Manager::exportPointCloud(const std::string& dir, const std::string& name, const std::string& suffix,
                               const std::string& comment, const DIZ::Matrix4x4* transform) const
{
    // Holding the shared pointer keeps the cloud alive during the write, even if another call
    // replaces finalCloud. The suffix is matched without regard to case and has no leading dot:
    // "PLY" works, ".ply" doesn't.
    std::shared_ptr<DIZ::PointCloud> cloud = getFinalPointCloud();
    const std::string ext = lower(suffix);
    if (!cloud || cloud->GetPointCount() == 0 || !acceptedName(name) || (ext != "ply" && ext != "obj"))
        return false;
    // A cloud is copied only when a transform is given, so the stored one never moves. The copy is
    // declared out here because out may point to it until the export ends.
    DIZ::PointCloud copy;
    const DIZ::PointCloud* out = cloud.get();
    if (transform) {
        copy = *cloud;
        if (!ModelProcess::Transform(copy, *transform, 1))
            return false;
        out = &copy;
    }
    const std::string path = FileUtils::ConcatPaths(dir, name + "." + ext);
    return ModelParser::ExportPointCloud(out, path, false, comment);
}

// With texture, "scan" and "ply" give scan_tex.ply and its image, and need triangle texture
// coordinates as well as a stored texture. Without texture the result is a plain scan.ply,
// preceded by scan_rgb.ply if the mesh has vertex colours; "stl" is accepted only on this path.
bool Manager::exportMeshWithSuffix(const std::string& dir, const std::string& name, const std::string& suffix,
                                   bool withTexture, const std::string& comment,
                                   const DIZ::Matrix4x4* transform) const
{
    std::shared_ptr<DIZ::TriMesh> mesh = getFinalMesh();
    const std::string ext = lower(suffix);
    if (!mesh || mesh->GetTriangleCount() == 0 || !acceptedName(name))
        return false;
    DIZ::TriMesh copy = *mesh;
    // Success is 0 here, the reverse of ModelProcess::Transform in exportPointCloud.
    if (transform && DIZ::TransformTriMesh(copy, *transform) != 0)
        return false;
    if (withTexture) {
        std::shared_ptr<DIZ::ImageInfo> image = getMeshTexture();
        if (!image || image->IsEmpty() || !copy.HasTriangleTexCoord() || (ext != "ply" && ext != "obj"))
            return false;
        TextureUtils utils;
        const std::string base = name + "_tex";
        return utils.save(FileUtils::ConcatPaths(dir, base + "." + ext), copy, *image, base);
    }
    if (ext != "ply" && ext != "obj" && ext != "stl")
        return false;
    bool ok = true;
    if (copy.HasVertexColor()) {
        // Taken before the colour flags are cleared below, since this file is the one that keeps
        // the vertex colours.
        DIZ::TriMesh rgb = copy;
        rgb.SetHasTriangleTexCoord(false);
        rgb.SetHasVertexTexCoord(false);
        ok = ModelParser::ExportTriMesh(&rgb, FileUtils::ConcatPaths(dir, name + "_rgb." + ext), std::string(), false,
                                        comment);
    }
    copy.SetHasVertexColor(false);
    copy.SetHasTriangleColor(false);
    copy.SetHasTriangleTexCoord(false);
    copy.SetHasVertexTexCoord(false);
    // The plain mesh is written even if the coloured file failed, but the call reports success
    // only when both went well. Testing ok first would skip this write.
    return ModelParser::ExportTriMesh(&copy, FileUtils::ConcatPaths(dir, name + "." + ext), std::string(), false,
                                      comment) &&
           ok;
}

bool Manager::exportMark(const std::string& dir, const std::string& name, const std::string& suffix,
                         const std::string& comment, const DIZ::Matrix4x4* transform) const
{
    (void)comment;  // the marker file carries its own header
    if (lower(suffix) != "ply" || !acceptedName(name))
        return false;
    const std::string path = FileUtils::ConcatPaths(dir, name + ".ply");
    std::string error;
    // Without a transform the live marker map writes itself. Otherwise the fused markers are
    // fetched, moved and seeded into a temporary map, so the map in use keeps its coordinates.
    // Either way, having no fused markers is a failure and no file is written.
    if (!transform)
        return d->markerMap.fusedCount() > 0 && d->markerMap.exportFile(path, &error);
    std::vector<MarkerPoint> markers = getAllFusedMarkers();
    if (markers.empty())
        return false;
    for (MarkerPoint& m : markers)
        m.transform(*transform);
    MarkerMap moved;
    moved.seed(markers);
    return moved.exportFile(path, &error);
}

std::shared_ptr<const TextureViewSource> Manager::getTextureViewSource() const
{
    return std::make_shared<StoreTextureViewSource>(d->store);
}

} // namespace SLAM
} // namespace AS
