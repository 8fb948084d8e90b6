// The downloads page's threads: the folder scan, the preparation of finished downloads and
// the installs. They never touch a row: each change reaches the page on its thread.

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/StringTable.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/PackageName.h"
#include "pagebase/AppMessages.h"
#include "pagebase/PageWorkers.h"
#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"
#include "store/DownloadManWnd.h"
#include "uitoolkit/ListIcon.h"
#include "uitoolkit/ListPageFrame.h"

namespace store {
namespace {

using uitoolkit::CTreeListItem;

constexpr int kExitCheckMs = 2;
enum Text { kNoAnswerStatus = 351, kNoAnswerRow = 363 };

bool HasApkEnding(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".apk") == 0;
}

}  // namespace

CDownloadManWnd::~CDownloadManWnd() {
    exitEvent.Set();
    ++scanGeneration_;
    adb_.Cancel();
    dumpApk_.Cancel();
    CancelScan();
    // A thread may wait for this window to take what it sends (1227, 1230): keep handling.
    pagebase::StopPageWorkers({&scanThread, &loaderThread, &installThread}, {.end_children_after_ms = kStopWaitMs, .handle_messages = true});
    pagebase::StopPageWorkers({&dumpThread}, {.end_children_after_ms = kStopWaitMs, .kill_adb = false, .handle_messages = true});
    // Last: it closes the database the threads above record in.
    taskMan->Shutdown();
}

bool CDownloadManWnd::HasPendingWork() const {
    std::lock_guard guard(installLock);
    return taskMan->ActiveTaskCount() != 0 || !installQueue.empty();
}

unsigned CDownloadManWnd::TaskLoaderThread() {
    taskMan->LoadUnfinishedTasks();
    return 0;
}

// --- queues ---

void CDownloadManWnd::QueuePreparation(RowTicket row, const std::string& path, const std::string& url) {
    {
        std::lock_guard guard(dumpLock);
        dumpQueue.push_back({row, path, url});
    }
    dumpEvent.Set();
}

void CDownloadManWnd::QueueInstall(RowTicket row, const std::string& path) {
    {
        std::lock_guard guard(installLock);
        installQueue.push_back({row, path});
    }
    installEvent.Set();
}

bool CDownloadManWnd::IsQueuedForInstall(RowTicket row) const {
    std::lock_guard guard(installLock);
    return std::any_of(installQueue.begin(), installQueue.end(), [row](const tag_InstallAPK_Param& record) { return record.row == row; });
}

// --- folder scan ---

bool CDownloadManWnd::InspectPackage(apkinspect::CDumpApk& dump, const std::string& path, PackageRow& row) {
    dump.apkPath = path;
    if (!dump.Inspect()) return false;
    row.path = path;
    row.label = dump.label;
    row.sizeText = dump.sizeText;
    row.versionName = dump.versionName;
    if (!dump.iconFile.empty()) {
        row.icon = uitoolkit::ListIconFromFile(dump.iconFile);
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(dump.iconFile).parent_path(), error);
    }
    return true;
}

void CDownloadManWnd::StartFolderScan() {
    const std::uint64_t generation = ++scanGeneration_;
    scanThread = platform::WorkerThread::Start([this, generation, folder = downloadDir] { return FolderScanThread(generation, folder); });
}

void CDownloadManWnd::CancelScan() {
    std::lock_guard guard(scanLock_);
    if (scanApk_) scanApk_->Cancel();
}

