/*
 * Runs a DeviceWatcher against a sysfs tree in a temporary folder and checks what it tells its
 * observer. Tests plug and unplug simulated devices by changing that tree, or call the watcher's
 * notice methods directly, then read the recorded reports. Devices present at the start are
 * reported inside Start, so those checks need no wait; later changes are noticed by polling, so a
 * test waits for a report count or lets time pass before claiming that nothing came. The sysfs
 * root has to be redirected before Start, which the fixture's constructor does.
 */
#include "devicewatch/DeviceWatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/UsbAdbInterfaces.h"
#include "platform/WindowEndpoint.h"
#include "platform/WindowMessages.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/SysfsUsbDevice.h"

namespace {

using DeviceDetectLibrary::DeviceInfo;
using DeviceDetectLibrary::DeviceWatcher;
using DeviceDetectLibrary::kAdbInterfaceClass;

struct Report {
    bool appeared;
    DeviceInfo device;
};

// Keeps reports in order of arrival. The lock lets a test read the list while the watcher is still
// adding to it from elsewhere.
class RecordingObserver final : public DeviceDetectLibrary::IDeviceWatcherObserver {
public:
    void OnDeviceAppeared(const DeviceInfo& device) override { Add({true, device}); }
    void OnDeviceDisappeared(const DeviceInfo& device) override { Add({false, device}); }
    // Returns a copy made under the lock, so a caller can index or iterate it while new reports
    // arrive. Two calls may therefore see different lengths.
    std::vector<Report> Reports() const {
        std::lock_guard guard(lock_);
        return reports_;
    }
    // Succeeds on at least `count` reports, so a surplus report does not fail here; tests that
    // care about duplicates compare the exact size afterwards.
    bool WaitForReports(std::size_t count) const {
        return testsupport::WaitUntil([&] { return Reports().size() >= count; });
    }

private:
    void Add(Report report) {
        std::lock_guard guard(lock_);
        reports_.push_back(std::move(report));
    }
    mutable std::mutex lock_;
    std::vector<Report> reports_;
};

class DeviceWatcherTest : public ::testing::Test {
protected:
    DeviceWatcherTest() { platform::OverrideUsbSysfsRoot(sysfs.Path()); }
    ~DeviceWatcherTest() override { platform::OverrideUsbSysfsRoot(""); }

    // Describes a device without creating it: nothing appears in the tree until Plug is called on
    // the result. Devices that coexist need different ports, because the port names the device's
    // folder.
    tabletsim::SysfsUsbDevice Device(const std::string& port, const std::string& serial) const {
        return {.root = sysfs.Path(), .port = port, .serial = serial};
    }
    std::string Attribute(const tabletsim::SysfsUsbDevice& device, const std::string& name) const {
        return sysfs / ("bus/usb/devices/" + device.port + "/" + name);
    }
    // Lets the watcher's polling see a state; nothing it reports may change meanwhile.
    static void SettleFor(int ms) { testsupport::WaitUntil([] { return false; }, ms); }

