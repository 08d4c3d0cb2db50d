/*
 * Checks the text helpers that read accessory replies, then scanning and connecting through
 * BluetoothManager. The manager is static, so a test first installs a back end with setCentral and
 * calls init; the Bench fixture does this with a fresh simulated central, while the last two tests
 * install their own and clear it at the end. Peripherals are added to the central, a scan lists
 * them in the manager, and createAccessory connects from that list. That is why a scan comes
 * before a connect that should succeed.
 */
#include "AccessoryResult.h"
#include "AccessoryText.h"
#include "BleTestBench.h"
#include "QtBleCentral.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace bletest;

// The header only declares these static members, so one source file of the test program has to
// define them; a second definition would break the link.
std::mutex bletest::Calls::mutex;
std::vector<std::pair<std::string, int>> bletest::Calls::list;

// Empty pieces at the start or in the middle are kept, but one at the end is dropped: "=b" gives
// "" and "b", while "a=" gives only "a". Empty text or an empty separator gives no pieces at all.
TEST(AccessoryText, SplitsLikeTheReplyParserNeeds)
{
    using V = std::vector<std::string>;
    const struct
    {
        const char* text;
        const char* sep;
        V pieces;
    } cases[] = {
        {"a=b", "=", {"a", "b"}},   {"=b", "=", {"", "b"}},       {"a=", "=", {"a"}},
        {"", "=", {}},              {"a=b", "", {}},              {"+OK;", "=", {"+OK;"}},
        {"a==b", "=", {"a", "", "b"}}, {"+DATA=1,2,3;", "=", {"+DATA", "1,2,3;"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nl::splitString(c.text, c.sep), c.pieces) << c.text;
    }
}

TEST(AccessoryText, NumbersVersionsAndTruncation)
{
    // Fractions are cut toward zero, not rounded, so 90.9 becomes 90 and -45.9 becomes -45. A
    // value between -1 and 0 must not leave a "-0", and one too large for an int stops at
    // 2147483647.
    EXPECT_EQ(nl::commandNumber(90.9f), "90");
    EXPECT_EQ(nl::commandNumber(-45.9f), "-45");
    EXPECT_EQ(nl::commandNumber(-0.5f), "0");
    EXPECT_EQ(nl::commandNumber(1e30f), "2147483647");

    const struct
    {
        const char* payload;
        bool ok;
        const char* version;
    } versions[] = {
        {"X,FWV3.28a", true, "3.28"}, {"X,V3", true, "3"},       {"X,2.05", true, ""},
        {"X,V10.12;", true, "10.12"}, {"X,V2.05\r\n", true, "2.05"}, {"X", false, ""},
    };
    for (const auto& v : versions) {
        // The starting text shows that a success overwrites it: "X,2.05" has a comma but no V, so
        // the call succeeds with an empty version. Without a comma it fails, and the output is
        // then not checked.
        std::string out = "untouched";
        EXPECT_EQ(nl::versionFromPayload(v.payload, out), v.ok) << v.payload;
        if (v.ok) {
            EXPECT_EQ(out, v.version) << v.payload;
        }
    }
    // Compared as numbers: 10.2 is newer than 3.28, 3.3 older.
    const struct
    {
        const char* version;
        bool atLeast;
    } order[] = {{"3.28", true}, {"3.28.1", true}, {"10.2", true}, {"3.3", false},
                 {"3.27", false}, {"0", false},     {"", false},     {"V3.5", false}};
    // Further parts count as newer (3.28.1 passes), and text that does not start with a number
    // fails, even "V3.5".
    for (const auto& o : order) {
        EXPECT_EQ(nl::versionAtLeast(o.version, "3.28"), o.atLeast) << o.version;
    }
}

// Type 3 stands for no known accessory. The upper-case names must match exactly, so a trailing
// space or an extra X gives 3, while "NaloStabilizer" is found anywhere in the name, with case
// respected.
TEST(BluetoothManagerNames, AccessoryTypeFromName)
{
    const struct
    {
        const char* name;
        int type;
    } cases[] = {
        {"NALO_DUAL_AXIS_TABLE", 0}, {"NALO_DUAL_AXIS_TABLE ", 3}, {"NALO_STABILIZER", 1},
        {"NALO_STABILIZERX", 3},     {"NaloStabilizer", 1},        {"xx-NaloStabilizer-01", 1},
        {"NALOSTABILIZER", 3},       {"nalostabilizer01", 3},      {"NALO_QM862", 2},
        {"", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BluetoothManager::accessoryTypeFromName(c.name), c.type) << '"' << c.name << '"';
    }
}

namespace {
// The scan callback is a plain function pointer and can capture nothing, so its results go into
// globals, locked because a test may read them during a scan.
std::mutex g_foundMutex;
std::vector<std::string> g_found;
void onFound(const BluetoothDeviceInfo& d)
{
    std::lock_guard<std::mutex> lock(g_foundMutex);
    g_found.push_back(d.name + "@" + d.address + "#" + std::to_string(d.type));
}
std::vector<std::string> found()
{
    std::lock_guard<std::mutex> lock(g_foundMutex);
    return g_found;
}
} // namespace

class BleDiscovery : public Bench
{
};

TEST_F(BleDiscovery, ContinuousScanReportsNamedPeripheralsOnly)
{
    // The global outlives each test, so it is emptied before the callback is set.
    g_found.clear();
    auto twice = described("stabilizer", "NALO_STABILIZER", "AA:01");
    twice.reportTwice = true;
    central->addPeripheral(twice);
    central->addPeripheral(described("plain", "", "AA:02"));
    central->addPeripheral(described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "AA:03"));
    BluetoothManager::setScanFoundCallback(&onFound);

    ASSERT_EQ(BluetoothManager::startScan(), 0);
    settle(80);
    const std::vector<std::string> expected{"NALO_STABILIZER@AA:01#1", "NALO_STABILIZER@AA:01#1",
                                            "NALO_DUAL_AXIS_TABLE@AA:03#0"};
    EXPECT_EQ(found(), expected);
    EXPECT_EQ(BluetoothManager::peripheralList().size(), 3u); // listed twice, unnamed not at all

    EXPECT_EQ(BluetoothManager::startScan(), 0); // already running: list kept
    EXPECT_EQ(BluetoothManager::peripheralList().size(), 3u);
    EXPECT_EQ(BluetoothManager::stopScan(), 0); // stopping keeps the list for connecting
    EXPECT_EQ(BluetoothManager::peripheralList().size(), 3u);
    EXPECT_EQ(BluetoothManager::startScan(), 0); // a fresh scan starts afresh
    // Still empty although the peripherals are in range: their reports arrive only after startScan
    // has returned.
    EXPECT_TRUE(BluetoothManager::peripheralList().empty());
    BluetoothManager::stopScan();
}

