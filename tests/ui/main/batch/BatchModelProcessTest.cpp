// The batch worker's signals, in the order the GUI thread receives them,
// on real fixture scans.
#include "BatchModelProcess.h"
#include "BatchTestSupport.h"

#include "LogCapture.h"
#include "NaloDocument.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace batchworker_test {

using batchtest::NodePtr;

// Records the worker's signals on the GUI thread (queued, so in the order
// they were emitted); the model announcement opens the document, as the
// dialog does, unless told not to.
class SignalLog : public QObject
{
public:
    // The manager is captured by reference, so it must outlive the log. The log is the context
    // object of every connection here, which makes the slots run on the thread the log was created
    // on, and Qt drops the connections when the log is destroyed.
    SignalLog(BatchModelProcess& worker, NaloProjectManager& manager, bool openDocuments = true)
    {
        // Blocking, so that the worker waits inside its emit until the document is loaded and can
        // find it right afterwards. A plain queued slot could load it too late. The worker must
        // emit this from a thread other than the log's, or the call would deadlock.
        connect(&worker, &BatchModelProcess::sigProcessModelReady, this,
                [this, &manager, openDocuments](NodePtr node) {
                    events << QStringLiteral("ready:") + QString::fromStdString(node->name());
                    if (openDocuments) {
                        manager.loadDocument(node);
                    }
                },
                Qt::BlockingQueuedConnection);
        connect(&worker, &BatchModelProcess::sigBatchProcessStop, this, [this] { events << "stop"; });
        connect(&worker, &BatchModelProcess::sigBatchProcessFinish, this, [this] {
            events << "finish";
            finished = true;
        });
        connect(&worker, &BatchModelProcess::sigProcessModelFinish, this, [this] { events << "model"; });
        // The bool goes into the text as a number: pitch 1.0 without adjustment is logged as
        // "fuse:1:0".
        connect(&worker, &BatchModelProcess::sigPointCloudFuseStart, this, [this](double pitch, bool adjusted) {
            events << QStringLiteral("fuse:%1:%2").arg(pitch).arg(adjusted);
        });
        connect(&worker, &BatchModelProcess::sigPointCloudFuseFinish, this,
                [this](NaloDocument*, bool ok) { events << QStringLiteral("fused:%1").arg(ok); });
        // The second double is left out of the event text, so the expected lists hold only the
        // level and the overflow flag, as in "mesh:3:0".
        connect(&worker, &BatchModelProcess::sigMeshingStart, this,
                [this](double level, double, bool overflow) {
                    events << QStringLiteral("mesh:%1:%2").arg(level).arg(overflow);
                });
        connect(&worker, &BatchModelProcess::sigMeshingFinish, this,
                [this](NaloDocument*, bool ok) { events << QStringLiteral("meshed:%1").arg(ok); });
        connect(&worker, &BatchModelProcess::sigTextureStart, this, [this] { events << "texture"; });
        connect(&worker, &BatchModelProcess::sigTextureFinish, this,
                [this](NaloDocument*, bool ok) { events << QStringLiteral("textured:%1").arg(ok); });
    }
    // The flag is set by a queued slot, so it can only turn true while this thread handles events.
    // The default limit is ten minutes, as real scans are processed.
    bool wait(int ms = 600000) { return nltest::waitUntil([this] { return finished; }, ms); }

    QStringList events;
    // Written and read on the log's own thread, which is why a plain bool is enough.
    bool finished = false;
};

class BatchWorkerTest : public batchtest::BatchTest
{
};

TEST_F(BatchWorkerTest, EmptyListOnlyFinishes)
{
    openProject();
    // The captured log is shared by the tests of the process. Without the clear, "thread begin"
    // from an earlier run would satisfy the checks below.
    nltest::LogCapture::instance().clear();
    BatchModelProcess worker(m_frame.get());
    SignalLog log(worker, m_manager);
    // An empty list is still a valid start: the run goes through the thread and ends with the
    // finish signal alone, without a ready or a stop.
    ASSERT_TRUE(worker.startProcess({}, 2, {}));
    ASSERT_TRUE(log.wait());
    EXPECT_EQ(log.events, QStringList{"finish"});
    // The thread ends its run (the flag, the last log line) after the
    // finish it emitted.
    worker.join();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_TRUE(nltest::LogCapture::instance().contains("thread begin"));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("thread end"));
}

