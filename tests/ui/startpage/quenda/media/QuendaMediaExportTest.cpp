/*
 * Tests listing a companion's recordings and screenshots, and copying chosen ones to a local
 * folder, at the level below the pages. A listing gives the rows to show and, separately, the
 * device items to fetch; an export needs both, with the wanted rows checked. Each export runs in
 * the background and reports its outcome in one SaveAsResult, which runToEnd waits for. Marker
 * files take the same route to the target folder, but come from a project on the local disk and
 * need no device.
 */
#include "CompanionFixture.h"
#include "NaloProject.h"
#include "QuendaFileExport.h"
#include "QuendaMediaListing.h"
#include "ScanSubProject.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>

namespace mediaexporttest {

using quendamedia::SaveAsResult;

// Encodes a plain picture in memory, so the device files hold real image data that the listing can
// decode and scale.
QByteArray picture(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A companion with two recordings (one with a thumbnail), their
// thumbnails and two screenshots.
void fillMedia(CompanionFixture& companion)
{
    companion.file("/ScreenRecordings/clip.mp4", QByteArray(3000, 'v'));
    companion.file("/ScreenRecordings/clip_duration75.jpg", picture(480, 270, "JPG"));
    companion.file("/ScreenRecordings/clip_duration80.jpg", picture(480, 270, "JPG")); // second match: unused
    companion.file("/ScreenRecordings/bare.mp4", QByteArray(100, 'b'));
    companion.file("/Screenshots/a.png", picture(960, 540, "PNG"));
    companion.file("/Screenshots/b.png", picture(64, 64, "PNG"));
}

// Joins both maps into the one that startMediaExport takes. Insert keeps an entry that is already
// there, so a recording would win over a screenshot with the same key.
std::map<std::string, mtp::PendingItem> allItems(const quendamedia::MediaListing& listing)
{
    std::map<std::string, mtp::PendingItem> items = listing.recordings;
    items.insert(listing.screenshots.begin(), listing.screenshots.end());
    return items;
}

// Checks the rows whose names were asked for. A name that matches no row is passed over without an
// error, so the totals checked later also confirm that the names were found.
QList<MediaFileInfo> checkedRows(const quendamedia::MediaListing& listing, const QStringList& names)
{
    QList<MediaFileInfo> rows = quendamedia::toModelRows(listing.rows);
    for (MediaFileInfo& row : rows) {
        row.checked = names.contains(row.name);
    }
    return rows;
}

// The spy sees only what is emitted from here on, so a caller must not let the run finish before
// this call. On a timeout the expectation fails and a default result is returned, which keeps the
// test from reading an empty spy.
SaveAsResult runToEnd(QuendaFileExport& exporter)
{
    QSignalSpy ended(&exporter, &QuendaFileExport::finished);
    EXPECT_TRUE(nltest::waitUntil([&]() { return !ended.isEmpty(); }, 20000));
    return ended.isEmpty() ? SaveAsResult() : ended.first().first().value<SaveAsResult>();
}

TEST(QuendaMediaExportTest, ListsRecordingsWithThumbnailsAndScreenshots)
{
    CompanionFixture companion;
    fillMedia(companion);
    auto manager = companion.manager();
    ASSERT_TRUE(manager->ensureDeviceOpen());
    nltest::TempDir root;
    const quendamedia::MediaListing listing = quendamedia::listMediaFiles(*manager, root.path());
    ASSERT_TRUE(listing.ok);
    ASSERT_EQ(listing.rows.size(), 4);

    const MediaFileInfo& bare = listing.rows[0].info;
    // Recordings come before screenshots, and by name within their group, so bare.mp4 is first
    // although it was written after clip.mp4.
    EXPECT_EQ(bare.name, "bare.mp4");
    EXPECT_EQ(bare.kind, MediaFileInfo::ScreenRecording);
    // The length comes from the name of the thumbnail. Without one it is unknown, given as -1 with
    // an empty text.
    EXPECT_EQ(bare.duration, -1);
    EXPECT_TRUE(bare.durationText.isEmpty());
    EXPECT_TRUE(listing.rows[0].picture.isNull());

    const MediaFileInfo& clip = listing.rows[1].info;
    EXPECT_EQ(clip.name, "clip.mp4");
    EXPECT_EQ(clip.size, 3000);
    EXPECT_GT(clip.time, 0u);
    // Taken from clip_duration75.jpg: 75 seconds, shown as 01:15. The second match with 80 is left
    // aside.
    EXPECT_EQ(clip.duration, 75);
    EXPECT_EQ(clip.durationText, "01:15");
    EXPECT_TRUE(clip.thumbnailPath.endsWith("clip_duration75.jpg"));
    // The picture was 480 wide and the screenshot below 960; both are brought to 240 for the rows.
    EXPECT_EQ(listing.rows[1].picture.width(), 240);
    EXPECT_FALSE(QFileInfo::exists(clip.filePath)) << "recordings are not copied by the listing";

    const MediaFileInfo& shot = listing.rows[2].info;
    EXPECT_EQ(shot.name, "a.png");
    EXPECT_EQ(shot.kind, MediaFileInfo::Screenshot);
    // Screenshots, unlike recordings, are fetched during the listing and lie below the given root
    // folder.
    EXPECT_TRUE(QFileInfo::exists(shot.filePath));
    EXPECT_TRUE(shot.filePath.startsWith(root.path()));
    EXPECT_EQ(listing.rows[2].picture.width(), 240);
    EXPECT_EQ(listing.recordings.size(), 2u);
    EXPECT_EQ(listing.screenshots.size(), 2u);
}

TEST(QuendaMediaExportTest, SavesBesideSameNamesAndCountsFailures)
{
    // b.png fails to read after 10 bytes.
    CompanionFixture companion("\"faults\": {\"readError\": [{\"path\": \"/Screenshots/b.png\", \"afterBytes\": 10}]}");
    fillMedia(companion);
    auto manager = companion.manager();
    ASSERT_TRUE(manager->ensureDeviceOpen());
    nltest::TempDir root;
    const quendamedia::MediaListing listing = quendamedia::listMediaFiles(*manager, root.path());

    struct Case {
        const char* what;
        QStringList chosen;
        QStringList present; // in the target before
        QStringList written;
        int failed;
    };
    // In the first case a.png and a(2).png are taken, so the copy becomes a(3).png, while clip.mp4
    // needs just one step to clip(2).mp4. In the second, b.png breaks off in the middle and the
    // file after it must still be copied.
    const Case cases[] = {
        {"same names", {"a.png", "clip.mp4"}, {"a.png", "a(2).png", "clip.mp4"}, {"a(3).png", "clip(2).mp4"}, 0},
        {"a failing read", {"a.png", "b.png", "bare.mp4"}, {}, {"a.png", "bare.mp4"}, 1},
    };
    for (const Case& c : cases) {
        nltest::TempDir target;
        for (const QString& name : c.present) {
            nltest::writeAll(target.file(name), "mine");
        }
        QuendaFileExport exporter(manager.get());
        exporter.setFreeSpaceProbe([](const QString&) { return qint64(8) << 30; });
        QSignalSpy progress(&exporter, &QuendaFileExport::progress);
        ASSERT_TRUE(exporter.startMediaExport(checkedRows(listing, c.chosen), allItems(listing), target.path()));
        const SaveAsResult result = runToEnd(exporter);
        EXPECT_EQ(result.total, c.chosen.size()) << c.what;
        EXPECT_EQ(result.failed, c.failed) << c.what;
        EXPECT_FALSE(result.cancelled || result.outOfSpace) << c.what;
        for (const QString& name : c.written) {
            // The files laid out beforehand hold the four bytes of "mine", so a larger size shows
            // that this is a copy from the device.
            EXPECT_TRUE(QFileInfo(target.file(name)).size() > 4) << c.what << " " << name.toStdString();
        }
        for (const QString& name : c.present) {
            EXPECT_EQ(nltest::readAll(target.file(name)), "mine") << c.what;
        }
        // The exact count rules out a partial file left over from the failed read.
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), c.present.size() + c.written.size()) << c.what;
        ASSERT_FALSE(progress.isEmpty());
        // A failed file moves the progress on too: in the second case it ends at 3 although two
        // files were written.
        EXPECT_EQ(progress.last().at(0).toInt(), c.chosen.size()) << c.what;
    }
}

