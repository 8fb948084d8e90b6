#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/tabletsim/StoredFile.h"
#include "tools/tabletsim/TabletProfile.h"

namespace tabletsim {

inline constexpr const char* kCompanionPackage = "com.diduvadu.socket";
inline constexpr const char* kCompanionService = "com.diduvadu.socket/.ZUZAService";

// A shell command's result; a legacy shell mixes `err` into its output and carries no code.
// Where the simulated card is mounted for apps and the shell user (its df line).
inline constexpr const char* kSdCardFolder = "/storage/3A4B-1C2D";

struct ShellResult {
    ShellResult() = default;
    ShellResult(std::string out_text, std::string err_text = {}, int code = 0)  // NOLINT: an output converts
        : out(std::move(out_text)), err(std::move(err_text)), exit_code(code) {}
    std::string out, err;
    int exit_code = 0;
};

struct AppPackage {
    std::string package;
    std::string label;
    std::string version_name;
    std::uint32_t version_code = 1;
    std::uint64_t size = 0;
    std::string icon_png;  // the image bytes, empty for none
    bool system = false;
    std::string apk_bytes;  // the APK file itself when known (its /data/app file); else filler
    // Grows the APK file to this size (an asset of zeros, kept as a count) when larger.
    std::uint64_t apk_file_size = 0;
    // An updated system app: the version its factory copy in the system partition has (the
    // modern profile's dumpsys lists that copy under "Hidden system packages:"); empty: none.
    std::string factory_version_name;
    std::uint32_t factory_version_code = 0;
    // Split APKs beside the base one ("config.xhdpi" → bytes); Android 5 and later.
    std::vector<std::pair<std::string, std::string>> splits;
};

// What tests can break on purpose.
struct TabletFaults {
    std::string install_failure;    // pm install answers "Failure [<this>]"
    std::string uninstall_failure;  // pm uninstall answers "Failure [<this>]"
    int package_delay_ms = 0;       // pm install and pm uninstall take this long
    int sync_bytes_per_second = 0;  // RECV and SEND data this fast (0: at once)
    int link_bytes_per_second = 0;  // everything the tablet sends, this fast (0: at once)
    std::int64_t recv_drop_after_bytes = -1;  // the link drops after this much RECV data
    bool companion_silent = false;  // accepts a request, never answers
    int reply_length_delta = 0;     // announced length = true length + delta
    int reply_delay_ms = 0;         // before the reply
    std::size_t reply_piece_bytes = 0;  // the reply goes out in pieces this big, with pauses
    bool offline = false;           // the link never completes its handshake
    bool unauthorized = false;      // the link asks for authorisation and never gets it
    bool reboot_never_returns = false;
    bool reboot_stalls = false;     // the reboot service is accepted and never answered further
    int reboot_downtime_ms = 1000;
    // A program of the current tablet's shell answers exactly this (its output, errors, exit
    // code) instead of what it would: outputs of real tablets the profile does not make.
    std::map<std::string, ShellResult> program_replies;
    // The current tablet announces these adb features instead of its own (an older Android's).
    std::optional<std::string> features;
    int shell_reply_delay_ms = 0;  // a shell command's output starts this late (a busy tablet)
    int cut_shell_replies = 0;     // the next this many shell replies stop half-way, without their end
};

// The simulated tablet's own state: properties, packages, files, the companion service.
// Every operation may be called from any thread.
class TabletState {
public:
    TabletState();

    // Identity and figures. The profile is chosen before the tablet starts.
    TabletProfile profile = TabletProfile::kClassic;
    std::string serial = "SIM0001";
    std::string product_name = "simtab";
    std::string model = "SimTab 7";
    std::string device_name = "simtab";
    std::string android_version = "4.4.2";
    std::string kernel_version = "3.4.39";
    std::string manufacturer = "Ruroz";
    std::string mac_address = "02:00:00:4e:2d:01";
    std::uint32_t internal_total_kb = 13 * 1024 * 1024, internal_free_kb = 9 * 1024 * 1024;
    std::uint32_t sd_total_kb = 30 * 1024 * 1024, sd_free_kb = 21 * 1024 * 1024;

    // Turns this state into the profile's tablet (identity, figures); before packages are added.
    void UseProfile(TabletProfile chosen);

