/*
 * Runs the download window: one worker runs the setup script, whose calls name a signed package,
 * and a second worker fetches that package. Both workers reach the window by posted messages, so
 * the status, button and bar change on the window's thread only, and the package itself passes
 * over under packageLock_. Before the transfer starts, address, digest, folder, signature and
 * expiry are checked in turn. cancel_ ends both workers, and they are joined before the members
 * they use are destroyed.
 */
#include "updater/RefresherDlg.h"

#include <ctime>
#include <filesystem>

#include "common/StringTable.h"
#include "download/DownloadTask.h"
#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "platform/ProgramPaths.h"
#include "updater/PackageCheck.h"
#include "updater/PackageDownload.h"
#include "updater/RefresherTexts.h"
#include "updater/UpdateSignature.h"

namespace updater {
namespace {

constexpr int kWaitingText = 428;
constexpr int kCompleteText = 429;
constexpr int kOkLabel = 305;
// Why a package is not started; the updater's own texts.
constexpr int kRefusals[] = {430, 431, 432, 433, 434, 435, 436, 486};
// The bar's rectangle is as wide as this number: from 20 to 360.
constexpr int kBarHalfWidth = 340;

// The installer folder holds what is about to run: ours and closed to everyone else. One an
// earlier version made open to others is closed first.
bool MakeInstallerFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // Makes the parents only. The folder itself is left to EnsurePrivateDirectory, whose result
    // also covers a failure here, so `error` is not looked at.
    std::filesystem::create_directories(folder.parent_path(), error);
    platform::CloseOwnFolder(folder);
    if (platform::EnsurePrivateDirectory(folder)) return true;
    platform::OutputDebugString("installer folder " + folder.string() + " is not a private folder of ours\n");
    return false;
}

bool IsHttp(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// A signed count ("1048576"); 0 for anything else, which no signature then vouches for.
std::int64_t WholeNumber(const std::string& text) {
    // Eighteen digits at most, 999999999999999999, fit in 64 bits, so stoll cannot throw on what
    // passes. A sign or a space gives 0 too.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoll(text);
}

}  // namespace

// data_dir is joined without a separator, so it must end with one: "/data/" gives
// "/data/installer/setup".
CRefresherDlg::CRefresherDlg(std::string title, std::string version, std::string updater_dir, const std::string& data_dir,
                             TextSource texts, download::DownloadTimings timings, int script_limit_ms)
    : CRefresherFrame(std::move(title)), version_(std::move(version)), dir_(std::move(updater_dir)), installerPath_(data_dir + "installer/setup"), scriptLimitMs_(script_limit_ms),
      texts_(std::move(texts)), timings_(timings) {}

// The workers hold `this`, so both must have ended before any member goes. Either may be null when
// it was never started.
CRefresherDlg::~CRefresherDlg() {
    // Ends a script still running (its runner is killed) and the transfer within one read.
    cancel_.Set();
    if (download_) download_->Join();
    if (script_) script_->Join();
}

void CRefresherDlg::OnInitDialog() {
    CRefresherFrame::OnInitDialog();
    // Done before the script starts. A failure is only kept here, and StartDownload tells it once
    // a package is named.
    folderPrivate_ = MakeInstallerFolder(std::filesystem::path(installerPath_).parent_path());

    progress_.image = uitoolkit::MakeProgressPicture(kBarHalfWidth);
    progress_.owner = this;
    progress_.total = 100;
    progress_.rect = {20, 61, 360, 61 + progress_.image.height()};
    progress_.visible = false;
    status_.owner = this;
    // Starts 10 below the bar, whose height comes from its picture.
    status_.rect = {20, progress_.rect.bottom + 10, 360, 183};
    status_.format = gui::DT_WORDBREAK;
    status_.text = common::LoadString(kWaitingText);
    PlaceButton(button_, kPrimaryButton, common::LoadString(kOkLabel), 1, kRightButtonRight);
    complete_ = false;
    script_ = platform::WorkerThread::Start([this] {
        // Posted before the script runs: kMsgNoPackage sets the same button label and has to come
        // after this one.
        gui::PostMessage(this, kMsgScriptStarted, 0, 0);
        const auto end = RunScriptJob(ScriptJob::Setup, dir_, scriptLimitMs_, [this](const ScriptCall& call) { TakeScriptCall(call); }, &cancel_);
        // Only running out of time is told here; after any other end the window keeps the text it
        // has.
        if (end == ScriptEnd::TimedOut) gui::PostMessage(this, kMsgRefused, kScriptTimedOut, 0);
        return 0u;
    });
}

// Runs on the script's worker, so it touches no control and only stores the package and posts
// messages. A GetPackageURL call without exactly five arguments is ignored.
void CRefresherDlg::TakeScriptCall(const ScriptCall& call) {
    if (call.name == "PromtNoVersion") {
        gui::PostMessage(this, kMsgNoPackage, 0, 0);
    } else if (call.name == "GetPackageURL" && call.arguments.size() == 5) {
        const auto& words = call.arguments;
        platform::OutputDebugString(words[0] + "\n");
        // The version is the one this window was opened with, not one the script names, so a
        // signature made for another version does not fit.
        TakePackage({words[1], version_, words[0], WholeNumber(words[3]), WholeNumber(words[4])}, words[2]);
    }
}

void CRefresherDlg::TakePackage(SignedPackage package, std::string signature) {
    // Names no package: said as any address that is no web address is, but the one package
    // slot stays for a later call that names one.
    if (package.url.empty()) {
        gui::PostMessage(this, kMsgRefused, kNotHttp, 0);
        return;
    }
    {
        // Test, mark and store happen under one lock, so StartDownload cannot see a half-filled
        // package. As only the first package gets past here, the download message is posted once
        // and download_ is not replaced while it runs.
        std::lock_guard guard(packageLock_);
        if (packageTaken_) return;  // the first package named is the one
        packageTaken_ = true;
        package_ = std::move(package);
        signature_ = std::move(signature);
    }
    gui::PostMessage(this, kMsgStartDownload, 0, 0);
}

// For the window's thread only; workers post kMsgRefused or kMsgProgress instead.
void CRefresherDlg::SetStatus(std::string text) {
    status_.text = std::move(text);
    Invalidate();
}

// Locked because the script's worker may still be running when the caller asks after the window
// has closed.
std::string CRefresherDlg::PackageDigest() {
    std::lock_guard guard(packageLock_);
    return package_.sha256;
}

// Runs on the window's thread. It works on copies, so the lock is not held during the signature
// check, and the first check that fails sets the status and ends the attempt.
void CRefresherDlg::StartDownload() {
    SignedPackage package;
    std::string signature;
    {
        std::lock_guard guard(packageLock_);
        package = package_;
        signature = signature_;
    }
    if (!IsHttp(package.url)) {
        SetStatus(common::LoadString(kRefusals[kNotHttp]));
        return;
    }
    if (!IsSha256Text(package.sha256)) {
        SetStatus(common::LoadString(kRefusals[kNoDigest]));
        return;
    }
    if (!folderPrivate_) {
        SetStatus(common::LoadString(kRefusals[kCannotWrite]));
        return;
    }
    // The announcement came over the network; only the publisher's key vouches for it, and only
    // until the expiry it signed, so an old one cannot be replayed for ever.
    if (package.size <= 0 || !PackageSignatureValid(dir_ + kUpdateKeyFile, package, signature)) {
        platform::OutputDebugString("update package of version " + version_ + " has no valid signature\n");
        SetStatus(common::LoadString(kRefusals[kUnsigned]));
        return;
    }
    // Comes after the signature check, since the expiry means nothing until the key vouches for
    // it. The last second is already too late: an expiry of 1000 is refused when the time is 1000.
    if (package.expires <= static_cast<std::int64_t>(std::time(nullptr))) {
        platform::OutputDebugString("the announcement of version " + version_ + " expired at " + std::to_string(package.expires) + "\n");
        SetStatus(common::LoadString(kRefusals[kExpired]));
        return;
    }
    // The worker gets its own copy of the package, as the local one ends with this method.
    download_ = platform::WorkerThread::Start([this, package] { return DownloadThread(package); });
}

// Two outcomes post no refusal: Stopped, because the window is being closed, and Verified, because
// DLN_FINISHED has already been posted through the notice callback.
unsigned CRefresherDlg::DownloadThread(const SignedPackage& package) {
    const auto outcome = DownloadVerifiedPackage(
        package, installerPath_, [this] { return cancel_.IsSet(); },
        [this](int code, std::int64_t value) { gui::PostMessage(this, kMsgProgress, static_cast<gui::WPARAM>(code), value); }, timings_);
    if (outcome == PackageOutcome::CannotWrite) gui::PostMessage(this, kMsgRefused, kCannotWrite, 0);
    if (outcome == PackageOutcome::Mismatch) gui::PostMessage(this, kMsgRefused, kMismatch, 0);
    if (outcome == PackageOutcome::Unreachable) gui::PostMessage(this, kMsgRefused, kUnreachable, 0);
    return outcome == PackageOutcome::Verified ? 0 : 1;
}

void CRefresherDlg::OnProgress(int code, std::int64_t value) {
    switch (code) {
        case download::DLN_CONNECTED:
            progress_.visible = true;
            progress_.done = 0;
            SetStatus(common::LoadString(kWaitingText));
            break;
        case download::DLN_TOTAL_SIZE:
            // A negative size counts as 0, and DownloadedPercent then stays at 0.
            total_ = static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0));
            sizeText_ = PackageSizeText(total_);
            SetStatus(DownloadedText(sizeText_, 0));
            break;
        case download::DLN_PROGRESS: {
            if (!progress_.visible) break;  // no reply yet: the waiting text stays
            const int percent = DownloadedPercent(static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0)), total_);
            progress_.done = static_cast<std::uint32_t>(percent);
            SetStatus(DownloadedText(sizeText_, percent));
            break;
        }
        case download::DLN_FINISHED:
            // The one place that sets complete_ to true. DownloadVerifiedPackage sends this notice
            // after the digest matched, so a finished transfer alone does not count.
            complete_ = true;
            progress_.done = 100;
            button_.text = common::LoadString(kOkLabel);
            SetStatus(common::LoadString(kCompleteText));
            break;
        default: break;  // the speed is not shown
    }
}

