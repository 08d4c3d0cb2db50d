/*
 * Runs JsonConfig on real files in a temporary folder and compares the file on disk with what the
 * store answers. The store answers from memory at once but writes from the event loop, so the
 * tests pump events or poll until the file has the expected content. Tests with several processes
 * start this same executable again: an initialiser at the end finds the role variable, does the
 * child's work and exits before main() begins. Parent and child work together through environment
 * variables, a gate file, the child's output and the config file itself.
 */
#include "JsonConfig.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>
#include <QVector>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

// Child processes of the cross-process tests are this executable started
// with NALOSCAN_JSONCONFIG_CHILD set; they do their work before gtest starts
// and exit (see the end of this file).

namespace {

// Initialised with a constant, so it is ready when the child initialiser at the end reads it
// before main().
const char* kChildRoleVar = "NALOSCAN_JSONCONFIG_CHILD";

// Text that does not parse gives an empty object without an error, so a typing mistake in an
// expected literal would compare as {}.
QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// False for broken JSON and also for valid JSON whose root is not an object, such as an array. In
// both cases the output object is left untouched.
bool parsesAsObject(const QByteArray& bytes, QJsonObject* out = nullptr)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return false;
    }
    if (out) {
        *out = doc.object();
    }
    return true;
}

// Content that does not parse gives an empty object, which lets polling conditions call this at
// any moment. It cannot tell a damaged file from one holding {}.
QJsonObject fileObject(const QString& path)
{
    QJsonObject o;
    parsesAsObject(nltest::readAll(path), &o);
    return o;
}

// Collects Qt messages while alive.
class MessageLog
{
public:
    MessageLog()
    {
        // Qt takes a plain function as its handler, so the handler finds the object through this
        // static pointer. It is set before the handler is installed so that the first message is
        // not lost. Only one log may live at a time, since the destructor clears the pointer.
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        // The old handler returns first, then the pointer is cleared. While a log lives, messages
        // are collected and not passed on to the previous handler.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    int count(QtMsgType type, const QString& text) const
    {
        // Messages can arrive from any thread, so readers take the same lock as the handler.
        QMutexLocker locker(&m_mutex);
        int n = 0;
        for (const auto& e : m_entries) {
            n += (e.first == type && e.second.contains(text)) ? 1 : 0;
        }
        return n;
    }
    bool anyContains(const QString& text) const
    {
        QMutexLocker locker(&m_mutex);
        for (const auto& e : m_entries) {
            if (e.second.contains(text)) {
                return true;
            }
        }
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (s_current) {
            QMutexLocker locker(&s_current->m_mutex);
            s_current->m_entries.append({type, text});
        }
    }
    static MessageLog* s_current;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QVector<QPair<QtMsgType, QString>> m_entries;
};
MessageLog* MessageLog::s_current = nullptr;

void processEventsFor(int ms)
{
    // The condition is never true, so the wait runs for its full time and handles events
    // throughout.
    nltest::waitUntil([] { return false; }, ms);
}

class JsonConfigTest : public ::testing::Test
{
protected:
    // The file sits in a subfolder that a new temporary folder does not have; writeCfg() creates
    // it, and so does the store when no file was written first.
    QString cfg() const { return m_dir.file(QStringLiteral("config/naloscan.cfg")); }
    void writeCfg(const QString& suffix, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(cfg()).absolutePath());
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(nltest::writeAll(cfg() + suffix, bytes));
    }
    // The constructor reads the file, so the files have to be in place before this call.
    std::unique_ptr<JsonConfig> open() { return std::make_unique<JsonConfig>(cfg()); }

    nltest::TempDir m_dir;
};

// --- group paths ----------------------------------------------------------

