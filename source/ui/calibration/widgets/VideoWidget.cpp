/*
 * Decodes a clip on a thread of its own and shows it through a label. play starts playImp, which
 * reads a frame, converts and crops it, stores it with setCurrentFrame and emits render; that
 * signal reaches onRender on the GUI thread, where showScaled fits the picture to the label. Still
 * pictures take the same path from setCurrentFrame on, without the thread. The threads share
 * atomics and a mutex-guarded frame, and stop brings them together: it raises m_stopRequested,
 * wakes the loop and joins.
 */
#include "VideoWidget.h"

#include "CalibWidgetRules.h"
#include "LogRecord.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <exception>

namespace {

// How long a paused play loop sleeps between looks at its flags.
constexpr int kPausedTurnMs = 10;

} // namespace

VideoWidget::VideoWidget(QWidget* parent)
    : QFrame(parent)
    , m_viewLabel(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_viewLabel->setObjectName(QStringLiteral("calibVideoViewLabel"));
    m_viewLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_viewLabel->setAttribute(Qt::WA_TranslucentBackground);
    // AutoConnection goes by the emitting thread: queued from the play thread, a direct call from
    // showImage on the GUI thread. Pixmaps are thus made on the GUI thread.
    connect(this, &VideoWidget::render, this, &VideoWidget::onRender, Qt::AutoConnection);
}

VideoWidget::~VideoWidget()
{
    // Destroying a joinable std::thread ends the program, and the loop uses this object's members,
    // so it must be over first.
    stop();
}

void VideoWidget::play(const QString& path)
{
    stop();
    m_videoPath = path;
    // Cleared after stop() has raised it and before the thread starts, or the new loop would end
    // at once.
    m_stopRequested = false;
    m_playThread = std::thread([this, path] { playImp(path); });
}

void VideoWidget::replay()
{
    play(m_videoPath);
}

void VideoWidget::stop()
{
    m_paused = false;
    {
        // Under the wait mutex, so that a play loop about to sleep sees it.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_stopRequested = true;
    }
    m_wake.notify_all();
    // A thread can't join itself. With no play thread the ids differ too, and joinable() below is
    // false.
    if (m_playThread.get_id() == std::this_thread::get_id()) {
        // Called from a slot run on the play thread: the loop ends at its
        // next turn; the owner's next stop joins it.
        return;
    }
    if (m_playThread.joinable()) {
        m_playThread.join();
    }
}

void VideoWidget::setLoop(bool loop)
{
    m_loop = loop;
}

// A paused loop looks at this flag again after kPausedTurnMs, so resuming needs no wake-up.
void VideoWidget::setPaused(bool paused)
{
    m_paused = paused;
}

// Read for each decoded frame, so a new margin shows from the next one on.
void VideoWidget::setCropMargin(int margin)
{
    m_cropMargin = margin;
}

void VideoWidget::showImage(const QImage& image)
{
    stop();
    setCurrentFrame(image);
    emit render(image);
}

void VideoWidget::showImageFile(const QString& path)
{
    stop();
    const QImage image(path);
    setCurrentFrame(image);
    emit render(image);
}

void VideoWidget::setAlignment(Qt::Alignment alignment)
{
    m_viewLabel->setAlignment(alignment);
}

// A 1920 by 1080 frame in an 800 by 600 widget gives 800 by 450.
QSize VideoWidget::scaledFrameSize()
{
    m_scaledSize = currentFrame().size().scaled(size(), Qt::KeepAspectRatio);
    return m_scaledSize;
}

QImage VideoWidget::currentFrame() const
{
    std::lock_guard<std::mutex> lock(m_frameMutex);
    return m_currentFrame;
}

void VideoWidget::setCurrentFrame(const QImage& image)
{
    std::lock_guard<std::mutex> lock(m_frameMutex);
    m_currentFrame = image;
}

void VideoWidget::onRender(QImage image)
{
    showScaled(image);
}

