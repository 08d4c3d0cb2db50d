/*
 * Combines stage counters written by the running operation with the geometry library's own
 * fraction into a single value for polling. An operation calls start, moves on with setStage or
 * setSubStage, which clear the library's fraction so that the new step begins at zero, and ends
 * with finish.
 */
#include "PostProcessProgress.h"

#include "ApiProgress.h"

#include <algorithm>

namespace nl {

PostProcessProgress& PostProcessProgress::instance()
{
    static PostProcessProgress record;
    return record;
}

PostProcessProgress::PostProcessProgress()
{
    DIZ::EnableApiProgress();
}

void PostProcessProgress::start(std::uint64_t stages, std::uint64_t stage)
{
    m_stages = stages;
    m_stage = stage;
    DIZ::ResetApiProgress();
    m_subStages = 0;
}

void PostProcessProgress::setStage(std::uint64_t k)
{
    DIZ::ResetApiProgress();
    m_stage = k;
}

void PostProcessProgress::finish()
{
    // One past the count is what value() recognises as done, whatever fraction the library still
    // reports.
    m_stage = m_stages.load() + 1;
}

void PostProcessProgress::setStages(std::uint64_t n)
{
    m_stages = n;
    m_subStages = 0;
}

void PostProcessProgress::setSubStages(std::uint64_t n)
{
    m_subStages = n;
}

void PostProcessProgress::setSubStage(std::uint64_t k)
{
    DIZ::ResetApiProgress();
    m_subStage = k;
}

// After start(3, 2) with the library at 0.5 this gives 1/3 + 0.5/3 = 0.5.
double PostProcessProgress::value() const
{
    const double stages = static_cast<double>(std::max<std::uint64_t>(m_stages.load(), 1));
    const double stage = static_cast<double>(m_stage.load());
    if (stages < stage) {
        return 1.0;
    }
    const double a = DIZ::GetApiProgress();
    const double n = static_cast<double>(m_subStages.load());
    double sub = a;
    if (n > 1.0) {
        const double s = static_cast<double>(m_subStage.load());
        sub = n < s ? 1.0 : (s - 1.0) / n + a / n;
    }
    const double v = (stage - 1.0) / stages + sub / stages;
    // A stage of 0 would otherwise give a negative value.
    return std::clamp(v, 0.0, 1.0);
}

void resetPostProcessProgress()
{
    PostProcessProgress::instance().start(1, 1);
}

double postProcessProgress()
{
    return PostProcessProgress::instance().value() * 100.0;
}

} // namespace nl
