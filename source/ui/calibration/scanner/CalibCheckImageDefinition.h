#pragma once

#include "CalibFrameImages.h"

#include <QString>
#include <QThread>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nl {
class Logger;
}

// The thread that writes the captures of a calibration run as raw image
// files: for each queued group it picks the sharpest capture and writes its
// images ("dataL<n>.bin", "dataR<n>.bin", "data-<n>.bin"), then the linked
// groups queued with it for the same capture. stopAndFlush returns once
// every queued group is on disk.
//
// Linked groups are bound to the main group queued after them when that
// group is queued, so the capture they are written from never depends on
// how far the thread has got. Files are written through a temporary file
// and a rename; a file that cannot be written is logged and skipped.
class CalibCheckImageDefinition : public QThread
{
public:
    struct CheckFrameSet
    {
        QString dir;
        std::vector<CalibFrameImages> frames;
        int number = 0;
        QString prefix;
        // The linked groups written with this (main) group's choice, in
        // the order they were queued.
        std::vector<CheckFrameSet> linked;
    };

    CalibCheckImageDefinition();
    ~CalibCheckImageDefinition() override;

    // Queues a main group and starts the thread when it is not running.
    void addFrames(const QString& dir, const std::vector<CalibFrameImages>& frames, int number);
    // Queues a linked group (written with the next main group's choice);
    // never starts the thread.
    void addLinkedFrames(const QString& dir, const std::vector<CalibFrameImages>& frames, int number,
                         const QString& prefix);
    // Writes everything queued and ends the thread.
    void stopAndFlush();

protected:
    void run() override;

private:
    int findSharpestFrame(const CheckFrameSet& group);
    // Writes a main group and its linked groups (the chosen capture).
    void writeGroup(const CheckFrameSet& group);
    // Writes every queued main group; queueLock held by the caller.
    void flushQueued();
    void saveFrames(const CheckFrameSet& group, int index, const QString& prefix);
    bool printImageData(const QImage& image, const QString& path, int type);
    bool printGrayImageData(const QImage& image, const QString& path);

    std::shared_ptr<nl::Logger> logger;
    std::deque<CheckFrameSet> mainQueue;
    std::deque<CheckFrameSet> linkedQueue;
    std::mutex queueLock;
};
