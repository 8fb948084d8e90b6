/*
 * Models one tablet in memory: files, folders, packages, install sessions, injected faults and the
 * companion's state. A shell line enters through RunCommandLine, which splits it and gives a part
 * to a canned reply, the classic command set or the modern shell; installs from a path, from raw
 * bytes or from a session meet in InstallApk and end in AddPackage, which lays out the APK files
 * as the profile demands. One lock_ guards the shared maps: PlaceApkFiles and WriteFile expect the
 * caller to hold it, while InstallApk, Uninstall and RunFileCommand call methods that take it
 * themselves. Choose the profile before adding packages, because UseProfile moves no files already
 * placed.
 */
#include "tools/tabletsim/TabletState.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "devicelink/PackageName.h"
#include "tools/tabletsim/CompanionReplies.h"
#include "tools/tabletsim/ModernShell.h"
#include "tools/tabletsim/ShellWords.h"

namespace tabletsim {
namespace {

constexpr const char* kAppFolder = "/data/app/";
// InstallApk reads its APK from a path, so bytes that arrive by stream or session are parked here
// for the call and removed afterwards, whether the install succeeds or fails.
constexpr const char* kStagingFile = "/data/app/vmdl.tmp/base.apk";
// More than a minute, so two successive writes differ even in a listing that shows times to the
// minute.
constexpr std::int64_t kSecondsBetweenWrites = 61;

// The single-file layout: "com.a.b" gives "/data/app/com.a.b-1.apk".
std::string ApkFileOf(const std::string& package) { return std::string(kAppFolder) + package + "-1.apk"; }

// A current Android's random folder name: 16 bytes in URL-safe base64, "==" kept. Derived
// from the package and its install number, so runs and tests see the same paths.
std::string RandomFolderName(const std::string& package, unsigned salt) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // The salt changes only the start value: the same package and salt give the same name again,
    // and another install number leads to a different hash sequence.
    std::uint64_t hash = 1469598103934665603ull ^ salt;
    std::string name;
    for (int i = 0; i < 22; ++i) {
        // The whole package name is mixed in again for each of the 22 characters, followed by the
        // position, so even an empty name keeps the hash moving.
        for (const char c : package) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash = (hash ^ static_cast<unsigned>(i)) * 1099511628211ull;
        // 16 bytes fill 21 characters and 2 bits of the last.
        name += i < 21 ? kAlphabet[(hash >> 29) % 64] : "AQgw"[(hash >> 29) % 4];
    }
    // 22 characters and "==" are the 24 that 16 bytes take in base64. The last of the 22 is A, Q,
    // g or w, alphabet positions 0, 16, 32 and 48: their low four bits are zero, as no input bits
    // are left to fill them.
    return name + "==";
}

// "com.example.notes" → "Notes", as a system app's folder is named.
std::string SystemAppName(const std::string& package) {
    // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    std::string name = package.substr(package.rfind('.') + 1);
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

// Chooses what is stored as the base APK. With no real bytes it is a run of 'A', at most 4096
// long: a size of 100 gives 100 bytes, while 0 or 50000000 gives 4096. The stored file can
// therefore be smaller than the package's own size says.
StoredFile FillerApk(const AppPackage& package) {
    if (package.apk_bytes.empty()) return std::string(package.size > 0 && package.size < 4096 ? package.size : 4096, 'A');
    return PaddedApk(package.apk_bytes, package.apk_file_size);
}

}  // namespace

TabletState::TabletState() = default;

// Sets the profile and the device facts that go with it. kClassic changes none of those facts, so
// choosing it after another profile leaves that profile's model and sizes in place.
void TabletState::UseProfile(TabletProfile chosen) {
    std::lock_guard guard(lock_);
    profile = chosen;
    switch (chosen) {
        case TabletProfile::kClassic: break;
        case TabletProfile::kLegacy:
            product_name = device_name = "simtab7l";
            model = "SimTab 7 Lite";
            // Counted in kilobytes: 5 * 1024 * 1024 of them are 5 GB.
            internal_total_kb = 5 * 1024 * 1024;
            internal_free_kb = 3 * 1024 * 1024;
            sd_total_kb = 27 * 1024 * 1024;
            sd_free_kb = 25 * 1024 * 1024;
            break;
        case TabletProfile::kNougat:
            product_name = device_name = "simtab10n";
            model = "SimTab 10 N";
            android_version = "7.1.2";
            kernel_version = "3.18.71-perf+";
            internal_total_kb = 25667204;
            internal_free_kb = 17493216;
            sd_total_kb = 31154688;
            sd_free_kb = 28705792;
            break;
        case TabletProfile::kModern:
            product_name = device_name = "pad11";
            model = "Ruroz Pad 11";
            android_version = "13";
            kernel_version = "5.10.168-android13-4-00001-g2a4f";
            internal_total_kb = 115232964;
            internal_free_kb = 85728348;
            sd_total_kb = 0;
            sd_free_kb = 0;
            break;
    }
}

// Replaces a package's APK files by a fresh set and records its code path, with lock_ already
// held. That path is the APK itself under the classic and legacy profiles and a folder under the
// other two; ApkPaths tells the cases apart by the ".apk" ending.
void TabletState::PlaceApkFiles(const AppPackage& package) {
    // Copied out before the old entry is erased, because the Nougat layout picks its suffix by it:
    // no old folder gives "-1", one ending in "-1" gives "-2", and one ending in "-2" gives "-1"
    // again.
    std::string previous_folder;
    if (const auto old = code_paths_.find(package.package); old != code_paths_.end()) {
        previous_folder = old->second;
        // Matches the code path as a file or as a folder. The added "/" keeps a folder ending in
        // "-1" from taking a neighbour ending in "-10" with it. The entry in code_paths_ goes
        // last, since the test still reads the path from it.
        std::erase_if(files_, [&](const auto& file) { return file.first == old->second || file.first.starts_with(old->second + "/"); });
        code_paths_.erase(old);
    }
    if (profile == TabletProfile::kClassic) {
        // A system app gets neither file nor code path here, so CodePath and ApkPaths come back
        // empty for it although the package is listed.
        if (package.system) return;
        code_paths_[package.package] = ApkFileOf(package.package);
        WriteFile(ApkFileOf(package.package), FillerApk(package));
        return;
    }
    if (profile == TabletProfile::kLegacy) {
        // Android 4.x: one file an app, "/data/app/<package>-1.apk" or "/system/app/<Name>.apk".
        const std::string path = package.system ? "/system/app/" + SystemAppName(package.package) + ".apk" : ApkFileOf(package.package);
        code_paths_[package.package] = path;
        WriteFile(path, FillerApk(package));
        return;
    }
    // One counter for all packages. It serves as salt below, so a reinstall under the modern
    // profile moves to new folder names.
    const unsigned generation = ++install_generation_;
    std::string folder, base;
    if (package.system) {
        folder = "/system/app/" + SystemAppName(package.package);
        base = folder + "/" + SystemAppName(package.package) + ".apk";
    } else if (profile == TabletProfile::kNougat) {
        // Android 5-7: "/data/app/<package>-1/", a reinstall alternating with "-2".
        folder = std::string(kAppFolder) + package.package + (previous_folder.ends_with("-1") ? "-2" : "-1");
        base = folder + "/base.apk";
    } else {
        // Two salts, so the outer and inner random parts differ:
        // "/data/app/~~<random>==/<package>-<other random>==". The inner folder becomes the code
        // path.
        folder = std::string(kAppFolder) + "~~" + RandomFolderName(package.package, generation) + "/" + package.package + "-" +
                 RandomFolderName(package.package, generation + 0x9E37u);
        base = folder + "/base.apk";
    }
    code_paths_[package.package] = folder;
    WriteFile(base, FillerApk(package));
    // Reached only by the folder layouts; the single-file ones return earlier and store no splits.
    // A split "config.hdpi" becomes "split_config.hdpi.apk" beside the base.
    for (const auto& [split, bytes] : package.splits) WriteFile(folder + "/split_" + split + ".apk", bytes);
}

// Stores or replaces a file and stamps it, with lock_ already held. The clock is a counter that
// moves on with each write, not the host's time, so a later write has a later stamp and runs
// repeat exactly. Parent folders are not recorded: IsFolder and Entries infer them from the path.
void TabletState::WriteFile(const std::string& path, StoredFile content) {
    files_[path] = std::move(content);
    write_time_ += kSecondsBetweenWrites;
    file_times_[path] = write_time_;
}

std::int64_t TabletState::FileTime(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto it = file_times_.find(path);
    // 0 stands for a path with no known time.
    return it == file_times_.end() ? 0 : it->second;
}

void TabletState::AddPackage(AppPackage package) {
    std::lock_guard guard(lock_);
    // The files come first because the next line moves the package away. Its key is still read in
    // time there: std::move is only a cast, and the contents leave when the assignment itself
    // runs.
    PlaceApkFiles(package);
    packages_[package.package] = std::move(package);
}

std::optional<AppPackage> TabletState::Package(const std::string& name) const {
    std::lock_guard guard(lock_);
    const auto it = packages_.find(name);
    if (it == packages_.end()) return std::nullopt;
    return it->second;
}

std::string TabletState::CodePath(const std::string& package) const {
    std::lock_guard guard(lock_);
    const auto it = code_paths_.find(package);
    return it == code_paths_.end() ? std::string() : it->second;
}

// Lists a package's APKs, base before splits. lock_ is taken inside CodePath and ListFolder, not
// here. The result is empty for a package that is not installed or has no code path.
std::vector<std::string> TabletState::ApkPaths(const std::string& package) const {
    const std::string code = CodePath(package);
    if (code.empty()) return {};
    // Classic and legacy layouts: the code path is the one APK, so there is no folder to list.
    if (code.ends_with(".apk")) return {code};
    std::vector<std::string> paths;
    for (const auto& name : ListFolder(code))
        if (name.ends_with(".apk")) paths.push_back(code + "/" + name);
    // The base APK first, as the package manager lists it.
    std::stable_partition(paths.begin(), paths.end(), [](const std::string& path) { return !path.substr(path.rfind('/') + 1).starts_with("split_"); });
    // The partition is stable, so the splits keep the name order that ListFolder gave them.
    return paths;
}

std::vector<AppPackage> TabletState::Packages() const {
    std::lock_guard guard(lock_);
    std::vector<AppPackage> all;
    for (const auto& [name, package] : packages_) all.push_back(package);
    return all;
}

// nullopt drops the canned listing and lets the real files show again; an empty string is itself a
// listing, of a folder with nothing in it.
void TabletState::SetListing(const std::string& folder, std::optional<std::string> text) {
    std::lock_guard guard(lock_);
    if (text)
        listings_[folder] = std::move(*text);
    else
        listings_.erase(folder);
}

void TabletState::PutFile(const std::string& path, std::string content) {
    std::lock_guard guard(lock_);
    WriteFile(path, std::move(content));
}

void TabletState::PutStoredFile(const std::string& path, StoredFile content) {
    std::lock_guard guard(lock_);
    WriteFile(path, std::move(content));
}

std::optional<std::string> TabletState::File(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second.Whole();
}

std::optional<std::uint64_t> TabletState::FileSize(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second.Size();
}

std::optional<std::string> TabletState::FileRange(const std::string& path, std::uint64_t offset, std::uint64_t length) const {
    std::lock_guard guard(lock_);
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second.Range(offset, length);
}

// Names the files directly in a folder, in sorted order. Subfolders are left out, unlike in
// Entries, and a folder that does not exist gives the same empty list as an empty one.
std::vector<std::string> TabletState::ListFolder(const std::string& folder) const {
    std::string prefix = folder;
    if (!prefix.ends_with('/')) prefix += '/';
    std::lock_guard guard(lock_);
    std::vector<std::string> names;
    // Paths sharing a prefix lie side by side in the sorted map, so the walk starts at the first
    // and may stop at the first that lacks it.
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it) {
        const std::string rest = it->first.substr(prefix.size());
        if (rest.find('/') == std::string::npos) names.push_back(rest);
    }
    return names;
}

