/*
 * Drives a scan from worker start to exit: numbered work states decide when the tracking manager
 * m_pSLAM is freed, when result values are cached and when resuming is blocked. startWorker opens
 * the queues and runs scanLoop on its own thread, and fetchInput takes either a depth and colour
 * pair or a point and marker list, depending on m_inputMode. m_slamMutex guards state switches and
 * the manager's release, the input queues have mutexes of their own, and m_resultMutex covers the
 * result meshes. Shutdown depends on order: stop the queues, join the threads, collect the jobs,
 * then free the manager.
 */
#include "Processor.h"

#include "MemoryPool.h"
#include "Model.h"
#include "ResultFiles.h"
#include "ScanCodes.h"
#include "ScanFrameData.h"

#include "FileUtils.h"
#include "LogSystem.h"
#include "MarkPointUtils.h"
#include "Manager.h"
#include "ModelParser.h"
#include "TextureUtils.h"

#include "LogRecord.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace nl {

namespace {

template <typename T>
void stopQueue(BlockingQueue<T>& queue, bool stopped)
{
    {
        // The flag changes under the mutex that waiters hold while testing it, so a thread about
        // to sleep cannot miss the change; the notification follows once the lock is free.
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.stopped = stopped;
    }
    queue.condition.notify_all();
}

// Waits for a job's result and swallows its failure: a job that ended with
// an exception must not take the caller (exit, the destructor) down.
void takeJobResult(std::future<void>& job)
{
    // get() may not be called on a future without a state, and it leaves the future invalid. This
    // test therefore lets exit and the destructor both collect the same job: the second call
    // returns at once.
    if (!job.valid())
        return;
    try {
        job.get();
    } catch (const std::exception& e) {
        NL_ERROR << "scan job ended with an exception: " << e.what();
    } catch (...) {
        NL_ERROR << "scan job ended with an unknown exception";
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

Processor::Processor()
{
    // Every default lives with the member declarations; nothing is started
    // here: no thread, no manager, no file.
}

Processor::~Processor()
{
    // Stop: forget the fragment counters and give every queued record back.
    resetFrameInput();

    // A processor with a running loop gets its full shutdown here, including the saved preview;
    // the steps below then find little left to do.
    exit();

    // exit does nothing on a processor whose loop never ran (a document's
    // processor): whatever is still running is ended here all the same.
    m_running = false;
    m_registering = false;
    stopQueue(m_depthFrames, true);
    stopQueue(m_pointFrames, true);
    stopQueue(m_markerFrames, true);
    // A thread that joins itself would deadlock or throw, hence the id comparison.
    if (m_workerThread.joinable() && m_workerThread.get_id() != std::this_thread::get_id())
        m_workerThread.join();
    joinLoadThread();
    takeJobResult(m_job);
    joinJobThreads();
    // Frames may have been queued between the first drain and the join, so the queues are emptied
    // once more after the threads have ended.
    drainInputQueues();

    {
        std::lock_guard<StateMutex> lock(m_slamMutex);
        m_pSLAM.reset();
    }
    m_textureUtils.reset();
    m_frameVoxels.reset();
    m_playbackVoxels.reset();
    m_allVoxels.reset();
    traceManagerFreed(482);
    m_model.reset();
}

void Processor::traceManagerFreed(int line)
{
    // The hash is cut down to an int, so the printed id can be negative and serves only to tell
    // threads apart in the output.
    const int threadId = static_cast<int>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::printf("AS INFO  [H %i] : \"ASFREEPOINTER(m_pSLAM) thread_id:%d\"\n", line, threadId);
}

void Processor::setManagerFactory(ManagerFactory factory)
{
    m_managerFactory = std::move(factory);
}

void Processor::setMemoryPool(MemoryPool* pool)
{
    // The pool is borrowed: the pointer is only stored, and the destructor does not delete it.
    m_pool = pool;
}

// ---------------------------------------------------------------------------
// Work states and input queues

void Processor::setWorkState(int state)
{
    // Callers hold the state mutex already (it is recursive); taking it here
    // as well covers the switches to preview that come without it, since
    // that switch frees the manager the loop may be using.
    std::lock_guard<StateMutex> lock(m_slamMutex);
    // Setting the current state again does nothing at all: no cleanup is repeated and
    // m_resultPending is left alone.
    const int current = m_workState.load();
    if (state == current)
        return;
    // State 10 is bracketed: entering it calls rollbackStart and any switch to another state calls
    // rollbackEnd first, so resuming from 10 through state 3 closes the rollback before the new
    // state takes effect.
    if (current == 10 && m_pSLAM)
        m_pSLAM->rollbackEnd();
    m_workState = state;

    switch (state) {
    // The queues are emptied and the load thread joined before the manager goes, so that neither
    // old input nor a running load outlives it.
    case 1:
        resetFrameInput();
        joinLoadThread();
        m_pSLAM.reset();
        traceManagerFreed(__LINE__);
        m_slamReleased = true;
        break;
    case 2:
        resetFrameInput();
        m_registering = false;
        break;
    // The result paths of an earlier run are dropped, because fusePath and meshPath return them
    // again as soon as the state reaches 5.
    case 3:
        m_fusePath.clear();
        m_markerPath.clear();
        m_meshPath.clear();
        if (m_pSLAM)
            m_engineValidFrames = m_pSLAM->getFrameValidCount();
        break;
    // The counts are copied out of the manager so that validFrames and frameDensity can answer
    // without touching it. Resuming stays blocked from here until state 5, 7 or 9 clears the flag.
    case 4:
        m_registering = false;
        m_progressMax = -1;
        m_resumeBlocked = true;
        if (m_pSLAM) {
            m_engineValidFrames = m_pSLAM->getFrameValidCount();
            m_frameDensity = m_pSLAM->getInputFrameDensity();
        }
        break;
    // The density cached in state 4 is replaced by the manager's live parameter 3; without a
    // manager the older value stays.
    case 5:
        m_resumeBlocked = false;
        if (m_pSLAM)
            m_frameDensity = m_pSLAM->getLiveParam(3);
        break;
    // States 6 and 8 close resumeScan in the same way as state 4, and 7 and 9 open it again.
    case 6:
    case 8:
        m_progressMax = -1;
        m_resumeBlocked = true;
        break;
    case 7:
    case 9:
        m_resumeBlocked = false;
        break;
    case 10:
        if (m_pSLAM)
            m_pSLAM->rollbackStart();
        break;
    case 11:
        m_engineValidFrames = 0;
        break;
    default:
        break;
    }
    m_resultPending = true;
}

// States 1 and 2 and the destructor use this to restart frame counting from zero with nothing old
// queued. resumeScan calls drainInputQueues directly instead, which keeps the counters of the scan
// it continues.
void Processor::resetFrameInput()
{
    m_registeredFrames = 0;
    m_fragmentBase = 0;
    m_pointRenderCount = 0;
    drainInputQueues();
}

void Processor::drainInputQueues()
{
    // One record per lock, so that the frame input can go on meanwhile.
    for (;;) {
        ScanFrameData* frame = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_colorMutex);
            if (m_colorFrames.empty())
                break;
            frame = m_colorFrames.front();
            m_colorFrames.erase(m_colorFrames.begin());
        }
        // The record is already out of the queue, so it is released without the lock and the
        // producer is not held up.
        releaseFrame(frame);
    }
    for (;;) {
        ScanFrameData* frame = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_depthFrames.mutex);
            if (m_depthFrames.items.empty())
                break;
            frame = m_depthFrames.items.front();
            m_depthFrames.items.pop_front();
        }
        releaseFrame(frame);
    }
    {
        // Point and marker lists are stored by value, so clearing the queue is enough; colour and
        // depth records are raw pointers and have to go through releaseFrame.
        std::lock_guard<std::mutex> lock(m_pointFrames.mutex);
        m_pointFrames.items.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_markerFrames.mutex);
        m_markerFrames.items.clear();
    }
}

