/*
 * Covers how the program notices tablets on USB and through adb. Vendor ids are taken from
 * interface names and appended to adb_usb.ini, present interfaces are counted, and a watcher
 * reports arrivals and removals. These parts run on a made-up sysfs tree and a temporary HOME, so
 * no hardware is needed and the account's own ini file stays untouched. The last test asks a real
 * adb server for its state with none, one and two simulated tablets.
 */
#include "devicelink/AdbPresence.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/UsbAdbInterfaces.h"
#include "platform/UsbInterfaceWatcher.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RealAdb.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/SimulatedTablet.h"
#include "tools/tabletsim/SysfsUsbDevice.h"

namespace {

using namespace devicelink;
using testsupport::ReadFile;

// The digits after "vid_" are read as hexadecimal in either letter case. A name without "vid_"
// gives no id, and neither does one that ends right after the digits.
TEST(VendorIdTest, TakenFromTheDeviceName) {
    struct Case {
        const char* name;
        std::optional<unsigned> id;
    } cases[] = {
        {"\\\\?\\usb#vid_2207&pid_0006#SIM0001#{f72fe0d4-cbcb-407d-8814-9ed673d0dd6b}", 0x2207},
        {"\\\\?\\USB#VID_18D1&PID_4EE7#X#{F72FE0D4-CBCB-407D-8814-9ED673D0DD6B}", 0x18D1},
        {"\\\\?\\usb#pid_0006#x", std::nullopt},
        {"\\\\?\\usb#vid_2207", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(VendorIdFromDeviceName(c.name), c.id) << c.name;
}

class AdbUsbIniTest : public ::testing::Test {
protected:
    // The folder must be declared before home_env, whose initializer takes its path.
    testsupport::TempFolder home;
    testsupport::ScopedEnv home_env{"HOME", home.Path()};
    std::string File() const { return home / ".android/adb_usb.ini"; }
};

TEST_F(AdbUsbIniTest, AppendsNewIdsOnlyAsDescribed) {
    RegisterAdbVendorId(0x2207);
    // The line break goes before the id, even in a new file, and none follows it. The file with
    // "0xabcd\n" below already ends in a break, so no second one is added there.
    EXPECT_EQ(ReadFile(File()), "\n0x2207");
    // 0x2207 is already in the file, and 0x10000 does not fit the 16 bits of a USB vendor id. The
    // other values leave the file unchanged as well.
    for (const unsigned ignored : {0x2207u, 0x18D1u, 0x2340u, 0u, 0xFFFFu, 0x10000u}) RegisterAdbVendorId(ignored);
    EXPECT_EQ(ReadFile(File()), "\n0x2207");
    RegisterAdbVendorId(0x1f3a);
    EXPECT_EQ(ReadFile(File()), "\n0x2207\n0x1f3a");

    testsupport::WriteFile(File(), "0xabcd\n");
    RegisterAdbVendorId(0x2207);
    EXPECT_EQ(ReadFile(File()), "0xabcd\n0x2207");
}

class UsbInterfacesTest : public ::testing::Test {
protected:
    UsbInterfacesTest() { platform::OverrideUsbSysfsRoot(root.Path()); }
    // The destructor body runs before the members are destroyed, so the override is replaced while
    // the folder it names still exists.
    ~UsbInterfacesTest() override { platform::OverrideUsbSysfsRoot(""); }
    // Only describes a device; Plug and Unplug act on it. A second description with the same
    // values stands for the same device, which is how a fresh object can unplug "1-1" below.
    tabletsim::SysfsUsbDevice Device(const std::string& port, std::uint16_t vendor, const std::string& serial) const {
        tabletsim::SysfsUsbDevice device;
        device.root = root.Path();
        device.port = port;
        device.vendor_id = vendor;
        device.serial = serial;
        return device;
    }

    testsupport::TempFolder root;
    testsupport::TempFolder home;
    testsupport::ScopedEnv home_env{"HOME", home.Path()};
};

TEST_F(UsbInterfacesTest, CountsAndRegistersThePresentInterfaces) {
    EXPECT_EQ(CountAdbInterfaces(), 0);
    Device("1-1", 0x2207, "AAA").Plug();
    Device("1-2", 0x1F3A, "BBB").Plug();
    EXPECT_EQ(CountAdbInterfaces(), 2);
    const auto interfaces = platform::ListAdbInterfaces();
    ASSERT_EQ(interfaces.size(), 2u);
    EXPECT_EQ(interfaces[0].name, "\\\\?\\usb#vid_2207&pid_0006#AAA#{f72fe0d4-cbcb-407d-8814-9ed673d0dd6b}");
    RegisterPresentAdbVendors();
    EXPECT_EQ(ReadFile(home / ".android/adb_usb.ini"), "\n0x2207\n0x1f3a");
    Device("1-1", 0x2207, "AAA").Unplug();
    EXPECT_EQ(CountAdbInterfaces(), 1);
}

// By looking every 20 ms, and with a look so rare (a minute) that only the notices of the
// devices folder can tell it in time.
TEST_F(UsbInterfacesTest, TheWatcherReportsArrivalAndRemovalByName) {
    // Present before the watcher starts, so it must not be reported: the expected events name only
    // the new device.
    Device("1-9", 0x2207, "OLD").Plug();
    for (const int poll_ms : {20, 60000}) {
        // Guards events, which the watcher's callback fills while the test reads its size.
        std::mutex lock;
        std::vector<std::string> events;
        auto watcher = platform::UsbInterfaceWatcher::Start(
            [&](bool arrived, const std::string& name) {
                std::lock_guard guard(lock);
                events.push_back((arrived ? "+" : "-") + name);
            },
            poll_ms);
        ASSERT_TRUE(watcher);
        const auto count = [&] {
            std::lock_guard guard(lock);
            return events.size();
        };
        const auto device = Device("1-1", 0x2207, "NEW");
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        device.Plug();
        // The arrival must be seen before the device is unplugged, or both changes could fall
        // between two looks and go unnoticed. Five seconds is far less than the one-minute poll,
        // so in that round only a folder notice can be in time. A wait that runs out shows up in
        // the comparison of events.
        testsupport::WaitUntil([&] { return count() >= 1; }, 5000);
        device.Unplug();
        testsupport::WaitUntil([&] { return count() >= 2; }, 5000);
        // The events are read without the lock below, so the watcher has to be gone first.
        watcher.reset();
        const std::string name = "\\\\?\\usb#vid_2207&pid_0006#NEW#{f72fe0d4-cbcb-407d-8814-9ed673d0dd6b}";
        EXPECT_EQ(events, (std::vector<std::string>{"+" + name, "-" + name})) << poll_ms;
    }
}

TEST(DeviceOnlineTest, AsAdbReportsIt) {
    testsupport::RealAdb adb;
    EXPECT_TRUE(adb.WaitForDevices({}));
    EXPECT_EQ(AdbGetState(), "error: no devices/emulators found\n");
    EXPECT_FALSE(IsDeviceOnline());

    tabletsim::SimulatedTabletOptions options;
    options.adb_server_port = adb.ServerPort();
    tabletsim::SimulatedTablet first(options);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(adb.WaitForDevices({first.Serial() + "\tdevice"}));
    EXPECT_EQ(AdbGetState(), "device\n");
    EXPECT_TRUE(IsDeviceOnline());

    tabletsim::SimulatedTablet second(options);
    ASSERT_TRUE(second.Start());
    // adb goes on answering for one tablet until it has noticed the second. The loop allows about
    // 10 seconds, 100 tries of 100 ms, and the check after it fails if that was not enough.
    for (int i = 0; i < 100 && AdbGetState().find("more than one") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(AdbGetState(), "error: more than one device/emulator\n");
    // A plain word search: the device lines still say "device".
    EXPECT_TRUE(IsDeviceOnline());
}

}  // namespace