TEST_F(BleDiscovery, TimedScanAppendsNamedPeripherals)
{
    central->addPeripheral(described("plain", "", "AA:02"));
    central->addPeripheral(described("peopleTurntable", "NALO_QM862", "AA:04"));
    // One entry is there beforehand, to show that the scan appends and does not replace: 1 + 1
    // named peripheral = 2.
    std::vector<BluetoothDeviceInfo> list(1);
    ASSERT_EQ(BluetoothManager::scanFor(3, list), 0);
    EXPECT_EQ(central->lastScanForMilliseconds(), 3000);
    ASSERT_EQ(list.size(), 2u); // what the list held, then the named peripheral
    EXPECT_EQ(list[1].name, "NALO_QM862");
    EXPECT_EQ(list[1].type, 2);
    EXPECT_EQ(BluetoothManager::peripheralList().size(), 2u); // the timed scan lists all
}

TEST_F(BleDiscovery, CodesWithoutAdapterOrWithBluetoothOff)
{
    std::vector<BluetoothDeviceInfo> list;
    // SetUp has already run init successfully, so these codes come from the state at the time of
    // each call.
    central->setBluetoothEnabled(false);
    EXPECT_FALSE(BluetoothManager::isBluetoothEnabled());
    EXPECT_EQ(BluetoothManager::startScan(), nl::accessory::BluetoothOff);
    EXPECT_EQ(BluetoothManager::stopScan(), nl::accessory::BluetoothOff);
    EXPECT_EQ(BluetoothManager::scanFor(1, list), nl::accessory::BluetoothOff);
    // The factory looks at nothing else when Bluetooth is off.
    EXPECT_EQ(BluetoothManager::createAccessory({"NALO_QM862", "AA:04", 0, 2}), nullptr);

    central->setBluetoothEnabled(true);
    central->setAdapterPresent(false);
    BluetoothManager::setCentral(central); // forgets the adapter chosen before
    EXPECT_EQ(BluetoothManager::init(), nl::accessory::NotAvailable);
    // A missing adapter has its own code only in init; startScan reports it as Bluetooth being
    // off.
    EXPECT_EQ(BluetoothManager::startScan(), nl::accessory::BluetoothOff);
}

