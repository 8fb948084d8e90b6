#include "apps/UtilitiesWnd.h"

#include <QApplication>

#include <algorithm>
#include <filesystem>

#include "apps/AppInventoryWork.h"
#include "apps/BackupFolder.h"
#include "apps/BackupList.h"
#include "apps/OperationSummary.h"
#include "common/ProcessHelpers.h"
#include "common/StringTable.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/TabletRoute.h"
#include "pagebase/AppMessages.h"
#include "pagebase/PageWorkers.h"
#include "platform/TextCodec.h"
#include "platform/gui/Desktop.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"
#include "usage/Statistics.h"

namespace apps {
namespace {

using common::LoadString;

constexpr int kPictures[] = {142, 141, 143, 139, 140};
constexpr int kLabels[] = {326, 327, 328, 329, 330};
enum Text { kNoAnswer = 351, kNoDevice = 331, kNothingToBackUp = 332, kRebooting = 333, kRebootingRecovery = 334, kRebooted = 335,
            kRecovered = 336, kRebootFailed = 337, kLeftOutParts = 449, kApkFilter = 457,
            kAskReboot = 461, kAskRecovery = 462 };
constexpr const char* kStatEvents[] = {"Backup", "Restore", "BatchInst", "RebootDevice", "RescoveryMode"};
constexpr gui::COLORREF kGrayText = gui::RGB(109, 109, 109);  // the desktop's grey text

}  // namespace

CUtilitiesWnd::CUtilitiesWnd(gui::Window* main_window) : CNaviDialog(main_window), self_(this) {}

CUtilitiesWnd::~CUtilitiesWnd() {
    toolsStartEvent.Set();
    toolsCancelEvent.Set();
    CancelClient();
    pagebase::StopPageWorkers({&toolsWorker, &lister_, &rebooter_, &restarter_}, {.end_children_after_ms = kDestroyStopMs});
}

void CUtilitiesWnd::OnInitDialog() {
    CNaviDialog::OnInitDialog();
    int row_width = kButtonGap * 4;
    for (int index = 0; index < 5; ++index) {
        auto& button = buttons_[static_cast<std::size_t>(index)];
        uitoolkit::LoadPngResource(button.image, kPictures[index], true);
        button.owner = this;
        button.text = LoadString(kLabels[index]);
        button.textColour = kGrayText;
        row_width += button.image.width() / 4;  // four state frames side by side
    }
    // The row in the middle of the page.
    int right = (width() + row_width) / 2;
    for (int index = 4; index >= 0; --index) {
        auto& button = buttons_[static_cast<std::size_t>(index)];
        uitoolkit::PlaceImageItem(button, kButtonTop, right, std::nullopt, kCmdBackup + index);
        right = button.rect.left - kButtonGap;
    }
    for (auto& button : buttons_) imageItems.push_back(&button);
}

void CUtilitiesWnd::OnDraw(gui::Canvas& canvas) {
    CNaviDialog::OnDraw(canvas);
    for (const auto& button : buttons_) {
        uitoolkit::CDaviraImageItem picture = button;
        picture.text.clear();
        uitoolkit::DrawImageItem(canvas, picture);
        // The label over the button's lower part.
        const int lower = button.rect.Height() * 2 / 3;
        gui::RECT label{button.rect.left + 4, button.rect.top + lower, button.rect.right - 4, button.rect.bottom};
        canvas.SetFont(uitoolkit::SharedTextFont());
        canvas.SetTextColor(button.textColour);
        const std::uint32_t format = gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE;
        if (button.state == uitoolkit::kDisabled)
            canvas.DrawEmbossedText(button.text, label, format);
        else
            canvas.DrawText(button.text, label, format);
    }
}

std::string CUtilitiesWnd::FetchDeviceKey() const {
    const auto* name = reinterpret_cast<const std::string*>(gui::SendMessage(main_window_, pagebase::kMsgDeviceName, 0, 0));
    return name ? std::string(platform::TrimWhiteSpace(*name)) : std::string();
}

bool CUtilitiesWnd::CommonStart(int command) {
    if (devicelink::CountAdbInterfaces() == 1) return true;
    uitoolkit::CMessageWindow message(LoadString(kLabels[command - kCmdBackup]), main_window_, LoadString(kNoDevice), false);
    message.DoModal();
    return false;
}

void CUtilitiesWnd::SetPageBusy(bool busy) {
    pageBusy_ = busy;
    for (auto& button : buttons_) uitoolkit::SetItemState(busy ? uitoolkit::kDisabled : uitoolkit::kNormal, button);
    Invalidate();
}

void CUtilitiesWnd::RunCommand(int command) {
    if (pageBusy_) return;
    SetPageBusy(true);
    ++operation_;
    if (!CommonStart(command)) {
        SetPageBusy(false);
        return;
    }
    switch (command) {
        case kCmdBackup: Backup(); return;  // the page stays busy until the listing has come back
        case kCmdRestore:
            usage::SendStatEvent(kStatEvents[1]);
            StartListOperation(CToolsWorker::kRestore);
            break;
        case kCmdBatchInstall:
            toolsFileList = gui::ChooseFiles(this, LoadString(kLabels[2]), LoadString(kApkFilter));
            if (toolsFileList.empty()) break;
            usage::SendStatEvent(kStatEvents[2]);
            StartListOperation(CToolsWorker::kBatchInstall);
            break;
        default: Reboot(command == kCmdRecovery ? 1 : 0); break;
    }
    SetPageBusy(false);
}

// --- list operations ---

namespace {

// The apps to back up; nothing when neither the listing nor the package list answered.
std::optional<std::vector<CToolsWorker::BackupItem>> ListBackupItems() {
    devicelink::CAdbClient client;
    const auto output = client.RunCommand("shell ls /data/app/", CUtilitiesWnd::kListTimeoutMs);
    auto items = CToolsWorker::BackupItemsFromNames(BackupNamesFromListing(output.value_or("")));
    if (!items.empty()) return items;
    // A current Android does not let the shell list /data/app: the package list names the
    // files instead.
    std::vector<devicelink::AppEntry> apps;
    const auto route = devicelink::CurrentTabletRoute();
    if (!route || !route->ListApps(false, [&](devicelink::AppEntry&& app) {
            app.icon.clear();
            apps.push_back(std::move(app));
            return true;
        }))
        return std::nullopt;
    return CToolsWorker::BackupItemsFromApps(apps);
}

}  // namespace

void CUtilitiesWnd::Backup() {
    pagebase::StopPageWorkers({&lister_}, {.end_children_after_ms = kWorkerStopMs, .kill_adb = false});  // a dropped listing ends within its time limit
    listing_ = true;
    lister_ = platform::WorkerThread::Start([this, operation = operation_] {
        auto items = ListBackupItems();
        gui::PostCall(self_, [operation, items = std::move(items)](CUtilitiesWnd& page) { page.BackupListed(operation, items); });
        return 0u;
    });
}

void CUtilitiesWnd::BackupListed(unsigned operation, const std::optional<std::vector<CToolsWorker::BackupItem>>& items) {
    if (operation != operation_ || !listing_) return;  // the tablet went meanwhile
    listing_ = false;
    if (items && !items->empty()) {
        usage::SendStatEvent(kStatEvents[0]);
        StartListOperation(CToolsWorker::kBackup, *items);
    } else {
        if (!items) gui::PostMessage(main_window_, pagebase::kMsgStatusText, kNoAnswer, 0);
        uitoolkit::CMessageWindow message(LoadString(kLabels[0]), main_window_, LoadString(items ? kNothingToBackUp : kNoAnswer), false);
        message.DoModal();
    }
    SetPageBusy(false);
}

void CUtilitiesWnd::StartListOperation(int mode, std::vector<CToolsWorker::BackupItem> backup_items) {
    pagebase::StopPageWorkers({&toolsWorker}, {.end_children_after_ms = kWorkerStopMs, .before_kill = [this] {
                                                   toolsCancelEvent.Set();
                                                   CancelClient();
                                               }});
    toolsStartEvent.Reset();
    toolsCancelEvent.Reset();
    deviceKey = FetchDeviceKey();
    job_ = std::make_shared<ToolsJob>();
    job_->mode = mode;
    job_->backupItems = std::move(backup_items);
    job_->files = toolsFileList;
    CApkMsgBox box(mode, this, deviceKey);
    box.Initialise();
    box_ = &box;
    toolsWorker = platform::WorkerThread::Start([this, reporter = box.MakeReporter(), job = job_] { return ToolsWorkerThread(reporter, job); });
    box.DoModal();
    box_ = nullptr;
}

void CUtilitiesWnd::MakeRestoreList() {
    toolsFileList.clear();
    const std::string folder = ReadBackupFolder(FetchDeviceKey());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename();
        // An APK, or the folder of an app backed up with its splits (it holds a base.apk).
        if ((entry.is_regular_file(error) && HasApkExtension(name)) ||
            (entry.is_directory(error) && !name.starts_with(".") && std::filesystem::is_regular_file(entry.path() / "base.apk", error)))
            toolsFileList.push_back(entry.path());
    }
    std::sort(toolsFileList.begin(), toolsFileList.end());
}