TEST_F(JsonConfigTest, ValueAndChildKeysFollowGroupPathRules)
{
    writeCfg({}, R"({"edit":{"mesh":{"smooth":{"level":3}},"flag":"text"},"log":{},"top":7})");
    auto store = open();

    // A missing group answers with an empty object and a missing key in an existing group with
    // null. The table keeps the two apart, although both make toInt(2) return 2.
    const QJsonValue emptyObject = QJsonValue(QJsonObject());
    struct Case { const char* group; const char* key; QJsonValue expected; };
    const Case cases[] = {
        {"", "top", 7},
        {"/", "top", 7},
        {"edit/mesh/smooth", "level", 3},
        {"/edit/mesh/smooth/", "level", 3},
        {"edit//mesh//smooth", "level", 3},
        {"Edit/mesh/smooth", "level", emptyObject}, // case-sensitive: a missing level
        {"missing", "level", emptyObject},
        {"log", "level", QJsonValue()},              // group exists, key does not
        {"edit/flag", "x", QJsonValue()},            // a non-object counts as an empty group
        {"edit/flag/deeper", "x", emptyObject},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store->value(QString::fromUtf8(c.group), QString::fromUtf8(c.key)), c.expected)
            << c.group << " / " << c.key;
    }
    // What callers do with the answers: a missing key or level gives their default.
    EXPECT_EQ(store->value(QStringLiteral("missing"), QStringLiteral("level")).toInt(2), 2);
    EXPECT_EQ(store->value(QStringLiteral("log"), QStringLiteral("level")).toInt(2), 2);

    struct KeysCase { const char* group; QStringList expected; };
    const KeysCase keyCases[] = {
        {"", {"edit", "log", "top"}},
        {"/", {"edit", "log", "top"}},
        {"//edit/", {"flag", "mesh"}},
        {"log", {}},
        {"missing", {}},
        {"edit/mesh/missing", {}},
    };
    // Keys come back sorted. An empty group and a missing one both give an empty list, so
    // childKeys() cannot be used to test whether a group exists.
    for (const KeysCase& c : keyCases) {
        EXPECT_EQ(store->childKeys(QString::fromUtf8(c.group)), c.expected) << c.group;
    }
}

TEST_F(JsonConfigTest, SetValueCreatesGroupsAndReplacesNonObjects)
{
    writeCfg({}, R"({"log":"text","a":{"b":1,"s":[1,2]}})");
    auto store = open();

    struct Step { const char* group; const char* key; QJsonValue value; };
    // Applied in order to one store. A text or array in the way of a group is replaced, so the
    // [1,2] under a/s is lost. Setting null in the last step keeps the key with a null value and
    // does not remove it.
    const Step steps[] = {
        {"log", "level", 3},            // the string "text" becomes a group
        {"/a//c/", "k", true},          // doubled and outer separators change nothing
        {"a/s", "x", "y"},              // the array becomes a group
        {"", "top", "v"},
        {"/", "top2", 1.5},
        {"new/deep/er", "n", QJsonValue()},
    };
    for (const Step& s : steps) {
        store->setValue(QString::fromUtf8(s.group), QString::fromUtf8(s.key), s.value);
    }
    const QJsonObject expected = obj(R"({"log":{"level":3},"a":{"b":1,"c":{"k":true},"s":{"x":"y"}},)"
                                     R"("top":"v","top2":1.5,"new":{"deep":{"er":{"n":null}}}})");
    // Read back before the event loop has run: a change shows in memory at once, whatever the
    // state of the file.
    EXPECT_EQ(store->value({}, QStringLiteral("log")), QJsonValue(obj(R"({"level":3})")));

    ASSERT_TRUE(nltest::waitUntil([&] { return fileObject(cfg()) == expected; }));
    // Indented form, as written by the program for people to read.
    EXPECT_TRUE(nltest::readAll(cfg()).contains("\n    \"a\": {\n        \"b\": 1,"));
}

// --- deferred write -------------------------------------------------------

TEST_F(JsonConfigTest, TenChangesMakeOneWrite)
{
    writeCfg({}, "{}");
    auto store = open();
    // Created after the store, so messages from opening the file are not counted.
    MessageLog log;
    for (int i = 0; i < 10; ++i) {
        store->setValue(QStringLiteral("common"), QStringLiteral("k%1").arg(i), i);
    }
    // The ten calls never returned to the event loop, so the file must still hold {}.
    EXPECT_EQ(fileObject(cfg()), QJsonObject()) << "written before the event loop ran";

    // A fixed time and not a wait for the content, because such a wait would end at the first
    // write and miss a needless second one.
    processEventsFor(300);
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("write config file.")), 1);
    EXPECT_EQ(fileObject(cfg()).value(QStringLiteral("common")).toObject().size(), 10);

    // The same key set twice in a row keeps the last value.
    store->setValue(QStringLiteral("common"), QStringLiteral("k0"), 100);
    store->setValue(QStringLiteral("common"), QStringLiteral("k0"), 101);
    processEventsFor(200);
    // The log counts from its creation: one write for the ten keys and one for the two changes of
    // k0.
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("write config file.")), 2);
    EXPECT_EQ(fileObject(cfg()).value(QStringLiteral("common")).toObject().value(QStringLiteral("k0")), 101);
}

