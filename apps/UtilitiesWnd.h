#pragma once

#include <QPointer>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/ApkMsgBox.h"
#include "apps/ToolsWorker.h"
#include "devicelink/AdbClient.h"
#include "pagebase/NaviDialog.h"
#include "platform/Waitable.h"
#include "platform/WorkerThread.h"

namespace apps {

// The tools page: back up the tablet's apps, restore them, install many APKs, reboot (also
// into recovery). List operations run on `toolsWorker` while the operation box shows
// progress on the window thread; the reboot runs on a short thread while a message waits.
class CUtilitiesWnd : public pagebase::CNaviDialog {
public:
    enum Command { kCmdBackup = 1001, kCmdRestore = 1002, kCmdBatchInstall = 1003, kCmdReboot = 1004, kCmdRecovery = 1005 };
    static constexpr int kButtonTop = 185;
    static constexpr int kButtonGap = 66;
    static constexpr int kListTimeoutMs = 3000;
    static constexpr int kRebootTimeoutMs = 6000;
    static constexpr int kWorkerStopMs = 800;
    static constexpr int kDestroyStopMs = 2000;

    explicit CUtilitiesWnd(gui::Window* main_window);
    ~CUtilitiesWnd() override;

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;
    bool HasPendingWork() const override { return toolsBusy; }
    // The tablet is gone: a running operation is ended and its box shows the failure.
    void DeviceLost();

    const std::vector<std::string>& ToolsFileList() const { return toolsFileList; }
    bool PageBusy() const { return pageBusy_; }
    const std::string& DeviceKey() const { return deviceKey; }
    const uitoolkit::CDaviraImageItem& Button(int command) const { return buttons_[static_cast<std::size_t>(command - kCmdBackup)]; }

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    // What one list operation works on: the worker's own copy, filled in on the window thread
    // before its start event is set and never touched by the window thread after.
    struct ToolsJob {
        int mode = 0;
        std::vector<CToolsWorker::BackupItem> backupItems;
        std::vector<std::string> files;  // restore and batch install
        std::string backupFolder;
    };

    bool CommonStart(int command);
    void RunCommand(int command);
    void SetPageBusy(bool busy);
    void Backup();
    void BackupListed(unsigned operation, const std::optional<std::vector<CToolsWorker::BackupItem>>& items);
    void StartListOperation(int mode, std::vector<CToolsWorker::BackupItem> backup_items = {});
    void MakeRestoreList();
    void Reboot(int kind);
    void RebootReturned(bool ok);
    std::string FetchDeviceKey() const;
    unsigned ToolsWorkerThread(CApkMsgBox::Reporter reporter, std::shared_ptr<ToolsJob> job);
    void CancelClient();

    std::array<uitoolkit::CDaviraImageItem, 5> buttons_;
    std::vector<std::string> toolsFileList;  // restore and batch install: local APKs or split-set folders
    std::string deviceKey;
    // From a button's click until its operation has ended (the backup's listing included):
    // no other button starts anything meanwhile. Window thread only.
    bool pageBusy_ = false;
    // Counts operations; a listing's result for an earlier one is dropped. Window thread only.
    unsigned operation_ = 0;
    bool listing_ = false;
    std::shared_ptr<ToolsJob> job_;  // the open box's operation
    std::atomic<bool> toolsBusy{false};
    std::mutex clientLock_;
    devicelink::CAdbClient* client_ = nullptr;  // the running operation's, while it runs
    platform::Event toolsStartEvent{true}, toolsCancelEvent{true};
    std::unique_ptr<platform::WorkerThread> toolsWorker, lister_, rebooter_, restarter_;
    int rebootKind = 0;
    std::atomic<bool> rebootRunning{false};
    QPointer<CUtilitiesWnd> self_;
    QPointer<CApkMsgBox> box_;
};

}  // namespace apps