    testsupport::PrivateRuntime runtime;
    testsupport::TempFolder sysfs;
    // Declared before the watcher that refers to it. Members are destroyed in reverse order, so
    // the watcher is gone before its observer is.
    RecordingObserver observer;
    DeviceWatcher watcher{observer};
};

TEST_F(DeviceWatcherTest, ReportsPresentDevicesThenChangesEachOnce) {
    const auto first = Device("1-1", "SERIAL1");
    first.Plug();
    watcher.Start();
    ASSERT_EQ(observer.Reports().size(), 1u);  // the first enumeration runs inside Start
    const DeviceInfo device = observer.Reports()[0].device;
    const std::string path = "\\\\?\\usb#vid_2207&pid_0006#SERIAL1#{f72fe0d4-cbcb-407d-8814-9ed673d0dd6b}";
    // The key is the path with its letters in capitals, while the path keeps the serial as given
    // and has the rest in lower case.
    EXPECT_EQ(device.key, "\\\\?\\USB#VID_2207&PID_0006#SERIAL1#{F72FE0D4-CBCB-407D-8814-9ED673D0DD6B}");
    EXPECT_EQ(device.type, "ADB Device");
    EXPECT_EQ(device.name, "Android ADB device");
    EXPECT_EQ(device.props.path, path);
    EXPECT_EQ(device.props.friendlyName, "SimTab");
    EXPECT_EQ(device.props.description, "ADB Interface");
    // The REV part comes from the device's bcdDevice attribute and is dropped when that attribute
    // is absent, as the NOREVISION case below shows.
    EXPECT_EQ(device.props.hardwareId, "USB\\VID_2207&PID_0006&REV_0310&MI_00");
    EXPECT_EQ(device.props.physicalName, "");

    const auto second = Device("1-2", "SERIAL2");
    second.Plug();
    ASSERT_TRUE(observer.WaitForReports(2));
    EXPECT_TRUE(observer.Reports()[1].appeared);
    EXPECT_NE(observer.Reports()[1].device.props.path.find("SERIAL2"), std::string::npos);

    // The unplugged device leaves with the record it arrived with, although the notice
    // carries the path in its own letter case.
    std::filesystem::remove(Attribute(first, "product"));
    first.Unplug();
    ASSERT_TRUE(observer.WaitForReports(3));
    EXPECT_FALSE(observer.Reports()[2].appeared);
    // The product attribute was deleted before the unplugging, so a name read afresh at removal
    // would be empty. "SimTab" can come only from the record kept since arrival.
    EXPECT_EQ(observer.Reports()[2].device.props.friendlyName, "SimTab");
    EXPECT_EQ(observer.Reports()[2].device.key, device.key);
    // Gives a repeated report time to show up; checking the count at once would pass even if a
    // duplicate were on its way.
    SettleFor(600);
    EXPECT_EQ(observer.Reports().size(), 3u);
}

TEST_F(DeviceWatcherTest, StartingWithNothingPresentStillListens) {
    watcher.Start();
    EXPECT_TRUE(observer.Reports().empty());
    Device("1-1", "LATE").Plug();
    ASSERT_TRUE(observer.WaitForReports(1));
    EXPECT_TRUE(observer.Reports()[0].appeared);
}

TEST_F(DeviceWatcherTest, NoticesNeverReportADeviceTwice) {
    Device("1-1", "abc").Plug();
    watcher.Start();
    // The device was already reported by Start, so an arrival notice for its class finds nothing
    // new, however often it is repeated.
    watcher.InterfaceArrived(kAdbInterfaceClass);
    watcher.InterfaceArrived(kAdbInterfaceClass);
    DeviceDetectLibrary::InterfaceClassGuid other = kAdbInterfaceClass;
    // Flipping one bit of the last byte gives a class that is sure to differ from the registered
    // one, yet as little as possible.
    other.bytes[15] ^= 1;
    watcher.InterfaceArrived(other);  // a class nobody registered

    DeviceInfo stranger;
    stranger.key = "\\\\?\\USB#VID_0001&PID_0001#NEVER#{F72FE0D4-CBCB-407D-8814-9ED673D0DD6B}";
    // This key was never reported as present, so its removal must stay silent and the count
    // remains 1.
    watcher.InterfaceRemoved(stranger);
    ASSERT_EQ(observer.Reports().size(), 1u);

    // A removal takes the device by its key, once.
    DeviceInfo removed;
    // Only the key is filled in, so the match cannot depend on the path or other properties. The
    // first removal brings the count to 2; the second finds the device already gone.
    removed.key = observer.Reports()[0].device.key;
    watcher.InterfaceRemoved(removed);
    watcher.InterfaceRemoved(removed);
    ASSERT_EQ(observer.Reports().size(), 2u);
    EXPECT_FALSE(observer.Reports()[1].appeared);
}

// How a device's properties decide whether and how it is reported.
TEST_F(DeviceWatcherTest, DevicesWithUnusualProperties) {
    struct Case {
        const char* serial;
        std::function<void(const tabletsim::SysfsUsbDevice&)> prepare;
        bool reported;
        const char* friendly_name;
        const char* hardware_id;
    };
    // A missing product attribute and a blank one differ: without the file the device is reported
    // with an empty friendly name, but a file holding just a newline keeps it from being reported.
    const std::vector<Case> cases = {
        {"NOPRODUCT", [&](const auto& d) { std::filesystem::remove(Attribute(d, "product")); }, true, "",
         "USB\\VID_2207&PID_0006&REV_0310&MI_00"},
        {"NOREVISION", [&](const auto& d) { std::filesystem::remove(Attribute(d, "bcdDevice")); }, true, "SimTab",
         "USB\\VID_2207&PID_0006&MI_00"},
        {"EMPTYPRODUCT", [&](const auto& d) { testsupport::WriteFile(Attribute(d, "product"), "\n"); }, false, "", ""},
        {"UNREADABLE",
         [&](const auto& d) {
             // A directory in the file's place makes reading fail for every user, whereas removed
             // permissions would not stop root.
             std::filesystem::remove(Attribute(d, "product"));
             std::filesystem::create_directory(Attribute(d, "product"));
         },
         false, "", ""},
    };
    int port = 1;
    for (const auto& test : cases) {
        const auto device = Device("1-" + std::to_string(port++), test.serial);
        device.Plug();
        // Runs after Plug, which creates the attributes to be altered, and before Start, so the
        // watcher never sees the unaltered device.
        test.prepare(device);
    }
    watcher.Start();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.serial);
        const auto reports = observer.Reports();
        // Looks the device up by the serial in its path, so the order of enumeration does not
        // matter.
        const auto found = std::find_if(reports.begin(), reports.end(),
                                        [&](const Report& r) { return r.device.props.path.find(test.serial) != std::string::npos; });
        ASSERT_EQ(found != reports.end(), test.reported);
        if (!test.reported) continue;
        EXPECT_EQ(found->device.name, "Android ADB device");
        EXPECT_EQ(found->device.props.friendlyName, test.friendly_name);
        EXPECT_EQ(found->device.props.hardwareId, test.hardware_id);
    }
}

TEST_F(DeviceWatcherTest, OneNotifyWindowPerProcess) {
    watcher.Start();
    RecordingObserver other_observer;
    DeviceWatcher other(other_observer);
    try {
        // Constructing a second watcher is allowed; the conflict arises when Start creates its
        // window.
        other.Start();
        FAIL() << "a second notify window was created";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Only one instance of the NotifyWindow can be created");
    }
    // Stop gives up the window, after which the other watcher can start in the same process.
    watcher.Stop();
    EXPECT_NO_THROW(other.Start());
}

TEST_F(DeviceWatcherTest, ClosedFromOutsideItHearsNoMore) {
    watcher.Start();
    const auto window = platform::WindowEndpointClient::Find("ADBNotifyWindow");
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->BringForward());  // only a close is accepted
    ASSERT_TRUE(window->PostMessage(platform::WM_CLOSE, 0, 0));
    // Posting returns before the message is handled, so the test waits for the closing itself
    // before looking for the window again.
    ASSERT_TRUE(platform::WaitFor(*watcher.NotifyWindowClosed(), 10000));
    EXPECT_FALSE(platform::WindowEndpointClient::Find("ADBNotifyWindow"));
    // Nothing was plugged in at Start, so any report at all would have to come from this later
    // arrival.
    Device("1-1", "AFTER").Plug();
    SettleFor(600);
    EXPECT_TRUE(observer.Reports().empty());
}

}  // namespace
