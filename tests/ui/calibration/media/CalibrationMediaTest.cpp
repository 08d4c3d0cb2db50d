// The media of the calibration window: every clip and picture the step
// guides name lies beside the program and can be played; the drawing tool
// reports a failure as one; the built-in pictures are resources.

#include "CalibStepGuides.h"
#include "CalibrationMainPage.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QSet>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

namespace {

struct NamedMedia
{
    QString path;
    bool isImage = false;
};

// Every file the filled table names, each once.
QList<NamedMedia> mediaOfTable(const CalibStepGuideTable& table, int& entries)
{
    QList<NamedMedia> out;
    QSet<QString> seen;
    auto add = [&](const QString& path, bool isImage) {
        if (!seen.contains(path)) {
            seen.insert(path);
            out.append({path, isImage});
        }
    };
    entries = 0;
    for (const auto& [device, boards] : table) {
        for (const auto& [board, guide] : boards) {
            ++entries;
            for (int i = 0; i < 5; ++i) {
                add(guide.stepVideos[i], false);
                add(guide.tipVideos[i], false);
            }
            for (const CalibCheckTip& tip : guide.checkTips) {
                add(tip.path, tip.isImage);
            }
        }
    }
    return out;
}

} // namespace

TEST(CalibrationMedia, EveryFileOfTheStepGuidesLiesBesideTheProgramAndPlays)
{
    CalibStepGuideTable& table = calibStepGuides();
    fillCalibStepGuides(table);
    int entries = 0;
    QList<NamedMedia> media = mediaOfTable(table, entries);
    ASSERT_EQ(entries, 20);
    // The far-camera preparation's clip, in the one spelling of its folder.
    media.append({calibMediaFolder() + QStringLiteral("/quendaF/checkTipPlate.mp4"), false});
    media.append({calibFarCameraClip(), false});

    const QString folder = calibMediaFolder();
    EXPECT_TRUE(QFileInfo(folder).isAbsolute());
    EXPECT_TRUE(folder.startsWith(QCoreApplication::applicationDirPath()));
    int clips = 0;
    // Families share clips: files with the same bytes are decoded once.
    QSet<QByteArray> decoded;
    for (const NamedMedia& m : media) {
        SCOPED_TRACE(m.path.toStdString());
        ASSERT_FALSE(m.path.isEmpty());
        EXPECT_TRUE(m.path.startsWith(folder + QLatin1Char('/')));
        ASSERT_TRUE(QFileInfo(m.path).isFile());
        const QByteArray bytes = nltest::readAll(m.path);
        ASSERT_FALSE(bytes.isEmpty());
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        if (decoded.contains(digest)) {
            continue;
        }
        decoded.insert(digest);
        if (m.isImage) {
            const QImage image(m.path);
            EXPECT_FALSE(image.isNull());
            continue;
        }
        ++clips;
        cv::VideoCapture clip(m.path.toStdString());
        ASSERT_TRUE(clip.isOpened());
        EXPECT_GE(clip.get(cv::CAP_PROP_FPS), 1.0);
        EXPECT_GE(clip.get(cv::CAP_PROP_FRAME_COUNT), 1.0);
        cv::Mat frame;
        ASSERT_TRUE(clip.read(frame));
        EXPECT_FALSE(frame.empty());
    }
    EXPECT_GT(clips, 0);

    // The build's run of the tool left no half-written file behind.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.suffix() == QLatin1String("mp4") || file.suffix() == QLatin1String("png")) {
            EXPECT_FALSE(file.fileName().startsWith(QLatin1Char('.'))) << file.filePath().toStdString();
            EXPECT_GT(file.size(), 0) << file.filePath().toStdString();
        }
    }
}

TEST(CalibrationMedia, TheDrawingToolReportsWhatItCannotWrite)
{
    nltest::TempDir dir;
    // A file where the output folder should be.
    ASSERT_TRUE(nltest::writeAll(dir.file(QStringLiteral("plain")), "x"));
    // A folder where the first clip should be: drawn, then not renamed.
    const QString blocked = dir.file(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/tosk/step0.mp4")));

    struct Case
    {
        QStringList arguments;
        int exitCode;
    };
    const Case cases[] = {
        {{QStringLiteral("clips"), dir.file(QStringLiteral("plain")) + QStringLiteral("/res")}, 1},
        {{QStringLiteral("pictures"), dir.file(QStringLiteral("plain")) + QStringLiteral("/calib")}, 1},
        {{QStringLiteral("clips"), blocked}, 1},
        {{QStringLiteral("clips")}, 2},
        {{QStringLiteral("movies"), dir.path()}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess tool;
        tool.start(QStringLiteral(CALIBMEDIA_TOOL), c.arguments);
        ASSERT_TRUE(tool.waitForFinished(120000));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), c.exitCode);
        EXPECT_FALSE(tool.readAllStandardError().trimmed().isEmpty());
    }
    // The failed clip left neither a temporary file nor a clip in its place.
    const QStringList left = QDir(blocked + QStringLiteral("/tosk")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

TEST(CalibrationMedia, BuiltInPicturesAreResources)
{
    calibui::ensureResources();
    const char* names[] = {"tip.png",    "ok.png",      "img_scan_light.png", "icon_camera_next.png",
                           "highok.png", "inhighok.png", "stepOk.png",         "calibVideoPlay.png"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QPixmap picture(QStringLiteral(":/res/calib/") + QLatin1String(name));
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.hasAlphaChannel());
    }
    // The button shows the info icon at 24 x 24, its own size.
    EXPECT_EQ(QPixmap(QStringLiteral(":/res/calib/tip.png")).size(), QSize(24, 24));
}