TEST_F(JsonConfigTest, ChangeJustBeforeDestructionIsWritten)
{
    writeCfg({}, "{}");
    {
        // No events run inside this scope, so the deferred write never gets its turn and the
        // destructor has to do it.
        auto store = open();
        store->setValue(QStringLiteral("log"), QStringLiteral("level"), 5);
    }
    EXPECT_EQ(fileObject(cfg()), obj(R"({"log":{"level":5}})"));
}

// --- damaged file, backup and initial file --------------------------------

TEST_F(JsonConfigTest, DamagedFileFallsBackToBackupAndIsReplacedAtNextChange)
{
    // JSON that breaks off in the middle, as an interrupted write would leave it.
    writeCfg({}, "{ \"log\": { \"level\": 4 ");
    writeCfg(".bak", R"({"log":{"level":4},"common":{"language":"en_US"}})");
    MessageLog log;
    auto store = open();

    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("open config file ok, but json doc isNull.")), 1);
    EXPECT_EQ(store->value(QStringLiteral("log"), QStringLiteral("level")).toInt(), 4);
    EXPECT_EQ(store->value(QStringLiteral("common"), QStringLiteral("language")).toString(), QStringLiteral("en_US"));
    EXPECT_FALSE(parsesAsObject(nltest::readAll(cfg()))) << "a read alone does not rewrite the file";

    // The first change writes everything held in memory, so the language that came from the backup
    // also reaches the main file.
    store->setValue(QStringLiteral("common"), QStringLiteral("hardWareAcc"), false);
    ASSERT_TRUE(nltest::waitUntil([&] { return parsesAsObject(nltest::readAll(cfg())); }));
    EXPECT_EQ(fileObject(cfg()),
              obj(R"({"log":{"level":4},"common":{"language":"en_US","hardWareAcc":false}})"));
}

TEST_F(JsonConfigTest, DamagedFileWithoutUsableBackupStartsEmpty)
{
    // The empty string means that no backup file exists; the other case has one that does not
    // parse.
    for (const char* backup : {"", "[not json"}) {
        // A new folder for each case, so that no backup from an earlier one is found.
        nltest::TempDir dir;
        const QString path = dir.file(QStringLiteral("naloscan.cfg"));
        ASSERT_TRUE(nltest::writeAll(path, "{\"a\":"));
        if (*backup) {
            ASSERT_TRUE(nltest::writeAll(path + ".bak", backup));
        }
        JsonConfig store(path);
        EXPECT_TRUE(store.childKeys({}).isEmpty()) << backup;
    }
}

TEST_F(JsonConfigTest, ParsedFileIsCopiedToBackup)
{
    // Written in compact form. The store writes indented text, so equal bytes show that the backup
    // is a copy of the file and not a fresh serialisation.
    const QByteArray content = R"({"log":{"level":1}})";
    writeCfg({}, content);
    auto store = open();
    EXPECT_EQ(nltest::readAll(cfg() + ".bak"), content);
}