TEST(QuendaMediaExportTest, OutOfSpaceCopiesNothing)
{
    CompanionFixture companion;
    fillMedia(companion);
    auto manager = companion.manager();
    ASSERT_TRUE(manager->ensureDeviceOpen());
    nltest::TempDir root;
    const quendamedia::MediaListing listing = quendamedia::listMediaFiles(*manager, root.path());
    nltest::TempDir target;
    QuendaFileExport exporter(manager.get());
    // Exactly 1 GiB more than the file needs is still refused, so the free space has to exceed
    // that sum.
    exporter.setFreeSpaceProbe([](const QString&) { return qint64(1073741824) + 3000; }); // clip is 3000 bytes
    // Starting succeeds even so. The lack of space is found during the run and reported through
    // the result, not through this return value.
    ASSERT_TRUE(exporter.startMediaExport(checkedRows(listing, {"clip.mp4"}), allItems(listing), target.path()));
    const SaveAsResult result = runToEnd(exporter);
    EXPECT_TRUE(result.outOfSpace);
    EXPECT_TRUE(QDir(target.path()).isEmpty());
}

TEST(QuendaMediaExportTest, CancelReturnsAtOnceAndStopsBeforeTheNextFile)
{
    CompanionFixture companion("\"readBytesPerSecond\": 20000");
    for (const char* name : {"r1.mp4", "r2.mp4", "r3.mp4"}) {
        companion.file(QStringLiteral("/ScreenRecordings/") + name, QByteArray(10000, 'r')); // 0.5 s each
    }
    auto manager = companion.manager();
    ASSERT_TRUE(manager->ensureDeviceOpen());
    nltest::TempDir root;
    const quendamedia::MediaListing listing = quendamedia::listMediaFiles(*manager, root.path());
    nltest::TempDir target;
    QuendaFileExport exporter(manager.get());
    exporter.setFreeSpaceProbe([](const QString&) { return qint64(8) << 30; });
    QSignalSpy progress(&exporter, &QuendaFileExport::progress);
    ASSERT_TRUE(exporter.startMediaExport(checkedRows(listing, {"r1.mp4", "r2.mp4", "r3.mp4"}), allItems(listing),
                                          target.path()));
    // Waits until the copy is under way, so that the cancel meets a running transfer and not one
    // that has yet to begin.
    ASSERT_TRUE(nltest::waitUntil([&]() { return !progress.isEmpty(); }));
    QElapsedTimer clock;
    clock.start();
    exporter.cancel();
    // Waiting for the file in progress could take up to 500 ms, so a bound of 400 tells an
    // immediate return from one that waits.
    EXPECT_LT(clock.elapsed(), 400) << "the cancel waited for the copy"; // a file takes 0.5 s
    // The worker is still busy after cancel has returned. The run is over only with the finished
    // signal.
    EXPECT_TRUE(exporter.isRunning());
    const SaveAsResult result = runToEnd(exporter);
    EXPECT_TRUE(result.cancelled);
    EXPECT_LT(QDir(target.path()).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(exporter.isRunning());
}

TEST(QuendaMediaExportTest, MarkerRowsAndTheirCopy)
{
    nltest::TempDir dir;
    QDir().mkpath(dir.file("Proj"));
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::NaloProject::create(dir.fileStd("Proj"), "Proj", project), 0);
    struct Node {
        const char* name;
        int type;
        bool markerFile;
    };
    // Type 5 goes to the frameworks and type 4 to the measurements, while type 2 is left out
    // although it has a marker file. The name A occurs twice to force numbering, and the last node
    // has a path in its name and no file.
    const Node nodes[] = {{"scan", 2, true}, {"A", 5, true}, {"meas", 4, true}, {"A", 5, true}, {"../B", 5, false}};
    for (const Node& n : nodes) {
        std::shared_ptr<nl::ScanSubProject> sub;
        ASSERT_EQ(project->createScanSubProject(n.name, nullptr, sub), 0);
        sub->setType(n.type);
        if (n.markerFile) {
            nltest::writeAll(QString::fromStdString(sub->directory()) + "/fuse.mkf", QByteArray(n.name) + " marks");
        }
    }
    QList<quendamedia::ListedRow> measurements;
    QList<quendamedia::ListedRow> frameworks;
    quendamedia::collectMarkerFiles(project, measurements, frameworks);
    ASSERT_EQ(measurements.size(), 1);
    // Both A nodes and the one without a marker file: a missing file does not keep a row out, it
    // shows up as a failure when copying.
    ASSERT_EQ(frameworks.size(), 3);
    EXPECT_EQ(measurements[0].info.name, "meas");
    EXPECT_EQ(measurements[0].info.kind, MediaFileInfo::FrameworkEntry);
    EXPECT_EQ(frameworks[0].info.kind, MediaFileInfo::FrameworkEntryOther);
    EXPECT_EQ(frameworks[0].info.size, QByteArray("A marks").size());
    EXPECT_TRUE(frameworks[0].info.filePath.endsWith("/fuse.mkf"));

    // Both "A" and the one without a file, into a folder that holds A.mkf.
    nltest::TempDir target;
    nltest::writeAll(target.file("A.mkf"), "mine");
    QList<MediaFileInfo> rows = quendamedia::toModelRows(frameworks);
    for (MediaFileInfo& row : rows) {
        row.checked = true;
    }
    // No manager is needed, as marker files are copied from the local disk.
    QuendaFileExport exporter(nullptr);
    QSignalSpy progress(&exporter, &QuendaFileExport::progress);
    ASSERT_TRUE(exporter.startMarkerCopy(rows, target.path()));
    const SaveAsResult result = runToEnd(exporter);
    EXPECT_EQ(result.total, 3);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(nltest::readAll(target.file("A.mkf")), "mine");
    // A.mkf is taken, so the two rows named A become A(2).mkf and A(3).mkf. The second must see
    // the first one's copy as taken.
    EXPECT_EQ(nltest::readAll(target.file("A(2).mkf")), "A marks");
    EXPECT_EQ(nltest::readAll(target.file("A(3).mkf")), "A marks");
    // The user's file and two copies. The row without a marker file leaves nothing in the target.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), 3);
    // One report for each row, the failed one included.
    ASSERT_EQ(progress.size(), 3);
    EXPECT_EQ(progress[2].at(0).toInt(), 3);
}

} // namespace mediaexporttest