unsigned CUtilitiesWnd::ToolsWorkerThread(CApkMsgBox::Reporter reporter, std::shared_ptr<ToolsJob> job) {
    if (platform::WaitForAny({&toolsStartEvent, &toolsCancelEvent}, platform::kInfinite) != 0) return 0;
    toolsBusy = true;
    CToolsWorker::Reports reports;
    std::uint32_t reached = 0;  // items that have ended
    reports.progress = [&](std::uint32_t total, std::uint32_t done, const std::string& name) {
        reached = done;
        reporter.Progress(total, done, name);
    };
    std::vector<CToolsWorker::ItemFailure> failures;
    reports.failed = [&](const CToolsWorker::ItemFailure& failure) { failures.push_back(failure); };
    // A split set restored onto another kind of tablet: what was left out.
    std::string left_out;
    reports.left_out = [&](const std::string& name, const std::string& parts) { left_out += (left_out.empty() ? "" : "；") + name + " " + parts; };
    // A client of its own: a cancel ends it for good, and the next operation starts afresh.
    devicelink::CAdbClient client;
    {
        std::lock_guard guard(clientLock_);
        client_ = &client;
    }
    const auto outcome = job->mode == CToolsWorker::kBackup
                             ? CToolsWorker::RunBackup(client, job->backupItems, job->backupFolder, toolsCancelEvent, reports)
                             : CToolsWorker::RunInstalls(client, job->files, toolsCancelEvent, reports);
    {
        std::lock_guard guard(clientLock_);
        client_ = nullptr;
    }
    const bool answered = std::all_of(failures.begin(), failures.end(), [](const auto& failure) { return failure.answered; });
    if (outcome == CToolsWorker::Outcome::Done) reporter.Done(left_out.empty() ? std::string() : LoadString(kLeftOutParts, left_out));
    if (outcome == CToolsWorker::Outcome::Failed && job->mode == CToolsWorker::kBackup) {
        std::vector<std::string> names;
        for (const auto& failure : failures) names.push_back(failure.name);
        reporter.Failed(NameFew(names), answered);
    } else if (outcome == CToolsWorker::Outcome::Failed) {
        const auto total = static_cast<std::uint32_t>(job->files.size());
        const auto failed = static_cast<std::uint32_t>(failures.size());
        reporter.Failed({}, answered, InstallFailureSummary(job->mode, reached - failed, total - reached, failures));
    }
    // Apps came onto the tablet: the app page and the store pages learn of them.
    if (job->mode != CToolsWorker::kBackup && reached > failures.size())
        gui::PostMessage(main_window_, pagebase::kMsgInstalledListReady, AppInventoryWork::kUser, 0);
    if (!answered) gui::PostMessage(main_window_, pagebase::kMsgStatusText, kNoAnswer, 0);
    for (const auto& failure : failures)
        if (failure.adb_failure) gui::PostMessage(main_window_, pagebase::kMsgStatusText, failure.adb_failure, 0);
    toolsBusy = false;
    return 0;
}

