#pragma once

#include <memory>
#include <string>

#include "common/AppValues.h"
#include "devicelink/ADBSocketMan.h"
#include "platform/UsbAdbInterfaces.h"
#include "shell/HomePage.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"
#include "uitoolkit/SkinImages.h"

namespace testsupport {

// The home page's connection flow, quick enough for tests.
inline shell::CHomeWnd::Timing ShortHomeTiming() {
    shell::CHomeWnd::Timing timing;
    timing.detect_rounds = 15;
    timing.companion_rounds = 6;
    timing.companion_pause_ms = 100;
    timing.follow_up_ms = 300;
    return timing;
}

// What a main window test with tablets needs: the real adb, a test sysfs root for the USB
// interfaces, the companion channel on a private socket, the skin, the companion package.
class TabletRig {
public:
    TabletRig() {
        skin_ = uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH);
        common::App().ProductCaption = common::kProductCaption;
        adb.Program().Install("DuzorireZizevu.apk", std::string(PROGRAM_DIR) + "/DuzorireZizevu.apk");
        platform::OverrideUsbSysfsRoot(sysfs.Path());
        devicelink::CompanionChannel = new devicelink::ADBSocketMan(adb.CompanionSocket(), 500);
    }
    ~TabletRig() {
        delete devicelink::CompanionChannel;
        devicelink::CompanionChannel = nullptr;
        platform::OverrideUsbSysfsRoot("");
        uitoolkit::CloseSkinLibrary();
    }
    bool SkinLoaded() const { return skin_; }
    // A tablet on this rig's adb server and sysfs root, not yet started.
    std::unique_ptr<tabletsim::SimulatedTablet> Tablet(const std::string& usb_port, bool companion,
                                                       tabletsim::TabletProfile profile = tabletsim::TabletProfile::kClassic) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        options.sysfs_root = sysfs.Path();
        options.usb_port = usb_port;
        options.profile = profile;
        auto tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
        if (companion) tablet->State().InstallCompanion(true);
        return tablet;
    }

    PrivateRuntime runtime;
    RealAdb adb;
    TempFolder sysfs;

private:
    bool skin_ = false;
};

}  // namespace testsupport