gui::LRESULT CRefresherDlg::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    switch (message) {
        case kMsgStartDownload: StartDownload(); return 0;
        case kMsgProgress: OnProgress(static_cast<int>(wparam), static_cast<std::int64_t>(lparam)); return 0;
        case kMsgScriptStarted:
            button_.text = texts_(kScriptRunningButton);
            Invalidate();
            return 0;
        case kMsgNoPackage:
            progress_.visible = false;
            button_.text = texts_(kNoPackageButton);
            SetStatus(texts_(kNoPackageStatus));
            return 0;
        case kMsgRefused:
            // wparam is a Refusal used as an index, so the enum and kRefusals must keep the same
            // order: kExpired is 7 and picks the last entry, 486. An index past the table changes
            // nothing.
            if (wparam < std::size(kRefusals)) SetStatus(common::LoadString(kRefusals[wparam]));
            return 0;
        case platform::WM_COMMAND:
            // Both ways of closing stop and join the transfer before the base class handles the
            // command, so nothing writes to the installer path any more when the caller goes on to
            // check the file. The script's worker is joined later, in the destructor.
            if (wparam == 1 || wparam == 2) {
                cancel_.Set();
                if (download_) download_->Join();  // the transfer stops within one read
            }
            break;
        default: break;
    }
    return CRefresherFrame::WindowProc(message, wparam, lparam);
}

void CRefresherDlg::OnDraw(gui::Canvas& canvas) {
    CRefresherFrame::OnDraw(canvas);
    if (progress_.visible) uitoolkit::DrawProgressItem(canvas, progress_);
    canvas.SetFont(font_);
    canvas.SetTextColor(gui::RGB(51, 51, 51));
    // A copy, so that status_.rect keeps its value whatever DrawText does to the rectangle it is
    // given.
    gui::RECT text = status_.rect;
    canvas.DrawText(status_.text, text, status_.format);
}

}  // namespace updater
