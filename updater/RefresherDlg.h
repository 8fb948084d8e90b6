#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "download/DownloadFile.h"
#include "platform/Waitable.h"
#include "platform/WorkerThread.h"
#include "updater/RefresherFrame.h"
#include "updater/ScriptRun.h"
#include "updater/UpdateSignature.h"

namespace updater {

// The language plug-in's text of a number.
using TextSource = std::function<std::string(int number)>;

// Runs the setup script ("UpdateSelf_setup.ulf" after "version.cfg", in the script runner,
// bounded and ended with the window) from a worker, and
// downloads the installer package it names into "installer/setup" of the data folder (the
// program folder may be read-only; the installer folder is private) with progress, then
// checks its SHA-256. A package is fetched only when the update key's signature vouches for
// its address, SHA-256 and size and for `version`, the version the user was offered, and only
// before the expiry signed with them. Its button ends it with
// 1, the close button with 2; only a verified, complete package (Complete()) may be started
// afterwards, and only if it still has PackageDigest().
class CRefresherDlg : public CRefresherFrame {
public:
    enum Message : std::uint32_t {
        kMsgStartDownload = platform::WM_USER + 1,
        kMsgProgress = platform::WM_USER + 2,  // wparam: notice code (96, 16, 48, 64, 80), lparam: value
        kMsgNoPackage = platform::WM_USER + 3,
        kMsgScriptStarted = platform::WM_USER + 4,
        kMsgRefused = platform::WM_USER + 5,  // wparam: Refusal
    };
    enum Refusal { kNoDigest, kNotHttp, kMismatch, kCannotWrite, kUnreachable, kUnsigned, kScriptTimedOut, kExpired };
    enum Text { kNoPackageButton = 0, kScriptRunningButton = 1, kNoPackageStatus = 5 };
    CRefresherDlg(std::string title, std::string version, std::string updater_dir, const std::string& data_dir, TextSource texts,
                  download::DownloadTimings timings = {}, int script_limit_ms = kSetupLimitMs);
    ~CRefresherDlg() override;

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;
    bool Complete() const { return complete_; }
    const std::string& InstallerPath() const { return installerPath_; }
    std::string PackageDigest();
    const std::string& StatusText() const { return status_.text; }
    const std::string& ButtonLabel() const { return button_.text; }
    bool ProgressShown() const { return progress_.visible; }
    int ProgressPosition() const { return static_cast<int>(progress_.done); }

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    void StartDownload();
    // The setup script's calls, on its worker.
    void TakeScriptCall(const ScriptCall& call);
    void TakePackage(SignedPackage package, std::string signature);
    void OnProgress(int code, std::int64_t value);
    void SetStatus(std::string text);
    unsigned DownloadThread(const SignedPackage& package);

    std::string version_, dir_, installerPath_;
    int scriptLimitMs_;
    TextSource texts_;
    download::DownloadTimings timings_;
    platform::Event cancel_{true};
    std::unique_ptr<platform::WorkerThread> script_, download_;
    std::mutex packageLock_;
    bool packageTaken_ = false;
    SignedPackage package_;
    std::string signature_;
    bool complete_ = false;
    bool folderPrivate_ = false;
    std::uint64_t total_ = 0;
    std::string sizeText_;
    uitoolkit::CDaviraTextItem status_;
    uitoolkit::CDaviraImageItem button_;
    uitoolkit::CDaviraProgressItem progress_;
};

}  // namespace updater
