#pragma once

#include <QImage>
#include <QString>
#include <QThread>

#include <deque>
#include <mutex>

// Writes queued pictures to files in the background, in the order they were
// queued. The destructor writes whatever is still queued before it returns.
class saveImgThread : public QThread
{
public:
    saveImgThread();
    ~saveImgThread() override;

    void addImage(const QString& path, const QImage& image, const QString& format);

protected:
    void run() override;

private:
    struct Job
    {
        QString path;
        QImage image;
        QString format;
    };

    static void save(const Job& job);

    std::deque<Job> m_queue; // guarded by m_mutex
    std::mutex m_mutex;
};
