/*
 * Copies files and folders between the PC and a tablet over one sync session. Both directions
 * first build a Plan, whose total feeds the progress figures, then move the files one by one,
 * asking TargetFor about each name already taken. A pull writes to a temporary file and renames it
 * once it is whole; a push sends ahead and matches the tablet's answers to a queue of names.
 * Entries that cannot be copied are listed as skipped and the job goes on, while a cancel or a
 * failed transfer ends it. The report then still names what had been moved, and complete stays
 * unset.
 */
#include "files/FileTransferJob.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include "files/TabletPaths.h"
#include "platform/ChildProcess.h"
#include "platform/FileIo.h"
#include "platform/UniqueFd.h"

namespace files {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using devicelink::RemoteEntry;
using devicelink::SyncEnd;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr std::size_t kReadPiece = 256 * 1024;
constexpr const char* kPartEnding = ".part";
constexpr std::size_t kMaxNameBytes = 255;

// One file of a job: where it comes from and where it goes, relative to the job's folders.
struct Item {
    std::string relative;  // "a/b/c.jpg"
    // The size seen while planning. It feeds the total and stands in for the bytes of a skipped
    // file; the copy itself runs to the real end of the data.
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    std::uint32_t mode = 0644;
    std::string source;  // a push's file on the PC
};

struct Plan {
    std::vector<Item> files;
    // Filled only by a pull. A push keeps its own list, of the empty folders alone.
    std::vector<std::string> folders;  // relative, parents first
    std::uint64_t total = 0;
};

class Progress {
public:
    // Keeps a reference to the callbacks, so they have to outlive this object. The clock for the
    // average speed starts here, after the planning.
    Progress(const TransferCallbacks& callbacks, std::uint64_t total) : callbacks_(callbacks), start_(Clock::now()) { state_.total = total; }
    // Bytes are counted on every call, even when no notice goes out, so a held-back notice loses
    // nothing. The final one ignores the interval, so the last state always gets through.
    void Add(std::uint64_t bytes, bool final = false) {
        state_.done += bytes;
        const auto now = Clock::now();
        if (!callbacks_.progress || (!final && now - last_ < kProgressInterval)) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        // The speed is the average since the start, and 0 during the first 50 ms, when the
        // division would give wild figures. With 4,000,000 of 10,000,000 bytes done after 2 s it
        // is 2,000,000 per second, which leaves 3 s.
        state_.bytes_per_second = seconds > 0.05 ? static_cast<std::uint64_t>(static_cast<double>(state_.done) / seconds) : 0;
        // A file may grow after it was planned, so done can pass total; the min keeps the unsigned
        // subtraction from wrapping. An unknown speed gives -1 for the time left.
        state_.seconds_left = state_.bytes_per_second ? static_cast<std::int64_t>((state_.total - std::min(state_.done, state_.total)) /
                                                                                  state_.bytes_per_second)
                                                      : -1;
        callbacks_.progress(state_);
    }

private:
    const TransferCallbacks& callbacks_;
    TransferProgress state_;
    Clock::time_point start_, last_{};
};

// A transfer that did not end well, in the report.
void Failed(TransferReport& report, const devicelink::SyncResult& result, const std::string& path) {
    report.cancelled = result.end == SyncEnd::Cancelled;
    if (result.end == SyncEnd::Refused) report.failure = TransferFailure::TabletRefused;
    if (result.end == SyncEnd::Broken) report.failure = TransferFailure::LinkBroke;
    if (result.end == SyncEnd::LocalFailed) report.failure = TransferFailure::PcFailed;
    report.tablet_words = result.message;
    report.path = path;
}

void PcFailed(TransferReport& report, const std::string& path) {
    report.failure = TransferFailure::PcFailed;
    report.path = path;
}

// Without a cancel flag the job cannot be cancelled.
bool Cancelled(const TransferCallbacks& callbacks) { return callbacks.cancel && *callbacks.cancel; }

// The tablet's side: everything under the chosen entries, folders listed on the session. False
// when the link broke or the job was cancelled meanwhile (a large tree takes a while to list).
bool PlanTabletSide(devicelink::SyncSession& session, const std::string& folder, const std::string& relative_folder,
                    const std::vector<RemoteEntry>& entries, Plan& plan, TransferReport& report, const TransferCallbacks& callbacks) {
    for (const auto& entry : entries) {
        const std::string relative = relative_folder.empty() ? entry.name : relative_folder + "/" + entry.name;
        // Only one entry of its folder: no name the caller chose may lead elsewhere on the PC.
        if (!devicelink::IsEntryName(entry.name)) {
            report.skipped.push_back(relative);
        } else if (entry.IsFolder()) {
            // Added before its contents are listed, which is what puts parents ahead of their
            // children in the plan.
            plan.folders.push_back(relative);
            std::vector<RemoteEntry> inside;
            // The whole folder is gathered before going deeper, because the recursion lists on the
            // same session. Returning false stops a long listing soon after a cancel.
            if (!session.List(JoinedPath(folder, relative), [&](std::vector<RemoteEntry>&& batch) {
                    inside.insert(inside.end(), batch.begin(), batch.end());
                    return !Cancelled(callbacks);
                })) {
                // The listing fails both for a broken link and for a cancel; the flag tells them
                // apart, and PullToPc reports a broken link when it is not set.
                report.cancelled = Cancelled(callbacks);
                return false;
            }
            if (!PlanTabletSide(session, folder, relative, inside, plan, report, callbacks)) return false;
        } else if (entry.IsFile()) {
            plan.files.push_back({relative, entry.size, entry.mtime, entry.mode & 0777, {}});
            plan.total += entry.size;
        } else {
            report.skipped.push_back(relative);  // a link, a device, a socket: not a file to copy
        }
    }
    return true;
}

// Where `relative` goes in `folder`, or empty when a conflict answer says to leave it out.
std::string TargetFor(const std::string& folder, const std::string& relative, const std::function<bool(const std::string&)>& taken,
                      const TransferCallbacks& callbacks) {
    const std::string target = JoinedPath(folder, relative);
    if (!taken(target)) return target;
    // With no one to ask, the existing file wins and the new one is left out.
    const Conflict answer = callbacks.conflict ? callbacks.conflict(target) : Conflict::Skip;
    if (answer == Conflict::Replace) return target;
    if (answer == Conflict::Skip) return {};
    // The remaining answer keeps both: the file gets a free name in the same folder, so a taken
    // "b/a.jpg" leads to "b/a (2).jpg".
    const fs::path path(target);
    return (path.parent_path() / FreeName(path.filename().string(), [&](const std::string& name) {
                return taken((path.parent_path() / name).string());
            })).string();
}

// Looks at the entry itself and not at what a link points to, so a dangling link still counts as
// taken. So does a path that cannot be examined, since only a clear "not found" frees the name.
bool LocalTaken(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

}  // namespace

// Tries " (2)", " (3)" and so on before the ending, and returns only once `taken` says no. A
// leading dot starts no ending: ".profile" becomes ".profile (2)".
std::string FreeName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
    const std::size_t dot = name.rfind('.');
    const bool has_ending = dot != std::string::npos && dot > 0;
    const std::string stem = has_ending ? name.substr(0, dot) : name, ending = has_ending ? name.substr(dot) : std::string();
    for (int number = 2;; ++number) {
        // Worked out anew each round, because a longer number leaves less room for the stem. A
        // stem of 251 bytes with ".jpg" keeps 247 next to " (2)", which makes 255, and 246 next to
        // " (10)".
        const std::string mark = " (" + std::to_string(number) + ")";
        // A name may be 255 bytes: a long one gives up the end of its stem, never half a character.
        std::size_t keep = std::min(stem.size(), kMaxNameBytes > mark.size() + ending.size() ? kMaxNameBytes - mark.size() - ending.size() : 0);
        while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
        const std::string candidate = stem.substr(0, keep) + mark + ending;
        if (!taken(candidate)) return candidate;
    }
}

