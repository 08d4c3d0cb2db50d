/*
 * Lays out fake power-supply folders in a temporary directory and checks what two functions make
 * of them. A table pairs sets of supplies with the results expected from acLineStatus and
 * mainsPowerState, and each row gets a fresh root so that no entry leaks into the next. A second
 * test passes a path that is missing, then one that is a plain file.
 */
#include "PowerStatus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// One entry of a fake power-supply class: its folder name and value files.
struct Supply
{
    const char* name;
    std::map<std::string, std::string> values;
};

// Returns void because the ASSERT macros need it; a failed one leaves this function but not the
// calling test. The newline after each value mimics how sysfs ends its attributes.
void layOut(const QString& root, const std::vector<Supply>& supplies)
{
    for (const Supply& supply : supplies) {
        const QDir dir(QDir(root).filePath(QLatin1String(supply.name)));
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        for (const auto& [file, value] : supply.values) {
            QFile out(dir.filePath(QString::fromStdString(file)));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(value.c_str());
            out.write("\n");
        }
    }
}

const Supply kAcOnline{"AC", {{"type", "Mains"}, {"online", "1"}}};
const Supply kAcOffline{"ADP1", {{"type", "Mains"}, {"online", "0"}}};
const Supply kAcNoState{"ACAD", {{"type", "Mains"}}};
const Supply kBattery{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"scope", "System"}}};
const Supply kMouse{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}}};
const Supply kUsbPort{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}};

TEST(PowerStatus, StatusOfTheLaidOutSupplies)
{
    // The two results part where no mains entry tells its state: with no supplies acLine is 1 but
    // mains is -1. A battery of scope Device, the mouse, leaves the 1 standing, while a System
    // battery turns it into 255.
    const struct
    {
        const char* what;
        std::vector<Supply> supplies;
        int acLine;
        int mains;
    } cases[] = {
        {"laptop on mains", {kBattery, kAcOnline}, 1, 1},
        {"laptop on battery", {kBattery, kAcOffline}, 0, 0},
        {"one of two adapters online", {kAcOffline, kAcOnline, kBattery}, 1, 1},
        {"desktop without supplies", {}, 1, -1},
        {"desktop with a wireless mouse", {kMouse}, 1, -1},
        {"battery without a mains entry", {kBattery, kUsbPort}, 255, -1},
        {"mains entry that does not tell", {kAcNoState, kBattery}, 255, -1},
        {"mains state beats an unclear entry", {kAcNoState, kAcOffline}, 0, 0},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        layOut(root.path(), c.supplies);
        EXPECT_EQ(nlpower::acLineStatus(root.path()), c.acLine) << c.what;
        EXPECT_EQ(nlpower::mainsPowerState(root.path()), c.mains) << c.what;
    }
}

TEST(PowerStatus, MissingFolderCannotBeRead)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString missing = QDir(root.path()).filePath(QStringLiteral("power_supply"));
    // Differs from an empty but readable folder, which gives 1 here.
    EXPECT_EQ(nlpower::acLineStatus(missing), -1);
    EXPECT_EQ(nlpower::mainsPowerState(missing), -1);

    // A file where the folder should be is no better.
    QFile file(missing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(nlpower::acLineStatus(missing), -1);
}

} // namespace