TEST_F(JsonConfigTest, InitFileIsMergedWrittenBackAndDeleted)
{
    writeCfg({}, R"({"log":{"level":2}})");
    writeCfg(".init", R"({"log":{"file":"nlScan5.log"},"common":{"language":"zh_CN"}})");
    MessageLog log;
    auto store = open();

    // The merge goes inside groups: log keeps its level from the main file and gains the file name
    // from the initial one, where replacing whole groups would lose the level.
    const QJsonObject expected =
        obj(R"({"log":{"level":2,"file":"nlScan5.log"},"common":{"language":"zh_CN"}})");
    EXPECT_EQ(store->value({}, QStringLiteral("log")).toObject(), expected.value("log").toObject());
    EXPECT_EQ(store->value(QStringLiteral("common"), QStringLiteral("language")).toString(), QStringLiteral("zh_CN"));
    // Deleted once merged, so that the next read does not apply it again over later changes.
    EXPECT_FALSE(QFile::exists(cfg() + ".init"));
    // No events have run since the store was opened, so this write does not wait for the event
    // loop as changes do.
    EXPECT_EQ(fileObject(cfg()), expected) << "merged content is written back at once";
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("merged config init file")), 1);

    // An initial file dropped later is merged when the file is next read.
    writeCfg(".init", R"({"common":{"language":"en_US"}})");
    // Written after the initial file, because it is the change of the main file that makes the
    // store read again and find the other one.
    writeCfg({}, R"({"log":{"level":3}})");
    ASSERT_TRUE(nltest::waitUntil([&] {
        // Level 3 comes from the new main file and en_US from the new initial file. The earlier
        // log file name is gone, since the outside content no longer has it.
        return fileObject(cfg()) == obj(R"({"log":{"level":3},"common":{"language":"en_US"}})");
    }));
    EXPECT_FALSE(QFile::exists(cfg() + ".init"));
}

TEST_F(JsonConfigTest, UnparsableInitFileIsDeletedAndMergesNothing)
{
    writeCfg({}, R"({"log":{"level":2}})");
    writeCfg(".init", "{oops");
    auto store = open();
    // Deleted even though it cannot be used, so it is not tried again at each start. The main
    // content stays as it was.
    EXPECT_FALSE(QFile::exists(cfg() + ".init"));
    EXPECT_EQ(fileObject(cfg()), obj(R"({"log":{"level":2}})"));
}

TEST_F(JsonConfigTest, LogsNeverCarryValues)
{
    const QString secret = QStringLiteral("someone.private@example.com");
    // The same value enters by three ways, the main file, the initial file and setValue(), so the
    // messages of each path are covered.
    writeCfg({}, QStringLiteral(R"({"common":{"email":"%1"}})").arg(secret).toUtf8());
    writeCfg(".init", QStringLiteral(R"({"common":{"email2":"%1"}})").arg(secret).toUtf8());
    MessageLog log;
    auto store = open();
    store->setValue(QStringLiteral("common"), QStringLiteral("email3"), secret);
    processEventsFor(200);
    // Three keys show that all three ways were really taken, and the next line that messages were
    // collected. Without both, finding no value in the log would prove nothing.
    EXPECT_EQ(fileObject(cfg()).value("common").toObject().size(), 3);
    EXPECT_GT(log.count(QtDebugMsg, QStringLiteral("write config file.")), 0);
    EXPECT_FALSE(log.anyContains(secret));
    // Part of the value is searched for as well, to catch a message that cuts it short.
    EXPECT_FALSE(log.anyContains(QStringLiteral("someone.private")));
}

// --- watching the file ----------------------------------------------------

TEST_F(JsonConfigTest, MissingFileIsCreatedAtFirstChangeAndThenWatched)
{
    MessageLog log;
    auto store = open();
    EXPECT_TRUE(QDir(QFileInfo(cfg()).absolutePath()).exists()) << "folder created";
    EXPECT_FALSE(QFile::exists(cfg()));
    EXPECT_TRUE(store->childKeys({}).isEmpty());
    // A missing file gives the same warning as an empty one.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("open config file ok, but file is empty.")), 1);

    // The file must exist before the outside changes below, since there is nothing to watch until
    // it has been created.
    store->setValue(QStringLiteral("log"), QStringLiteral("level"), 2);
    ASSERT_TRUE(nltest::waitUntil([&] { return QFile::exists(cfg()); }));

    // Outside changes: in place, by a rename over the file (as other
    // instances write), and in place again on the renamed file. Each content
    // has a size of its own.
    struct Change { bool rename; const char* json; int level; };
    const Change changes[] = {
        {false, R"({"log":{"level":3}})", 3},
        {true, R"({"log":{"level":44}})", 44},
        {false, R"({"log":{"level":555}})", 555},
        {true, R"({"log":{"level":6666}})", 6666},
    };
    for (const Change& c : changes) {
        if (c.rename) {
            // QSaveFile writes a temporary file and renames it over the target in commit(). The
            // path then names a different file, so a watch that stayed with the old one would miss
            // the in-place change that follows.
            QSaveFile f(cfg());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.json);
            ASSERT_TRUE(f.commit());
        } else {
            ASSERT_TRUE(nltest::writeAll(cfg(), c.json));
        }
        // Waits until the store has read this content before making the next change, so that each
        // change has to be noticed by itself.
        EXPECT_TRUE(nltest::waitUntil([&] {
            return store->value(QStringLiteral("log"), QStringLiteral("level")).toInt() == c.level;
        })) << c.json;
    }
}

