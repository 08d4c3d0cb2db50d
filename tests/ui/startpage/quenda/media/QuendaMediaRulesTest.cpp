/*
 * Checks the helper rules for media files with tables of inputs and expected results: reading a
 * thumbnail's name, picking free file names, checking disk space, and working out selection,
 * progress and button places. The helpers are called directly on plain values. The unique-name
 * test is the one that needs real files, which it writes to a temporary folder.
 */
#include "QuendaMediaRules.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace mediarulestest {

using namespace quendamedia;

TEST(QuendaMediaRulesTest, RecordingLengthFromThumbnailName)
{
    // The digits run from "_duration" to the first dot, so "a_duration5.jpg.jpg" gives 5. Missing
    // or non-numeric digits give 0, and so does the twenty-digit value, which is beyond the
    // largest 64-bit number.
    const struct {
        const char* name;
        std::uint64_t seconds;
    } cases[] = {
        {"clip_duration75.jpg", 75},   {"clip_durationxx.jpg", 0},   {"clip_duration.jpg", 0},
        {"clip_duration3723.jpg", 3723}, {"clip.jpg", 0},            {"a_duration5.jpg.jpg", 5},
        {"clip_duration99999999999999999999.jpg", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thumbnailDuration(QString::fromUtf8(c.name)), c.seconds) << c.name;
    }
}

TEST(QuendaMediaRulesTest, ThumbnailOfARecording)
{
    // Names in byte order, as the listing holds them.
    const QStringList names = {"clip2_duration9.jpg", "clip_duration10.jpg", "clip_duration75.jpg", "other.jpg"};
    // "clip" matches the name at 1 but not "clip2_duration9.jpg" at 0, so the whole base name has
    // to stand before "_duration".
    EXPECT_EQ(thumbnailIndex(baseName("clip.mp4"), names), 1); // the first of two that match
    EXPECT_EQ(thumbnailIndex(baseName("clip2.mp4"), names), 0);
    EXPECT_EQ(thumbnailIndex(baseName("other.mp4"), names), -1); // no "_duration"
    EXPECT_EQ(baseName("a.b.mp4"), "a");
}

TEST(QuendaMediaRulesTest, UniqueNamesBesideExistingFiles)
{
    nltest::TempDir dir;
    for (const char* existing : {"a.png", "a(2).png", "clip.mp4", "notes"}) {
        nltest::writeAll(dir.file(existing), "1");
    }
    // Numbering starts at 2 and goes on until a name is free: "a.png" and "a(2).png" exist, so the
    // result is "a(3).png". The number goes before the extension, or at the end where there is
    // none.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"a.png", "a(3).png"}, {"clip.mp4", "clip(2).mp4"}, {"notes", "notes(2)"}, {"new.png", "new.png"}};
    for (const auto& c : cases) {
        EXPECT_EQ(uniqueFilePath(dir.file(c.name)), dir.file(c.expected)) << c.name;
    }
    // Paths already given to another file of the same save-as count as used.
    EXPECT_EQ(uniqueFilePath(dir.file("new.png"), {dir.file("new.png"), dir.file("new(2).png")}),
              dir.file("new(3).png"));
}

TEST(QuendaMediaRulesTest, MarkerFileNamesAreOnePlainName)
{
    // Separators of both kinds are removed while dots stay, and a name that is then empty or just
    // ".." falls back to "fuse".
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"A", "A.mkf"},        {"../../etc/x", "....etcx.mkf"}, {"a\\b", "ab.mkf"},
                 {"", "fuse.mkf"},      {"/", "fuse.mkf"},               {"..", "fuse.mkf"},
                 {"框架 1", "框架 1.mkf"}};
    for (const auto& c : cases) {
        const QString file = markerFileName(QString::fromUtf8(c.name));
        EXPECT_EQ(file, QString::fromUtf8(c.file)) << c.name;
        EXPECT_TRUE(isPlainFileName(file)) << c.name;
    }
    EXPECT_FALSE(isPlainFileName(".."));
    EXPECT_FALSE(isPlainFileName("a/b"));
}

TEST(QuendaMediaRulesTest, FreeSpaceKeepsOneGibibyte)
{
    const qint64 gib = 1073741824;
    // The bytes must be fewer than the space above one GiB: with 100 to spare, 99 fit and 100 do
    // not. A free value of -1 lets the copy through, while 0 refuses it.
    const struct {
        qint64 free;
        std::uint64_t bytes;
        bool fits;
    } cases[] = {{gib, 0, false},          {gib + 1, 0, true},        {gib + 100, 99, true},
                 {gib + 100, 100, false},  {0, 0, false},             {-1, 5, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(hasRoomFor(c.free, c.bytes), c.fits) << c.free << " " << c.bytes;
    }
}

TEST(QuendaMediaRulesTest, SelectionProgressAndButtonPlaces)
{
    QList<MediaFileInfo> rows = {MediaFileInfo(), MediaFileInfo(), MediaFileInfo()};
    EXPECT_EQ(selectionState(rows), Qt::Unchecked);
    rows[1].checked = true;
    EXPECT_EQ(selectionState(rows), Qt::PartiallyChecked);
    rows[0].checked = rows[2].checked = true;
    EXPECT_EQ(selectionState(rows), Qt::Checked);
    EXPECT_EQ(selectionState({}), Qt::Unchecked);

    // Division truncates, so 2 of 3 is 66, and 0 of 0 counts as done.
    EXPECT_EQ(progressPercent(1, 3), 33);
    EXPECT_EQ(progressPercent(2, 3), 66);
    EXPECT_EQ(progressPercent(3, 3), 100);
    EXPECT_EQ(progressPercent(0, 0), 100);

    // 110 plus 20 gives 130, while 50 is raised to the least width, 124.
    EXPECT_EQ(actionButtonWidth(50), 124);
    EXPECT_EQ(actionButtonWidth(110), 130);
    EXPECT_EQ(actionButtonPos(QSize(1000, 700), 124), QPoint(856, 630));
    EXPECT_EQ(centredPos(QSize(1000, 700), QSize(440, 101)), QPoint(280, 299));
}

} // namespace mediarulestest