void VideoWidget::showScaled(const QImage& image)
{
    // A null image, such as one from a file that failed to load, clears the label.
    if (image.isNull()) {
        m_scaledSize = QSize();
        m_viewLabel->setPixmap(QPixmap());
        return;
    }
    const QPixmap pixmap =
        QPixmap::fromImage(image).scaled(m_viewLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_scaledSize = pixmap.size();
    m_viewLabel->setPixmap(pixmap);
}

void VideoWidget::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    emit click(event->pos());
}

void VideoWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_viewLabel->resize(event->size());
    m_viewLabel->move(0, 0);
    // Scales the stored frame again and not the last pixmap, so a paused or finished clip follows
    // the new size without added blur.
    showScaled(currentFrame());
}

void VideoWidget::waitOnPlayThread(int ms)
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    // The predicate is checked before sleeping and after each wake-up, so a stop raised earlier
    // isn't slept through.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopRequested.load(); });
}

void VideoWidget::playImp(QString path)
{
    NL_INFO << "thread begin";
    // An exception leaving a std::thread's function would end the program, so the handlers below
    // log it and the run still closes with status 2.
    try {
        cv::VideoCapture capture;
        const std::string file = path.toUtf8().toStdString();
        // A file that is not there needs no trip through every back end of
        // the capture (some of which stream from URIs).
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable() || !capture.open(file, cv::CAP_ANY) || !capture.isOpened()) {
            emit playStatus(3);
            emit playError(QStringLiteral("video load error!"));
            NL_INFO << "thread end";
            return;
        }
        emit playStatus(1);
        const int period = calibwidgets::framePeriodMs(capture.get(cv::CAP_PROP_FPS));
        m_videoWidth = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
        m_videoHeight = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
        bool first = true;
        // Frames since the file was last opened: a file that opens but
        // yields none would otherwise be reopened without end.
        int framesThisPass = 0;
        cv::Mat frame;
        while (!m_stopRequested) {
            if (m_paused) {
                waitOnPlayThread(kPausedTurnMs);
                continue;
            }
            try {
                capture >> frame;
            } catch (const std::exception& e) {
                NL_DEBUG << "capture decode: " << e.what();
            }
            NL_DEBUG << "get video frame";
            if (frame.empty()) {
                // A looping clip of 250 frames gets here with framesThisPass at 250 and is
                // reopened; a file without frames has 0 and ends the run.
                if (!m_loop || framesThisPass == 0) {
                    break;
                }
                capture.release();
                if (!capture.open(file, cv::CAP_ANY)) {
                    NL_WARN << "video reopen failed: " << path;
                    break;
                }
                framesThisPass = 0;
                continue;
            }
            ++framesThisPass;
            if (frame.depth() != CV_8U) {
                NL_WARN << "video frame format not supported: " << path;
                break;
            }
            const int channels = frame.channels();
            // Format_RGB888 wants three bytes per pixel in the order R, G, B, whereas OpenCV
            // delivers colour as BGR.
            cv::cvtColor(frame, frame,
                         channels == 1 ? cv::COLOR_GRAY2RGB
                                       : (channels == 4 ? cv::COLOR_BGRA2RGB : cv::COLOR_BGR2RGB));
            const QImage wrapped(frame.data, frame.cols, frame.rows, static_cast<int>(frame.step),
                                 QImage::Format_RGB888);
            // A deep copy: the decoder reuses its buffer, and the GUI thread
            // gets an image nobody else writes to.
            const QImage image = wrapped.copy(calibwidgets::cropRect(wrapped.size(), m_cropMargin));
            setCurrentFrame(image);
            emit render(image);
            // Stays false across a reopening, so playBegin comes once per run and not once per
            // pass.
            if (first) {
                first = false;
                emit playBegin();
            }
            waitOnPlayThread(period);
        }
        capture.release();
    } catch (const std::exception& e) {
        NL_ERROR << "video play failed: " << e.what();
    } catch (...) {
        NL_ERROR << "video play failed";
    }
    emit playStatus(2);
    NL_INFO << "thread end";
}