unsigned CDownloadManWnd::FolderScanThread(std::uint64_t generation, const std::string& folder) {
    const auto stopped = [&] { return scanGeneration_ != generation || exitEvent.IsSet(); };
    apkinspect::CDumpApk dump;
    {
        std::lock_guard guard(scanLock_);
        scanApk_ = &dump;
    }
    struct Unregister {
        CDownloadManWnd* page;
        ~Unregister() {
            std::lock_guard guard(page->scanLock_);
            page->scanApk_ = nullptr;
        }
    } unregister{this};
    // The rows stay while the folder is read: a package already shown keeps its row (and its
    // check), and only the rows of files no longer there go at the end.
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (HasApkEnding(entry.path().filename()) && entry.is_regular_file(error)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::set<std::string> shown;
    for (const auto& file : files) {
        if (stopped()) return 0;
        PackageRow row;
        if (!InspectPackage(dump, file, row) || stopped()) continue;
        shown.insert(row.path);
        Post([generation, row](CDownloadManWnd& page) {
            if (page.scanGeneration_ == generation) page.ShowPackage(row, false);
        });
    }
    Post([generation, shown = std::move(shown)](CDownloadManWnd& page) {
        if (page.scanGeneration_ == generation) page.KeepDownloaded(shown);
    });
    return 0;
}

void CDownloadManWnd::RestartFolderScan() {
    ++scanGeneration_;
    CancelScan();
    pagebase::StopPageWorkers({&scanThread}, {.end_children_after_ms = kScanStopMs, .kill_adb = false, .handle_messages = true});
    ReadDownloadFolder();
    StartFolderScan();
}

// --- the two queue threads ---

// Waits for work or the end; takes the queue's records in order, each left in the queue while
// it is worked on, and goes back to waiting once the queue is empty.
template <typename Record>
void CDownloadManWnd::RunQueue(platform::Event& event, std::mutex& lock, std::deque<Record>& queue, const QueueTexts& texts,
                               const std::function<void()>& on_empty, const std::function<void(const Record&)>& work) {
    for (;;) {
        if (platform::WaitForAny({&exitEvent, &event}, platform::kInfinite) == 0) {
            platform::OutputDebugString(texts.exit);
            return;
        }
        platform::OutputDebugString(texts.signal);
        while (!platform::WaitFor(exitEvent, kExitCheckMs)) {
            Record record;
            {
                // Reset under the lock: a record queued after the look sets the event again
                // (reset later, its wake-up would be lost and it would wait for the next one).
                std::lock_guard guard(lock);
                if (!queue.empty())
                    record = queue.front();
                else
                    event.Reset();
            }
            if (!record.row) {
                platform::OutputDebugString(texts.empty);
                if (on_empty) on_empty();
                break;
            }
            work(record);
            std::lock_guard guard(lock);
            if (!queue.empty()) queue.pop_front();
        }
    }
}

// --- preparation ---

unsigned CDownloadManWnd::DumpApkThread() {
    const QueueTexts texts{"DumpApkThread Exist because window close\n", "Get signal to dump apk files by use aapt\n",
                           "No more apk need to be dump, just break out of loop!\n"};
    RunQueue<tag_DownloadedApk>(dumpEvent, dumpLock, dumpQueue, texts, {}, [this](const tag_DownloadedApk& record) {
        platform::OutputDebugString("Before DumpApk\n");
        PackageRow row;
        if (!InspectPackage(dumpApk_, record.path, row)) {
            platform::OutputDebugString("DumpApk " + record.path + " return false\n");
            return;
        }
        // The package names the file only when it is a package name: a crafted manifest
        // never leads outside the folder. The file stays in the folder it was downloaded to
        // (the page may have moved on to another one meanwhile).
        const std::string package(platform::TrimWhiteSpace(dumpApk_.packageName));
        std::string renamed = record.path;
        if (devicelink::IsValidPackageName(package))
            renamed = (std::filesystem::path(record.path).parent_path() / (package + ".apk")).string();
        std::error_code error;
        if (renamed != record.path) std::filesystem::rename(record.path, renamed, error);
        if (error) renamed = record.path;
        try {
            taskMan->SetTaskLocalPath(record.url, renamed);
        } catch (const CppSQLite3Exception& failure) {
            platform::OutputDebugString(std::string("SetTaskLocalPath: ") + failure.what() + "\n");
        }
        row.path = renamed;
        Post([record, row](CDownloadManWnd& page) {
            page.ShowPackage(row, true);
            if (CTreeListItem* downloading = page.RowOf(record.row)) {
                downloading->dataText = row.path;
                downloading->buttonShown = false;
                page.SetState(downloading, common::LoadString(405), uitoolkit::kRowStateColour);
            }
            page.QueueInstall(record.row, row.path);
        });
        platform::OutputDebugString("DumpApk return true\n");
    });
    return 0;
}

// --- installs ---

unsigned CDownloadManWnd::InstallAPKThread() {
    const QueueTexts texts{"InstallAPKThread Exist because window close\n", "Get signal to install apk files\n",
                           "No more apk need to be installed, just break out of loop!\n"};
    const auto told_all = [this] { gui::SendMessage(main_window_, pagebase::kMsgInstalledListReady, 1, 0); };
    RunQueue<tag_InstallAPK_Param>(installEvent, installLock, installQueue, texts, told_all, [this](const tag_InstallAPK_Param& record) {
        if (devicelink::CountAdbInterfaces() != 1) {
            Post([ticket = record.row](CDownloadManWnd& page) {
                page.ShowInstallEnd(ticket, common::LoadString(408), uitoolkit::kRowFailureColour, common::LoadString(409));
            });
            return;
        }
        Post([ticket = record.row](CDownloadManWnd& page) {
            if (CTreeListItem* row = page.RowOf(ticket)) {
                row->buttonShown = false;
                page.SetState(row, common::LoadString(410), uitoolkit::kRowStateColour);
            }
        });
        const auto verdict = adb_.InstallApk(record.path);
        const bool installed = verdict == devicelink::InstallVerdict::Installed;
        if (verdict == devicelink::InstallVerdict::NoAnswer) gui::PostMessage(main_window_, pagebase::kMsgStatusText, kNoAnswerStatus, 0);
        Post([ticket = record.row, installed, answered = verdict != devicelink::InstallVerdict::NoAnswer](CDownloadManWnd& page) {
            CTreeListItem* row = page.RowOf(ticket);
            if (installed && row && row->owner == page.downloadingList)
                page.DeleteRow(row);
            else if (installed)
                page.ShowInstallEnd(ticket, common::LoadString(411), uitoolkit::kRowStateColour, common::LoadString(412));
            else
                page.ShowInstallEnd(ticket, answered ? common::LoadString(413) : common::LoadString(kNoAnswerRow), uitoolkit::kRowFailureColour, common::LoadString(409));
        });
        if (installed) gui::SendMessage(main_window_, pagebase::kMsgApkInstalled, 0, reinterpret_cast<gui::LPARAM>(&record.path));
    });
    return 0;
}

void CDownloadManWnd::ShowInstallEnd(RowTicket ticket, const std::string& text, gui::COLORREF colour, const std::string& button) {
    CTreeListItem* row = RowOf(ticket);
    if (!row) return;
    SetState(row, text, colour);
    row->owner->SetItemButton(row, button, kButtonReinstall);
    row->buttonShown = true;
    row->owner->update();
}

}  // namespace store