void CUtilitiesWnd::CancelClient() {
    std::lock_guard guard(clientLock_);
    if (client_) client_->Cancel();
}

// adb is ended (with it the pull or install in progress) and started again away from the
// window thread; the box shows the failure.
void CUtilitiesWnd::DeviceLost() {
    if (listing_) {
        listing_ = false;
        SetPageBusy(false);
    }
    if (!toolsBusy) return;
    toolsCancelEvent.Set();
    CancelClient();
    pagebase::StopPageWorkers({&restarter_}, {.end_children_after_ms = kWorkerStopMs, .kill_adb = false});
    restarter_ = platform::WorkerThread::Start([] {
        common::KillAdbProcesses();
        devicelink::CAdbClient().RestartServer();
        return 0u;
    });
    if (box_) box_->ReportDisconnected();
}

// --- reboot ---

void CUtilitiesWnd::Reboot(int kind) {
    if (rebootRunning) return;  // one at a time: no second waiting window
    // Asked first: a reboot cuts off whatever the tablet is doing.
    if (uitoolkit::CMessageWindow(LoadString(kLabels[3 + kind]), main_window_, LoadString(kind == 1 ? kAskRecovery : kAskReboot), true).DoModal() !=
        uitoolkit::IDOK)
        return;
    if (rebootRunning.exchange(true)) return;
    rebootKind = kind;
    usage::SendStatEvent(kStatEvents[3 + kind]);
    pagebase::StopPageWorkers({&rebooter_}, {.end_children_after_ms = kWorkerStopMs, .kill_adb = false});
    rebooter_ = platform::WorkerThread::Start([this, kind] {
        devicelink::CAdbClient client;
        const auto output = client.RunCommand(kind == 1 ? "reboot recovery" : "reboot", kRebootTimeoutMs);
        // adb says nothing on success and ends with 0; an error text ("error: device offline"),
        // another exit code or the time limit is a failure.
        const bool ok = output && client.LastExitCode() == 0 && output->find("error") == std::string::npos;
        gui::PostCall(self_, [ok](CUtilitiesWnd& page) { page.RebootReturned(ok); });
        rebootRunning = false;
        return 0u;
    });
    uitoolkit::CMessageWindow waiting(LoadString(kLabels[3 + kind]), main_window_, LoadString(kind == 1 ? kRebootingRecovery : kRebooting),
                                      false);
    waiting.Initialise();
    waiting.EnableMessageButtons(false);
    waiting.DoModal();
}