void TabletState::MakeFolder(const std::string& path) {
    std::lock_guard guard(lock_);
    // Records the folder and its parents: "/sdcard/a/b" adds itself, then "/sdcard/a", then
    // "/sdcard". Cutting at no less than one character leaves "/", which ends the loop.
    for (std::string folder = path; folder.size() > 1; folder = folder.substr(0, std::max<std::size_t>(folder.rfind('/'), 1)))
        folders_.insert(folder);
}

// A folder exists if it was recorded, if a file lies beneath it, or if a recorded folder does. The
// last test matters after MoveTree, which does not record the parents of its destination.
bool TabletState::IsFolder(const std::string& path) const {
    const std::string prefix = path.ends_with('/') ? path : path + '/';
    std::lock_guard guard(lock_);
    if (folders_.count(path)) return true;
    const auto file = files_.lower_bound(prefix);
    if (file != files_.end() && file->first.starts_with(prefix)) return true;
    const auto folder = folders_.lower_bound(prefix);
    return folder != folders_.end() && folder->starts_with(prefix);
}

// Lists files and direct subfolders together, sorted by name. Subfolders come both from the paths
// of deeper files and from recorded folders, and the set keeps one found in several ways from
// appearing twice. They carry size and time 0.
std::vector<TabletState::FolderEntry> TabletState::Entries(const std::string& folder) const {
    const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    std::vector<FolderEntry> entries;
    std::set<std::string> folders;
    std::lock_guard guard(lock_);
    auto time = file_times_.lower_bound(prefix);
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it) {
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        // A slash in the rest means the file lies deeper: under "/sdcard", "a/b.txt" only proves
        // the subfolder "a".
        if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
            folders.emplace(rest.substr(0, slash));
            continue;
        }
        // The times are kept by the same paths in the same order: walk along instead of looking up.
        while (time != file_times_.end() && time->first < it->first) ++time;
        // A file without a time shows 0. The times can also hold paths that files_ has lost, since
        // RemoveFile, PlaceApkFiles and Uninstall erase only the file; the loop above steps over
        // those, so the two walks stay in step.
        const std::int64_t mtime = time != file_times_.end() && time->first == it->first ? time->second : 0;
        entries.push_back({std::string(rest), false, it->second.Size(), mtime});
    }
    for (auto it = folders_.lower_bound(prefix); it != folders_.end() && it->starts_with(prefix); ++it) {
        const std::string_view rest = std::string_view(*it).substr(prefix.size());
        // find gives npos for a direct subfolder, and substr then takes the whole rest.
        if (!rest.empty()) folders.emplace(rest.substr(0, rest.find('/')));
    }
    // The files alone are already in map order; the sort is needed only once folders have been
    // appended behind them.
    if (folders.empty()) return entries;
    for (const auto& name : folders) entries.push_back({name, true, 0, 0});
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