// Pending input is dropped only while m_countValidFrames is set; otherwise the queued frames stay
// for the loop.
void Processor::dropPendingFrames()
{
    if (m_countValidFrames)
        drainInputQueues();
}

// Returns false when there is no depth frame or point list to process. Only the outputs of the
// active mode are written: with a non-zero mode depth and colour keep the caller's values, and
// with mode 0 points and markers do. Depth and colour records leave the queue here, so the caller
// becomes responsible for them.
bool Processor::fetchInput(ScanFrameData*& depth, ScanFrameData*& colour, std::vector<float>& points,
                           std::vector<AS::MarkerPoint>& markers)
{
    if (m_inputMode != 0) {
        points.clear();
        markers.clear();
        {
            std::lock_guard<std::mutex> lock(m_pointFrames.mutex);
            if (m_pointFrames.items.empty())
                return false;
            points = std::move(m_pointFrames.items.front());
            m_pointFrames.items.pop_front();
        }
        // The marker list is queued right after its point list; wait for it
        // briefly (never past the loop's end or the queue's stop).
        std::unique_lock<std::mutex> lock(m_markerFrames.mutex);
        m_markerFrames.condition.wait_for(lock, std::chrono::milliseconds(100), [this] {
            return !m_markerFrames.items.empty() || m_markerFrames.stopped || !m_running;
        });
        // A wait that ends without a marker list is no failure: the points are still returned,
        // with markers empty.
        if (!m_markerFrames.items.empty()) {
            markers = std::move(m_markerFrames.items.front());
            m_markerFrames.items.pop_front();
        }
        return true;
    }

    depth = nullptr;
    colour = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_depthFrames.mutex);
        if (m_depthFrames.items.empty()) {
            // Colour frames without a depth frame: no input for this pass
            // (the colour frames wait for their depth frame, within their
            // bound); nothing waits here while the state mutex is held.
            return false;
        }
        depth = m_depthFrames.items.front();
        m_depthFrames.items.pop_front();
    }
    {
        // Colour is optional: with no colour frame queued, the call still succeeds and colour
        // stays null.
        std::lock_guard<std::mutex> lock(m_colorMutex);
        if (!m_colorFrames.empty()) {
            colour = m_colorFrames.front();
            m_colorFrames.erase(m_colorFrames.begin());
        }
    }
    return true;
}

