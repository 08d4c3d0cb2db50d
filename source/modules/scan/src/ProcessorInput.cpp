/*
 * Accepts depth, colour and point frames from the producer side, posts depth histograms for them
 * and hands them to bounded queues from which consumers take. Histograms are posted before the run
 * state is checked, so they appear while nothing is being queued. Frames are queued only while
 * m_running is set and the work state is 1 to 3; otherwise the records are released at once.
 * Passing a ScanFrameData pointer in gives up ownership, so each path either queues the record or
 * returns it through releaseFrame. Depth frames pushed out of a full queue are counted and
 * announced at a limited rate.
 */
#include "Processor.h"

#include "MemoryPool.h"
#include "ScanCodes.h"
#include "ScanFrameData.h"

#include "LogRecord.h"

#include <algorithm>

namespace nl {

namespace {

// Drops the oldest entries while the container holds more than limit, so
// that the next insertion leaves at most limit + 1.
template <typename Container>
void trimOldest(Container& items, int limit, std::vector<typename Container::value_type>& dropped)
{
    // With limit 3 and 5 items, two are moved out and 3 stay, so the caller's push makes 4.
    while (static_cast<int>(items.size()) > limit) {
        dropped.push_back(std::move(items.front()));
        items.erase(items.begin());
    }
}

// Queues a depth frame with its colour frame (or none), each queue trimmed
// to its bound first; the records pushed out and the given extra ones go
// back to the pool.
void queueDepthAndColour(Processor& p, ScanFrameData* depth, ScanFrameData* colour,
                         std::vector<ScanFrameData*> dropped)
{
    {
        // The trim mutex is taken before the colour mutex, the same order as in addFrame;
        // reversing it in one place could deadlock two producers.
        std::lock_guard<std::mutex> trimLock(p.m_colorTrimMutex);
        std::lock_guard<std::mutex> lock(p.m_colorMutex);
        trimOldest(p.m_colorFrames, p.m_colorLimit, dropped);
        if (colour)
            p.m_colorFrames.push_back(colour);
    }
    std::size_t depthDropped = 0;
    {
        std::lock_guard<std::mutex> lock(p.m_depthFrames.mutex);
        // The list may already hold extra group frames and trimmed colour frames, so only its
        // growth counts as lost depth. With 2 extras and 1 old colour frame, before is 3; one
        // trimmed depth frame makes the size 4 and depthDropped 1.
        const std::size_t before = dropped.size();
        trimOldest(p.m_depthFrames.items, p.m_depthLimit, dropped);
        depthDropped = dropped.size() - before;
        p.m_depthFrames.items.push_back(depth);
    }
    if (p.m_workState.load() == 3 && p.m_registering.load())
        ++p.m_intakeReceived;
    p.m_depthFrames.condition.notify_all();
    // Records go back after the queue locks are released, so the pool's work does not hold up
    // consumers.
    for (ScanFrameData* frame : dropped)
        p.releaseFrame(frame);
    p.noteDroppedFrames(static_cast<int>(depthDropped));
}

// Variant for queues that hold values: entries pushed out are simply destroyed, with no pool to
// return them to and no drop count.
template <typename T>
void pushTrimmed(BlockingQueue<T>& queue, T item, int limit)
{
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        while (static_cast<int>(queue.items.size()) > limit)
            queue.items.pop_front();
        queue.items.push_back(std::move(item));
    }
    queue.condition.notify_all();
}

template <typename T>
bool takeFront(BlockingQueue<T>& queue, T& out)
{
    std::unique_lock<std::mutex> lock(queue.mutex);
    // The predicate covers spurious wakeups and items queued before the wait began.
    queue.condition.wait(lock, [&queue] { return !queue.items.empty() || queue.stopped; });
    // Stopping does not discard waiting items: takers keep getting them and see false only once
    // the queue is stopped and empty.
    if (queue.items.empty())
        return false;
    out = std::move(queue.items.front());
    queue.items.pop_front();
    return true;
}

bool isDepthFrame(const ScanFrameData* frame)
{
    return frame && frame->kind == ScanFrameData::KindDepth;
}

} // namespace

// ---------------------------------------------------------------------------
// Pool records

void Processor::releaseFrame(ScanFrameData* frame)
{
    if (!frame)
        return;
    // Only records without a pool are deleted; a pooled one must go back to the pool it names.
    if (frame->pool)
        frame->pool->release(frame);
    else
        delete frame;
}

// ---------------------------------------------------------------------------
// Histograms

std::vector<int> Processor::depthImageHistogram(const std::uint16_t* depth, std::size_t pixelCount) const
{
    // A negative limit becomes 0, since converting it to size_t would ask for an enormous vector.
    // The result then is empty.
    const int zmax = std::max(m_depthZmax.load(), 0);
    std::vector<int> bins(static_cast<std::size_t>(zmax), 0);
    if (!depth || bins.empty())
        return bins;
    const float scale = processDepthScale();
    for (std::size_t i = 0; i < pixelCount; ++i) {
        const float value = static_cast<float>(depth[i]) * scale;
        // The negated test also rejects NaN, and it runs before the integer conversion so that the
        // cast stays in range.
        if (!(value > 0.0f && value < static_cast<float>(zmax)))
            continue;
        const int bin = static_cast<int>(value);
        // Bin 0 stays empty: a scaled value of 0.4 passes the test above but truncates to 0 and is
        // not counted, while 500.7 goes to bin 500.
        if (bin > 0 && bin < zmax)
            ++bins[static_cast<std::size_t>(bin)];
    }
    return bins;
}