// Removes a path as a file or as a folder with its contents, along with the times; a missing path
// changes nothing. With "/a/b" the prefix "/a/b/" spares "/a/bc". Packages and their code paths
// are untouched, so an app whose APK is removed this way still counts as installed.
void TabletState::RemoveTree(const std::string& path) {
    const std::string prefix = path + '/';
    std::lock_guard guard(lock_);
    files_.erase(path);
    file_times_.erase(path);
    folders_.erase(path);
    std::erase_if(files_, [&](const auto& file) { return file.first.starts_with(prefix); });
    std::erase_if(file_times_, [&](const auto& time) { return time.first.starts_with(prefix); });
    std::erase_if(folders_, [&](const std::string& folder) { return folder.starts_with(prefix); });
}

// Renames a file or a whole tree by changing keys. The keys of a map or set cannot be changed in
// place, so all three containers are rebuilt and swapped in under one lock.
void TabletState::MoveTree(const std::string& from, const std::string& to) {
    const std::string prefix = from + '/';
    // The cut-off rest still starts with its slash: moving "/a" to "/b" turns "/a/x" into "/b" +
    // "/x".
    const auto moved = [&](const std::string& path) { return path == from ? to : to + path.substr(from.size()); };
    std::lock_guard guard(lock_);
    std::map<std::string, StoredFile> files;
    std::map<std::string, std::int64_t> times;
    std::set<std::string> folders;
    for (auto& [path, file] : files_) (path == from || path.starts_with(prefix) ? files[moved(path)] : files[path]) = std::move(file);
    // A moved file keeps its time, as a rename does.
    for (const auto& [path, time] : file_times_) times[path == from || path.starts_with(prefix) ? moved(path) : path] = time;
    for (const auto& folder : folders_) folders.insert(folder == from || folder.starts_with(prefix) ? moved(folder) : folder);
    files_ = std::move(files);
    file_times_ = std::move(times);
    folders_ = std::move(folders);
}

