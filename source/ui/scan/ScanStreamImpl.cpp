/*
 * Passes scanner frames to the scan engine until it is detached. Both onFrame overloads and detach
 * share one mutex, held during the whole hand-over, so detach must not be called from inside an
 * engine input call on the same thread.
 */
#include "ScanStreamImpl.h"

#include "IFrameData.h"
#include "IScan.h"

#include <QDebug>

#include <utility>

ScanStreamImpl::ScanStreamImpl(std::shared_ptr<nl::IScan> scan) : m_scan(std::move(scan)) {}

ScanStreamImpl::~ScanStreamImpl()
{
    qDebug() << "~ScanStreamImpl end";
}

void ScanStreamImpl::onFrame(FramePtr depthFrame, FramePtr colourFrame)
{
    if (!depthFrame || !depthFrame->getData()) {
        qInfo() << "ScanStreamImpl::onFrame ERROR : depthData empty!";
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_scan) {
        return;
    }
    // The format is read before the frame is moved away; a colour frame that comes with a point
    // frame is not passed on.
    if (nl::FrameFormat::isPointFormat(depthFrame->getFormat())) {
        m_scan->inputPointFrame(std::move(depthFrame));
    } else {
        m_scan->inputFrame(std::move(depthFrame), std::move(colourFrame));
    }
}

void ScanStreamImpl::onFrame(std::vector<FramePtr> depthFrames, FramePtr colourFrame)
{
    if (depthFrames.empty()) {
        qInfo() << "ScanStreamImpl::onFrame ERROR : depthData empty!";
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_scan) {
        m_scan->inputFrames(std::move(depthFrames), std::move(colourFrame));
    }
}

void ScanStreamImpl::detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Later frames find a null engine and are dropped.
    m_scan.reset();
}