std::vector<int> Processor::pointDepthHistogram(const std::vector<float>& points) const
{
    const int zmax = std::max(m_depthZmax.load(), 0);
    std::vector<int> bins(static_cast<std::size_t>(zmax), 0);
    if (bins.empty())
        return bins;
    // Points are packed x, y, z, so z sits at 2, 5, 8 and so on. A trailing incomplete triple is
    // ignored.
    for (std::size_t i = 2; i < points.size(); i += 3) {
        const float z = points[i];
        if (!(z > 0.0f && z < static_cast<float>(zmax)))
            continue;
        const int bin = static_cast<int>(z);
        if (bin > 0 && bin < zmax)
            ++bins[static_cast<std::size_t>(bin)];
    }
    return bins;
}

namespace {

// Pixels of a depth record that its bytes really hold: the frame size the
// scan was set up with (or the record's own), never more than its length.
std::size_t depthPixels(const ScanFrameData* frame, int width, int height)
{
    std::size_t pixels = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    if (pixels == 0)
        pixels = static_cast<std::size_t>(std::max(frame->width, 0)) * static_cast<std::size_t>(std::max(frame->height, 0));
    // Two bytes make one pixel. A 640 by 480 frame asks for 307200 pixels, but a record of 307200
    // bytes yields only 153600, which keeps the histogram loop inside the buffer.
    return std::min<std::size_t>(pixels, static_cast<std::size_t>(frame->length / 2));
}

} // namespace

// ---------------------------------------------------------------------------
// Frame input

void Processor::addPointFrame(std::vector<float> points, std::vector<AS::MarkerPoint> markers)
{
    if (m_markerRegistMode != 1)
        postMessage(scancode::kEventHistogram, 0, 1.0f, pointDepthHistogram(points));
    const int state = m_workState.load();
    if (!m_running || state < 1 || state > 3)
        return;
    if (state == 3 && m_registering.load())
        ++m_intakeReceived;
    // Each accepted frame pushes one entry to both queues with the same limit, even when the
    // marker list is empty, so points and markers can be taken in matching order.
    pushTrimmed(m_pointFrames, std::move(points), m_listLimit);
    pushTrimmed(m_markerFrames, std::move(markers), m_listLimit);
}

void Processor::addDepthFrame(ScanFrameData* depth, ScanFrameData* colour)
{
    if ((depth && depth->timestamp == 0) || (colour && colour->timestamp == 0))
        m_timeSync = 0;
    if (depth && m_markerRegistMode != 1) {
        const std::size_t pixels = depthPixels(depth, m_depthWidth, m_depthHeight);
        postMessage(scancode::kEventHistogram, 0, 1.0f,
                    depthImageHistogram(reinterpret_cast<const std::uint16_t*>(depth->data), pixels));
    }
    const int state = m_workState.load();
    // A colour frame without a depth frame is not queued on this path; both pointers are released,
    // and releaseFrame accepts the null one.
    if (!depth || !m_running || state < 1 || state > 3) {
        releaseFrame(depth);
        releaseFrame(colour);
        return;
    }

    queueDepthAndColour(*this, depth, colour, {});
}

void Processor::addFrame(ScanFrameData* frame)
{
    if (!frame)
        return;
    if (frame->timestamp == 0)
        m_timeSync = 0;
    // The kind is read now because a consumer may take and release the record as soon as it is
    // queued; the code after the push uses only this flag.
    const bool depth = isDepthFrame(frame);
    if (depth && m_markerRegistMode != 1) {
        const std::size_t pixels = depthPixels(frame, m_depthWidth, m_depthHeight);
        postMessage(scancode::kEventHistogram, 0, 1.0f,
                    depthImageHistogram(reinterpret_cast<const std::uint16_t*>(frame->data), pixels));
    }
    const int state = m_workState.load();
    if (!m_running || state < 1 || state > 3) {
        releaseFrame(frame);
        return;
    }

    std::vector<ScanFrameData*> dropped;
    if (depth) {
        {
            std::lock_guard<std::mutex> lock(m_depthFrames.mutex);
            trimOldest(m_depthFrames.items, m_depthLimit, dropped);
            m_depthFrames.items.push_back(frame);
        }
        if (state == 3 && m_registering.load())
            ++m_intakeReceived;
        m_depthFrames.condition.notify_all();
    } else {
        std::lock_guard<std::mutex> trimLock(m_colorTrimMutex);
        std::lock_guard<std::mutex> lock(m_colorMutex);
        trimOldest(m_colorFrames, m_colorLimit, dropped);
        m_colorFrames.push_back(frame);
    }
    for (ScanFrameData* old : dropped)
        releaseFrame(old);
    // Colour frames pushed out are released but not reported as lost.
    if (depth)
        noteDroppedFrames(static_cast<int>(dropped.size()));
}

