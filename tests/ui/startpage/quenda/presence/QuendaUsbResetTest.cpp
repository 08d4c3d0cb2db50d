/*
 * Runs the USB reset against a fake adb script and checks the commands, the reported outcome and
 * the log. A reset asks for the listed devices if it was given a serial, sends the access code if
 * one is set, switches the USB function off, then waits for the device to be reported gone. Each
 * test that starts a reset first stores the adb path and code in the configuration. The two last
 * tests cover the removal wait and the parsing of the device list without running adb.
 */
#include "LogCapture.h"
#include "QuendaAdbSettings.h"
#include "QuendaUsbReset.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <memory>
#include <vector>

namespace usbresettest {

const QString kCode = QStringLiteral("qz31415926!");
// Has to match the logged message word for word; change both together.
const std::string kTimeoutLine = "[mtp reload]reload file timeout. please check adb command!";

// A fake adb in a temporary folder: appends its argv to "argv.log", one
// line per call with each argument in brackets; "devices" prints the
// serials of "serials.txt"; a call whose arguments hold "hang" sleeps.
class FakeAdb
{
public:
    FakeAdb()
    {
        // The call is logged before the hang check, so a command that is killed still leaves its
        // line. exec puts sleep in place of the shell, so ending the process leaves no child
        // asleep. Arguments -s SN0001 shell x give the line "[-s][SN0001][shell][x]".
        const QByteArray script = "#!/bin/sh\n"
                                  "dir=$(dirname \"$0\")\n"
                                  "line=''\n"
                                  "for a in \"$@\"; do line=\"$line[$a]\"; done\n"
                                  "echo \"$line\" >> \"$dir/argv.log\"\n"
                                  "case \"$line\" in *hang*) exec sleep 20 ;; esac\n"
                                  "if [ \"$1\" = devices ]; then\n"
                                  "  echo 'List of devices attached'\n"
                                  "  cat \"$dir/serials.txt\" 2>/dev/null\n"
                                  "fi\n";
        EXPECT_TRUE(nltest::writeAll(program(), script));
        // A newly written file is not executable, and the reset could not start it.
        QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString program() const { return m_dir.file(QStringLiteral("adb")); }
    void listSerials(const QByteArray& lines) { nltest::writeAll(m_dir.file(QStringLiteral("serials.txt")), lines); }
    QStringList calls() const
    {
        const QString text = QString::fromUtf8(nltest::readAll(m_dir.file(QStringLiteral("argv.log"))));
        // The log ends in a newline; skipping empty parts keeps that from counting as a call.
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    nltest::TempDir m_dir;
};

// What a reset reported, received on this thread (queued, as the page
// receives it).
struct Outcomes : QObject
{
    explicit Outcomes(QuendaUsbReset& reset)
    {
        // With this as context the counters change on the thread that owns this object, while its
        // events are processed. Declared after the reset, it is destroyed first, which cuts the
        // connections.
        connect(&reset, &QuendaUsbReset::sigResetTimedOut, this, [this]() { ++timedOut; });
        connect(&reset, &QuendaUsbReset::sigResetFinished, this, [this](bool left) { finished << left; });
    }
    int timedOut = 0;
    QList<bool> finished;
};

QuendaPresenceTimings quickTimings()
{
    QuendaPresenceTimings timings;
    timings.adbCommandTimeoutMs = 3000;
    // Polled every 10 ms, this gives about thirty looks before the wait fails.
    timings.removalWaitMs = 300;
    timings.removalPollMs = 10;
    return timings;
}

void configure(const QString& adbPath, const QString& code)
{
    QuendaAdbSettings settings;
    settings.adbPath = adbPath;
    settings.shellAccessCode = code;
    QuendaAdbSettings::saveToConfig(settings);
}

TEST(QuendaUsbResetTest, RunsTheExactAdbCommandsAndKeepsTheCodeOutOfTheLog)
{
    struct Case
    {
        const char* what;
        QByteArray listed;
        QString serial;
        QString code;
        QStringList calls;
    };
    const QString off = QStringLiteral("[shell][setprop][sys.usb.config][none]");
    // The serial decides the first call and the -s option. In the third case SN0001 is asked for
    // but only OTHER is listed, so "devices" is called and the two commands go out without -s. In
    // the last case "a b;c" stays within one pair of brackets, so no shell has split it.
    const std::vector<Case> cases = {
        {"listed serial: -s", "SN0001\tdevice\nOTHER\tdevice\n", "SN0001", kCode,
         {"[devices]", "[-s][SN0001][shell][" + kCode + "]", "[-s][SN0001]" + off}},
        {"listed in another state", "SN0001\tunauthorized\n", "SN0001", kCode,
         {"[devices]", "[-s][SN0001][shell][" + kCode + "]", "[-s][SN0001]" + off}},
        {"serial not listed: no -s", "OTHER\tdevice\n", "SN0001", kCode,
         {"[devices]", "[shell][" + kCode + "]", off}},
        {"serial unknown: adb devices not asked", "SN0001\tdevice\n", QString(), kCode,
         {"[shell][" + kCode + "]", off}},
        {"no code set: its command is left out", "SN0001\tdevice\n", "SN0001", QString(),
         {"[devices]", "[-s][SN0001]" + off}},
        {"a code with spaces stays one argument", "", QString(), QStringLiteral("a b;c"),
         {"[shell][a b;c]", off}},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the call log starts empty.
        FakeAdb adb;
        adb.listSerials(c.listed);
        configure(adb.program(), c.code);
        // The capture is shared by the whole run; lines from an earlier case would upset the
        // counts below.
        nltest::LogCapture::instance().clear();
        QuendaUsbReset reset(nullptr, quickTimings());
        Outcomes outcomes(reset);
        reset.start(c.serial);
        ASSERT_TRUE(nltest::waitUntil([&]() { return outcomes.finished.size() == 1; })) << c.what;
        EXPECT_EQ(adb.calls(), c.calls) << c.what;
        // Nobody reported the removal: the wait failed.
        EXPECT_EQ(outcomes.timedOut, 1) << c.what;
        EXPECT_FALSE(outcomes.finished.at(0)) << c.what;
        EXPECT_EQ(nltest::LogCapture::instance().count(kTimeoutLine), 1) << c.what;
        if (!c.code.isEmpty()) {
            EXPECT_FALSE(nltest::LogCapture::instance().contains(c.code.toStdString())) << c.what;
        }
    }
}

TEST(QuendaUsbResetTest, RemovalAfterTheCommandsEndsTheResetWithoutTheTimeout)
{
    FakeAdb adb;
    configure(adb.program(), kCode);
    nltest::LogCapture::instance().clear();
    QuendaPresenceTimings timings = quickTimings();
    // Far longer than the 2000 ms allowed below, so an end within that limit must come from
    // markDeviceGone().
    timings.removalWaitMs = 5000;
    QuendaUsbReset reset(nullptr, timings);
    Outcomes outcomes(reset);
    reset.start(QString());
    // Without a serial there is no "devices" call: the two lines are the code and the switch-off.
    ASSERT_TRUE(nltest::waitUntil([&]() { return adb.calls().size() == 2; }));
    // The script logs its line before it ends, so the reset may still be in the command; the pause
    // lets it reach the removal wait.
    QTest::qWait(300);
    reset.markDeviceGone();
    ASSERT_TRUE(nltest::waitUntil([&]() { return outcomes.finished.size() == 1; }, 2000));
    EXPECT_TRUE(outcomes.finished.at(0));
    EXPECT_EQ(outcomes.timedOut, 0);
    EXPECT_EQ(nltest::LogCapture::instance().count(kTimeoutLine), 0);
}

TEST(QuendaUsbResetTest, AHangingCommandIsBoundedAndTheSecondIsNotStarted)
{
    FakeAdb adb;
    // As the code becomes an argument, this word makes the first command sleep for 20 s, far
    // beyond its limit of 300 ms.
    configure(adb.program(), QStringLiteral("hang"));
    QuendaPresenceTimings timings = quickTimings();
    timings.adbCommandTimeoutMs = 300;
    QuendaUsbReset reset(nullptr, timings);
    Outcomes outcomes(reset);
    QElapsedTimer clock;
    clock.start();
    reset.start(QString());
    ASSERT_TRUE(nltest::waitUntil([&]() { return outcomes.finished.size() == 1; }, 5000));
    EXPECT_LT(clock.elapsed(), 5000);
    // After the first command ran out of time, the switch-off was not sent, yet the reset still
    // reported that it had finished.
    EXPECT_EQ(adb.calls(), QStringList({"[shell][hang]"}));
}

TEST(QuendaUsbResetTest, WithoutAdbTheResetFallsBackWithinSixSeconds)
{
    // The program's own timings: 30 s per command, 5 s for the removal.
    nltest::TempDir dir;
    configure(dir.file(QStringLiteral("no-such-adb")), kCode);
    nltest::LogCapture::instance().clear();
    // Built without timings of its own, so the defaults apply and this test takes about five
    // seconds.
    QuendaUsbReset reset;
    Outcomes outcomes(reset);
    QElapsedTimer clock;
    clock.start();
    reset.start(QStringLiteral("SN0001"));
    ASSERT_TRUE(nltest::waitUntil([&]() { return outcomes.timedOut == 1; }, 6000));
    // The whole removal wait has to pass even though no command could start; 100 ms are left for
    // timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 4900);
    // The closing log line may come after the signal, so it is waited for separately.
    ASSERT_TRUE(nltest::waitUntil([&]() { return nltest::LogCapture::instance().contains("thread end"); }, 500));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("thread begin"));
    EXPECT_EQ(nltest::LogCapture::instance().count(kTimeoutLine), 1);
}

TEST(QuendaUsbResetTest, TwoQuickResetsRunOneAfterTheOther)
{
    FakeAdb adb;
    configure(adb.program(), kCode);
    QuendaUsbReset reset(nullptr, quickTimings());
    Outcomes outcomes(reset);
    reset.start(QString());
    reset.start(QString());
    ASSERT_TRUE(nltest::waitUntil([&]() { return outcomes.finished.size() == 2; }));
    const QString first = "[shell][" + kCode + "]";
    const QString second = QStringLiteral("[shell][setprop][sys.usb.config][none]");
    // Had the two resets overlapped, both code commands could come before the first switch-off.
    EXPECT_EQ(adb.calls(), QStringList({first, second, first, second}));
}

TEST(QuendaUsbResetTest, DestroyingEndsAWaitingResetAtOnceWithoutTheTimeout)
{
    FakeAdb adb;
    configure(adb.program(), kCode);
    nltest::LogCapture::instance().clear();
    QuendaPresenceTimings timings = quickTimings();
    timings.removalWaitMs = 5000;
    // Held by pointer so that the test can destroy it in the middle of the wait.
    auto reset = std::make_unique<QuendaUsbReset>(nullptr, timings);
    reset->start(QString());
    reset->start(QString()); // still queued behind the first: dropped
    ASSERT_TRUE(nltest::waitUntil([&]() { return adb.calls().size() == 2; }));
    QElapsedTimer clock;
    clock.start();
    // This is the pointer's reset(): it destroys the object, and the time taken is that of its
    // destructor.
    reset.reset();
    EXPECT_LT(clock.elapsed(), 1000);
    QTest::qWait(300);
    // The second reset would have added two more calls.
    EXPECT_EQ(adb.calls().size(), 2);
    EXPECT_EQ(nltest::LogCapture::instance().count(kTimeoutLine), 0);
}

TEST(QuendaUsbResetTest, RemovalWaitCountsOnlyWhatIsSeenInTime)
{
    struct Case
    {
        int goneAfterSleeps; // -1: never
        bool left;
        int sleeps;
    };
    // 5000 ms polled every 100 ms: seen at the fiftieth look is too late.
    const std::vector<Case> cases = {{0, true, 0}, {1, true, 1}, {49, true, 49}, {50, false, 50}, {-1, false, 50}};
    // No real time passes: the sleep callback just counts, and the device is gone once the count
    // reaches goneAfterSleeps. With 49, the look after 4900 ms sees it, so left is true; with 50,
    // all 5000 ms are used up and the result is false.
    for (const Case& c : cases) {
        int sleeps = 0;
        int slept = 0;
        const bool left = QuendaUsbReset::waitForRemoval(
            [&]() { return c.goneAfterSleeps >= 0 && sleeps >= c.goneAfterSleeps; },
            [&](int ms) {
                ++sleeps;
                slept += ms;
            },
            5000, 100);
        EXPECT_EQ(left, c.left) << c.goneAfterSleeps;
        EXPECT_EQ(sleeps, c.sleeps) << c.goneAfterSleeps;
        EXPECT_EQ(slept, c.sleeps * 100) << c.goneAfterSleeps;
    }
}

TEST(QuendaUsbResetTest, ListedSerialsAreTheFirstFieldOfDeviceLines)
{
    struct Case
    {
        QByteArray output;
        QStringList serials;
    };
    // The header, blank lines and the daemon's "*" lines give no serial. The state is ignored, so
    // "unauthorized" and "offline" devices are listed as well. The field may end at a tab or a
    // space, and "\r\n" line ends are accepted: the fourth case gives A1 and B2.
    const std::vector<Case> cases = {
        {"", {}},
        {"List of devices attached\n\n", {}},
        {"* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
         "List of devices attached\nSN0001\tdevice\n\n",
         {"SN0001"}},
        {"List of devices attached\r\nA1\tunauthorized\r\nB2\toffline\r\n", {"A1", "B2"}},
        {"List of devices attached\nSN0001         device usb:1-1 product:q model:Q device:q transport_id:1\n",
         {"SN0001"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(adbListedSerials(c.output), c.serials) << c.output.constData();
    }
}

} // namespace usbresettest