TEST_F(BleDiscovery, FactoryGivesNothingForUnknownNamesAndAddresses)
{
    central->addPeripheral(described("dualAxisTurntable", "SOMETHING_ELSE", "AA:05"));
    std::vector<BluetoothDeviceInfo> list;
    BluetoothManager::scanFor(0, list);
    EXPECT_EQ(BluetoothManager::createAccessory({"SOMETHING_ELSE", "AA:05", 0, 3}), nullptr);
    EXPECT_EQ(BluetoothManager::createAccessory({"NALO_STABILIZER", "AA:99", 0, 1}), nullptr);
    // A turntable name on a peripheral without the turntable's characteristic.
    central->addPeripheral(described("plain", "NALO_QM862", "AA:06"));
    // Scanned again so that AA:06 is listed; otherwise the factory would fail for an unknown
    // address, as with AA:99, and the missing characteristic would go untested.
    BluetoothManager::scanFor(0, list);
    EXPECT_EQ(BluetoothManager::createAccessory({"NALO_QM862", "AA:06", 0, 2}), nullptr);
}

// Uses the real Qt back end, so it passes only on a machine without a Bluetooth adapter.
TEST(BleQtBackend, WithoutAdapter)
{
    BluetoothManager::setCentral(std::make_shared<nl::QtBleCentral>());
    EXPECT_EQ(BluetoothManager::init(), nl::accessory::NotAvailable);
    EXPECT_FALSE(BluetoothManager::isBluetoothEnabled());
    EXPECT_EQ(BluetoothManager::startScan(), nl::accessory::BluetoothOff);
    EXPECT_EQ(BluetoothManager::createAccessory({"NALO_QM862", "AA:04", 0, 2}), nullptr);
    BluetoothManager::setCentral(nullptr);
}

TEST(BleSimFolder, ReadsDescriptionsSkipsBadOnesAndLogsPerAccessory)
{
    QTemporaryDir dir;
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this lambda. The
    // QFile closes at the end of the call, so the text is on disk before the folder is read.
    const auto write = [&](const char* name, const char* text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("a.json", R"({"kind":"peopleTurntable","name":"NALO_QM862","address":"C0:01","latencyMs":1})");
    write("b.json", R"({"kind":"peopleTurntable","name":"NALO_QM862","address":"C0:01"})"); // same address
    write("c.json", R"({"kind":"toaster","address":"C0:02"})");
    write("d.json", R"({"kind":"stabilizer","address":"C0:03","faults":[{"kind":"melt"}]})");
    write("e.json", "not json");
    write("notes.txt", "{}");
    const QString logs = dir.filePath("logs");
    auto central = nl::SimBleCentral::fromFolder(dir.path().toStdString(), logs.toStdString());
    ASSERT_NE(central, nullptr);
    // Only one remains: the repeated address, the unknown kind, the unknown fault and the broken
    // JSON are each skipped without failing the whole folder.
    EXPECT_EQ(central->accessoryCount(), 1u);
    EXPECT_EQ(nl::SimBleCentral::fromFolder(dir.filePath("missing").toStdString(), ""), nullptr);

    BluetoothManager::setCentral(central);
    ASSERT_EQ(BluetoothManager::init(), 0);
    std::vector<BluetoothDeviceInfo> list;
    BluetoothManager::scanFor(0, list);
    auto driver = BluetoothManager::createAccessory({"NALO_QM862", "C0:01", 0, 2});
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->stopMotion(0), 0);
    // Disconnecting before the log is read puts the "LINK closed" line into it.
    driver->disconnect();
    // The log is named after the address without its colons: C0:01 gives C001.
    QFile log(QDir(logs).filePath("accessory-C001.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // RX and TX are seen from the accessory's side. The test never asks for this mute command; the
    // driver sends it by itself.
    EXPECT_TRUE(text.contains("RX CT+SPKMUTE(1);")) << text.toStdString();
    // Matching both lines as one string also proves that the reply directly follows its command.
    EXPECT_TRUE(text.contains("RX CT+SETSTOP();\nTX CR+OK;")) << text.toStdString();
    EXPECT_TRUE(text.contains("LINK closed")) << text.toStdString();
    BluetoothManager::setCentral(nullptr);
}