// Runs mkdir, mv and rm for a non-empty word list; nullopt means the program is another one and
// the caller should go on looking. Existence checks and changes each take lock_ for themselves.
std::optional<ShellResult> TabletState::RunFileCommand(const std::vector<std::string>& words) {
    const std::string& program = words[0];
    if (program != "mkdir" && program != "mv" && program != "rm") return std::nullopt;
    std::vector<std::string> paths;
    bool recursive = false, force = false, parents = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Flags may be joined and may stand anywhere: "-rf" sets both recursive and force. Letters
        // not looked for are ignored, and a lone "-" counts as a path.
        if (word.size() > 1 && word[0] == '-') {
            recursive = recursive || word.find_first_of("rR") != std::string::npos;
            force = force || word.find('f') != std::string::npos;
            parents = parents || word.find('p') != std::string::npos;
        } else {
            paths.push_back(word);
        }
    }
    const auto exists = [&](const std::string& path) { return FileSize(path).has_value() || IsFolder(path); };
    // "/a/b" gives "/a"; for "/a" the slash is at 0, and the minimum of 1 keeps "/" instead of an
    // empty string.
    const auto parent_of = [](const std::string& path) { return path.substr(0, std::max<std::size_t>(path.rfind('/'), 1)); };
    if (program == "mkdir") {
        for (const auto& path : paths) {
            if (exists(path) && !parents) return ShellResult({}, "mkdir: '" + path + "': File exists\n", 1);
            // "/sdcard" passes as a parent even before anything has been put there. A failure ends
            // the command, but folders made for earlier arguments stay.
            if (!parents && !IsFolder(parent_of(path)) && parent_of(path) != "/sdcard")
                return ShellResult({}, "mkdir: '" + path + "': No such file or directory\n", 1);
            MakeFolder(path);
        }
        return ShellResult();
    }
    if (program == "mv") {
        if (paths.size() != 2) return ShellResult({}, "usage: mv SOURCE DEST\n", 1);
        if (!exists(paths[0])) return ShellResult({}, "mv: bad '" + paths[0] + "': No such file or directory\n", 1);
        // An existing folder as destination takes the source inside it: "/a/x.txt" moved to "/b"
        // ends as "/b/x.txt". Otherwise the destination is the new name.
        const std::string to = IsFolder(paths[1]) ? paths[1] + "/" + paths[0].substr(paths[0].rfind('/') + 1) : paths[1];
        MoveTree(paths[0], to);
        return ShellResult();
    }
    for (const auto& path : paths) {
        if (!exists(path)) {
            // With -f a missing path is no error, and the paths after it are still removed.
            if (force) continue;
            return ShellResult({}, "rm: " + path + ": No such file or directory\n", 1);
        }
        if (IsFolder(path) && !recursive) return ShellResult({}, "rm: " + path + ": is a directory\n", 1);
        RemoveTree(path);
    }
    return ShellResult();
}

