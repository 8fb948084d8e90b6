// RefresherScript: runs one job of the update scripts for Refresher, which asks it to end (and
// then kills it) at the job's time limit. Usage: RefresherScript version|check|setup DIR INSTANCE
// Its results and the setup script's calls go to standard output as script calls; the
// scripts' own output (print, io.write) goes to standard error with the diagnostics.
#include <cstdlib>
#include <string>

#include "platform/ChildProcess.h"
#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "platform/Supervision.h"
#include "updater/ScriptCalls.h"
#include "updater/ScriptHost.h"

namespace {

platform::UniqueFd calls;

void Report(const updater::ScriptCall& call) {
    if (!platform::WriteAll(calls.Get(), updater::EncodeScriptCall(call))) std::_Exit(4);  // Refresher is gone
}

int RunJob(const std::string& job, const std::string& dir, long instance) {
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
    if (!platform::EndWithParent(static_cast<pid_t>(instance))) return 5;
    calls = platform::TakeStandardOutput();
    if (!calls.Valid()) return 3;
    // What the script starts ends with the job, however it detaches (setsid, a double fork):
    // the job runs below a supervisor that is their subreaper.
    return platform::RunSupervised([&] { return RunJob(job, dir, instance); });
}