void Processor::noteDroppedFrames(int count, std::chrono::steady_clock::time_point now)
{
    // Only frames the scan would have taken count: once the scan ends or
    // pauses (registration off, the state still scanning until the switch)
    // nothing is lost.
    if (count <= 0 || m_workState.load() != 3 || !m_registering.load())
        return;
    // The running total grows even when the notice below is held back.
    m_intakeDropped += count;
    int total = 0;
    {
        std::lock_guard<std::mutex> lock(m_dropMutex);
        m_droppedSinceNotice += count;
        // Drops inside the interval only accumulate. After a notice, drops of 3 and 4 stay silent,
        // and a drop of 1 once the interval has passed reports 8. The sent flag lets the very
        // first notice out without waiting.
        if (m_dropNoticeSent && now - m_lastDropNotice < std::chrono::milliseconds(kDropNoticeIntervalMs))
            return;
        total = m_droppedSinceNotice;
        m_droppedSinceNotice = 0;
        m_dropNoticeSent = true;
        m_lastDropNotice = now;
    }
    NL_WARN << "scan input fell behind, depth frames dropped: " << total;
    // A later status (back to normal) is posted again after this one.
    m_lastPostedStatus.store(scancode::kStatusFrameDropped);
    postMessage(scancode::kStatusFrameDropped, total);
}

void Processor::addFrameGroup(std::vector<ScanFrameData*> depthFrames, ScanFrameData* colour)
{
    // Removing null entries first lets the rest of the method dereference each frame and call
    // front() after the empty check.
    depthFrames.erase(std::remove(depthFrames.begin(), depthFrames.end(), nullptr), depthFrames.end());
    if (colour && colour->timestamp == 0)
        m_timeSync = 0;
    for (const ScanFrameData* frame : depthFrames) {
        if (frame->timestamp == 0)
            m_timeSync = 0;
    }
    if (depthFrames.empty()) {
        releaseFrame(colour);
        return;
    }
    if (m_markerRegistMode != 1) {
        // One histogram is posted per frame, and it must happen before the averaging, which
        // overwrites the first frame's pixels.
        for (const ScanFrameData* frame : depthFrames) {
            const std::size_t pixels = depthPixels(frame, m_depthWidth, m_depthHeight);
            postMessage(scancode::kEventHistogram, 0, 1.0f,
                        depthImageHistogram(reinterpret_cast<const std::uint16_t*>(frame->data), pixels));
        }
    }
    const int state = m_workState.load();
    if (!m_running || state < 1 || state > 3) {
        for (ScanFrameData* frame : depthFrames)
            releaseFrame(frame);
        releaseFrame(colour);
        return;
    }

    // Average the group into the first frame, pixel by pixel over the
    // non-zero values, rounding half up. The pixel count comes from the
    // first frame's size; a record shorter than that contributes only the
    // pixels it holds.
    ScanFrameData* first = depthFrames.front();
    std::size_t pixels = static_cast<std::size_t>(std::max(first->width, 0)) * static_cast<std::size_t>(std::max(first->height, 0));
    if (pixels == 0)
        pixels = static_cast<std::size_t>(m_depthWidth.load()) * m_depthHeight.load();
    pixels = std::min<std::size_t>(pixels, static_cast<std::size_t>(first->length / 2));
    if (depthFrames.size() > 1) {
        std::uint16_t* out = reinterpret_cast<std::uint16_t*>(first->data);
        for (std::size_t i = 0; i < pixels; ++i) {
            double sum = 0.0;
            int count = 0;
            for (const ScanFrameData* frame : depthFrames) {
                if (i >= frame->length / 2)
                    continue;
                const std::uint16_t v = reinterpret_cast<const std::uint16_t*>(frame->data)[i];
                if (v != 0) {
                    sum += v;
                    ++count;
                }
            }
            // For 100, 0 and 103 the sum is 203 and the count 2, so (1 + 203) / 2 gives 102.
            // Writing into the first frame is fine because pixel i of each frame has been read by
            // then.
            out[i] = count == 0 ? 0 : static_cast<std::uint16_t>(static_cast<int>((count * 0.5 + sum) / count));
        }
    }

    // Only the averaged frame is queued. The others travel as extra records to release and do not
    // count as dropped.
    queueDepthAndColour(*this, first, colour,
                        std::vector<ScanFrameData*>(depthFrames.begin() + 1, depthFrames.end()));
}

// ---------------------------------------------------------------------------
// Queue takes

bool Processor::takeFrame(BlockingQueue<ScanFrameData*>& queue, ScanFrameData*& out)
{
    // On true the caller owns the record and has to pass it on to releaseFrame when finished.
    return takeFront(queue, out);
}

bool Processor::takePoints(BlockingQueue<std::vector<float>>& queue, std::vector<float>& out)
{
    return takeFront(queue, out);
}

bool Processor::takeMarkers(BlockingQueue<std::vector<AS::MarkerPoint>>& queue, std::vector<AS::MarkerPoint>& out)
{
    return takeFront(queue, out);
}

} // namespace nl
