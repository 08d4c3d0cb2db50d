// The clip player on clips written by OpenCV, and the picture writer.

#include "TestSupport.h"
#include "VideoWidget.h"
#include "saveImgThread.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Red level of frame i of a test clip: far enough apart to survive the codec.
int redOf(int frame)
{
    return 30 + 50 * frame;
}

// A clip of frames frames, frame i filled with redOf(i).
QString writeClip(const nltest::TempDir& dir, const QString& name, int frames, double fps, cv::Size size = {64, 48})
{
    const QString path = dir.file(name);
    const bool avi = name.endsWith(QStringLiteral(".avi"));
    cv::VideoWriter writer(path.toStdString(),
                           avi ? cv::VideoWriter::fourcc('M', 'J', 'P', 'G') : cv::VideoWriter::fourcc('m', 'p', '4', 'v'),
                           fps, size);
    EXPECT_TRUE(writer.isOpened()) << path.toStdString();
    for (int i = 0; i < frames; ++i) {
        writer << cv::Mat(size, CV_8UC3, cv::Scalar(20, 20, redOf(i))); // BGR
    }
    writer.release();
    return path;
}

// What a player tells, recorded on the GUI thread.
struct Recorder
{
    QObject context;
    QList<int> statuses;
    QStringList errors;
    QList<QImage> frames;
    int begins = 0;

    explicit Recorder(VideoWidget& video)
    {
        QObject::connect(&video, &VideoWidget::playStatus, &context, [this](int s) { statuses << s; });
        QObject::connect(&video, &VideoWidget::playError, &context, [this](const QString& e) { errors << e; });
        QObject::connect(&video, &VideoWidget::render, &context, [this](const QImage& f) { frames << f; });
        QObject::connect(&video, &VideoWidget::playBegin, &context, [this] { ++begins; });
    }
};

int centreRed(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2).red();
}

} // namespace

TEST(VideoWidget, PlaysLoopsAndPauses)
{
    nltest::TempDir dir;
    const QString clip = writeClip(dir, QStringLiteral("step.mp4"), 4, 25.0);
    VideoWidget video;
    video.resize(320, 240);
    video.show();
    Recorder seen(video);

    video.play(clip);
    // Past the end of the file more than once, with one playBegin.
    ASSERT_TRUE(nltest::waitUntil([&] { return seen.frames.size() >= 10; }));
    EXPECT_EQ(seen.statuses.value(0), 1);
    EXPECT_EQ(seen.begins, 1);
    for (int i = 0; i < 10; ++i) {
        // Each frame its own image: earlier ones keep their content.
        EXPECT_NEAR(centreRed(seen.frames[i]), redOf(i % 4), 12) << i;
    }
    EXPECT_EQ(video.videoWidth(), 64);
    EXPECT_EQ(video.videoHeight(), 48);
    EXPECT_FALSE(video.viewLabel()->pixmap(Qt::ReturnByValue).isNull());

    video.setPaused(true);
    QTest::qWait(100); // a frame already on its way may still arrive
    const int held = seen.frames.size();
    QTest::qWait(300);
    EXPECT_EQ(seen.frames.size(), held);
    EXPECT_EQ(seen.statuses, QList<int>{1});

    // Stop while paused ends the run.
    video.stop();
    EXPECT_FALSE(video.isPlaying());
    ASSERT_TRUE(nltest::waitUntil([&] { return seen.statuses.size() == 2; }));
    EXPECT_EQ(seen.statuses.last(), 2);

    // Replay starts the same file from its first frame.
    seen.frames.clear();
    video.replay();
    ASSERT_TRUE(nltest::waitUntil([&] { return !seen.frames.isEmpty(); }));
    EXPECT_NEAR(centreRed(seen.frames.first()), redOf(0), 12);
    EXPECT_EQ(seen.begins, 2);
}

