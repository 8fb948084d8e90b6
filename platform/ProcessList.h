#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
    pid_t pid;
    std::string name;  // file name of the executable, without folder
};

// The running processes of this user (zombies left out), this process included.
std::vector<ProcessEntry> ListOwnProcesses();

// Ends a process of this user at once. Linux gives a killed process no chosen exit code.
bool KillProcess(pid_t pid);

}  // namespace platform
