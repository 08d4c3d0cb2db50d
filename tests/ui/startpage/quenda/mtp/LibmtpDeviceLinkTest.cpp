/*
 * Runs the libmtp link first alone and then behind a manager, with no device present, and expects
 * the calls to report failure or return empty results.
 */
#include "LibmtpDeviceLink.h"
#include "MtpDeviceManager.h"

#include <gtest/gtest.h>

#include <memory>

// No USB device is attached here: the libmtp back end finds none, and every
// device operation gives its empty result.
TEST(LibmtpDeviceLink, WithoutADeviceEverythingIsEmpty)
{
    mtp::LibmtpDeviceLink link(50);
    EXPECT_FALSE(link.open());
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.watchRemoval([] {}));
    EXPECT_TRUE(link.listChildren("DEVICE").empty());
    EXPECT_TRUE(link.listChildren("o1:2").empty());
    EXPECT_TRUE(link.objectInfo("s65537").name.empty());
    // A failed read is a negative count, not zero bytes.
    EXPECT_LT(link.readObject("o1:2", [](const void*, std::uint64_t) { return true; }), 0);
    EXPECT_TRUE(link.deviceInfo().serialNumber.empty());
    link.close();

    std::vector<std::unique_ptr<mtp::DeviceLink>> links;
    links.push_back(std::make_unique<mtp::LibmtpDeviceLink>(50));
    // The manager takes over the links, and as none of them opens, it stays disconnected and finds
    // nothing to back up.
    MtpDeviceManager manager(std::move(links));
    EXPECT_FALSE(manager.ensureDeviceOpen());
    EXPECT_FALSE(manager.m_connected);
    EXPECT_FALSE(manager.registerDeviceEvents());
    EXPECT_TRUE(manager.getBackupLocation({"/Projects"}, "/tmp", true).empty());
}