TransferReport PullToPc(devicelink::SyncSession& session, const std::string& remote_folder, const std::vector<RemoteEntry>& names,
                        const std::string& local_folder, const TransferCallbacks& callbacks) {
    TransferReport report;
    Plan plan;
    const bool planned = PlanTabletSide(session, remote_folder, "", names, plan, report, callbacks);
    // Added before the early return, so the report names them even when planning failed.
    report.skipped.insert(report.skipped.end(), session.DroppedNames().begin(), session.DroppedNames().end());
    if (!planned) {
        if (!report.cancelled) report.failure = TransferFailure::LinkBroke;
        return report;
    }
    std::error_code error;
    // An error is not looked at here: a folder that could not be made shows up when a file inside
    // it cannot be created. Empty folders are made by this line too.
    for (const auto& folder : plan.folders) fs::create_directories(JoinedPath(local_folder, folder), error);
    Progress progress(callbacks, plan.total);
    for (const auto& item : plan.files) {
        if (Cancelled(callbacks)) {
            report.cancelled = true;
            return report;
        }
        const std::string target = TargetFor(local_folder, item.relative, LocalTaken, callbacks);
        if (target.empty()) {
            report.skipped.push_back(item.relative);
            // A skipped file counts as done, or the progress could never reach the total.
            progress.Add(item.size);
            continue;
        }
        // Beside the target, under a short name: the target's own name may be as long as a name
        // can be, with no room left for an ending.
        const std::string part = (fs::path(target).parent_path() / (".pulling-" + std::to_string(platform::CurrentProcessId()) + "-" +
                                                                    std::to_string(report.moved.size()) + kPartEnding)).string();
        // Made anew, not emptied: emptying a file makes ext4 write it out at its close.
        platform::UniqueFd out = platform::CreateFreshFile(part, 0644);
        if (!out.Valid()) {
            PcFailed(report, target);
            return report;
        }
        const auto result = session.Pull(JoinedPath(remote_folder, item.relative), [&](std::string_view piece) {
            if (!platform::WriteAll(out.Get(), piece)) return false;
            progress.Add(piece.size());
            return true;
        }, callbacks.cancel);
        // The time is set while the file is still open under its temporary name, and only after a
        // complete transfer, so the target appears with its content and date together.
        const bool whole = result.end == SyncEnd::Done && platform::SetModificationTime(out.Get(), item.mtime);
        out.Reset();
        // The rename stays within one folder and replaces an existing target in a single step.
        // Until then the old file is untouched, so a failed or cancelled pull costs only the
        // temporary file.
        if (!whole || std::rename(part.c_str(), target.c_str()) != 0) {
            std::remove(part.c_str());
            // The transfer itself went well here, so the date or the rename failed, and that is
            // the PC's side.
            if (result.end == SyncEnd::Done)
                PcFailed(report, target);
            else
                Failed(report, result, target);
            return report;
        }
        report.moved.push_back(target);
    }
    progress.Add(0, true);
    report.complete = true;
    return report;
}

