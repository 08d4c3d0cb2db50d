#pragma once

#include "PerfThresholds.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <memory>

class QOffscreenSurface;

// The computer performance test on a thread of its own. run() times the
// point-cloud workload and, when testing with the graphics processor, an
// offscreen OpenGL render too, turns the times into scores against the
// reference times, multiplies the lower score by the factor and emits
// finishTest once with the grade that score reaches: 1 excellent, 2 good,
// 3 medium, 4 below the requirements, 0 when the run failed. A part that
// runs past the time of grade 4 is not finished: the run reports 4 at once,
// so a slow computer is graded within seconds too. A run ended by
// requestInterruption() emits nothing.
//
// The factor is the share of the computer's speed that the scan may count
// on (the rest goes to streaming and drawing at the same time): 0.8 when
// computing on the graphics processor, 0.75 otherwise.
//
// Build the tester on the GUI thread (in graphics-processor mode it makes
// its offscreen surface there). It may be deleted once its thread has
// finished; deleting it earlier asks the run to stop and waits for it, and
// so does the application's end.
class PerformanceTester : public QThread
{
    Q_OBJECT

public:
    PerformanceTester(float factor, bool useGpu, const QString& gpuName, int gpuIndex);
    ~PerformanceTester() override;

    // The camera library's settings, kept with the run's log lines.
    void setConfigData(const QByteArray& data);
    QByteArray configData() const { return m_configData; }

    // Where the workload sizes and grade limits are read at the start of a
    // run (PerfThresholds::defaultPath() unless set). A file that cannot be
    // read or parsed gives the built-in values and a warning in the log.
    void setThresholdsPath(const QString& path);

    float factor() const { return m_factor; }
    bool useGpu() const { return m_useGpu; }
    QString gpuName() const { return m_gpuName; }
    int gpuIndex() const { return m_gpuIndex; }

    // The grade for a computer score and render score (a negative render
    // score: not measured) under the given limits.
    static int grade(const PerfThresholds& thresholds, float factor, double computeScore, double renderScore);
    // The time after which a part with this reference time can only give
    // grade 4; the run stops that part there and reports 4 at once.
    static double giveUpSeconds(const PerfThresholds& thresholds, float factor, double referenceSeconds);

signals:
    void finishTest(int grade);

protected:
    void run() override;

private:
    float m_factor;
    bool m_useGpu;
    QString m_gpuName;
    int m_gpuIndex;
    QByteArray m_configData;
    QString m_thresholdsPath;
    std::unique_ptr<QOffscreenSurface> m_surface;
};