    void AddPackage(AppPackage package);
    std::vector<AppPackage> Packages() const;
    std::optional<AppPackage> Package(const std::string& name) const;
    // The package's APK files on the tablet, base first, then its splits; none for a system
    // app of the classic profile, which keeps no file.
    std::vector<std::string> ApkPaths(const std::string& package) const;
    // Where its APKs live: its folder from Android 5, the APK itself before.
    std::string CodePath(const std::string& package) const;
    void PutFile(const std::string& path, std::string content);
    // A file kept as its parts (a large one of zeros costs nothing until read).
    void PutStoredFile(const std::string& path, StoredFile content);
    // `ls <folder>` answers exactly this text (any lines, CR LF, error texts); none: the real list.
    void SetListing(const std::string& folder, std::optional<std::string> text);
    std::optional<std::string> File(const std::string& path) const;
    std::optional<std::uint64_t> FileSize(const std::string& path) const;
    // Up to `length` bytes of the file from `offset`; nothing for no such file.
    std::optional<std::string> FileRange(const std::string& path, std::uint64_t offset, std::uint64_t length) const;
    // The files directly in a folder.
    std::vector<std::string> ListFolder(const std::string& folder) const;
    // A folder of the storage tree (its parents come with it): it lists even while empty.
    void MakeFolder(const std::string& path);
    // A folder made, or one that holds files or folders at any depth.
    bool IsFolder(const std::string& path) const;
    // The files and folders directly in a folder, in name order, with what a listing tells of
    // each (one pass, as a tablet reads its folder once).
    struct FolderEntry {
        std::string name;
        bool folder = false;
        std::uint64_t size = 0;
        std::int64_t time = 0;  // files only
    };
    std::vector<FolderEntry> Entries(const std::string& folder) const;
    // A file's modification time in seconds since 1970 (0 for none).
    std::int64_t FileTime(const std::string& path) const;
    void SetFileTime(const std::string& path, std::int64_t time);
    void RemoveFile(const std::string& path);
    // A file or a folder with everything in it.
    void RemoveTree(const std::string& path);
    // A file or a folder with everything in it, to its new path.
    void MoveTree(const std::string& from, const std::string& to);
    // mkdir [-p], mv and rm [-r] [-f] on the storage tree, as toolbox and toybox answer them;
    // nothing for any other command.
    std::optional<ShellResult> RunFileCommand(const std::vector<std::string>& words);

    TabletFaults Faults() const;
    void SetFaults(const TabletFaults& faults);
    // A shell reply as the faults shape it: late, and cut half-way while cuts are left.
    std::string ShapeShellReply(std::string reply);

    // Puts the companion service on the tablet, started or not.
    void InstallCompanion(bool running);
    bool CompanionInstalled() const;
    bool CompanionRunning() const;
    void StopCompanion();

    // A shell command line as the tablet's shell runs it (commands may be joined by ";").
    ShellResult RunShellCommand(const std::string& command);
    // The same as adb's legacy shell shows it: each command's output and errors in turn, in one
    // text.
    std::string RunShell(const std::string& command);
    // A streamed install: the package bytes came with the request ("cmd package install -S").
    std::string InstallBytes(std::string bytes, bool replace);
    // An install of several APKs (adb install-multiple): a session, its files, its commit.
    std::string CreateInstallSession(bool replace);
    std::string WriteInstallSession(int session, const std::string& name, std::string bytes);
    std::string CommitInstallSession(int session);
    // Every shell command run so far, in order.
    std::vector<std::string> ShellCommands() const;

    // The companion's XML reply to a request word; nothing for an unknown word.
    std::optional<std::string> CompanionReply(const std::string& word) const;
    // Replaces the reply to one word with these exact bytes.
    void SetCompanionReply(const std::string& word, std::string body);
    // The request lines the companion received, each as it arrived (line feed included).
    void NoteCompanionRequest(std::string line);
    std::vector<std::string> CompanionRequests() const;

    // The package manager's answers, shared by both shells.
    std::string InstallApk(const std::string& path, bool replace, std::vector<std::pair<std::string, std::string>> splits = {});
    std::string Uninstall(const std::string& package);
    // A listing that a test set for this folder, if any.
    std::optional<std::string> CustomListing(const std::string& folder) const;
    void StartCompanionIfInstalled();

private:
    // The commands of a line in turn; `in_turn` (if any) gets their output and errors as a
    // terminal shows them.
    ShellResult RunCommandLine(const std::string& command, std::string* in_turn);
    void TakePackageTime() const;
    ShellResult RunClassicCommand(const std::vector<std::string>& words);
    void PlaceApkFiles(const AppPackage& package);
    void WriteFile(const std::string& path, StoredFile content);  // lock held

    mutable std::mutex lock_;
    std::vector<std::string> shell_commands_;
    std::map<std::string, std::string> listings_;
    std::map<std::string, AppPackage> packages_;
    std::map<std::string, StoredFile> files_;
    std::map<std::string, std::string> code_paths_;  // package → its APK folder (modern) or file
    TabletFaults faults_;
    std::map<std::string, std::string> custom_replies_;
    std::vector<std::string> companion_requests_;
    bool companion_running_ = false;
    unsigned install_generation_ = 0;  // every install from Android 5 gets a new folder
    struct InstallSession {
        bool replace = false;
        std::vector<std::pair<std::string, std::string>> files;  // name → bytes
    };
    std::map<int, InstallSession> sessions_;
    int next_session_ = 1000;
    // The tablet's clock for file times: it moves on with every write, so a replaced APK has
    // a newer time than the one before.
    std::int64_t write_time_ = 1700000000;
    std::map<std::string, std::int64_t> file_times_;
    std::set<std::string> folders_;
};

// What `aapt dump badging` says of an APK, plus its icon (taken out with 7z).
struct ApkIdentity {
    std::string package, label, version_name, icon_png;
    std::uint32_t version_code = 0;
};
std::optional<ApkIdentity> ReadApkIdentity(const std::string& apk_bytes);

}  // namespace tabletsim
