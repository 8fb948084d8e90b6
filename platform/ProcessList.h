#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
    pid_t pid;
    std::string name;  // file name of the executable, without folder
    pid_t parent = 0;
};

// The running processes of this user (zombies left out), this process included.
std::vector<ProcessEntry> ListOwnProcesses();

// Ends a listed process of this user at once, but only while its pid still names the same
// program of this user (a pid may have been reused since the listing). Linux gives a killed
// process no chosen exit code.
bool KillProcess(const ProcessEntry& process);

// The account this process runs as (its effective user).
uid_t CurrentUserId();

}  // namespace platform
