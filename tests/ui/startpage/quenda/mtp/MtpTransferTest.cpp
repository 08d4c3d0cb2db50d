/*
 * Runs device managers against simulated companions and checks what ends up on the local disk and
 * which signals go out. The usual path is ensureDeviceOpen, then load, which lists a device folder
 * into groups of pending items, then transfer, which copies them and reports through signals. For
 * a single flat folder, collectFiles and copyFiles play those two parts. Device files, read faults
 * and odd names come from the fixture, so broken reads and hostile names are repeatable. Removal
 * tests call registerDeviceEvents after opening, as it fails on a closed device.
 */
#include "CompanionFixture.h"
#include "MtpRules.h"
#include "MtpText.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <csignal>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

std::set<std::string> names(const std::map<std::string, mtp::PendingItem>& items)
{
    std::set<std::string> out;
    for (const auto& e : items) {
        out.insert(e.first);
    }
    return out;
}

// Local paths of a load's files, relative to root.
std::set<std::string> listed(const std::vector<std::vector<mtp::PendingItem>>& groups, const std::string& root)
{
    std::set<std::string> out;
    for (const auto& group : groups) {
        for (const mtp::PendingItem& item : group) {
            // The extra 1 drops the separator after root, so each local path has to start with
            // root, given without a trailing slash.
            out.insert(mtp::toUtf8(item.localPath).substr(root.size() + 1));
        }
    }
    return out;
}

QByteArray bytes(int n, char c = 'x')
{
    return QByteArray(n, c);
}

// Signals of an import, recorded in order.
struct ImportLog
{
    std::vector<int> ratios;
    std::vector<bool> finished;
    QObject context; // the connections end with the log
    // Create the log before calling transfer, or the signals are missed. The lambdas hold this, so
    // the log has to stay where it was built.
    explicit ImportLog(MtpDeviceManagerBase& m)
    {
        QObject::connect(&m, &MtpDeviceManagerBase::sigTransferedBytesRatio, &context,
                         [this](int p) { ratios.push_back(p); });
        QObject::connect(&m, &MtpDeviceManagerBase::sigTransferFinished, &context,
                         [this](bool ok) { finished.push_back(ok); });
    }
};

} // namespace

TEST(MtpTransfer, PlugMarkerOpensWatchesAndRemovesTheDevice)
{
    CompanionFixture fx(std::string(), false);
    auto m = fx.manager();
    EXPECT_FALSE(m->ensureDeviceOpen());
    // Watching needs an open device, so this fails as long as the marker is absent.
    EXPECT_FALSE(m->registerDeviceEvents());
    fx.plug();
    ASSERT_TRUE(m->ensureDeviceOpen());
    EXPECT_TRUE(m->m_connected);
    // The direct connection runs the lambda in whichever thread emits, without an event loop, so
    // the counter is atomic.
    std::atomic<int> removals{0};
    QObject::connect(m.get(), &MtpDeviceManagerBase::sigDeviceDisconnect, m.get(), [&] { ++removals; },
                     Qt::DirectConnection);
    ASSERT_TRUE(m->registerDeviceEvents());
    EXPECT_FALSE(m->registerDeviceEvents()); // already watching
    // The USB prefix in the description's serial has been stripped here.
    EXPECT_EQ(m->m_deviceInfo.serialNumber, "QSIM0000000011M2");
    EXPECT_EQ(m->m_deviceInfo.batteryLevel, 57);
    EXPECT_FLOAT_EQ(m->m_deviceInfo.totalGB, 256.0f);
    EXPECT_FLOAT_EQ(m->m_deviceInfo.freeGB, 94.0f);
    EXPECT_EQ(m->listChildren("DEVICE").size(), 1u);

    fx.unplug();
    // The link learns of the absent marker by polling, so the test waits up to 3 s for the signal
    // before it looks at the state.
    ASSERT_TRUE(nltest::waitUntil([&] { return removals.load() == 1; }, 3000));
    EXPECT_FALSE(m->m_connected);
    EXPECT_TRUE(m->listChildren("DEVICE").empty());
    EXPECT_FALSE(m->ensureDeviceOpen());
    fx.plug();
    // The same manager can open the device again once the marker is back, and doing so counts no
    // second removal.
    EXPECT_TRUE(m->ensureDeviceOpen());
    EXPECT_EQ(removals.load(), 1);
}

