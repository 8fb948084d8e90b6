#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/NamedMutex.h"
#include "shell/SingleInstance.h"

namespace shell {

// RiderIruv's application object: the start-up sequence, then the main window; the
// program ends when InitInstance returns.
class VIzorevUra {
public:
    // The last start-up step; by default the main window, run modally.
    using MainWindowRun = std::function<void()>;
    static void RunMainWindow();

    explicit VIzorevUra(std::vector<std::string> args, MainWindowRun run_main_window = RunMainWindow);
    ~VIzorevUra();

    // Runs start-up in its fixed order and then the main window; always false.
    bool InitInstance();
    // Releases what InitInstance acquired; the process exit code.
    int ExitInstance();

private:
    std::vector<std::string> args_;
    MainWindowRun run_main_window_;
    InstanceClaim instance_;
    bool skin_loaded_ = false;
    bool image_library_ready_ = false;
};

}  // namespace shell
