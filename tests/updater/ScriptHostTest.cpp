/*
 * Runs small Lua scripts from temporary folders through the updater's script functions, and checks
 * both the value returned and the diagnostics written. CheckLastVersion has three kinds of answer:
 * a version, an empty string for nothing newer, and no value when the check could not be made. It
 * leaves the process in the script's folder, so the tests remember the starting directory and
 * return to it after each case. RunVersionConfig instead works in a Lua state that the caller
 * supplies.
 */
#include "updater/ScriptHost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/TempFolder.h"

namespace {

struct Case {
    const char* script;  // nullptr: no file
    // A script that is absent, does not parse or defines no CheckLastVersion gives "". Nothing is
    // expected only when the function exists but raises an error or returns a nil or a table.
    std::optional<std::string> version;  // nothing: the check could not be made
    const char* line;    // what the diagnostics say, "" for nothing
};

// Gives "" when getcwd fails; changing back to that path then fails too, which stops the test at
// its ASSERT.
std::string Cwd() {
    char path[PATH_MAX];
    return ::getcwd(path, sizeof path) ? path : "";
}

// What CheckLastVersion makes of each kind of script; the checking state has the standard
// libraries only and runs in the updater's directory, which stays the current one.
TEST(ScriptHost, CheckLastVersionOutcomes) {
    const std::vector<Case> cases = {
        {"function CheckLastVersion() return '' end", "", ""},
        {"function CheckLastVersion() return '2.4.0' end", "2.4.0", ""},
        {"function CheckLastVersion() return 3 end", "3", ""},
        {"function CheckLastVersion() return nil end", std::nullopt, "gave a nil"},
        {"function CheckLastVersion() return {} end", std::nullopt, "gave a table"},
        {"function CheckLastVersion() error('no network') end", std::nullopt, "pcall FAILED"},
        {"this is not lua", "", "pcall FAILED"},
        {"local x = 1", "", "defines no CheckLastVersion"},
        {nullptr, "", "pcall FAILED"},
        {"function CheckLastVersion() local f = io.open('marker.txt') return f and 'here' or 'elsewhere' end", "here", ""},
        {"function CheckLastVersion() return (GetInstance or GetPackageURL) and 'leak' or 'clean' end", "clean", ""},
    };
    const std::string before = Cwd();
    for (const Case& c : cases) {
        testsupport::TempFolder folder;
        testsupport::WriteFile(folder / "marker.txt", "x");
        if (c.script) testsupport::WriteFile(folder / "checkver.ulf", c.script);
        // A new capture for each case, so that text from an earlier script cannot satisfy this
        // one.
        testsupport::DiagnosticsCapture diagnostics;
        EXPECT_EQ(updater::CheckLastVersion(folder.Path() + "/"), c.version) << (c.script ? c.script : "(none)");
        // An empty line has to mean silence and needs its own comparison: searching for "" would
        // succeed in any text.
        if (*c.line)
            EXPECT_NE(diagnostics.Text().find(c.line), std::string::npos) << diagnostics.Text();
        else
            EXPECT_EQ(diagnostics.Text(), "");
        EXPECT_EQ(Cwd(), folder.Path());
        ASSERT_EQ(::chdir(before.c_str()), 0);
    }
}

// What the scripts run, the updater runs: a script, or a file one loads, that another account
// could have written is not run.
TEST(ScriptHost, OnlyScriptsNoOtherAccountCouldWriteRun) {
    const std::string before = Cwd();
    const struct {
        const char* what;
        // Octal permission bits: 0664 adds writing for the group, 0646 for others, and 0777 for
        // both.
        mode_t script, loaded, folder;
        std::string version;  // "": the script did not run, so nothing newer
    } cases[] = {
        {"own", 0644, 0644, 0755, "2.4.0"},
        {"script writable by the group", 0664, 0644, 0755, ""},
        {"loaded file writable by others", 0644, 0646, 0755, ""},
        {"folder writable by others", 0644, 0644, 0777, ""},
    };
    for (const auto& c : cases) {
        testsupport::TempFolder folder;
        testsupport::WriteFile(folder / "common.lua", "announced = '2.4.0'\n");
        // The version passes through both files. When common.lua is refused, dofile fails before
        // CheckLastVersion is defined, so that case ends in "" just as a refused checkver.ulf
        // does.
        testsupport::WriteFile(folder / "checkver.ulf", "dofile('common.lua')\nfunction CheckLastVersion() return announced end\n");
        ::chmod((folder / "checkver.ulf").c_str(), c.script);
        ::chmod((folder / "common.lua").c_str(), c.loaded);
        ::chmod(folder.Path().c_str(), c.folder);
        testsupport::DiagnosticsCapture diagnostics;
        // The expected text is wrapped even when empty: a refused script must give "", not a
        // missing value.
        EXPECT_EQ(updater::CheckLastVersion(folder.Path() + "/"), std::optional(c.version)) << c.what;
        if (c.version != "2.4.0") {
            EXPECT_NE(diagnostics.Text().find("writable by another account"), std::string::npos) << c.what;
        }
        ::chmod(folder.Path().c_str(), 0700);
        ASSERT_EQ(::chdir(before.c_str()), 0);
    }
}

// The result is the swName that the script leaves behind: its text when set, "" when the script
// runs without setting it, and no value when the script fails.
TEST(ScriptHost, VersionConfig) {
    testsupport::TempFolder folder;
    updater::LuaState main;
    ASSERT_TRUE(main);
    // GetInstance gives the updater's instance, not the runner's own.
    testsupport::WriteFile(folder / "version.cfg", "swName = 'Ruroz平板助手' .. GetInstance()\n");
    EXPECT_EQ(updater::RunVersionConfig(main.get(), folder.Path() + "/", 4242), std::optional<std::string>("Ruroz平板助手4242"));

    testsupport::WriteFile(folder / "version.cfg", "local unused = 1\n");
    // Globals last as long as their Lua state. In the first state swName would still be set, and
    // this script, which sets none, would not show the empty result.
    updater::LuaState fresh;
    EXPECT_EQ(updater::RunVersionConfig(fresh.get(), folder.Path() + "/", 1), std::optional<std::string>(""));

    testsupport::WriteFile(folder / "version.cfg", "error('broken')\n");
    testsupport::DiagnosticsCapture diagnostics;
    updater::LuaState broken;
    EXPECT_EQ(updater::RunVersionConfig(broken.get(), folder.Path() + "/", 1), std::nullopt);
    EXPECT_NE(diagnostics.Text().find("pcall FAILED"), std::string::npos);
    // The script's own error message has to reach the diagnostics, not just the note that the call
    // failed.
    EXPECT_NE(diagnostics.Text().find("broken"), std::string::npos);
}

}  // namespace