void CUtilitiesWnd::RebootReturned(bool ok) {
    const std::string title = LoadString(kLabels[3 + rebootKind]);
    const std::string text = LoadString(!ok ? kRebootFailed : rebootKind == 1 ? kRecovered : kRebooted);
    QApplication::beep();
    if (uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open()) {
        open->EnableMessageButtons(true);
        open->SetTitle(title);
        open->SetMessageText(text);
        open->update();
        return;
    }
    uitoolkit::CMessageWindow message(title, main_window_, text, false);
    message.DoModal();
}

gui::LRESULT CUtilitiesWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    switch (message) {
        case platform::WM_COMMAND: {
            const int command = static_cast<int>(wparam);
            if (command < kCmdBackup || command > kCmdRecovery) break;
            RunCommand(command);
            return 0;
        }
        case pagebase::kMsgOperationStart:
            if (!job_) return 0;
            if (job_->mode == CToolsWorker::kRestore) {
                MakeRestoreList();
                job_->files = toolsFileList;
            }
            if (job_->mode == CToolsWorker::kBackup) job_->backupFolder = ReadBackupFolder(deviceKey);
            job_.reset();  // the worker's own from here on
            toolsStartEvent.Set();
            return 0;
        case pagebase::kMsgOperationCancel:
            toolsCancelEvent.Set();
            CancelClient();
            toolsBusy = false;
            return 0;
        default: break;
    }
    return CNaviDialog::WindowProc(message, wparam, lparam);
}

}  // namespace apps
