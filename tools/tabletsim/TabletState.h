#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tabletsim {

inline constexpr const char* kCompanionPackage = "com.diduvadu.socket";
inline constexpr const char* kCompanionService = "com.diduvadu.socket/.ZUZAService";

struct AppPackage {
    std::string package;
    std::string label;
    std::string version_name;
    std::uint32_t version_code = 1;
    std::uint64_t size = 0;
    std::string icon_png;  // the image bytes, empty for none
    bool system = false;
    std::string apk_bytes;  // the APK file itself when known (its /data/app file); else filler
};

// What tests can break on purpose.
struct TabletFaults {
    std::string install_failure;    // pm install answers "Failure [<this>]"
    std::string uninstall_failure;  // pm uninstall answers "Failure [<this>]"
    int package_delay_ms = 0;       // pm install and pm uninstall take this long
    int sync_bytes_per_second = 0;  // RECV and SEND data this fast (0: at once)
    std::int64_t recv_drop_after_bytes = -1;  // the link drops after this much RECV data
    bool companion_silent = false;  // accepts a request, never answers
    int reply_length_delta = 0;     // announced length = true length + delta
    int reply_delay_ms = 0;         // before the reply
    std::size_t reply_piece_bytes = 0;  // the reply goes out in pieces this big, with pauses
    bool offline = false;           // the link never completes its handshake
    bool unauthorized = false;      // the link asks for authorisation and never gets it
    bool reboot_never_returns = false;
    int reboot_downtime_ms = 1000;
};

// The simulated tablet's own state: properties, packages, files, the companion service.
// Every operation may be called from any thread.
class TabletState {
public:
    TabletState();

    // Identity and figures.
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

    void AddPackage(AppPackage package);
    std::vector<AppPackage> Packages() const;
    void PutFile(const std::string& path, std::string content);
    // `ls <folder>` answers exactly this text (any lines, CR LF, error texts); none: the real list.
    void SetListing(const std::string& folder, std::optional<std::string> text);
    std::optional<std::string> File(const std::string& path) const;
    std::vector<std::string> ListFolder(const std::string& folder) const;
    void RemoveFile(const std::string& path);

    TabletFaults Faults() const;
    void SetFaults(const TabletFaults& faults);

    // Puts the companion service on the tablet, started or not.
    void InstallCompanion(bool running);
    bool CompanionInstalled() const;
    bool CompanionRunning() const;
    void StopCompanion();

    // A shell command as adb's legacy shell runs it, and its output.
    std::string RunShell(const std::string& command);
    // Every shell command run so far, in order.
    std::vector<std::string> ShellCommands() const;

    // The companion's XML reply to a request word; nothing for an unknown word.
    std::optional<std::string> CompanionReply(const std::string& word) const;
    // Replaces the reply to one word with these exact bytes.
    void SetCompanionReply(const std::string& word, std::string body);
    // The request lines the companion received, each as it arrived (line feed included).
    void NoteCompanionRequest(std::string line);
    std::vector<std::string> CompanionRequests() const;

private:
    void TakePackageTime() const;
    std::string InstallApk(const std::string& path, bool replace);
    std::string Uninstall(const std::string& package);

    mutable std::mutex lock_;
    std::vector<std::string> shell_commands_;
    std::map<std::string, std::string> listings_;
    std::map<std::string, AppPackage> packages_;
    std::map<std::string, std::string> files_;
    TabletFaults faults_;
    std::map<std::string, std::string> custom_replies_;
    std::vector<std::string> companion_requests_;
    bool companion_running_ = false;
};

// What `aapt dump badging` says of an APK, plus its icon (taken out with 7z).
struct ApkIdentity {
    std::string package, label, version_name, icon_png;
    std::uint32_t version_code = 0;
};
std::optional<ApkIdentity> ReadApkIdentity(const std::string& apk_bytes);

}  // namespace tabletsim