TransferReport PushToTablet(devicelink::SyncSession& session, const std::vector<std::string>& local_paths, const std::string& remote_folder,
                            const std::function<bool(const std::string& remote_path)>& make_folder, const TransferCallbacks& callbacks) {
    TransferReport report;
    Plan plan;
    std::vector<std::string> empty_folders;
    const auto add_file = [&](const fs::path& path, const std::string& relative) {
        const auto facts = platform::LookAtRegularFile(path.string());
        if (!facts) {
            report.skipped.push_back(relative);
            return;
        }
        plan.files.push_back({relative, facts->size, facts->mtime, facts->mode, path.string()});
        plan.total += facts->size;
    };
    for (const auto& chosen : local_paths) {
        const fs::path root(chosen);
        const std::string name = root.filename().string();
        std::error_code error;
        // Looks at the chosen entry without following it, so a link to a folder is not walked as a
        // folder.
        if (fs::symlink_status(root, error).type() != fs::file_type::directory) {
            add_file(root, name);
            continue;
        }
        // Only empty folders are noted. Nothing here makes the others, which have to come into
        // being on the tablet as the files inside them are sent.
        if (fs::is_empty(root, error)) empty_folders.push_back(name);
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
             it != fs::recursive_directory_iterator(); it.increment(error)) {
            // Starts with the chosen folder's own name: choosing "/home/u/Pics" turns
            // "/home/u/Pics/x/a.jpg" into "Pics/x/a.jpg".
            const std::string relative = name + "/" + it->path().lexically_relative(root).string();
            // Asked before is_directory, which follows links and would take a link to a folder for
            // a folder.
            if (it->is_symlink(error)) {
                report.skipped.push_back(relative);
            } else if (it->is_directory(error)) {
                if (fs::is_empty(it->path(), error)) empty_folders.push_back(relative);
            } else {
                add_file(it->path(), relative);
            }
        }
    }
    // Files go one after another without a round trip each; the tablet's word on each comes in
    // order, and a file counts as moved only once it came.
    std::deque<std::string> awaiting;
    // Matches answers to the queue from the front. With wait false it takes what has already come,
    // with wait true it stays for the rest; false means that the tablet reported a failure, which
    // is then in the report.
    const auto take_words = [&](bool wait) {
        while (!awaiting.empty()) {
            const auto word = session.TakeAcknowledgement(wait);
            if (!word) return true;
            if (word->end != SyncEnd::Done) {
                // The path reported here is the tablet's, because the PC file is no longer at
                // hand; a failure during the sending itself reports the PC path.
                Failed(report, *word, awaiting.front());
                return false;
            }
            report.moved.push_back(awaiting.front());
            awaiting.pop_front();
        }
        return true;
    };
    // What each tablet folder holds, listed once (a STAT per file would cost a round trip each).
    std::map<std::string, std::set<std::string>> listed;
    const auto remote_taken = [&](const std::string& path) {
        const std::string folder = path.substr(0, path.rfind('/')), name = path.substr(path.rfind('/') + 1);
        auto it = listed.find(folder);
        if (it == listed.end()) {
            take_words(true);  // a listing may not start while words are still to come
            std::set<std::string> names;
            // A folder that is not there yet is remembered with no names, so everything in it is
            // free and it is not asked about again.
            const auto entry = session.Stat(folder);
            if (entry && entry->IsFolder())
                session.List(folder, [&](std::vector<RemoteEntry>&& batch) {
                    for (auto& one : batch) names.insert(std::move(one.name));
                    return true;
                });
            it = listed.emplace(folder, std::move(names)).first;
        }
        return it->second.count(name) > 0;
    };
    // Done before the first file is sent, while no answers are outstanding.
    for (const auto& folder : empty_folders)
        if (!devicelink::IsSendablePath(JoinedPath(remote_folder, folder)) || !make_folder || !make_folder(JoinedPath(remote_folder, folder)))
            report.skipped.push_back(folder);
    Progress progress(callbacks, plan.total);
    for (const auto& item : plan.files) {
        if (Cancelled(callbacks)) {
            report.cancelled = true;
            return report;
        }
        // In the sync protocol the path travels with a comma and the mode behind it, so the check
        // leaves room for them.
        if (!devicelink::IsSendablePath(JoinedPath(remote_folder, item.relative) + ",0000000")) {
            report.skipped.push_back(item.relative);  // too long a path for the tablet
            progress.Add(item.size);
            continue;
        }
        const std::string target = TargetFor(remote_folder, item.relative, remote_taken, callbacks);
        // TargetFor may have used the session for a listing. If the link broke there, the names
        // came back empty and the target only looks free, so this has to be checked before its
        // answer is used.
        if (!session.Usable()) {
            report.failure = TransferFailure::LinkBroke;
            return report;
        }
        if (target.empty()) {
            report.skipped.push_back(item.relative);
            progress.Add(item.size);
            continue;
        }
        // Opened only when its turn comes, so a file that vanished since the planning is skipped
        // and does not end the job.
        const platform::UniqueFd in = platform::OpenForReadingNoLink(item.source);
        if (!in.Valid()) {
            report.skipped.push_back(item.relative);
            progress.Add(item.size);
            continue;
        }
        // Hands over the file in pieces of at most 256 KiB. At the end of the file the piece is
        // empty, and a read error gives nullopt, so the two cannot be mixed up. Progress counts
        // bytes as they are read, ahead of the tablet's answer.
        const auto sent = session.SendFile(target, item.mode, item.mtime, [&]() -> std::optional<std::string> {
            std::string piece(kReadPiece, '\0');
            const std::int64_t got = platform::ReadSome(in.Get(), piece.data(), piece.size());
            if (got < 0) return std::nullopt;
            piece.resize(static_cast<std::size_t>(got));
            progress.Add(piece.size());
            return piece;
        }, callbacks.cancel);
        if (sent.end != SyncEnd::Done) {
            Failed(report, sent, item.source);
            return report;
        }
        // Keeps the remembered listing true without asking the tablet again. If "x/a.jpg" and
        // "y/a.jpg" are both chosen, the second finds "a.jpg" taken and goes through the conflict
        // answer.
        listed[target.substr(0, target.rfind('/'))].insert(target.substr(target.rfind('/') + 1));
        awaiting.push_back(target);
        // Takes the answers that are already there, so a refusal ends the job early and not after
        // all the remaining files.
        if (!take_words(false)) return report;
    }
    // The last files may still be unanswered, and the job is complete only when no failure turns
    // up among them.
    if (!take_words(true)) return report;
    progress.Add(0, true);
    report.complete = true;
    return report;
}

}  // namespace files