TEST(VideoWidget, RunEnds)
{
    nltest::TempDir dir;
    struct Case
    {
        const char* name;
        QString file; // empty: missing
        bool loop;
        int crop;
        QList<int> statuses;
        int frames;
        QSize frameSize;
    };
    const Case cases[] = {
        {"without loop, at the end", writeClip(dir, QStringLiteral("once.avi"), 3, 25.0), false, 0, {1, 2}, 3,
         {64, 48}},
        {"cropped", writeClip(dir, QStringLiteral("crop.mp4"), 2, 25.0, {160, 120}), false, 10, {1, 2}, 2,
         {140, 100}},
        // Under 1 fps: played at 25 fps rather than failing on the period.
        {"slow clip", writeClip(dir, QStringLiteral("slow.mp4"), 3, 0.5), false, 0, {1, 2}, 3, {64, 48}},
        {"missing file", QString(), true, 0, {3}, 0, {}},
    };
    for (const Case& c : cases) {
        VideoWidget video;
        video.resize(200, 150);
        Recorder seen(video);
        video.setLoop(c.loop);
        video.setCropMargin(c.crop);
        const QString file = c.file.isEmpty() ? dir.file(QStringLiteral("absent.mp4")) : c.file;
        video.play(file);
        ASSERT_TRUE(nltest::waitUntil([&] { return seen.statuses.size() == c.statuses.size(); })) << c.name;
        QTest::qWait(50);
        EXPECT_EQ(seen.statuses, c.statuses) << c.name;
        EXPECT_EQ(seen.frames.size(), c.frames) << c.name;
        if (!seen.frames.isEmpty()) {
            EXPECT_EQ(seen.frames.last().size(), c.frameSize) << c.name;
        }
        EXPECT_EQ(seen.errors, c.file.isEmpty() ? QStringList{QStringLiteral("video load error!")} : QStringList())
            << c.name;
        EXPECT_EQ(video.videoPath(), file) << c.name;
    }
}

TEST(VideoWidget, StillPicturesAndTeardownWhilePlaying)
{
    nltest::TempDir dir;
    VideoWidget video;
    video.resize(300, 300);
    QImage still(200, 100, QImage::Format_RGB32);
    still.fill(Qt::red);
    video.showImage(still);
    QTest::qWait(20);
    EXPECT_EQ(video.scaledFrameSize(), QSize(300, 150));
    video.resize(100, 300);
    EXPECT_EQ(video.scaledFrameSize(), QSize(100, 50));

    const QString png = dir.file(QStringLiteral("still.png"));
    ASSERT_TRUE(still.save(png));
    video.showImageFile(png);
    EXPECT_EQ(video.currentFrame().size(), QSize(200, 100));
    video.showImageFile(dir.file(QStringLiteral("none.png")));
    EXPECT_TRUE(video.currentFrame().isNull());

    // Deleting a playing widget joins its thread (the sanitizers watch).
    const QString clip = writeClip(dir, QStringLiteral("loop.mp4"), 4, 25.0);
    for (int i = 0; i < 3; ++i) {
        auto player = std::make_unique<VideoWidget>();
        player->play(clip);
        QTest::qWait(30 * i);
    }
}

TEST(saveImgThread, WritesEveryQueuedPicture)
{
    nltest::TempDir dir;
    QStringList paths;
    {
        saveImgThread writer;
        for (int i = 0; i < 6; ++i) {
            QImage image(32, 16, QImage::Format_RGB32);
            image.fill(QColor(i * 40, 0, 0));
            paths << dir.file(QStringLiteral("frame%1.png").arg(i));
            writer.addImage(paths.last(), image, QStringLiteral("png"));
        }
        // A picture that cannot be written does not stop the rest.
        writer.addImage(dir.file(QStringLiteral("no/such/folder.png")), QImage(4, 4, QImage::Format_RGB32),
                        QStringLiteral("png"));
        paths << dir.file(QStringLiteral("last.jpg"));
        writer.addImage(paths.last(), QImage(8, 8, QImage::Format_RGB32), QStringLiteral("jpg"));
    } // the destructor drains the queue
    for (int i = 0; i < paths.size(); ++i) {
        const QImage back(paths[i]);
        ASSERT_FALSE(back.isNull()) << paths[i].toStdString();
        if (i < 6) {
            EXPECT_EQ(back.pixelColor(0, 0).red(), i * 40);
        }
    }
}
