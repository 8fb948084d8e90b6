#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devicelink/AdbHost.h"

namespace files {

// What the tablet's shell made of a change: done, or its error text (none when the tablet did
// not answer in full).
struct ShellOutcome {
    bool done = false;
    bool answered = true;
    std::string error;
};

// New folder, rename and delete on the tablet, through its own shell with every path quoted
// (a name never becomes shell syntax on the tablet, and the PC's shell is never involved).
// Success is the exit code where the shell protocol carries one; on an older shell, which
// mixes errors into the output, a command that printed nothing.
class TabletFileOps {
public:
    TabletFileOps(const devicelink::AdbHostClient& host, std::string serial, std::string features)
        : host_(host), serial_(std::move(serial)), features_(std::move(features)) {}

    ShellOutcome MakeFolder(const std::string& path) const;
    // `to` must not exist yet (the caller asks first): mv would move into a folder of that name.
    ShellOutcome Rename(const std::string& from, const std::string& to) const;
    // Files and folders with everything in them.
    ShellOutcome Delete(const std::vector<std::string>& paths) const;

private:
    ShellOutcome Run(const std::string& command) const;

    const devicelink::AdbHostClient& host_;
    std::string serial_, features_;
};

}  // namespace files