TEST_F(BatchWorkerTest, StartIsRefusedWithoutFrameWhileRunningAndAfterARun)
{
    openProject();
    nltest::LogCapture::instance().clear();
    // Without a frame the start is refused before a run exists, which the log line shows with
    // isStop: true. The refusal during a run further down logs isStop: false.
    BatchModelProcess frameless(nullptr);
    EXPECT_FALSE(frameless.startProcess({node("scan 1")}, 2, {}));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("ready process start fail!!!, isStop: true"));

    // Hold the run at its start.
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    // The gate is called on whichever thread asks for the project mode. The GUI thread must pass
    // at once, since it is the one that opens the gate later. It is set before the worker starts,
    // and the locals it refers to are declared before the worker, so they outlive it.
    m_managerGate = [&] {
        if (QThread::currentThread() == qApp->thread()) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers both orders: if open is already true when the worker gets here it
        // does not sleep, and a spurious wakeup sends it back to waiting.
        cv.wait(lock, [&] { return open; });
    };
    BatchModelProcess worker(m_frame.get());
    SignalLog log(worker, m_manager);
    ASSERT_TRUE(worker.startProcess({}, 2, {}));
    // The gate keeps the empty run from ending, so the two checks that follow do not depend on
    // timing.
    EXPECT_TRUE(worker.isRunning());
    EXPECT_FALSE(worker.startProcess({}, 2, {}));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("ready process start fail!!!, isStop: false"));
    {
        // The flag changes under the mutex, so the change cannot fall between the worker's test of
        // it and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(log.wait());
    // One run per worker.
    EXPECT_FALSE(worker.startProcess({}, 2, {}));
    EXPECT_EQ(log.events, QStringList{"finish"});
}

TEST_F(BatchWorkerTest, StopBeforeTheFirstModel)
{
    openProject();
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    m_managerGate = [&] {
        if (QThread::currentThread() == qApp->thread()) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return open; });
    };
    BatchModelProcess worker(m_frame.get());
    SignalLog log(worker, m_manager);
    ASSERT_TRUE(worker.startProcess({node("scan 1"), node("scan 2")}, 2, {}));
    // The worker is still held at the gate, so the stop request is in place before it can take a
    // model.
    worker.stopProcess();
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(log.wait());
    EXPECT_EQ(log.events, (QStringList{"stop", "finish"}));
    // Only the ready slot loads documents, and no ready was emitted.
    EXPECT_EQ(m_manager.findDocument(node("scan 1")), nullptr);
}

TEST_F(BatchWorkerTest, ModelWithoutDocumentIsSkippedWithoutSignals)
{
    openProject();
    nltest::LogCapture::instance().clear();
    BatchModelProcess worker(m_frame.get());
    // With false the ready slot returns without loading, so the worker finds no document for the
    // node. It logs that and goes on to the finish, with no "model" event.
    SignalLog log(worker, m_manager, false);
    ASSERT_TRUE(worker.startProcess({node("scan 1")}, 2, {}));
    ASSERT_TRUE(log.wait());
    EXPECT_EQ(log.events, (QStringList{"ready:scan 1", "finish"}));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[Batch process] open document scan 1 failed!!!"));
}

// Quick processing stopped while the first model is meshed: the fusion and
// the meshing complete, the texture is skipped, the model does not count
// as finished and the second model is not taken.
TEST_F(BatchWorkerTest, StopDuringMeshingCompletesTheMeshingOnly)
{
    openProject();
    BatchModelProcess worker(m_frame.get());
    SignalLog log(worker, m_manager);
    // A direct connection runs the lambda on the worker's thread, inside the emit, so the stop is
    // requested at exactly this point of the run. A queued one would arrive at some later moment.
    QObject::connect(&worker, &BatchModelProcess::sigMeshingStart, &worker,
                     [&worker](double, double, bool) { worker.stopProcess(); }, Qt::DirectConnection);
    BatchModelProcess::Params params;
    params.fuseType = 0; // no stored fusion mode
    params.dotPitch = 1.0;
    params.meshLevel = 3.0;
    ASSERT_TRUE(worker.startProcess({node("scan 1"), node("scan 2")}, 0, params));
    ASSERT_TRUE(log.wait());

    ASSERT_NE(m_manager.findDocument(node("scan 1")), nullptr);
    // There is no "texture" and no "model" between the meshing and the stop. The zeros after fuse
    // and mesh say that neither the pitch 1.0 nor the level 3.0 had to be changed for this scan.
    EXPECT_EQ(log.events,
              (QStringList{"ready:scan 1", "fuse:1:0", "fused:1", "mesh:3:0", "meshed:1", "stop", "finish"}));
    EXPECT_EQ(m_manager.findDocument(node("scan 2")), nullptr);
    // The fusion's properties, with the fine fusion for the missing mode.
    std::string value;
    // getProperty returns 0 on success and hands the value over as text, which is why the pitch is
    // parsed before it is compared.
    ASSERT_EQ(node("scan 1")->getProperty(nl::PropertyId::FuseType, value), 0);
    EXPECT_EQ(value, "2");
    ASSERT_EQ(node("scan 1")->getProperty(nl::PropertyId::PointPitch, value), 0);
    EXPECT_DOUBLE_EQ(std::stod(value), 1.0);
    ASSERT_EQ(node("scan 1")->getProperty(nl::PropertyId::CanFuseOptimize, value), 0);
    EXPECT_TRUE(value == "1" || value == "true") << value;
}

} // namespace batchworker_test
