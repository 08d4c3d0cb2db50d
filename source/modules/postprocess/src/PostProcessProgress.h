#pragma once

#include <atomic>
#include <cstdint>

namespace nl {

// Progress of the post-processing operation that is running, for the
// user interface: stages of the operation, optional sub-stages of the
// current stage, and within them the geometry library's fraction of the
// step now running.
//
// One record per process, built on first use: all counters 1, the library's
// API progress enabled. Operations write it from worker threads while the
// user-interface thread polls value(); the counters are atomics, so a read
// never tears, but a poll between a stage change and the library's reset
// may combine the new stage with the previous step's fraction. Operations
// that run at the same time share the one record.
class PostProcessProgress
{
public:
    static PostProcessProgress& instance();

    // Stage count and current stage (1-based); resets the library's
    // fraction; no sub-stages.
    void start(std::uint64_t stages, std::uint64_t stage);
    // Resets the library's fraction; current stage k.
    void setStage(std::uint64_t k);
    // Current stage past the last one: the value reads 1.
    void finish();
    // Stage count n; no sub-stages.
    void setStages(std::uint64_t n);
    void setSubStages(std::uint64_t n);
    // Resets the library's fraction; current sub-stage k.
    void setSubStage(std::uint64_t k);

    // Fraction 0 to 1: (stage - 1) / stages + subValue / stages, where
    // subValue is the library's fraction a, or with n > 1 sub-stages
    // (s - 1) / n + a / n (1 once s is past n); 1 once the stage is past the
    // stage count. A stage count of 0 counts as 1; the result is clamped to
    // [0, 1].
    double value() const;

    std::uint64_t stageCount() const { return m_stages.load(); }
    std::uint64_t currentStage() const { return m_stage.load(); }
    std::uint64_t subStageCount() const { return m_subStages.load(); }
    std::uint64_t currentSubStage() const { return m_subStage.load(); }

    PostProcessProgress(const PostProcessProgress&) = delete;
    PostProcessProgress& operator=(const PostProcessProgress&) = delete;

private:
    PostProcessProgress();

    std::atomic<std::uint64_t> m_stages{1};
    std::atomic<std::uint64_t> m_stage{1};
    std::atomic<std::uint64_t> m_subStages{1};
    std::atomic<std::uint64_t> m_subStage{1};
};

// start(1, 1).
void resetPostProcessProgress();
// value() x 100.
double postProcessProgress();

} // namespace nl
