/*
 * Renders calibration images in two stages: a noiseless picture for each camera that depends on
 * the view, then a compose step that draws seeded noise over it. The noiseless pictures live in
 * the caller's output object beside the view they show, so a repeated view skips the first stage.
 * renderInfrared cuts the work into jobs for runJobs, and renderColour serves as one of those jobs
 * or alone. The cache check compares views only, so keep an output object with one renderer, and
 * never give it to two calls at once.
 */
#include "CalibSetRenderer.h"

#include "SimRandom.h"

#include "ParallelFor.h"
#include "ThreadCount.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace sim {

namespace {

// A board that no camera sees: behind all of them.
DIZ::Matrix4x4 unseenBoardPose()
{
    DIZ::Matrix4x4 pose = DIZ::Matrix4x4::Identity();
    pose.SetTranslation({0.0, 0.0, -1000.0});
    return pose;
}

// Runs the jobs on up to threads threads, each thread taking the next job
// not yet started (the jobs differ in cost; list the costly ones first).
void runJobs(const std::vector<std::function<void()>>& jobs, int threads)
{
    // Threads beyond the number of jobs would idle: 8 jobs with 16 threads asked for start 8
    // workers. Zero or a negative count means the library's own.
    const int workers = std::min(int(jobs.size()), threads > 0 ? threads : DIZ::GetEffectiveThreadCount());
    std::atomic<std::size_t> next{0};
    DIZ::ParallelFor(
        0, std::max(workers, 1),
        [&](int first, int last) {
            for (int w = first; w < last; ++w) {
                // The atomic increment hands each index to one worker only. If one thread runs
                // several values of w, the first drains the list and the rest find nothing left.
                for (std::size_t j = next++; j < jobs.size(); j = next++) {
                    jobs[j]();
                }
            }
        },
        1, std::max(workers, 1));
}

} // namespace

CalibSetRenderer::CalibSetRenderer(const CalibScanner& scanner, std::shared_ptr<const CalibBoard> board,
                                   const BoardImageSettings& boardSettings, const LaserImageSettings& laserSettings)
    : m_scanner(scanner), m_boardSettings(boardSettings), m_laserSettings(laserSettings),
      m_renderer(std::make_unique<const CalibRenderer>(scanner.rig, std::move(board)))
{
}

CalibSetRenderer::~CalibSetRenderer() = default;

BoardImageSettings CalibSetRenderer::boardSettingsFor(const CalibView& view) const
{
    // A base sigma of 0.6 and a shake of 0.8 pixels give hypot(0.6, 0.8) = 1.0; a negative shake
    // counts as 0.
    BoardImageSettings s = m_boardSettings;
    // Gaussian blurs add up in their variances.
    s.blurSigma = std::hypot(s.blurSigma, std::max(0.0, view.blurSigma));
    return s;
}

LaserImageSettings CalibSetRenderer::laserSettingsFor(const CalibView& view) const
{
    LaserImageSettings s = m_laserSettings;
    s.blurSigma = std::hypot(s.blurSigma, std::max(0.0, view.blurSigma));
    return s;
}

bool CalibSetRenderer::sameView(const CalibView& a, const CalibView& b)
{
    if (a.inView != b.inView || a.blurSigma != b.blurSigma) {
        return false;
    }
    // Without a visible board the pose is replaced by unseenBoardPose, so differing poses still
    // give the same picture.
    if (!a.inView) {
        return true;
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (a.boardToLeft(r, c) != b.boardToLeft(r, c)) {
                return false;
            }
        }
    }
    return true;
}

void CalibSetRenderer::renderInfrared(const CalibView& view, std::uint64_t seed, CalibInfraredSet& out,
                                      CalibColourImage* colour, int threads) const
{
    // Must be read before hasView is cleared below, since the jobs decide by it whether to redo
    // the noiseless pictures.
    const bool fresh = !out.hasView || !sameView(out.view, view);
    const DIZ::Matrix4x4 pose = view.inView ? view.boardToLeft : unseenBoardPose();
    const BoardImageSettings board = boardSettingsFor(view);
    const LaserImageSettings laser = laserSettingsFor(view);
    // Separate seeds give the board pair and its plain repeat different noise over the same
    // coverage; the laser directions take salts 3, 4 and 5.
    const std::uint64_t pairSeed = rnd::hash(seed, 1);
    const std::uint64_t plainSeed = rnd::hash(seed, 2);
    const CalibRenderer& r = *m_renderer;

    // The costly pictures of a new view first.
    std::vector<std::function<void()>> jobs;
    if (colour) {
        // One thread inside the job, because the jobs already run side by side.
        jobs.emplace_back([&] { renderColour(view, seed, *colour, 1); });
    }
    for (int c = 0; c < 2; ++c) {
        // c is captured by value since the loop has moved on when the job runs. Each job writes
        // only its own camera's slots, so no lock is needed.
        jobs.emplace_back([&, c] {
            const CalibCamera camera = c == 0 ? CalibCamera::Left : CalibCamera::Right;
            CalibRenderer::Coverage& coverage = out.coverage[std::size_t(c)];
            if (fresh) {
                r.renderCoverage(camera, pose, board, coverage, 1);
            }
            r.compose(camera, coverage, board, pairSeed, c == 0 ? out.left : out.right);
            r.compose(camera, coverage, board, plainSeed, c == 0 ? out.plainLeft : out.plainRight);
        });
    }
    for (int d = 0; d < kLaserDirections; ++d) {
        for (int c = 0; c < 2; ++c) {
            jobs.emplace_back([&, d, c] {
                const CalibCamera camera = c == 0 ? CalibCamera::Left : CalibCamera::Right;
                // Direction first, then camera: direction 1, right camera is element 3.
                CalibRenderer::LaserLevel& level = out.laser[std::size_t(2 * d + c)];
                if (fresh) {
                    r.renderLaserLevel(camera, pose, m_scanner.laserPlanes[std::size_t(d)], laser, level, 1);
                }
                GreyImage& image = c == 0 ? out.laserLeft[std::size_t(d)] : out.laserRight[std::size_t(d)];
                r.composeLaser(camera, level, laser, rnd::hash(seed, 3 + std::uint64_t(d)), image);
            });
        }
    }
    // A view half rendered when a job throws is not kept.
    out.hasView = false;
    runJobs(jobs, threads);
    // Stored only after the jobs have run, so the kept view matches the kept pictures.
    out.view = view;
    out.hasView = true;
}

void CalibSetRenderer::renderColour(const CalibView& view, std::uint64_t seed, CalibColourImage& out,
                                    int threads) const
{
    const BoardImageSettings board = boardSettingsFor(view);
    if (!out.hasView || !sameView(out.view, view)) {
        // A view half rendered when the rendering throws is not kept.
        out.hasView = false;
        m_renderer->renderCoverage(CalibCamera::Colour, view.inView ? view.boardToLeft : unseenBoardPose(), board,
                                   out.coverage, threads);
        out.view = view;
        out.hasView = true;
    }
    // Runs on each call, also when the coverage was reused, so a new seed gives new noise.
    m_renderer->compose(CalibCamera::Colour, out.coverage, board, rnd::hash(seed, 1), out.image, threads);
}

} // namespace sim
