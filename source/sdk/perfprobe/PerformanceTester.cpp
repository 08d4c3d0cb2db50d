/*
 * Runs the performance test on a worker thread and turns measured times into one grade. The
 * constructor prepares what belongs to the creating thread; run() then loads the limits, times the
 * point-cloud part and, if asked, the render part. A part that fails or takes too long settles the
 * result early, so the render part starts only after a completed point-cloud part. Interruption is
 * the one way to end the thread early, used both on destruction and when the application quits.
 */
#include "PerformanceTester.h"

#include "ComputeWorkload.h"
#include "LogRecord.h"
#include "RenderWorkload.h"

#include <QCoreApplication>
#include <QOffscreenSurface>

#include <algorithm>
#include <exception>

PerformanceTester::PerformanceTester(float factor, bool useGpu, const QString& gpuName, int gpuIndex)
    : m_factor(factor)
    , m_useGpu(useGpu)
    , m_gpuName(gpuName)
    , m_gpuIndex(gpuIndex)
    , m_thresholdsPath(PerfThresholds::defaultPath())
{
    if (m_useGpu) {
        // Some platforms back an offscreen surface by a hidden window, which
        // only the GUI thread may create.
        m_surface = std::make_unique<QOffscreenSurface>();
        m_surface->create();
    }
    // A test still running when the application ends is stopped before the
    // libraries it uses go away.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // With the tester as context object, the handler runs in the thread the tester lives in,
        // not in the worker, so wait() does not wait for itself. The connection also goes away
        // with the tester.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            requestInterruption();
            wait();
        });
    }
}

PerformanceTester::~PerformanceTester()
{
    // Waiting here, before the members are destroyed, keeps run() from using a surface or string
    // that is already gone. Destroying a QThread that is still running would also abort the
    // program.
    requestInterruption();
    wait();
}

void PerformanceTester::setConfigData(const QByteArray& data)
{
    // Set this and the thresholds path before starting the thread: run() reads both without a
    // lock.
    m_configData = data;
}

void PerformanceTester::setThresholdsPath(const QString& path)
{
    m_thresholdsPath = path;
}

// For example, scores 2.2 and 1.5 with factor 0.8 give 1.5 * 0.8 = 1.2, which is grade 2 under the
// built-in limits, although the point-cloud score alone would reach grade 1.
int PerformanceTester::grade(const PerfThresholds& thresholds, float factor, double computeScore, double renderScore)
{
    // The slower part holds the scan back.
    const double score = renderScore < 0.0 ? computeScore : std::min(computeScore, renderScore);
    return thresholds.gradeFor(score * factor);
}

// With a reference of 4 s, factor 0.8 and medium 0.5 the limit is 6.4 s: a score of 4 / 6.4 =
// 0.625 times 0.8 is just 0.5. Medium must not be zero.
double PerformanceTester::giveUpSeconds(const PerfThresholds& thresholds, float factor, double referenceSeconds)
{
    // score * factor < medium  <=>  seconds > reference * factor / medium
    return referenceSeconds * factor / thresholds.medium;
}

void PerformanceTester::run()
{
    const auto stop = [this] { return isInterruptionRequested(); };
    PerfThresholds thresholds;
    QString error;
    if (!PerfThresholds::load(m_thresholdsPath, thresholds, error)) {
        NL_WARN << "performance test: built-in limits in use; " << error;
        thresholds = PerfThresholds();
    }
    NL_INFO << "performance test: start, factor " << m_factor << ", gpu " << m_useGpu << " \"" << m_gpuName
            << "\" index " << m_gpuIndex << ", settings " << m_configData.size() << " bytes";

    int result = 0;
    // An exception leaving run() would end the whole program, so it is turned into grade 0 here.
    try {
        // A part that takes longer than this cannot reach grade 3, whatever
        // the other part does: the run stops there with grade 4.
        const double computeGiveUp = giveUpSeconds(thresholds, m_factor, thresholds.computeReferenceSeconds);
        const perfprobe::WorkloadResult compute = perfprobe::ComputeWorkload::run(thresholds, stop, computeGiveUp);
        if (compute.status == perfprobe::WorkloadResult::Status::Stopped) {
            NL_INFO << "performance test: stopped";
            return;
        }
        if (compute.status == perfprobe::WorkloadResult::Status::Failed) {
            NL_ERROR << "performance test: point-cloud part failed: " << compute.error;
            emit finishTest(0);
            return;
        }
        // The lower score decides the grade, so a render result could not improve this one and is
        // not measured.
        if (compute.status == perfprobe::WorkloadResult::Status::TooSlow) {
            NL_INFO << "performance test: point clouds past " << computeGiveUp << " s after " << compute.seconds
                    << " s, grade 4";
            emit finishTest(4);
            return;
        }
        // The floor of one microsecond keeps a time of zero from causing a division by zero.
        const double computeScore = thresholds.computeReferenceSeconds / std::max(compute.seconds, 1e-6);
        // Stays negative when nothing is rendered, which tells grade() to use the point-cloud
        // score alone.
        double renderScore = -1.0;
        double renderSeconds = 0.0;
        if (m_useGpu) {
            const double renderGiveUp = giveUpSeconds(thresholds, m_factor, thresholds.renderReferenceSeconds);
            const perfprobe::WorkloadResult render =
                perfprobe::RenderWorkload::run(thresholds, m_surface.get(), stop, renderGiveUp);
            if (render.status == perfprobe::WorkloadResult::Status::Stopped) {
                NL_INFO << "performance test: stopped";
                return;
            }
            if (render.status == perfprobe::WorkloadResult::Status::Failed) {
                NL_ERROR << "performance test: render part failed: " << render.error;
                emit finishTest(0);
                return;
            }
            if (render.status == perfprobe::WorkloadResult::Status::TooSlow) {
                NL_INFO << "performance test: point clouds " << compute.seconds << " s, render past "
                        << renderGiveUp << " s after " << render.seconds << " s, grade 4";
                emit finishTest(4);
                return;
            }
            renderSeconds = render.seconds;
            renderScore = thresholds.renderReferenceSeconds / std::max(render.seconds, 1e-6);
        }
        result = grade(thresholds, m_factor, computeScore, renderScore);
        NL_INFO << "performance test: point clouds " << compute.seconds << " s (score " << computeScore
                << "), render " << renderSeconds << " s (score " << renderScore << "), grade " << result;
    } catch (const std::exception& e) {
        NL_ERROR << "performance test failed: " << e.what();
        result = 0;
    }
    // Reached only when no earlier exit has already reported, so a run emits at most once. The
    // signal leaves from the worker thread; with Qt's automatic connections, receivers living in
    // another thread get it through their event loop.
    emit finishTest(result);
}
