// The simulated tablet as a program, for the demo and for trying the suite by hand.
//   tabletsim [--scenario FILE] [--apk-dir DIR] [--sysfs-root DIR] [--adb-port N] [--profile classic|legacy|nougat|modern]
// It attaches to the adb server (ANDROID_ADB_SERVER_PORT, else 5037) and reads commands on
// its standard input until "quit" (or, without input, until it is interrupted).
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/tabletsim/AdbDevice.h"
#include "tools/tabletsim/Scenario.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

// Printed once at the start and again for a word that Command does not know, so a new branch in
// Command needs its entry here.
constexpr const char* kHelp =
    "commands: plug | unplug | reboot [recovery|efex] | status | install-failure TEXT|off | slow-pm MS|off |\n"
    "          silent on|off |\n"
    "          offline on|off | unauthorized on|off | never-back on|off | quit\n";

// Any other word, a missing one included, counts as off: a bare "silent" ends the silence.
bool On(const std::string& word) { return word == "on"; }

// One command line; false for "quit".
bool Command(const std::string& line, tabletsim::SimulatedTablet& tablet) {
    // Two words count, split at white space. A missing argument stays empty, and words after the
    // second are ignored.
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    // This is a copy: what a branch changes in it reaches the tablet through SetFaults at the end,
    // which puts the whole set back even after "plug" or "status".
    tabletsim::TabletFaults faults = tablet.State().Faults();
    if (command == "quit") return false;
    if (command == "plug") {
        tablet.Plug();
    } else if (command == "unplug") {
        tablet.Unplug();
    } else if (command == "reboot") {
        tablet.Device().Reboot(argument);
    } else if (command == "status") {
        std::cout << tablet.Serial() << " " << (tablet.Device().Present() ? tablet.Device().State() : "away") << ", companion "
                  << (tablet.State().CompanionRunning() ? "running" : tablet.State().CompanionInstalled() ? "installed" : "absent")
                  << ", " << tablet.State().Packages().size() << " packages\n";
    } else if (command == "install-failure") {
        faults.install_failure = argument == "off" ? "" : argument;
    } else if (command == "slow-pm") {
        // atoi gives 0 for text that is not a number, so such an argument works like "off".
        faults.package_delay_ms = argument == "off" ? 0 : std::atoi(argument.c_str());
    } else if (command == "silent") {
        faults.companion_silent = On(argument);
    } else if (command == "offline") {
        faults.offline = On(argument);
    } else if (command == "unauthorized") {
        faults.unauthorized = On(argument);
    } else if (command == "never-back") {
        faults.reboot_never_returns = On(argument);
    } else if (!command.empty()) {
        std::cout << kHelp;
    }
    tablet.State().SetFaults(faults);
    return true;
}

}  // namespace

// The exit code is 2 for an option that is not understood, 1 when the scenario cannot be read or
// the tablet cannot start, and 0 otherwise.
int main(int argc, char** argv) {
    tabletsim::SimulatedTabletOptions options;
    const char* server_port = std::getenv("ANDROID_ADB_SERVER_PORT");
    // The environment gives the first value; --adb-port, read later in the loop, overrides it.
    options.adb_server_port = server_port ? std::atoi(server_port) : 5037;
    std::string scenario, apk_folder = ".";
    // Flags and values go in pairs, and i + 1 < argc guarantees that argv[i + 1] exists in each
    // branch.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--scenario") scenario = argv[i + 1];
        else if (flag == "--apk-dir") apk_folder = argv[i + 1];
        else if (flag == "--sysfs-root") options.sysfs_root = argv[i + 1];
        else if (flag == "--adb-port") options.adb_server_port = std::atoi(argv[i + 1]);
        else if (flag == "--profile" && tabletsim::ProfileNamed(argv[i + 1]))
            options.profile = *tabletsim::ProfileNamed(argv[i + 1]);
        else {
            // A --profile with a name that ProfileNamed rejects ends here too, because that check
            // is part of the branch's condition.
            std::cerr << "unknown option " << flag << "\n";
            return 2;
        }
    }
    if (!scenario.empty()) {
        // The USB ids go into the options, which the tablet's constructor takes, so they are read
        // ahead of the rest of the scenario, which needs the tablet's state to exist.
        if (const std::string error = tabletsim::ReadScenarioUsbIds(scenario, options); !error.empty()) {
            std::cerr << "tabletsim: " << error << "\n";
            return 1;
        }
    }
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // A new thread inherits the mask of its creator, so the signals must be blocked before the
    // tablet is built and can start threads. One that arrives while the command loop is reading
    // stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // left to sigwait, in every thread

    tabletsim::SimulatedTablet tablet(options);
    if (!scenario.empty()) {
        if (const std::string error = tabletsim::LoadScenario(scenario, apk_folder, tablet.State()); !error.empty()) {
            std::cerr << "tabletsim: " << error << "\n";
            return 1;
        }
    }
    if (!tablet.Start()) {
        std::cerr << "tabletsim: cannot listen on loopback\n";
        return 1;
    }
    std::cout << "tabletsim: " << tablet.Serial() << " (" << tablet.State().model << ") attaching to the adb server on port "
              << options.adb_server_port << "\n"
              << kHelp << std::flush;
    // "quit" leaves main directly, while the end of the input only ends the loop and goes on to
    // sigwait, so the tablet keeps running with its input closed.
    for (std::string line; std::getline(std::cin, line);) {
        if (!Command(line, tablet)) return 0;
        std::cout << "> " << std::flush;
    }
    int signal = 0;
    sigwait(&stop_signals, &signal);  // no more input: run until interrupted
    return 0;
}