TEST_F(JsonConfigTest, OwnWriteIsReportedAndKeepsWatching)
{
    writeCfg({}, R"({"a":1})");
    auto store = open();
    int reports = 0;
    // The signal comes for the store's own writes too, so a listener cannot take it as a sign of
    // an outside change.
    QObject::connect(store.get(), &JsonConfig::fileChanged, [&](const QString& path) {
        EXPECT_EQ(path, cfg());
        ++reports;
    });
    store->setValue({}, QStringLiteral("a"), 2);
    ASSERT_TRUE(nltest::waitUntil([&] { return reports > 0; }));

    // An outside change after the store's own write must still be noticed, so that write may not
    // end the watching.
    ASSERT_TRUE(nltest::writeAll(cfg(), R"({"a":333})"));
    EXPECT_TRUE(nltest::waitUntil([&] { return store->value({}, QStringLiteral("a")).toInt() == 333; }));
}

TEST_F(JsonConfigTest, OutsideChangeWhileLocalChangeIsPendingKeepsBoth)
{
    writeCfg({}, R"({"g":{"a":1,"same":0}})");
    auto store = open();
    store->setValue(QStringLiteral("g"), QStringLiteral("mine"), 2);
    store->setValue(QStringLiteral("g"), QStringLiteral("same"), 10);
    store->setValue(QStringLiteral("g"), QStringLiteral("a"), 5);
    // The value is again what was loaded, yet it must count as a local change: the file gets a = 7
    // below and 1 has to win. Comparing memory with the loaded content would find no difference
    // and let the 7 through.
    store->setValue(QStringLiteral("g"), QStringLiteral("a"), 1); // back to what the file held

    // Another process writes before this store's write runs.
    ASSERT_TRUE(nltest::writeAll(cfg(), R"({"g":{"a":7,"same":20,"theirs":3},"other":{"x":true}})"));

    // Conflicts are settled key by key. Keys set here win, so same is 10 and not 20, while theirs
    // and the whole group other are taken from the file.
    const QJsonObject expected = obj(R"({"g":{"a":1,"same":10,"mine":2,"theirs":3},"other":{"x":true}})");
    ASSERT_TRUE(nltest::waitUntil([&] { return fileObject(cfg()) == expected; }))
        << nltest::readAll(cfg()).constData();
    // The merge must reach memory as well as the file, or the store would go on answering without
    // the other process's keys.
    EXPECT_EQ(store->value(QStringLiteral("g"), QStringLiteral("theirs")).toInt(), 3);
    EXPECT_EQ(store->value(QStringLiteral("other"), QStringLiteral("x")).toBool(), true);
    EXPECT_EQ(store->value(QStringLiteral("g"), QStringLiteral("a")).toInt(), 1);
}

TEST_F(JsonConfigTest, TwoStoresOnOneFileKeepEachOthersChanges)
{
    writeCfg({}, "{}");
    auto first = open();
    auto second = open();
    for (int i = 0; i < 20; ++i) {
        first->setValue(QStringLiteral("common"), QStringLiteral("first%1").arg(i), i);
        second->setValue(QStringLiteral("common"), QStringLiteral("second%1").arg(i), i);
        // Events run in rounds 0, 3, 6 and so on up to 18, so writes and reads of both stores fall
        // between further changes and do not all come at the end.
        if (i % 3 == 0) {
            processEventsFor(5);
        }
    }
    ASSERT_TRUE(nltest::waitUntil([&] {
        // 20 keys from each store make 40. Both memories are checked too, since each store learns
        // of the other's keys only through the file.
        return fileObject(cfg()).value("common").toObject().size() == 40
            && first->childKeys(QStringLiteral("common")).size() == 40
            && second->childKeys(QStringLiteral("common")).size() == 40;
    }));
}