void TabletState::SetFileTime(const std::string& path, std::int64_t time) {
    std::lock_guard guard(lock_);
    // Ignored for a path that is no file. The write clock is left alone, so the next write carries
    // on from the counter and may be older than a time set here.
    if (files_.count(path)) file_times_[path] = time;
}

void TabletState::RemoveFile(const std::string& path) {
    std::lock_guard guard(lock_);
    files_.erase(path);
}

// Returns a copy, so callers can read it, or sleep by it, without holding lock_.
TabletFaults TabletState::Faults() const {
    std::lock_guard guard(lock_);
    return faults_;
}

void TabletState::SetFaults(const TabletFaults& faults) {
    std::lock_guard guard(lock_);
    faults_ = faults;
}

// Applies the reply faults to a finished shell answer. Each cut uses up one of the count: with
// cut_shell_replies at 2 the next two replies are halved, 101 bytes becoming 50, and the third is
// whole.
std::string TabletState::ShapeShellReply(std::string reply) {
    bool cut = false;
    int delay_ms = 0;
    {
        std::lock_guard guard(lock_);
        delay_ms = faults_.shell_reply_delay_ms;
        if (faults_.cut_shell_replies > 0) {
            --faults_.cut_shell_replies;
            cut = true;
        }
    }
    // The sleep comes after lock_ is released, so other threads can still use the tablet's state
    // during the delay.
    if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    if (cut) reply.resize(reply.size() / 2);
    return reply;
}

bool TabletState::CompanionInstalled() const {
    std::lock_guard guard(lock_);
    return packages_.count(kCompanionPackage) != 0;
}

void TabletState::InstallCompanion(bool running) {
    AppPackage service;
    service.package = kCompanionPackage;
    service.label = "平板助手服务";
    service.version_name = "2.3.0";
    service.version_code = 203;
    AddPackage(service);
    // Started by the same command a client would send, so the line also shows up in ShellCommands.
    if (running) RunShell(std::string("am startservice ") + kCompanionService);
}

