/*
 * Brings the program up in a fixed order and tears it down again: the single-instance claim, the
 * skin library, FreeImage and the adb link are ready before the main window runs. A failed early
 * step returns before the later ones, so ExitInstance releases the skin library and FreeImage only
 * where their flags were set.
 */
#include "shell/VIzorevUra.h"

#include <FreeImage.h>

#include "common/AppValues.h"
#include "common/EnvironmentPath.h"
#include "common/ProcessHelpers.h"
#include "devicelink/ADBSocketMan.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/RunnerSettings.h"
#include "shell/FirstRunDrivers.h"
#include "shell/SingleInstance.h"
#include "shell/VErurizAve.h"
#include "uitoolkit/SkinImages.h"
#include "usage/Statistics.h"

namespace shell {

VIzorevUra::VIzorevUra(std::vector<std::string> args, MainWindowRun run_main_window)
    : args_(std::move(args)), run_main_window_(std::move(run_main_window)) {}

void VIzorevUra::RunMainWindow() {
    VErurizAve window;
    window.DoModal();
}

// May run ExitInstance a second time after an explicit call; the cleared flags and the nulled
// channel pointer keep those resources from being released twice.
VIzorevUra::~VIzorevUra() { ExitInstance(); }

bool VIzorevUra::InitInstance() {
    if (!common::InitAppPaths()) return false;

    instance_ = ClaimSingleInstance(args_);
    // Nothing has been opened yet, so both flags stay false.
    if (!instance_) return false;

    if (!uitoolkit::OpenSkinLibrary(common::App().ExeDir + "Zorizi_Ziv.so")) return false;
    skin_loaded_ = true;

    FreeImage_Initialise(TRUE);
    image_library_ready_ = true;

    devicelink::RegisterPresentAdbVendors();
    devicelink::CompanionChannel = new devicelink::ADBSocketMan(devicelink::CompanionSocketPath());
    devicelink::AdbCommandPath = common::App().ExeDir + "adb";

    common::SetEnvironmentPath(common::App().ExeDir);
    SetUpDrivers();

    common::LaunchDetached(common::App().ExeDir + "Rozivor");
    run_main_window_();
    return false;
}

int VIzorevUra::ExitInstance() {
    usage::FinishStatEvents();
    if (skin_loaded_) {
        uitoolkit::CloseSkinLibrary();
        skin_loaded_ = false;
    }
    delete devicelink::CompanionChannel;
    devicelink::CompanionChannel = nullptr;
    if (image_library_ready_) {
        FreeImage_DeInitialise();
        image_library_ready_ = false;
    }
    return 0;
}

}  // namespace shell
