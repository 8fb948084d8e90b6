#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devicelink/SyncSession.h"

namespace files {

// Where a job stands: bytes of the whole job (every file of every folder chosen), its speed
// and the time left at that speed.
struct TransferProgress {
    std::uint64_t total = 0, done = 0;
    std::uint64_t bytes_per_second = 0;
    std::int64_t seconds_left = -1;  // -1: not known yet
};

// What to do with a name that already exists where a file goes.
enum class Conflict { Replace, Skip, KeepBoth };

// Why a job stopped before its end (the window tells it in words).
enum class TransferFailure {
    None,
    TabletRefused,  // `tablet_words` says why
    LinkBroke,      // the tablet went away or stopped answering
    PcFailed,       // a file on the PC could not be written, named or read (`path`)
};

// How a job ended, for its end report.
struct TransferReport {
    bool complete = false;           // every file chosen arrived (skipped ones aside)
    bool cancelled = false;
    TransferFailure failure = TransferFailure::None;
    std::string tablet_words, path;
    std::vector<std::string> moved;  // files now whole where they went
    std::vector<std::string> skipped;  // names left out: the user's "skip", or names no file can have
};

struct TransferCallbacks {
    std::function<void(const TransferProgress&)> progress;  // at most ten times a second, and at the end
    // The name exists where `target` goes; asked on the job's thread.
    std::function<Conflict(const std::string& target)> conflict;
    const std::atomic<bool>* cancel = nullptr;
};

// The tablet's files and folders `names` of `remote_folder` into `local_folder` over one sync
// session, folders with everything in them. Each file is written as a ".pulling-….part" file
// beside it and takes its name only when whole, so a cancel or a broken link leaves no half
// file; the file keeps the tablet's modification time.
TransferReport PullToPc(devicelink::SyncSession& session, const std::string& remote_folder, const std::vector<devicelink::RemoteEntry>& names,
                        const std::string& local_folder, const TransferCallbacks& callbacks);

// The PC's files and folders `local_paths` into the tablet's `remote_folder` over one sync
// session, folders with everything in them (links are not followed: left out and named). A
// cancel ends the session in the middle of a file, so the tablet keeps nothing of that file.
// `make_folder` creates a folder on the tablet (the sync protocol makes none for an empty one).
TransferReport PushToTablet(devicelink::SyncSession& session, const std::vector<std::string>& local_paths, const std::string& remote_folder,
                            const std::function<bool(const std::string& remote_path)>& make_folder, const TransferCallbacks& callbacks);

// "name (2).ext", "name (3).ext" … : the first that `taken` says is free, within the 255 bytes
// a name may have (a long stem is shortened, at a character's edge).
std::string FreeName(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace files
