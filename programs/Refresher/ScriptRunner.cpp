// RefresherScript: runs one job of the update scripts for Refresher, which kills it at the
// job's time limit. Usage: RefresherScript version|check|setup DIR INSTANCE
// Its results and the setup script's calls go to standard output as script calls; the
// scripts' own output (print, io.write) goes to standard error with the diagnostics.
#include <sys/prctl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/Diagnostics.h"
#include "updater/ScriptCalls.h"
#include "updater/ScriptHost.h"

namespace {

int calls_fd = -1;

void Report(const updater::ScriptCall& call) {
    const std::string bytes = updater::EncodeScriptCall(call);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t written = ::write(calls_fd, rest.data(), rest.size());
        if (written <= 0) std::_Exit(4);  // Refresher is gone
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        platform::OutputDebugString("usage: RefresherScript version|check|setup DIR INSTANCE\n");
        return 2;
    }
    const std::string job = argv[1], dir = argv[2];
    const long instance = std::strtol(argv[3], nullptr, 10);
    // Ends with the Refresher thread that started it, however that ends (killed, crashed): a
    // script never runs on unwatched. Started by another, or after it already went: end now.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != instance) return 5;
    calls_fd = ::dup(STDOUT_FILENO);
    if (calls_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 3;

    if (job == "check") {
        const auto version = updater::CheckLastVersion(dir);
        if (!version) return 1;
        Report({"version", {*version}});
        return 0;
    }
    updater::LuaState main;
    if (!main) {
        platform::OutputDebugString("CRefresherApp lua_open failed\n");
        return 1;
    }
    const auto name = updater::RunVersionConfig(main.get(), dir, instance);
    if (!name) return 1;
    if (job == "version") {
        Report({"name", {*name}});
        return 0;
    }
    if (job == "setup") return updater::RunSetupScript(main.get(), dir, Report) ? 0 : 1;
    platform::OutputDebugString("RefresherScript: no job " + job + "\n");
    return 2;
}
