/*
 * Encodes pictures and writes them to disk on one worker thread, so the caller pays only for
 * copying the image. addImage queues a job and starts the thread if it is not running; run takes
 * jobs from the front and hands them to save, which encodes in memory and then writes the file.
 * Both threads share the queue, and m_mutex guards it.
 */
#include "saveImgThread.h"

#include "LogRecord.h"
#include "UtilFile.h"

#include <QBuffer>
#include <QByteArray>

#include <exception>

namespace {

// How long the writer sleeps when there is nothing to write.
constexpr unsigned long kIdleMs = 2;

} // namespace

saveImgThread::saveImgThread()
    : QThread(nullptr)
{
}

saveImgThread::~saveImgThread()
{
    // run() notices the request at the top of its loop; wait() keeps the queue and mutex alive
    // until it has returned.
    requestInterruption();
    wait();
}

void saveImgThread::addImage(const QString& path, const QImage& image, const QString& format)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // copy() detaches the pixels, so the caller may change its image while the job waits.
        m_queue.push_back(Job{path, image.copy(), format});
    }
    if (!isRunning()) {
        start(QThread::InheritPriority);
    }
}

void saveImgThread::save(const Job& job)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray format = job.format.toLatin1();
    const bool encoded = job.image.save(&buffer, format.isEmpty() ? nullptr : format.constData(), 100);
    if (!encoded || !util::writeFileAtomic(job.path.toStdString(), bytes.constData(),
                                           static_cast<std::size_t>(bytes.size()))) {
        NL_WARN << "image not saved: " << job.path;
    }
}

void saveImgThread::run()
{
    try {
        while (true) {
            if (isInterruptionRequested()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                while (!m_queue.empty()) {
                    save(m_queue.front());
                    m_queue.pop_front();
                    msleep(kIdleMs);
                }
                return;
            }
            Job job;
            bool have = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_queue.empty()) {
                    // Taken out under the lock but encoded after its release, so slow disk work
                    // does not hold up addImage.
                    job = std::move(m_queue.front());
                    m_queue.pop_front();
                    have = true;
                }
            }
            if (have) {
                save(job);
            } else {
                msleep(kIdleMs);
            }
        }
    } catch (const std::exception& e) {
        NL_ERROR << "image writer failed: " << e.what();
    }
}