TEST(MtpTransfer, OnlyTheExactCompanionNameIsOpened)
{
    for (const char* json : {"\"name\": \"quenda\"", "\"name\": \"QUENDA Pro\"", "\"name\": \"\", \"model\": \"X\""}) {
        CompanionFixture fx(json);
        EXPECT_FALSE(fx.manager()->ensureDeviceOpen()) << json;
    }
    CompanionFixture fx("\"name\": \"\", \"model\": \"QUENDA\"");
    EXPECT_TRUE(fx.manager()->ensureDeviceOpen());
}

TEST(MtpTransfer, DescriptionsThatDoNotReadAreRefused)
{
    // Each row breaks one rule, and the reason has to mention it: a battery above 100, a serial
    // that does not end in the sub type, more free space than total, or a fault entry without its
    // path or name.
    struct Case
    {
        const char* text;
        const char* why;
    } cases[] = {
        {"{", "does not read"},
        {"[]", "not an object"},
        {"{\"battery\": 101}", "battery"},
        {"{\"subType\": \"1M2\", \"serial\": \"QSIM0000000012M3\"}", "subType"},
        {"{\"storage\": {\"totalGB\": 1, \"freeGB\": 2}}", "freeGB"},
        {"{\"faults\": {\"readError\": [{\"afterBytes\": 3}]}}", "path"},
        {"{\"faults\": {\"oddNames\": [{\"text\": \"a\"}]}}", "name"},
        {"{\"faults\": {\"unplugAfterBytes\": -1}}", "unplugAfterBytes"},
    };
    for (const Case& c : cases) {
        mtp::SimulatedCompanion d;
        std::string why;
        EXPECT_FALSE(mtp::SimulatedCompanion::parse(c.text, "/base", "q", d, why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
    mtp::SimulatedCompanion d;
    std::string why;
    // Members left out get defaults: the serial ends in the sub type, and the storage folder and
    // marker derive from the base folder and the id "q".
    ASSERT_TRUE(mtp::SimulatedCompanion::parse("{\"subType\": \"2M3\"}", "/base", "q", d, why)) << why;
    EXPECT_EQ(d.serial, "QSIM0000000012M3");
    EXPECT_EQ(d.content, "/base/q");
    EXPECT_EQ(d.plugMarker, "/base/q.plugged");
}

TEST(MtpTransfer, CollectFilesMatchesWholeNamesAndSkipsHostileOnes)
{
    // The odd names are served by the simulation, since a real folder could not hold a file called
    // ".." or one with a slash in its name.
    CompanionFixture fx("\"faults\": {\"oddNames\": ["
                        "{\"folder\": \"/Screenshots\", \"name\": \"../up.png\", \"text\": \"evil\"},"
                        "{\"folder\": \"/Screenshots\", \"name\": \"a/b.png\", \"text\": \"evil\"},"
                        "{\"folder\": \"/Screenshots\", \"name\": \"..\", \"text\": \"evil\"}]}");
    fx.file("/Screenshots/a.png", "png");
    fx.file("/Screenshots/a.png.bak", "bak");
    fx.file("/Screenshots/.png", "dot");
    fx.file("/Screenshots/empty.png", "");
    fx.file("/Screenshots/deeper/c.png", "not entered");
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());

    // "a.png.bak" fails at the "$", and ".png" fails at "(.+)", which needs a character before the
    // dot. Even the empty pattern leaves out the empty file, the hostile names and the file in the
    // subfolder.
    struct Case
    {
        const char* pattern;
        std::set<std::string> names;
    } cases[] = {
        {"", {"a.png", "a.png.bak", ".png"}},
        {"(.+)\\.png$", {"a.png"}},
        {"[", {}}, // a pattern that does not compile collects nothing
    };
    for (const Case& c : cases) {
        std::map<std::string, mtp::PendingItem> items;
        m->collectFiles("/Screenshots", fx.localStd("shots"), &items, c.pattern);
        EXPECT_EQ(names(items), c.names) << c.pattern;
    }
    std::map<std::string, mtp::PendingItem> items;
    m->collectFiles("/Screenshots", fx.localStd("shots"), &items, "");
    const mtp::PendingItem& a = items.at("a.png");
    EXPECT_EQ(mtp::toUtf8(a.localPath), fx.localStd("shots/a.png"));
    EXPECT_EQ(a.size, 3u);
    EXPECT_GT(a.modifiedSecs, 0);
    EXPECT_EQ(a.modifiedSecs, QFileInfo(fx.root() + "/device/Screenshots/a.png").lastModified().toSecsSinceEpoch());

    // The copy: three entries, one complete already: four progress calls.
    nltest::writeAll(fx.local("shots/a.png.bak"), "bak");
    mtp::TransferStats stats{3, 7};
    std::vector<std::tuple<std::string, int, int, int>> calls;
    const int failed = m->copyFiles(&stats, &items, [&](std::wstring p, int done, int total, int left) {
        calls.emplace_back(mtp::toUtf8(p), done, total, left);
    }, true);
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(calls.size(), 4u);
    // Items go in name order, ".png", "a.png", "a.png.bak", so the file that was already complete
    // comes last. It still counts towards the progress: 3 of 3, with no seconds left.
    EXPECT_EQ(calls.back(), std::make_tuple(fx.localStd("shots/a.png.bak"), 3, 3, 0));
    EXPECT_EQ(nltest::readAll(fx.local("shots/a.png")), "png");
    EXPECT_EQ(QFileInfo(fx.local("shots/a.png")).lastModified().toSecsSinceEpoch(), a.modifiedSecs);
    EXPECT_FALSE(QFileInfo::exists(fx.root() + "/up.png"));
    // Joined to the shots folder, "../up.png" would have landed here.
    EXPECT_FALSE(QFileInfo::exists(fx.local("up.png")));

    std::map<std::string, mtp::PendingItem> none;
    int noCalls = 0;
    m->copyFiles(&stats, &none, [&](std::wstring, int, int, int) { ++noCalls; }, false);
    EXPECT_EQ(noCalls, 0);
}

TEST(MtpTransfer, PreviewSkipsBulkyDataAndImportTakesEverything)
{
    CompanionFixture fx;
    for (const char* f : {"Scan.nalo", "scan.ply", "run.log", "frame.jpg", "model.PLY", "dump/d.bin",
                          "cache/c.bin", "algo_param_v2/p.bin", "sub/preview.png"}) {
        fx.file(QString("/Projects/Scan/") + f, "data");
    }
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());

    mtp::TransferStats preview;
    std::vector<std::vector<mtp::PendingItem>> groups;
    // An empty project list takes every project under the folder, and the last argument turns on
    // the preview filter.
    m->load("/Projects", fx.localStd("mirror"), preview, groups, {}, true);
    EXPECT_EQ(listed(groups, fx.localStd("mirror")),
              (std::set<std::string>{"Scan/Scan.nalo", "Scan/model.PLY", "Scan/sub/preview.png"}));
    EXPECT_EQ(preview.fileCount, 3);
    // A skipped folder is not created locally either.
    EXPECT_FALSE(QFileInfo::exists(fx.local("mirror/Scan/dump")));

    mtp::TransferStats all;
    groups.clear();
    QDir().mkpath(fx.local("import"));
    m->load("/Projects", fx.localStd("import"), all, groups, {{"Scan", "Scan"}}, false);
    // The import has no filter: nine files of four bytes each make 36 bytes.
    EXPECT_EQ(all.fileCount, 9);
    EXPECT_EQ(all.totalBytes, 36u);
}

TEST(MtpTransfer, DeviceAndLocalNamesStayApart)
{
    CompanionFixture fx;
    fx.file("/Projects/Scan/Scan.nalo", "scan");
    fx.file("/Projects/Gear(2)/Gear(2).nalo", "gear");
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    // A project reference is a device name and a local name. "Scan" goes into the folder "Scan(2)"
    // while the file inside keeps its name, and "Gear(2)" is looked up on the device as it stands,
    // its number not stripped.
    struct Case
    {
        mtp::ProjectRef project;
        const char* localFile;
        const char* data;
    } cases[] = {
        {{"Scan", "Scan(2)"}, "Scan(2)/Scan.nalo", "scan"},
        {{"Gear(2)", "Gear(2)"}, "Gear(2)/Gear(2).nalo", "gear"},
    };
    for (const Case& c : cases) {
        mtp::TransferStats stats;
        std::vector<std::vector<mtp::PendingItem>> groups;
        m->load("/Projects", fx.localStd(), stats, groups, {c.project}, false);
        ImportLog log(*m);
        m->transfer(&stats, groups, false);
        EXPECT_EQ(nltest::readAll(fx.local(c.localFile)), c.data) << c.localFile;
        EXPECT_EQ(log.finished, std::vector<bool>{true}) << c.localFile;
    }
}

TEST(MtpTransfer, HostileNamesAreSkipped)
{
    // Joined to mirror/Scan, "../../escape.nalo" would leave the mirror and land in the local
    // folder. The other names are ".." itself, one with a slash inside and an absolute one.
    CompanionFixture fx("\"faults\": {\"oddNames\": ["
                        "{\"folder\": \"/Projects/Scan\", \"name\": \"../../escape.nalo\", \"text\": \"evil\"},"
                        "{\"folder\": \"/Projects/Scan\", \"name\": \"..\", \"isFolder\": true},"
                        "{\"folder\": \"/Projects/Scan\", \"name\": \"a/b\", \"text\": \"evil\"},"
                        "{\"folder\": \"/Projects\", \"name\": \"/abs\", \"isFolder\": true}]}");
    fx.file("/Projects/Scan/Scan.nalo", "scan");
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    mtp::TransferStats stats;
    std::vector<std::vector<mtp::PendingItem>> groups;
    m->load("/Projects", fx.localStd("mirror"), stats, groups, {}, true);
    EXPECT_EQ(listed(groups, fx.localStd("mirror")), std::set<std::string>{"Scan/Scan.nalo"});
    m->transfer(&stats, groups, true);
    EXPECT_FALSE(QFileInfo::exists(fx.local("escape.nalo")));
    EXPECT_FALSE(QFileInfo::exists(fx.root() + "/escape.nalo"));

    // A local name that is no plain component gives an empty project.
    for (const mtp::ProjectRef& bad : {mtp::ProjectRef{"Scan", ".."}, mtp::ProjectRef{"Scan", "a/b"},
                                       mtp::ProjectRef{"..", "x"}}) {
        mtp::TransferStats s;
        std::vector<std::vector<mtp::PendingItem>> g;
        m->load("/Projects", fx.localStd("import"), s, g, {bad}, false);
        // A refused project still yields its group, just an empty one. The third row is refused
        // for its device name, the first two for their local names.
        ASSERT_EQ(g.size(), 1u);
        EXPECT_TRUE(g.front().empty()) << bad.localName;
    }
    EXPECT_FALSE(QFileInfo::exists(fx.local("import")));
}

TEST(MtpTransfer, ImportProgressAndPerProjectResult)
{
    // Reading f3.bin breaks after 2 of its 13 bytes.
    CompanionFixture fx("\"faults\": {\"readError\": [{\"path\": \"/Projects/Bad/f3.bin\", \"afterBytes\": 2}]}");
    for (int i = 0; i < 10; ++i) {
        fx.file(QString("/Projects/Good/f%1.bin").arg(i), bytes(10 + i));
        fx.file(QString("/Projects/Bad/f%1.bin").arg(i), bytes(10 + i));
    }
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    struct Case
    {
        // Each of the ten files is worth 8 points on top of 20, so ten copies end at 100 and nine
        // end at 20 + 72 = 92.
        const char* project;
        std::vector<int> lastRatios;
        bool ok;
    } cases[] = {
        {"Good", {92, 100}, true},
        {"Bad", {84, 92}, false}, // the failed file moves no bar and fails the project, though the last copy worked
    };
    for (const Case& c : cases) {
        mtp::TransferStats stats;
        std::vector<std::vector<mtp::PendingItem>> groups;
        m->load("/Projects", fx.localStd(), stats, groups, {{c.project, c.project}}, false);
        ImportLog log(*m);
        m->transfer(&stats, groups, false);
        ASSERT_GE(log.ratios.size(), 2u) << c.project;
        EXPECT_EQ(std::vector<int>(log.ratios.end() - 2, log.ratios.end()), c.lastRatios) << c.project;
        EXPECT_EQ(log.finished, std::vector<bool>{c.ok}) << c.project;
    }
    EXPECT_FALSE(QFileInfo::exists(fx.local("Bad/f3.bin"))); // no partial file left
    // f4 comes after the failed f3 and is complete with its 10 + 4 bytes, so one failure does not
    // stop the rest of the project.
    EXPECT_EQ(QFileInfo(fx.local("Bad/f4.bin")).size(), 14);
}

TEST(MtpTransfer, UnplugMidReadFailsTheProjectAndRemovesThePartialFile)
{
    // The 100000 bytes of a.bin stay under the limit and the 300000 of b.bin cross it, so the
    // device drops out while b.bin is being read.
    CompanionFixture fx("\"faults\": {\"unplugAfterBytes\": 150000}");
    fx.file("/Projects/Scan/a.bin", bytes(100000, 'a'));
    fx.file("/Projects/Scan/b.bin", bytes(300000, 'b'));
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    std::atomic<int> removals{0};
    QObject::connect(m.get(), &MtpDeviceManagerBase::sigDeviceDisconnect, m.get(), [&] { ++removals; },
                     Qt::DirectConnection);
    ASSERT_TRUE(m->registerDeviceEvents());
    mtp::TransferStats stats;
    std::vector<std::vector<mtp::PendingItem>> groups;
    m->load("/Projects", fx.localStd(), stats, groups, {{"Scan", "Scan"}}, false);
    ImportLog log(*m);
    m->transfer(&stats, groups, false);
    EXPECT_EQ(log.finished, std::vector<bool>{false});
    EXPECT_EQ(QFileInfo(fx.local("Scan/a.bin")).size(), 100000);
    EXPECT_FALSE(QFileInfo::exists(fx.local("Scan/b.bin")));
    ASSERT_TRUE(nltest::waitUntil([&] { return removals.load() == 1; }, 3000));
    EXPECT_FALSE(m->m_connected);
    EXPECT_FALSE(m->ensureDeviceOpen()); // out until the marker goes and comes back
    fx.unplug();
    // Several polls of 20 ms fit in here. The link has to see the marker absent before it returns,
    // or the new plug would go unnoticed.
    QThread::msleep(100);
    fx.plug();
    EXPECT_TRUE(m->ensureDeviceOpen());
}

TEST(MtpTransfer, FailingLocalWriteFailsTheFile)
{
    CompanionFixture fx;
    fx.file("/Screenshots/big.png", bytes(300000));
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    std::map<std::string, mtp::PendingItem> items;
    m->collectFiles("/Screenshots", fx.localStd(), &items, "");
    ASSERT_EQ(items.size(), 1u);

    // The sink refuses after the first chunk: bytes were delivered, but the
    // file is not complete.
    int chunks = 0;
    // The sink accepts one chunk and refuses the second, yet the result is positive. A caller
    // therefore cannot take a positive count as a complete file and has to compare it with the
    // object's size.
    EXPECT_GT(m->readObjectData(items.begin()->second.objectId, [&](const void*, std::uint64_t) {
        return ++chunks < 2;
    }), 0);

    // A file-size limit makes the local write fail as a full disk does.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ ends the process by default. With the signal ignored, a write beyond the limit fails
    // with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowering the soft limit alone allows it to be raised again afterwards without privileges.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept and checked after the limit is put back, because it applies to the
    // whole process and to whatever else the test program writes.
    const bool copied = m->copyToLocal(items.begin()->second);
    mtp::TransferStats stats{1, 300000};
    const int failed = m->copyFiles(&stats, &items, nullptr, false);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(copied);
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(QFileInfo::exists(fx.local("big.png")));
    // The same item copies once the limit is gone, so the failure leaves nothing behind that
    // blocks a retry.
    EXPECT_TRUE(m->copyToLocal(items.begin()->second));
    EXPECT_EQ(QFileInfo(fx.local("big.png")).size(), 300000);
}

TEST(MtpTransfer, SizesOver4GiBAndMissingDates)
{
    // This is 5368709127, which cut to 32 bits would be 1073741831, so a size held in a narrow
    // type would not pass the comparisons below.
    const qint64 big = (5ll << 30) + 7;
    CompanionFixture fx("\"faults\": {\"oddNames\": ["
                        "{\"folder\": \"/ScreenRecordings\", \"name\": \"nodate.mp4\", \"text\": \"abc\"}]}");
    fx.folder("/ScreenRecordings");
    {
        QFile f(fx.root() + "/device/ScreenRecordings/long.mp4");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(big)); // sparse
    }
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    std::map<std::string, mtp::PendingItem> items;
    m->collectFiles("/ScreenRecordings", fx.localStd("rec"), &items, "");
    ASSERT_EQ(items.count("long.mp4"), 1u);
    EXPECT_EQ(items["long.mp4"].size, static_cast<std::uint64_t>(big));

    // A local copy of the same 64-bit size is complete: nothing is read.
    {
        // QFile creates no folders, so this open relies on collectFiles having made "rec".
        QFile f(fx.local("rec/long.mp4"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(big));
    }
    // Taken as a copy, not a reference, because the entry is erased next. That leaves the long
    // recording as the whole batch.
    const mtp::PendingItem noDate = items.at("nodate.mp4");
    items.erase("nodate.mp4");
    mtp::TransferStats stats{1, static_cast<std::uint64_t>(big)};
    EXPECT_EQ(m->copyFiles(&stats, &items, nullptr, true), 0);

    mtp::TransferStats listing;
    std::vector<std::vector<mtp::PendingItem>> groups;
    m->load("/ScreenRecordings", fx.localStd("all"), listing, groups, {}, false);
    EXPECT_EQ(listing.totalBytes, static_cast<std::uint64_t>(big) + 3);

    // No date from the device: no time, and the local file keeps its own.
    EXPECT_EQ(noDate.modifiedSecs, 0);
    EXPECT_EQ(m->getModifiedTime(m->getObjectInfo(noDate.objectId)), 0);
    ASSERT_TRUE(m->copyToLocal(noDate));
    const qint64 before = QFileInfo(fx.local("rec/nodate.mp4")).lastModified().toSecsSinceEpoch();
    // Without a date the call reports false and leaves the file alone, since 0 written as a time
    // would mean 1970.
    EXPECT_FALSE(m->setLocalFileTime(noDate.localPath, noDate));
    EXPECT_EQ(QFileInfo(fx.local("rec/nodate.mp4")).lastModified().toSecsSinceEpoch(), before);
}

TEST(MtpTransfer, PreviewRecordsProjectSizes)
{
    CompanionFixture fx;
    // Scan.nalo in the project's own folder sets the size. The one in "sub" does not replace it
    // with 1, and "Odd.nalo.bak" makes no entry.
    fx.file("/Projects/Scan/Scan.nalo", "{\"name\": \"Scan\", \"size\": \"52428800\"}");
    fx.file("/Projects/Scan/sub/Scan.nalo", "{\"size\": \"1\"}");
    fx.file("/Projects/Tight/Tight.nalo", "{\"size\":\"5\"}");
    fx.file("/Projects/Odd/Odd.nalo.bak", "{\"size\": \"9\"}");
    auto m = fx.manager();
    ASSERT_TRUE(m->ensureDeviceOpen());
    mtp::TransferStats stats;
    std::vector<std::vector<mtp::PendingItem>> groups;
    m->load("/Projects", fx.localStd(), stats, groups, {}, true);
    m->transfer(&stats, groups, true);
    // "Tight" has no blank after the colon, so its 5 is not read and the fallback 104857600 is
    // recorded.
    EXPECT_EQ(m->m_projectSizes, (std::map<std::string, std::int64_t>{{"Scan", 52428800}, {"Tight", 104857600}}));

    // The member has to be written with one blank after the colon. Leading blanks in the value are
    // then passed over and digits are read up to the first other character, so " 12ab" gives 12.
    // No digits, an overflow or an unclosed quote gives the fallback.
    struct Case
    {
        const char* text;
        std::int64_t size;
    } cases[] = {
        {"{\"size\": \"52428800\"}", 52428800}, {"{\"size\":\"52428800\"}", 104857600},
        {"{\"size\": \" 12ab\"}", 12},          {"{\"size\": \"abc\"}", 104857600},
        {"{\"size\": \"99999999999999999999\"}", 104857600}, {"{\"size\": \"12", 104857600},
    };
    for (const Case& c : cases) {
        nltest::writeAll(fx.local("p.nalo"), c.text);
        EXPECT_EQ(m->readProjectSize(fx.localStd("p.nalo")), c.size) << c.text;
    }
    // An absent file gives -1, which stays distinct from the fallback for a file that has no
    // usable size.
    EXPECT_EQ(m->readProjectSize(fx.localStd("missing.nalo")), -1);
}

TEST(MtpTransfer, FactoryOffersDescribedCompanionsBeforeUsb)
{
    CompanionFixture fx;
    std::unique_ptr<MtpDeviceManagerBase> m(mtp::createDeviceManager(nullptr, fx.root()));
    EXPECT_TRUE(m->ensureDeviceOpen());
    EXPECT_TRUE(m->registerDeviceEvents());
    // 57 is the battery level in the fixture's description, which shows that the described
    // companion was the one opened.
    EXPECT_EQ(m->m_deviceInfo.batteryLevel, 57);

    // The description shipped beside the program reads.
    const auto shipped = mtp::SimulatedCompanion::loadFolder(NALOSCAN_COMPANIONS_DIR);
    // Exactly one description is expected, so adding another to that folder means changing this
    // test too.
    ASSERT_EQ(shipped.size(), 1u);
    EXPECT_EQ(shipped.front().subType, "1M2");
}
