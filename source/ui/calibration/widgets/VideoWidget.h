#pragma once

#include <QFrame>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QLabel;

// Plays a short clip (or shows a still picture) scaled into the widget. The
// clip is decoded on a play thread of the widget's own, paced by its frame
// rate and, unless told otherwise, played again from the start at its end.
// Every public operation runs on the GUI thread; frames reach it queued, each
// as an image of its own.
class VideoWidget : public QFrame
{
    Q_OBJECT

public:
    explicit VideoWidget(QWidget* parent = nullptr);
    ~VideoWidget() override;

    // Stops any run, then plays path on a new play thread.
    void play(const QString& path);
    void replay();
    // Ends the run and joins the play thread.
    void stop();
    void setLoop(bool loop);
    void setPaused(bool paused);
    void setCropMargin(int margin);
    void showImage(const QImage& image);
    void showImageFile(const QString& path);
    void setAlignment(Qt::Alignment alignment);
    QSize scaledFrameSize();

    QString videoPath() const { return m_videoPath; }
    int videoWidth() const { return m_videoWidth.load(); }
    int videoHeight() const { return m_videoHeight.load(); }
    bool isPaused() const { return m_paused.load(); }
    bool isPlaying() const { return m_playThread.joinable(); }
    QImage currentFrame() const;
    QLabel* viewLabel() const { return m_viewLabel; }

signals:
    void render(QImage image);
    // 1 the file opened and playing starts, 2 the run ended, 3 the file did
    // not open.
    void playStatus(int status);
    void playError(QString message);
    void click(QPoint position);
    void playBegin();

public slots:
    void onRender(QImage image);
    // The play loop; runs on the play thread.
    void playImp(QString path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setCurrentFrame(const QImage& image);
    void showScaled(const QImage& image);
    // Sleeps up to ms on the play thread; returns early when stopped.
    void waitOnPlayThread(int ms);

    QString m_videoPath;
    std::atomic<int> m_videoWidth{1920};
    std::atomic<int> m_videoHeight{1080};
    mutable std::mutex m_frameMutex;
    QImage m_currentFrame; // guarded by m_frameMutex
    QLabel* m_viewLabel = nullptr;
    std::thread m_playThread;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_loop{true};
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_cropMargin{0};
    QSize m_scaledSize;
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
};