TEST_F(JsonConfigTest, ChangesFromOtherThreadsAreWritten)
{
    writeCfg({}, "{}");
    auto store = open();
    QVector<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        // The number is captured by value because the loop goes on changing it. The store is
        // captured by reference, so every thread must be joined before the test ends.
        threads.append(QThread::create([&store, t] {
            for (int i = 0; i < 50; ++i) {
                store->setValue(QStringLiteral("t%1").arg(t), QStringLiteral("k%1").arg(i), i);
                (void)store->value(QStringLiteral("t%1").arg(t), QStringLiteral("k0"));
            }
        }));
        threads.back()->start();
    }
    for (QThread* t : threads) {
        // Waits in slices of 5 ms and handles events in between, so the store's deferred writes
        // can run while other threads are still changing it. A plain wait() would hold them all
        // back to the end.
        while (!t->wait(5)) {
            QCoreApplication::processEvents();
        }
        delete t;
    }
    ASSERT_TRUE(nltest::waitUntil([&] {
        const QJsonObject o = fileObject(cfg());
        for (int t = 0; t < 4; ++t) {
            // Each thread fills a group of its own with 50 keys, so a lost change shows as a
            // smaller count.
            if (o.value(QStringLiteral("t%1").arg(t)).toObject().size() != 50) {
                return false;
            }
        }
        return true;
    }));
}

// --- other processes ------------------------------------------------------

QProcess* startChild(const QString& role, const QString& file, const QString& extra)
{
    // The caller takes ownership; the tests put the result into a unique_ptr.
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This variable alone makes the started copy act as a child. Without it the copy would run the
    // whole test suite.
    env.insert(QString::fromLatin1(kChildRoleVar), role);
    env.insert(QStringLiteral("NALOSCAN_JSONCONFIG_FILE"), file);
    env.insert(QStringLiteral("NALOSCAN_JSONCONFIG_ARG"), extra);
    // Keeps the debug line of each write out of the child's error output, which the parent prints
    // when something fails.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;*.info=false"));
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(), QStringList());
    return p;
}

TEST_F(JsonConfigTest, TwoProcessesChangingDifferentKeysLoseNothing)
{
    writeCfg({}, R"({"common":{"language":"en_US"}})");
    // Both children wait for this file, so they make their changes at about the same time and not
    // one after the other.
    const QString gate = m_dir.file(QStringLiteral("go"));
    const int count = 150;
    // The child splits this text at commas and expects three parts, for example a, 150 and the
    // gate's path, so the path itself must not contain a comma.
    std::unique_ptr<QProcess> a(startChild(QStringLiteral("setter"), cfg(), QStringLiteral("a,%1,%2").arg(count).arg(gate)));
    std::unique_ptr<QProcess> b(startChild(QStringLiteral("setter"), cfg(), QStringLiteral("b,%1,%2").arg(count).arg(gate)));
    ASSERT_TRUE(a->waitForStarted(10000));
    ASSERT_TRUE(b->waitForStarted(10000));
    // Opened once both processes run. A child that is still starting up then finds the gate open
    // and goes straight on.
    ASSERT_TRUE(nltest::writeAll(gate, "go"));
    for (QProcess* p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->waitForFinished(180000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
    }

    const QJsonObject common = fileObject(cfg()).value(QStringLiteral("common")).toObject();
    EXPECT_EQ(common.value(QStringLiteral("language")).toString(), QStringLiteral("en_US"));
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i);
            // The default of -1 keeps a missing a0 from passing as the expected 0.
            EXPECT_EQ(common.value(key).toInt(-1), i) << key.toStdString();
        }
    }
    // Neither process may leave its lock file behind after a normal end.
    EXPECT_FALSE(QFile::exists(cfg() + ".lock"));
}