bool TabletState::CompanionRunning() const {
    std::lock_guard guard(lock_);
    return companion_running_;
}

void TabletState::StopCompanion() {
    std::lock_guard guard(lock_);
    companion_running_ = false;
}

// A slow package manager: the link's other streams wait meanwhile, as they do behind any
// shell command of this device end.
void TabletState::TakePackageTime() const {
    // Faults returns a copy and has released lock_ by now, so the sleep does not block the state.
    if (const int delay = Faults().package_delay_ms; delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

// Installs the APK stored at a path and answers in the package manager's words. A missing file
// fails at once; after that come the delay, the injected failure, and the checks of the APK
// itself, so an injected failure hides any fault in the file. Nothing is changed until AddPackage
// at the end.
std::string TabletState::InstallApk(const std::string& path, bool replace, std::vector<std::pair<std::string, std::string>> splits) {
    const auto bytes = File(path);
    if (!bytes) return "Failure [INSTALL_FAILED_INVALID_URI]\n";
    TakePackageTime();
    const std::string failure = Faults().install_failure;
    if (!failure.empty()) return "Failure [" + failure + "]\n";
    const auto identity = ReadApkIdentity(*bytes);
    if (!identity) return "Failure [INSTALL_PARSE_FAILED_NOT_APK]\n";
    if (!devicelink::IsValidPackageName(identity->package)) return "Failure [INSTALL_PARSE_FAILED_BAD_PACKAGE_NAME]\n";
    {
        // Held for this check only, as AddPackage takes lock_ itself.
        std::lock_guard guard(lock_);
        if (packages_.count(identity->package) && !replace) return "Failure [INSTALL_FAILED_ALREADY_EXISTS]\n";
    }
    AppPackage package;
    package.package = identity->package;
    package.label = identity->label;
    package.version_name = identity->version_name;
    package.version_code = identity->version_code;
    package.size = bytes->size();
    package.icon_png = identity->icon_png;
    package.apk_bytes = *bytes;
    package.splits = std::move(splits);
    // The size covers the base and its splits: 5000 bytes with splits of 300 and 200 give 5500.
    // The splits were moved into the package above, so they are counted there.
    for (const auto& [name, split] : package.splits) package.size += split.size();
    AddPackage(std::move(package));
    return "Success\n";
}

std::string TabletState::CreateInstallSession(bool replace) {
    std::lock_guard guard(lock_);
    const int session = next_session_++;
    // operator[] creates the session; its number is new because the counter only goes up.
    sessions_[session].replace = replace;
    return "Success: created install session [" + std::to_string(session) + "]\n";
}

std::string TabletState::WriteInstallSession(int session, const std::string& name, std::string bytes) {
    std::lock_guard guard(lock_);
    const auto it = sessions_.find(session);
    if (it == sessions_.end()) return "Failure [INSTALL_FAILED_INTERNAL_ERROR: no session " + std::to_string(session) + "]\n";
    // Taken before the bytes are moved into the session, since the reply still needs it.
    const std::size_t size = bytes.size();
    it->second.files.emplace_back(name, std::move(bytes));
    return "Success: streamed " + std::to_string(size) + " bytes\n";
}

// The base is the file whose name is no "split_…"; the others become its splits.
std::string TabletState::CommitInstallSession(int session) {
    InstallSession taken;
    {
        std::lock_guard guard(lock_);
        const auto it = sessions_.find(session);
        if (it == sessions_.end()) return "Failure [INSTALL_FAILED_INTERNAL_ERROR]\n";
        // The session is taken out before anything is checked, so it is used up even if the
        // install fails, and a second commit finds none. The install then runs without lock_ held.
        taken = std::move(it->second);
        sessions_.erase(it);
    }
    const auto base = std::find_if(taken.files.begin(), taken.files.end(), [](const auto& file) { return !file.first.starts_with("split_"); });
    if (base == taken.files.end()) return "Failure [INSTALL_FAILED_INVALID_APK: no base]\n";
    std::vector<std::pair<std::string, std::string>> splits;
    for (auto& [name, bytes] : taken.files) {
        // The base is recognised by its address in the list, not by comparing names.
        if (&name == &base->first) continue;
        // Skips the six characters of "split_" and then the ending: "split_config.hdpi.apk"
        // becomes "config.hdpi". PlaceApkFiles puts both back.
        std::string split = name.substr(6);
        if (split.ends_with(".apk")) split.resize(split.size() - 4);
        splits.emplace_back(split, std::move(bytes));
    }
    PutFile(kStagingFile, base->second);
    const std::string result = InstallApk(kStagingFile, taken.replace, std::move(splits));
    RemoveFile(kStagingFile);
    return result;
}

std::string TabletState::InstallBytes(std::string bytes, bool replace) {
    PutFile(kStagingFile, std::move(bytes));
    const std::string result = InstallApk(kStagingFile, replace);
    RemoveFile(kStagingFile);
    return result;
}

// Removes a user app with its files. Delay and injected failure come before lock_ is taken,
// because reading the faults takes it too. A system app gets the same failure as an unknown one.
std::string TabletState::Uninstall(const std::string& package) {
    TakePackageTime();
    const std::string failure = Faults().uninstall_failure;
    if (!failure.empty()) return "Failure [" + failure + "]\n";
    std::lock_guard guard(lock_);
    const auto it = packages_.find(package);
    if (it == packages_.end() || it->second.system) return "Failure [DELETE_FAILED_INTERNAL_ERROR]\n";
    packages_.erase(it);
    if (const auto code = code_paths_.find(package); code != code_paths_.end()) {
        std::erase_if(files_, [&](const auto& file) { return file.first == code->second || file.first.starts_with(code->second + "/"); });
        code_paths_.erase(code);
    }
    // An uninstalled companion cannot go on running; this keeps CompanionRunning in line with
    // CompanionInstalled.
    if (package == kCompanionPackage) companion_running_ = false;
    return "Success\n";
}

std::vector<std::string> TabletState::ShellCommands() const {
    std::lock_guard guard(lock_);
    return shell_commands_;
}

std::optional<std::string> TabletState::CustomListing(const std::string& folder) const {
    std::lock_guard guard(lock_);
    const auto it = listings_.find(folder);
    if (it == listings_.end()) return std::nullopt;
    return it->second;
}

void TabletState::StartCompanionIfInstalled() {
    std::lock_guard guard(lock_);
    // Check and change share one lock, so an uninstall cannot slip between them. Without the
    // package the flag becomes false.
    companion_running_ = packages_.count(kCompanionPackage) != 0;
}

// Gives output and errors as one text in the order the parts ran: for "a; b" that is a's output,
// a's errors, then b's. RunShellCommand keeps the two apart and also returns the exit code.
std::string TabletState::RunShell(const std::string& command) {
    std::string in_turn;
    RunCommandLine(command, &in_turn);
    return in_turn;
}

ShellResult TabletState::RunShellCommand(const std::string& command) { return RunCommandLine(command, nullptr); }

ShellResult TabletState::RunCommandLine(const std::string& command, std::string* in_turn) {
    {
        // The line is recorded whole and before it runs, so unknown and failing commands appear in
        // ShellCommands as well.
        std::lock_guard guard(lock_);
        shell_commands_.push_back(command);
    }
    ShellResult all;
    for (const auto& one : SplitShellLine(command)) {
        const auto words = ShellWords(one);
        if (words.empty()) continue;
        // A named copy is needed: the iterator below points into it, and the result of Faults() is
        // gone at the end of this statement.
        const auto replies = Faults().program_replies;
        const auto reply = replies.find(words[0]);
        // A canned reply is chosen by the program's name alone, whatever its arguments, and wins
        // under every profile; the command then has no effect on the state.
        ShellResult result = reply != replies.end()                ? reply->second
                             : profile == TabletProfile::kClassic ? RunClassicCommand(words)
                                                                  : RunModernCommand(*this, words);
        // Looked for in the raw part, so the redirection affects only the command it is written
        // on. It drops the error text but not the exit code.
        const bool errors_kept = one.find("2>/dev/null") == std::string::npos;
        all.out += result.out;
        if (errors_kept) all.err += result.err;
        if (in_turn) *in_turn += result.out + (errors_kept ? result.err : std::string());
        // As in a shell, the last command run decides the exit code of the line.
        all.exit_code = result.exit_code;
    }
    return all;
}

// The classic tablet's small command set. Most branches ask for an exact number of words, and
// whatever fits none falls through to the "not found" answer: "ls /sdcard" is served, "ls -l
// /sdcard" is not.
ShellResult TabletState::RunClassicCommand(const std::vector<std::string>& words) {
    if (words.empty()) return {};
    const std::string& program = words[0];
    if (program == "ls" && words.size() == 2) {
        // A canned listing hides the real files of that folder, even when its text is empty.
        if (auto listing = CustomListing(words[1])) return {std::move(*listing)};
        std::string out;
        for (const auto& name : ListFolder(words[1])) out += name + "\n";
        return {out};
    }
    if (program == "getprop" && words.size() == 2) {
        const std::map<std::string, std::string> props = {
            {"ro.product.model", model},          {"ro.product.name", product_name},
            {"ro.product.device", device_name},   {"ro.build.version.release", android_version},
            {"ro.product.manufacturer", manufacturer}, {"ro.serialno", serial}};
        const auto it = props.find(words[1]);
        // An unknown property prints an empty line, not an error.
        return {(it == props.end() ? std::string() : it->second) + "\n"};
    }
    if (auto done = RunFileCommand(words)) {
        // The classic tablet's old shell mixes errors into the output.
        done->out += done->err;
        // Cleared once it has been joined to the output, or RunCommandLine would add the same text
        // a second time. The exit code stays as it was.
        done->err.clear();
        return *done;
    }
    if (program == "echo" && words.size() == 2) return {words[1] + "\n"};
    if (program == "am" && words.size() == 3 && words[1] == "startservice") {
        if (words[2] != kCompanionService || !CompanionInstalled())
            return {"Starting service: Intent { cmp=" + words[2] + " }\nError: Not found; no service started.\n"};
        StartCompanionIfInstalled();
        return {"Starting service: Intent { cmp=" + words[2] + " }\n"};
    }
    if (program == "pm" && words.size() >= 3 && words[1] == "install") {
        // "pm install -r /x.apk" has four words and replaces; "pm install /x.apk" has three and
        // does not. The path is the last word in both.
        const bool replace = words.size() == 4 && words[2] == "-r";
        return {InstallApk(words.back(), replace)};
    }
    if (program == "pm" && words.size() == 3 && words[1] == "uninstall") return {Uninstall(words[2])};
    if (program == "pm" && words.size() == 3 && words[1] == "path") {
        std::string out;
        for (const auto& path : ApkPaths(words[2])) out += "package:" + path + "\n";
        return {out};
    }
    return {"/system/bin/sh: " + program + ": not found\n"};
}

void TabletState::NoteCompanionRequest(std::string line) {
    std::lock_guard guard(lock_);
    companion_requests_.push_back(std::move(line));
}

std::vector<std::string> TabletState::CompanionRequests() const {
    std::lock_guard guard(lock_);
    return companion_requests_;
}

// From now on this body answers the word ahead of the built-in replies, also when it is empty.
void TabletState::SetCompanionReply(const std::string& word, std::string body) {
    std::lock_guard guard(lock_);
    custom_replies_[word] = std::move(body);
}

// Builds the companion's answer to a request word, or nullopt for a word it does not know. lock_
// is held to the end because selection holds pointers into packages_, which an install or
// uninstall could otherwise invalidate while the reply is written.
std::optional<std::string> TabletState::CompanionReply(const std::string& word) const {
    std::lock_guard guard(lock_);
    if (const auto it = custom_replies_.find(word); it != custom_replies_.end()) return it->second;
    if (word == "LGetDeviceInfo") return DeviceInfoReply(*this);
    if (word == "LGetStorageInfo") return StorageInfoReply(*this);
    std::vector<const AppPackage*> selection;
    // LGetAPKInfo_sys selects the system apps and LGetAPKInfo the others. LGetAPPSimpleList
    // selects every package here and drops the system ones below, so it too ends with user apps.
    for (const auto& [name, package] : packages_)
        if ((word == "LGetAPKInfo_sys") == package.system || word == "LGetAPPSimpleList") selection.push_back(&package);
    if (word == "LGetAPKInfo" || word == "LGetAPKInfo_sys") return AppListReply(selection, true);
    if (word == "LGetAPPSimpleList") {
        std::erase_if(selection, [](const AppPackage* p) { return p->system; });
        return AppListReply(selection, false);
    }
    return std::nullopt;
}

}  // namespace tabletsim