// Picks the preview renderer by input mode. Any other mode, or mode 0 without a depth frame,
// sleeps 20 ms so that a loop calling this repeatedly does not spin.
void Processor::previewPass(ScanFrameData* depth, ScanFrameData* colour, std::vector<float>& points,
                            std::vector<AS::MarkerPoint>& markers)
{
    if (m_inputMode == 1)
        renderPointPreview(points, markers);
    else if (m_inputMode == 0 && depth)
        renderScanReady(depth, colour);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void Processor::readyPass(ScanFrameData* depth, ScanFrameData* colour, std::vector<float>& points,
                          std::vector<AS::MarkerPoint>& markers)
{
    if (m_inputMode == 1)
        renderReadyPoints(points, markers);
    else if (m_inputMode == 0 && depth)
        renderReadyDepth(depth, colour);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Ends the loop without marking the queues stopped; the marker wait in fetchInput also tests
// m_running, so it still gives up. After the join the thread is no longer joinable, which lets
// startWorker launch a new one.
void Processor::stopScanLoop()
{
    m_running = false;
    m_depthFrames.condition.notify_all();
    m_pointFrames.condition.notify_all();
    m_markerFrames.condition.notify_all();
    if (m_workerThread.joinable())
        m_workerThread.join();
}

void Processor::startWorker()
{
    // exit clears m_initialised, so no worker starts after it until the flag is set again.
    if (!m_initialised)
        return;
    drainInputQueues();
    // With a thread already present only the drain above takes effect. Otherwise the queues are
    // reopened and m_running is set before the thread starts, so that the loop does not see the
    // values of an earlier stop.
    if (!m_workerThread.joinable()) {
        stopQueue(m_depthFrames, false);
        stopQueue(m_pointFrames, false);
        stopQueue(m_markerFrames, false);
        m_running = true;
        m_workerThread = std::thread(&Processor::scanLoop, this);
    }
}

// ---------------------------------------------------------------------------
// Queries

int Processor::getCurShotNum()
{
    const int shots = m_remainingShots.load();
    NL_INFO << "getCurShotNum = " << shots;
    return shots;
}

// The cached count is shown from state 3 on, and the comparison includes 10 and 11. In state 2 the
// result is 0.0 even if an earlier scan left 500 in the member.
double Processor::validFrames() const
{
    return m_workState.load() >= 3 ? static_cast<double>(m_engineValidFrames) : 0.0;
}

double Processor::frameDensity() const
{
    return m_workState.load() >= 4 ? m_frameDensity : 0.0;
}

std::string Processor::fusePath() const
{
    return m_workState.load() >= 5 ? m_fusePath : std::string();
}

std::string Processor::meshPath() const
{
    return m_workState.load() >= 5 ? m_meshPath : std::string();
}

double Processor::recommendDensity(double defaultValue) const
{
    // A negative value means that no recommendation exists; 0 counts as a real one and is
    // returned.
    return m_recommendDensity >= 0.0f ? static_cast<double>(m_recommendDensity) : defaultValue;
}

float Processor::liveParamValue() const
{
    return m_pSLAM ? m_pSLAM->getLiveParam(2) : 0.0f;
}

// The shared pointer is copied under the lock, so the caller's cloud stays alive even if the
// member is replaced afterwards. The mesh getters below work the same way.
std::shared_ptr<DIZ::PointCloud> Processor::previewCacheCloud() const
{
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_previewCacheCloud;
}

std::shared_ptr<DIZ::TriMesh> Processor::resultMeshA() const
{
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_resultMeshA;
}

std::shared_ptr<DIZ::TriMesh> Processor::resultMeshB() const
{
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_resultMeshB;
}

std::shared_ptr<DIZ::TriMesh> Processor::generatedMesh() const
{
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_generatedMesh;
}

// The answer is a momentary one taken without the state mutex. addCameraParams therefore tests the
// pointer again once it holds that mutex.
bool Processor::hasManager() const
{
    return m_pSLAM != nullptr;
}

// ---------------------------------------------------------------------------
// Exit

void Processor::exit()
{
    NL_INFO << "[test ] Processor exit";
    if (!m_running) {
        // A scan document's processor never runs the loop; its fuse, mesh
        // and texture jobs must still not outlive the exit.
        takeJobResult(m_job);
        joinJobThreads();
        return;
    }

    {
        // The mutex is recursive, so setWorkState can lock it again inside this block.
        std::lock_guard<StateMutex> lock(m_slamMutex);
        setWorkState(0);
    }
    m_initialised = false;
    m_running = false;
    m_registering = false;

    // Wake every wait of the loop, then end it and the origin loader.
    stopQueue(m_depthFrames, true);
    stopQueue(m_pointFrames, true);
    stopQueue(m_markerFrames, true);
    if (m_workerThread.joinable()) {
        // Called from the loop itself, exit can only log the error, since joining its own thread
        // is impossible.
        if (m_workerThread.get_id() == std::this_thread::get_id())
            NL_ERROR << "Processor exit called on its own scan loop";
        else
            m_workerThread.join();
    }
    joinLoadThread();
    drainInputQueues();
    // Nobody waits on the queues any more: a later start finds them open.
    stopQueue(m_depthFrames, false);
    stopQueue(m_pointFrames, false);
    stopQueue(m_markerFrames, false);

    // No job may use the manager once it goes.
    takeJobResult(m_job);
    joinJobThreads();

    {
        std::lock_guard<StateMutex> lock(m_slamMutex);
        if (m_pSLAM) {
            try {
                // The manager is told that no more depth frames follow, then the preview and the
                // fused markers are taken from it, and only then is it aborted. The markers are
                // kept in a member because the manager is gone after this block.
                m_pSLAM->addDepthFrameComplete();
                NL_INFO << "[test ] Processor exit m_pSLAM->abort in";
                NL_INFO << "[test ] Processor exit saveTo in";
                saveFusedPreview();
                NL_INFO << "[test ] Processor saveTo out";
                m_fusedMarkers.clear();
                m_fusedMarkers = m_pSLAM->getAllFusedMarkers();
                m_pSLAM->abort();
                NL_INFO << "[test ] Processor exit m_pSLAM->abort out";
            } catch (const std::exception& e) {
                // A failing manager must not stop the shutdown: the exception is logged and the
                // reset below still runs.
                NL_ERROR << "Processor exit: the tracking manager failed: " << e.what();
            }
        }
        m_pSLAM.reset();
    }
    DIZ::LogSystem::Get()->Close();
    m_model.reset();
    NL_INFO << "[test ] exit Processor out";
}

void Processor::joinLoadThread()
{
    if (m_loadThread.joinable() && m_loadThread.get_id() != std::this_thread::get_id())
        m_loadThread.join();
}

// Frees the manager without changing the work state, unlike the switch to state 1, which also
// empties the queues and sets m_slamReleased.
void Processor::releaseManager()
{
    {
        std::lock_guard<StateMutex> lock(m_slamMutex);
        joinLoadThread();
        m_pSLAM.reset();
    }
    DIZ::LogSystem::Get()->Close();
}

// ---------------------------------------------------------------------------
// Scan control

void Processor::resumeScan()
{
    if (!m_pSLAM) {
        NL_ERROR << "scan resume failed, m_pSLAM is nullptr!";
        return;
    }
    if (m_resumeBlocked)
        return;
    NL_INFO << "scan resume before mutex!";
    std::lock_guard<StateMutex> lock(m_slamMutex);
    if (!m_configMissing.empty()) {
        // Opened results only: frames are never registered on built-in
        // tracking values.
        NL_ERROR << "continuing the scan refused: its tracking configuration " << m_configMissing
                 << " is missing or unreadable";
        return;
    }
    // Below state 5, or out of a rollback, the scan enters state 3, which clears the result paths.
    // Later states go through continueScan: state 4 takes the first way, state 7 the second.
    const int state = m_workState.load();
    if (state < 5 || state == 10)
        setWorkState(3);
    else
        continueScan();
    // The first test ran without the mutex, and a state switch can free the manager, so the
    // pointer is tested again before it is used.
    if (!m_pSLAM) {
        NL_ERROR << "scan resume failed, m_pSLAM is nullptr!";
        return;
    }
    std::vector<AS::SLAM::FrameIndex> frames;
    m_pSLAM->getFrameIndices(frames, false, false);
    int registered = 0;
    for (const AS::SLAM::FrameIndex& frame : frames) {
        if (frame.mState == AS::SLAM::FrameIndex::kStateRegistered)
            ++registered;
    }
    // The count is rebuilt from the manager's own frame list, because a rollback or a pause may
    // have changed which frames are registered.
    m_validFrameCount = registered;
    // What the scan was readied with is there already; a scan continued
    // after a pause gets its next fragment's preview made now.
    m_pSLAM->prepareRegistration(m_currentCameraIndex);
    m_registering = true;
    m_removalSent = false;
    m_resultPending = true;
    // Frames that arrived before registration was switched on are thrown away, so the scan goes on
    // with fresh input only.
    drainInputQueues();
}

void Processor::requestUndo()
{
    std::lock_guard<StateMutex> lock(m_slamMutex);
    if (m_workState.load() != 10)
        setWorkState(10);
    m_undoRequest = 1;
    std::unique_lock<std::mutex> undoLock(m_undoMutex);
    m_undoCondition.wait_for(undoLock, std::chrono::milliseconds(1000), [this] { return m_undoRequest.load() != 0; });
}

// Blocks until an unfinished job ends. A finished job is collected only while m_jobWaitSwitch is
// off; otherwise its future stays valid for resetAsyncJob or exit to take. The result is true in
// every case.
bool Processor::waitBackgroundJob()
{
    if (m_job.valid()) {
        const bool finished = m_job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (!m_jobWaitSwitch || !finished)
            takeJobResult(m_job);
    }
    return true;
}

// The non-blocking counterpart: a job still running is left alone, and a finished one is collected
// so that m_job is free again.
bool Processor::resetAsyncJob()
{
    if (m_job.valid() && m_job.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        takeJobResult(m_job);
    return true;
}

// Writes the fused cloud into the project folder, under the model's preview name or
// raw_preview.ply if there is no model. It returns false without a manager, a cloud or a folder;
// exit ignores that result and calls this while holding the state mutex.
bool Processor::saveFusedPreview()
{
    if (!m_pSLAM)
        return false;
    std::shared_ptr<DIZ::PointCloud> cloud = m_pSLAM->getFusedPointCloud(true, false);
    if (!cloud)
        return false;
    if (m_projectPath.empty()) {
        NL_WARN << "fused preview not saved: no sub-project folder";
        return false;
    }
    const std::string name = m_model ? m_model->m_previewFile : std::string("raw_preview.ply");
    const std::string path = AS::FileUtils::ConcatPaths(m_projectPath, name);
    return AS::ModelParser::ExportPointCloud2Ply(cloud.get(), path, false, true, kResultFileComment);
}

// Without a manager the mesh is dropped, as nothing here keeps it for later.
void Processor::setFinalMesh(std::shared_ptr<DIZ::TriMesh> mesh)
{
    if (m_pSLAM)
        m_pSLAM->setFinalMesh(mesh);
}

void Processor::setFinalPointCloud(std::shared_ptr<DIZ::PointCloud> cloud)
{
    if (m_pSLAM)
        m_pSLAM->setFinalPointCloud(cloud);
}

// ---------------------------------------------------------------------------
// Settings

void Processor::setShotNum(int n)
{
    m_remainingShots = n;
    NL_INFO << "setShotNum = " << n;
}

void Processor::setCountValidFrames(bool on)
{
    m_countValidFrames = on;
}

void Processor::setInputMode(int mode)
{
    // The scan loop reads the mode under this lock.
    std::lock_guard<StateMutex> lock(m_slamMutex);
    m_inputMode = mode;
}

// The laser-line patterns (1 to 3): the scanner sends point frames it
// computed itself; every other pattern sends depth images.
int Processor::inputModeOfPattern(int pattern)
{
    return pattern >= 1 && pattern <= 3 ? 1 : 0;
}

bool Processor::setAlignMode(int mode)
{
    m_alignMode = mode;
    // The marker detector is set up only when the matrices and sizes that setMarkerParameters
    // reads are loaded. If one is missing, the mode is still stored and the call returns true.
    if (mode == 1 && m_cameraParams.hasQ() && m_cameraParams.hasPLOrigin() && m_cameraParams.hasRT())
        return setMarkerParameters();
    return true;
}

void Processor::setMarkerRegistMode(int mode)
{
    m_markerRegistMode = mode;
}

void Processor::setTextureOn(bool on)
{
    m_textureOn = on ? 1 : 0;
}

// Only stores the values; they reach the marker detector when setMarkerParameters runs, for
// example through setAlignMode(1).
void Processor::setMarkerParams(const MarkerDetectionParams& params)
{
    m_markerParams = params;
}

void Processor::setClipPlane(bool on)
{
    m_clipPlaneOn = on ? 1 : 0;
    if (m_pSLAM)
        m_pSLAM->setClipPlane(on, -1.0, -1.0);
}

void Processor::setClipPlaneRatio(float ratio)
{
    // The condition is negated so that NaN is refused too, since every comparison with it is
    // false. 0 and 1 are accepted, and a refused value leaves the old ratio in place.
    if (!(ratio >= 0.0f && ratio <= 1.0f)) {
        NL_WARN << "set clip plane ratio value out of range!";
        return;
    }
    m_clipRatio = ratio;
    if (m_pSLAM)
        m_pSLAM->setClipRatio(ratio);
}

float Processor::clipPlaneRatio() const
{
    return m_clipRatio;
}

void Processor::setScanBox(const std::vector<DIZ::Vector3>& corners)
{
    if (m_pSLAM)
        m_pSLAM->setScanBox(corners);
}

void Processor::setZmax(int z)
{
    m_depthZmax = z;
    std::printf("[Processor]set zmax: %d\n", z);
}

void Processor::setDepthRange(double minDepth, double maxDepth)
{
    m_depthMin = minDepth;
    m_depthMax = maxDepth;
    if (m_pSLAM)
        m_pSLAM->setDepthRange(minDepth, maxDepth);
}

void Processor::setFusePitch(double pitch, bool lower)
{
    // The pitch lives only in the manager's settings, so the call has no effect without one.
    if (!m_pSLAM)
        return;
    AS::SLAM::TrackingSettings::Fusion fusion = m_pSLAM->getFuseSettings();
    fusion.pitch = static_cast<float>(pitch);
    m_pSLAM->setFuseSettings(fusion);
    // The point pitch is only ever reduced here: with a point pitch of 1.0, a fuse pitch of 0.5
    // lowers it to 0.5, while 2.0 leaves it unchanged.
    if (lower && pitch < m_pSLAM->getPointPitch())
        m_pSLAM->setPointPitch(static_cast<float>(pitch));
}

void Processor::setMeshParam(int value)
{
    if (m_pSLAM)
        m_pSLAM->setMeshParam(value);
}

void Processor::setFrontDepthGridInterval(int n)
{
    if (m_pSLAM)
        m_pSLAM->setFrontDepthGridInterval(n, n);
    m_frontDepthGridInterval = n;
}

void Processor::setLogOpen(bool on)
{
    m_logOpen = on ? 1 : 0;
    if (m_pSLAM)
        m_pSLAM->setLogOpen(on);
}

int Processor::setRotationSwitch(bool on)
{
    // The flag is set first because the rotation is derived from it and the scanner name. The
    // result feeds isRotated and is recorded in the stream parameters written afterwards.
    m_rotateFlag = on;
    setGlobalRotationSwitch(on);
    m_sensorRotate = sensorRotateForScanner(m_scannerName, m_rotateFlag);
    return m_sensorRotate;
}

bool Processor::isRotated() const
{
    return isSensorRotated(m_scannerName, m_sensorRotate);
}

// Goes straight to the detector and leaves m_markerParams untouched, so the next
// setMarkerParameters applies the stored diameter again.
bool Processor::setMarkerDiameter(double diameter)
{
    return AS::MarkPointUtils::setMarkerDiameter(diameter);
}

void Processor::setDepthSize(int width, int height)
{
    m_depthWidth = static_cast<std::uint16_t>(width);
    m_depthHeight = static_cast<std::uint16_t>(height);
    // The product uses the int arguments, not the 16-bit members: 640 by 480 gives 307200.
    m_pixelCount = width * height;
}

void Processor::setIrSize(int width, int height)
{
    m_irWidth = static_cast<std::uint16_t>(width);
    m_irHeight = static_cast<std::uint16_t>(height);
}

// Without a manager there is no fragment to go back to, so the answer is false;
// canRecoverOneFragment follows the same rule.
bool Processor::canRollbackOneFragment() const
{
    return m_pSLAM ? m_pSLAM->canRollbackOneFragment() : false;
}

bool Processor::canRecoverOneFragment() const
{
    return m_pSLAM ? m_pSLAM->canRecoverOneFragment() : false;
}

} // namespace nl