TEST_F(JsonConfigTest, KillingAWriterLeavesAReadableFile)
{
    writeCfg({}, R"({"common":{"language":"en_US"}})");
    auto* rng = QRandomGenerator::global();
    for (int round = 0; round < 12; ++round) {
        std::unique_ptr<QProcess> writer(startChild(QStringLiteral("writer"), cfg(), QString::number(round)));
        ASSERT_TRUE(writer->waitForStarted(10000));
        // The writer prints a line after its first write.
        ASSERT_TRUE(writer->waitForReadyRead(60000)) << writer->readAllStandardError().constData();
        // A random delay of 5 to 119 ms moves the kill to a different point of the writing in each
        // of the 12 rounds.
        QThread::msleep(rng->bounded(5, 120));
        // The killed process runs no destructors, so whatever temporary or lock file it had at
        // that moment stays in the folder.
        writer->kill();
        ASSERT_TRUE(writer->waitForFinished(10000));

        QJsonObject content;
        // Whatever the moment of the kill, the file must hold one complete version. Replacing it
        // in place could leave it cut off here.
        ASSERT_TRUE(parsesAsObject(nltest::readAll(cfg()), &content)) << "round " << round;
        EXPECT_EQ(content.value("common").toObject().value("language").toString(), QStringLiteral("en_US"));
        // The writer reported its first write before it was killed, so its data must be there too.
        EXPECT_FALSE(content.value("blob").toObject().isEmpty()) << "round " << round;
    }
    // The lock left by the killed writers does not block the next one.
    JsonConfig store(cfg());
    store.setValue(QStringLiteral("log"), QStringLiteral("level"), 1);
    // The time limit is long because a lock left by a killed writer may have to be waited out
    // first.
    EXPECT_TRUE(nltest::waitUntil([&] { return fileObject(cfg()).value("log").toObject().value("level") == 1; }, 60000));
}

// --- child process roles --------------------------------------------------

int runChild(const QByteArray& role)
{
    // QCoreApplication keeps references to the count and the argument array, so both must outlive
    // it, and the name is a writable array for the same interface.
    int argc = 1;
    char name[] = "jsonconfig-child";
    char* argv[] = {name, nullptr};
    // The store needs an event loop to write. The application is made first and so is destroyed
    // after the store.
    QCoreApplication app(argc, argv);
    const QString file = qEnvironmentVariable("NALOSCAN_JSONCONFIG_FILE");
    const QStringList args = qEnvironmentVariable("NALOSCAN_JSONCONFIG_ARG").split(QLatin1Char(','));

    if (role == "setter") {
        // args: key prefix, count, gate file
        if (args.size() != 3) {
            // Exit codes tell the parent what went wrong: 2 for bad arguments and 3, at the end,
            // for an unknown role.
            return 2;
        }
        // Opened before the wait, so both children start from the same content and have to merge
        // what the other one writes.
        JsonConfig store(file);
        while (!QFile::exists(args[2])) {
            QThread::msleep(1);
        }
        const int count = args[1].toInt();
        for (int i = 0; i < count; ++i) {
            store.setValue(QStringLiteral("common"), args[0] + QString::number(i), i);
            // Events run after every second change: key 0 alone, then 1 and 2 together, and so on,
            // so a write can carry more than one change.
            if (i % 2 == 0) {
                QCoreApplication::processEvents();
            }
        }
        // With 150 keys the last index is 149, which is odd, so its change is still waiting when
        // the loop ends. The store's destructor also writes what is left.
        QCoreApplication::processEvents();
        return 0;
    }

    if (role == "writer") {
        // Writes a large file over and over until it is killed.
        JsonConfig store(file);
        // 40 keys of about 4000 characters make a file of roughly 160 kB. The index wraps at 40,
        // so it stops growing, and each write takes long enough for a kill to fall inside it.
        const QString filler(4000, QLatin1Char('x'));
        for (int i = 0;; ++i) {
            store.setValue(QStringLiteral("blob"), QStringLiteral("k%1").arg(i % 40),
                           QStringLiteral("%1 %2").arg(i).arg(filler));
            QCoreApplication::processEvents();
            // Reported after the events have run, so the first write is done when the parent reads
            // the line.
            if (i == 0) {
                std::fputs("written\n", stdout);
                // Output into a pipe is buffered, so without the flush the parent would wait in
                // vain for this line.
                std::fflush(stdout);
            }
        }
    }
    // Reached only for an unknown role, since the writer's loop never ends.
    return 3;
}

// Runs before main() when this executable is started as a child.
const int g_childExit = [] {
    const QByteArray role = qgetenv(kChildRoleVar);
    if (role.isEmpty()) {
        // The normal test run: the variable is not set, so start-up goes on to main().
        return 0;
    }
    const int rc = runChild(role);
    // _Exit() flushes no streams and runs no static destructors, so both outputs are flushed by
    // hand. The store inside runChild() has already been destroyed and has written its changes.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}();

} // namespace
