// Frame observers: registration and the hand-over of scanner frames.

#include "CameraManager.h"

#include "PartManagement.h"

#include <algorithm>

// Keeps the list of frame observers and passes scanner frames on to them. The list is changed and
// copied under m_observerMutex, but observers are called on the copy, whose shared pointers keep
// an observer alive even if it is removed during the hand-over, so it may still get that frame. At
// the turntable with colour expected, each delivery also lowers m_framesToCapture, which has its
// own lock, m_turntableMutex.
void CameraManager::addFrameObserver(std::shared_ptr<ScanStreamObserver> observer)
{
    std::lock_guard<std::mutex> lock(m_observerMutex);
    m_frameObservers.push_back(std::move(observer));
}

void CameraManager::removeFrameObserver(std::shared_ptr<ScanStreamObserver> observer)
{
    std::lock_guard<std::mutex> lock(m_observerMutex);
    // Only the first match goes: an observer added twice still gets frames once after one removal,
    // and an unknown one changes nothing.
    auto found = std::find(m_frameObservers.begin(), m_frameObservers.end(), observer);
    if (found != m_frameObservers.end()) {
        m_frameObservers.erase(found);
    }
}

// The receive thread calls the observers outside the lock, on a copy of the
// list, so that an observer may be added or removed meanwhile.
std::list<std::shared_ptr<ScanStreamObserver>> CameraManager::observersSnapshot() const
{
    std::lock_guard<std::mutex> lock(m_observerMutex);
    return m_frameObservers;
}

void CameraManager::handOverFrame(const FramePtr& depth, const FramePtr& colour)
{
    for (const std::shared_ptr<ScanStreamObserver>& observer : observersSnapshot()) {
        observer->onFrame(depth, colour);
    }
}

void CameraManager::handOverFrames(const FramePtr& depth, const FramePtr& colour, const FrameList& depthList,
                                   const FrameList& colourList, bool colourExpected)
{
    // The same number as kTurntable in CameraManagerReceive.cpp; the two have to change together.
    const bool turntable = m_scanMethod.load() == 4;
    const bool texture = m_textureOn.load();
    for (const std::shared_ptr<ScanStreamObserver>& observer : observersSnapshot()) {
        if (!colourExpected) {
            observer->onFrame(depth, FramePtr());
        } else if (!turntable) {
            observer->onFrame(depth, colour);
        } else if (texture) {
            observer->onFrame(depthList, colour);
            decreaseFramesToCapture();
        } else {
            // Three depth and two colour frames give two calls; the third depth frame is not
            // delivered.
            const std::size_t pairs = std::min(depthList.size(), colourList.size());
            for (std::size_t i = 0; i < pairs; ++i) {
                observer->onFrame(depthList[i], colourList[i]);
                decreaseFramesToCapture();
            }
        }
    }
}

int CameraManager::singleShotFrameCount() const
{
    std::lock_guard<std::mutex> lock(m_turntableMutex);
    return m_framesToCapture;
}

void CameraManager::decreaseFramesToCapture()
{
    std::lock_guard<std::mutex> lock(m_turntableMutex);
    // The count stops at zero and stays as it is once the turntable has finished.
    if (m_framesToCapture > 0 && !PartManagement::instance()->isTurntableFinished()) {
        --m_framesToCapture;
    }
}
